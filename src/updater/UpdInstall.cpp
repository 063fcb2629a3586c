/*
 * Unpacks an archive into a staging folder and then swaps the staged files into the program
 * folder, with a way back. Unpack selects entries, and the reader's start and end events turn each
 * one into a staged file with its final target, collected in staged_. The caller looks at nErrors
 * and NewMainProgram before it calls Commit, which works through that list by renames. Replaced
 * files stay inside the staging folder, so Cleanup, which the destructor also calls, must not run
 * before Commit has returned.
 */
#include "updater/UpdInstall.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/files/ArchivePaths.h"
#include "foundation/files/DeleteOps.h"
#include "foundation/files/FileTimes.h"
#include "foundation/files/FolderOps.h"
#include "foundation/files/PathText.h"
#include "foundation/files/TempFiles.h"
#include "foundation/text/LDateTime.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Translate.h"
#include "platform/DriveTable.h"

#include <QDir>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The result is a temporary: constData() of it may be used only within the same full expression,
// as the calls below do.
QByteArray updHost(const QString &path) { return QFile::encodeName(platform::ToHostPath(path)); }

QString updRenameError(const QString &from, const QString &to)
{
    // rename works only within one file system and replaces an existing target file in a single
    // step, which rollBack uses to put an old file over a new one.
    if (::rename(updHost(from).constData(), updHost(to).constData()) == 0)
        return {};
    return QStringLiteral("Unable to move \"%1\" to \"%2\": %3").arg(from, to, QString::fromLocal8Bit(std::strerror(errno)));
}

// The folders of the chain up to path that do not exist yet, deepest last.
QStringList updMissingFolders(const QString &path)
{
    QStringList missing;
    // With only "C:\App" present, "C:\App\a\b\" gives "C:\App\a", "C:\App\a\b". The walk stops at
    // the first existing folder, or where going up no longer changes the path, which would
    // otherwise loop forever.
    for (QString f = DeleteSlesh(path); !f.isEmpty() && !QFileInfo::exists(platform::ToHostPath(f));) {
        missing.prepend(f);
        const QString up = DeleteSlesh(ExtractFilePath(f));
        if (up == f)
            break;
        f = up;
    }
    return missing;
}

} // namespace

bool IsNeverReplacedName(const QString &fileName)
{
    static const QStringList names = {QStringLiteral("Updater.exe"), QStringLiteral("Updater"),
                                      QStringLiteral("sqlite3.dll"), QStringLiteral("libeay32.dll"),
                                      QStringLiteral("ssleay32.dll")};
    return names.contains(fileName);
}

QString SkipReasonText(TSkipReason reason, const QString &target)
{
    switch (reason) {
    case srBadPassword: return {};
    case srNoOverwrite: return QStringLiteral("srNoOverwrite");
    case srFileOpenError: return QStringLiteral("srFileOpenError");
    case srCreateError:
        return QStringLiteral("srCreateError. You probably do not have enough write permissions on the \"%1\" folder.")
            .arg(ExtractFilePath(target));
    case srExcludeList: return QStringLiteral("srExcludeList");
    case srArchiveBitNotSet: return QStringLiteral("srArchiveBitNotSet");
    case srNoFileToFreshen: return QStringLiteral("srNoFileToFreshen");
    case srSkippedInStartZip: return QStringLiteral("srSkippedInStartZip");
    case srUnknownMethod: return QStringLiteral("srUnknownMethod");
    }
    // Reached only by a value outside the enumerators; without a default label the compiler can
    // warn when a new one has no case.
    return {};
}

TUpdInstaller::TUpdInstaller(const QString &curPath, const QString &appName, const QString &archive)
    : curPath_(curPath), appName_(appName), archive_(archive)
{
}

TUpdInstaller::~TUpdInstaller() { Cleanup(); }

QString TUpdInstaller::relativeName(const QString &storedName) const
{
    QString name = storedName;
    // With the product name "App", the stored name "App\lang\a.txt" becomes "lang\a.txt", so an
    // archive packed with or without that top folder lands in the same place.
    name.replace(appName_ + QLatin1Char('\\'), QString());
    return name;
}

QString TUpdInstaller::TargetOf(const QString &storedName, QString &error) const
{
    // An absolute name is unsafe in an update, not a name to be made relative.
    if (IsAnchoredEntryName(storedName)) {
        error = QStringLiteral("the name \"%1\" is an absolute path").arg(storedName);
        return {};
    }
    return ContainedTargetPath(DeleteSlesh(curPath_), relativeName(storedName), error);
}

