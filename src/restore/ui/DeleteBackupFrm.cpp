/*
 * Runs a deletion session over the rows the caller put into vt. ShowModal sizes and executes the
 * dialog, the first showEvent loads the task's Backups records and fills the list, and btnYesClick
 * then works through the rows on the GUI thread. Progress messages arrive in event() during a row,
 * and their handler pumps the event queue, which is how Stop, Escape and closing get through while
 * the loop runs. These act by setting the cancel flag of the object current_ points to. finishRun
 * then ends the run, resets the task when it has no backups left and reports it.
 */
#include "restore/ui/DeleteBackupFrm.h"

#include "catalogue/stores/ColumnLists.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/engine/SQLiteQuery.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/i18n/PrlTranslate.h"
#include "foundation/net/NetSettings.h"
#include "foundation/text/Translate.h"
#include "platform/WindowMessages.h"
#include "restore/DeleteBackupClass.h"
#include "restore/DeletionTexts.h"
#include "restore/ui/DeletionListLook.h"
#include "ui/ControlHelpers.h"
#include "ui/ImgListSmall.h"
#include "ui/TreeColumns.h"
#include "ui/WindowSize.h"

#include <QApplication>
#include <algorithm>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

// In milliseconds, as QTimer::start takes it. The value is shared by all instances and read at a
// dialog's first showing, so a change does not affect one already shown.
int TDeleteBackupForm::AutoStartMs = 10;

namespace {

// The order must match columnTitles and the widths set in showEvent.
enum DeleteColumn { colPath = 0, colState = 1, colResult = 2 };

// An inaccessible backup gets the error picture whatever its archive kind. Otherwise IsArchive 1
// gives the zip picture, 2 the 7-zip one, and other values, such as 0, the folder.
int pathImage(const TDeleteBackup &d, bool inAccessible)
{
    if (inAccessible)
        return SmallImage::Error;
    return d.IsArchive == 1 ? SmallImage::Zip : d.IsArchive == 2 ? SmallImage::SevenZip : SmallImage::LocalFolder;
}

} // namespace

// Builds the dialog in its asking state: Stop, the progress label and the state column stay hidden
// until btnYesClick swaps them in. The list gets no rows here, because they are made from vt at
// the first showing.
TDeleteBackupForm::TDeleteBackupForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DeleteBackupForm"));
    setWindowTitle(Tr(QStringLiteral("[47]Удаление")));
    auto *layout = new QVBoxLayout(this);
    lblQuestion = new QLabel(Tr(QStringLiteral("[678]Вы уверены, что хотите удалить выбранные резервные копии?")), this);
    lblQuestion->setWordWrap(true);
    lblProgress = new QLabel(this);
    lblProgress->setVisible(false);
    vtDeleteBackup = new QTreeWidget(this);
    vtDeleteBackup->setObjectName(QStringLiteral("vtDeleteBackup"));
    vtDeleteBackup->setRootIsDecorated(false);
    vtDeleteBackup->setColumnCount(3);
    vtDeleteBackup->setColumnHidden(colState, true);
    vtDeleteBackup->header()->setStretchLastSection(true);
    chkDeleteFromDisk = new QCheckBox(Tr(QStringLiteral("[208]Также удалить резервные копии с диска")), this);
    btnYes = new QPushButton(Tr(QStringLiteral("[719]Да")), this);
    btnNo = new QPushButton(Tr(QStringLiteral("[722]Нет")), this);
    btnStop = new QPushButton(Tr(QStringLiteral("[9690]Стоп")), this);
    btnStop->setVisible(false);
    btnClose = new QPushButton(Tr(QStringLiteral("[50]Закрыть")), this);
    layout->addWidget(lblQuestion);
    layout->addWidget(lblProgress);
    layout->addWidget(vtDeleteBackup, 1);
    layout->addWidget(chkDeleteFromDisk);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton *b : {btnYes, btnNo, btnStop, btnClose}) {
        // Buttons in a QDialog are auto-default, so Enter could press one of them. Without that,
        // Enter does not start a deletion by accident.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    autoTimer_ = new QTimer(this);
    autoTimer_->setSingleShot(true);
    // The timer uses the same slot as the Yes button, so an automatic start passes the same guards
    // and reads the same check box.
    connect(autoTimer_, &QTimer::timeout, this, &TDeleteBackupForm::btnYesClick);
    connect(btnYes, &QPushButton::clicked, this, &TDeleteBackupForm::btnYesClick);
    connect(btnNo, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnStop, &QPushButton::clicked, this, &TDeleteBackupForm::btnStopClick);
    InstallFittingHints(vtDeleteBackup, 0);
    if (GV.Translator)
        GV.Translator->TranslateForm(this);
}

