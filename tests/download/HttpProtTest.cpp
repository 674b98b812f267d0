#include "download/HttpProt.h"

#include "download/HttpChunkDecoder.h"
#include "download/HttpUrlParts.h"
#include "tests/support/HttpClientRun.h"
#include "tests/support/NginxSuite.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestBytes.h"

#include <QBuffer>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
using S = TScriptedServer;

QByteArray Ok(const QByteArray &headers, const QByteArray &body = {})
{
    return "HTTP/1.1 200 OK\r\n" + headers + "\r\n" + body;
}
} // namespace

// Catches a wrong split of user, password, host, port and path, for URLs and proxy names, and an
// IPv6 address whose colons are taken for a port.
TEST(THttpCliUrl, SplitsTheFormsInUse)
{
    const QList<QStringList> cases = {
        {"http://u:p@h:81/a/b.jpg", "http", "u", "p", "h", "81", "/a/b.jpg"},
        {"http://h", "http", "", "", "h", "", ""},
        {"ftp://u@h/x", "ftp", "u", "", "h", "", "/x"},
        {"proxy.example:8080", "", "", "", "proxy.example", "8080", ""},
        {"/only/path", "http", "", "", "", "", "/only/path"},
        {"HTTP:/rel", "http", "", "", "", "", "/rel"},
        {"mailto:me@host", "mailto", "me", "", "host", "", ""},
        {"http://u:p@[::1]:8080/a.jpg", "http", "u", "p", "::1", "8080", "/a.jpg"},
        {"http://[2001:db8::7]/x", "http", "", "", "2001:db8::7", "", "/x"},
        {"[::1]:3128", "", "", "", "::1", "3128", ""},
        {"::1", "", "", "", "::1", "", ""},
        {"", "", "", "", "", "", ""},
    };
    for (const QStringList &c : cases) {
        const THttpUrlParts p = THttpUrlParts::Parse(c[0]);
        EXPECT_EQ(QStringList({c[0], p.Proto, p.User, p.Pass, p.Host, p.Port, p.Path}), c);
    }
}

// Catches chunk framing left in the payload, and a decoder that loses its place at a read boundary.
TEST(THttpCliChunked, DecodesThePayloadWhateverTheReadBoundaries)
{
    const QByteArray wire = "5\r\nhello\r\n6;name=v\r\n world\r\n10\r\n0123456789abcdef\r\n0\r\n\r\n";
    for (int step : {1, 2, 7, static_cast<int>(wire.size())}) {
        THttpChunkDecoder d;
        QByteArray out;
        for (int i = 0; i < wire.size() && !d.Done(); i += step)
            d.Feed(wire.constData() + i, std::min(step, static_cast<int>(wire.size()) - i),
                   [&](const char *p, int n) { out.append(p, n); });
        EXPECT_TRUE(d.Done()) << step;
        EXPECT_EQ(out, "hello world0123456789abcdef") << step;
    }
    THttpChunkDecoder bad;
    bad.Feed("zz\r\n", 4, [](const char *, int) {});
    EXPECT_TRUE(bad.Failed());
}

// Catches missing, extra or reordered request lines, a port in the Host line, a range left set for
// the next request, non-ASCII sent raw, a URL user not kept, and a proxy request sent to the origin,
// without the whole URL, naming the proxy as Host, or ignoring ProxyPort when the proxy names no port.
TEST(THttpCliRequest, SendsTheLinesInOrder)
{
    S server;
    server.Play({S::Send(Ok("Content-Length: 0\r\n"))});
    TClient c(QStringLiteral("http://joe:secret@127.0.0.1:%1/dir/画像 1.jpg").arg(server.Port()));
    c.Cli.Sender = QStringLiteral("me@example.org");
    c.Cli.Reference = QStringLiteral("http://ref.example/a b/");
    c.Cli.NoCache = true;
    c.Cli.ModifiedSince = QDateTime(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC);
    c.Cli.Cookie = QStringLiteral("id=42; path=/");
    c.Cli.ContentRangeBegin = c.Cli.ContentRangeEnd = QStringLiteral("1");
    int commands = 0;
    c.Cli.OnCommand = [&](THttpCli *, const QString &) { ++commands; };
    EXPECT_EQ(Request(c.Cli).Text(), "0 ");
    EXPECT_EQ(server.Request(0), "GET /dir/%E7%94%BB%E5%83%8F%201.jpg HTTP/1.1\r\n"
                                 "From: me@example.org\r\n"
                                 "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
                                 "Referer: http://ref.example/a%20b/\r\n"
                                 "User-Agent: Mozilla/3.0 (compatible)\r\n"
                                 "Host: 127.0.0.1\r\n"
                                 "Pragma: no-cache\r\n"
                                 "If-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
                                 "Authorization: Basic am9lOnNlY3JldA==\r\n"
                                 "Cookie: id=42; path=/\r\n"
                                 "Range: bytes=1-1\r\n"
                                 "\r\n");
    EXPECT_EQ(commands, 12);
    EXPECT_TRUE(c.Cli.Username.isEmpty()) << "a URL's user is for its own request only";
    EXPECT_TRUE(c.Cli.ContentRangeBegin.isEmpty() && c.Cli.ContentRangeEnd.isEmpty());

    TClient p(QStringLiteral("http://origin.invalid/dir/img.jpg"));
    p.Cli.Proxy = QStringLiteral("127.0.0.1");
    p.Cli.ProxyPort = QString::number(server.Port());
    p.Cli.ProxyUsername = QStringLiteral("p");
    p.Cli.ProxyPassword = QStringLiteral("q");
    p.Cli.Agent.clear();
    p.Cli.Accept.clear();
    EXPECT_EQ(Request(p.Cli).Text(), "0 ");
    EXPECT_EQ(server.Request(1), "GET http://origin.invalid/dir/img.jpg HTTP/1.1\r\n"
                                 "Host: origin.invalid\r\n"
                                 "Proxy-Authorization: Basic cDpx\r\n"
                                 "\r\n");
    p.Cli.Proxy = QStringLiteral("127.0.0.1:%1").arg(server.Port());
    p.Cli.ProxyPort = QStringLiteral("1");
    EXPECT_EQ(Request(p.Cli).Text(), "0 ");
    EXPECT_EQ(server.Connections(), 3);
}

