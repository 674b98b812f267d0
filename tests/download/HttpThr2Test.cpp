#include "download/HttpThr2.h"

#include "download/RowTexts.h"
#include "download/TRateLimit.h"
#include "download/UrlUtil.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/NginxSuite.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestBytes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>

namespace {
using S = TScriptedServer;
using T = THTTPThread;

const QByteArray None = "(no file)";

// Stands in for the GUI thread: records every write as (code, the value the cell would show).
class TRecordingSink : public TWorkerSink
{
public:
    struct TEvent {
        int Code;
        QString Value;
    };
    QList<TEvent> Events;
    int Finished = 0;
    int Completed = 0;
    std::function<void(THTTPThread &)> OnUpdate; // runs inside each update, while the worker waits

    void ApplyUpdate(THTTPThread &w, int code) override
    {
        Events.append({code, ValueOf(w, code)});
        if (OnUpdate)
            OnUpdate(w);
    }
    void FinishRun(THTTPThread &) override { ++Finished; }
    void ShowCompleted(THTTPThread &) override { ++Completed; }

    QStringList Values(int code) const
    {
        QStringList out;
        for (const TEvent &e : Events)
            if (e.Code == code)
                out << e.Value;
        return out;
    }
    QString Last(int code) const { return Values(code).value(Values(code).size() - 1); }

private:
    static QString ValueOf(const THTTPThread &w, int code)
    {
        switch (code) {
        case T::UpdateSlot:
            return QString::number(w.SlotIndex);
        case T::UpdateCByte:
            return QString::number(w.ReceivedBytes);
        case T::UpdateTByte:
            return QString::number(w.Job.TotalBytes);
        case T::UpdatePercent:
            return w.PercentText();
        case T::UpdateHttp:
            return w.Job.HttpVersion;
        case T::UpdateMessage:
            return w.MessageText;
        case T::UpdateStatusBar:
            return w.StatusBarText;
        case T::UpdateGetHeaders:
            return w.ResponseHeaders.join(QLatin1Char('\n'));
        default:
            return {};
        }
    }
};

QByteArray Answer(const QByteArray &status, const QByteArray &headers, const QByteArray &body = {})
{
    return "HTTP/1.1 " + status + "\r\n" + headers + "\r\n" + body;
}

QByteArray Ok(const QByteArray &body, const QByteArray &extra = {})
{
    return Answer("200 OK", "Content-Length: " + QByteArray::number(body.size()) + "\r\n" + extra, body);
}

// The file's bytes, or None when it does not exist.
QByteArray FileState(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : None;
}

class THTTPThreadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        worker.Setup(3);
        worker.start();
    }

    TWorkerJob JobFor(const QString &url, const QString &name = QStringLiteral("file.bin"))
    {
        TWorkerJob job;
        job.JobId = ++lastId;
        job.JobURL = url;
        job.LocalFile = temp.file(name);
        job.Size20KB = false;
        return job;
    }

    // Hands the job over and waits until the worker has parked again.
    void Run(const TWorkerJob &job)
    {
        const int before = sink.Finished;
        worker.StartJob(job);
        ASSERT_TRUE(WaitForEvents([&] { return sink.Finished > before; }, 15000)) << "the job did not end";
    }

    // Runs the job against a new server playing script; returns the request it received.
    QByteArray RunScripted(TWorkerJob job, const QList<S::TStep> &script)
    {
        S server;
        server.Play(script);
        job.JobURL = server.Url(QStringLiteral("/f.bin"));
        Run(job);
        return server.Request();
    }

    QStringList Messages() const { return sink.Values(T::UpdateMessage); }
    QString Partial(const TWorkerJob &job) const { return job.LocalFile + QLatin1Char('_'); }

    TTempFolder temp;
    TRecordingSink sink;
    THTTPThread worker{sink};
    quint64 lastId = 0;
};

using THTTPThreadNginxTest = TNginxSuite<THTTPThreadTest>;

// Catches lost or reordered pieces, a missing rename, wrong row texts, a GUI call per piece, and a
// flush or a header handed over cell by cell.
TEST_F(THTTPThreadNginxTest, FetchesWholeFileWithCoalescedProgress)
{
    const QByteArray data = Pattern(8 << 20);
    Nginx->WriteFile(QStringLiteral("whole.bin"), data);
    const TWorkerJob job = JobFor(Nginx->Url(QStringLiteral("/whole.bin")));
    QElapsedTimer clock;
    clock.start();
    const quint64 handOffsBefore = sink.Calls()->SentRun();
    Run(job);
    const qint64 elapsed = clock.elapsed();
    const quint64 handOffs = sink.Calls()->SentRun() - handOffsBefore;
    EXPECT_EQ(FileState(job.LocalFile), data);
    EXPECT_EQ(FileState(Partial(job)), None);
    // nginx keeps the connection open: "Full Size!" ends the transfer, the check completes it.
    EXPECT_EQ(Messages(), QStringList({"Try>Get Body!", "Try>Type : application/octet-stream", "Doc begin", "Doc End",
                                       "Full Size!", "End>Completed!"}));
    EXPECT_EQ(sink.Events.first().Code, T::UpdateSlot);
    EXPECT_EQ(sink.Events.first().Value, "3");
    EXPECT_EQ(sink.Last(T::UpdateHttp), "1.1");
    EXPECT_EQ(sink.Last(T::UpdateTByte), QString::number(data.size()));
    EXPECT_TRUE(sink.Last(T::UpdateGetHeaders).startsWith("HTTP/1.1 200 OK"));
    EXPECT_EQ(sink.Completed, 1);
    // At most one progress write per 50 ms, and always the last values.
    const QStringList counts = sink.Values(T::UpdateCByte);
    EXPECT_LE(counts.size(), elapsed / 50 + 3) << "over " << elapsed << " ms";
    EXPECT_EQ(counts.last(), QString::number(data.size()));
    EXPECT_EQ(sink.Values(T::UpdatePercent).size(), counts.size());
    EXPECT_EQ(sink.Last(T::UpdatePercent), "100.00");
    EXPECT_TRUE(sink.Last(T::UpdateStatusBar).contains(" > "));
    // The worker waits for every hand-off: a flush is one, and besides the flushes there are six at
    // most (the request, the header, "Doc begin", "Doc End", "Full Size!", the end of the run).
    EXPECT_LE(handOffs, counts.size() + 6) << counts.size() << " flushes";
}

