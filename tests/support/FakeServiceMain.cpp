// fake_service <suffix> [<size in bytes>]: a stand-in of the background
// service for tests. It owns the five shared buffers (created with
// owner-only access and a fixed size) and plays the service's side of them
// on command. Commands come one per line on stdin; each gets one reply line
// on stdout, "OK", "OK <payload>" or "ERR <message>". Texts travel as
// Base64 of their UTF-8 bytes. Kinds are the name parts of the buffers
// ("BSThread_file_", "Poruchenia_", "Command_buffer_", "Queue_buffer_",
// "Global_buffer_").
//
//   create [kind...]    create the buffers (all five when none is named);
//                       the status buffer starts idle: 31 lines, "-1" and "ENDED"
//   remove [kind...]    remove their names (open mappings stay valid)
//   recreate [kind...]  remove, then create
//   read <kind>         -> OK <text>
//   write <kind> <text> replace the whole text
//   status <n> <text>   set status line n (lines added as needed)
//   order <word> <task id> [<pairs>]
//                       append word + pairs + "#task_id=" + id + "#TimeLimit=" + now + 6 s
//   take                the head entry of the queue, when waiting, is marked running
//                       and becomes the status buffer's task -> OK <task id>, -1 when none
//   finish              the running head entry leaves the queue, the status says
//                       "ENDED" and the order "RefreshTask" is left -> OK <task id>
//   command             -> OK <command>; the command buffer is emptied
//   shrink <kind> <bytes> [<ms>]
//                       cut the object to bytes; with ms, for that long cut it and
//                       restore it (size and text) again and again, then leave it whole
//   access <mode> [<group> [<owner>]]
//                       give all five objects the mode (octal), the group and,
//                       as root, the owner (names or numbers; "-" keeps one)
//   endrun <catalogue> <task id> <copy|zip|7z> [<key>]
//                       end a run of the task as the service does (see
//                       ServiceRunEnd.h) in the catalogue file (opened with the
//                       key, by default the tests' key): while the run still shows
//                       "STARTED", the status buffer gets its run-log row (line 6),
//                       backup (9), start (10), status (12), backup type (14) and
//                       log text (31 on), and the order "RefreshBackups" with its
//                       backup_id is left -> OK <backup id>
//   getvar <name>       -> OK <value of the line starting with name + "=">
//   setvar <name> <value>
//   quit
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "foundation/stored/JsonText.h"
#include "support/ServiceRunEnd.h"
#include "support/TestInstallation.h"
#include "foundation/text/DateTime.h"
#include "foundation/text/TextLines.h"
#include "platform/SharedMemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <map>
#include <QStringList>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

namespace {

const QStringList kKinds = {QStringLiteral("BSThread_file_"), QStringLiteral("Poruchenia_"),
                            QStringLiteral("Command_buffer_"), QStringLiteral("Queue_buffer_"),
                            QStringLiteral("Global_buffer_")};
constexpr int kIdleStatusLines = 31;

struct Failure {
    QString message;
};

QString decode(const QString &base64) { return QString::fromUtf8(QByteArray::fromBase64(base64.toLatin1())); }
QString encode(const QString &text) { return QString::fromLatin1(text.toUtf8().toBase64()); }

class FakeService {
public:
    FakeService(QString suffix, qint64 size) : suffix_(std::move(suffix)), size_(size) {}
    ~FakeService()
    {
        for (const QString &kind : kKinds)
            if (buffers_.contains(kind))
                platform::SharedMemory::remove(fullName(kind));
    }