void TUpdInstaller::Unpack()
{
    QString hostStaging;
    if (const QString err = CreateUniqueFolder(curPath_, QStringLiteral(".update-"), hostStaging); !err.isEmpty())
        throw QKError(QStringLiteral("Unable to create the staging folder in \"%1\": %2").arg(curPath_, err));
    staging_ = platform::FromHostPath(hostStaging);
    // Both forms are stored before the archive is read, so Cleanup can remove the folder even when
    // the reader throws.
    hostStaging_ = hostStaging;

    WasAdded = 0;
    Updated = 0;
    zip_ = std::make_unique<TVCLUnZip>();
    zip_->SetZipName(archive_);
    zip_->ReadZip();
    TraceLog(QStringLiteral("VCLUnzip.Count=%1").arg(zip_->GetCount()));
    zip_->OverwriteMode = Always;
    zip_->SetDestDir(staging_);
    zip_->OnStartUnZip = [this](TVCLUnZip *z, int i, QString &f, bool &skip) { VCLUnZipStartUnZip(z, i, f, skip); };
    zip_->OnEndUnZip = [this](TVCLUnZip *z, int i, const QString &f) { VCLUnZipEndUnZip(z, i, f); };
    zip_->OnSkippingFile = [this](TVCLUnZip *z, TSkipReason r, const QString &f, int i, bool &retry) {
        VCLUnZipSkippingFile(z, r, f, i, retry);
    };
    zip_->ClearSelected();

    int chosen = 0;
    for (int i = 0; i < zip_->GetCount(); ++i) {
        const QString fileName = zip_->GetFilename(i);
        if (fileName.isEmpty()) // a folder: made with the files in it
            continue;
        QString error;
        const QString target = TargetOf(zip_->GetFullname(i), error);
        // An entry without a valid target is not dropped here. It stays selectable, so the start
        // event counts it as an error and the whole update is refused.
        if (!target.isEmpty()) {
            const TDateTime targetTime = GetFileDT(target, kFileDT_LastWrite);
            if (targetTime != 0) {
                const QString entryText = LDateTimeToStr(false, zip_->GetDateTime(i));
                const QString targetText = LDateTimeToStr(false, targetTime);
                // The times are compared as formatted text, so a difference that the text does not
                // show counts as equal and the file is left alone.
                if (entryText == targetText) {
                    TraceLog(QStringLiteral("Updater: SKIPPED: %1, InArchiveFileDT=%2, DestFileDT=%3")
                                 .arg(target, entryText, targetText));
                    continue;
                }
            }
        }
        if (IsNeverReplacedName(fileName))
            continue;
        // chosen by index, not by a name mask: names may hold mask characters
        zip_->SetSelected(i, true);
        ++chosen;
    }
    TraceLog(QStringLiteral("VCLUnZip.FilesList.Count=%1").arg(chosen));
    nErrors = 0;
    if (chosen > 0)
        zip_->UnZipSelected();
}

void TUpdInstaller::VCLUnZipStartUnZip(TVCLUnZip *zip, int index, QString &fName, bool &skip)
{
    QString error;
    // The target is remembered for the end event, which receives only the staged path. It is
    // worked out anew from the stored name, as Unpack keeps no list of targets.
    currentTarget_ = TargetOf(zip->GetFullname(index), error);
    if (currentTarget_.isEmpty()) {
        ++nErrors;
        if (Memo)
            Memo({QStringLiteral("Error: ") + Format(QStringLiteral("Unable to extract the file \"%s\"."), zip->GetFullname(index))
                      + QLatin1Char(' ') + error,
                  TMemoColour::Red});
        skip = true;
        return;
    }
    // the same relative place inside the staging folder
    fName = ContainedTargetPath(staging_, relativeName(zip->GetFullname(index)), error);
    QString ignored;
    MyForceDirectories(ExtractFilePath(fName), ignored);
    // Looks at the installed file, not the staged one; it decides whether the entry counts as
    // updated or added.
    IsExistsCurFile = QFileInfo::exists(platform::ToHostPath(currentTarget_));
}

void TUpdInstaller::VCLUnZipEndUnZip(TVCLUnZip *zip, int index, const QString &fName)
{
    // a Unix entry keeps its permission bits (not the set-id and sticky bits)
    const quint32 unixMode = zip->GetExternalFileAttributes(index) >> 16;
    // The upper 16 bits hold a Unix mode: 0104755 (octal) is a regular file and is set to 0755. An
    // entry whose upper bits are zero has no file type and keeps the mode it was created with.
    if ((unixMode & S_IFMT) == S_IFREG)
        ::chmod(updHost(fName).constData(), unixMode & 0777);
    // Only entries that reach the end event are listed, and Commit moves nothing that is not
    // listed.
    staged_.append({fName, currentTarget_, IsExistsCurFile});
    TMemoLine line;
    if (IsExistsCurFile) {
        ++Updated;
        line.Text = Tr(QStringLiteral("[325]Обновлено")) + QStringLiteral(": ") + currentTarget_;
    } else {
        ++WasAdded;
        line.Text = Tr(QStringLiteral("[92]Добавлено")) + QStringLiteral(": ") + currentTarget_;
    }
    if (Memo)
        Memo(line);
}

