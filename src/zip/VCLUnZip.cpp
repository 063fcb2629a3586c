// The reader's settings, entry accessors, multi-part sets, and the points
// where it lets the caller's events run.
#include "zip/VCLUnZip.h"
#include "zip/SortedZip.h"
#include "zip/ZipAesKeys.h"
#include "zip/ZipCodePages.h"
#include "zip/ZipErrors.h"
#include "zip/ZipFileOps.h"

#include "foundation/diagnostics/InstallSettings.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/files/AtomicFileWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>

// Gives the entry decoder and the input readers access to the archive through its owner. Stream()
// looks the stream up at every call because SwapDisk replaces the object: a reference kept across
// OpenNextPart would dangle.
class TVCLUnZip::Source : public IZipArchiveSource {
public:
    explicit Source(TVCLUnZip &zip) : zip_(zip) {}
    TStream &Stream() override { return zip_.archive(); }
    bool IsMultiPart() const override { return zip_.isMultiPart(); }
    // curDisk_ counts from 0 and SwapDisk from 1, hence + 2: from curDisk_ 0 this opens part 2.
    // Past the last part SwapDisk throws EFatalUnzipError.
    void OpenNextPart() override { zip_.SwapDisk(zip_.curDisk_ + 2); }
    void YieldProcess() override { zip_.YieldProcess(); }

private:
    TVCLUnZip &zip_;
};

int &TVCLUnZip::PauseSleepMs()
{
    // One value shared by all readers; a caller changes it through the returned reference.
    static int ms = 1000;
    return ms;
}

TVCLUnZip::TVCLUnZip() : source_(std::make_unique<Source>(*this))
{
    TZipCodePages::SetCurrent(InstallSetting(QStringLiteral("ZipOemCodePage"), QStringLiteral("CP866")),
                              InstallSetting(QStringLiteral("ZipAnsiCodePage"), QStringLiteral("CP1251")));
}

// Defined after Source because a unique_ptr can delete only a complete type.
TVCLUnZip::~TVCLUnZip() = default;

TStream &TVCLUnZip::archive()
{
    // Also reached when SwapDisk closed one part and failed to open the next.
    if (!zipStream_)
        throw EFileOpenFailed(QStringLiteral("Cannot open file \"%1\".").arg(zipName_));
    return *zipStream_;
}

// ---------------------------------------------------------------- settings

void TVCLUnZip::SetZipName(const QString &name)
{
    QString newName = name;
    // A trailing "?" asks the caller, with the rest of the name as the suggestion. A refusal
    // throws before any state changes, so the previous archive stays set.
    if (newName.endsWith(QLatin1Char('?'))) {
        newName.chop(1);
        if (!OnAskZipName || !OnAskZipName(this, newName))
            throw EUserCanceled(ZipResString(zmCanceledZipName));
    }
    if (SameTextAscii(newName, zipName_))
        return;
    // A new archive: its directory and stream go; the kind of set
    // (MultiMode) stays as the caller gave it.
    dropDirectory();
    zipName_ = newName;
    const QString file = ExtractFileName(newName);
    // Cut at the first dot of the file name, not the last: "set.part.zip" gives "set".
    // splitPartName builds the part names on this.
    const int dot = file.indexOf(QLatin1Char('.'));
    zipNameNoExt_ = ExtractFilePath(newName) + (dot < 0 ? file : file.left(dot));
}

void TVCLUnZip::SetDestDir(const QString &folder)
{
    QString dir = folder;
    if (dir == QLatin1String("?")) {
        dir = destDir_;
        if (!OnAskDestDir || !OnAskDestDir(this, dir))
            throw EUserCanceled(ZipResString(zmCanceledDestDir));
    }
    // Trailing backslashes go, but a lone "\" and a drive root stay: "C:\out\" becomes "C:\out",
    // while "C:\" is kept, since "C:" would mean the drive's current folder.
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('\\')) && !dir.endsWith(QLatin1String(":\\")))
        dir.chop(1);
    destDir_ = dir;
}

// ---------------------------------------------------------------- opening

void TVCLUnZip::OpenZip()
{
    if (!zipStream_)
        zipStream_ = TLFNFileStream::CreateFile(zipName_, BufferedStreamSize, false, fmOpenReadShareDenyWrite);
    // The directory is read again when the file's date differs from zipDate_, so a kept directory
    // is not used for a changed archive.
    if (!files_ || FileAge(zipName_) != zipDate_)
        GetFileInfo();
}

void TVCLUnZip::CloseZip()
{
    // UnZipFiles sets KeepZipOpen for its run, so the stream survives calls made here meanwhile.
    // The directory is kept in either case.
    if (!KeepZipOpen)
        zipStream_.reset();
}

void TVCLUnZip::dropDirectory()
{
    // The view and sortfiles_ point to entries that files_ owns, so they must not outlive it. The
    // selection flags live in those entries, hence the count returns to 0.
    sortedView_.reset();
    sortfiles_ = nullptr;
    files_.reset();
    selectedCount_ = 0;
    ecrec_ = TEndCentral{};
    entryCount_ = 0;
    zipStream_.reset();
    fromScan_ = false;
    improperZip_ = false;
}