// Catches a body that ends only at the server's close (a keep-alive server would hang every request),
// chunk framing in the body, lost or unreported cut bodies, a HEAD or bodiless status waiting for a
// body, and a headerless page whose first line is taken for the status.
TEST(THttpCliBody, EndsWhenTheBodyIsComplete)
{
    // done: the failure code of the end report, 5 when the body was cut short, 10 for broken framing.
    struct TCase {
        const char *name;
        QList<S::TStep> script;
        THttpRequest kind;
        QByteArray body;
        qint64 length;
        quint16 done = 0;
        const char *type = "";
    };
    const QByteArray page = "<Html><body>hi</body>\r\n</html>\r\n", chunked = "Transfer-Encoding: chunked\r\n";
    const TCase cases[] = {
        {"length, kept open", {S::Send(Ok("Content-Length: 5\r\n", "hello"))}, httpGET, "hello", 5},
        {"surplus after length", {S::Send(Ok("Content-Length: 2\r\n", "hello"))}, httpGET, "he", 2},
        {"head", {S::Send(Ok("Content-Length: 1000\r\n"))}, httpHEAD, "", 1000},
        {"204", {S::Send("HTTP/1.1 204 No Content\r\n\r\n")}, httpGET, "", -1},
        {"304", {S::Send("HTTP/1.1 304 Not Modified\r\nContent-Length: 9\r\n\r\n")}, httpGET, "", 9},
        {"chunked", {S::Send(Ok(chunked, "5\r\nhello\r\n6;x=y\r\n world\r\n0\r\n\r\n"))}, httpGET, "hello world", -1},
        {"until close", {S::Send("HTTP/1.0 200 OK\r\n\r\nabc"), S::Close()}, httpGET, "abc", -1},
        {"html, no header", {S::Send(page), S::Close()}, httpGET, page, -1, 0, "text/html"},
        {"close mid-body",
         {S::Send(Ok("Content-Length: 100\r\n", "0123456789")), S::Close()},
         httpGET,
         "0123456789",
         100,
         5},
        {"chunked cut", {S::Send(Ok(chunked, "5\r\nhello\r\n6\r\n wo")), S::Close()}, httpGET, "hello wo", -1, 5},
        // Kept open by the server: only the client's limits end these.
        {"endless extension",
         {S::Send(Ok(chunked, "5\r\nhello\r\n5;" + QByteArray(100000, 'x'))), S::Pause()},
         httpGET,
         "hello",
         -1,
         httpErrBadChunk},
        {"endless trailers",
         {S::Send(Ok(chunked, "5\r\nhello\r\n0\r\n" + QByteArray(100000, 't'))), S::Pause()},
         httpGET,
         "hello",
         -1},
    };
    for (const TCase &t : cases) {
        SCOPED_TRACE(t.name);
        S server;
        server.Play(t.script);
        TClient c(server.Url());
        int docEnds = 0;
        int done = -1;
        c.Cli.OnDocEnd = [&](THttpCli *) { ++docEnds; };
        c.Cli.OnRequestDone = [&](THttpCli *, THttpRequest, quint16 error) { done = error; };
        EXPECT_EQ(Request(c.Cli, t.kind).Text(), t.done == httpErrBadChunk ? "10 HTTP bad chunked framing" : "0 ");
        EXPECT_TRUE(WaitForEvents([&] { return done >= 0; }));
        EXPECT_EQ(done, t.done);
        EXPECT_EQ(c.Body.data(), t.body);
        EXPECT_EQ(c.Cli.RcvdCount(), t.body.size());
        EXPECT_EQ(c.Cli.ResponseLength(), t.length);
        EXPECT_EQ(c.Cli.ResponseType(), QLatin1String(t.type));
        EXPECT_EQ(docEnds, t.body.isEmpty() ? 0 : 1);
    }
}

