#include "download/LocalFileName.h"
#include "tests/support/BatchRunner.h"
#include "tests/support/NginxServer.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using S = TScriptedServer;

QByteArray Ok(const QByteArray &body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: " + QByteArray::number(body.size())
           + "\r\n\r\n" + body;
}

// Small files count as failures; every answer here is larger.
const QByteArray Picture = QByteArray(24 * 1024, 'p') + "end";

QByteArray Referer(const QByteArray &request)
{
    const qsizetype at = request.indexOf("\r\nReferer: ");
    return at < 0 ? QByteArray() : request.mid(at + 11, request.indexOf("\r\n", at + 11) - at - 11);
}

} // namespace

// Catches a user name, password or fragment sent in a Referer: the one made from the job's URL, to
// the job's host and to the host a redirect leads to, and the one the settings give.
TEST(TBatchInputTest, RefererCarriesNoCredentialsNorFragment)
{
    TTempFolder temp;
    S first;
    S second(false, QHostAddress(QStringLiteral("127.0.0.2")));
    ASSERT_NE(second.Port(), 0) << "127.0.0.2 does not take connections here";
    first.Play({S::Send("HTTP/1.1 302 Found\r\nLocation: " + second.Url("/y.jpg").toLatin1()
                        + "\r\nContent-Length: 0\r\n\r\n"),
                S::Close()});
    second.Play({S::Send(Ok(Picture)), S::Close()});
    const QString url = QStringLiteral("http://user:secretpw@127.0.0.1:%1/r/x.jpg#part").arg(first.Port());
    const TBatchResult r = RunBatch(temp, {"--add", url, "--location"});
    EXPECT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
    ASSERT_EQ(first.Connections(), 1);
    ASSERT_EQ(second.Connections(), 1);
    const QByteArray clean = QStringLiteral("http://127.0.0.1:%1/r/").arg(first.Port()).toLatin1();
    EXPECT_EQ(Referer(first.Request(0)), clean) << first.Request(0).toStdString();
    EXPECT_EQ(Referer(second.Request(0)), clean) << second.Request(0).toStdString();

    // A Ref setting with credentials, an "@" beyond the host and a fragment.
    S third;
    third.Play({S::Send(Ok(Picture)), S::Close()});
    temp.write("none.ini", "[Data]\nRef=http://a:b@ref.example:81/p/q?m=x@y#frag\n");
    EXPECT_EQ(RunBatch(temp, {"--add", third.Url("/z.jpg")}).status, 0);
    ASSERT_EQ(third.Connections(), 1);
    EXPECT_EQ(Referer(third.Request(0)), "http://ref.example:81/p/q?m=x@y") << third.Request(0).toStdString();
}

