// Extraction: selecting entries, placing each one inside the destination
// folder, the password, overwrite and create steps, decoding into a
// temporary file, and the checks before it takes the entry's name.
#include "zip/SortedZip.h"
#include "zip/VCLUnZip.h"
#include "zip/ZipAesKeys.h"
#include "zip/ZipCodePages.h"
#include "zip/ZipErrors.h"
#include "zip/ZipFileOps.h"

#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/files/ArchivePaths.h"
#include "foundation/files/AtomicFileWriter.h"

#include "platform/DriveTable.h"

#include <QDir>
#include <cerrno>

namespace {

constexpr quint32 kReadOnlyAttribute = 0x01;

// Decodes the entry into target; false when its data are corrupt.
bool decodeInto(TZipEntryDecoder &decoder, TStream *target, const std::function<void(qint64)> &progress,
                const TZipMessageRoutine &showMessage, TZipEntryDecoder::Result &result)
{
    decoder.OnMessage = showMessage;
    try {
        result = decoder.Decode(target, progress);
        return true;
    } catch (const EBiggerThanUncompressed &) {
        return false;
    } catch (const EZCompressionError &) {
        return false; // corrupt data fail this entry only
    }
}

} // namespace

int TVCLUnZip::UnZip()
{
    if (destDir_ == QLatin1String("?"))
        return 0;
    OperationGuard guard(*this);
    cancel_ = false;
    try {
        ReadZip();
        OpenZip();
        return UnZipFiles(false);
    } catch (...) {
        FilesList.clear();
        throw;
    }
}

int TVCLUnZip::UnZipSelected()
{
    OperationGuard guard(*this);
    cancel_ = false;
    try {
        OpenZip();
        return UnZipFiles(true);
    } catch (...) {
        FilesList.clear();
        throw;
    }
}

int TVCLUnZip::UnZipFiles(bool selectedOnly)
{
    operationMode_ = omUnZip;
    cancel_ = false;
    struct Restore {
        TVCLUnZip &z;
        bool keepOpen;
        TZipSortMode mode;
        ~Restore()
        {
            z.FilesList.clear();
            z.aesKeys_.reset();
            z.targetFolder_.reset();
            if (z.sortMode_ != mode)
                z.Sort(mode);
            z.KeepZipOpen = keepOpen;
        }
    } restore{*this, KeepZipOpen, sortMode_};
    KeepZipOpen = true;

    if (!destDir_.isEmpty() && !TestMode && !DirectoryExists(destDir_))
        ForceDirectories(destDir_);
    lastFolder_.clear();
    unknownMethodsShown_.clear();
    targetFolder_ = std::make_unique<AtomicWriterFolder>();
    dateSecs_.clear();
    if (isMultiPart() && sortMode_ != ByNone)
        Sort(ByNone); // archive order visits the parts in turn

    std::vector<int> selected;
    totalUncompressedSize_ = 0;
    totalBytesDone_ = 0;
    for (int i = 0; i < GetCount(); ++i) {
        YieldProcess();
        TZipHeaderInfo &e = entryAt(i);
        bool take = false;
        if (selectedOnly) {
            take = e.Selected;
            if (e.Selected)
                SetSelected(i, false);
        } else if (DoAll) {
            take = true;
        } else {
            for (const QString &mask : FilesList) {
                if (IsMatch(mask, e.FullName())) {
                    take = true;
                    break;
                }
            }
        }
        if (e.filename.isEmpty() && !RecreateDirs)
            take = false; // a folder entry takes part only when folders are recreated
        if (take) {
            selected.push_back(i);
            totalUncompressedSize_ += qint64(e.UncompressedSize());
        }
    }
    filesToDo_ = int(selected.size());
    startAesKeyPrefetch(selected);
    bool stopNow = false;
    if (OnStartUnZipInfo)
        OnStartUnZipInfo(this, int(selected.size()), totalUncompressedSize_, stopNow);
    int extracted = 0;
    if (!selected.empty() && !stopNow) {
        for (const int index : selected) {
            while (Do_Unzip(index, extracted)) {
            }
        }
    }
    if (OnUnZipComplete)
        OnUnZipComplete(this, extracted);
    return extracted;
}