// Catches events out of order, pieces merged or split, states skipped, and a request reported done
// before the caller could see it end.
TEST(THttpCliBody, RaisesEventsInOrderForSlowPieces)
{
    S server;
    server.Play({S::Send(Ok("Content-Type: Image/JPEG\r\nContent-Length: 10\r\n")), S::Pause(), S::Send("01234"),
                 S::Pause(), S::Send("56789")});
    TClient c(server.Url(QStringLiteral("/x.jpg")));
    QStringList log;
    QList<int> states, done;
    const auto note = [&log](const char *name) { return [&log, name](THttpCli *) { log << QLatin1String(name); }; };
    c.Cli.OnStateChange = [&](THttpCli *cli) { states << cli->State(); };
    c.Cli.OnSessionConnected = note("connected");
    c.Cli.OnRequestHeaderBegin = note("request begin");
    c.Cli.OnRequestHeaderEnd = note("request end");
    c.Cli.OnHeaderBegin = note("header begin");
    c.Cli.OnHeaderData = note("header line");
    c.Cli.OnHeaderEnd = [&](THttpCli *) {
        log << QStringLiteral("header end");
        server.Continue();
    };
    c.Cli.OnDocBegin = note("doc begin");
    c.Cli.OnDocData = [&](THttpCli *, const char *p, int n) {
        log << "data " + QString::fromLatin1(p, n);
        server.Continue();
    };
    c.Cli.OnDocEnd = note("doc end");
    c.Cli.OnRequestDone = [&](THttpCli *, THttpRequest kind, quint16 error) { done << kind << error; };
    EXPECT_EQ(Request(c.Cli).Text(), "0 ");
    EXPECT_EQ(log,
              (QStringList{"connected", "request begin", "request end", "header begin", "header line", "header line",
                           "header line", "header end", "doc begin", "data 01234", "data 56789", "doc end"}));
    EXPECT_EQ(states, (QList<int>{httpNotConnected, httpDnsLookup, httpDnsLookupDone, httpConnected, httpWaitingHeader,
                                  httpWaitingBody, httpReady}));
    EXPECT_EQ(c.Cli.ResponseType(), QStringLiteral("image/jpeg"));
    EXPECT_TRUE(done.isEmpty());
    ASSERT_TRUE(WaitForEvents([&] { return !done.isEmpty(); }));
    EXPECT_EQ(done, (QList<int>{httpGET, 0}));
}

// Catches a header line that fills the receive buffer and then hangs (or overflows it) instead of
// failing with "HTTP line too long", and a failing status that reads on or raises OnHeaderEnd.
TEST(THttpCliHeader, LongLinesAndFailingStatusEndTheRequest)
{
    const auto longLine = [](int bytesBeforeLf) { return "X-Long: " + QByteArray(bytesBeforeLf - 9, 'a') + "\r\n"; };
    S server;
    server.Play({S::Send(Ok(longLine(8191) + "Content-Length: 2\r\n", "ok"))});
    server.Play({S::Send(Ok(longLine(8192) + "Content-Length: 2\r\n", "ok"))});
    server.Play({S::Send("HTTP/1.1 404 Not Found\r\n")});
    TClient c(server.Url());
    EXPECT_EQ(Request(c.Cli).Text(), "0 ");
    EXPECT_EQ(c.Cli.ResponseHeaders().value(1).size(), 8190);
    EXPECT_EQ(c.Body.data(), "ok");
    EXPECT_EQ(Request(c.Cli).Text(), QStringLiteral("4 HTTP line too long"));
    bool headerEnd = false;
    c.Cli.OnHeaderEnd = [&](THttpCli *) { headerEnd = true; };
    EXPECT_EQ(Request(c.Cli).Text(), QStringLiteral("404 Not Found"));
    EXPECT_FALSE(headerEnd);
    EXPECT_EQ(c.Cli.ResponseHeaders(), QStringList{QStringLiteral("HTTP/1.1 404 Not Found")});
}

// Catches an interim answer taken for the real one (its status, its headers or its events), a
// server sending interim answers for ever, and a 101 skipped like the others.
TEST(THttpCliHeader, InterimAnswersAreSkippedUpToTheirBound)
{
    const QByteArray early = "HTTP/1.1 103 Early Hints\r\nLink: </a.css>; rel=preload\r\n\r\n";
    QByteArray interims = "HTTP/1.1 100 Continue\r\n\r\n";
    for (int i = 1; i < THttpCli::MaxInterimAnswers; ++i)
        interims += early;
    S server;
    server.Play({S::Send(interims + Ok("Content-Length: 2\r\n", "ok"))});
    server.Play({S::Send(early + interims + Ok("Content-Length: 2\r\n", "ok")), S::Pause()});
    server.Play({S::Send("HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\n"), S::Pause()});
    TClient c(server.Url());
    QStringList events;
    c.Cli.OnHeaderBegin = [&](THttpCli *) { events << QStringLiteral("begin"); };
    c.Cli.OnHeaderEnd = [&](THttpCli *cli) { events << QString::number(cli->ResponseStatus()); };
    EXPECT_EQ(Request(c.Cli).Text(), "0 ");
    EXPECT_EQ(c.Cli.ResponseHeaders(), (QStringList{"HTTP/1.1 200 OK", "Content-Length: 2"}));
    EXPECT_EQ(c.Body.data(), "ok");
    EXPECT_EQ(events, (QStringList{"begin", "200"}));
    EXPECT_EQ(Request(c.Cli).Text(), "11 HTTP too many interim answers");
    EXPECT_TRUE(c.Cli.ClientFailure());
    events.clear();
    EXPECT_EQ(Request(c.Cli).Text(), "0 ");
    EXPECT_EQ(events, (QStringList{"begin", "101"}));
}

