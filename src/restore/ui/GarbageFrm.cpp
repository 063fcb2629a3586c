/*
 * Lists the leftover files recorded in the Garbage table and removes the checked ones, either from
 * the table alone or from disk through a worker thread. RequeryGarbage reads the records into
 * rows_ and makes a tree item for each, tied by id, and showRow paints an item from its record.
 * For a disk deletion Delete creates the thread, whose messages come back to event(): rows are
 * marked, then dropped or shown as failed, and the end message leads to threadEnded. filling_ is
 * raised while the code itself changes items, so that these changes are not taken for the user's.
 */
#include "restore/ui/GarbageFrm.h"

#include "catalogue/stores/ColumnLayoutParam.h"
#include "catalogue/stores/Garbage.h"
#include "catalogue/stores/NetPath.h"
#include "catalogue/stores/Params.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/engine/SQLiteQuery.h"
#include "mainlists/ServiceFollow.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/files/PathText.h"
#include "foundation/i18n/PrlTranslate.h"
#include "foundation/net/NetSettings.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/text/LDateTime.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"
#include "platform/WindowMessages.h"
#include "restore/DeletionTexts.h"
#include "restore/GarbageWorker.h"
#include "restore/ui/DeletionListLook.h"
#include "ui/ControlHelpers.h"
#include "ui/ImgListSmall.h"
#include "ui/SystemImageList.h"
#include "ui/TreeColumns.h"
#include "ui/VTView.h"
#include "ui/WindowSize.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The order must match the header labels and default widths in the constructor.
enum GarbageColumn { colGarbagePath = 0, colAttempts = 1, colDate = 2, colGarbageResult = 3 };
// Column 0 of each item holds the record's id under this role. Items are found by id and not by
// position, because rows disappear from the list during a run.
const int kIdRole = Qt::UserRole + 1;
// Widths are saved and read back under this name. A change would orphan layouts already stored.
const QString kGarbageColumnsKey = QStringLiteral("vtGarbage");

QString deleteCaption() { return Tr(QStringLiteral("[47]Удаление")); }

} // namespace

