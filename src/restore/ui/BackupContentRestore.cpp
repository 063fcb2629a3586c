// The restore commands of the backup contents window: the two restore
// buttons with their menu, the files list's commands, the questions asked
// before a restore, and the driver run with the window locked but
// responsive (log, gauge, Stop).
#include "restore/ui/BackupContentFrm.h"

#include "catalogue/engine/SQLiteQuery.h"
#include "mainlists/VTModel.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/files/PathChain.h"
#include "foundation/files/VolumePaths.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"
#include "restore/RestoreSelection.h"
#include "restore/ui/BackupContentModel.h"
#include "scan/ui/FilesListFram.h"
#include "scan/ui/FilesListItemModel.h"
#include "ui/ControlHelpers.h"
#include "platform/DriveTable.h"
#include "taskeditor/ui/SourceChoosers.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>

namespace {

// The height of the popup above its button, at 96 DPI.
constexpr int kRestorePopupRise = 46;

// The task id is read from the first row, whichever backups are selected, and the query's cursor
// is left there. A null or empty query, or a std::exception while reading, gives an empty string,
// so a failed read does not stop the restore.
QString taskIdOf(TSQLiteQuery *rows)
{
    if (!rows || rows->IsEmpty())
        return QString();
    try {
        rows->First();
        return rows->FieldByName(QStringLiteral("task_id")).AsString();
    } catch (const std::exception &) {
        return QString();
    }
}

} // namespace

// Needs the menu, the buttons and the files list to exist already. The menu items are bound by
// position: item 0 restores into a folder, item 1 to the source, so reordering the menu swaps the
// commands. ChooseFolder is overwritten here, so a replacement has to be set afterwards.
void TBackupContentForm::BindRestoreCommands()
{
    const QList<QAction *> items = popupDown->actions();
    connect(items[0], &QAction::triggered, this, &TBackupContentForm::ToSpecifiedFolderClick);
    connect(items[1], &QAction::triggered, this, &TBackupContentForm::ToSourceLocationClick);
    connect(btnRestoreAll, &QPushButton::clicked, this, &TBackupContentForm::btnRestoreAllClick);
    connect(btnRestoreSpecified, &QPushButton::clicked, this, &TBackupContentForm::btnRestoreSpecifiedClick);
    // The commands arrive as a message: the menu has closed when the restore starts.
    connect(FilesListFrame, &TFilesListFrame::MESS_PopupMenuAction, this,
            [this](int action, int scope) {
                QTimer::singleShot(0, this, [this, action, scope] { StartRestore(action, scope); });
            });
    // The program's own chooser, with the program's paths, starting in the user's home.
    ChooseFolder = [](QWidget *owner, const QString &title) {
        return ChooseLocalFolder(owner, title, platform::FromHostPath(QDir::homePath()));
    };
}

void TBackupContentForm::btnRestoreAllClick()
{
    RestoreScope = 1;
    Restore_ShowPopup(btnRestoreAll);
}

void TBackupContentForm::btnRestoreSpecifiedClick()
{
    RestoreScope = 2;
    Restore_ShowPopup(btnRestoreSpecified);
}

void TBackupContentForm::Restore_ShowPopup(QPushButton *button)
{
    // The point is the button's top left corner moved up by the scaled rise: at 96 DPI a button at
    // screen y 600 opens the menu at y 554.
    const QPoint at = button->mapToGlobal(QPoint(0, 0)) - QPoint(0, MyScale(kRestorePopupRise, logicalDpiY()));
    popupDown->popup(at);
}

void TBackupContentForm::ToSourceLocationClick()
{
    // The scope is copied now, since RestoreScope could change before the queued call runs.
    const int scope = RestoreScope;
    QTimer::singleShot(0, this, [this, scope] { StartRestore(4, scope); });
}

void TBackupContentForm::ToSpecifiedFolderClick()
{
    const int scope = RestoreScope;
    QTimer::singleShot(0, this, [this, scope] { StartRestore(5, scope); });
}