// Catches a --urls line with a NUL, a control character or no end in sight taken as a job (the NUL
// one would finish in another job's file), a refusal not told with its line and reason, the good
// lines not fetched, an over-long line held whole, a list's "MAKE=" line let past the rule, and a
// run with refused input ending well.
TEST(TBatchInputTest, RefusedInputIsToldAndTheRestRuns)
{
    TTempFolder temp;
    S server;
    server.Play({S::Send(Ok(Picture)), S::Close()});
    server.Play({S::Send(Ok(Picture)), S::Close()});
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(server.Port());
    const QString victim = LocalFileName::For(temp.path(), base + "victim.jpg", true);
    ASSERT_TRUE(QDir(temp.path()).mkpath("tmp"));
    temp.write("tmp/" + victim.mid(victim.lastIndexOf('/') + 1), "finished long ago");

    const QByteArray lines = (base + "one.jpg\n").toLatin1() + (base + "victim.jpg").toLatin1() + '\0' + "x\n"
                             + (base
                                + "a\x01"
                                  "b.jpg\r\n")
                                   .toLatin1()
                             + "\n" + (base + QString(200 * 1024, 'L')).toLatin1() + "\n"
                             + (base + "two.jpg").toLatin1();
    temp.write("urls.txt", lines);
    const QString list = temp.write("made.wst", "MAKE=ftp://h/$.jpg,1,1,0,1\r\n");
    const TBatchResult r = RunBatch(temp, {"--threads", "1", "--urls", temp.file("urls.txt"), "--add",
                                           "http://h:70000/", "--make", "http://h/\x1b$.jpg", "1", "1", "0", list});
    EXPECT_EQ(r.status, TBatchRun::ExitIncomplete) << r.err.toStdString();
    EXPECT_EQ(server.Connections(), 2);
    EXPECT_EQ(ReadFileOrMissing(LocalFileName::For(temp.path(), base + "one.jpg", true)), Picture);
    EXPECT_EQ(ReadFileOrMissing(LocalFileName::For(temp.path(), base + "two.jpg", true)), Picture);
    EXPECT_EQ(ReadFileOrMissing(victim), "finished long ago");

    const QStringList err = r.err.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(err.size(), 6) << r.err.toStdString();
    const QString where = "pelmor: " + temp.file("urls.txt") + ":";
    EXPECT_TRUE(err[0].startsWith(where + "2: 「" + base + "victim.jpg?x」: URL に制御文字")) << err[0].toStdString();
    EXPECT_TRUE(err[1].startsWith(where + "3: 「" + base + "a?b.jpg」: URL に制御文字")) << err[1].toStdString();
    EXPECT_TRUE(err[2].startsWith(where + "5: 「" + base + "LLL")
                && err[2].endsWith("」: URL が長すぎます（63 KB まで）。"))
        << err[2].toStdString();
    EXPECT_TRUE(err[3].startsWith("pelmor: --add: 「http://h:70000/」: ポート番号")) << err[3].toStdString();
    EXPECT_TRUE(err[4].startsWith("pelmor: --make: 「http://h/?1.jpg」: URL に制御文字")) << err[4].toStdString();
    EXPECT_TRUE(err[5].startsWith("pelmor: " + list + ": 「ftp://h/1.jpg」: ")) << err[5].toStdString();
}

// Catches URLs whose local names meet (a/b.jpg, a_b.jpg and a.b.jpg) fetched into one file: one
// request, the other rows told the file exists while it holds another URL's bytes; and names that
// change from one run of the same list to the next, so that the second run fetches again.
TEST(TBatchInputTest, UrlsWhoseNamesMeetGetFilesOfTheirOwnWithNginx)
{
    TTempFolder temp;
    TNginxServer nginx;
    ASSERT_TRUE(nginx.Start()) << nginx.Error().toStdString();
    ASSERT_TRUE(QDir(nginx.Root()).mkpath("a"));
    const QStringList paths{"/a/b.jpg", "/a_b.jpg", "/a.b.jpg"};
    QStringList urls, requests;
    QList<QByteArray> bodies;
    QByteArray lines;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        bodies.append(QByteArray(30000 + int(i), char('x' + i)));
        nginx.WriteFile(paths[i].mid(1), bodies[i]);
        urls.append(nginx.Url(paths[i]));
        requests.append("GET " + paths[i] + " HTTP/1.1");
        lines += urls[i].toUtf8() + '\n';
        ASSERT_EQ(LocalFileName::For(temp.path(), urls[i], true), LocalFileName::For(temp.path(), urls[0], true))
            << "the three names meet";
    }
    temp.write("urls.txt", lines);
    const QDir tmp(temp.file("tmp"));
    LocalFileName::TClaims claims(temp.path(), true);

    for (const QString &told : {QString("End>Completed!"), QString("ファイルが存在します。")}) {
        const TBatchResult r = RunBatch(temp, {"--threads", "3", "--urls", temp.file("urls.txt")});
        EXPECT_EQ(r.status, TBatchRun::ExitComplete) << r.err.toStdString();
        for (const QString &url : std::as_const(urls))
            EXPECT_TRUE(r.out.contains(told + "\t" + url + "\n")) << r.out.toStdString();
        EXPECT_TRUE(WaitForEvents([&] { return nginx.Requests().size() >= 3; }));
        QStringList made = nginx.Requests();
        made.sort();
        requests.sort();
        EXPECT_EQ(made, requests) << "one request each, and none on the second run";

        EXPECT_EQ(tmp.entryList({"*.jpg"}, QDir::Files).size(), 3);
        EXPECT_EQ(ReadFileOrMissing(LocalFileName::For(temp.path(), urls[0], true)), bodies[0])
            << "the first row keeps the name it always had";
        for (qsizetype i = 0; i < urls.size(); ++i)
            EXPECT_EQ(ReadFileOrMissing(claims.Claim(urls[i])), bodies[i]) << urls[i].toStdString();
    }
}