// Catches a worker that opens a connection per job (or per HEAD and GET) when every answer left its
// connection open, and a resume over the kept connection that loses its range.
TEST_F(THTTPThreadNginxTest, AJobSeriesGoesOverOneConnection)
{
    const QByteArray data = Pattern(30000);
    for (const char *name : {"k1.bin", "k2.bin", "k3.bin"})
        Nginx->WriteFile(QLatin1String(name), data);
    const int requests = static_cast<int>(Nginx->Requests().size());
    const int connections = Nginx->Connections();
    const TWorkerJob first = JobFor(Nginx->Url(QStringLiteral("/k1.bin")), QStringLiteral("k1.bin"));
    TWorkerJob resumed = JobFor(Nginx->Url(QStringLiteral("/k2.bin")), QStringLiteral("k2.bin"));
    resumed.HttpVersion = QStringLiteral("1.1");
    resumed.TotalBytes = data.size();
    temp.write(QStringLiteral("k2.bin_"), data.left(10000));
    TWorkerJob headed = JobFor(Nginx->Url(QStringLiteral("/k3.bin")), QStringLiteral("k3.bin"));
    headed.HeadCommand = true;
    for (const TWorkerJob &job : {first, resumed, headed}) {
        Run(job);
        EXPECT_EQ(Messages().last(), "End>Completed!") << job.LocalFile.toStdString();
        EXPECT_EQ(FileState(job.LocalFile), data) << job.LocalFile.toStdString();
    }
    ASSERT_TRUE(WaitForEvents([&] { return Nginx->Requests().size() == requests + 4; }));
    EXPECT_EQ(Nginx->Requests().mid(requests), (QStringList{"GET /k1.bin HTTP/1.1", "GET /k2.bin HTTP/1.1",
                                                            "HEAD /k3.bin HTTP/1.1", "GET /k3.bin HTTP/1.1"}));
    EXPECT_EQ(Nginx->Connections(), connections + 1);
}

// Catches a wrong limit (20 480, or off by one), a refused file left, or a HEAD refusal shown as "not found".
TEST_F(THTTPThreadNginxTest, RefusesFilesUnder20000Bytes)
{
    const QString refused = QStringLiteral("Abort>Size 20KB 未満");
    const struct {
        int size;
        bool head;
        QString message;
    } cases[] = {{19999, false, refused}, {19999, true, refused}, {20000, false, "End>Completed!"}};
    for (const auto &c : cases) {
        const QString name = QStringLiteral("%1-%2.bin").arg(c.size).arg(c.head);
        SCOPED_TRACE(name.toStdString());
        Nginx->WriteFile(name, Pattern(c.size));
        TWorkerJob job = JobFor(Nginx->Url(QLatin1Char('/') + name), name);
        job.Size20KB = true;
        job.HeadCommand = c.head;
        Run(job);
        EXPECT_EQ(Messages().last(), c.message);
        EXPECT_EQ(FileState(job.LocalFile), c.size == 20000 ? Pattern(20000) : None);
        EXPECT_EQ(FileState(Partial(job)), None);
    }
}

// Catches an unfinished file shown as "100.00", or a percent shown for an unknown size.
TEST_F(THTTPThreadTest, PercentTextFollowsTheRule)
{
    const struct {
        qint64 total, received;
        const char *text;
    } cases[] = {{0, 0, ""}, {8000, 1000, "12.50"}, {10000000, 9999999, "99.99"}, {10000000, 10000000, "100.00"}};
    for (const auto &c : cases) {
        worker.Job.TotalBytes = c.total;
        worker.ReceivedBytes = c.received;
        EXPECT_EQ(worker.PercentText(), c.text) << c.received;
    }
}

// Catches a request (or a crash) where local files decide the outcome, or wrong sizes for an existing file.
TEST_F(THTTPThreadTest, EndsWithoutRequestWhenLocalFilesDecide)
{
    S server;
    temp.write(QStringLiteral("file.bin"), Pattern(1234));
    Run(JobFor(server.Url()));
    EXPECT_EQ(Messages(), QStringList({"ファイルが存在します。"}));
    EXPECT_EQ(sink.Last(T::UpdateCByte), "1234");
    EXPECT_EQ(sink.Last(T::UpdateTByte), "1234");
    EXPECT_EQ(sink.Last(T::UpdatePercent), "100.00");
    EXPECT_TRUE(sink.Values(T::UpdateSlot).isEmpty());
    // A partial file that cannot be read.
    const TWorkerJob folder = JobFor(server.Url(), QStringLiteral("folder.bin"));
    QDir().mkpath(Partial(folder));
    Run(folder);
    EXPECT_EQ(Messages().last(), "Retry");
    EXPECT_TRUE(QFileInfo(Partial(folder)).isDir());
    // A part whose partial file already holds the whole part.
    TWorkerJob part = JobFor(server.Url(), QStringLiteral("part.bin"));
    part.StartByte = 100000;
    part.EndByte = part.TotalBytes = 200000;
    temp.write(QStringLiteral("part.bin_"), Pattern(100000));
    Run(part);
    EXPECT_EQ(Messages().last(), "End>File End!");
    EXPECT_EQ(FileState(part.LocalFile), Pattern(100000));
    EXPECT_EQ(sink.Completed, 1);
    EXPECT_EQ(server.Connections(), 0);
}

// Catches a wrong Range line or restart, a body at the wrong offset, and kept bytes lost on an unusable answer.
TEST_F(THTTPThreadTest, ContinuesOrRestartsPartialFile)
{
    const QByteArray data = Pattern(5000), kept = data.left(1000), range = "bytes=1000-5000";
    const QByteArray rest = "Content-Length: 4000\r\n\r\n" + data.mid(1000);
    const QByteArray resumed = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 1000-4999/5000\r\n" + rest;
    const QByteArray unplaced = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-4999/5000\r\n" + rest;
    const QString gone = "Abort>" + UrlUtil::HttpMsg(404);
    // range: the Range line's value, empty when none may be sent.
    const struct {
        QString http;
        qint64 total;
        QByteArray answer, range;
        QString message;
        QByteArray file, partial;
    } cases[] = {
        {"1.1", 5000, resumed, range, "End>Completed!", data, None},
        {"1.1", 0, resumed, "bytes=1000-", "End>Completed!", data, None},
        {"1.0", 5000, "HTTP/1.0 200 OK\r\nContent-Length: 5000\r\n\r\n" + data, {}, "End>Completed!", data, None},
        {"1.1", 5000, Ok(data), range, "Retry", None, None},
        {"1.1", 5000, "HTTP/1.1 206 Partial Content\r\n" + rest, range, "Retry", None, kept},
        {"1.1", 5000, unplaced, range, "Retry", None, kept},
        {"1.1", 5000, Answer("404 Not Found", "Content-Length: 0\r\n"), range, gone, None, kept},
        // The file is no longer than the partial one: whole already, or not this file's beginning.
        {"1.1", 5000, Answer("416 Range Not Satisfiable", "Content-Range: bytes */1000\r\n"), range, "End>File End!",
         kept, None},
        {"1.1", 5000, Answer("416 Range Not Satisfiable", "Content-Range: bytes */900\r\n"), range, "Retry", None,
         None},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer.left(c.answer.indexOf('\r')).toStdString() + " for " + c.http.toStdString());
        sink.Events.clear();
        TWorkerJob job = JobFor({});
        job.HttpVersion = c.http;
        job.TotalBytes = c.total;
        QFile::remove(job.LocalFile);
        temp.write(QStringLiteral("file.bin_"), kept);
        const QByteArray request = RunScripted(job, {S::Send(c.answer)});
        const bool rangeOk = c.range.isEmpty() ? !request.contains("Range:")
                                               : request.contains("\r\nRange: " + c.range + "\r\n");
        EXPECT_TRUE(rangeOk) << request.toStdString();
        EXPECT_EQ(Messages().contains("Try>Continue!"), !c.range.isEmpty());
        EXPECT_EQ(Messages().last(), c.message);
        EXPECT_EQ(FileState(job.LocalFile), c.file);
        EXPECT_EQ(FileState(Partial(job)), c.partial);
        EXPECT_TRUE(c.file == None || sink.Last(T::UpdateTByte) == QString::number(c.file.size()));
    }

    // An empty partial file, as a try that received nothing leaves it, is no start: the same try
    // asks for the whole file, and an unknown size does not make it a finished empty file.
    sink.Events.clear();
    TWorkerJob job = JobFor({});
    job.HttpVersion = "1.1";
    QFile::remove(job.LocalFile);
    temp.write(QStringLiteral("file.bin_"), {});
    const QByteArray request = RunScripted(job, {S::Send(Ok(data))});
    EXPECT_FALSE(request.contains("Range:")) << request.toStdString();
    EXPECT_EQ(Messages().last(), "End>Completed!");
    EXPECT_EQ(FileState(job.LocalFile), data);
}