QString TVCLUnZip::GetFullPath(const TZipHeaderInfo &entry, QString &error) const
{
    QString folder;
    if (RecreateDirs && !entry.directory.isEmpty()) {
        folder = entry.directory;
        if (!RootDir.isEmpty() && StartsWithTextAscii(folder, RootDir))
            folder = folder.mid(RootDir.size());
    }
    QString dest = destDir_;
    if (dest.isEmpty())
        dest = platform::FromHostPath(QDir::currentPath());
    return ContainedTargetPath(dest, folder + entry.filename, error);
}

bool TVCLUnZip::reportSkip(TSkipReason reason, const QString &fName, int index, const QString &why)
{
    skipReasonText_ = why;
    if (!why.isEmpty())
        TraceLog(QStringLiteral("ZIP: \"%1\" not extracted: %2").arg(fName, why));
    bool retry = false;
    if (OnSkippingFile)
        OnSkippingFile(this, reason, fName, index, retry);
    return retry;
}

void TVCLUnZip::Skip_Rest(const TZipHeaderInfo &entry)
{
    totalUncompressedSize_ -= qint64(entry.UncompressedSize());
    --filesToDo_;
}

bool TVCLUnZip::positionAtData(const TZipHeaderInfo &entry)
{
    if (isMultiPart() && int(entry.DiskNumberStart()) != curDisk_)
        SwapDisk(int(entry.DiskNumberStart()) + 1);
    archive().Seek(qint64(std::min<quint64>(entry.RelativeOffset(), quint64(INT64_MAX))), soBeginning);
    // the local header may run into the next part like any other bytes
    TZipCompressedInput reader(*source_, kLocalHeaderSize);
    uchar local[kLocalHeaderSize];
    try {
        if (!reader.ReadFront(local, kLocalHeaderSize) || GetLE32(local) != ZipSignatures().local)
            return false;
        const qint64 skip = GetLE16(local + 26) + GetLE16(local + 28);
        if (!isMultiPart()) {
            archive().Seek(skip, soCurrent); // data beyond the end fail when they are read
            return true;
        }
        std::vector<uchar> scratch(size_t(skip) + 1);
        TZipCompressedInput rest(*source_, skip);
        return rest.ReadFront(scratch.data(), int(skip));
    } catch (const EFatalUnzipError &) {
        return false;
    }
}

// AES entries of a single-file archive get their keys derived ahead, from
// the first form of the password, on as many workers as the machine spares.
void TVCLUnZip::startAesKeyPrefetch(const std::vector<int> &selected)
{
    aesKeys_.reset();
    const int workers = TZipAesKeyPrefetch::WorkerCount();
    if (workers == 0 || isMultiPart() || !zipStream_)
        return;
    QByteArray password;
    for (const QByteArray &form : TZipCodePages::Current().PasswordForms(Password)) {
        if (!form.isEmpty()) {
            password = form;
            break;
        }
    }
    if (password.isEmpty() || password.size() > TZipAesCrypt::kMaxPasswordLength)
        return;
    std::vector<TZipAesKeyPrefetch::Entry> entries;
    for (const int index : selected) {
        const TZipHeaderInfo &e = entryAt(index);
        if (e.aes && SALT_LENGTH(e.aes->strength) > 0 && !e.filename.isEmpty())
            entries.push_back({e.RelativeOffset(), e.aes->strength});
    }
    if (entries.size() < 2)
        return; // one key is as soon derived here
    aesKeys_ = std::make_unique<TZipAesKeyPrefetch>(zipStream_->GetHandle(), ZipSignatures().local, password,
                                                    std::move(entries), workers);
}

bool TVCLUnZip::checkPassword(TZipEntryDecoder &decoder, int index)
{
    for (;;) {
        if (decoder.CheckPassword(TZipCodePages::Current().PasswordForms(Password)))
            return true;
        if (!OnBadPassword)
            return false;
        QString newPassword = Password;
        OnBadPassword(this, index, newPassword);
        if (newPassword == Password)
            return false;
        Password = newPassword;
    }
}

