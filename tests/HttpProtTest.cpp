#include "HttpChunkDecoder.h"
#include "HttpProt.h"
#include "HttpUrlParts.h"
#include "NginxServer.h"
#include "ScriptedServer.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QThread>
#include <QTimer>

#include <memory>
#include <thread>

namespace {
using S = TScriptedServer;

struct TOutcome
{
    bool Raised = false;
    QString Message;
    int Code = 0;
    bool TimedOut = false;
};

// Runs one synchronous request; a request that hangs is aborted after a few seconds and
// reported as timed out, so a fault fails the test instead of blocking the run.
TOutcome Request(THttpCli &cli, THttpRequest kind = httpGET)
{
    TOutcome o;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        o.TimedOut = true;
        cli.Abort();
    });
    watchdog.start(5000);
    try {
        kind == httpHEAD ? cli.Head() : cli.Get();
    } catch (const EHttpException &e) {
        o.Raised = true;
        o.Message = e.Message();
        o.Code = e.ErrorCode();
    }
    return o;
}

// A client writing into a memory stream.
struct TClient
{
    THttpCli Cli;
    QBuffer Body;
    TClient(const QString &url)
    {
        Body.open(QIODevice::ReadWrite);
        Cli.URL = url;
        Cli.ReceiveStream = &Body;
    }
};

QByteArray Ok(const QByteArray &headers, const QByteArray &body = {})
{
    return "HTTP/1.1 200 OK\r\n" + headers + "\r\n" + body;
}
} // namespace

// Catches a wrong split of user, password, host, port and path, for URLs and proxy names.
TEST(THttpCliUrl, SplitsTheFormsInUse)
{
    struct TCase
    {
        const char *url, *proto, *user, *pass, *host, *port, *path;
    };
    const TCase cases[] = {
        {"http://u:p@h:81/a/b.jpg", "http", "u", "p", "h", "81", "/a/b.jpg"},
        {"http://h", "http", "", "", "h", "", ""},
        {"ftp://u@h/x", "ftp", "u", "", "h", "", "/x"},
        {"proxy.example:8080", "", "", "", "proxy.example", "8080", ""},
        {"/only/path", "http", "", "", "", "", "/only/path"},
        {"HTTP:/rel", "http", "", "", "", "", "/rel"},
        {"mailto:me@host", "mailto", "me", "", "host", "", ""},
        {"", "", "", "", "", "", ""},
    };
    for (const TCase &c : cases) {
        const THttpUrlParts p = THttpUrlParts::Parse(QString::fromLatin1(c.url));
        EXPECT_EQ(p.Proto, QLatin1String(c.proto)) << c.url;
        EXPECT_EQ(p.User, QLatin1String(c.user)) << c.url;
        EXPECT_EQ(p.Pass, QLatin1String(c.pass)) << c.url;
        EXPECT_EQ(p.Host, QLatin1String(c.host)) << c.url;
        EXPECT_EQ(p.Port, QLatin1String(c.port)) << c.url;
        EXPECT_EQ(p.Path, QLatin1String(c.path)) << c.url;
    }
}

// Catches chunk framing left in the payload, and a decoder that loses its place when a size
// line, a payload or a line end is split between two reads.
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

// Catches missing, extra or reordered request lines, a port in the Host line, a range left set
// for the next request, non-ASCII sent raw, and a URL user that is not kept.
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
    c.Cli.ContentRangeBegin = QStringLiteral("1");
    c.Cli.ContentRangeEnd = QStringLiteral("1");
    QStringList commands;
    c.Cli.OnCommand = [&](THttpCli *, const QString &line) { commands << line; };

    const TOutcome o = Request(c.Cli);
    EXPECT_FALSE(o.Raised) << o.Message.toStdString();
    const QByteArray expected =
        "GET /dir/%E7%94%BB%E5%83%8F%201.jpg HTTP/1.1\r\n"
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
        "\r\n";
    EXPECT_EQ(server.Request(), expected);
    EXPECT_EQ(commands.size(), 12);
    EXPECT_EQ(c.Cli.Username, QStringLiteral("joe"));
    EXPECT_TRUE(c.Cli.ContentRangeBegin.isEmpty() && c.Cli.ContentRangeEnd.isEmpty());
}

