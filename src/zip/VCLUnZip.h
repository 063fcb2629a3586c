#pragma once
#include "zip/SortedZip.h"
#include "zip/ZipDataPath.h"
#include "zip/ZipRecords.h"
#include "zip/ZipStreams.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

#include "foundation/text/DateTime.h"

enum TUZOverwriteMode { Prompt, Always, Never, ifNewer, ifOlder };
enum TSkipReason {
    srBadPassword,
    srNoOverwrite,
    srFileOpenError,
    srCreateError,
    srExcludeList,
    srArchiveBitNotSet,
    srNoFileToFreshen,
    srSkippedInStartZip,
    srUnknownMethod // the entry's compression method cannot be unpacked; SkipReasonText names it
};
enum TIncompleteZipMode { izAssumeMulti, izAssumeBad, izAssumeNotAZip };
enum TMultiMode { mmNone, mmSpan, mmBlocks };
enum TSplitPartType { spFirst, spMiddle, spLast };
enum TOperationMode { omZip, omUnZip, omNone };
enum TBlockMode { bmStandard, bmClassic };

// Buttons and answers of the reader's questions (OnHandleMessage).
enum TZipMessageFlags : quint32 { zmbOk = 0x0, zmbOkCancel = 0x1, zmbYesNo = 0x4, zmbIconError = 0x10, zmbIconQuestion = 0x20 };
enum TZipMessageAnswer { zidOk = 1, zidCancel = 2, zidYes = 6, zidNo = 7 };

class TVCLUnZip;
class AtomicWriterFolder;
using TStartUnZipInfoEvent = std::function<void(TVCLUnZip *, int numFiles, qint64 totalBytes, bool &stopNow)>;
using TStartUnZipEvent = std::function<void(TVCLUnZip *, int fileIndex, QString &fName, bool &skip)>;
using TEndUnZipEvent = std::function<void(TVCLUnZip *, int fileIndex, const QString &fName)>;
using TPromptForOverwriteEvent = std::function<void(TVCLUnZip *, bool &overwriteIt, int fileIndex, QString &fName)>;
using TSkippingFileEvent =
    std::function<void(TVCLUnZip *, TSkipReason reason, const QString &fName, int fileIndex, bool &retry)>;
using TBadPasswordEvent = std::function<void(TVCLUnZip *, int fileIndex, QString &newPassword)>;
using TBadCRCEvent = std::function<void(TVCLUnZip *, quint32 calcCRC, quint32 storedCRC, int fileIndex)>;
using TInCompleteZipEvent = std::function<void(TVCLUnZip *, TIncompleteZipMode &mode)>;
using TGetNextDiskEvent = std::function<void(TVCLUnZip *, int nextDisk, QString &fName)>;
using TFileNameForSplitPartEvent = std::function<void(TVCLUnZip *, QString &fName, int partNum, TSplitPartType splitType)>;
using TPercentDoneEvent = std::function<void(TVCLUnZip *, int percent)>;
using TUnZipCompleteEvent = std::function<void(TVCLUnZip *, int fileCount)>;
using THandleMessageEvent =
    std::function<void(TVCLUnZip *, int messageID, const QString &msg1, const QString &msg2, quint32 flags, int &answer)>;
// Stands for the open and folder dialogs of a name or folder given as "?":
// returns false when the user cancelled.
using TAskNameEvent = std::function<bool(TVCLUnZip *, QString &name)>;

// The ZIP reader: opens an archive (one file, or a split or spanned set of
// parts), reads its directory, answers questions about its entries by index
// and extracts the entries that masks select. Everything runs on the
// caller's thread; pending events are processed while it works so that a
// cancel request from the caller's window is seen. Archive and folder names
// are in the program's Windows path grammar.
class TVCLUnZip {
public:
    TVCLUnZip();
    ~TVCLUnZip();
    TVCLUnZip(const TVCLUnZip &) = delete;
    TVCLUnZip &operator=(const TVCLUnZip &) = delete;

