#include "foundation/files/ReplaceJournal.h"

#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/files/AtomicFileWriter.h"
#include "foundation/files/TempFiles.h"
#include "platform/DriveTable.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// A journal's lines, each host path percent-encoded (names may hold any
// byte but "/" and NUL):
//   D <folder>            temporary names of the journal may stand in folder
//   S <temporary> <target> a file that waits to take target's place
namespace {

const QByteArray kKeep("/");

QByteArray encoded(const QString &hostPath)
{
    return QFile::encodeName(hostPath).toPercentEncoding(kKeep);
}

QString decoded(const QByteArray &field)
{
    return QFile::decodeName(QByteArray::fromPercentEncoding(field));
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

QByteArray readAll(int fd)
{
    QByteArray bytes;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return bytes;
        bytes.append(buffer, n);
    }
}

QString prefixOf(const QString &id)
{
    return QLatin1String(kAtomicTempPrefix) + id + QLatin1Char('-');
}

// Puts a folder swapped out of a file's way back under its name; the new
// file that took the name (a failed entry: a folder was in its way) goes.
void putFolderBack(int dir, const QByteArray &temporary, const QString &folder, const QString &target)
{
    const QByteArray name = QFile::encodeName(target.mid(target.lastIndexOf(QLatin1Char('/')) + 1));
    bool back = ::renameat2(dir, temporary.constData(), dir, name.constData(), RENAME_NOREPLACE) == 0;
    struct stat st {};
    if (!back && errno == EEXIST && ::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISREG(st.st_mode)
        && ::renameat2(dir, temporary.constData(), dir, name.constData(), RENAME_EXCHANGE) == 0) {
        ::unlinkat(dir, temporary.constData(), 0);
        back = true;
    }
    TraceLog(back ? QStringLiteral("Restore clean-up: folder put back: ") + target
                  : QStringLiteral("<<< Restore clean-up: folder left under ") + folder + QLatin1Char('/')
                        + QFile::decodeName(temporary) + QStringLiteral(", its name is taken: ") + target);
}

// Removes the journal's temporary files in one folder and puts back the
// folders swapped out; false when the folder cannot be read now.
bool cleanFolder(const QString &folder, const QString &prefix, const QHash<QString, QString> &swaps)
{
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return errno == ENOENT || errno == ENOTDIR; // gone: nothing stands there
    QList<QByteArray> names;
    const QByteArray start = QFile::encodeName(prefix);
    if (DIR *list = ::fdopendir(::dup(dir))) {
        while (const dirent *e = ::readdir(list)) {
            const QByteArray name(e->d_name);
            if (name.startsWith(start) && name.endsWith(".tmp"))
                names << name;
        }
        ::closedir(list);
    }
    int removed = 0;
    for (const QByteArray &name : std::as_const(names)) {
        struct stat st {};
        if (::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const QString path = folder + QLatin1Char('/') + QFile::decodeName(name);
        if (!S_ISDIR(st.st_mode)) {
            removed += ::unlinkat(dir, name.constData(), 0) == 0;
        } else if (const auto swap = swaps.constFind(path); swap != swaps.cend()) {
            putFolderBack(dir, name, folder, *swap);
        } else {
            TraceLog(QStringLiteral("<<< Restore clean-up: no record of the folder ") + path);
        }
    }
    ::close(dir);
    if (removed > 0)
        TraceLog(QStringLiteral("Restore clean-up: %1 temporary files removed in ").arg(removed) + folder);
    return true;
}

// Cleans up after one journal that no process holds; true when it is done.
bool recoverJournal(int fd, const QString &id)
{
    QSet<QString> folders;
    QHash<QString, QString> swaps;
    for (const QByteArray &line : readAll(fd).split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 2 && fields[0] == "D") {
            folders.insert(decoded(fields[1]));
        } else if (fields.size() == 3 && fields[0] == "S") {
            const QString temporary = decoded(fields[1]);
            swaps.insert(temporary, decoded(fields[2]));
            folders.insert(temporary.left(temporary.lastIndexOf(QLatin1Char('/'))));
        }
    }
    bool done = true;
    for (const QString &folder : std::as_const(folders))
        done = cleanFolder(folder, prefixOf(id), swaps) && done;
    return done;
}

} // namespace