    // Runs one command; returns the payload of the reply.
    QString run(const QStringList &args)
    {
        const QString cmd = args.value(0);
        if (cmd == QLatin1String("create") || cmd == QLatin1String("remove") || cmd == QLatin1String("recreate")) {
            const QStringList kinds = args.size() > 1 ? args.mid(1) : kKinds;
            for (const QString &kind : kinds) {
                checkKind(kind);
                if (cmd != QLatin1String("create"))
                    remove(kind);
                if (cmd != QLatin1String("remove"))
                    create(kind);
            }
            return {};
        }
        if (cmd == QLatin1String("read"))
            return encode(text(arg(args, 1)));
        if (cmd == QLatin1String("write")) {
            setText(arg(args, 1), decode(args.value(2)));
            return {};
        }
        if (cmd == QLatin1String("status")) {
            setStatusLine(arg(args, 1).toInt(), decode(args.value(2)));
            return {};
        }
        if (cmd == QLatin1String("order")) {
            addOrder(arg(args, 1) + decode(args.value(3)), arg(args, 2));
            return {};
        }
        if (cmd == QLatin1String("take"))
            return QString::number(take());
        if (cmd == QLatin1String("finish"))
            return QString::number(finish());
        if (cmd == QLatin1String("endrun"))
            return QString::number(endRun(decode(arg(args, 1)), arg(args, 2), arg(args, 3),
                                          args.size() > 4 ? decode(args[4]) : kTestKey));
        if (cmd == QLatin1String("command")) {
            const QString command = text(kKinds[2]);
            setText(kKinds[2], QString());
            return encode(command);
        }
        if (cmd == QLatin1String("shrink")) {
            shrink(arg(args, 1), arg(args, 2).toLongLong(), args.value(3).toInt());
            return {};
        }
        if (cmd == QLatin1String("access")) {
            for (const QString &kind : kKinds)
                setAccess(kind, arg(args, 1), args.value(2, QStringLiteral("-")), args.value(3, QStringLiteral("-")));
            return {};
        }
        if (cmd == QLatin1String("getvar")) {
            const QString start = arg(args, 1) + QLatin1Char('=');
            for (const QString &line : SplitTextLines(text(kKinds[4])))
                if (line.startsWith(start))
                    return encode(line.mid(start.size()));
            return {};
        }
        if (cmd == QLatin1String("setvar")) {
            setVar(arg(args, 1), decode(args.value(2)));
            return {};
        }
        throw Failure{QStringLiteral("unknown command ") + cmd};
    }

private:
    static QString arg(const QStringList &args, int i)
    {
        if (i >= args.size())
            throw Failure{QStringLiteral("missing argument %1").arg(i)};
        return args[i];
    }
    static void checkKind(const QString &kind)
    {
        if (!kKinds.contains(kind))
            throw Failure{QStringLiteral("unknown buffer ") + kind};
    }
    QString fullName(const QString &kind) const { return QStringLiteral("Global\\") + kind + suffix_; }

    platform::SharedMemory &buffer(const QString &kind)
    {
        checkKind(kind);
        auto &b = buffers_[kind];
        if (!b || !b->isOpen())
            throw Failure{QStringLiteral("buffer %1 does not exist").arg(kind)};
        return *b;
    }

    bool hasBuffer(const QString &kind) const
    {
        const auto b = buffers_.find(kind);
        return b != buffers_.end() && b->second && b->second->isOpen();
    }

    void create(const QString &kind)
    {
        auto b = std::make_unique<platform::SharedMemory>();
        const platform::SharedMemoryError e = b->create(fullName(kind), size_);
        if (e.failed())
            throw Failure{QStringLiteral("create %1: %2").arg(kind, e.message)};
        buffers_[kind] = std::move(b);
        if (kind == kKinds[0]) {
            QStringList idle(kIdleStatusLines);
            idle[0] = QStringLiteral("-1");
            idle[1] = QStringLiteral("ENDED");
            idle[23] = idle[24] = QStringLiteral("-");
            setText(kind, JoinTextLines(idle));
        }
    }

    void remove(const QString &kind)
    {
        platform::SharedMemory::remove(fullName(kind));
        buffers_.erase(kind);
    }