// A wrong form of the password passes the check of the traditional
// encryption once in 256 tries (of AES once in 65536); its data then fail
// the CRC. The next form that passes the check gets the entry read again
// from its start before the password counts as bad.
bool TVCLUnZip::nextPasswordForm(const TZipHeaderInfo &entry, std::unique_ptr<TZipEntryDecoder> &decoder)
{
    const QList<QByteArray> forms = TZipCodePages::Current().PasswordForms(Password);
    const int next = decoder->PasswordForm() + 1;
    if (next <= 0 || next >= forms.size() || !positionAtData(entry))
        return false;
    auto again = std::make_unique<TZipEntryDecoder>(*source_, entry);
    again->SetAesKeys(aesKeys_.get());
    if (!again->CheckPassword(forms, next))
        return false;
    decoder = std::move(again);
    return true;
}

bool TVCLUnZip::mayOverwrite(int index, QString &fName)
{
    switch (OverwriteMode) {
    case Always: return true;
    case Never: return false;
    case ifNewer:
    case ifOlder: {
        // the date is converted only here: the conversion reads the time zone
        const QDateTime entryDate = DosDateTimeToQDateTime(entryAt(index).last_mod_file_date_time);
        if (!entryDate.isValid())
            return false;
        return OverwriteMode == ifNewer ? entryDate > FileAge(fName) : entryDate < FileAge(fName);
    }
    case Prompt:
        break;
    }
    if (OnPromptForOverwrite) {
        bool overwrite = false;
        OnPromptForOverwrite(this, overwrite, index, fName);
        return overwrite;
    }
    const QString text = ZipResString(zmReplaceExisting) + fName + QLatin1Char('?');
    return DoHandleMessage(zmReplaceExisting, text, ZipResString(zmFileExistsAlert), zmbYesNo | zmbIconQuestion) == zidYes;
}