// Defined here, where TSQLiteQuery can be a complete type: the header only forward-declares it,
// and destroying the unique_ptr needs the full definition.
TDeleteBackupForm::~TDeleteBackupForm() = default;

// Blocks until the dialog is closed. The caller must have filled vt by now, since the height is
// worked out from its row count.
void TDeleteBackupForm::ShowModal()
{
    QSize wanted = IDeleteBackupForm::size;
    if (wanted.isValid() && !wanted.isEmpty()) {
        // The caller's size is the most the window takes: a few rows do not
        // open a screen-high empty list.
        layout()->activate();
        // An estimate, as the list has no rows yet. With a font 14 pixels high the first value is
        // 22, so a scaled minimum of 24 wins.
        const int rowHeight = std::max(vtDeleteBackup->fontMetrics().height() + 8, MyScale(24, this));
        // Leaves room for one row more than vt holds, and for four at least. Two backups give
        // max(3, 4) = 4 rows, ten give 11; at 24 pixels that is 96 or 264, plus header and frame.
        const int listHeight = vtDeleteBackup->header()->sizeHint().height()
                               + std::max(int(vt.size()) + 1, 4) * rowHeight + 2 * vtDeleteBackup->frameWidth();
        // Swaps the list's own minimum for the wanted list height inside the dialog's minimum. If
        // the dialog needs 300, of which the list takes 80, and the list should get 130, the
        // result is 350. A caller's height of 500 then shrinks to 350, while 320 stays.
        const int height = minimumSizeHint().height() - vtDeleteBackup->minimumSizeHint().height() + listHeight;
        wanted.setHeight(std::min(wanted.height(), height));
        resize(wanted);
    }
    FitWindowSize(this);
    exec();
}

QStringList TDeleteBackupForm::columnTitles() const
{
    return {Tr(QStringLiteral("[863]Полный путь")), Tr(QStringLiteral("[466]Состояние")),
            Tr(QStringLiteral("[716]Результат"))};
}

void TDeleteBackupForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Qt can send further show events to the same dialog. Filling again would wipe the results and
    // could start the timer once more, so only the first one counts.
    if (started_)
        return;
    started_ = true;
    // Serves both as the answer for the caller and as the guard in btnYesClick. It stays false
    // when the dialog is closed without a start.
    btnYesPressed_out = false;
    // Falls back in steps: the ready column list, then one requested for the table, then * when
    // neither is to be had.
    QString columns = FieldListWithoutBLOB_Backups;
    if (columns.isEmpty() && !GetFieldListWithoutBLOB(GV.cnSQLite, QStringLiteral("Backups"), columns))
        columns = QStringLiteral("*");
    // A failed query does not stop the dialog. It leaves qrBackup null, and btnYesClick then marks
    // each row as an error.
    try {
        RunSQLite(GV.cnSQLite,
                  QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM Backups WHERE task_id=")
                      + QString::number(task_id_in),
                  true, qrBackup, true, false);
    } catch (const std::exception &e) {
        TraceLog(QStringLiteral("<<< TDeleteBackupForm: ") + ExceptionText(e));
        qrBackup.reset();
    }
    vtDeleteBackup->setHeaderLabels(columnTitles());
    lblProgress->setText(Tr(QStringLiteral("[469]Идет процесс удаления резервных копий.")) + QLatin1Char(' ')
                         + Tr(QStringLiteral("[80]Пожалуйста, подождите ...")));
    // Must come before the timer starts, because btnYesClick copies the check box back into
    // chkDeleteBackupsFromDisk.
    chkDeleteFromDisk->setChecked(chkDeleteBackupsFromDisk);
    vtDeleteBackup->clear();
    // Item i stands for vt[i] from here on. fillRow relies on this, so rows must not be sorted,
    // added or removed later.
    for (int i = 0; i < vt.size(); ++i) {
        new QTreeWidgetItem(vtDeleteBackup);
        fillRow(i);
    }
    // The path column gets half the window but at least 200 pixels: a width of 700 gives 350, one
    // of 300 gives 200.
    SetDefaultColumns(vtDeleteBackup, {std::max(200, width() / 2), 150, 200}, this);
    // Starting through a timer lets showEvent return, so the deletion does not begin inside the
    // show handling.
    if (AutoDelete_in)
        autoTimer_->start(AutoStartMs);
}