void TVCLUnZip::ClearZip()
{
    dropDirectory();
    curDisk_ = 0;
    numDisks_ = 1;
    MultiMode = mmNone;
    zipDate_ = QDateTime();
    zipName_.clear();
    zipNameNoExt_.clear();
}

void TVCLUnZip::ReadZip()
{
    cancel_ = false;
    improperZip_ = false;
    OperationGuard guard(*this);
    try {
        OpenZip();
    } catch (const EIncompleteZip &) {
        // Closed so that the second OpenZip opens the file afresh. If the archive is still
        // incomplete, the exception leaves with zipName_ kept, and the caller can try again.
        zipStream_.reset();
        if (!OnInCompleteZip)
            throw; // an incomplete archive is an error, not an archive without entries
        try {
            OpenZip();
        } catch (const EIncompleteZip &) {
            zipStream_.reset();
            throw;
        } catch (...) {
            ClearZip();
            throw;
        }
    } catch (...) {
        // Other errors forget the archive altogether, its name and MultiMode included. Exceptions
        // rethrown by the handler above do not pass through here.
        ClearZip();
        throw;
    }
}

// ---------------------------------------------------------------- multi-part sets

QString TVCLUnZip::splitPartName(int part) const
{
    // The test for the last part comes first, so the one part of a single-part set is spLast. With
    // three parts and no handler, the names outside bmClassic are set.z01, set.z02 and set.zip;
    // bmClassic gives set.001 to set.003.
    const TSplitPartType type = part == numDisks_ ? spLast : part == 1 ? spFirst : spMiddle;
    if (OnFileNameForSplitPart) {
        QString name = zipNameNoExt_;
        OnFileNameForSplitPart(const_cast<TVCLUnZip *>(this), name, part, type);
        return name;
    }
    if (BlockMode == bmClassic)
        return zipNameNoExt_ + QStringLiteral(".%1").arg(part, 3, 10, QLatin1Char('0'));
    return type == spLast ? zipNameNoExt_ + QStringLiteral(".zip")
                          : zipNameNoExt_ + QStringLiteral(".z%1").arg(part, 2, 10, QLatin1Char('0'));
}

QString TVCLUnZip::askForDisk(int part)
{
    QString name = zipName_;
    // Asks until the named file exists; an empty name gives up. With no handler at all
    // DoHandleMessage answers zidCancel, so the loop cannot run forever.
    for (;;) {
        if (OnGetNextDisk) {
            OnGetNextDisk(this, part, name);
        } else {
            const QString text = ZipResString(zmInsertDisk) + QString::number(part) + ZipResString(zmOfMultiDiskSet);
            if (DoHandleMessage(zmInsertDisk, text, QString(), zmbOkCancel | zmbIconQuestion) != zidOk)
                name.clear();
        }
        if (name.isEmpty())
            throw EUserCanceled(QStringLiteral("User canceled loading new disk."));
        // The volume label must end in the part number as three digits, "002" for part 2;
        // otherwise the disk is asked for again.
        if (CheckDiskLabels && GetVolumeLabel(name.left(3)).right(3) != QStringLiteral("%1").arg(part, 3, 10, QLatin1Char('0')))
            continue;
        if (FileExists(name))
            return name;
    }
}

void TVCLUnZip::SwapDisk(int part)
{
    // part counts from 1. A number out of range throws while the current part is still open.
    if (part < 1 || part > numDisks_)
        throw EFatalUnzipError(ZipResString(zmPrematureEnd));
    zipStream_.reset();
    const QString name = MultiMode == mmSpan ? askForDisk(part) : splitPartName(part);
    zipStream_ = TLFNFileStream::CreateFile(name, BufferedStreamSize, false, fmOpenReadShareDenyNone);
    curDisk_ = part - 1;
    // Date and name follow the open part, so OpenZip does not take the swap for a changed archive
    // and read the directory again. zipNameNoExt_ stays, as later part names need it.
    zipDate_ = FileAge(name);
    zipName_ = name;
}

// ---------------------------------------------------------------- caller's events

void TVCLUnZip::CancelTheOperation()
{
    cancel_ = true;
    // Ends the waiting loop in YieldProcess, which then sees cancel_ and throws.
    pause_ = false;
}

void TVCLUnZip::PauseTheOperation()
{
    pause_ = true;
    cancel_ = false;
}

void TVCLUnZip::RestartTheOperation()
{
    pause_ = false;
}

void TVCLUnZip::YieldProcess()
{
    if (!DoProcessMessages)
        return;
    // the event loop runs every few milliseconds, not for every block of
    // every entry: small entries would spend much of their time there
    constexpr qint64 kEventPollIntervalMs = 5;
    // A pending pause or cancel skips the interval and is acted on at once.
    if (!pause_ && !cancel_ && lastPoll_.isValid() && lastPoll_.elapsed() < kEventPollIntervalMs)
        return;
    lastPoll_.start();
    QCoreApplication *app = QCoreApplication::instance();
    const bool onAppThread = app && app->thread() == QThread::currentThread();
    if (onAppThread)
        QCoreApplication::processEvents();
    // On the application thread events must run here, or a click that restarts or cancels would
    // never arrive. On another thread the loop just watches the flags, so a change may take one
    // sleep, 1000 ms by default, to be noticed.
    while (pause_) {
        QThread::msleep(ulong(PauseSleepMs()));
        if (onAppThread)
            QCoreApplication::processEvents();
    }
    if (cancel_) {
        // Cleared before the throw so that one cancel ends one operation.
        cancel_ = false;
        throw EUserCanceled(ZipResString(zmUserAborted));
    }
}