// Catches a part fetched without its range, a resumed part asking from the partial file's size
// instead of the part's start plus that size, its percent counted from zero, or offsets cut to 32 bits.
TEST_F(THTTPThreadTest, FetchesPartByItsRange)
{
    const QByteArray body = Pattern(100000);
    const qint64 start = 3000000000, end = start + 100000;
    const struct {
        int have;
        const char *http;
    } cases[] = {{0, "-"}, {30000, "1.1"}, {30000, "1.0"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.have) + " bytes kept, Http " + c.http);
        sink.Events.clear();
        TWorkerJob job = JobFor({}, QStringLiteral("part%1.jpg").arg(lastId));
        job.StartByte = start;
        job.EndByte = job.TotalBytes = end;
        job.HttpVersion = QLatin1String(c.http);
        // Only an HTTP/1.1 server continues the part; any other starts it over, by its range still.
        const qint64 from = job.HttpVersion == QLatin1String("1.1") ? c.have : 0;
        if (c.have > 0)
            temp.write(QFileInfo(Partial(job)).fileName(), body.left(c.have));
        const QByteArray range =
            QStringLiteral("bytes %1-%2/%3\r\n").arg(start + from).arg(end - 1).arg(end + 5).toLatin1();
        const QByteArray length = "Content-Length: " + QByteArray::number(100000 - from) + "\r\n";
        const QByteArray request = RunScripted(
            job, {S::Send(Answer("206 Partial Content", "Content-Range: " + range + length, body.mid(from)))});
        const QByteArray asked = QStringLiteral("\r\nRange: bytes=%1-3000099999\r\n").arg(start + from).toLatin1();
        EXPECT_TRUE(request.contains(asked)) << request.toStdString();
        EXPECT_EQ(FileState(job.LocalFile), body);
        EXPECT_EQ(Messages().last(), "End>Completed!");
        EXPECT_EQ(sink.Last(T::UpdateTByte), QString::number(end));
        EXPECT_EQ(sink.Last(T::UpdatePercent), "100.00");
        // Each progress flush writes CByte then %, which counts from the part's start.
        for (qsizetype i = 0; i + 1 < sink.Events.size(); ++i) {
            if (sink.Events[i].Code != T::UpdateCByte)
                continue;
            const qint64 received = sink.Events[i].Value.toLongLong() - start;
            EXPECT_TRUE(received > from && received <= 100000) << received;
            EXPECT_EQ(sink.Events[i + 1].Value, QString::asprintf("%1.2f", received / 1000.0));
        }
    }
}

// Catches a server's refusal retried for ever, a failure taken for a refusal, or a file left behind.
TEST_F(THTTPThreadTest, EndsOnServerRefusalAndRetriesOtherFailures)
{
    const QByteArray empty = "Content-Length: 0\r\n";
    const QList<QPair<QByteArray, QString>> cases = {
        {Answer("302 Found", "Location: /elsewhere\r\n" + empty), "Abort>" + UrlUtil::HttpMsg(302)},
        {Answer("404 Not Found", "Content-Length: 9\r\n", "not found"), "Abort>" + UrlUtil::HttpMsg(404)},
        {Answer("410 Gone", empty), "Abort>" + UrlUtil::HttpMsg(410)},
        {Answer("408 Request Timeout", empty), "Retry"},
        {Answer("429 Too Many Requests", empty), "Retry"},
        {Answer("503 Service Unavailable", empty), "Retry"},
        {{}, "Retry"}, // nobody listening: no answer of the server's
    };
    for (const auto &[answer, message] : cases) {
        const TWorkerJob job = JobFor(QStringLiteral("http://127.0.0.1:%1/n.jpg").arg(UnusedLoopbackPort()));
        SCOPED_TRACE(answer.toStdString());
        if (answer.isEmpty())
            Run(job);
        else
            RunScripted(job, {S::Send(answer)});
        EXPECT_EQ(Messages().last(), message);
        EXPECT_EQ(FileState(job.LocalFile), None);
        EXPECT_EQ(FileState(Partial(job)), None);
    }
}