// Copies one entry of vt to its tree item. The entry is the master copy: callers change it first
// and then call this. A row without an item is skipped.
void TDeleteBackupForm::fillRow(int row)
{
    QTreeWidgetItem *item = vtDeleteBackup->topLevelItem(row);
    if (!item)
        return;
    const TDeleteBackup &d = vt[row];
    item->setText(colPath, d.FullPath_st);
    item->setIcon(colPath, ImgListSmall().Icon(pathImage(d, isDeleteInAccessible_in)));
    item->setText(colState, d.State_st);
    // A negative ImageState means no picture. The empty icon also removes one left from an earlier
    // state.
    item->setIcon(colState, d.ImageState >= 0 ? ImgListSmall().Icon(d.ImageState) : QIcon());
    item->setText(colResult, d.Result_st);
    // The colour depends on how the text begins, which is why btnYesClick puts "Error: " and
    // "Warning: " in front of the translated text and not inside it.
    item->setForeground(colResult, ResultTextBrush(d.Result_st, palette()));
}

void TDeleteBackupForm::btnYesClick()
{
    // running_ blocks a nested call made while the loop pumps events. btnYesPressed_out limits the
    // dialog to one start, for instance when the timer fires after the user has already pressed
    // Yes.
    if (running_ || btnYesPressed_out)
        return;
    btnYesPressed_out = true;
    chkDeleteBackupsFromDisk = chkDeleteFromDisk->isChecked();
    // With no rows the answer and the check box are still recorded for the caller, but no run
    // begins.
    if (vt.isEmpty())
        return;
    running_ = true;
    for (QWidget *w : std::initializer_list<QWidget *>{lblQuestion, btnYes, btnNo, chkDeleteFromDisk})
        w->setVisible(false);
    lblProgress->setVisible(true);
    btnStop->setVisible(true);
    btnStop->setEnabled(true);
    // Close is barred during a run. The window's own close command still works and goes through
    // closeEvent, which cancels.
    btnClose->setEnabled(false);
    vtDeleteBackup->setColumnHidden(colState, false);
    bool cancelled = false;
    for (int row = 0; row < vt.size(); ++row) {
        TDeleteBackup &d = vt[row];
        currentRow_ = row;
        // DeleteBackup receives the query itself, so its cursor must first stand on this row's
        // backup. A missing record costs only this row: it is marked and the loop goes on.
        if (!qrBackup || !qrBackup->Locate(QStringLiteral("id"), {d.Backup_id})) {
            d.State_st = Tr(QStringLiteral("[571]Ошибка"));
            d.ImageState = SmallImage::Error;
            d.Result_st = QStringLiteral("Error: ") + Tr(QStringLiteral("[9691]Резервной копии больше нет в списке."));
            fillRow(row);
            continue;
        }
        d.State_st = Tr(QStringLiteral("[47]Удаление")).trimmed() + QStringLiteral("...");
        d.ImageState = SmallImage::Running;
        fillRow(row);
        // The loop keeps the GUI thread busy, so the new state is painted at once and not queued
        // with update().
        vtDeleteBackup->viewport()->repaint();
        // Each row gets its own object, and with it its own cancel flag and error text. It lives
        // on the stack, so current_ must be null again before this pass of the loop ends.
        TDeleteBackupClass deletion;
        current_ = &deletion;
        const quint8 result = deletion.DeleteBackup(GV.cnSQLite, *qrBackup, d.FullPath_st, chkDeleteBackupsFromDisk,
                                                    this, false);
        cancelled = *deletion.PDelCancelled;
        const QString error = deletion.Error;
        current_ = nullptr;
        // A cancel ends the whole run, not just this row. If it comes at row 2 of rows 0 to 4,
        // rows 0 and 1 keep their results, row 2 gets the warning, and rows 3 and 4 show the
        // cancelled state with an empty result.
        if (cancelled) {
            for (int later = row; later < vt.size(); ++later) {
                vt[later].State_st = Tr(QStringLiteral("[13]Отмена"));
                vt[later].ImageState = SmallImage::Error;
                vt[later].Result_st = later == row ? QStringLiteral("Warning: ") + DeletedFromListOnlyText() : QString();
                fillRow(later);
            }
            break;
        }
        // Only 1 counts as success. Result 2 has a picture of its own for a partial deletion; it
        // and the other codes show the error text of the deletion object.
        if (result == 1) {
            d.Result_st = Tr(QStringLiteral("[746]Операция выполнена успешно"));
            d.State_st = Tr(QStringLiteral("[328]Удалено"));
            d.ImageState = SmallImage::Done;
        } else {
            d.Result_st = error;
            d.State_st = Tr(QStringLiteral("[571]Ошибка"));
            d.ImageState = result == 2 ? SmallImage::DeletedInPart : SmallImage::Error;
        }
        fillRow(row);
        vtDeleteBackup->viewport()->repaint();
        QCoreApplication::processEvents();
    }
    // With no current row, a progress message that is handled late changes nothing.
    currentRow_ = -1;
    finishRun(cancelled);
}