// Builds an empty list; records are read at the first showing. The caption is a menu text, so its
// ampersands are taken out: "&Clean" becomes "Clean".
TGarbageForm::TGarbageForm(const QString &caption, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("GarbageForm"));
    setWindowTitle(QString(caption).remove(QLatin1Char('&')));
    processingText_ = deleteCaption().trimmed() + QStringLiteral("...");
    auto *layout = new QVBoxLayout(this);
    lblInfo = new QLabel(Tr(QStringLiteral(
        "[324]В случае некорректного завершения программы или по каким-то другим причинам на диске могут остаться "
        "ненужные файлы, которые занимают место. Программа попытается автоматически удалить их при каждом выполнении "
        "задания. Если файлы не будут удалены за несколько попыток, удалите их вручную.")), this);
    lblInfo->setWordWrap(true);
    layout->addWidget(lblInfo);
    lblListTitle = new QLabel(Tr(QStringLiteral("[446]Список ненужных файлов")), this);
    layout->addWidget(lblListTitle);
    vtGarbage = new QTreeWidget(this);
    vtGarbage->setObjectName(QStringLiteral("vtGarbage"));
    vtGarbage->setRootIsDecorated(false);
    vtGarbage->setColumnCount(4);
    vtGarbage->setHeaderLabels({Tr(QStringLiteral("[863]Полный путь")), Tr(QStringLiteral("[375]Попыток")),
                                Tr(QStringLiteral("[326]Дата")), Tr(QStringLiteral("[716]Результат"))});
    // Fallback widths. A saved layout replaces them in showEvent.
    SetDefaultColumns(vtGarbage, {380, 80, 140, 200}, this);
    vtGarbage->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(vtGarbage, 1);
    pnlWait = new QWidget(this);
    auto *waitLayout = new QHBoxLayout(pnlWait);
    waitLayout->addWidget(new QLabel(Tr(QStringLiteral("[80]Пожалуйста, подождите ...")), pnlWait));
    auto *escLabel = new QLabel(Tr(QStringLiteral("[1]ESC - отмена")), pnlWait);
    escLabel->setStyleSheet(QStringLiteral("color: red"));
    waitLayout->addWidget(escLabel);
    waitLayout->addStretch(1);
    pnlWait->setVisible(false);
    layout->addWidget(pnlWait);
    lblCheckedCount = new QLabel(this);
    layout->addWidget(lblCheckedCount);
    auto *buttons = new QHBoxLayout;
    btnSelectAll = new QPushButton(Tr(QStringLiteral("[450]Выделить все")), this);
    btnDelete = new QPushButton(Tr(QStringLiteral("[797]Удалить")), this);
    btnDeleteFromList = new QPushButton(Tr(QStringLiteral("[756]Удалить из списка")), this);
    btnClose = new QPushButton(Tr(QStringLiteral("[50]Закрыть")), this);
    buttons->addWidget(btnSelectAll);
    buttons->addWidget(btnDelete);
    buttons->addWidget(btnDeleteFromList);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    for (QPushButton *b : {btnSelectAll, btnDelete, btnDeleteFromList, btnClose})
        b->setAutoDefault(false);
    layout->addLayout(buttons);
    PopupMenu = new QMenu(this);
    // SetActions addresses these entries by position, so their order and number must stay in step
    // with it.
    PopupMenu->addAction(btnSelectAll->text(), this, &TGarbageForm::SelectAll);
    PopupMenu->addAction(btnDelete->text(), this, [this] { Delete(false); });
    PopupMenu->addAction(btnDeleteFromList->text(), this, [this] { Delete(true); });
    connect(vtGarbage, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        if (!Deleting())
            PopupMenu->popup(vtGarbage->viewport()->mapToGlobal(pos));
    });
    connect(btnSelectAll, &QPushButton::clicked, this, &TGarbageForm::SelectAll);
    connect(btnDelete, &QPushButton::clicked, this, [this] { Delete(false); });
    connect(btnDeleteFromList, &QPushButton::clicked, this, [this] { Delete(true); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    // A click on a check box arrives as a change in column 0. Changes made by the code are ignored
    // through filling_, or the count would be redone for each row during a fill.
    connect(vtGarbage, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *, int column) {
        if (!filling_ && column == colGarbagePath)
            PrintCheckedCount();
    });
    connect(vtGarbage, &QTreeWidget::currentItemChanged, this, [this] { SetActions(); });
    // The 45 pixels stand for the check box and picture, which take room from the path in column
    // 0.
    InstallFittingHints(vtGarbage, 45);
    if (GV.Translator)
        GV.Translator->TranslateForm(this);
    FitWindowSize(this, {760, 480});
}

// The thread was given this form as its target, so it must have ended before the form is gone.
TGarbageForm::~TGarbageForm() { stopThread(); }

void TGarbageForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Later show events must not read the table again, which would clear the user's check marks.
    if (shown_)
        return;
    shown_ = true;
    try {
        const QString layout = GetParam(QStringLiteral("widths_VT_columns"), QString());
        if (!layout.isEmpty())
            ParseVTColumns_apply(layout, vtGarbage, kGarbageColumnsKey);
    } catch (const std::exception &) {
        // parameters not loaded: the built-in widths stay
    }
    RequeryGarbage();
    PrintCheckedCount();
}

// Gives -1 for an unknown id, so a message about a row that is gone can be ignored.
int TGarbageForm::rowIndexOf(int id) const
{
    for (int i = 0; i < rows_.size(); ++i)
        if (rows_[i].id == id)
            return i;
    return -1;
}

QTreeWidgetItem *TGarbageForm::ItemOf(int id) const
{
    for (int i = 0; i < vtGarbage->topLevelItemCount(); ++i)
        if (vtGarbage->topLevelItem(i)->data(0, kIdRole).toInt() == id)
            return vtGarbage->topLevelItem(i);
    return nullptr;
}