// Catches the cookie of a HEAD answer not sent with the GET after it, or sent to another host.
TEST_F(THTTPThreadTest, SendsCookieBackOnlyToItsHost)
{
    const QByteArray data = Pattern(30000);
    S server;
    server.Play({S::Send(Answer("200 OK", "Set-Cookie: a=1; path=/\r\nContent-Length: 30000\r\n"))});
    server.Play({S::Send(Ok(data))});
    server.Play({S::Send(Ok("2", "Set-Cookie: b=2\r\n"))});
    server.Play({S::Send(Ok("3"))});
    TWorkerJob job = JobFor(server.Url(QStringLiteral("/c.jpg")));
    job.HeadCommand = true;
    Run(job);
    EXPECT_EQ(Messages().first(), "Try>Get Headers!");
    EXPECT_EQ(Messages().last(), "End>Completed!");
    EXPECT_EQ(FileState(job.LocalFile), data);
    Run(JobFor(QStringLiteral("http://localhost:%1/2.jpg").arg(server.Port()), QStringLiteral("2.jpg")));
    Run(JobFor(server.Url(QStringLiteral("/3.jpg")), QStringLiteral("3.jpg")));
    // The GET went over the HEAD's connection; each change of host name took a new one.
    ASSERT_EQ(server.Connections(), 3);
    EXPECT_TRUE(server.Head(0, 0).startsWith("HEAD /c.jpg "));
    EXPECT_TRUE(server.Head(0, 1).contains("\r\nCookie: a=1; path=/\r\n")) << server.Request(0).toStdString();
    EXPECT_FALSE(server.Request(1).contains("Cookie:")) << server.Request(1).toStdString();
    EXPECT_TRUE(server.Request(2).contains("\r\nCookie: a=1; path=/\r\n")) << server.Request(2).toStdString();
    // The worker's end closes the connection it kept.
    EXPECT_FALSE(server.PeerClosed(2));
    EXPECT_TRUE(worker.Shutdown(QDeadlineTimer(5000)));
    EXPECT_TRUE(WaitForEvents([&] { return server.PeerClosed(2); }));
}

// Catches a body without length retried although it ended in order, and a body (with or without
// length) taken as complete when the server's close or a reset cut it short.
TEST_F(THTTPThreadTest, BodyIsCompleteOnlyWhenItEndedInOrder)
{
    const QByteArray data = Pattern(30000);
    const QByteArray chunked = Answer("200 OK", "Transfer-Encoding: chunked\r\n",
                                      "4e20\r\n" + data.left(20000) + "\r\n2710\r\n" + data.mid(20000));
    const struct {
        QList<S::TStep> script;
        QByteArray file;
    } cases[] = {
        {{S::Send("HTTP/1.0 200 OK\r\nContent-Type: image/jpeg\r\n\r\n" + data), S::Close()}, data},
        {{S::Send(chunked + "\r\n0\r\n\r\n")}, data},
        {{S::Send(chunked.chopped(9500)), S::Close()}, None},
        {{S::Send(Ok(data).chopped(10000)), S::Close()}, None},
    };
    for (const auto &c : cases) {
        sink.Events.clear();
        const TWorkerJob job = JobFor({}, QStringLiteral("p%1.jpg").arg(lastId));
        RunScripted(job, c.script);
        EXPECT_EQ(Messages().last(), c.file == None ? "Retry" : "End>Completed!");
        EXPECT_EQ(FileState(job.LocalFile), c.file);
        EXPECT_TRUE(c.file == None || sink.Last(T::UpdateTByte) == "30000");
    }
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket *peer = nullptr;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        peer = server.nextPendingConnection();
        peer->write("HTTP/1.1 200 OK\r\n\r\n" + data.left(10000));
    });
    const TWorkerJob job = JobFor(QStringLiteral("http://127.0.0.1:%1/r.jpg").arg(server.serverPort()), "r.jpg");
    const int before = sink.Finished;
    worker.StartJob(job);
    ASSERT_TRUE(WaitForEvents([&] { return sink.Last(T::UpdateCByte) == "10000"; }));
    const linger reset{1, 0};
    ::setsockopt(static_cast<int>(peer->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    peer->abort();
    ASSERT_TRUE(WaitForEvents([&] { return sink.Finished > before; }));
    EXPECT_EQ(Messages().last(), "Retry");
    EXPECT_EQ(FileState(job.LocalFile), None);
}

// Catches a stop request of an ended pass reaching the next job of the row, a stopped job that
// loses its bytes or writes "Retry" itself, and a worker that cannot be joined afterwards.
TEST_F(THTTPThreadTest, StopReachesOnlyItsPassAndKeepsThePartialFile)
{
    const QByteArray data = Pattern(50000);
    const QString userAbort = QStringLiteral("処理を中断しました。");
    S server;
    server.Play({S::Send(Answer("200 OK", "Content-Length: 50000\r\n", data.left(30000))), S::Pause(),
                 S::Send(data.mid(30000))});
    temp.write(QStringLiteral("file.bin"), "there");
    TWorkerJob job = JobFor(server.Url(QStringLiteral("/s.jpg")));
    // Posted while the first pass runs, that pass never pumps its events: it arrives in the second.
    sink.OnUpdate = [&](THTTPThread &w) { w.RequestStop(job.JobId, QStringLiteral("stale")); };
    Run(job);
    sink.OnUpdate = nullptr;
    QFile::remove(job.LocalFile);
    worker.StartJob(job);
    ASSERT_TRUE(WaitForEvents([&] { return server.Paused(); }));
    server.Continue();
    ASSERT_TRUE(WaitForEvents([&] { return sink.Finished == 2; }));
    EXPECT_FALSE(Messages().contains("stale"));
    EXPECT_EQ(Messages().last(), "End>Completed!");
    EXPECT_EQ(FileState(job.LocalFile), data);
    const TWorkerJob stopped = JobFor(server.Url(QStringLiteral("/s.jpg")), QStringLiteral("stopped.jpg"));
    sink.Events.clear();
    worker.StartJob(stopped);
    ASSERT_TRUE(WaitForEvents([&] { return sink.Last(T::UpdateCByte) == "30000"; }));
    worker.RequestStop(stopped.JobId, userAbort);
    ASSERT_TRUE(WaitForEvents([&] { return sink.Finished == 3; }));
    EXPECT_EQ(Messages().last(), userAbort);
    EXPECT_FALSE(Messages().contains("Retry"));
    EXPECT_EQ(FileState(Partial(stopped)), data.left(30000));
    EXPECT_EQ(FileState(stopped.LocalFile), None);
    EXPECT_TRUE(worker.Shutdown(QDeadlineTimer(5000)));
    EXPECT_TRUE(worker.isFinished());
}

// Catches a worker that reads the cap once per job (a cap changed meanwhile is not seen) and a
// throttled wait that blocks the worker's loop, so that a stop waits for the budget.
TEST_F(THTTPThreadTest, ACappedJobFollowsTheCapAndStopsAtOnce)
{
    const QByteArray data = Pattern(400 * 1024);
    S server;
    server.Play({S::Send(Ok(data))});
    TRateLimit limit;
    limit.SetBytesPerSecond(8 * 1024);
    TWorkerJob job = JobFor(server.Url(QStringLiteral("/capped.bin")));
    job.RateLimit = &limit;
    worker.StartJob(job);
    ASSERT_TRUE(WaitForEvents([&] { return !sink.Values(T::UpdateCByte).isEmpty(); }));
    limit.SetBytesPerSecond(64 * 1024 * 1024);
    ASSERT_TRUE(WaitForEvents([&] { return sink.Finished == 1; }, 10000)) << "50 s at the old cap";
    EXPECT_EQ(Messages().last(), "End>Completed!");
    EXPECT_EQ(FileState(job.LocalFile), data);

    // Ten seconds for each least read: a wait that blocks the worker's loop would hold the stop that long.
    limit.SetBytesPerSecond(100);
    TWorkerJob stopped = JobFor(server.Url(QStringLiteral("/capped.bin")), QStringLiteral("stopped.bin"));
    stopped.RateLimit = &limit;
    sink.Events.clear();
    worker.StartJob(stopped);
    ASSERT_TRUE(WaitForEvents([&] { return !sink.Values(T::UpdateCByte).isEmpty(); }));
    worker.RequestStop(stopped.JobId, QStringLiteral("stopped"));
    ASSERT_TRUE(WaitForEvents([&] { return sink.Finished == 2; }, 2000)) << "the stop waited for the budget";
    EXPECT_EQ(Messages().last(), "stopped");
    EXPECT_LT(FileState(Partial(stopped)).size(), data.size());
}

// Catches a job ended by a "100 Continue" or "103 Early Hints" before its answer, and an interim
// answer's headers shown as the answer's.
TEST_F(THTTPThreadTest, InterimAnswersBeforeTheFileAreSkipped)
{
    const QByteArray data = Pattern(30000);
    const TWorkerJob job = JobFor({});
    RunScripted(
        job, {S::Send("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a.css>; rel=preload\r\n\r\n"),
              S::Send(Ok(data))});
    EXPECT_EQ(FileState(job.LocalFile), data);
    EXPECT_EQ(Messages(),
              QStringList({"Try>Get Body!", "Try>Type : ", "Doc begin", "Doc End", "Full Size!", "End>Completed!"}));
    EXPECT_EQ(sink.Last(T::UpdateGetHeaders), "HTTP/1.1 200 OK\nContent-Length: 30000");
    EXPECT_EQ(sink.Last(T::UpdateHttp), "1.1");
}

// Catches a job that waits (or retries for ever) when the client gave up on an answer, a Message
// that does not say why and a file left behind, with or without HEAD.
TEST_F(THTTPThreadTest, EndsForGoodWhenTheClientGivesUp)
{
    QByteArray flood;
    for (int i = 0; i < 2000; ++i)
        flood += "X-Flood: " + QByteArray::number(i) + "\r\n";
    const struct {
        bool head;
        QByteArray answer;
        QString message;
    } cases[] = {
        {false, "HTTP/1.1 200 OK\r\n" + flood, "Abort>HTTP header too large"},
        {true, "HTTP/1.1 200 OK\r\n" + flood, "Abort>HTTP header too large"},
        {false, "HTTP/1.1 200 OK\r\nX-Long: " + QByteArray(9000, 'a'), "Abort>HTTP line too long"},
        {false, Answer("200 OK", "Content-Length: 30000 bytes\r\n"), "Abort>HTTP bad Content-Length"},
        {false, Answer("200 OK", "Transfer-Encoding: chunked\r\n", "zz\r\n"), "Abort>HTTP bad chunked framing"},
        {false, QByteArray("HTTP/1.1 100 Continue\r\n\r\n").repeated(9) + Ok("x"),
         "Abort>HTTP too many interim answers"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.head ? "head " : "") + c.message.toStdString());
        sink.Events.clear();
        S server;
        // The connection stays open: nothing but the client's own limit ends the request.
        server.Play({S::Send(c.answer), S::Pause()});
        TWorkerJob job = JobFor(server.Url(QStringLiteral("/f.jpg")), QStringLiteral("g%1.jpg").arg(lastId));
        job.HeadCommand = c.head;
        Run(job);
        EXPECT_EQ(Messages().last(), c.message);
        EXPECT_FALSE(Messages().contains("Try>Get Body!") && c.head) << "no GET after a HEAD given up";
        EXPECT_EQ(FileState(job.LocalFile), None);
        EXPECT_EQ(FileState(Partial(job)), None);
    }
}