// Puts the buttons into their final state, then brings the task's record into line with the
// backups that remain. It runs after a cancel too, since earlier rows may already be gone.
void TDeleteBackupForm::finishRun(bool cancelled)
{
    btnStop->setEnabled(false);
    btnClose->setEnabled(true);
    lblProgress->setText(cancelled ? Tr(QStringLiteral("[284]Операция была отменена"))
                                   : Tr(QStringLiteral("[709]Операция завершена")));
    // The dialog may have been closed during the run, and a hidden window should not be given the
    // focus.
    if (!cancelled && isVisible())
        btnClose->setFocus();
    // Database errors are only traced, so that running_ is still cleared and the deletion still
    // reported.
    try {
        std::unique_ptr<TSQLiteQuery> qr;
        const QString task = QString::number(task_id_in);
        RunSQLite(GV.cnSQLite, QStringLiteral("SELECT Count(*) As kol_vo FROM Backups WHERE task_id=") + task, true, qr,
                  true, false);
        // Only a count of 0 resets the task's Prev fields and SyncCount. With even one backup left
        // the Tasks record is not touched.
        if (qr && !qr->IsEmpty() && qr->Fields(0).AsInteger() == 0)
            RunSQLite(GV.cnSQLite,
                      QStringLiteral("UPDATE Tasks SET PrevSourceFiles=NULL, PrevSourceHash=NULL, SyncCount=1, "
                                     "PrevBackup_id=NULL WHERE id=")
                          + task,
                      true, false);
    } catch (const std::exception &e) {
        TraceLog(QStringLiteral("<<< TDeleteBackupForm: ") + ExceptionText(e));
    }
    // Cleared before the report, so code that runs in response finds the dialog idle.
    running_ = false;
    ReportBackupsDeleted(task_id_in);
}

// Does nothing between rows or after the run, when there is no deletion object to cancel.
// Otherwise it only raises the flag, and btnYesClick reads it once DeleteBackup has returned.
void TDeleteBackupForm::btnStopClick()
{
    if (!current_ || !btnStop->isEnabled())
        return;
    // current_ is tested again after the question, because the pointer is valid only while a row
    // is being deleted and events are handled while the box is open.
    if (QuestBox(Tr(QStringLiteral("[718]Прервать процесс удаления?")), Tr(QStringLiteral("[13]Отмена")), 2)
            == kBoxResultYes
        && current_)
        *current_->PDelCancelled = true;
}

// Shows progress in the result cell until the final result replaces it. For ThisBackupType 4 the
// value is a plain number after the "deleted" text; for other types 37 becomes "37 %".
void TDeleteBackupForm::DeleteBackup_PROGRESS(qintptr value)
{
    if (currentRow_ < 0 || currentRow_ >= vt.size())
        return;
    TDeleteBackup &d = vt[currentRow_];
    d.Result_st = d.ThisBackupType == 4 ? Tr(QStringLiteral("[328]Удалено")) + QStringLiteral(": ") + QString::number(value)
                                        : QString::number(value) + QStringLiteral(" %");
    fillRow(currentRow_);
    vtDeleteBackup->viewport()->repaint();
    // DeleteBackup holds the GUI thread, so this call is what lets a click on Stop or the Escape
    // key be handled in the middle of a row.
    QCoreApplication::processEvents();
}

bool TDeleteBackupForm::event(QEvent *e)
{
    // The type test must come before the cast, as only events of this registered type are
    // WindowMessageEvent objects. Messages other than the progress one go on to QDialog.
    if (e->type() == platform::WindowMessageEvent::eventType()) {
        auto *m = static_cast<platform::WindowMessageEvent *>(e);
        if (m->msg == MESS_DeleteBackup_PROGRESS) {
            DeleteBackup_PROGRESS(m->wParam);
            return true;
        }
    }
    return QDialog::event(e);
}

void TDeleteBackupForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F1) {
        RunHelp(HelpAddress());
        return;
    }
    // Escape is not passed on, because QDialog would close the window even during a run. While
    // running it asks as Stop does; while finishRun is at work and Stop is disabled, it is
    // ignored.
    if (event->key() == Qt::Key_Escape) {
        if (running_ && btnStop->isEnabled())
            btnStopClick();
        else if (!running_)
            reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Unlike Stop, closing cancels without a question.
void TDeleteBackupForm::closeEvent(QCloseEvent *event)
{
    // Closing during a run stops it; the run's loop ends before the dialog goes.
    if (current_)
        *current_->PDelCancelled = true;
    QDialog::closeEvent(event);
}

// Must be called before a task command asks for the dialog. The maker builds a new form without a
// parent each time, owned by whoever receives the pointer.
void RegisterDeleteBackupForm()
{
    SetDeleteBackupFormMaker([] { return std::make_unique<TDeleteBackupForm>(); });
}