QString ReplaceJournalFolder()
{
    const QString work = GV.WorkPath.isEmpty() ? QString() : platform::ToHostPath(GV.WorkPath);
    return work.isEmpty() ? QString() : QDir::cleanPath(work) + QStringLiteral("/journals");
}

TReplaceJournal::TReplaceJournal()
{
    const QString folder = ReplaceJournalFolder();
    if (folder.isEmpty())
        return;
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    // The journal is locked before it takes its name: the lock tells the
    // clean-up that this batch still runs.
    int fd = -1;
    QString made;
    if (!CreateUniqueFile(folder, QString(), QStringLiteral(".new"), made, fd).isEmpty())
        return;
    const QByteArray madeName = QFile::encodeName(made);
    path_ = made.chopped(4) + QStringLiteral(".jnl");
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0
        || ::renameat2(AT_FDCWD, madeName.constData(), AT_FDCWD, QFile::encodeName(path_).constData(), RENAME_NOREPLACE)
               != 0) {
        ::close(fd);
        ::unlink(madeName.constData());
        path_.clear();
        return;
    }
    fd_ = fd;
    const QString name = path_.mid(path_.lastIndexOf(QLatin1Char('/')) + 1);
    prefix_ = prefixOf(name.chopped(4));
}

TReplaceJournal::~TReplaceJournal()
{
    if (fd_ < 0)
        return;
    ::unlink(QFile::encodeName(path_).constData());
    ::close(fd_);
}

void TReplaceJournal::append(const QByteArray &line)
{
    if (fd_ >= 0 && !writeAll(fd_, line)) {
        // a journal that cannot be written is given up: the batch goes on
        // with the writer's usual names
        TraceLog(QStringLiteral("<<< Restore journal not written: ") + path_);
        ::unlink(QFile::encodeName(path_).constData());
        ::close(fd_);
        fd_ = -1;
        prefix_.clear();
    }
}

void TReplaceJournal::NoteFolder(const QString &hostFolder)
{
    if (fd_ < 0 || folders_.contains(hostFolder))
        return;
    folders_.insert(hostFolder);
    append("D " + encoded(hostFolder) + '\n');
}

void TReplaceJournal::NoteSwap(const QString &temporary, const QString &target)
{
    if (fd_ >= 0)
        pending_ += "S " + encoded(temporary) + ' ' + encoded(target) + '\n';
}

void TReplaceJournal::Commit()
{
    if (fd_ < 0 || pending_.isEmpty())
        return;
    append(pending_);
    pending_.clear();
    if (fd_ >= 0)
        ::fdatasync(fd_);
}

void TReplaceJournal::Reset()
{
    pending_.clear();
    if (folders_.isEmpty())
        return; // nothing was written
    folders_.clear();
    if (fd_ >= 0 && ::ftruncate(fd_, 0) == 0)
        ::lseek(fd_, 0, SEEK_SET);
}

void RecoverInterruptedReplaces()
{
    const QString folder = ReplaceJournalFolder();
    if (folder.isEmpty())
        return;
    // (".new": a journal made by a batch killed before it took its name; empty)
    const QStringList journals =
        QDir(folder).entryList({QStringLiteral("*.jnl"), QStringLiteral("*.new")}, QDir::Files | QDir::Hidden);
    for (const QString &name : journals) {
        const QString path = folder + QLatin1Char('/') + name;
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        // a journal still locked belongs to a batch that runs
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && (name.endsWith(QLatin1String(".new")) || recoverJournal(fd, name.chopped(4))))
            ::unlink(QFile::encodeName(path).constData());
        ::close(fd);
    }
}