// Actions 1 to 3 work on the focused entry and ignore the scope. Actions 4 and 5 first bring the
// checked entries up to date, then ask their question and run the driver. Other numbers do
// nothing.
void TBackupContentForm::StartRestore(int action, int scope)
{
    // Messages are processed during a restore, so a queued command can arrive in the middle of
    // one; it is dropped rather than starting a second driver on the same State and Progress.
    if (RestoreRunning())
        return;
    if (action >= 1 && action <= 3) {
        const qint64 ix = FilesListFrame->FocusedIx();
        // A negative index means no focused entry; cast to size_t below it would point far outside
        // the list.
        if (ix < 0)
            return;
        const TSourceFile &e = State.ShownFilesList[size_t(ix)];
        // An entry with this result was skipped by the backup, so the user gets its source path in
        // a message and the driver is not started.
        if (e.ResultAction == 2) {
            QString source, ignored;
            GetTargetPathByChain(State.ShownFilesList, ix, 1, source, FilesListFrame->SourceSlesh, ignored);
            InfoBox(Format(Tr(QStringLiteral("[724]Файл \"%s\" не был скопирован.")), VolumeToNormal(source))
                    + QLatin1Char(' ') + Tr(QStringLiteral("[979]Файл пропущен.")) + QStringLiteral("\r\n")
                    + QStringLiteral("The file was not found inside the backup."));
            return;
        }
        // Actions 1, 2 and 3 become modes 3, 4 and 5, so the action numbers and the mode constants
        // must keep the same order.
        RestoreSelectedBackups(action + 2, QString());
        return;
    }
    if (action != 4 && action != 5)
        return;
    if (!FilesListFrame->rbAllFiles->isChecked()) {
        WarningBox(Format(Tr(QStringLiteral("[261]Для восстановления файлов кликните \"%s\"")),
                          FilesListFrame->rbAllFiles->text()));
        return;
    }
    if (scope == 2) {
        GetCheckedIx_mass();
        if (State.CheckedIx.empty()) {
            WarningBox(Format(Tr(QStringLiteral("[916]Необходимо отметить галочками папки и файлы, затем нажать \"%s\"")),
                              btnRestoreSpecified->text()));
            return;
        }
    } else {
        // Any scope other than 2 means everything. The tree's marks change before the questions
        // below, so they stay changed when the user then declines.
        CheckAllNodes();
    }
    if (State.CheckedIx.empty())
        return; // an empty list: nothing to restore
    if (action == 4) {
        const QString text = Tr(QStringLiteral("[34]Внимание!")) + QStringLiteral("\r\n")
                             + Tr(QStringLiteral("[640]Файлы будут перезаписаны в исходном расположении."))
                             + QStringLiteral("\r\n\r\n") + Tr(QStringLiteral("[85]Продолжить?"));
        if (QuestBox(text, Tr(QStringLiteral("[285]Восстановление данных")), 2) != kBoxResultYes)
            return;
        RestoreSelectedBackups(rmToSource, QString());
        return;
    }
    const QString folder = ChooseFolder(this, Tr(QStringLiteral("[490]Укажите папку")));
    // An empty folder means that none was chosen, and nothing is restored.
    if (!folder.isEmpty())
        RestoreSelectedBackups(rmToFolder, folder);
}

// Marks the whole list through its top nodes, skipping those already checked. ProcessChecked runs
// once after the loop, because StartRestore tests State.CheckedIx as soon as this returns.
void TBackupContentForm::CheckAllNodes()
{
    TFilesListItemModel *model = FilesListFrame->Model();
    const TFilesListTree &tree = FilesListFrame->Tree();
    const std::vector<int> top = tree.TopNodes();
    for (int node : top) {
        const QModelIndex index = model->IndexOf(node);
        // Each top node stands for its whole content: checking it clears the marks below.
        if (!tree.At(node).Checked)
            model->setData(index, Qt::Checked, Qt::CheckStateRole);
        FilesListFrame->vtFilesList->collapse(index);
    }
    ProcessChecked();
    FilesListFrame->RepaintVT();
}

QString TBackupContentForm::RestoreSelectedBackups(int mode, const QString &folder)
{
    // Outside the summary an empty selection would give the driver no rows, so the focused backup,
    // or else the first one, is selected. The focus handler is detached meanwhile, so that it does
    // not react to this change as to a user's click.
    if (!chkSummary->isChecked() && backups_->SelectedCount() == 0 && backups_->TopCount() > 0) {
        setFocusChangeAttached(false);
        if (!backups_->FocusedNode())
            backups_->SetFocusedNode(backups_->Top(0));
        backups_->SetSelected(backups_->FocusedNode(), true);
        setFocusChangeAttached(true);
    }
    TRestoreDriver driver(State, Progress);
    driver.RestoreMode = mode;
    driver.Folder = folder;
    driver.PlaceIx = State.PlaceIx_in;
    // Modes below rmOpen work without a focused entry and get -1.
    driver.FocusedIx = mode >= rmOpen ? FilesListFrame->FocusedIx() : -1;
    driver.Openers = Openers;
    driver.Catalogue = cn_;
    driver.TaskId = taskIdOf(State.qrBackups.get());
    driver.Log = [this](const QString &line, bool bold) { AddRestoreLogLine(line, bold); };
    driver.Warning = [](const QString &text) { WarningBox(text); };
    driver.ErrorBox = [](const QString &text) { ::ErrorBox(text); };
    driver.Information = [](const QString &text) { InfoBox(text, Tr(QStringLiteral("[170]Готово"))); };
    // Asked once per restore, whatever the answer.
    if (OffersPermissions(State.ShownFilesList, State.ShownPermissions, mode, State.SourceKind))
        driver.RestoreACL = QuestBox(Tr(QStringLiteral("[940]Вы также хотите восстановить права доступа и списки доступа?")),
                                     Tr(QStringLiteral("[369]Права доступа")), 1)
                            == kBoxResultYes;

    BeginRestore();
    const bool copying = mode == rmToSource || mode == rmToFolder;
    // Must follow BeginRestore, which shows the panel: opening a single entry hides it again, and
    // the log is sized just for the copying modes.
    pnlRest->setVisible(copying);
    if (copying)
        SizeRestoreLog();
    // Stopped so that its ticks do not run among the messages processed during the restore; finish
    // starts it again.
    RefreshDeepIconsTimer->stop();
    FilesListFrame->setCursor(Qt::WaitCursor);
    RestLog->viewport()->setCursor(Qt::WaitCursor);
    // Shared by the normal and the failing path. EndRestore comes last because it may close the
    // window.
    const auto finish = [this] {
        FilesListFrame->unsetCursor();
        RestLog->viewport()->unsetCursor();
        RefreshDeepIconsTimer->start();
        EndRestore();
    };
    const QList<int> rows = selectedRows();
    QString error;
    try {
        error = driver.RestoreSelectedBackups(rows);
    } catch (...) {
        finish();
        throw;
    }
    LastRestored = driver.TotalRestored;
    LastErrors = driver.TotalErrors;
    finish();
    return error;
}