    QString text(const QString &kind)
    {
        QString error;
        const QString t = buffer(kind).readText(error);
        if (!error.isEmpty())
            throw Failure{error};
        return t;
    }

    void setText(const QString &kind, const QString &value)
    {
        const QString error = buffer(kind).writeText(value);
        if (!error.isEmpty())
            throw Failure{error};
    }

    // Mode, group and owner of an object, as a service under another account
    // or with a shared group would leave them.
    void setAccess(const QString &kind, const QString &mode, const QString &groupName, const QString &ownerName)
    {
        const int fd = ::shm_open(platform::SharedMemoryHostName(fullName(kind)).toUtf8().constData(), O_RDWR, 0);
        if (fd < 0)
            throw Failure{QStringLiteral("shm_open: ") + QString::fromLocal8Bit(strerror(errno))};
        bool ok = false;
        const mode_t m = mode_t(mode.toUInt(&ok, 8));
        uid_t uid = uid_t(-1);
        gid_t gid = gid_t(-1);
        if (groupName != QLatin1String("-")) {
            const group *gr = ::getgrnam(groupName.toLocal8Bit().constData());
            gid = gr ? gr->gr_gid : gid_t(groupName.toUInt());
        }
        if (ownerName != QLatin1String("-")) {
            const passwd *pw = ::getpwnam(ownerName.toLocal8Bit().constData());
            uid = pw ? pw->pw_uid : uid_t(ownerName.toUInt());
        }
        const bool done = ok && ::fchown(fd, uid, gid) == 0 && ::fchmod(fd, m) == 0;
        const int err = errno;
        ::close(fd);
        if (!done)
            throw Failure{QStringLiteral("access %1: %2").arg(kind, QString::fromLocal8Bit(strerror(err)))};
    }

    // Cuts the object behind the reader's back, as a service that
    // re-creates its buffers with another size would.
    void shrink(const QString &kind, qint64 bytes, int milliseconds)
    {
        const QString kept = milliseconds > 0 ? text(kind) : QString();
        const int fd = ::shm_open(platform::SharedMemoryHostName(fullName(kind)).toUtf8().constData(), O_RDWR, 0);
        if (fd < 0)
            throw Failure{QStringLiteral("shm_open: ") + QString::fromLocal8Bit(strerror(errno))};
        QElapsedTimer timer;
        timer.start();
        bool ok = ::ftruncate(fd, bytes) == 0;
        while (ok && timer.elapsed() < milliseconds) {
            ok = ::ftruncate(fd, size_) == 0;
            if (ok)
                setText(kind, kept);
            ok = ok && ::ftruncate(fd, bytes) == 0;
        }
        if (ok && milliseconds > 0)
            ok = ::ftruncate(fd, size_) == 0;
        const int err = errno;
        ::close(fd);
        if (!ok)
            throw Failure{QStringLiteral("ftruncate: ") + QString::fromLocal8Bit(strerror(err))};
        if (milliseconds > 0)
            setText(kind, kept);
    }

    void setStatusLine(int n, const QString &value)
    {
        QStringList lines = SplitTextLines(text(kKinds[0]));
        while (lines.size() <= n)
            lines << QString();
        lines[n] = value;
        setText(kKinds[0], JoinTextLines(lines));
    }

    // pairsAfterTask: "#name=value" pairs written after the task id.
    void addOrder(const QString &order, const QString &taskId, const QString &pairsAfterTask = QString())
    {
        QStringList lines = SplitTextLines(text(kKinds[1]));
        lines << order + QStringLiteral("#task_id=") + taskId + pairsAfterTask + QStringLiteral("#TimeLimit=") +
                     QString::number(NowDT() + 6.0 / 86400.0, 'g', 15);
        setText(kKinds[1], JoinTextLines(lines));
    }