// Rebuilds rows_ and the tree from the table. Check marks are lost, while the current row is found
// again by its id if it still exists.
void TGarbageForm::RequeryGarbage()
{
    // The id is noted and not the item, because clear() deletes all the items.
    QTreeWidgetItem *focused = vtGarbage->currentItem();
    const int focusedId = focused ? focused->data(0, kIdRole).toInt() : -1;
    QCoreApplication::processEvents();
    filling_ = true;
    vtGarbage->setUpdatesEnabled(false);
    vtGarbage->clear();
    rows_.clear();
    try {
        std::unique_ptr<TSQLiteQuery> qr;
        // Oldest records come first. The comparison leaves out records whose IsCreatingBackup is
        // 1, and also NULL ones, as NULL<>1 is not true in SQL. A record whose task no longer
        // exists stays in, with an empty name.
        RunSQLite(GV.cnSQLite,
                  QStringLiteral("SELECT *,(select name from tasks where id=Garbage.task_id) As TaskName FROM Garbage "
                                 "WHERE IsCreatingBackup<>1 ORDER BY ins_date"),
                  true, qr, true, false);
        for (qr->First(); !qr->Eof(); qr->Next()) {
            TGarbage g;
            g.id = qr->FieldByName(QStringLiteral("id")).AsInteger();
            g.TaskName = qr->FieldByName(QStringLiteral("TaskName")).AsString();
            g.ObjectType = quint8(qr->FieldByName(QStringLiteral("ObjectType")).AsInteger());
            g.TypePath = quint8(qr->FieldByName(QStringLiteral("TypePath")).AsInteger());
            g.fullpath = qr->FieldByName(QStringLiteral("fullpath")).AsString();
            g.AccessParam = qr->FieldByName(QStringLiteral("AccessParam")).AsString();
            g.Attempts = qr->FieldByName(QStringLiteral("Attempts")).AsInteger();
            const double when = qr->FieldByName(QStringLiteral("ins_date")).AsFloat();
            g.ins_date = LDateToStr(true, when) + QStringLiteral("  ") + LTimeToStr(true, when);
            // Only the display text is shaped; fullpath stays as stored. The range test depends on
            // the order of the ck constants: whatever lies between ckFTP and ckCloudMail is shown
            // as a network path.
            if (g.TypePath == ckLocal)
                g.fullpath_display = DeleteSlesh(g.fullpath);
            else if (g.TypePath >= ckFTP && g.TypePath <= ckCloudMail)
                g.fullpath_display = GetNetPath(g.TypePath, g.AccessParam, g.fullpath, true);
            else
                g.fullpath_display = g.fullpath;
            // ObjectType 1 and 3 ask for icon kind 1, the others for kind 2. TypePath 10 keeps the
            // default ImageIndex.
            if (g.TypePath != 10)
                g.ImageIndex = GetIconIndex(g.ObjectType == 1 || g.ObjectType == 3 ? 1 : 2, g.fullpath_display,
                                            g.TypePath == ckLocal, false);
            rows_ << g;
            auto *item = new QTreeWidgetItem(vtGarbage);
            // The id must be set before showRow, which finds the item by it.
            item->setData(0, kIdRole, g.id);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(colGarbagePath, Qt::Unchecked);
            showRow(int(rows_.size()) - 1);
        }
    } catch (const std::exception &e) {
        // Records read before the error stay in the list, and the steps below still turn updates
        // back on and lower filling_.
        TraceLog(QStringLiteral("<<< RequeryGarbage: ") + ExceptionText(e));
    }
    vtGarbage->setUpdatesEnabled(true);
    filling_ = false;
    if (QTreeWidgetItem *again = focusedId >= 0 ? ItemOf(focusedId) : nullptr) {
        vtGarbage->setCurrentItem(again);
        again->setSelected(true);
    }
    SetActions();
}

