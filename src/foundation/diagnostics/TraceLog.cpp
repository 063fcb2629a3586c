#include "foundation/diagnostics/TraceLog.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "platform/DriveTable.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {
// Serialises the writers of this process. It exists for the whole run, so
// that the lines written before and after the data module are also whole.
std::mutex g_traceLock;
} // namespace

TraceLogRetries &TraceLogRetrySettings()
{
    static TraceLogRetries r;
    return r;
}

QString CorrectENtime_forLog(const QString &stamp)
{
    QString s = stamp;
    for (const QLatin1String marker : {QLatin1String(" PM"), QLatin1String(" AM")}) {
        const int pos = s.indexOf(marker + QLatin1Char('.'));
        if (pos >= 0) {
            s.remove(pos, 3);
            s += marker;
        }
    }
    return s;
}

namespace {

// A stamp in two parts: up to the seconds, then the milliseconds.
QString stampToSecond(TDateTime now, const TFormatSettings &fs)
{
    return QLatin1Char('[') + FormatDateTime(fs.ShortDateFormat, now, fs) + QLatin1Char(' ')
           + FormatDateTime(fs.LongTimeFormat, now, fs);
}

QString finishStamp(const QString &toSecond, int msec)
{
    return CorrectENtime_forLog(toSecond + QLatin1Char('.') + (QStringLiteral("00") + QString::number(msec)).right(3)
                                + QLatin1Char(']'));
}

} // namespace

QString TraceStamp(TDateTime now, const TFormatSettings &fs)
{
    return finishStamp(stampToSecond(now, fs), DecodeDateTime(now).msec);
}

QString GetLogFileName_ForDay(TDateTime day)
{
    const DateTimeParts p = DecodeDateTime(day);
    return QStringLiteral("BackupService_%1-%2-%3.log")
        .arg(p.year, 4, 10, QLatin1Char('0'))
        .arg(p.month, 2, 10, QLatin1Char('0'))
        .arg(p.day, 2, 10, QLatin1Char('0'));
}

namespace {

// The trace is never opened through a link (it could point anywhere the
// program may write) and is kept readable by its owner only: a file that is
// no regular file, or whose mode cannot be made 0600, is not written.
// Returns the descriptor, kRefused for such a file (not worth a retry) or -1.
constexpr int kRefused = -2;
int openTraceFile(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
        return errno == ELOOP || errno == ENXIO ? kRefused : -1; // a link; a pipe nobody reads
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)
        || ((st.st_mode & 07777) != 0600 && ::fchmod(fd, 0600) != 0)) {
        ::close(fd);
        return kRefused;
    }
    return fd;
}

int openForAppend(const QByteArray &path)
{
    const TraceLogRetries &r = TraceLogRetrySettings();
    for (int attempt = 0; attempt < r.openTries; ++attempt) {
        const int fd = openTraceFile(path);
        if (fd >= 0)
            return fd;
        if (fd == kRefused)
            return -1;
        if (attempt + 1 < r.openTries)
            QThread::msleep(r.openPauseMs);
    }
    return -1;
}

// One write() for the whole line, so that lines of other processes appending
// to the same file never fall inside it.
bool writeWhole(int fd, QByteArrayView line)
{
    const TraceLogRetries &r = TraceLogRetrySettings();
    for (int attempt = 0; attempt < r.writeTries; ++attempt) {
        const ssize_t n = ::write(fd, line.data(), size_t(line.size()));
        if (n == line.size())
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        if (n > 0)
            return false; // a partial line stays; the rest is not repeated
        if (attempt + 1 < r.writeTries)
            QThread::msleep(r.writePauseMs);
    }
    return false;
}

} // namespace

QString OneTraceLine(const QString &text)
{
    if (!text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n')))
        return text;
    QString line = text;
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

void TraceLogLines(const QString &text)
{
    for (const QString &line : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))))
        TraceLog(line);
}

