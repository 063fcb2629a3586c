#pragma once
#include <QProcess>
#include <QString>
#include <QStringList>

// The test side of the service stand-in (the program fake_service, see
// FakeServiceMain.cpp): starts it as a separate process for the buffers
// named with suffix and talks to it over its standard input and output.
// Every call waits for the reply; a reply "ERR ..." fails the test.
class FakeService {
public:
    static constexpr qint64 kDefaultSize = 1 << 20;

    explicit FakeService(const QString &suffix, qint64 bufferSize = kDefaultSize);
    ~FakeService();
    FakeService(const FakeService &) = delete;
    FakeService &operator=(const FakeService &) = delete;

    // One command line; returns the reply's payload ("" for a bare "OK").
    // ok is false (and the test failed) on "ERR" or no reply.
    QString call(const QString &command, bool *ok = nullptr);

    // kinds: buffer name parts; none means all five.
    void create(const QStringList &kinds = {});
    void remove(const QStringList &kinds = {});
    void recreate(const QStringList &kinds = {});
    QString text(const QString &kind);
    void setText(const QString &kind, const QString &text);
    void setStatusLine(int n, const QString &text);
    void addOrder(const QString &word, qint64 taskId, const QString &pairs = QString());
    // The head entry of the queue starts running; its task id, -1 when none.
    int take();
    // The running entry ends and leaves the queue; its task id, -1 when none.
    int finish();
    // A run of the task ends as the service ends one (see ServiceRunEnd.h):
    // kind "copy", "zip" or "7z"; the order "RefreshBackups" with its backup_id is left. The
    // new backup's id.
    int endRun(const QString &catalogueFile, int taskId, const QString &kind = QStringLiteral("copy"));
    // The command written for the service (the buffer is emptied).
    QString takeCommand();
    QString var(const QString &name);
    void setVar(const QString &name, const QString &value);

private:
    void kinds(const char *command, const QStringList &kinds);
    QProcess process_;
};

// Base64 of the UTF-8 text: how texts travel to and from the stand-in.
QString FakeServiceArg(const QString &text);