    // ---- settings
    const QString &ZipName() const { return zipName_; }
    void SetZipName(const QString &name);
    const QString &DestDir() const { return destDir_; }
    void SetDestDir(const QString &folder);
    TZipSortMode SortMode() const { return sortMode_; }
    void SetSortMode(TZipSortMode mode) { Sort(mode); }

    QString RootDir;
    bool RecreateDirs = false;
    TUZOverwriteMode OverwriteMode = Prompt;
    QStringList FilesList; // masks; cleared after every extraction
    bool DoAll = false;
    // The archive password as typed; it is tried in the configured ANSI
    // code page and as UTF-8.
    QString Password;
    TIncompleteZipMode IncompleteZipMode = izAssumeMulti;
    bool KeepZipOpen = false;
    bool DoProcessMessages = true;
    bool RetainAttributes = true;
    bool ReplaceReadOnly = false;
    bool CheckDiskLabels = true;
    TMultiMode MultiMode = mmNone;
    TBlockMode BlockMode = bmStandard;
    TOEMConvert OEMConvert = oemFlexible;
    int BufferedStreamSize = 8192;
    bool FlushFilesOnClose = false;
    bool TestMode = false; // decode and verify without writing

    // ---- events
    TStartUnZipInfoEvent OnStartUnZipInfo;
    TStartUnZipEvent OnStartUnZip;
    TEndUnZipEvent OnEndUnZip;
    TPromptForOverwriteEvent OnPromptForOverwrite;
    TSkippingFileEvent OnSkippingFile;
    TBadPasswordEvent OnBadPassword;
    TBadCRCEvent OnBadCRC;
    TInCompleteZipEvent OnInCompleteZip;
    TGetNextDiskEvent OnGetNextDisk;
    TFileNameForSplitPartEvent OnFileNameForSplitPart;
    TPercentDoneEvent OnFilePercentDone;
    TPercentDoneEvent OnTotalPercentDone;
    TUnZipCompleteEvent OnUnZipComplete;
    THandleMessageEvent OnHandleMessage;
    TAskNameEvent OnAskZipName;
    TAskNameEvent OnAskDestDir;

    // ---- operations
    // Reads the directory. Raises EIncompleteZip, ENotAZipFile or
    // EBadZipFile when the archive cannot be read.
    void ReadZip();
    // Extracts the entries that FilesList (or DoAll) selects; returns the
    // number of files and folders extracted.
    int UnZip();
    // The same for the entries marked Selected.
    int UnZipSelected();
    void CancelTheOperation();
    void PauseTheOperation();
    void RestartTheOperation();
    void Sort(TZipSortMode mode);
    void ClearSelected();

    // ---- entries by index of the sorted view
    int GetCount() const;
    QString GetFilename(int index) const;
    QString GetPathname(int index) const;
    QString GetFullname(int index) const;
    TDateTime GetDateTime(int index) const;
    qint64 GetUnCompressedSize(int index) const;
    qint64 GetCompressedSize(int index) const;
    quint32 GetCrc(int index) const;
    quint32 GetExternalFileAttributes(int index) const;
    bool GetIsEncrypted(int index) const;
    TEncryptStrength GetEncryptionStrength(int index) const;
    int GetCompressMethod(int index) const;
    QString GetCompressMethodStr(int index) const;
    int GetDiskNo(int index) const;
    bool GetSelected(int index) const;
    void SetSelected(int index, bool selected);
    int SelectedCount() const { return selectedCount_; }
    bool GetIsZip64() const;

    // ---- state
    int CurrentDisk() const { return curDisk_; }
    int NumberOfParts() const { return numDisks_; }
    bool Busy() const { return busy_; }
    TOperationMode OperationMode() const { return operationMode_; }
    qint64 TotalUncompressedSize() const { return totalUncompressedSize_; }
    qint64 TotalBytesDone() const { return totalBytesDone_; }
    // The directory came from the scan of local headers.
    bool IsImproperZip() const { return improperZip_; }
    // Inside OnSkippingFile: why the entry could not be placed, created or
    // written, in the system's words ("No space left on device"); empty for
    // a skip by rule (password, overwrite, the start event).
    const QString &SkipReasonText() const { return skipReasonText_; }

