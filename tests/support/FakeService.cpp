/*
 * Drives a separate fake_service process from a test, one command line out and one reply line
 * back. The constructor starts the process, and the other methods build a command and pass it
 * through call(), which blocks until the reply arrives. Free texts cross as Base64, so their
 * spaces and line breaks cannot split a command. The destructor ends the process.
 */
#include "support/FakeService.h"
#include "support/ChildProcesses.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {
constexpr int kReplyTimeoutMs = 20000;
QString decode(const QString &base64) { return QString::fromUtf8(QByteArray::fromBase64(base64.toLatin1())); }
} // namespace

QString FakeServiceArg(const QString &text) { return QString::fromLatin1(text.toUtf8().toBase64()); }

FakeService::FakeService(const QString &suffix, qint64 bufferSize)
{
    // Only stderr is forwarded to the test's own; stdout stays a pipe, because call() reads the
    // replies from it.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    EndWithTestProgram(process_);
    process_.start(TestBinDir() + QStringLiteral("/fake_service"), {suffix, QString::number(bufferSize)});
    EXPECT_TRUE(process_.waitForStarted()) << process_.errorString().toStdString();
}

FakeService::~FakeService()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    // On quit the process leaves its loop and removes the names of its buffers; a kill would skip
    // that cleanup.
    process_.write("quit\n");
    if (!process_.waitForFinished(kReplyTimeoutMs))
        process_.kill();
}

QString FakeService::call(const QString &command, bool *ok)
{
    if (ok)
        *ok = false;
    process_.write(command.toUtf8() + '\n');
    while (!process_.canReadLine()) {
        // The limit applies to each wait for more data, not to the whole reply.
        if (!process_.waitForReadyRead(kReplyTimeoutMs)) {
            ADD_FAILURE() << "fake_service gave no reply to: " << command.toStdString();
            return {};
        }
    }
    const QString reply = QString::fromUtf8(process_.readLine()).trimmed();
    if (reply == QLatin1String("OK") || reply.startsWith(QLatin1String("OK "))) {
        if (ok)
            *ok = true;
        // "OK 7" gives "7"; a bare "OK" is shorter than three characters and gives an empty
        // string.
        return reply.mid(3);
    }
    // A caller that passes ok judges an ERR reply itself; without ok it fails the test here.
    if (!ok)
        ADD_FAILURE() << "fake_service: " << command.toStdString() << ": " << reply.toStdString();
    return {};
}

void FakeService::kinds(const char *command, const QStringList &kinds)
{
    call((QLatin1String(command) + QLatin1Char(' ') + kinds.join(QLatin1Char(' '))).trimmed());
}

void FakeService::create(const QStringList &k) { kinds("create", k); }
void FakeService::remove(const QStringList &k) { kinds("remove", k); }
void FakeService::recreate(const QStringList &k) { kinds("recreate", k); }

QString FakeService::text(const QString &kind) { return decode(call(QStringLiteral("read ") + kind)); }

void FakeService::setText(const QString &kind, const QString &text)
{
    call(QStringLiteral("write %1 %2").arg(kind, FakeServiceArg(text)));
}

void FakeService::setStatusLine(int n, const QString &text)
{
    call(QStringLiteral("status %1 %2").arg(n).arg(FakeServiceArg(text)));
}

void FakeService::addOrder(const QString &word, qint64 taskId, const QString &pairs)
{
    call(QStringLiteral("order %1 %2 %3").arg(word).arg(taskId).arg(FakeServiceArg(pairs)));
}

// -1 comes from the process when no entry qualifies; a failed call returns empty text, which
// toInt() turns into 0.
int FakeService::take() { return call(QStringLiteral("take")).toInt(); }
int FakeService::finish() { return call(QStringLiteral("finish")).toInt(); }
int FakeService::endRun(const QString &catalogueFile, int taskId, const QString &kind)
{
    return call(QStringLiteral("endrun %1 %2 %3").arg(FakeServiceArg(catalogueFile)).arg(taskId).arg(kind)).toInt();
}

QString FakeService::takeCommand() { return decode(call(QStringLiteral("command"))); }
QString FakeService::var(const QString &name) { return decode(call(QStringLiteral("getvar ") + name)); }

void FakeService::setVar(const QString &name, const QString &value)
{
    call(QStringLiteral("setvar %1 %2").arg(name, FakeServiceArg(value)));
}