// Catches a proxy request that goes to the origin host, loses the absolute URL, names the proxy
// in the Host line or ignores ProxyPort when the proxy names no port.
TEST(THttpCliRequest, GoesThroughTheProxyWithTheWholeUrl)
{
    S server;
    server.Play({S::Send(Ok("Content-Length: 0\r\n"))});
    TClient c(QStringLiteral("http://origin.invalid/dir/img.jpg"));
    c.Cli.Proxy = QStringLiteral("127.0.0.1");
    c.Cli.ProxyPort = QString::number(server.Port());
    c.Cli.ProxyUsername = QStringLiteral("p");
    c.Cli.ProxyPassword = QStringLiteral("q");
    c.Cli.Agent.clear();
    c.Cli.Accept.clear();
    EXPECT_FALSE(Request(c.Cli).Raised);
    EXPECT_EQ(server.Request(), "GET http://origin.invalid/dir/img.jpg HTTP/1.1\r\n"
                                "Host: origin.invalid\r\n"
                                "Proxy-Authorization: Basic cDpx\r\n"
                                "\r\n");

    c.Cli.Proxy = QStringLiteral("127.0.0.1:%1").arg(server.Port());
    c.Cli.ProxyPort = QStringLiteral("1");
    EXPECT_FALSE(Request(c.Cli).Raised);
    EXPECT_EQ(server.Connections(), 2);
}

// Catches a body that ends only at the server's close (a keep-alive server would hang every
// request), framing left in a chunked body, bytes lost at a close in mid-body, a body cut short
// reported as complete, and a HEAD or bodiless status that waits for a body.
TEST(THttpCliBody, EndsWhenTheBodyIsComplete)
{
    struct TCase
    {
        const char *name;
        QList<S::TStep> script;
        THttpRequest kind;
        QByteArray body;
        qint64 length;
        quint16 done = 0;   // failure code of the end report: 5 when the body was cut short
    };
    const QByteArray chunked = Ok("Transfer-Encoding: chunked\r\n", "5\r\nhello\r\n6;x=y\r\n world\r\n0\r\n\r\n");
    const TCase cases[] = {
        {"length, kept open", {S::Send(Ok("Content-Length: 5\r\n", "hello"))}, httpGET, "hello", 5},
        {"surplus after length", {S::Send(Ok("Content-Length: 2\r\n", "hello"))}, httpGET, "he", 2},
        {"head", {S::Send(Ok("Content-Length: 1000\r\n"))}, httpHEAD, "", 1000},
        {"204", {S::Send("HTTP/1.1 204 No Content\r\n\r\n")}, httpGET, "", -1},
        {"304", {S::Send("HTTP/1.1 304 Not Modified\r\nContent-Length: 9\r\n\r\n")}, httpGET, "", 9},
        {"chunked", {S::Send(chunked)}, httpGET, "hello world", -1},
        {"until close", {S::Send("HTTP/1.0 200 OK\r\n\r\nabc"), S::Close()}, httpGET, "abc", -1},
        {"close mid-body", {S::Send(Ok("Content-Length: 100\r\n", "0123456789")), S::Close()}, httpGET, "0123456789", 100, 5},
        {"chunked cut", {S::Send(Ok("Transfer-Encoding: chunked\r\n", "5\r\nhello\r\n6\r\n wo")), S::Close()}, httpGET,
         "hello wo", -1, 5},
    };
    for (const TCase &t : cases) {
        S server;
        server.Play(t.script);
        TClient c(server.Url());
        int docEnds = 0;
        int done = -1;
        c.Cli.OnDocEnd = [&](THttpCli *) { ++docEnds; };
        c.Cli.OnRequestDone = [&](THttpCli *, THttpRequest, quint16 error) { done = error; };
        const TOutcome o = Request(c.Cli, t.kind);
        EXPECT_TRUE(WaitForEvents([&] { return done >= 0; })) << t.name;
        EXPECT_EQ(done, t.done) << t.name;
        EXPECT_FALSE(o.Raised || o.TimedOut) << t.name << ": " << o.Message.toStdString();
        EXPECT_EQ(c.Body.data(), t.body) << t.name;
        EXPECT_EQ(c.Cli.RcvdCount(), t.body.size()) << t.name;
        EXPECT_EQ(c.Cli.ResponseLength(), t.length) << t.name;
        EXPECT_EQ(docEnds, t.body.isEmpty() ? 0 : 1) << t.name;
    }
}

