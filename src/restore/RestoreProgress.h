#pragma once
#include <QString>
#include <functional>

// Progress and cancel of the transfers of a restore: local copies, ZIP
// extraction and remote downloads and uploads report the bytes they move;
// the gauge shows the percent of the operation, and the cancel flag breaks
// the running transfer off from inside its own progress event.

// Progress kinds of remote transfers.
enum TTransferKind { tkFTP = 2, tkSFTP = 3, tkYandexDisk = 4, tkWebDAV = 5, tkCloudMail = 6 };

// Trunc(done / total x 100); a zero, negative or overflowing total gives 100.
int TransferPercent(qint64 done, qint64 total);

class TRestoreProgress {
public:
    // Bytes of the transfers finished in the current operation, of the
    // transfer in progress (0 before each), and expected by the operation.
    qint64 BytesBefore = 0;
    qint64 BytesCurrent = 0;
    qint64 BytesTotal = 0;

    // The window's side: the cancel flag, pending messages, the gauge.
    const bool *Cancelled = nullptr;
    std::function<void()> ProcessMessages;
    std::function<void()> ShowGauge;            // visible, range 0 to 100
    std::function<void(int percent)> SetGauge;

    // Messages and the gauge are looked after at most this often (and at
    // the first and the last byte), so that progress events of small
    // blocks cost the transfer nothing; the cancel flag is read every time.
    static int &UiIntervalMs();

    // A remote transfer moved count bytes more. False when the cancel flag
    // is set: the caller breaks its transfer off (FTP: Abort; SFTP: its
    // progress answers false; HTTP: its event raises).
    bool UpdateTransferProgress(int kind, qint64 count);
    // A local copy (CopyFileWithProgress) moved transferred bytes of the
    // current file; the percent is of checkedSize.
    void CopyProgressRoutine(qint64 transferred, qint64 checkedSize);
    // The ZIP reader's percent of the whole operation; false when the
    // cancel flag is set (the reader's operation is then cancelled).
    bool TotalPercentDone(int percent);

    bool IsCancelled() const { return Cancelled && *Cancelled; }

private:
    bool due(bool force);
    void show(int percent, bool force);
    qint64 lastUiMs_ = -1;
};

// An SFTP progress (bytes done of the file so far) as counts moved since
// the last call, for UpdateTransferProgress.
class TSftpProgressAdapter {
public:
    explicit TSftpProgressAdapter(TRestoreProgress &progress) : progress_(progress) {}
    bool operator()(qint64 done, qint64 total);

private:
    TRestoreProgress &progress_;
    qint64 last_ = 0;
};

// The restore log's colour of a line (0xRRGGBB): red for a line with
// "Error:" anywhere, dark blue for "Warning:" or "Info:", else -1 (the
// window's text colour).
int RestoreLogColour(const QString &line);
constexpr int kRestoreLogErrorColour = 0xFF0000;
constexpr int kRestoreLogNoteColour = 0x000096;

// The free-space test before data is written. wording 1: a restore target,
// 2: the temporary folder. The free space is that of the file system that
// will hold the path (its nearest existing folder); a value that cannot be
// read, or a set cancel flag, passes. The error text, empty when there is room.
QString CheckRestoreFreeSpace(const QString &path, int wording, qint64 required, bool cancelled);
// The folder whose file system CheckRestoreFreeSpace measures.
QString FreeSpaceProbePath(const QString &path);