namespace {

// The lines a burst holds before one write: a write per line costs more
// than making the line.
constexpr qsizetype kHeldBytes = 64 * 1024;
// How long a line is held at most (about): the lines before a hang (a
// catalogue held by the service, a silent server) reach the file although
// the burst goes on, or the program is killed.
constexpr std::chrono::milliseconds kHeldAge(100);

// While a burst lasts (see TTraceLogBurst) the file stays open, the
// stamp up to its seconds is formatted once a second and the lines are
// held. Under g_traceLock, but for WriteHeldTraceLines: the held lines
// live in a fixed array, so that a fatal signal's handler can write them,
// and heldBytes counts only lines copied whole (stored after the copy).
struct Burst {
    int depth = 0;
    QString configuredName; // GV.TraceLogFileName the descriptor belongs to
    int fd = -1;
    qint64 clockSecond = -1;         // the second since the epoch that clockLocal holds
    std::array<int, 6> clockLocal{}; // its local year .. second
    QString secondStamp;             // its "[" date " " time, without the milliseconds; empty until made
    char held[kHeldBytes];
    std::atomic<qsizetype> heldBytes{0};
    std::chrono::steady_clock::time_point heldSince; // when the oldest held line came

    void writeHeld()
    {
        const qsizetype n = heldBytes.load();
        if (n > 0 && fd >= 0)
            writeWhole(fd, QByteArrayView(held, n));
        heldBytes.store(0);
    }
    // False when the line went to the file at once (too long to hold).
    bool hold(const QByteArray &line)
    {
        if (line.size() > kHeldBytes - heldBytes.load())
            writeHeld();
        if (line.size() >= kHeldBytes) {
            writeWhole(fd, line);
            return false;
        }
        const qsizetype n = heldBytes.load();
        if (n == 0)
            heldSince = std::chrono::steady_clock::now();
        std::memcpy(held + n, line.constData(), size_t(line.size()));
        heldBytes.store(n + line.size(), std::memory_order_release);
        return n == 0;
    }
    void writeHeldIfAged()
    {
        if (heldBytes.load() > 0 && std::chrono::steady_clock::now() - heldSince >= kHeldAge)
            writeHeld();
    }
    void closeFile()
    {
        writeHeld();
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        configuredName.clear();
    }
};
Burst g_burst;

// Writes held lines once they have their age, while the burst's own thread
// is busy elsewhere (or waits). Made at the first held line; when no thread
// can be made, lines are written by age only when the next line comes.
class HeldLinesWriter {
public:
    ~HeldLinesWriter()
    {
        {
            std::lock_guard<std::mutex> lock(g_traceLock);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }
    // Under g_traceLock: the burst holds lines again.
    void linesHeld()
    {
        if (!thread_.joinable() && !failed_) {
            try {
                thread_ = std::thread([this] { run(); });
            } catch (const std::system_error &) {
                failed_ = true;
            }
        }
        wake_.notify_all();
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(g_traceLock);
        while (!stopping_) {
            if (g_burst.heldBytes.load() == 0)
                wake_.wait(lock);
            else if (const auto due = g_burst.heldSince + kHeldAge; std::chrono::steady_clock::now() < due)
                wake_.wait_until(lock, due);
            else
                g_burst.writeHeld();
        }
    }

    std::condition_variable wake_;
    std::thread thread_;
    bool stopping_ = false;
    bool failed_ = false;
};
HeldLinesWriter g_heldWriter;

// TraceStamp of now (burstNow), with the part up to the seconds made once
// for the second.
QString burstStamp(TDateTime now, const TFormatSettings &fs)
{
    if (fs.LongTimeFormat.contains(QLatin1Char('z'), Qt::CaseInsensitive))
        return TraceStamp(now, fs); // a time pattern with milliseconds of its own
    if (g_burst.secondStamp.isEmpty())
        g_burst.secondStamp = stampToSecond(now, fs);
    return finishStamp(g_burst.secondStamp, DecodeDateTime(now).msec);
}

// NowDT, with the local time of the second taken from the burst (turning
// the clock into local time costs more than the rest of a line).
TDateTime burstNow()
{
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    const qint64 second = ms / 1000;
    std::array<int, 6> &l = g_burst.clockLocal;
    if (second != g_burst.clockSecond) {
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(second * 1000);
        const QDate d = local.date();
        const QTime t = local.time();
        l = {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()};
        g_burst.clockSecond = second;
        g_burst.secondStamp.clear();
    }
    return EncodeDateTime(l[0], l[1], l[2], l[3], l[4], l[5], int(ms - second * 1000));
}

// Opens the trace for one line, or for the rest of the burst.
int openTrace(const QString &hostName)
{
    // The folder is nearly always there: it is looked at only when the
    // first open fails (a look per line costs more than the line).
    const QByteArray name = QFile::encodeName(hostName);
    int fd = openTraceFile(name);
    if (fd == -1) {
        const QString folder = QFileInfo(hostName).absolutePath();
        if (!QDir(folder).exists() && !QDir().mkpath(folder))
            return -1;
        fd = openForAppend(name);
    }
    if (fd >= 0 && g_burst.depth > 0) {
        g_burst.closeFile(); // one of an earlier trace file name
        g_burst.fd = fd;
        g_burst.configuredName = GV.TraceLogFileName;
    }
    return fd;
}

} // namespace

TTraceLogBurst::TTraceLogBurst()
{
    std::lock_guard<std::mutex> lock(g_traceLock);
    ++g_burst.depth;
}

TTraceLogBurst::~TTraceLogBurst()
{
    std::lock_guard<std::mutex> lock(g_traceLock);
    if (--g_burst.depth == 0) {
        g_burst.closeFile();
        g_burst.secondStamp.clear();
        g_burst.clockSecond = -1;
    }
}

void TraceLog(const QString &text)
{
    try {
        std::lock_guard<std::mutex> lock(g_traceLock);
        if (GV.TraceLogFileName.isEmpty())
            return;
        int fd = g_burst.fd;
        if (g_burst.depth == 0 || fd < 0 || g_burst.configuredName != GV.TraceLogFileName) {
            const QString hostName = platform::ToHostPath(GV.TraceLogFileName);
            if (hostName.isEmpty() || (fd = openTrace(hostName)) < 0)
                return;
        }
        const TDateTime now = g_burst.depth > 0 ? burstNow() : NowDT();
        const TFormatSettings &fs = SystemFormatSettings();
        const QString stamp = g_burst.depth > 0 ? burstStamp(now, fs) : TraceStamp(now, fs);
        const QByteArray line = (stamp + QStringLiteral("  ") + OneTraceLine(text) + QStringLiteral("\r\n")).toUtf8();
        if (g_burst.depth > 0) {
            if (g_burst.hold(line))
                g_heldWriter.linesHeld();
            g_burst.writeHeldIfAged();
        } else {
            writeWhole(fd, line);
            ::close(fd);
        }
    } catch (...) {
        // Tracing must never take the caller down (e.g. out of memory).
    }
}

void FlushTraceLog()
{
    std::lock_guard<std::mutex> lock(g_traceLock);
    g_burst.writeHeld();
}

void WriteHeldTraceLines() noexcept
{
    // as far as the writers have counted: only whole lines
    const qsizetype n = g_burst.heldBytes.load(std::memory_order_acquire);
    if (n > 0 && g_burst.fd >= 0 && ::write(g_burst.fd, g_burst.held, size_t(n)) >= 0)
        g_burst.heldBytes.store(0);
}

bool DeleteTraceLogIfTooLarge()
{
    const QString hostName = platform::ToHostPath(GV.TraceLogFileName);
    if (hostName.isEmpty())
        return false;
    {
        std::lock_guard<std::mutex> lock(g_traceLock);
        QFileInfo fi(hostName);
        if (!fi.exists() || fi.size() <= kTraceLogMaxSize || !QFile::remove(hostName))
            return false;
    }
    TraceLog(QStringLiteral("DMCreate(0): \"trace.log\" deleted"));
    return true;
}
