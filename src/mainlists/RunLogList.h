#pragma once
#include <QString>
#include <functional>

#include "mainlists/TaskTree.h"
#include "mainlists/VTModel.h"
#include "foundation/stored/Records.h"

class TBackupsModel;

// The run log of the focused task: one row per Log row, several selectable.
struct TLogNode : TVTNode {
    TLog log;
};

enum TLogColumn { lcStarted, lcType, lcLogColumnCount };

class TLogModel : public TVTModel {
    Q_OBJECT
public:
    explicit TLogModel(QObject *parent = nullptr);
    static TLogNode *LogNode(TVTNode *node) { return static_cast<TLogNode *>(node); }
    TLogNode *LogNodeOf(const QModelIndex &index) const { return LogNode(NodeOf(index)); }
    TLogNode *FindRow(int logId) const;

    // Set while RequeryLog runs.
    bool Refreshing = false;
    // The delete-records command (Del).
    std::function<void()> DeleteRecords;

    QString Hint(const QModelIndex &index, int textWidth, int columnWidth, int dpi) const override;
    bool KeyDown(int key, Qt::KeyboardModifiers modifiers) override;

protected:
    QString CellText(const TVTNode *node, int column) const override;
    int CellImage(const TVTNode *node, int column) const override;
    TCellLook CellLook(const TVTNode *node, int column) const override;
    void FreeNode(TVTNode *node) override;
};

// The text pane of the run log and the panel above it.
class TLogPane {
public:
    virtual ~TLogPane() = default;
    virtual void SetPanelText(const QString &text) = 0;
    virtual void ShowPane(bool visible) = 0;
    virtual void ClearPane() = 0;
    // Shows the whole text with its line colours.
    virtual void PutLog(const QString &text) = 0;
};

// Reads the run log of the task when it is the focused one: logIdText "0"
// reads every row, another number that row only (refilled or appended);
// text that is no number reads nothing.
void RequeryLog(TLogModel &list, int taskId, const QString &logIdText, TLogPane &pane, const TTasksModel &tree,
                TSQLiteConnection *cn = nullptr);
// Shows the focused row's log text.
void vtLogFocusChanged(TLogModel &list, TLogPane &pane, TSQLiteConnection *cn = nullptr);

QString vtLogGetText(const TLogNode &node, int column);
int vtLogGetImageIndexEx(const TLogNode &node, int column);
TCellLook vtLogPaintText(const TLogNode &node, int column);
QString vtLogGetHint(const TLogNode &node, int column);
// Del deletes the selected records, Ctrl+A selects every row; every key
// then tells the main window to refresh the log buttons.
bool vtLogKeyDown(TLogModel &list, int key, Qt::KeyboardModifiers modifiers, const std::function<void()> &deleteRecords);
void vtLogFreeNode(TLogNode *node);

// Deletes the selected run-log records in one transaction; false when
// nothing was deleted.
bool actDeleteLogRecordExecute(TLogModel &list, const TTasksModel &tree, TLogPane &pane, TBackupsModel &backups,
                               TSQLiteConnection *cn = nullptr);
// Saves the selected records' texts into one UTF-8 file, the name asked
// through askFileName (empty: cancelled). False when nothing was saved.
bool actSaveLogRecordExecute(TLogModel &list, const std::function<QString()> &askFileName,
                             TSQLiteConnection *cn = nullptr);
// The texts of several records as one file holds them.
QString JoinLogTexts(const QStringList &texts);

// Jumps between a run and its backup; showTab activates the other list's
// tab through the page control's change handler.
bool GotoBackup(TLogModel &log, TBackupsModel &backups, const std::function<void()> &showBackupsTab);
bool GotoLog(TLogModel &log, TBackupsModel &backups, const std::function<void()> &showLogTab);