// Catches a header section kept without bound (a server sending lines for ever grows the process
// until the stall monitor steps in), a limit that refuses ordinary answers, and a flood reported
// as some other failure.
TEST(THttpCliHeader, HeaderSectionIsBoundedInBytesAndLines)
{
    const auto lines = [](int count, int bytesBeforeLf) {
        QByteArray out;
        for (int i = 0; i < count; ++i)
            out += "X-" + QByteArray::number(i).rightJustified(5, '0') + ": " + QByteArray(bytesBeforeLf - 10, 'v')
                   + "\r\n";
        return out;
    };
    const QString tooLarge = QStringLiteral("6 HTTP header too large");
    // The status line and the Content-Length line count too; the blank line does not.
    const int fill = THttpCli::MaxHeaderBytes - 17 - 19 - 32 * 8001;
    const struct {
        const char *name;
        QByteArray header;
        const char *text;
    } cases[] = {
        {"1000 lines", lines(THttpCli::MaxHeaderLines - 2, 20), "0 "},
        {"1001 lines", lines(THttpCli::MaxHeaderLines - 1, 20), "6 HTTP header too large"},
        {"256 KiB", lines(32, 8000) + lines(1, fill - 1), "0 "},
        {"256 KiB and one byte", lines(32, 8000) + lines(1, fill), "6 HTTP header too large"},
        {"endless", lines(40, 8000), "6 HTTP header too large"},
    };
    for (const auto &t : cases) {
        SCOPED_TRACE(t.name);
        S server;
        // The connection stays open: only the bound can end the request.
        server.Play({S::Send(Ok(t.header + "Content-Length: 2\r\n", "ok")), S::Pause()});
        TClient c(server.Url());
        EXPECT_EQ(Request(c.Cli).Text(), QLatin1String(t.text));
        EXPECT_LE(c.Cli.ResponseHeaders().size(), THttpCli::MaxHeaderLines);
        EXPECT_EQ(c.Body.data(), t.text == tooLarge ? "" : "ok");
    }
}

// Catches a Content-Length that wraps, goes negative or is read up to its junk, and an unreadable
// one taken for "no length" (whose body then counts as whole at the server's close).
TEST(THttpCliHeader, ContentLengthMustBeOneDecimalNumber)
{
    const QString bad = QStringLiteral("8 HTTP bad Content-Length");
    const struct {
        QByteArray lines;
        QString text;
        qint64 length;
    } cases[] = {
        {"Content-Length: 9223372036854775807\r\n", "0 ", Q_INT64_C(9223372036854775807)},
        {"Content-Length: 3\r\ncontent-length: 3\r\n", "0 ", 3},
        {"Content-Length: 9223372036854775808\r\n", bad, -1},
        {"Content-Length: 99999999999999999999\r\n", bad, -1},
        {"Content-Length: -1\r\n", bad, -1},
        {"Content-Length: +3\r\n", bad, -1},
        {"Content-Length: 3abc\r\n", bad, -1},
        {"Content-Length: 3, 3\r\n", bad, -1},
        {"Content-Length: 3\r\nContent-Length: 30\r\n", bad, 3},
    };
    for (const auto &t : cases) {
        SCOPED_TRACE(t.lines.toStdString());
        S server;
        server.Play({S::Send(Ok(t.lines, "abc")), S::Close()});
        TClient c(server.Url());
        int done = -1;
        c.Cli.OnRequestDone = [&](THttpCli *, THttpRequest, quint16 error) { done = error; };
        EXPECT_EQ(Request(c.Cli).Text(), t.text);
        EXPECT_EQ(c.Cli.ResponseLength(), t.length);
        EXPECT_EQ(c.Cli.ClientFailure(), t.text == bad);
        ASSERT_TRUE(WaitForEvents([&] { return done >= 0; }));
        // The huge length is cut short by the close; a refused one delivers nothing.
        EXPECT_EQ(done, t.text == bad ? httpErrBadLength : t.length == 3 ? 0 : httpErrBodyCut);
        EXPECT_EQ(c.Body.data(), t.text == bad ? "" : "abc");
    }
}

