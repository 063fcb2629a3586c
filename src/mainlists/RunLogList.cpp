/*
 * Fills the run log list of the focused task from the Log table, shows the focused record's text
 * in the pane, and deletes, saves or jumps from records. RequeryLog builds or refreshes the rows
 * without their texts; a text is read by id only when it is shown or saved. Deleting changes the
 * database first and then the log rows and the backups' log_id in memory, so the two lists keep
 * agreeing with the tables. Button states are not set here but requested by messages posted to the
 * main window.
 */
#include "mainlists/RunLogList.h"
#include "mainlists/BackupsList.h"
#include "catalogue/engine/BlobText.h"
#include "catalogue/stores/ColumnLists.h"
#include "catalogue/startup/DataModule.h"
#include "mainlists/MainWindowMessages.h"
#include "catalogue/engine/RunSQLite.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/display/RunStatus.h"
#include "foundation/files/AtomicFileWriter.h"
#include "foundation/stored/CatalogueCodes.h"
#include "foundation/stored/ColumnErrors.h"
#include "foundation/text/CommonStrings.h"
#include "foundation/text/ErrorContext.h"
#include "foundation/text/LDateTime.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"

namespace {

// The separator between two saved log texts.
const QString kLogSeparatorLine = QString(92, QLatin1Char('='));

// A null connection stands for the shared one in GV, which is why the public functions can default
// theirs to null.
TSQLiteConnection *connectionOr(TSQLiteConnection *cn) { return cn ? cn : GV.cnSQLite; }

void fillLog(TLog &log, const TSQLiteQuery &qr)
{
    auto field = [&qr](const char *name) { return qr.FieldByName(QString::fromLatin1(name)); };
    log.id = field("id").AsInteger();
    log.task_id = field("task_id").AsInteger();
    log.backup_id = field("backup_id").IsNull() ? -1 : field("backup_id").AsInteger();
    const double start = field("task_start").AsFloat();
    log.task_start_st = LDateToStr(true, start) + QStringLiteral("  ") + LTimeToStr(true, start);
    log.status = field("status").IsNull() ? 0 : field("status").AsByte();
    log.ThisBackupType = field("ThisBackupType").IsNull() ? 0 : field("ThisBackupType").AsByte();
}

// The stored log text of one row. False when the row could not be read;
// a text that cannot be unpacked is traced under the routine's name and
// gives an empty text.
bool readLogText(TSQLiteConnection *cn, int id, const QString &routine, QString &text)
{
    text.clear();
    std::unique_ptr<TSQLiteQuery> qr;
    try {
        if (!RunSQLite(cn, QStringLiteral("SELECT log FROM Log WHERE id=") + QString::number(id), true, qr, false, false))
            return false;
    } catch (const std::exception &) {
        return false;
    }
    // A row that no longer exists is not a failure: the result is true with an empty text.
    if (qr->IsEmpty())
        return true;
    qr->First();
    try {
        text = BLOB_to_TEXT(*qr, QStringLiteral("log"));
    } catch (const std::exception &e) {
        TraceLog(QStringLiteral("<<< DM.") + routine + QStringLiteral(": pl^.id=") + QString::number(id)
                 + QStringLiteral(", E.Message=") + ExceptionMessage(e));
        text.clear();
    }
    return true;
}

// Makes a focused row without selection the selection; false without any row.
bool selectFocusedIfNone(TLogModel &list)
{
    TVTNode *focused = list.FocusedNode();
    // A selection without a focused row passes too and is left as it is.
    const int selected = list.SelectedCount();
    if (!focused && selected == 0)
        return false;
    if (focused && selected == 0)
        list.SetSelected(focused, true);
    return true;
}

// Holds the flag for one scope and clears it on every way out, early returns and exceptions
// included. It does not restore an earlier value, so create it only after checking that the flag
// is false.
struct RefreshingFlag {
    explicit RefreshingFlag(bool &flag) : flag_(flag) { flag_ = true; }
    ~RefreshingFlag() { flag_ = false; }
    bool &flag_;
};

} // namespace

TLogModel::TLogModel(QObject *parent) : TVTModel(lcLogColumnCount, parent) {}

TLogNode *TLogModel::FindRow(int logId) const
{
    for (int i = 0; i < TopCount(); ++i)
        if (LogNode(Top(i))->log.id == logId)
            return LogNode(Top(i));
    return nullptr;
}

QString TLogModel::CellText(const TVTNode *n, int column) const
{
    return vtLogGetText(*static_cast<const TLogNode *>(n), column);
}