// Catches a failed write ignored (a cut file renamed "End>Completed!"), a request that keeps
// reading after it, a Message without the reason, and the bytes written before lost; for a body
// that fails half way through a large write and for one whose last bytes fail when it is complete.
TEST_F(THTTPThreadTest, FailedWriteAbortsAndKeepsThePartialFile)
{
    enum TFraming { Length, Chunked, UntilClose };
    const struct {
        const char *name;
        TFraming framing;
        int size;
    } cases[] = {{"length", Length, 3 << 20},
                 {"length, small", Length, 100000},
                 {"chunked", Chunked, 3 << 20},
                 {"until close", UntilClose, 3 << 20}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray data = Pattern(c.size);
        const int limit = c.size / 2;
        const QByteArray answer = c.framing == Length ? Ok(data)
                                  : c.framing == Chunked
                                      ? Answer("200 OK", "Transfer-Encoding: chunked\r\n",
                                               QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n0\r\n\r\n")
                                      : "HTTP/1.0 200 OK\r\n\r\n" + data;
        sink.Events.clear();
        const TWorkerJob job = JobFor({}, QStringLiteral("w%1.bin").arg(lastId));
        {
            const TFileSizeLimit full(static_cast<rlim_t>(limit));
            RunScripted(job, {S::Send(answer), S::Pause()});
        }
        EXPECT_EQ(Messages().last(), "Abort>Write failed: File too large");
        EXPECT_FALSE(Messages().contains("End>Completed!"));
        EXPECT_EQ(sink.Completed, 0);
        EXPECT_EQ(FileState(job.LocalFile), None);
        EXPECT_TRUE(FileState(Partial(job)) == data.left(limit)) << FileState(Partial(job)).size();
    }
}

// Catches the user and password of one job's URL sent with a later job of the same worker, to
// another host or to the same one.
TEST_F(THTTPThreadTest, CredentialsGoOnlyWithTheirOwnUrl)
{
    S first;
    S second(false, QHostAddress(QStringLiteral("127.0.0.2")));
    ASSERT_NE(second.Port(), 0) << "127.0.0.2 does not take connections here";
    first.Play({S::Send(Ok("1"))});
    second.Play({S::Send(Ok("2"))});
    Run(JobFor(QStringLiteral("http://joe:secret@127.0.0.1:%1/a.jpg").arg(first.Port()), QStringLiteral("a.jpg")));
    Run(JobFor(second.Url(QStringLiteral("/b.jpg")), QStringLiteral("b.jpg")));
    Run(JobFor(first.Url(QStringLiteral("/c.jpg")), QStringLiteral("c.jpg")));
    ASSERT_EQ(first.Connections(), 2);
    ASSERT_EQ(second.Connections(), 1);
    EXPECT_TRUE(first.Request(0).contains("\r\nAuthorization: Basic am9lOnNlY3JldA==\r\n"))
        << first.Request(0).toStdString();
    EXPECT_FALSE(second.Request(0).contains("Authorization")) << second.Request(0).toStdString();
    EXPECT_FALSE(first.Request(1).contains("Authorization")) << first.Request(1).toStdString();
}

// Catches a redirect's answer judged instead of the last one (its type, Http version or headers in
// the cells, its body in the file), a chain followed when the setting is off, a resume through a
// redirect that loses its range (the whole file would be appended to the partial one), and the
// cookie of a hop kept under the job's host instead of the host that sent it.
TEST_F(THTTPThreadTest, RedirectsAreFollowedOnlyWhenAskedAndTheLastAnswerCounts)
{
    const QByteArray data = Pattern(30000);
    const auto moved = [](const QByteArray &status, const QString &location, const QByteArray &extra = {}) {
        return Answer(status,
                      "Location: " + location.toLatin1() + "\r\nContent-Type: text/html\r\n" + extra
                          + "Content-Length: 5\r\n",
                      "moved");
    };
    S first, other;
    const QString otherHost = QStringLiteral("http://localhost:%1").arg(other.Port());
    first.Play({S::Send(moved("301 Moved Permanently", QStringLiteral("/two.jpg")))});
    first.Play({S::Send(moved("302 Found", QStringLiteral("//127.0.0.1:%1/three.jpg").arg(first.Port())))});
    first.Play({S::Send(moved("307 Temporary Redirect", otherHost + "/four.jpg", "Set-Cookie: from=first\r\n"))});
    other.Play({S::Send("HTTP/1.0 200 OK\r\nContent-Type: image/jpeg\r\nSet-Cookie: from=other\r\n"
                        "Content-Length: 30000\r\n\r\n"
                        + data)});
    other.Play({S::Send("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 10000-29999/30000\r\n"
                        "Content-Length: 20000\r\n\r\n"
                        + data.mid(10000))});
    TWorkerJob job = JobFor(first.Url(QStringLiteral("/one.jpg")));
    job.FollowRedirects = true;
    Run(job);
    EXPECT_EQ(FileState(job.LocalFile), data);
    EXPECT_EQ(Messages(), QStringList({"Try>Get Body!", "Try>Type : image/jpeg", "Doc begin", "Doc End", "Full Size!",
                                       "End>Completed!"}));
    EXPECT_EQ(sink.Values(T::UpdateHttp), QStringList{"1.0"});
    EXPECT_TRUE(sink.Last(T::UpdateGetHeaders).startsWith("HTTP/1.0 200 OK\n"));
    EXPECT_EQ(worker.Job.JobURL, job.JobURL);
    // Hops to the same server go over one connection.
    ASSERT_EQ(first.Connections(), 1);
    EXPECT_TRUE(first.Head(0, 2).startsWith("GET /three.jpg ")) << first.Request(0).toStdString();

    // Off: the first redirect ends the job, as any other answer but 200 and 206 does.
    sink.Events.clear();
    S plain;
    plain.Play({S::Send(moved("301 Moved Permanently", QStringLiteral("/two.jpg")))});
    TWorkerJob off = JobFor(plain.Url(QStringLiteral("/one.jpg")), QStringLiteral("off.jpg"));
    Run(off);
    EXPECT_EQ(Messages().last(), "Abort>" + UrlUtil::HttpMsg(301));
    EXPECT_EQ(FileState(off.LocalFile), None);
    EXPECT_EQ(FileState(Partial(off)), None);

    EXPECT_EQ(plain.Connections(), 1);

    // A resume through the last redirect again (servers replay their last script).
    TWorkerJob resume = JobFor(first.Url(QStringLiteral("/resume.jpg")), QStringLiteral("resume.jpg"));
    resume.FollowRedirects = true;
    resume.HttpVersion = QStringLiteral("1.1");
    resume.TotalBytes = 30000;
    temp.write(QStringLiteral("resume.jpg_"), data.left(10000));
    Run(resume);
    EXPECT_EQ(FileState(resume.LocalFile), data);
    ASSERT_EQ(other.Connections(), 2);
    EXPECT_TRUE(other.Head(1, 0).contains("\r\nRange: bytes=10000-30000\r\n")) << other.Request(1).toStdString();
    EXPECT_TRUE(first.Request(1).contains("\r\nCookie: from=first\r\n")) << first.Request(1).toStdString();
    // The cookie of the first host goes to no other; a job of the other host's own gets its cookie.
    EXPECT_FALSE(other.Head(1, 0).contains("Cookie:")) << other.Request(1).toStdString();
    Run(JobFor(otherHost + "/own.jpg", QStringLiteral("own.jpg")));
    // The 206 answer left its connection open: the next job to that server goes over it.
    EXPECT_EQ(other.Connections(), 2);
    EXPECT_TRUE(other.Head(1, 1).contains("\r\nCookie: from=other\r\n")) << other.Request(1).toStdString();
}

// Catches a file cookie sent beyond its host, path, transport or lifetime, one that wins over the
// cookie the server set since, and a redirect's target that does not get the file cookies that are its own.
TEST_F(THTTPThreadTest, FileCookiesGoWhereTheyMayBesideTheServersOwn)
{
    const auto line = [](const char *host, const char *path, const char *secure, const char *expiry, const char *pair) {
        return QByteArray(host) + "\tFALSE\t" + path + '\t' + secure + '\t' + expiry + '\t'
               + QByteArray(pair).replace('=', '\t') + '\n';
    };
    const auto jar =
        TCookieJar::ReadText(
            line("127.0.0.1", "/", "FALSE", "0", "sid=1") + line("127.0.0.1", "/pics/", "FALSE", "0", "pic=3")
            + line("127.0.0.1", "/p", "FALSE", "0", "p=no") + line("127.0.0.1", "/", "TRUE", "0", "secure=no")
            + line("127.0.0.1", "/", "FALSE", "1", "expired=no") + line("localhost", "/", "FALSE", "0", "lh=4"))
            .jar;
    ASSERT_EQ(jar->Cookies().size(), 6);
    S server, other;
    server.Play({S::Send(Ok("1", "Set-Cookie: sid=server; path=/\r\n"))});
    server.Play({S::Send(Ok("2"))});
    server.Play(
        {S::Send(Answer("302 Found", QStringLiteral("Location: http://localhost:%1/moved.jpg\r\nContent-Length: 0\r\n")
                                         .arg(other.Port())
                                         .toLatin1()))});
    other.Play({S::Send(Ok("3"))});
    TWorkerJob job = JobFor(server.Url(QStringLiteral("/pics/a.jpg")), QStringLiteral("a.jpg"));
    job.Cookies = jar;
    job.FollowRedirects = true;
    Run(job);
    job.JobId = ++lastId;
    job.LocalFile = temp.file(QStringLiteral("b.jpg"));
    Run(job);
    job.JobId = ++lastId;
    job.LocalFile = temp.file(QStringLiteral("c.jpg"));
    Run(job);
    EXPECT_EQ(Messages().last(), "End>Completed!");
    ASSERT_EQ(server.Requests(0), 3);
    EXPECT_TRUE(server.Head(0, 0).contains("\r\nCookie: pic=3; sid=1\r\n")) << server.Head(0, 0).toStdString();
    EXPECT_TRUE(server.Head(0, 1).contains("\r\nCookie: pic=3; sid=server; path=/\r\n"))
        << server.Head(0, 1).toStdString();
    EXPECT_TRUE(other.Request(0).contains("\r\nCookie: lh=4\r\n")) << other.Request(0).toStdString();
}

// Catches a .netrc login not sent to its host, sent on to the host a redirect leads to (a default
// entry would fit that host too), taken over a URL's own user, or kept for a later job without one.
TEST_F(THTTPThreadTest, NetrcLoginGoesToItsHostAlone)
{
    const auto netrc = std::make_shared<const TNetrc>(
        TNetrc::Parse("machine 127.0.0.1 login anna password pw\ndefault login guest password g\n"));
    const auto basic = [](const QByteArray &login) { return "\r\nAuthorization: Basic " + login.toBase64() + "\r\n"; };
    S server, other;
    server.Play(
        {S::Send(Answer("302 Found", QStringLiteral("Location: http://localhost:%1/moved.jpg\r\nContent-Length: 0\r\n")
                                         .arg(other.Port())
                                         .toLatin1()))});
    server.Play({S::Send(Ok("2"))});
    other.Play({S::Send(Ok("1"))});
    TWorkerJob job = JobFor(server.Url(QStringLiteral("/a.jpg")), QStringLiteral("a.jpg"));
    job.Netrc = netrc;
    job.FollowRedirects = true;
    Run(job);
    EXPECT_EQ(Messages().last(), "End>Completed!");
    EXPECT_TRUE(server.Head(0, 0).contains(basic("anna:pw"))) << server.Head(0, 0).toStdString();
    EXPECT_FALSE(other.Request(0).contains("Authorization:")) << other.Request(0).toStdString();

    TWorkerJob own = JobFor(QStringLiteral("http://bob:b@127.0.0.1:%1/b.jpg").arg(server.Port()),
                            QStringLiteral("b.jpg"));
    own.Netrc = netrc;
    Run(own);
    Run(JobFor(server.Url(QStringLiteral("/c.jpg")), QStringLiteral("c.jpg")));
    ASSERT_EQ(server.AllRequests(), 3);
    QByteArray all;
    for (int i = 0; i < server.Connections(); ++i)
        all += server.Request(i);
    EXPECT_TRUE(all.contains(basic("bob:b"))) << all.toStdString();
    EXPECT_EQ(all.count("Authorization:"), 2) << "the job without a .netrc sends no login";
}

// Catches sizes and ranges near 2^63, negative, inverted or inconsistent, that wrap or let a file
// be renamed complete with the wrong size (unreadable lengths are the client's to refuse).
TEST_F(THTTPThreadTest, HostileNumbersNeverCompleteAFile)
{
    const QByteArray body = Pattern(30000);
    const auto partial = [&](const QByteArray &range, const QByteArray &length, const QByteArray &payload) {
        return Answer("206 Partial Content", "Content-Range: bytes " + range + "\r\n" + length, payload);
    };
    const QByteArray cl30000 = "Content-Length: 30000\r\n";
    // kept: the partial file left for a later continuation.
    const struct {
        QByteArray answer;
        QString message;
        QByteArray kept;
    } cases[] = {
        {Answer("200 OK", "Content-Length: 9223372036854775807\r\n", body), "Retry", body},
        {partial("0-9223372036854775807/*", cl30000, body), "Retry", None},
        {partial("0-9223372036854775806/9223372036854775807", {}, body), "Retry", body},
        {partial("29999-0/30000", cl30000, body), "Retry", None},
        {partial("-1-29998/30000", cl30000, body), "Retry", None},
        {partial("0-9999/30000", cl30000, body), "Retry", None},
        {partial("0-29999/100", cl30000, body), "Retry", None},
        {partial("0-9999/30000", "Content-Length: 10000\r\n", body.left(10000)), "Retry", body.left(10000)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer.left(c.answer.indexOf("\r\n\r\n")).toStdString());
        sink.Events.clear();
        const TWorkerJob job = JobFor({}, QStringLiteral("h%1.bin").arg(lastId));
        RunScripted(job, {S::Send(c.answer), S::Close()});
        EXPECT_EQ(Messages().last(), c.message);
        EXPECT_EQ(FileState(job.LocalFile), None);
        EXPECT_EQ(FileState(Partial(job)), c.kept);
    }
}

} // namespace