// Catches 32-bit sizes and offsets, a lost cookie, a relative Location left unresolved and a
// Content-Range read from the wrong characters.
TEST(THttpCliHeader, ReadsTheFieldsInUse)
{
    S server;
    server.Play({S::Send("HTTP/1.1 206 Partial Content\r\n"
                         "Content-Length: 5000000000\r\n"
                         "Content-Range: bytes 3000000000-7999999999/9000000000\r\n"
                         "Set-Cookie: id=7; path=/\r\n"
                         "WWW-Authenticate: Basic realm=\"x\"\r\n"
                         "Location: /moved/here\r\n"
                         "\r\n")});
    TClient c(server.Url(QStringLiteral("/old")));
    QStringList cookies, order;
    c.Cli.OnCookie = [&](THttpCli *, const QString &data, bool &accept) { cookies << (accept ? data : "refused"); };
    c.Cli.OnHeaderEnd = [&](THttpCli *) { order << QStringLiteral("header end"); };
    c.Cli.OnLocationChange = [&](THttpCli *cli) { order << cli->Location(); };
    EXPECT_EQ(Request(c.Cli, httpHEAD).Text(), "0 ");
    EXPECT_EQ(c.Cli.ResponseStatus(), 206);
    EXPECT_EQ(c.Cli.ResponseLength(), Q_INT64_C(5000000000));
    EXPECT_EQ(c.Cli.ContentRangeBegin + "-" + c.Cli.ContentRangeEnd, QStringLiteral("3000000000-7999999999"));
    EXPECT_EQ(cookies, QStringList{QStringLiteral("id=7; path=/")});
    EXPECT_EQ(c.Cli.WWWAuthenticate(), QStringList{QStringLiteral("Basic realm=\"x\"")});
    EXPECT_EQ(order, (QStringList{QStringLiteral("header end"), server.Url(QStringLiteral("/moved/here"))}));
}

// Catches an abort that loses the piece in hand, leaves Get waiting or reports success, a request
// started while one runs, and a stop request from another thread that is lost or, when stale, kept.
TEST(THttpCliAbort, AbortEndsTheRequestAtOnce)
{
    S server;
    server.Play({S::Send(Ok("Content-Length: 2\r\n", "ok"))});
    server.Play({S::Send(Ok("Content-Length: 100\r\n", "first"))});
    TClient stale(server.Url());
    std::thread([&] { stale.Cli.Abort(); }).join();
    EXPECT_EQ(Request(stale.Cli).Text(), "0 ");
    EXPECT_EQ(stale.Body.data(), "ok");
    for (const bool fromThread : {false, true}) {
        TClient c(server.Url());
        QString busy;
        QList<int> done;
        c.Cli.OnDocData = [&](THttpCli *cli, const char *, int) {
            try {
                cli->Get();
            } catch (const EHttpException &e) {
                busy = QStringLiteral("%1 %2").arg(e.Message()).arg(e.ErrorCode());
            }
            fromThread ? std::thread([cli] { cli->Abort(); }).join() : cli->Abort();
        };
        c.Cli.OnRequestDone = [&](THttpCli *, THttpRequest, quint16 error) { done << error; };
        EXPECT_EQ(Request(c.Cli).Text(), QStringLiteral("404 Connection aborted on request"));
        EXPECT_EQ(busy, QStringLiteral("HTTP component is busy 1"));
        EXPECT_EQ(c.Body.data(), "first");
        ASSERT_TRUE(WaitForEvents([&] { return !done.isEmpty(); }));
        EXPECT_EQ(done, QList<int>{3});
    }
}

// Catches failures reported as success or with texts that do not say what went wrong.
TEST(THttpCliFailure, ConnectionFailuresReport404WithTheReason)
{
    const QStringList urls = {QStringLiteral("http://127.0.0.1:%1/").arg(UnusedLoopbackPort()),
                              QStringLiteral("http:///nohost"), QStringLiteral("http://127.0.0.1:notaport/")};
    const QStringList texts = {"404 Connection refused (Error #10061)", "404 can't resolve hostname to IP address",
                               "404 can't connect: Invalid argument (Error #10022)"};
    THttpCli cli;
    QList<int> done;
    cli.OnRequestDone = [&](THttpCli *, THttpRequest, quint16 error) { done << error; };
    for (qsizetype i = 0; i < urls.size(); ++i) {
        cli.URL = urls[i];
        EXPECT_TRUE(Request(cli).Text().startsWith(texts[i])) << qPrintable(texts[i]);
    }
    ASSERT_TRUE(WaitForEvents([&] { return done.size() == 3; }));
    EXPECT_EQ(done, (QList<int>{10061, 10022, 10022}));
}

