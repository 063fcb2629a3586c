/*
 * Runs programs for the tests, some of them under another user id, and sets owners and modes so
 * that such a run can reach its files. RunAsNobody goes through RunTool with its own copy of the
 * helper; GiveToNobody hands a tree over and then has OpenPathForOthers open the folders above it.
 * The fixture points the global trace file name into its temporary folder for the length of a test
 * and then puts the old name back.
 */
#include "support/FileOpsSupport.h"

#include "foundation/diagnostics/GlobalVariables.h"
#include "platform/DriveTable.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <sys/stat.h>
#include <unistd.h>

QString Prog(const QString &host) { return platform::FromHostPath(host); }

bool CanRunAsNobody() { return ::geteuid() == 0 && QFileInfo::exists(QStringLiteral("/usr/bin/setpriv")); }

QString RunTool(const QString &program, const QStringList &args, int *exitCode)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(60000);
    // A crashed program gives -1, so it can't be taken for one that ended with code 0.
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAll());
}

QString RunAsNobody(const QStringList &args)
{
    // A copy in a folder of its own that others may enter: the build tree
    // need not be open to them.
    static const TestDir copyDir;
    const QString helper = copyDir.file(QStringLiteral("file_ops_helper"));
    // copyDir is static, so the first call makes the copy and later calls in this process reuse
    // it.
    if (!QFileInfo::exists(helper)) {
        QFile::copy(TestBinDir() + QStringLiteral("/file_ops_helper"), helper);
        ::chmod(QFile::encodeName(copyDir.path()).constData(), 0755);
        ::chmod(QFile::encodeName(helper).constData(), 0755);
    }
    int code = 0;
    const QString out = RunTool(QStringLiteral("setpriv"),
                                QStringList{QStringLiteral("--reuid=%1").arg(kNobody), QStringLiteral("--regid=%1").arg(kNobody),
                                            QStringLiteral("--clear-groups"), helper}
                                    + args,
                                &code);
    // A non-zero exit marks the test as failed, with the output as the message, but the caller
    // still gets that output.
    EXPECT_EQ(code, 0) << out.toStdString();
    return out.trimmed();
}

void GiveToNobody(const QString &path)
{
    ::lchown(QFile::encodeName(path).constData(), kNobody, kNobody);
    // Hidden and System bring in dot files and broken links; lchown changes a link itself, not its
    // target.
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        ::lchown(QFile::encodeName(it.next()).constData(), kNobody, kNobody);
    OpenPathForOthers(QFileInfo(path).absolutePath());
}

void OpenPathForOthers(const QString &path)
{
    // Every folder above must let others pass (o+x); nothing else changes.
    for (QString p = QFileInfo(path).absoluteFilePath(); p != QLatin1String("/"); p = QFileInfo(p).absolutePath()) {
        // Adds one bit and keeps the rest: a folder with mode 0700 becomes 0701, so others can
        // pass through but not list it. The loop stops before the root folder.
        struct stat st;
        if (::stat(QFile::encodeName(p).constData(), &st) == 0 && S_ISDIR(st.st_mode) && !(st.st_mode & S_IXOTH))
            ::chmod(QFile::encodeName(p).constData(), (st.st_mode & 07777) | S_IXOTH);
    }
}

bool Exists(const QString &host)
{
    // lstat doesn't follow links, so a dangling link counts as existing.
    struct stat st;
    return ::lstat(QFile::encodeName(host).constData(), &st) == 0;
}

void FolderTest::SetUp()
{
    savedTrace_ = GV.TraceLogFileName;
    GV.TraceLogFileName = dir_.file(QStringLiteral("trace.log"));
}

void FolderTest::TearDown() { GV.TraceLogFileName = savedTrace_; }

QString FolderTest::mkdir(const QString &name) const
{
    QDir().mkpath(dir_.file(name));
    return dir_.file(name);
}

QStringList FolderTest::traceLines() const
{
    // Trimming drops the last CR LF, which would otherwise add an empty entry at the end of the
    // list.
    const QString text = QString::fromUtf8(dir_.read(QStringLiteral("trace.log"))).trimmed();
    return text.isEmpty() ? QStringList() : text.split(QStringLiteral("\r\n"));
}