namespace {

QString LinkRefusal(const char *name)
{
    return QStringLiteral("Abort>「%1」はシンボリックリンクです。").arg(QLatin1String(name));
}

} // namespace

// Catches a download appended to, or created as, a file outside the folder through a link left at
// the job's partial or final name, a link's target taken for a finished file, a fifo that hangs the
// worker, and a request made at all.
TEST_F(THTTPThreadTest, LinkAtTheJobsNamesEndsItWithoutWritingThroughIt)
{
    TTempFolder outside;
    const QByteArray precious = "precious bytes";
    const QString kept = outside.write(QStringLiteral("kept.bin"), precious);
    const QString absent = outside.file(QStringLiteral("absent.bin"));
    S server;
    const struct {
        const char *name;
        QString target;
    } cases[] = {{"file.bin_", kept}, {"file.bin_", absent}, {"file.bin", kept}, {"file.bin", absent}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " -> " + c.target.toStdString());
        sink.Events.clear();
        TWorkerJob job = JobFor(server.Url());
        job.HttpVersion = QStringLiteral("1.1");
        job.TotalBytes = 5000;
        const QString link = temp.file(QLatin1String(c.name));
        ASSERT_TRUE(QFile::link(c.target, link));
        Run(job);
        EXPECT_EQ(Messages(), QStringList{LinkRefusal(c.name)});
        EXPECT_EQ(FileState(kept), precious);
        EXPECT_FALSE(QFileInfo::exists(absent));
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        QFile::remove(link);
    }
    const TWorkerJob fifo = JobFor(server.Url(), QStringLiteral("fifo.bin"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(Partial(fifo)).constData(), 0600), 0);
    Run(fifo);
    EXPECT_EQ(Messages().last(), "Abort>「fifo.bin_」は通常のファイルではありません。");
    EXPECT_EQ(server.Connections(), 0);
}