// Catches events out of order, pieces merged or split wrongly, states skipped, and a request
// reported done before the caller could see it end.
TEST(THttpCliBody, RaisesEventsInOrderForSlowPieces)
{
    S server;
    server.Play({S::Send(Ok("Content-Type: Image/JPEG\r\nContent-Length: 10\r\n")), S::Pause(), S::Send("01234"),
                 S::Pause(), S::Send("56789")});
    TClient c(server.Url(QStringLiteral("/x.jpg")));
    QStringList log;
    QList<int> states;
    const auto note = [&](const char *name) { return [&log, name](THttpCli *) { log << QLatin1String(name); }; };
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
        log << QStringLiteral("data ") + QString::fromLatin1(p, n);
        server.Continue();
    };
    c.Cli.OnDocEnd = note("doc end");
    QList<int> done;
    c.Cli.OnRequestDone = [&](THttpCli *, THttpRequest kind, quint16 error) { done << kind << error; };

    const TOutcome o = Request(c.Cli);
    EXPECT_FALSE(o.Raised || o.TimedOut);
    EXPECT_EQ(log, (QStringList{"connected", "request begin", "request end", "header begin", "header line",
                                "header line", "header line", "header end", "doc begin", "data 01234",
                                "data 56789", "doc end"}));
    EXPECT_EQ(states, (QList<int>{httpNotConnected, httpDnsLookup, httpDnsLookupDone, httpConnected,
                                  httpWaitingHeader, httpWaitingBody, httpReady}));
    EXPECT_EQ(c.Cli.ResponseType(), QStringLiteral("image/jpeg"));
    EXPECT_TRUE(done.isEmpty());
    ASSERT_TRUE(WaitForEvents([&] { return !done.isEmpty(); }));
    EXPECT_EQ(done, (QList<int>{httpGET, 0}));
}

// Catches a failing status that still reads a body or raises OnHeaderEnd, a 404 that waits for
// the server's close, and an error that Get does not raise.
TEST(THttpCliHeader, StatusOf400OrMoreClosesAtTheStatusLine)
{
    S server;
    server.Play({S::Send("HTTP/1.1 404 Not Found\r\n")});
    TClient c(server.Url());
    bool headerEnd = false;
    c.Cli.OnHeaderEnd = [&](THttpCli *) { headerEnd = true; };
    const TOutcome o = Request(c.Cli);
    EXPECT_FALSE(o.TimedOut);
    EXPECT_TRUE(o.Raised);
    EXPECT_EQ(o.Message, QStringLiteral("Not Found"));
    EXPECT_EQ(o.Code, 404);
    EXPECT_FALSE(headerEnd);
    EXPECT_EQ(c.Cli.ResponseHeaders(), QStringList{QStringLiteral("HTTP/1.1 404 Not Found")});
}

// Catches a headerless page whose first line is parsed as header and lost from the body.
TEST(THttpCliHeader, HtmlFirstLineMeansTheWholeAnswerIsBody)
{
    S server;
    const QByteArray page = "<Html><body>hi</body>\r\n</html>\r\n";
    server.Play({S::Send(page), S::Close()});
    TClient c(server.Url());
    const TOutcome o = Request(c.Cli);
    EXPECT_FALSE(o.Raised || o.TimedOut);
    EXPECT_EQ(c.Body.data(), page);
    EXPECT_EQ(c.Cli.ResponseType(), QStringLiteral("text/html"));
}