// Catches an IPv6 address not reached (written in brackets, or a name's only address), a name whose
// first address fails and is not followed by the next, the Host line or the proxy's request line
// without brackets, and the last failure of several not reported.
TEST(THttpCliFailure, IPv6AddressesAndEveryAddressOfANameAreTried)
{
    // The server's port on 127.0.0.1, bound and not listening: a connection there is refused. Another
    // test may hold that port number on 127.0.0.1; then the server takes another port.
    std::optional<S> listening;
    const int refuser = ::socket(AF_INET, SOCK_STREAM, 0);
    for (int attempt = 0; attempt < 20; ++attempt) {
        listening.emplace(false, QHostAddress::LocalHostIPv6);
        if (listening->Port() == 0)
            GTEST_SKIP() << "no IPv6 loopback address here";
        sockaddr_in v4{};
        v4.sin_family = AF_INET;
        v4.sin_port = htons(listening->Port());
        v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(refuser, reinterpret_cast<sockaddr *>(&v4), sizeof v4) == 0)
            break;
        listening.reset();
    }
    ASSERT_TRUE(listening) << "no port free on both loopback addresses";
    S &server = *listening;
    server.Play({S::Send(Ok("Content-Length: 2\r\n", "ok"))});
    const QHostAddress loop6 = QHostAddress::LocalHostIPv6, loop4 = QHostAddress::LocalHost;
    TWSocket::SetLookupHook([&](const QString &host) -> QList<QHostAddress> {
        if (host == "v6.test")
            return {loop6};
        if (host == "dual.test")
            return {loop6, loop4};
        return {loop4, loop4};
    });
    const auto port = QString::number(server.Port());
    const QStringList urls = {"http://[::1]:" + port + "/a.jpg", "http://v6.test:" + port + "/b.jpg",
                              "http://dual.test:" + port + "/c.jpg"};
    for (const QString &url : urls) {
        TClient c(url);
        EXPECT_EQ(Request(c.Cli).Text(), "0 ") << qPrintable(url);
        EXPECT_EQ(c.Body.data(), "ok") << qPrintable(url);
    }
    TClient proxied(QStringLiteral("http://[::1]:8080/d.jpg"));
    proxied.Cli.Proxy = "[::1]:" + port;
    EXPECT_EQ(Request(proxied.Cli).Text(), "0 ");
    TClient refused("http://both-refuse.test:" + port + "/e.jpg");
    EXPECT_EQ(Request(refused.Cli).Text(), "404 Connection refused (Error #10061)");
    TWSocket::SetLookupHook({});
    ::close(refuser);
    ASSERT_EQ(server.Connections(), 4);
    EXPECT_TRUE(server.Request(0).startsWith("GET /a.jpg HTTP/1.1\r\n"));
    EXPECT_TRUE(server.Request(0).contains("\r\nHost: [::1]\r\n")) << server.Request(0).toStdString();
    EXPECT_TRUE(server.Request(2).contains("\r\nHost: dual.test\r\n"));
    EXPECT_TRUE(server.Request(3).startsWith("GET http://[::1]:8080/d.jpg HTTP/1.1\r\n"));
    EXPECT_TRUE(server.Request(3).contains("\r\nHost: [::1]\r\n"));
}

namespace {
// A redirect with a body of its own, which must never reach the caller.
QByteArray Moved(const QByteArray &status, const QString &location, const QByteArray &extra = {})
{
    return "HTTP/1.1 " + status + "\r\nLocation: " + location.toLatin1() + "\r\n" + extra
           + "Content-Length: 5\r\n\r\nmoved";
}
} // namespace