// Catches the partial file opened, or the finished one renamed, through a link that appears at its
// name after the job's first look: the open and the rename themselves must not follow it.
TEST_F(THTTPThreadTest, LinkPlantedDuringTheJobIsNeverFollowed)
{
    TTempFolder outside;
    const QByteArray data = Pattern(30000), precious = "precious bytes";
    const QString kept = outside.write(QStringLiteral("kept.bin"), precious);
    const QString absent = outside.file(QStringLiteral("absent.bin"));
    // A resume of the partial file would append the rest of the file to it.
    const QByteArray rest = Answer("206 Partial Content",
                                   "Content-Range: bytes 14-29999/30000\r\n"
                                   "Content-Length: 29986\r\n",
                                   data.mid(14));
    const struct {
        const char *when, *name;
        QString target;
        QByteArray answer;
    } cases[] = {
        {"Try>Get Body!", "file.bin_", absent, Ok(data)},
        {"Try>Get Body!", "file.bin_", kept, rest},
        {"Doc begin", "file.bin", absent, Ok(data)},
        {"Doc begin", "file.bin", kept, Ok(data)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " -> " + c.target.toStdString());
        sink.Events.clear();
        TWorkerJob job = JobFor({});
        job.HttpVersion = QStringLiteral("1.1");
        job.TotalBytes = 30000;
        const QString link = temp.file(QLatin1String(c.name));
        sink.OnUpdate = [&](THTTPThread &w) {
            if (w.MessageText == QLatin1String(c.when) && !QFileInfo(link).isSymLink()) {
                ASSERT_TRUE(QFile::link(c.target, link));
            }
        };
        RunScripted(job, {S::Send(c.answer)});
        sink.OnUpdate = nullptr;
        EXPECT_EQ(Messages().last(), LinkRefusal(c.name)) << Messages().join(" | ").toStdString();
        EXPECT_EQ(FileState(kept), precious);
        EXPECT_FALSE(QFileInfo::exists(absent));
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        QFile::remove(job.LocalFile);
        QFile::remove(Partial(job));
    }
}