// Repaints a single row from its record, without touching its check mark. Change rows_ first, then
// call this.
void TGarbageForm::showRow(int index)
{
    const TGarbage &g = rows_[index];
    QTreeWidgetItem *item = ItemOf(g.id);
    if (!item)
        return;
    // The old value is restored, not simply false, because RequeryGarbage calls this in the middle
    // of its own fill. Lowering the flag there would let the next row's setCheckState trigger a
    // count.
    const bool wasFilling = filling_;
    filling_ = true;
    item->setText(colGarbagePath, g.fullpath_display);
    item->setText(colAttempts, QString::number(g.Attempts));
    item->setText(colDate, g.ins_date);
    item->setText(colGarbageResult, g.IsProcessing ? processingText_ : g.ErrorText);
    // The error picture needs a failure in this session. Otherwise the file's system icon is used,
    // if there is one.
    const bool failed = g.IsProcessed && !g.ErrorText.isEmpty();
    if (failed)
        item->setIcon(colGarbagePath, ImgListSmall().Icon(SmallImage::Error));
    else if (g.ImageIndex >= 0 && SystemImageList())
        item->setIcon(colGarbagePath, SystemImageList()->Icon(g.ImageIndex));
    else
        item->setIcon(colGarbagePath, QIcon());
    const QBrush normal = palette().brush(QPalette::Text);
    // One attempt leaves the row in the normal colour; from the second on the whole row is red.
    const QBrush rowBrush = g.Attempts > 1 ? QBrush(Qt::red) : normal;
    for (int c = 0; c < vtGarbage->columnCount(); ++c)
        item->setForeground(c, rowBrush);
    // Comes after the loop, which would otherwise paint over it. A row on its first failed attempt
    // thus has only its result in red.
    if (!g.ErrorText.isEmpty() && !g.IsProcessing)
        item->setForeground(colGarbageResult, QBrush(Qt::red));
    filling_ = wasFilling;
}

// Counts in the tree, since check marks live in the items and not in rows_.
int TGarbageForm::checkedCount() const
{
    int n = 0;
    for (int i = 0; i < vtGarbage->topLevelItemCount(); ++i)
        if (vtGarbage->topLevelItem(i)->checkState(colGarbagePath) == Qt::Checked)
            ++n;
    return n;
}

// Ends with SetActions because the delete commands depend on the count.
void TGarbageForm::PrintCheckedCount()
{
    const int n = checkedCount();
    lblCheckedCount->setText(Format(Tr(QStringLiteral("[870]Выбрано объектов: %d")), n));
    QFont f = lblCheckedCount->font();
    f.setBold(n > 0);
    lblCheckedCount->setFont(f);
    SetActions();
}

void TGarbageForm::SetActions()
{
    const bool any = vtGarbage->topLevelItemCount() > 0;
    // A current row is enough without any check mark, because Delete then falls back to that row.
    const bool target = checkedCount() > 0 || vtGarbage->currentItem();
    btnSelectAll->setEnabled(any);
    btnDelete->setEnabled(target);
    btnDeleteFromList->setEnabled(target);
    const QList<QAction *> actions = PopupMenu->actions();
    if (actions.size() == 3) {
        actions[0]->setEnabled(any);
        actions[1]->setEnabled(target);
        actions[2]->setEnabled(target);
    }
}