    // How long a paused operation sleeps between looks at the flags.
    static int &PauseSleepMs();

private:
    class Source;
    friend class Source;
    // Busy and in extraction mode for one public operation; the archive is
    // closed again at its end.
    struct OperationGuard {
        TVCLUnZip &zip;
        bool busy;
        TOperationMode mode;
        explicit OperationGuard(TVCLUnZip &z) : zip(z), busy(z.busy_), mode(z.operationMode_)
        {
            zip.busy_ = true;
            zip.operationMode_ = omUnZip;
        }
        ~OperationGuard()
        {
            zip.busy_ = busy;
            zip.operationMode_ = mode;
            zip.CloseZip();
        }
    };

    // opening and reading the directory (ZipDirectory.cpp)
    void OpenZip();
    void CloseZip();
    // The entry list, its view, the end record, the stream and the scan flags.
    void dropDirectory();
    void ClearZip();
    void GetFileInfo();
    void readCentralDirectory(TStream *sideFile);
    bool ReadZipHardWay();
    void buildSortedView();
    bool isMultiPart() const { return numDisks_ > 1; }
    void SwapDisk(int part);
    QString splitPartName(int part) const;
    QString askForDisk(int part);
    TStream &archive();

    // extraction (UnZipDriver.cpp)
    int UnZipFiles(bool selectedOnly);
    bool Do_Unzip(int index, int &extracted);
    QString GetFullPath(const TZipHeaderInfo &entry, QString &error) const;
    bool checkPassword(TZipEntryDecoder &decoder, int index);
    bool nextPasswordForm(const TZipHeaderInfo &entry, std::unique_ptr<TZipEntryDecoder> &decoder);
    bool mayOverwrite(int index, QString &fName);
    bool reportSkip(TSkipReason reason, const QString &fName, int index, const QString &why = QString());
    void Skip_Rest(const TZipHeaderInfo &entry);
    bool positionAtData(const TZipHeaderInfo &entry);
    void startAesKeyPrefetch(const std::vector<int> &selected);

    // shared
    void YieldProcess();
    int DoHandleMessage(int id, const QString &text, const QString &caption, quint32 flags);
    TZipHeaderInfo &entryAt(int index) const;

    QString zipName_;
    QString zipNameNoExt_;
    QString destDir_;
    TZipSortMode sortMode_ = ByNone;

    std::unique_ptr<TSortedZip> files_;      // owns the entries, archive order
    std::unique_ptr<TSortedZip> sortedView_; // non-owning, when sortMode_ != ByNone
    TSortedZip *sortfiles_ = nullptr;        // the view used by index
    TEndCentral ecrec_;
    std::unique_ptr<TLFNFileStream> zipStream_;
    std::unique_ptr<IZipArchiveSource> source_;
    QDateTime zipDate_;
    int curDisk_ = 0;
    int numDisks_ = 1;
    quint64 entryCount_ = 0;
    bool fromScan_ = false;
    bool scanTried_ = false;
    bool improperZip_ = false;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> pause_{false};
    bool busy_ = false;
    TOperationMode operationMode_ = omNone;
    int selectedCount_ = 0;
    qint64 totalUncompressedSize_ = 0;
    qint64 totalBytesDone_ = 0;
    int filesToDo_ = 0;
    QString lastFolder_; // the folder the last entry was written to
    std::unique_ptr<AtomicWriterFolder> targetFolder_; // held open while one extraction runs
    std::unique_ptr<TZipAesKeyPrefetch> aesKeys_;      // while one extraction runs
    // Entry dates converted in this extraction: the conversion reads the
    // system's time zone file each time.
    QHash<quint32, qint64> dateSecs_;
    QElapsedTimer lastPoll_; // since the event loop last ran
    QString skipReasonText_;
    QSet<quint16> unknownMethodsShown_; // methods already reported in this run
};
