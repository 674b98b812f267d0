#include "download/LocalFileName.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TempFolder.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The program's environment, its diagnostics turned on by rules, or left at their default when
// rules is empty; no pattern of the test's own environment changes their form.
QProcessEnvironment Environment(const QString &rules)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_LOGGING_RULES");
    env.remove("QT_LOGGING_CONF");
    env.remove("QT_MESSAGE_PATTERN");
    // No user's qtlogging.ini may turn them on either.
    env.insert("XDG_CONFIG_HOME", "/nonexistent");
    if (!rules.isEmpty())
        env.insert("QT_LOGGING_RULES", rules);
    return env;
}

// A server whose first answer stops short, with a cookie, and whose second sends the whole file.
void PlayShortThenWhole(TScriptedServer &server, const QByteArray &body)
{
    const QByteArray length = QByteArray::number(body.size());
    server.Play({TScriptedServer::Send("HTTP/1.0 200 OK\r\nContent-Length: " + length
                                       + "\r\nSet-Cookie: sid=cookie-secret\r\n\r\n" + body.left(body.size() / 3)),
                 TScriptedServer::Close()});
    server.Play({TScriptedServer::Send("HTTP/1.1 200 OK\r\nContent-Length: " + length + "\r\n\r\n" + body),
                 TScriptedServer::Close()});
}

} // namespace

// Catches a diagnostic line that gives away the URL's password, the Authorization or Cookie values,
// a download that logs none of its request, answer, retry and completion, a catalogue that drops a
// file without a trace, and a line (a warning too) that reaches stderr by default, where the batch's
// own words must stand alone.
TEST(TDiagnosticsTest, DownloadIsTracedOnRequestWithoutCredentialsAndSilentByDefault)
{
    const QByteArray body(30000, 'd');
    const QByteArray credentials = "Basic dXNlcjpwYXNzLXNlY3JldA=="; // user:pass-secret
    for (const bool traced : {true, false}) {
        SCOPED_TRACE(traced ? "traced" : "default");
        TTempFolder temp;
        TScriptedServer server;
        PlayShortThenWhole(server, body);
        const QString plain = server.Url("/a.bin");
        const QString catalogue = temp.file("c.pel");
        const QString url = QStringLiteral("http://user:pass-secret@127.0.0.1:%1/a.bin").arg(server.Port());
        const TProgramRun run =
            RunPelmor({"--batch", "--ini", temp.file("none.ini"), "--folder", temp.path(), "--interval", "20",
                       "--threads", "1", "--add", url, "--catalogue", catalogue},
                      60000, Environment(traced ? "pelmor.*=true" : QString()));
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        // Not a picture: the catalogue has no icon of it.
        EXPECT_EQ(run.out, "End>Completed!\t" + url + "\nCatalogue\t" + catalogue + "\t0 icons\n");
        const QString file = LocalFileName::For(temp.path(), url, true);
        QFile fetched(file);
        EXPECT_TRUE(fetched.open(QIODevice::ReadOnly) && fetched.readAll() == body);
        // The secrets did go on the wire, so their absence below means something.
        ASSERT_EQ(server.Connections(), 2);
        EXPECT_TRUE(server.Request(0).contains("\r\nAuthorization: " + credentials + "\r\n"));
        EXPECT_TRUE(server.Request(1).contains("\r\nCookie: sid=cookie-secret\r\n")) << server.Request(1).toStdString();

        if (!traced) {
            EXPECT_EQ(run.err, "");
            continue;
        }
        const QStringList lines = run.err.split('\n', Qt::SkipEmptyParts);
        for (const QString &line : lines)
            EXPECT_TRUE(line.startsWith("pelmor.net: ") || line.startsWith("pelmor.list: ")
                        || line.startsWith("pelmor.base: ") || line.startsWith("pelmor.viewer: "))
                << line.toStdString();
        EXPECT_EQ(lines.count("pelmor.net: GET " + plain), 2) << run.err.toStdString();
        EXPECT_TRUE(lines.contains("pelmor.net: " + plain + " answered 200, length 30000")) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("pelmor.net: " + plain + " to be asked again: ")) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QRegularExpression("pelmor.list: job \\d+ failed 1 time\\(s\\) \\(.+\\)")))
            << run.err.toStdString();
        EXPECT_TRUE(lines.contains("pelmor.net: " + plain + " completed as " + file)) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("pelmor.viewer: no icon of " + file + ": ")) << run.err.toStdString();
        for (const QString secret : {"pass-secret", "cookie-secret", "dXNlcjpwYXNzLXNlY3JldA"})
            EXPECT_FALSE(run.err.contains(secret)) << secret.toStdString();
    }
}