// Catches a header line that fills the receive buffer and then hangs the request (or overflows
// the buffer) instead of failing with "HTTP line too long".
TEST(THttpCliHeader, LineLimitIsTheReceiveBuffer)
{
    const auto longLine = [](int bytesBeforeLf) {
        return "X-Long: " + QByteArray(bytesBeforeLf - 9, 'a') + "\r\n";
    };
    S server;
    server.Play({S::Send(Ok(longLine(8191) + "Content-Length: 2\r\n", "ok"))});
    server.Play({S::Send(Ok(longLine(8192) + "Content-Length: 2\r\n", "ok"))});
    TClient c(server.Url());
    TOutcome o = Request(c.Cli);
    EXPECT_FALSE(o.Raised || o.TimedOut);
    EXPECT_EQ(c.Cli.ResponseHeaders().value(1).size(), 8190);
    EXPECT_EQ(c.Body.data(), "ok");

    o = Request(c.Cli);
    EXPECT_FALSE(o.TimedOut);
    EXPECT_TRUE(o.Raised);
    EXPECT_EQ(o.Message, QStringLiteral("HTTP line too long"));
    EXPECT_EQ(o.Code, 4);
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
    QStringList cookies;
    c.Cli.OnCookie = [&](THttpCli *, const QString &data, bool &accept) {
        cookies << data;
        EXPECT_TRUE(accept);
    };
    QStringList order;
    c.Cli.OnHeaderEnd = [&](THttpCli *) { order << QStringLiteral("header end"); };
    c.Cli.OnLocationChange = [&](THttpCli *cli) { order << cli->Location(); };
    const TOutcome o = Request(c.Cli, httpHEAD);
    EXPECT_FALSE(o.Raised || o.TimedOut);
    EXPECT_EQ(c.Cli.ResponseStatus(), 206);
    EXPECT_EQ(c.Cli.ResponseReason(), QStringLiteral("Partial Content"));
    EXPECT_EQ(c.Cli.ResponseLength(), Q_INT64_C(5000000000));
    EXPECT_EQ(c.Cli.ContentRangeBegin, QStringLiteral("3000000000"));
    EXPECT_EQ(c.Cli.ContentRangeEnd, QStringLiteral("7999999999"));
    EXPECT_EQ(cookies, QStringList{QStringLiteral("id=7; path=/")});
    EXPECT_EQ(c.Cli.WWWAuthenticate(), QStringList{QStringLiteral("Basic realm=\"x\"")});
    EXPECT_EQ(order, (QStringList{QStringLiteral("header end"), server.Url(QStringLiteral("/moved/here"))}));
}

// Catches an abort that loses the piece in hand, leaves Get waiting, reports success, or lets
// a second request start while one runs.
TEST(THttpCliAbort, AbortFromAHandlerEndsTheRequestAtOnce)
{
    S server;
    server.Play({S::Send(Ok("Content-Length: 100\r\n", "first"))});
    TClient c(server.Url());
    QString busy;
    c.Cli.OnDocData = [&](THttpCli *cli, const char *, int) {
        try {
            cli->Get();
        } catch (const EHttpException &e) {
            busy = QStringLiteral("%1 %2").arg(e.Message()).arg(e.ErrorCode());
        }
        cli->Abort();
    };
    QList<int> done;
    c.Cli.OnRequestDone = [&](THttpCli *, THttpRequest, quint16 error) { done << error; };
    const TOutcome o = Request(c.Cli);
    EXPECT_FALSE(o.TimedOut);
    EXPECT_EQ(busy, QStringLiteral("HTTP component is busy 1"));
    EXPECT_EQ(o.Message, QStringLiteral("Connection aborted on request"));
    EXPECT_EQ(o.Code, 404);
    EXPECT_EQ(c.Body.data(), "first");
    ASSERT_TRUE(WaitForEvents([&] { return !done.isEmpty(); }));
    EXPECT_EQ(done, QList<int>{3});
}

// Catches a stop request meant for a request that already ended killing the next one.
TEST(THttpCliAbort, StaleAbortFromAnotherThreadIsIgnored)
{
    S server;
    server.Play({S::Send(Ok("Content-Length: 2\r\n", "ok"))});
    TClient c(server.Url());
    std::thread([&] { c.Cli.Abort(); }).join();
    const TOutcome o = Request(c.Cli);
    EXPECT_FALSE(o.Raised) << o.Message.toStdString();
    EXPECT_EQ(c.Body.data(), "ok");
}

// Catches a client on a worker thread that cannot be stopped from the GUI thread, or is
// touched there directly instead of through its own thread.
TEST(THttpCliAbort, AbortFromAnotherThreadStopsAWorkersRequest)
{
    S server;
    server.Play({S::Send(Ok("Content-Length: 100\r\n", "part"))});
    QObject mainThread;
    THttpCli *client = nullptr;
    bool finished = false;
    TOutcome outcome;
    QThread *worker = QThread::create([&] {
        THttpCli cli;
        cli.SetMultiThreaded(true);
        cli.URL = server.Url();
        // Tell the main thread, through its own event queue, that the body is flowing.
        cli.OnDocData = [&](THttpCli *self, const char *, int) {
            QMetaObject::invokeMethod(&mainThread, [&client, self] { client = self; });
        };
        outcome = Request(cli);
    });
    QObject::connect(worker, &QThread::finished, &mainThread, [&] { finished = true; });
    worker->start();
    ASSERT_TRUE(WaitForEvents([&] { return client != nullptr || finished; }));
    if (!finished)
        client->Abort();
    ASSERT_TRUE(WaitForEvents([&] { return finished; }));
    worker->wait();
    delete worker;
    EXPECT_FALSE(outcome.TimedOut);
    EXPECT_EQ(outcome.Message, QStringLiteral("Connection aborted on request"));
}