// Catches a hop's header or body taken for the answer (events, stream, headers, status), a Location
// resolved against the first URL instead of the hop's (relative and "//host" forms), a 303 turned
// into another method, a hop's cookie lost, and a redirect followed when it was not asked for.
TEST(THttpCliRedirect, FollowsAChainAndShowsOnlyTheLastAnswer)
{
    S first, second;
    const QString farPath = QStringLiteral("//127.0.0.1:%1/d/final.jpg#top").arg(first.Port());
    // A chain for the GET, one for the HEAD; the last script replays for the request not following it.
    for (int pass = 0; pass < 2; ++pass) {
        first.Play({S::Send(
            Moved("301 Moved Permanently", second.Url(QStringLiteral("/b/x.jpg")), "Set-Cookie: from=first\r\n"))});
        first.Play({S::Send(Ok("Content-Length: 4\r\nX-Last: yes\r\n", "file"))});
        second.Play({S::Send(Moved("302 Found", QStringLiteral("../c/y.jpg"), "Set-Cookie: from=second\r\n"))});
        second.Play({S::Send(Moved("303 See Other", farPath))});
    }
    first.Play({S::Send(Moved("301 Moved Permanently", second.Url(QStringLiteral("/b/x.jpg"))))});
    for (const THttpRequest kind : {httpGET, httpHEAD}) {
        SCOPED_TRACE(kind == httpGET ? "GET" : "HEAD");
        TClient c(first.Url(QStringLiteral("/a/start.jpg")));
        c.Cli.FollowRedirects = true;
        QStringList events;
        c.Cli.OnCookie = [&](THttpCli *cli, const QString &data, bool &) { events << data + " @" + cli->CurrentUrl(); };
        c.Cli.OnHeaderEnd = [&](THttpCli *cli) { events << QString::number(cli->ResponseStatus()); };
        c.Cli.OnDocData = [&](THttpCli *, const char *p, int n) { events << QString::fromLatin1(p, n); };
        EXPECT_EQ(Request(c.Cli, kind).Text(), "0 ");
        QStringList expected = {"from=first @" + first.Url(QStringLiteral("/a/start.jpg")),
                                "from=second @" + second.Url(QStringLiteral("/b/x.jpg")), "200"};
        if (kind == httpGET)
            expected << QStringLiteral("file");
        EXPECT_EQ(events, expected);
        EXPECT_EQ(c.Body.data(), kind == httpGET ? "file" : "");
        EXPECT_EQ(c.Cli.ResponseHeaders(), (QStringList{"HTTP/1.1 200 OK", "Content-Length: 4", "X-Last: yes"}));
        EXPECT_EQ(c.Cli.CurrentUrl(), first.Url(QStringLiteral("/d/final.jpg")));
        EXPECT_EQ(c.Cli.URL, first.Url(QStringLiteral("/a/start.jpg")));
    }
    const QByteArray method[] = {"GET ", "HEAD "};
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_TRUE(first.Request(2 * pass).startsWith(method[pass] + "/a/start.jpg HTTP/1.1\r\n"));
        EXPECT_TRUE(second.Request(pass).startsWith(method[pass] + "/b/x.jpg HTTP/1.1\r\n"));
        EXPECT_TRUE(first.Request(2 * pass + 1).startsWith(method[pass] + "/d/final.jpg HTTP/1.1\r\n"))
            << first.Request(2 * pass + 1).toStdString();
    }
    // The GET's hop to the same server went over the connection its redirect came on; the HEAD's
    // could not, as that redirect sent a body a HEAD answer must not have.
    EXPECT_TRUE(second.Request(0).contains("\r\n\r\nGET /c/y.jpg HTTP/1.1\r\n"));
    EXPECT_TRUE(second.Request(2).startsWith("HEAD /c/y.jpg HTTP/1.1\r\n"));

    TClient off(first.Url(QStringLiteral("/a/start.jpg")));
    EXPECT_EQ(Request(off.Cli).Text(), "0 ");
    EXPECT_EQ(off.Cli.ResponseStatus(), 301);
    EXPECT_EQ(off.Cli.Location(), second.Url(QStringLiteral("/b/x.jpg")));
    EXPECT_EQ(first.Connections(), 5);
    EXPECT_EQ(second.Connections(), 3);
}

// Catches credentials or a cookie sent to another server (a port of its own counts), not sent again
// when the chain comes back to theirs, a hop that loses the range (a resume would then append a
// whole file to its partial one), and origins compared loosely or too strictly.
TEST(THttpCliRedirect, CredentialsAndCookieStayWithTheirServerAndTheRangeGoesEverywhere)
{
    S own, other;
    for (int pass = 0; pass < 2; ++pass) {
        own.Play({S::Send(Moved("307 Temporary Redirect", other.Url(QStringLiteral("/elsewhere"))))});
        own.Play({S::Send("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 100-103/1000\r\n"
                          "Content-Length: 4\r\n\r\nabcd")});
    }
    other.Play({S::Send(Moved("308 Permanent Redirect", own.Url(QStringLiteral("/back"))))});
    for (const bool urlUser : {true, false}) {
        SCOPED_TRACE(urlUser ? "URL user" : "Username");
        const QString host = QStringLiteral("127.0.0.1:%1/start").arg(own.Port());
        TClient c(urlUser ? "http://joe:secret@" + host : "http://" + host);
        c.Cli.Username = urlUser ? QString() : QStringLiteral("joe");
        c.Cli.Password = urlUser ? QString() : QStringLiteral("secret");
        c.Cli.Cookie = QStringLiteral("id=1");
        c.Cli.ContentRangeBegin = QStringLiteral("100");
        c.Cli.ContentRangeEnd = QStringLiteral("199");
        c.Cli.FollowRedirects = true;
        EXPECT_EQ(Request(c.Cli).Text(), "0 ");
        EXPECT_EQ(c.Body.data(), "abcd");
        EXPECT_EQ(c.Cli.ContentRangeBegin + "-" + c.Cli.ContentRangeEnd, QStringLiteral("100-103"));
    }
    const QByteArray auth = "\r\nAuthorization: Basic am9lOnNlY3JldA==\r\n", range = "\r\nRange: bytes=100-199\r\n";
    ASSERT_EQ(own.Connections(), 4);
    ASSERT_EQ(other.Connections(), 2);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(own.Request(i).contains(auth) && own.Request(i).contains("\r\nCookie: id=1\r\n")
                    && own.Request(i).contains(range))
            << own.Request(i).toStdString();
    }
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(other.Request(i).contains("Authorization") || other.Request(i).contains("Cookie"))
            << other.Request(i).toStdString();
        EXPECT_TRUE(other.Request(i).contains(range)) << other.Request(i).toStdString();
    }

    EXPECT_TRUE(THttpCli::SameOrigin("http://Host.example/a", "http://host.example:80/b?c"));
    EXPECT_TRUE(THttpCli::SameOrigin("https://h/", "HTTPS://h:443/x"));
    EXPECT_TRUE(THttpCli::SameOrigin("http://u:p@[::1]/", "http://[::1]:80/"));
    EXPECT_FALSE(THttpCli::SameOrigin("http://h/", "https://h/"));
    EXPECT_FALSE(THttpCli::SameOrigin("http://h:8080/", "http://h/"));
    EXPECT_FALSE(THttpCli::SameOrigin("http://h/", "http://h.example/"));
}