    void setVar(const QString &name, const QString &value)
    {
        QStringList lines = SplitTextLines(text(kKinds[4]));
        const QString start = name + QLatin1Char('=');
        int at = 0;
        while (at < lines.size() && !lines[at].startsWith(start))
            ++at;
        if (at == lines.size())
            lines << QString();
        lines[at] = start + value;
        setText(kKinds[4], JoinTextLines(lines));
    }

    TJSON queue()
    {
        const QString t = text(kKinds[3]);
        TJSON q = TJSON::array();
        if (!t.isEmpty() && (!ParseJSON(t, q) || !q.is_array()))
            throw Failure{QStringLiteral("the queue is no JSON array")};
        return q;
    }
    void setQueue(const TJSON &q) { setText(kKinds[3], q.empty() ? QString() : FormatJSON(q)); }

    int take()
    {
        TJSON q = queue();
        if (q.empty() || q[0].value("State", 0) != 0)
            return -1;
        q[0]["State"] = 1;
        setQueue(q);
        const int id = q[0].value("task_id", -1);
        setStatusLine(0, QString::number(id));
        setStatusLine(1, QStringLiteral("STARTED"));
        return id;
    }

    int finish()
    {
        TJSON q = queue();
        if (q.empty() || q[0].value("State", 0) != 1)
            return -1;
        const int id = q[0].value("task_id", -1);
        q.erase(q.begin());
        setQueue(q);
        setStatusLine(1, QStringLiteral("ENDED"));
        addOrder(QStringLiteral("RefreshTask"), QString::number(id));
        return id;
    }

    int endRun(const QString &catalogue, const QString &taskId, const QString &kind, const QString &key)
    {
        const int archiveKind = kind == QLatin1String("zip") ? 1 : kind == QLatin1String("7z") ? 2 : 0;
        TSQLiteConnection cn;
        cn.Database = catalogue;
        SetConnection_Properties(&cn);
        cn.EncryptionKey = key;
        cn.Connect();
        QString error;
        int logId = 0;
        const TDateTime started = NowDT();
        const int id = EndServiceRun(&cn, taskId.toInt(), archiveKind, error, &logId);
        cn.Disconnect();
        if (id == 0)
            throw Failure{error};
        // The run's row as the running service shows it, before the run ends.
        if (hasBuffer(kKinds[0])) {
            QStringList lines = SplitTextLines(text(kKinds[0]));
            while (lines.size() < kIdleStatusLines)
                lines << QString();
            lines = lines.mid(0, kIdleStatusLines);
            lines[6] = QString::number(logId);
            lines[9] = QString::number(id);
            lines[10] = QString::number(started, 'g', 15);
            lines[12] = QStringLiteral("1");
            lines[14] = QStringLiteral("1");
            lines << QStringLiteral("Backup created: %1").arg(id);
            setText(kKinds[0], JoinTextLines(lines));
        }
        // As the service leaves it: the new backup is added to the list.
        addOrder(QStringLiteral("RefreshBackups"), taskId, QStringLiteral("#backup_id=") + QString::number(id));
        return id;
    }

    QString suffix_;
    qint64 size_;
    std::map<QString, std::unique_ptr<platform::SharedMemory>> buffers_;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: fake_service <suffix> [<size>]\n");
        return 2;
    }
    FakeService service(QString::fromLocal8Bit(argv[1]), argc > 2 ? QByteArray(argv[2]).toLongLong() : 1 << 20);
    std::string input;
    while (std::getline(std::cin, input)) {
        const QStringList args = QString::fromStdString(input).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (args.value(0) == QLatin1String("quit"))
            break;
        try {
            const QString payload = service.run(args);
            std::cout << (payload.isEmpty() ? std::string("OK") : "OK " + payload.toStdString()) << std::endl;
        } catch (const Failure &f) {
            std::cout << "ERR " << f.message.toStdString() << std::endl;
        } catch (const std::exception &e) { // a queue entry of an unexpected shape
            std::cout << "ERR " << e.what() << std::endl;
        }
    }
    std::cout << "OK" << std::endl;
    return 0;
}