int TLogModel::CellImage(const TVTNode *n, int column) const
{
    return vtLogGetImageIndexEx(*static_cast<const TLogNode *>(n), column);
}

TCellLook TLogModel::CellLook(const TVTNode *n, int column) const
{
    return vtLogPaintText(*static_cast<const TLogNode *>(n), column);
}

QString TLogModel::Hint(const QModelIndex &index, int, int, int) const
{
    const TLogNode *node = LogNodeOf(index);
    return node ? vtLogGetHint(*node, index.column()) : QString();
}

bool TLogModel::KeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    return vtLogKeyDown(*this, key, modifiers, DeleteRecords);
}

void TLogModel::FreeNode(TVTNode *node) { vtLogFreeNode(LogNode(node)); }

// Assigning an empty record releases the strings the node holds; the node itself stays.
void vtLogFreeNode(TLogNode *node) { node->log = TLog(); }

QString vtLogGetText(const TLogNode &node, int column)
{
    if (column == lcStarted)
        return node.log.task_start_st;
    if (column == lcType)
        return BackupTypeShort(node.log.ThisBackupType);
    return {};
}

int vtLogGetImageIndexEx(const TLogNode &node, int column)
{
    return column == lcStarted ? GetImageForStatus(node.log.status) : -1;
}

TCellLook vtLogPaintText(const TLogNode &node, int column)
{
    TCellLook look;
    look.bold = column == lcType && node.log.ThisBackupType == bkFull;
    return look;
}

QString vtLogGetHint(const TLogNode &node, int column)
{
    return column == lcStarted ? GetHintForStatus(node.log.status) : QString();
}

void RequeryLog(TLogModel &list, int taskId, const QString &logIdText, TLogPane &pane, const TTasksModel &tree,
                TSQLiteConnection *cn)
{
    // A call that arrives during a running refresh is dropped, not queued.
    if (list.Refreshing)
        return;
    RefreshingFlag refreshing(list.Refreshing);
    // The focus may have moved to another task since the request was made; filling the list then
    // would mix in the wrong task's rows.
    const PTask focused = GetFocusedTask(tree);
    if (!focused || focused->id != taskId)
        return;
    // The id comes as text from callers and orders: only a number reaches the statement.
    bool isNumber = false;
    const int logId = logIdText.trimmed().toInt(&isNumber);
    if (!isNumber)
        return;
    cn = connectionOr(cn);
    QString suffix;
    // "0" rebuilds the list in order of start time. Any other number, such as " 12 ", becomes "AND
    // id=12" and leaves the existing rows in place. The task_id condition stays in both cases, so
    // an id of another task matches nothing.
    if (logId == 0) {
        list.Clear();
        suffix = QStringLiteral(" ORDER BY task_start");
    } else {
        suffix = QStringLiteral(" AND id=") + QString::number(logId);
    }
    const QString columns = FieldListWithoutBLOB_Log.isEmpty() ? QStringLiteral("*") : FieldListWithoutBLOB_Log;
    std::unique_ptr<TSQLiteQuery> qr;
    bool read = false;
    try {
        read = RunSQLite(cn,
                         QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM Log WHERE task_id=")
                             + QString::number(taskId) + suffix,
                         true, qr, false, false);
    } catch (const std::exception &e) {
        TraceLog(QStringLiteral("<<< DM.RequeryLog: ") + ExceptionMessage(e));
    }
    if (read) {
        TLogNode *appended = nullptr;
        for (qr->First(); !qr->Eof(); qr->Next()) {
            TLog log;
            fillLog(log, *qr);
            // The search is needed only for a single record, since a full read starts from an
            // empty list. A row found is refilled in place, which keeps its position, focus and
            // selection.
            if (TLogNode *row = logId != 0 ? list.FindRow(log.id) : nullptr) {
                row->log = log;
                list.RepaintNode(row);
                continue;
            }
            auto node = std::make_unique<TLogNode>();
            node->log = log;
            appended = static_cast<TLogNode *>(list.AddChild(nullptr, std::move(node)));
        }
        // Focus moves only when a row was added. After a full read the last row is the run with
        // the latest start; after a single read it is the new record.
        if (appended) {
            list.ClearSelection();
            list.SetFocusedNode(list.GetLast(), true);
            list.ScrollIntoView(list.GetLast());
        }
    }
    if (list.TopCount() == 0) {
        pane.SetPanelText(Tr(QStringLiteral("[772]Записей пока нет")));
        pane.ShowPane(false);
        pane.ClearPane();
    }
    PostToMainForm(MESS_SetLogButtons);
}

