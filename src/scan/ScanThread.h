#pragma once
#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

#include "foundation/stored/FilesList.h"
#include "foundation/stored/StoredTexts.h"
#include "scan/LocalUtils.h"

class TSQLiteConnection;

// Window messages of the preview window.
constexpr int MESS_SHOWMSG = 1525;
constexpr int MESS_SCANEND = 1526;
constexpr int MESS_SHOWPROCESS = 1527;
constexpr int MESS_PopupMenuAction = 1530;

// One line of the preview's log: kind 0 plain, 1 information, 2 error,
// 3 detail; bold for headings.
struct TScanLine {
    int Kind = 0;
    bool Bold = false;
    QString Text;
    bool operator==(const TScanLine &o) const { return Kind == o.Kind && Bold == o.Bold && Text == o.Text; }
};

// The preview's worker: scans a task's sources (local or remote), compares
// them with the task's previous state or its synchronisation destination and
// leaves the files list to show in Result. It never touches widgets: lines
// and counter changes go through Wnd (answered on the window's thread before
// the worker goes on), and OnEnd is called last, from the worker's thread.
class TScanThread {
public:
    TScanThread() = default;
    ~TScanThread();
    TScanThread(const TScanThread &) = delete;
    TScanThread &operator=(const TScanThread &) = delete;

    // The inputs, copied from the window before the start.
    TSQLiteConnection *Connection = nullptr;
    TScanWindow FWnd;
    std::function<void()> OnEnd;
    bool IsSync = false;
    int task_id = 0;
    bool IsAllFilesScan = true;
    QString SourceData;
    quint8 SourceData_Type = ckLocal;
    QString DeleteSourceFilesSettings;
    bool NeedFollowSymLink = false;
    bool NeedCopyNTFS = false;
    bool IsArchBitControl = false;
    int nMaxNetThreads = 1;
    QString PrevFile;
    QString PrevSourceHash;
    int SyncCount = 0;
    QString SyncRules;
    TStoragePath DestinationFolder;
    QString ExtraFiles_File;

    // Shared with the window: written by the worker, read by the window while
    // the worker waits for a report or after it ended.
    std::atomic<bool> Cancel{false};
    QString StatusText;
    qint64 FilesCount = 0;
    qint64 DestFilesCount = 0;
    qint64 TotalSize = 0;
    qint64 Changes = 0;
    QString ScanHash;
    PMassSourceFiles Result; // the list to show; empty when there is none
    bool HasResult = false;

    // The whole work on the calling thread (tests call it directly).
    void Execute();
    // Execute on a thread of its own at a priority below normal.
    void Start();
    // Waits for the thread started by Start.
    void Wait();
    bool Running() const;

private:
    void send(int kind, bool bold, const QString &text);
    void sendError(const QString &error);
    bool scan(PMassSourceFiles &files, QString &aclText, QString &inaccessibleDisks, QStringList &unlisted);
    bool analyse(PMassSourceFiles &files, const QString &aclText, const QString &inaccessibleDisks,
                 const QStringList &unlisted);
    void finish();

    std::unique_ptr<QThread> thread_;
};

// The nice value the worker's thread takes (below the normal priority).
constexpr int kScanThreadNice = 5;

// The counts of the analysed end nodes by NeedAction, with their sizes.
struct TScanCounts {
    qint64 New = 0, Modified = 0, Deleted = 0;
    qint64 NewSize = 0, ModifiedSize = 0, DeletedSize = 0;
};
TScanCounts CountScanChanges(const PMassSourceFiles &files);

// The count lines printed after an analysis (new, modified, deleted, then
// "no changes" when there are none) and the number of changes. A
// synchronisation task whose rules replace nothing or delete nothing prints
// "disabled" for that line; a backup task always prints its counts.
QList<TScanLine> ScanCountLines(const TScanCounts &c, bool isSync, const QString &syncRules, qint64 &changes);

// Whether a synchronisation preview must scan the destination: the runs
// since its last scan reached the rules' "SyncCountMax" (a missing value
// always scans it).
bool NeedScanDestination(int syncCount, const QString &syncRules);

// What the window shows at the end of a scan that left a list, once the
// frame holds it: the lines to add to the log and whether the list page
// becomes active.
struct TScanEndPlan {
    QList<TScanLine> Lines;
    QStringList EncryptedFiles;
    bool ActivateListPage = false;
};
TScanEndPlan PlanScanEnd(const PMassSourceFiles &result, bool treeHasNodes, const QString &listTabCaption,
                         int encryptedFilesAction, const QString &sourceSlesh, bool fullScan);

// An icon found by the icon worker for row ix: stored in that entry when the
// result names a path and the row lies inside the list; true when stored.
bool TakeIconResult(PMassSourceFiles &files, const QString &fullpath, qint64 ix, int imageIndex);

// The temporary files of a preview: "TempFolder" + "Prev_UI_task<id>.txt" and
// "ExtraFiles_UI_task<id>.txt".
QString PreviewPrevFile(int taskId);
QString PreviewExtraFilesFile(int taskId);

// Reads the task's stored previous state into PreviewPrevFile; the name is
// emptied when the task has none. When a file was written it is traced and
// listed as a pending deletion. Error empty on success.
void LoadPreviewPrevState(TSQLiteConnection *cn, int taskId, QString &prevFile, QString &error);