// Catches a part of another version of the file written into its split: another total, or the same
// size with another ETag or date, whether the server keeps If-Range (the whole file comes) or
// ignores it. The part ends for good and keeps nothing; the version it belongs to still completes,
// and a part listed without a record is fetched as before.
TEST_F(THTTPThreadTest, APartOfAnotherVersionIsRefused)
{
    const QByteArray body = Pattern(400);
    const QByteArray date = "Wed, 21 Oct 2015 07:28:00 GMT";
    const THttpFileVersion tagged{1000, "\"v1\"", {}}, dated{1000, {}, date}, unknown;
    const auto part = [&](const QByteArray &total, const QByteArray &extra) {
        return Answer("206 Partial Content",
                      "Content-Range: bytes 100-499/" + total + "\r\nContent-Length: 400\r\n" + extra, body);
    };
    const struct {
        THttpFileVersion recorded;
        QByteArray answer;
        QString message;
    } cases[] = {
        {tagged, part("1001", "ETag: \"v1\"\r\n"), "Abort>File changed: 1001 bytes instead of 1000"},
        {tagged, part("1000", "ETag: \"v2\"\r\n"), "Abort>File changed: ETag \"v2\" instead of \"v1\""},
        {tagged, Ok(Pattern(1000)), "Abort>File changed: If-Range not met"},
        {dated, part("1000", "Last-Modified: Thu, 22 Oct 2015 07:28:00 GMT\r\n"),
         "Abort>File changed: Last-Modified Thu, 22 Oct 2015 07:28:00 GMT instead of " + date},
        {THttpFileVersion{1000, {}, {}}, Ok(Pattern(1000)), "Abort>Whole file sent for a part"},
        {tagged, part("1000", "ETag: \"v1\"\r\n"), "End>Completed!"},
        {unknown, part("1001", "ETag: \"v2\"\r\n"), "End>Completed!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer.left(90).toStdString());
        TWorkerJob job = JobFor({}, QStringLiteral("part%1").arg(lastId));
        job.StartByte = 100;
        job.EndByte = job.TotalBytes = 500;
        job.Version = c.recorded;
        const QByteArray request = RunScripted(job, {S::Send(c.answer), S::Close()});
        EXPECT_EQ(Messages().last(), c.message);
        const bool whole = c.message == "End>Completed!";
        EXPECT_EQ(FileState(job.LocalFile), whole ? body : None);
        EXPECT_EQ(FileState(Partial(job)), None);
        const QByteArray ifRange = c.recorded.IfRange().toLatin1();
        EXPECT_EQ(request.contains("\r\nIf-Range: " + ifRange + "\r\n"), !ifRange.isEmpty()) << request.toStdString();
    }
}

// Catches a run's end shown in other words than the rows and lists have always held, and a text
// that the readers of stored rows (pending, complete, a part of a changed file) judge otherwise
// than the value it was made from.
TEST(TRunOutcomeTest, EachEndShowsItsRowTextAndReadsBackAsItsValue)
{
    using K = TRunOutcome::TKind;
    const QString changed = THttpFileVersion::ChangedPrefix + QStringLiteral("ETag \"v2\" instead of \"v1\"");
    const struct {
        TRunOutcome outcome;
        QString text;
        bool complete, fileChanged;
    } cases[] = {
        {TRunOutcome::Of(K::Completed), "End>Completed!", true, false},
        {TRunOutcome::Of(K::FileEnd), "End>File End!", true, false},
        {TRunOutcome::Of(K::FileExists), QStringLiteral("ファイルが存在します。"), true, false},
        {TRunOutcome::Retry("nothing was received"), "Retry", false, false},
        {TRunOutcome::Aborted(QStringLiteral("Size 20KB 未満")), QStringLiteral("Abort>Size 20KB 未満"), false, false},
        {TRunOutcome::Aborted(changed), "Abort>" + changed, false, true},
        {TRunOutcome::Aborted({}), "Abort>", false, false},
        {TRunOutcome::Of(K::Stopped, QStringLiteral("処理を中断しました。")), QStringLiteral("処理を中断しました。"),
         false, false},
        {TRunOutcome::Of(K::HeadEnded, "404 Not Found"), "End>404 Not Found", false, false},
        {TRunOutcome::Of(K::Progress, "Full Size!"), "Full Size!", false, false},
        {TRunOutcome::Of(K::Progress, changed), changed, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(c.outcome.Text(), c.text);
        EXPECT_EQ(RowText::IsPending(c.text), c.outcome.Pending());
        EXPECT_EQ(RowText::IsComplete(c.text), c.complete);
        EXPECT_EQ(RowText::IsFileChanged(c.text), c.fileChanged);
    }
    EXPECT_TRUE(RowText::IsPending(QString(RowText::Ready))) << "a fresh row is pending without any run";
}