void vtLogFocusChanged(TLogModel &list, TLogPane &pane, TSQLiteConnection *cn)
{
    // Posted before the node is tested, so the buttons are also updated when the focus is lost.
    PostToMainForm(MESS_SetLogButtons);
    const TLogNode *node = TLogModel::LogNode(list.FocusedNode());
    pane.SetPanelText(QString());
    if (!node) {
        pane.ShowPane(false);
        pane.ClearPane();
        return;
    }
    QString text;
    // The result is not needed here: on failure the text stays empty and the pane is shown without
    // content.
    readLogText(connectionOr(cn), node->log.id, QStringLiteral("vtLogFocusChanged"), text);
    pane.PutLog(text);
    pane.ShowPane(true);
}

bool vtLogKeyDown(TLogModel &list, int key, Qt::KeyboardModifiers modifiers, const std::function<void()> &deleteRecords)
{
    bool handled = false;
    if (key == Qt::Key_Delete) {
        if (deleteRecords)
            deleteRecords();
        // Del counts as handled even when no delete command is set.
        handled = true;
    } else if (key == Qt::Key_A && (modifiers & Qt::ControlModifier)) {
        list.SelectAll();
        handled = true;
    }
    PostToMainForm(MESS_SetLogButtons);
    return handled;
}

bool actDeleteLogRecordExecute(TLogModel &list, const TTasksModel &tree, TLogPane &pane, TBackupsModel &backups,
                               TSQLiteConnection *cn)
{
    if (!selectFocusedIfNone(list))
        return false;
    const QList<TVTNode *> selected = list.SelectedNodes();
    // -1 means that no task is running, or that there is no data module to ask.
    const int running = DM() ? DM()->CurTask_inBSThread : -1;
    QStringList ids;
    QSet<int> idSet;
    for (TVTNode *n : selected) {
        const TLog &log = TLogModel::LogNode(n)->log;
        // One record of the running task refuses the whole deletion, before the question is asked
        // and before anything is changed.
        if (running != -1 && log.task_id == running) {
            WarningBox(Tr(QStringLiteral("[185]Задание, журнал которого удаляется, сейчас выполняется."))
                       + QStringLiteral("\r\n") + Tr(QStringLiteral("[80]Пожалуйста, подождите ...")));
            return false;
        }
        ids << QString::number(log.id);
        idSet.insert(log.id);
    }
    if (QuestBox(Format(Tr(QStringLiteral("[186]Удалить выбранные записи журнала (%d)?")), int(ids.size())),
                 Tr(QStringLiteral("[47]Удаление")), 1)
        != kBoxResultYes)
        return false;
    cn = connectionOr(cn);
    // The ids are integers turned into text, so the list looks like "4,7,9". It is never empty,
    // because selectFocusedIfNone has ensured a selection.
    const QString idList = ids.join(QLatin1Char(','));
    try {
        // The backups let go of their log records before these are deleted, and both statements
        // share one transaction, so no backup is left pointing at a deleted record if the second
        // one throws.
        cn->StartTransaction();
        try {
            RunSQLite(cn, QStringLiteral("UPDATE Backups SET log_id=NULL WHERE log_id IN (") + idList + QLatin1Char(')'),
                      true, false);
            RunSQLite(cn, QStringLiteral("DELETE from Log where id IN (") + idList + QLatin1Char(')'), true, false);
            cn->Commit();
        } catch (...) {
            // Rolls back only while the transaction is still open, then rethrows so that the outer
            // handler traces and shows the error. The rows in memory have not been touched by
            // then.
            if (cn->InTransaction())
                cn->Rollback();
            throw;
        }
    } catch (const std::exception &e) {
        TraceLog(QStringLiteral("<<< DM.actDeleteLogRecordExecute: ") + ExceptionMessage(e));
        ErrorBox(ExceptionMessage(e));
        return false;
    }
    // Repeats the UPDATE on the loaded backups, where -1 takes the place of NULL. Without it they
    // would keep the ids of deleted records until the next read.
    backups.ForEach([&idSet](TVTNode *n) {
        TBackup &b = TBackupsModel::BackupNode(n)->backup;
        if (idSet.contains(b.log_id))
            b.log_id = -1;
    });
    PostToMainForm(MESS_SetBackupsActions);
    // The row number is taken before the deletion because the focused node may be among those
    // deleted.
    const TVTNode *focused = list.FocusedNode();
    const int focusedRow = focused ? focused->Index() : -1;
    for (TVTNode *n : selected)
        list.DeleteNode(n);
    if (list.TopCount() > 0) {
        if (focusedRow >= 0) {
            list.ClearSelection();
            // The focus goes to the same row number or, past the end, to the last row: with rows 3
            // and 4 of five deleted and row 4 focused, min(4, 2) gives row 2.
            TVTNode *next = list.Top(std::min(focusedRow, list.TopCount() - 1));
            list.SetFocusedNode(next, true);
        }
    } else if (const PTask task = GetFocusedTask(tree)) {
        // Requerying the emptied list also sets the panel's "no records" text and hides and clears
        // the pane.
        RequeryLog(list, task->id, QStringLiteral("0"), pane, tree, cn);
    }
    return true;
}

