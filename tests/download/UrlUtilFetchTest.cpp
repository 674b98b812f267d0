#include "download/UrlUtil.h"

#include <gtest/gtest.h>

namespace {

const QString NoScheme = "http:// か https:// で始まる URL ではありません。";
const QString NoHost = "ホスト名がありません。";
const QString Blank = "URL に空白が含まれています。";
const QString Control = "URL に制御文字が含まれています。";

struct TCase {
    QString url;
    QString reason; // empty: fetchable
};

} // namespace

// Catches a URL no attempt can fetch let through (to "Retry" for ever), a good one refused, or a
// reason that does not say what is wrong.
TEST(UrlUtilFetchTest, FetchableUrlsAndReasons)
{
    const QList<TCase> cases{
        {"http://h.example/a.jpg", ""},
        {"HTTPS://h.example:8443/d/pic$.jpg?x=1&y=/2#top", ""},
        {"http://user:pass@h.example:65535/a.jpg", ""},
        {"http://h.example:/a.jpg", ""},
        {"http://[::1]:8080/a.jpg", ""},
        {"http://h.example", ""},
        {"http://日本.example/画像.jpg", ""},
        {"", "URL が空です。"},
        {"garbage", NoScheme},
        {"h.example/a.jpg", NoScheme},
        {"mailto:someone@h.example", NoScheme},
        {"://h.example/a.jpg", NoScheme},
        {"ftp://x", "「ftp://」には対応していません（http:// と https:// のみ）。"},
        {"file://pics/a.jpg", "「file://」には対応していません（http:// と https:// のみ）。"},
        {"http://", NoHost},
        {"http:///a.jpg", NoHost},
        {"https://user@/a.jpg", NoHost},
        {"http://h:70000/", "ポート番号「70000」は使えません（1～65535）。"},
        {"http://h:0/a.jpg", "ポート番号「0」は使えません（1～65535）。"},
        {"http://h:8o/a.jpg", "ポート番号「8o」は使えません（1～65535）。"},
        {"http://h:0000080/a.jpg", ""},
        {"http://h:99999999999/a.jpg", "ポート番号「99999999999」は使えません（1～65535）。"},
        {"http://h?x=1", "ホスト名「h?x=1」が正しくありません。"},
        {"http://h<b>/a.jpg", "ホスト名「h<b>」が正しくありません。"},
        {"http://[::1/a.jpg", "ホスト名「[::1」が正しくありません。"},
        {"http://[h.example]/a.jpg", "ホスト名「[h.example]」が正しくありません。"},
        {"http://::1/a.jpg", "ホスト名「::1」が正しくありません。"},
        {"http://h.example/a b.jpg", Blank},
        {" http://h.example/a.jpg", Blank},
        {"http://h.example/a\u3000b.jpg", Blank},
        {QString("http://h.example/a") + QChar(0) + "b.jpg", Control},
        {"http://h.example/a\tb.jpg", Control},
        {"http://h.example/a\nhttp://h.example/b.jpg", Control},
        {QString("http://h.example/a") + QChar(0x85) + ".jpg", Control},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(UrlUtil::FetchProblem(c.url), c.reason) << c.url.toStdString();
}

// Catches a URL accepted that its list row could not hold, measured as the list stores it: a
// character beyond ASCII may take nine bytes there.
TEST(UrlUtilFetchTest, LengthIsBoundByTheListLine)
{
    const QString head = "http://h.example/";
    const QString longest = head + QString(UrlUtil::MaxUrlBytes - head.size(), 'a');
    EXPECT_EQ(UrlUtil::FetchProblem(longest), "");
    const QString tooLong = "URL が長すぎます（63 KB まで）。";
    EXPECT_EQ(UrlUtil::FetchProblem(longest + "a"), tooLong);
    EXPECT_EQ(UrlUtil::JobUrlProblem("file://" + QString(UrlUtil::MaxUrlBytes, 'a')), tooLong);
    const QString wide = head + QString((UrlUtil::MaxUrlBytes - head.size()) / 9 + 1, QChar(0x3042));
    EXPECT_EQ(UrlUtil::FetchProblem(wide), tooLong);
    EXPECT_EQ(UrlUtil::FetchProblem(wide.chopped(1)), "");
}

// Catches local rows refused on add (a dropped file with a blank in its name) or a bare prefix taken.
TEST(UrlUtilFetchTest, JobsMayBeLocalFiles)
{
    EXPECT_EQ(UrlUtil::JobUrlProblem("file://My Pictures/a.jpg"), "");
    EXPECT_EQ(UrlUtil::JobUrlProblem("file:///home/u/a.jpg"), "");
    EXPECT_EQ(UrlUtil::JobUrlProblem("file://"), "ファイル名がありません。");
    EXPECT_EQ(UrlUtil::JobUrlProblem(QString("file://a") + QChar(0) + ".jpg"), Control);
    EXPECT_EQ(UrlUtil::JobUrlProblem("FILE://pics/a.jpg"),
              "「FILE://」には対応していません（http:// と https:// のみ）。")
        << "only the exact prefix makes a local job";
    EXPECT_EQ(UrlUtil::JobUrlProblem("http://h:70000/"), UrlUtil::FetchProblem("http://h:70000/"));
}