void TUpdInstaller::VCLUnZipSkippingFile(TVCLUnZip *, TSkipReason reason, const QString &fName, int, bool &retry)
{
    ++nErrors;
    // Without a retry the entry stays unextracted; the raised nErrors is what makes the caller
    // give up before Commit.
    retry = false;
    if (Memo)
        Memo({QStringLiteral("Error: ") + Format(QStringLiteral("Unable to extract the file \"%s\"."), fName)
                  + QLatin1Char(' ') + SkipReasonText(reason, fName),
              TMemoColour::Red});
}

QString TUpdInstaller::NewMainProgram() const
{
    // Call this before Commit: afterwards the staged path returned here no longer exists, because
    // the file has been moved to its target.
    const QString installed = curPath_ + QStringLiteral("VarnokBackup");
    for (const Staged &s : staged_)
        if (s.target == installed)
            return s.staged;
    return installed;
}

QString TUpdInstaller::Commit()
{
    QList<Moved> moved;
    QStringList createdFolders;
    const QString keptFolder = staging_ + QStringLiteral("\\.replaced");
    QString error;
    MyForceDirectories(keptFolder, error);
    if (!error.isEmpty())
        return error;
    for (int i = 0; i < staged_.size(); ++i) {
        const Staged &s = staged_.at(i);
        const QStringList missing = updMissingFolders(ExtractFilePath(s.target));
        if (!missing.isEmpty()) {
            MyForceDirectories(missing.last(), error);
            // Recorded before the error is tested, so a chain that was made only in part is
            // removed as well.
            createdFolders += missing;
            if (!error.isEmpty())
                break;
        }
        Moved m{s.target, QString()};
        if (QFileInfo::exists(platform::ToHostPath(s.target))) {
            // Named by list index, because files from different folders may share a name and all
            // go into this one folder.
            m.kept = keptFolder + QStringLiteral("\\%1").arg(i);
            if (error = updRenameError(s.target, m.kept); !error.isEmpty())
                break;
        }
        error = updRenameError(s.staged, s.target);
        // Recorded even when the second rename failed: by then the old file may already be set
        // aside, and rollBack must bring it back. When the first rename fails, nothing of this
        // entry has moved and the loop ends before this line.
        moved.append(m);
        if (!error.isEmpty())
            break;
    }
    if (!error.isEmpty())
        rollBack(moved, createdFolders);
    return error;
}

void TUpdInstaller::rollBack(const QList<Moved> &moved, const QStringList &createdFolders)
{
    // Undone in reverse order. An entry without a kept file was new and is deleted; otherwise the
    // old file is renamed over the new one. A failure is traced and the remaining entries are
    // still restored.
    for (auto it = moved.crbegin(); it != moved.crend(); ++it) {
        if (it->kept.isEmpty()) {
            ::unlink(updHost(it->target).constData());
        } else if (const QString err = updRenameError(it->kept, it->target); !err.isEmpty()) {
            TraceLog(QStringLiteral("<<< Updater: rollback: ") + err);
        }
    }
    // Deepest folder first, as rmdir removes only empty folders; one that holds anything else
    // stays.
    for (auto it = createdFolders.crbegin(); it != createdFolders.crend(); ++it)
        ::rmdir(updHost(*it).constData());
}

void TUpdInstaller::Cleanup()
{
    // The reader goes before the folder it unpacked into. The fields cleared at the end make a
    // second call, such as the destructor's, do nothing.
    zip_.reset();
    // Only the folder this installer made goes, by the host path that made
    // it, and only while the drive table still maps it where it was made
    // (a volume gone since may have left its folder to something else).
    if (!hostStaging_.isEmpty() && platform::FromHostPath(hostStaging_) != staging_) {
        TraceLog(QStringLiteral("<<< Updater: the staging folder is no longer where it was made, left: ") + hostStaging_);
    } else if (!hostStaging_.isEmpty()) {
        if (const QString error = RemoveFolderTree(hostStaging_); !error.isEmpty())
            TraceLog(QStringLiteral("<<< Updater: ") + error);
    }
    hostStaging_.clear();
    staging_.clear();
    staged_.clear();
}