// Flips each mark rather than setting it: with all rows clear the first call checks them and a
// second clears them. In a mixed list the checked and clear rows change places.
void TGarbageForm::SelectAll()
{
    if (Deleting())
        return;
    filling_ = true;
    for (int i = 0; i < vtGarbage->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = vtGarbage->topLevelItem(i);
        item->setCheckState(colGarbagePath, item->checkState(colGarbagePath) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
    // The marks changed silently, so one count after the loop replaces one per row.
    filling_ = false;
    PrintCheckedCount();
}

// Asks, then removes the checked rows. OnlyFromList deletes just the records, at once; otherwise a
// thread is created and the method returns while the deletion goes on.
void TGarbageForm::Delete(bool OnlyFromList)
{
    if (Deleting())
        return;
    // With nothing checked, the current row is checked for the time being, so that the count and
    // the collecting loop need no special case. Answering No takes the mark off again.
    QTreeWidgetItem *tempChecked = nullptr;
    if (checkedCount() == 0 && vtGarbage->currentItem()) {
        tempChecked = vtGarbage->currentItem();
        tempChecked->setCheckState(colGarbagePath, Qt::Checked);
    }
    if (checkedCount() == 0) {
        if (vtGarbage->topLevelItemCount() > 0)
            InfoBox(Tr(QStringLiteral("[900]Отметьте галочками файлы и папки")), deleteCaption());
        return;
    }
    PrintCheckedCount();
    const QString question = OnlyFromList ? Tr(QStringLiteral("[921]Удалить выбранные объекты из списка?"))
                                          : Tr(QStringLiteral("[464]Удалить выбранные файлы с диска?"));
    if (QuestBox(lblCheckedCount->text() + QStringLiteral("\r\n\r\n") + question, deleteCaption(), 2) != kBoxResultYes) {
        if (tempChecked)
            tempChecked->setCheckState(colGarbagePath, Qt::Unchecked);
        PrintCheckedCount();
        return;
    }
    QStringList ids;
    for (int i = 0; i < vtGarbage->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = vtGarbage->topLevelItem(i);
        if (item->checkState(colGarbagePath) != Qt::Checked)
            continue;
        const int id = item->data(0, kIdRole).toInt();
        ids << QString::number(id);
        const int index = rowIndexOf(id);
        if (index >= 0) {
            // Wipes the message of an earlier try, so that an error seen afterwards belongs to
            // this run.
            rows_[index].ErrorText.clear();
            showRow(index);
        }
    }
    // Rows 3 and 8 give "id IN (3,8)". At least one id is certain here, as an empty selection has
    // already returned.
    const QString condition = QStringLiteral("id IN (") + ids.join(QLatin1Char(',')) + QLatin1Char(')');
    if (OnlyFromList) {
        DeleteFromGarbage(GV.cnSQLite, condition);
        RequeryGarbage();
        PrintCheckedCount();
        return;
    }
    // Entered before the thread exists, and undone by threadEnded. The two calls must stay paired.
    enterDeleting(true);
    thread_ = std::make_unique<TDelGarbageThread>(GV.cnSQLite, this, false, condition);
}

// Override cursors form a stack in Qt, so each call with true needs exactly one with false, or the
// wait cursor would remain.
void TGarbageForm::enterDeleting(bool on)
{
    pnlWait->setVisible(on);
    lblCheckedCount->setVisible(!on);
    vtGarbage->setContextMenuPolicy(on ? Qt::NoContextMenu : Qt::CustomContextMenu);
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

// Reached from the end message and from stopThread. Whichever comes second finds thread_ empty and
// returns, so the cursor is restored only once.
void TGarbageForm::threadEnded()
{
    if (!thread_)
        return;
    // The thread must have finished before its object is destroyed. The cancel flag is also read
    // before reset(), as it goes with the object.
    thread_->wait();
    const bool cancelled = thread_->NeedThreadCancel;
    thread_.reset();
    enterDeleting(false);
    // A cancelled run can leave a row marked as in progress, so the mark is taken off all rows.
    for (int i = 0; i < rows_.size(); ++i) {
        rows_[i].IsProcessing = false;
        showRow(i);
    }
    vtGarbage->viewport()->update();
    // Deleted rows have left the list and failed ones are still checked, so a count of 0 without a
    // cancel means that everything chosen is gone.
    if (!cancelled && checkedCount() == 0)
        InfoBox(Tr(QStringLiteral("[709]Операция завершена")), Tr(QStringLiteral("[170]Готово")));
    PrintCheckedCount();
}

// Returns only when no worker is left. User input is held back while it waits, so no new command
// can start in between.
void TGarbageForm::stopThread()
{
    if (!thread_)
        return;
    thread_->NeedThreadCancel = true;
    // The worker waits for its messages to be handled: keep serving them.
    // (its end message may be handled meanwhile, which lets the thread go).
    while (thread_ && !thread_->ThreadFinished)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents, 20);
    threadEnded();
}

bool TGarbageForm::event(QEvent *e)
{
    if (e->type() != platform::WindowMessageEvent::eventType())
        return QDialog::event(e);
    auto *m = static_cast<platform::WindowMessageEvent *>(e);
    // wParam is an id only in the two row messages. For the others the lookup result is not used.
    const int index = rowIndexOf(int(m->wParam));
    switch (m->msg) {
    // A refresh during a deletion is dropped, since rebuilding the list would lose the check marks
    // and row states of the run.
    case MESS_RefreshGarbage:
        if (!Deleting())
            RequeryGarbage();
        return true;
    case MESS_Garbage_Processing:
        if (index >= 0) {
            rows_[index].IsProcessing = true;
            rows_[index].ErrorText.clear();
            showRow(index);
        }
        return true;
    case MESS_Garbage_Processed:
        if (index < 0)
            return true;
        // lParam 2 means failure: the row stays, with its error and one more attempt in the
        // displayed record. Other values take the row out of the list.
        if (m->lParam == 2) {
            TGarbage &g = rows_[index];
            // The worker waits until its message is handled, so the last error still belongs to
            // this row.
            g.ErrorText = GarbageLastError();
            g.Attempts += 1;
            g.IsProcessed = true;
            g.IsProcessing = false;
            showRow(index);
        } else {
            // The item goes first, because its id is read from rows_. Removing entry 2 makes the
            // old entry 3 the new 2, which is why messages carry ids and not positions.
            delete ItemOf(rows_[index].id);
            rows_.removeAt(index);
            PrintCheckedCount();
        }
        return true;
    case MESS_Garbage_END:
        threadEnded();
        return true;
    default:
        return QDialog::event(e);
    }
}

void TGarbageForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F1) {
        RunHelp(HelpAddress());
        return;
    }
    // During a deletion Escape only offers to cancel and leaves the window open. thread_ is tested
    // again after the question, as the end message may be handled while the box is open, and
    // threadEnded then destroys the thread.
    if (event->key() == Qt::Key_Escape) {
        if (Deleting()) {
            if (QuestBox(Tr(QStringLiteral("[471]Отменить процесс?")), Tr(QStringLiteral("[13]Отмена")), 2)
                    == kBoxResultYes
                && thread_)
                thread_->NeedThreadCancel = true;
        } else {
            close();
        }
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
        return;
    }
    // The key stands for deletion from disk, not just from the list. Delete itself checks for a
    // running deletion and asks first.
    if (event->key() == Qt::Key_Delete) {
        Delete(false);
        return;
    }
    QDialog::keyPressEvent(event);
}

void TGarbageForm::closeEvent(QCloseEvent *event)
{
    // The worker is stopped first, so its last messages still find a working form. This can take
    // as long as the worker needs to notice the cancel.
    stopThread();
    try {
        // A failure to save the widths is traced and does not keep the window open.
        SaveVTColumns_IfNeeded(vtGarbage, kGarbageColumnsKey);
    } catch (const std::exception &e) {
        TraceLog(QStringLiteral("<<< TGarbageForm: ") + ExceptionText(e));
    }
    QDialog::closeEvent(event);
}

// Modal: returns when the form is closed. The form lives on the stack, and its destructor ends a
// thread that is still there.
void ShowGarbageForm(const QString &menuCaption, QWidget *parent)
{
    TGarbageForm form(menuCaption, parent);
    form.exec();
}