QString JoinLogTexts(const QStringList &texts)
{
    // One CR LF line per line of the texts; between two texts an empty
    // line, the separator and another empty line.
    QString result;
    for (int i = 0; i < texts.size(); ++i) {
        if (i > 0)
            result += QStringLiteral("\r\n") + kLogSeparatorLine + QStringLiteral("\r\n\r\n");
        QString text = texts.at(i);
        // Removes at most one line end, which is added back below, so "a" and "a\r\n" come out
        // alike, while a text that ends in an empty line keeps it.
        if (text.endsWith(QStringLiteral("\r\n")))
            text.chop(2);
        result += text + QStringLiteral("\r\n");
    }
    return result;
}

bool actSaveLogRecordExecute(TLogModel &list, const std::function<QString()> &askFileName, TSQLiteConnection *cn)
{
    if (!selectFocusedIfNone(list))
        return false;
    QString fileName = askFileName ? askFileName() : QString();
    if (fileName.isEmpty())
        return false;
    cn = connectionOr(cn);
    QStringList texts;
    for (TVTNode *n : list.SelectedNodes()) {
        QString text;
        // All texts are read before the file is opened, so an unreadable record ends the save with
        // no file written. A text that cannot be unpacked still takes its place as an empty one.
        if (!readLogText(cn, TLogModel::LogNode(n)->log.id, QStringLiteral("actSaveLogRecordExecute"), text))
            return false;
        texts << text;
    }
    // "run" becomes "run.txt" and "run.dat" becomes "run.dat.txt", while "run.TXT" stays as it is.
    if (!fileName.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive))
        fileName += QStringLiteral(".txt");
    // Written under a temporary name and put in place only when whole.
    AtomicFileWriter writer(fileName);
    const QByteArray bytes = JoinLogTexts(texts).toUtf8();
    // Each step runs only if the one before it gave no error, so the first error is the one traced
    // and a failed write is never committed.
    QString error = writer.Open();
    if (error.isEmpty())
        error = writer.Write(bytes.constData(), bytes.size());
    if (error.isEmpty())
        error = writer.Commit(true);
    if (error.isEmpty())
        InfoBox(Format(Tr(QStringLiteral("[188]Файл сохранен:<br>%s")), fileName), Done_st);
    else {
        TraceLog(QStringLiteral("<<< DM.actSaveLogRecordExecute: ") + error);
        ErrorBox(QStringLiteral("Unable to save the file"));
    }
    PostToMainForm(MESS_LogFocusChanged);
    return error.isEmpty();
}

bool GotoBackup(TLogModel &log, TBackupsModel &backups, const std::function<void()> &showBackupsTab)
{
    const TLogNode *row = TLogModel::LogNode(log.FocusedNode());
    if (!row)
        return false;
    // The backup is looked up before anything changes, so a run whose backup is not in the list
    // leaves selection, focus and tab alone.
    TBackupNode *backup = backups.FindTopRow(row->log.backup_id);
    if (!backup)
        return false;
    backups.ClearSelection();
    if (showBackupsTab)
        showBackupsTab();
    backups.SetFocusedNode(backup, true);
    backups.ScrollIntoView(backup);
    emit backups.focusViewRequested();
    return true;
}

bool GotoLog(TLogModel &log, TBackupsModel &backups, const std::function<void()> &showLogTab)
{
    TBackupNode *focused = TBackupsModel::TopRow(backups.FocusedNode());
    if (!focused)
        return false;
    // Searches only the rows now loaded in the run log. A backup whose log_id is not among them
    // returns false with both lists unchanged.
    TLogNode *row = log.FindRow(focused->backup.log_id);
    if (!row)
        return false;
    log.ClearSelection();
    log.SetFocusedNode(row, true);
    log.ScrollIntoView(row);
    if (showLogTab)
        showLogTab();
    emit log.focusViewRequested();
    PostToMainForm(MESS_SetLogButtons);
    return true;
}