// One entry; returns true when it is to be processed again.
bool TVCLUnZip::Do_Unzip(int index, int &extracted)
{
    const TZipHeaderInfo entry = entryAt(index);
    const QString storedName = entry.FullName();
    const bool isFolder = entry.filename.isEmpty();
    if (!isFolder && !positionAtData(entry)) {
        TraceLog(QStringLiteral("ZIP: the local header of \"%1\" cannot be read").arg(storedName));
        const bool retry = reportSkip(srFileOpenError, storedName, index);
        Skip_Rest(entry);
        return retry;
    }
    QString error;
    QString fName = GetFullPath(entry, error);
    if (fName.isEmpty()) {
        const bool retry = reportSkip(srCreateError, storedName, index, error);
        Skip_Rest(entry);
        return retry;
    }
    if (isFolder) {
        if (!TestMode && !DirectoryExists(fName))
            ForceDirectories(fName);
        ++extracted;
        return false;
    }
    bool skip = false;
    if (OnStartUnZip)
        OnStartUnZip(this, index, fName, skip);
    if (skip) {
        Skip_Rest(entry);
        return false;
    }
    const QString folder = ExtractFilePath(fName);
    if (!TestMode && folder != lastFolder_ && !DirectoryExists(folder))
        ForceDirectories(folder);
    lastFolder_ = folder; // entries of one folder follow each other

    // A method the reader cannot unpack: said once per run and method, and
    // the entry is skipped with it as the reason before anything is written.
    if (!TZipEntryDecoder::MethodSupported(entry.compression_method)) {
        const QString method = TZipEntryDecoder::MethodText(entry.compression_method);
        if (!TestMode && !unknownMethodsShown_.contains(entry.compression_method)) {
            unknownMethodsShown_.insert(entry.compression_method);
            DoHandleMessage(zmUnknownMethod, ZipResString(zmUnknownMethod) + QStringLiteral(": ") + method,
                            ZipResString(zmZipError), zmbOk | zmbIconError);
        }
        const bool retry = reportSkip(srUnknownMethod, storedName, index, method);
        Skip_Rest(entry);
        return retry;
    }
    auto decoder = std::make_unique<TZipEntryDecoder>(*source_, entry);
    decoder->SetAesKeys(aesKeys_.get());
    if (entry.IsEncrypted() && !checkPassword(*decoder, index)) {
        const bool retry = reportSkip(srBadPassword, storedName, index);
        Skip_Rest(entry);
        return retry;
    }
    // the host path is made once for the look at the target and the new file
    const QString hostName = TestMode ? QString() : platform::ToHostPath(fName);
    const TTargetState existing = TestMode ? TTargetState{} : TargetState(*targetFolder_, hostName);
    if (existing.exists && !existing.isDirectory && !mayOverwrite(index, fName)) {
        const bool retry = reportSkip(srNoOverwrite, fName, index);
        Skip_Rest(entry);
        return retry;
    }
    TExtractTarget target(targetFolder_.get());
    if (!TestMode) {
        // The new file is renamed over a read-only one, which keeps its mode
        // until then: a failed entry leaves it as it was.
        const bool readOnlyTarget = existing.readOnly && !ReplaceReadOnly;
        QString why;
        if (existing.isDirectory)
            why = MySysErrorMessage(EISDIR);
        else if (readOnlyTarget)
            why = MySysErrorMessage(EACCES);
        else if (!target.Create(hostName, existing.exists))
            why = target.ErrorText();
        if (!why.isEmpty()) {
            const bool retry = reportSkip(srCreateError, fName, index, why);
            Skip_Rest(entry);
            return retry;
        }
    }

    qint64 entryBytes = 0;
    const qint64 entrySize = qint64(entry.UncompressedSize());
    const auto progress = [&](qint64 block) {
        entryBytes += block;
        totalBytesDone_ += block;
        if (OnFilePercentDone)
            OnFilePercentDone(this, CBigRate(entryBytes, entrySize));
        if (OnTotalPercentDone)
            OnTotalPercentDone(this, CBigRate(totalBytesDone_, totalUncompressedSize_));
    };
    const TZipMessageRoutine showMessage = [this](int id, const QString &text, const QString &caption) {
        DoHandleMessage(id, text, caption, zmbOk | zmbIconError);
    };
    TZipEntryDecoder::Result result;
    bool decoded = false;
    try {
        decoded = decodeInto(*decoder, target.Stream(), progress, showMessage, result);
        // a password form that passed the one-byte check may still be the wrong one
        while (!(decoded && decoder->Verify(result)) && entry.IsEncrypted() && result.knownMethod
               && nextPasswordForm(entry, decoder)) {
            if (!TestMode && !target.Create(hostName, existing.exists))
                break;
            totalBytesDone_ -= entryBytes;
            entryBytes = 0;
            decoded = decodeInto(*decoder, target.Stream(), progress, showMessage, result);
        }
    } catch (const ECantWriteUCF &) {
        // a full disk or a size limit: this entry fails with the system's reason
        const QString why = target.ErrorText();
        target.Discard();
        return reportSkip(srCreateError, fName, index, why);
    }
    if (!decoded || !decoder->Verify(result)) {
        target.Discard();
        if (entry.IsEncrypted()) {
            if (OnBadPassword) {
                QString newPassword = Password;
                OnBadPassword(this, index, newPassword);
                if (newPassword != Password) {
                    Password = newPassword;
                    return true;
                }
            }
            return reportSkip(srBadPassword, storedName, index);
        }
        if (OnBadCRC)
            OnBadCRC(this, result.crc, entry.crc32, index);
        return false;
    }
    if (!TestMode) {
        const bool readOnly = RetainAttributes && (entry.external_file_attributes & kReadOnlyAttribute);
        const quint32 dosDate = entry.last_mod_file_date_time;
        auto date = dateSecs_.constFind(dosDate);
        if (date == dateSecs_.cend())
            date = dateSecs_.insert(dosDate, DosDateTimeToSecs(dosDate));
        if (!target.Commit(*date, readOnly, FlushFilesOnClose))
            return reportSkip(srCreateError, fName, index, target.ErrorText());
    }
    if (OnEndUnZip)
        OnEndUnZip(this, index, fName);
    ++extracted;
    --filesToDo_;
    return false;
}