// Catches a chain that never ends (or ends one hop early), its end not a failure of the client's own,
// and a redirect that cannot be followed (no Location, another scheme, a status that is not a
// redirect) not handed on as the answer.
TEST(THttpCliRedirect, HopsAreBoundedAndUnusableRedirectsAreTheAnswer)
{
    for (const int hops : {THttpCli::MaxRedirects, THttpCli::MaxRedirects + 1}) {
        SCOPED_TRACE(hops);
        S server;
        for (int i = 0; i < hops; ++i)
            server.Play({S::Send(Moved("302 Found", QStringLiteral("/hop%1").arg(i + 1)))});
        server.Play({S::Send(Ok("Content-Length: 2\r\n", "ok"))});
        TClient c(server.Url(QStringLiteral("/hop0")));
        c.Cli.FollowRedirects = true;
        const bool tooMany = hops > THttpCli::MaxRedirects;
        EXPECT_EQ(Request(c.Cli).Text(), tooMany ? "20 HTTP too many redirects (more than 10)" : "0 ");
        EXPECT_EQ(c.Cli.ClientFailure(), tooMany);
        EXPECT_EQ(c.Body.data(), tooMany ? "" : "ok");
        // Every hop goes over the one connection: each redirect's body came whole with its header.
        EXPECT_EQ(server.Connections(), 1);
        EXPECT_EQ(server.Requests(), THttpCli::MaxRedirects + 1);
    }

    const struct {
        QByteArray answer;
        int status;
    } unusable[] = {
        {"HTTP/1.1 302 Found\r\nContent-Length: 5\r\n\r\nmoved", 302},
        {Moved("301 Moved Permanently", QStringLiteral("ftp://files.example/a.jpg")), 301},
        {Moved("300 Multiple Choices", QStringLiteral("/other")), 300},
        {Moved("304 Not Modified", QStringLiteral("/other")), 304},
    };
    for (const auto &t : unusable) {
        SCOPED_TRACE(t.status);
        S server;
        server.Play({S::Send(t.answer)});
        TClient c(server.Url());
        c.Cli.FollowRedirects = true;
        int headerEnds = 0;
        c.Cli.OnHeaderEnd = [&](THttpCli *) { ++headerEnds; };
        EXPECT_EQ(Request(c.Cli).Text(), "0 ");
        EXPECT_EQ(c.Cli.ResponseStatus(), t.status);
        EXPECT_EQ(headerEnds, 1);
        EXPECT_EQ(server.Connections(), 1);
    }
}

// Against a real server that keeps connections open: every request must end by itself.
using THttpCliNginx = TNginxSuite<>;

// Catches a GET or HEAD waiting for nginx's keep-alive time-out, a body written wrongly, range
// offsets not read back, and a missing file reported as success or with nginx's page in the stream.
TEST_F(THttpCliNginx, AnswersEndWithoutTheServersClose)
{
    const QByteArray data = Pattern(300000);
    Nginx->WriteFile(QStringLiteral("data.bin"), data);
    const struct {
        const char *path;
        THttpRequest kind;
        bool range;
        const char *text;
        int status;
        QByteArray body;
        qint64 length;
    } cases[] = {{"/data.bin", httpGET, false, "0 ", 200, data, 300000},
                 {"/data.bin", httpHEAD, false, "0 ", 200, "", 300000},
                 {"/data.bin", httpGET, true, "0 ", 206, data.mid(1, 1), 1},
                 {"/missing.bin", httpGET, false, "404 Not Found", 404, "", -1}};
    for (const auto &t : cases) {
        SCOPED_TRACE(std::string(t.path) + (t.range ? " range" : t.kind == httpHEAD ? " head" : ""));
        TClient c(Nginx->Url(QLatin1String(t.path)));
        if (t.range)
            c.Cli.ContentRangeBegin = c.Cli.ContentRangeEnd = QStringLiteral("1");
        EXPECT_EQ(Request(c.Cli, t.kind).Text(), QLatin1String(t.text));
        EXPECT_EQ(c.Cli.ResponseStatus(), t.status);
        EXPECT_TRUE(c.Body.data() == t.body) << c.Body.data().size() << " bytes";
        EXPECT_EQ(c.Cli.RcvdCount(), t.body.size());
        EXPECT_EQ(c.Cli.ContentRangeBegin + "-" + c.Cli.ContentRangeEnd, t.range ? "1-1" : "-");
        EXPECT_EQ(c.Cli.ResponseLength(), t.length);
    }
}