// Catches failures reported as success or with texts that do not say what went wrong.
TEST(THttpCliFailure, ConnectionFailuresReport404WithTheReason)
{
    const quint16 closedPort = UnusedLoopbackPort();
    THttpCli cli;
    QList<int> done;
    cli.OnRequestDone = [&](THttpCli *, THttpRequest, quint16 error) { done << error; };
    cli.URL = QStringLiteral("http://127.0.0.1:%1/").arg(closedPort);
    TOutcome o = Request(cli);
    EXPECT_EQ(o.Message, QStringLiteral("Connection refused (Error #10061)"));
    EXPECT_EQ(o.Code, 404);

    cli.URL = QStringLiteral("http:///nohost");
    o = Request(cli);
    EXPECT_EQ(o.Message, QStringLiteral("can't resolve hostname to IP address"));

    cli.URL = QStringLiteral("http://127.0.0.1:notaport/");
    o = Request(cli);
    EXPECT_TRUE(o.Message.startsWith(QStringLiteral("can't connect: Invalid argument (Error #10022)")));
    ASSERT_TRUE(WaitForEvents([&] { return done.size() == 3; }));
    EXPECT_EQ(done, (QList<int>{10061, 10022, 10022}));
}

// Against a real server that keeps connections open: every request must end by itself.
class THttpCliNginx : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Server = std::make_unique<TNginxServer>();
        Data = QByteArray(300000, Qt::Uninitialized);
        for (int i = 0; i < Data.size(); ++i)
            Data[i] = static_cast<char>((i * 131) ^ (i >> 8));
        Server->WriteFile(QStringLiteral("data.bin"), Data);
        Started = Server->Start();
    }
    static void TearDownTestSuite() { Server.reset(); }
    void SetUp() override { ASSERT_TRUE(Started) << Server->Error().toStdString(); }

    static inline std::unique_ptr<TNginxServer> Server;
    static inline QByteArray Data;
    static inline bool Started = false;
};

// Catches a GET or HEAD that waits for nginx's keep-alive time-out, or a body written wrongly.
TEST_F(THttpCliNginx, GetAndHeadEndWithoutTheServersClose)
{
    TClient c(Server->Url(QStringLiteral("/data.bin")));
    TOutcome o = Request(c.Cli);
    EXPECT_FALSE(o.Raised || o.TimedOut) << o.Message.toStdString();
    EXPECT_EQ(c.Cli.ResponseStatus(), 200);
    EXPECT_TRUE(c.Body.data() == Data);
    EXPECT_EQ(c.Cli.ResponseLength(), Data.size());

    TClient h(Server->Url(QStringLiteral("/data.bin")));
    o = Request(h.Cli, httpHEAD);
    EXPECT_FALSE(o.Raised || o.TimedOut);
    EXPECT_EQ(h.Cli.ResponseLength(), Data.size());
    EXPECT_EQ(h.Cli.RcvdCount(), 0);
}

// Catches a range request whose answer offsets are not read back (range support detection).
TEST_F(THttpCliNginx, OneByteRangeAnswers206WithItsOffsets)
{
    TClient c(Server->Url(QStringLiteral("/data.bin")));
    c.Cli.ContentRangeBegin = QStringLiteral("1");
    c.Cli.ContentRangeEnd = QStringLiteral("1");
    const TOutcome o = Request(c.Cli);
    EXPECT_FALSE(o.Raised || o.TimedOut);
    EXPECT_EQ(c.Cli.ResponseStatus(), 206);
    EXPECT_EQ(c.Cli.ContentRangeBegin, QStringLiteral("1"));
    EXPECT_EQ(c.Cli.ContentRangeEnd, QStringLiteral("1"));
    EXPECT_EQ(c.Body.data(), Data.mid(1, 1));
}

// Catches a missing file reported as success or with nginx's error page in the stream.
TEST_F(THttpCliNginx, MissingFileRaises404)
{
    TClient c(Server->Url(QStringLiteral("/missing.bin")));
    const TOutcome o = Request(c.Cli);
    EXPECT_FALSE(o.TimedOut);
    EXPECT_EQ(o.Code, 404);
    EXPECT_EQ(o.Message, QStringLiteral("Not Found"));
    EXPECT_TRUE(c.Body.data().isEmpty());
}