int TVCLUnZip::DoHandleMessage(int id, const QString &text, const QString &caption, quint32 flags)
{
    // without a handler nobody is asked: the answer is the cautious button
    int answer = (flags & zmbYesNo) == zmbYesNo ? zidNo : (flags & zmbOkCancel) ? zidCancel : zidOk;
    // The handler starts from the cautious answer, which stands if it sets none.
    if (OnHandleMessage)
        OnHandleMessage(this, id, text, caption, flags, answer);
    else
        TraceLog(QStringLiteral("ZIP: %1 %2").arg(caption, text));
    return answer;
}

// ---------------------------------------------------------------- entries

TZipHeaderInfo &TVCLUnZip::entryAt(int index) const
{
    // An index counts in the current sort order, so it may mean another entry after Sort. With no
    // directory loaded any index throws.
    if (!sortfiles_ || index < 0 || index >= sortfiles_->Count())
        throw EEntryListError(ZipResString(zmIndexOutOfRange).replace(QLatin1String("%d"), QString::number(index)));
    return *sortfiles_->Item(index);
}

void TVCLUnZip::buildSortedView()
{
    sortedView_.reset();
    sortfiles_ = files_.get();
    if (!files_ || sortMode_ == ByNone)
        return;
    // dupAccept keeps entries with equal keys, so the view has as many as files_; without
    // ownership, dropping the view frees none of them.
    sortedView_ = std::make_unique<TSortedZip>(sortMode_, dupAccept, false);
    for (int i = 0; i < files_->Count(); ++i)
        sortedView_->AddObject(files_->Item(i));
    sortfiles_ = sortedView_.get();
}

void TVCLUnZip::Sort(TZipSortMode mode)
{
    // Before a directory is read this just records the mode.
    sortMode_ = mode;
    buildSortedView();
}

int TVCLUnZip::GetCount() const
{
    return sortfiles_ ? sortfiles_->Count() : 0;
}

QString TVCLUnZip::GetFilename(int index) const { return entryAt(index).filename; }
QString TVCLUnZip::GetPathname(int index) const { return entryAt(index).directory; }
QString TVCLUnZip::GetFullname(int index) const { return entryAt(index).FullName(); }
qint64 TVCLUnZip::GetUnCompressedSize(int index) const { return qint64(entryAt(index).UncompressedSize()); }
qint64 TVCLUnZip::GetCompressedSize(int index) const { return qint64(entryAt(index).CompressedSize()); }
quint32 TVCLUnZip::GetCrc(int index) const { return entryAt(index).crc32; }
quint32 TVCLUnZip::GetExternalFileAttributes(int index) const { return entryAt(index).external_file_attributes; }
bool TVCLUnZip::GetIsEncrypted(int index) const { return entryAt(index).IsEncrypted(); }
TEncryptStrength TVCLUnZip::GetEncryptionStrength(int index) const { return entryAt(index).EncryptionStrength; }
int TVCLUnZip::GetCompressMethod(int index) const { return entryAt(index).compression_method; }
QString TVCLUnZip::GetCompressMethodStr(int index) const { return ::GetCompressMethodStr(GetCompressMethod(index)); }
int TVCLUnZip::GetDiskNo(int index) const { return int(entryAt(index).DiskNumberStart()) + 1; }
bool TVCLUnZip::GetSelected(int index) const { return entryAt(index).Selected; }

TDateTime TVCLUnZip::GetDateTime(int index) const
{
    const QDateTime dt = DosDateTimeToQDateTime(entryAt(index).last_mod_file_date_time);
    // An invalid stored date is reported as the current time.
    return dt.isValid() ? FromQDateTime(dt) : NowDT();
}

void TVCLUnZip::SetSelected(int index, bool selected)
{
    TZipHeaderInfo &e = entryAt(index);
    // Counts real changes only, so selecting an entry twice adds 1. The flag is in the shared
    // entry and survives a new sort.
    if (e.Selected != selected)
        selectedCount_ += selected ? 1 : -1;
    e.Selected = selected;
}

void TVCLUnZip::ClearSelected()
{
    for (int i = 0; i < GetCount(); ++i)
        entryAt(i).Selected = false;
    selectedCount_ = 0;
}

bool TVCLUnZip::GetIsZip64() const
{
    // 0xFFFFFFFF and 0xFFFF are the largest values of the plain end record's fields and mark ZIP64
    // there, so reaching them is enough: 65535 entries count as ZIP64, 65534 do not by themselves.
    return ecrec_.DirectoryOffset() >= 0xFFFFFFFFull || entryCount_ >= 0xFFFF || (files_ && files_->IsZip64());
}
