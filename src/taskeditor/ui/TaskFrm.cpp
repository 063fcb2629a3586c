/*
 * Runs the window that creates or changes a task or a group: a stack of pages, walked with Back
 * and Next when new and picked from a tree when it exists. Load passes the caller's inputs to
 * Editor, opens it and fills the controls; okAction reads the controls back and saves. Rows of the
 * source list match the nodes of Editor.Sources by index, so adding, editing and deleting change
 * Editor first and then rebuild the list. The source dialogs come from TaskFormOpeners, and
 * closing passes through done.
 */
#include "taskeditor/ui/TaskFrm.h"

#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/files/DriveList.h"
#include "foundation/i18n/PrlTranslate.h"
#include "foundation/net/NetSettings.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Translate.h"
#include "taskeditor/EditorServices.h"
#include "taskeditor/ui/KindMenu.h"
#include "taskeditor/ui/SourceImages.h"
#include "taskeditor/ui/TaskFormOpeners.h"
#include "ui/WindowSize.h"
#include "ui/Balloon.h"
#include "ui/ConnectionCombo.h"
#include "ui/ConnectionDialogs.h"
#include "ui/ControlHelpers.h"
#include "ui/ProgressAlert.h"
#include "ui/SettingsFrm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Source list colours and widths (scaled by the screen's density).
const QColor kHiddenSourceColor(0xB0, 0xB0, 0xB0);
// Both paddings are pixels at 96 dpi. A filter cell adds 6 to its text width, while a path cell
// adds 6 and 25, so 31 in all.
constexpr int kHintPadding = 6;
constexpr int kHintPaddingPath = 25;
constexpr int kColumnExtra = 10;
constexpr int kFilterColumnMin = 130;
constexpr int kListMargin = 30;

// Converts a pixel count meant for 96 dpi to the density of the widget's screen: 30 becomes 45 at
// 144 dpi, and 25 at 120 dpi gives 31.25, rounded to 31.
int scaled(const QWidget *w, int pixels) { return qRound(pixels * w->logicalDpiX() / 96.0); }

// A link to a file counts as a file too. The source list gives such objects the file icon as
// fallback and leaves their filter cell blank.
bool isFileObject(const TSourceData &sd) { return sd.ObjectType == otFile || sd.ObjectType == otFileLink; }

} // namespace

// Sets up the window without opening the task in Editor; that waits for Load, called by the owner
// or by the first showEvent.
TTaskForm::TTaskForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TTaskForm"));
    FormCreate();
    BindBackupOptions();
}

TTaskForm::~TTaskForm() = default;

// Creates the parts that both modes need, side by side. FormShow later hides one set: the picture,
// Back and Next for an existing task, or the tree and OK for a new one.
void TTaskForm::buildFrame()
{
    pnlPicture = new QFrame(this);
    pnlPicture->setObjectName(QStringLiteral("pnlPicture"));
    pnlPicture->setFixedWidth(140);
    pnlPicture->setStyleSheet(QStringLiteral("#pnlPicture { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                             "stop:0 #2f6fb0, stop:1 #9cc3e6); }"));
    tvPages = new QTreeWidget(this);
    tvPages->setObjectName(QStringLiteral("tvPages"));
    tvPages->setHeaderHidden(true);
    tvPages->setRootIsDecorated(false);
    tvPages->setFixedWidth(220);
    JvPageList = new QStackedWidget(this);
    JvPageList->setObjectName(QStringLiteral("JvPageList"));
    lblTitle = new QLabel(this);
    lblId = new QLabel(this);
    lblId->setObjectName(QStringLiteral("lblId"));
    btnHelp = new QPushButton(QStringLiteral("F1-") + Tr(QStringLiteral("[9647]Справка")), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnBack = new QPushButton(Tr(QStringLiteral("[512]< Назад")), this);
    btnBack->setObjectName(QStringLiteral("btnBack"));
    btnNext = new QPushButton(Tr(QStringLiteral("[511]Далее >")), this);
    btnNext->setObjectName(QStringLiteral("btnNext"));
    btnOK = new QPushButton(Tr(QStringLiteral("[810]ОК")), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(Tr(QStringLiteral("[13]Отмена")), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    lblTitle->hide();

    auto *body = new QHBoxLayout;
    body->addWidget(pnlPicture);
    body->addWidget(tvPages);
    body->addWidget(JvPageList, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnHelp);
    buttons->addWidget(lblId);
    buttons->addStretch(1);
    for (QPushButton *b : {btnBack, btnNext, btnOK, btnCancel})
        buttons->addWidget(b);
    auto *main = new QVBoxLayout(this);
    main->addLayout(body, 1);
    main->addLayout(buttons);
    resize(900, 620);
}

// The order matters: the controls must exist before the connections below use them, and the
// translation comes last so that it meets the finished window and its menus.
void TTaskForm::FormCreate()
{
    buildFrame();
    buildPages();
    BindDestinations();

    // The add menu of the source list while it is empty: the local kind, then the remote ones.
    pmSourceKinds = new QMenu(this);
    pmSourceKinds->setObjectName(QStringLiteral("pmSourceKinds"));
    sourceKindItems_ = FillKindMenu(pmSourceKinds, Tr(QStringLiteral("[549]Локальные/сетевые файлы и папки ...")),
                                    Tr(QStringLiteral("[548]Файлы и папки на %s")),
                                    Tr(QStringLiteral("[146]Файлы и папки в облаке %s")), [this](int kind) {
                                        if (kind == ckLocal)
                                            ItemLocalFilesFoldersClick();
                                        else
                                            ItemSourceNetFilesFolders(kind);
                                    });
    // SetSourceDataButtons reaches these actions by position, 1 for edit and 2 for delete, so a
    // new entry placed before them would shift the enabling to the wrong items.
    pmSourceList = new QMenu(this);
    pmSourceList->setObjectName(QStringLiteral("pmSourceList"));
    connect(pmSourceList->addAction(Tr(QStringLiteral("[26]Добавить"))), &QAction::triggered, this, &TTaskForm::AddSourceClick);
    connect(pmSourceList->addAction(Tr(QStringLiteral("[928]Изменить..."))), &QAction::triggered, this, &TTaskForm::EditSourceClick);
    connect(pmSourceList->addAction(Tr(QStringLiteral("[23]Удалить"))), &QAction::triggered, this, &TTaskForm::DeleteSourceClick);

    FillCobmobox_ActionAfterTask(cbActionAfterTask);
    BindRunOptionRules();
    vtSourceData->installEventFilter(this);
    edTemplateNaming->installEventFilter(this);

    connect(btnHelp, &QPushButton::clicked, this, &TTaskForm::HelpClick);
    connect(btnNext, &QPushButton::clicked, this, &TTaskForm::NextClick);
    connect(btnBack, &QPushButton::clicked, this, &TTaskForm::BackClick);
    connect(btnOK, &QPushButton::clicked, this, &TTaskForm::okAction);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The item is null when the tree loses its current row, for example while it is being cleared.
    // GoToPage may set the current row itself and so come back here once; its own check ends that
    // loop.
    connect(tvPages, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (!item)
            return;
        DMBalloon().CancelHint();
        GoToPage(item->data(0, Qt::UserRole).toString());
    });
    connect(tvPages, &QTreeWidget::itemDoubleClicked, this, [this] { emit destinationEditRequested(); });

    connect(btnAddSource, &QPushButton::clicked, this, &TTaskForm::AddSourceClick);
    connect(btnEditSource, &QPushButton::clicked, this, &TTaskForm::EditSourceClick);
    connect(btnDeleteSource, &QPushButton::clicked, this, &TTaskForm::DeleteSourceClick);
    // Copies the selection of every row to the node with the same index, so that the counts and
    // the delete work on what the user sees.
    connect(vtSourceData, &QTreeWidget::itemSelectionChanged, this, [this] {
        for (int i = 0; i < vtSourceData->topLevelItemCount(); ++i)
            Editor.Sources.SetSelected(i, vtSourceData->topLevelItem(i)->isSelected());
        SetSourceDataButtons();
    });
    // Moves the focus in Editor without losing the selection. The flags are saved before FocusOnly
    // and written back after it. If nothing was selected, the focused row becomes selected: moving
    // to row 2 selects row 2, but if row 0 was already selected, only row 0 stays so.
    connect(vtSourceData, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        const int index = item ? vtSourceData->indexOfTopLevelItem(item) : -1;
        // Counted before FocusOnly, which may change the flags it counts.
        const int selected = Editor.Sources.SelectedCount();
        QList<bool> keep;
        for (const auto &n : Editor.Sources.Nodes())
            keep << n.Selected;
        Editor.Sources.FocusOnly(index);
        for (int i = 0; i < keep.size(); ++i)
            Editor.Sources.SetSelected(i, keep.at(i) || (selected == 0 && i == index));
        SetSourceDataButtons();
    });
    connect(vtSourceData, &QTreeWidget::itemDoubleClicked, this, &TTaskForm::EditSourceClick);
    // The menu entries are enabled afresh just before the menu opens. While no source kind is set
    // there is no menu at all.
    connect(vtSourceData, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        SetSourceDataButtons();
        if (Editor.SourceData_Type != 0)
            pmSourceList->popup(vtSourceData->viewport()->mapToGlobal(at));
    });
    // Reacts to a choice by the user only, since activated is not emitted when code sets the
    // index. A connection with id 5 is stored as "@5;", and an entry without a positive id leaves
    // the stored one alone.
    connect(cbSourceConnection, qOverload<int>(&QComboBox::activated), this, [this] {
        const int id = cbSourceConnection->currentData().toInt();
        if (id > 0)
            Editor.SourceConnection = QStringLiteral("@%1;").arg(id);
    });
    connect(btnEditSourceConnection, &QPushButton::clicked, this, &TTaskForm::EditSourceConnectionClick);
    // An entry whose data is 0 has no saved connection behind it, so choosing it opens the
    // connection dialog at once. Cancelling there clears the selection again, which is why the
    // edit button is updated afterwards.
    connect(cbSMTP, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (index >= 0 && cbSMTP->itemData(index).toInt() == 0)
            EditSMTPClick();
        setNoticeControls();
    });
    connect(btnEditSMTP, &QPushButton::clicked, this, &TTaskForm::EditSMTPClick);
    connect(btnTestHost, &QPushButton::clicked, this, &TTaskForm::TestHostClick);
    connect(btnTestMail, &QPushButton::clicked, this, &TTaskForm::TestMailClick);

    if (GV.Translator) {
        // Must be registered before TranslateForm runs, or the templates would be treated like the
        // other texts.
        GV.Translator->NotTranslateComponentAdd(cbSyncReplaceTemplate); // fixed date templates
        GV.Translator->TranslateForm(this);
    }
}

// Gives null for a name that is not in the map; GoToPage relies on this to ignore unknown pages.
QWidget *TTaskForm::Page(const QString &name) const { return pages_.value(name); }

// A page's object name doubles as its key in the flow and in pages_. With no current page the
// result is empty.
QString TTaskForm::ActivePage() const
{
    const QWidget *w = JvPageList->currentWidget();
    return w ? w->objectName() : QString();
}

// The storages page is the one whose title depends on the task, as it differs for a sync task.
QString TTaskForm::captionFor(const QString &page) const
{
    return page == kPageStorages ? StoragesPageTitle(Editor.Task.IsSync()) : TaskPageCaption(page);
}

void TTaskForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Shown without Load: the same load, and a row that fails closes the window again.
    if (!Editor.IsFormShown && !Load())
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
}

// Reports a failure to the user and the trace log and then returns false, so the caller only has
// to drop the window. Exceptions not derived from std::exception pass through.
bool TTaskForm::Load()
{
    try {
        FormShow();
        FitWindowSize(this); // the pages filled, the window shows them within the screen
        return true;
    } catch (const std::exception &e) {
        // A QKError carries its text as a QString. Other exceptions give bytes, which are decoded
        // in the local encoding.
        const auto *qk = dynamic_cast<const QKError *>(&e);
        const QString message = qk ? qk->message() : QString::fromLocal8Bit(e.what());
        TraceLog(QStringLiteral("<<< TaskForm: task_id=%1 does not load: ").arg(task_id) + message);
        ErrorBox(message);
        return false;
    }
}

// Fills the window from the task. Editor receives the inputs before Open, and IsNew and IsGroup
// are read after it, because everything below branches on them.
void TTaskForm::FormShow()
{
    Editor.TaskType_in = TaskType_in;
    Editor.task_id = task_id;
    Editor.group_id_in = group_id_in;
    Editor.NeedSelectPage_in = NeedSelectPage_in;
    Editor.NeedShowBalloon_in = NeedShowBalloon_in;
    Editor.Open(GV.cnSQLite);
    // Both outputs start at their neutral values, so that a caller reading them after a cancel
    // finds no request to move the task.
    NeedExcludeFromGroup_out = false;
    NeedMoveToGroup_id_out = kTopLevelParent;
    const bool isNew = Editor.IsNew, group = Editor.IsGroup();

    for (auto it = pages_.cbegin(); it != pages_.cend(); ++it) {
        // The tag is 1 for pages that belong to the current flow and 0 for the rest. NextClick
        // hands it to CheckPage.
        const bool tagged = Editor.Flow.Has(it.key());
        it.value()->setProperty("tag", tagged ? 1 : 0);
        if (auto *title = it.value()->findChild<QLabel *>(it.key() + QStringLiteral("_Title")))
            title->setText(captionFor(it.key()));
    }
    // The group box is pointless for a group itself and when it has no more than one entry to
    // choose from.
    const bool groupsShown = !group && cbGroups->count() > 1;
    cbGroups->setVisible(groupsShown);
    lblGroups->setVisible(groupsShown);
    if (group) {
        vtFreeTasks->clear();
        for (const TFreeTask &t : Editor.FreeTasks) {
            auto *item = new QTreeWidgetItem(vtFreeTasks, {t.Name});
            // The id travels with the row, so a ticked task can be found again without relying on
            // its name.
            item->setData(0, Qt::UserRole, t.id);
            item->setCheckState(0, Qt::Unchecked);
        }
        vtFreeTasks->setVisible(!Editor.FreeTasks.isEmpty());
        lblFreeTasks->setVisible(!Editor.FreeTasks.isEmpty());
    }
    const QString suffix = ServiceAccountSuffix();
    for (TProgramControls *pc : {&Before, &After})
        pc->rbCurrentUser->setText(Tr(QStringLiteral("[1231]Текущим пользователем")) + suffix);
    if (isNew) {
        // A new task starts with full copies preselected, but neither mode chosen.
        ControlsFromState();
        // These come after ControlsFromState, so that they override whatever it set from the blank
        // task.
        rbCopies->setChecked(false);
        rbSync->setChecked(false);
        rbFull->setChecked(true);
        btnSelectUpdatePath->setText(Tr(QStringLiteral("[57]Выбрать")));
        QFont f = btnSelectUpdatePath->font();
        f.setBold(true);
        btnSelectUpdatePath->setFont(f);
    } else {
        ControlsFromState();
        // Only a sync task that already has an update path gets the "change" caption; any other
        // keeps the caption the button was built with.
        if (Editor.Task.IsSync() && !Editor.UpdatePath.FullPath.isEmpty())
            btnSelectUpdatePath->setText(Tr(QStringLiteral("[928]Изменить ...")));
    }
    LayOutRunOptions();

    setWindowTitle(isNew ? Tr(group ? QStringLiteral("[967]Новая группа") : QStringLiteral("[848]Новое задание"))
                         : Format(Tr(group ? QStringLiteral("[966]Изменение группы \"%s\"")
                                           : QStringLiteral("[965]Изменение задания \"%s\"")),
                                  Editor.Task.name));
    lblId->setText(isNew ? QString()
                         : Format(Tr(group ? QStringLiteral("[45]id группы: %d") : QStringLiteral("[35]id задания: %d")),
                                  Editor.task_id));
    // A new task has no id to show yet, so the label is both emptied and hidden.
    lblId->setVisible(!isNew);
    // From here the two modes part: a new task gets the picture with Back and Next, an existing
    // one the tree with OK.
    pnlPicture->setVisible(isNew);
    tvPages->setVisible(!isNew);
    btnBack->setVisible(isNew);
    btnNext->setVisible(isNew);
    btnOK->setVisible(!isNew);
    LoadDestinations();
    fillPageTree();
    SetShadowControls();
    LayOutBackupOptions();
    // Comes after fillPageTree because GoToPage looks for the page's row in the tree and makes it
    // current.
    GoToPage(Editor.StartPage());
    if (isNew)
        (group ? edGroupName : edName)->setFocus();
}

// Builds one row for each page of the flow, with the page name in UserRole, which is how a click
// finds its way back to GoToPage.
void TTaskForm::fillPageTree()
{
    tvPages->clear();
    // TreeImage is used directly as an index into these two icons, so it must be 0 or 1.
    // FindTaskPage is dereferenced as well, so the flow may list only pages that it can find.
    const QIcon images[] = {style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                            style()->standardIcon(QStyle::SP_FileDialogInfoView)};
    for (const QString &name : Editor.Flow.Pages()) {
        auto *item = new QTreeWidgetItem(tvPages, {captionFor(name)});
        item->setData(0, Qt::UserRole, name);
        item->setData(0, Qt::UserRole + 1, FindTaskPage(name)->TreeImage);
        item->setIcon(0, images[FindTaskPage(name)->TreeImage]);
    }
}

// Shows a page and brings the navigation in line with it: the buttons for a new task, the tree row
// for an existing one. An unknown name changes nothing.
void TTaskForm::GoToPage(const QString &name)
{
    QWidget *page = Page(name);
    if (!page)
        return;
    JvPageList->setCurrentWidget(page);
    if (Editor.IsNew) {
        SetButtons();
    } else {
        for (int i = 0; i < tvPages->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = tvPages->topLevelItem(i);
            // The test for the current item stops a loop. setCurrentItem fires currentItemChanged,
            // whose handler calls GoToPage with the same name, and that second pass finds the row
            // already current.
            if (item->data(0, Qt::UserRole).toString() == name && tvPages->currentItem() != item) {
                tvPages->setCurrentItem(item);
                item->setSelected(true);
            }
        }
    }
    // Held back until the form counts as shown, so listeners hear nothing of the first page being
    // set during loading.
    if (Editor.IsFormShown)
        emit pageChanged(name);
}

// Changes only how the buttons look. Whether Next moves on or saves is decided in NextClick, by
// asking the flow for a following page.
void TTaskForm::SetButtons()
{
    const QString active = ActivePage();
    btnBack->setEnabled(Editor.Flow.CanGoBack(active));
    const bool last = Editor.Flow.IsLast(active);
    btnNext->setText(last ? Tr(QStringLiteral("[514]Готово")) : Tr(QStringLiteral("[511]Далее >")));
    QFont f = btnNext->font();
    f.setBold(last);
    btnNext->setFont(f);
}

// The controls are copied into the state before SaveTask, which would otherwise save old values.
// If it returns false, the window stays open.
void TTaskForm::okAction()
{
    StateFromControls();
    if (SaveTask()) {
        closingConfirmed_ = true;
        accept();
    }
}

// The page must pass its check before the user may leave it. When the flow has no page after it,
// Next acts as OK.
void TTaskForm::NextClick()
{
    const QString active = ActivePage();
    if (!CheckPage(active, Page(active)->property("tag").toInt()))
        return;
    // The chosen mode is read from the controls at each step, so switching between copies and sync
    // changes the route at once.
    const QString next = Editor.Flow.Next(active, IsSyncChosen());
    if (next.isEmpty())
        okAction();
    else
        GoToPage(next);
}

// SetButtons disables Back when the flow cannot go back, so an empty answer here means the two
// disagree and is raised as a program error.
void TTaskForm::BackClick()
{
    const QString back = Editor.Flow.Back(ActivePage(), IsSyncChosen());
    if (back.isEmpty())
        throw EAssertionFailed(QStringLiteral("TaskFrm: no page before ") + ActivePage());
    GoToPage(back);
}

void TTaskForm::HelpClick()
{
    // The page number depends on the task or group and on the mode as well. Zero or less means the
    // page has no help; 12 would be passed on as "[12]".
    const int number = TaskPageHelpNumber(ActivePage(), Editor.IsGroup(), IsSyncChosen());
    if (number > 0)
        RunHelp(HelpPageAddress(QStringLiteral("[%1]").arg(number)));
}

// Accept, reject and closing the window by its frame all end here. Returning without calling
// QDialog::done keeps the window open, which is how answering anything but yes saves a new task's
// input from being dropped. Existing tasks close without a question.
void TTaskForm::done(int result)
{
    if (result != QDialog::Accepted && Editor.IsNew && !closingConfirmed_
        && QuestBox(Tr(QStringLiteral("[27]Отменить сделанные изменения и закрыть окно?")), Tr(QStringLiteral("[34]Внимание!")))
               != kBoxResultYes)
        return;
    // Nothing of the window outlives it: no hint stays open, no worker measures on.
    DMBalloon().CancelHint();
    // The destinations are shut down before the base call, which hides the dialog and ends its
    // exec.
    CloseDestinations();
    QDialog::done(result);
}

// F1 is consumed here and opens the help of the current page; other keys keep the usual dialog
// behaviour, such as Escape to cancel.
void TTaskForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F1) {
        HelpClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Returning true swallows a key, so neither the watched control nor the dialog handles it a second
// time.
bool TTaskForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Caught here so that F1 in the naming template opens the help for templates; left alone,
        // it would reach keyPressEvent and open the help of the page.
        if (watched == edTemplateNaming && key->key() == Qt::Key_F1) {
            RunHelp(HelpPageAddress(QStringLiteral("[%1]").arg(kNamingTemplateHelp)));
            return true;
        }
        if (watched == cbSMTP && key->key() == Qt::Key_Delete) {
            // Setting the index in code does not emit activated, so the edit button has to be
            // updated by hand.
            cbSMTP->setCurrentIndex(-1);
            setNoticeControls();
            return true;
        }
        if (watched == vtSourceData) {
            if (key->key() == Qt::Key_Delete) {
                DeleteSourceClick();
                return true;
            }
            // Space is taken together with Enter, since the tree would otherwise use it for its
            // own selection handling.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space) {
                EditSourceClick();
                return true;
            }
            if (key->matches(QKeySequence::SelectAll)) {
                vtSourceData->selectAll();
                return true;
            }
        }
    }
    // The text is tidied as the focus leaves the box, but the event is not consumed: the line edit
    // still needs it to end its editing.
    if (watched == edCondHost && event->type() == QEvent::FocusOut)
        edCondHost->setText(StripHostBackslashes(edCondHost->text()));
    return QDialog::eventFilter(watched, event);
}

// ---- sources

void TTaskForm::FillSourceList()
{
    // Without the blocker, clearing and refilling would emit selection changes, and their handlers
    // would write the state of a half-built list back into Editor.Sources.
    const QSignalBlocker block(vtSourceData);
    vtSourceData->clear();
    const QFontMetrics fm(vtSourceData->font());
    for (const TSourceList::TNode &n : Editor.Sources.Nodes()) {
        const TSourceData &sd = n.SD;
        auto *item = new QTreeWidgetItem(vtSourceData, {sd.FullPath, isFileObject(sd) ? QString() : sd.FF_st});
        item->setIcon(0, SourceObjectIcon(sd, Editor.SourceData_Type >= ckFTP,
                                          style()->standardIcon(isFileObject(sd) ? QStyle::SP_FileIcon : QStyle::SP_DirIcon)));
        if (sd.IsHidden)
            for (int c = 0; c < 2; ++c)
                item->setForeground(c, kHiddenSourceColor);
        item->setSelected(n.Selected);
    }
    const int focused = Editor.Sources.Focused();
    // NoUpdate moves the current row without touching the selection that was just restored from
    // the nodes.
    if (focused >= 0)
        vtSourceData->setCurrentItem(vtSourceData->topLevelItem(focused), 0, QItemSelectionModel::NoUpdate);
    // The widths have to be settled first, because the hints below compare each text with the
    // final width of its column.
    Ajust_vtSourceData();
    // A cell's hint is its text when the column cuts it.
    for (int i = 0; i < vtSourceData->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = vtSourceData->topLevelItem(i);
        for (int c = 0; c < 2; ++c) {
            // At 96 dpi a path 200 pixels wide needs 200 + 6 + 25 = 231, so it gets a hint in a
            // column of 230 and none in one of 231. The same text as a filter needs 206.
            const int need = fm.horizontalAdvance(item->text(c)) + scaled(this, kHintPadding)
                             + (c == 0 ? scaled(this, kHintPaddingPath) : 0);
            item->setToolTip(c, need > vtSourceData->columnWidth(c) ? item->text(c) : QString());
        }
    }
    // Kinds from ckFTP upwards are treated as remote throughout this window, and only those have a
    // connection to show.
    pnlSourceConnection->setVisible(Editor.SourceData_Type >= ckFTP);
    SetSourceDataButtons();
    SetShadowControls();
    SetDeleteSourceFilesControls();
}

// Sizes the two columns to their content and gives spare room to the path. The filter column is
// hidden when no source has a filter.
void TTaskForm::Ajust_vtSourceData()
{
    QHeaderView *header = vtSourceData->header();
    const int listWidth = vtSourceData->viewport()->width() - scaled(this, kListMargin);
    // What a column's texts and caption need, measured: the width of a
    // column the header has stretched over the list would only bring a
    // scroll bar.
    const auto needed = [this, header](int column) {
        // The call goes through the base class because QTreeView makes its override of
        // sizeHintForColumn protected.
        return std::max(static_cast<const QAbstractItemView *>(vtSourceData)->sizeHintForColumn(column),
                        header->sectionSizeHint(column))
               + scaled(this, kColumnExtra);
    };
    vtSourceData->setColumnWidth(0, needed(0));
    const bool filters = Editor.Sources.HasAnyFilter();
    header->setSectionHidden(1, !filters);
    if (filters) {
        vtSourceData->setColumnWidth(1, std::max(needed(1), scaled(this, kFilterColumnMin)));
        // With 600 pixels to fill, a path needing 300 and a filter needing 80, the filter is
        // raised to 130 and the path widened to 470. If the two already need more than the list
        // has, they keep their widths and the list scrolls.
        if (vtSourceData->columnWidth(0) + vtSourceData->columnWidth(1) < listWidth)
            vtSourceData->setColumnWidth(0, listWidth - vtSourceData->columnWidth(1));
    }
    // Alone, the path column is the last one: the header stretches it over
    // the list, and a width taken before the list is laid out would only
    // bring a scroll bar.
    header->setStretchLastSection(true);
}

void TTaskForm::SetSourceDataButtons()
{
    const int selected = Editor.Sources.SelectedCount();
    btnDeleteSource->setEnabled(selected > 0);
    // Editing works on the focused object, so one selected row is not enough; there must be a
    // focus too.
    btnEditSource->setEnabled(selected == 1 && Editor.Sources.Focused() >= 0);
    const QList<QAction *> items = pmSourceList->actions();
    items.at(1)->setEnabled(btnEditSource->isEnabled());
    items.at(2)->setEnabled(btnDeleteSource->isEnabled());
}

// A shadow copy that is not available is also unticked, so a greyed box cannot carry an old tick
// into the saved task.
void TTaskForm::SetShadowControls()
{
    chkShadowCopy->setText(Editor.ShadowCaption());
    const bool enabled = Editor.ShadowEnabled();
    chkShadowCopy->setEnabled(enabled);
    QPalette pal = chkShadowCopy->palette();
    pal.setColor(QPalette::WindowText, enabled ? palette().color(QPalette::WindowText) : QColor(Qt::gray));
    chkShadowCopy->setPalette(pal);
    if (!enabled)
        chkShadowCopy->setChecked(false);
}

// The first source fixes the kind of the whole list. While the kind is 0 the user picks one from
// the menu below the button; after that the matching dialog opens directly.
void TTaskForm::AddSourceClick()
{
    if (Editor.SourceData_Type == 0) {
        pmSourceKinds->popup(btnAddSource->mapToGlobal(QPoint(0, btnAddSource->height())));
        return;
    }
    if (Editor.SourceData_Type == ckLocal)
        ItemLocalFilesFoldersClick();
    else
        ItemSourceNetFilesFolders(Editor.SourceData_Type);
}

void TTaskForm::ItemLocalFilesFoldersClick()
{
    RefreshDrives_StartThread(true, true, this);
    const auto &open = TaskFormOpeners().ChooseLocalSources;
    // An empty function is treated like a cancel; calling it unchecked would throw
    // std::bad_function_call.
    const std::optional<TMassSourceData> chosen =
        open ? open(this, Tr(QStringLiteral("[900]Отметьте галочками файлы и папки"))) : std::nullopt;
    if (!chosen)
        return;
    // Brings the task's type in line with the radio button before Editor uses it. A ticked sync
    // button gives bkSync; an unticked one turns a leftover bkSync into 0 and leaves any other
    // type as it is.
    Editor.Task.BackupType = rbSync->isChecked() ? bkSync : Editor.Task.BackupType == bkSync ? 0 : Editor.Task.BackupType;
    bool openProperties = false;
    Editor.AddLocalSources(*chosen, &openProperties);
    FillSourceList();
    // Runs after the list is rebuilt, so the properties open for the object that Editor now has in
    // focus, with its row already visible.
    if (openProperties)
        EditSourceClick();
}

// All remote sources share one connection. The first addition starts with none preselected and
// lets the user choose; later ones start on the stored connection and lock it.
void TTaskForm::ItemSourceNetFilesFolders(int kind)
{
    TRemoteSourceCall call;
    call.Kind = kind;
    call.SelectedConnection = Editor.SourceData_Type >= ckFTP ? Editor.SourceConnection : QString();
    call.IsConnectionEditable = Editor.SourceData_Type == 0;
    const auto &open = TaskFormOpeners().ChooseRemoteSources;
    const std::optional<TRemoteSourceChoice> choice = open ? open(this, call) : std::nullopt;
    if (!choice)
        return;
    Editor.Task.BackupType = rbSync->isChecked() ? bkSync : Editor.Task.BackupType == bkSync ? 0 : Editor.Task.BackupType;
    // Both settings go from the controls to the task before the call and back afterwards, because
    // AddRemoteSources works on the task and may change them. Index 1 of the box stands for true.
    Editor.Task.NeedFollowSymLink = chkFollowSymLink->isChecked();
    Editor.Task.IsArchBitControl = cbArchBitControl->currentIndex() == 1;
    bool openProperties = false;
    Editor.AddRemoteSources(kind, choice->Connection, choice->Objects, &openProperties);
    chkFollowSymLink->setChecked(Editor.Task.NeedFollowSymLink);
    cbArchBitControl->setCurrentIndex(Editor.Task.IsArchBitControl ? 1 : 0);
    fillSourceConnections();
    FillSourceList();
    if (openProperties)
        EditSourceClick();
}

// Edits the focused object, not the selection, and does nothing without a focus. A cancelled
// dialog leaves both Editor and the list untouched.
void TTaskForm::EditSourceClick()
{
    const TSourceData *focused = Editor.Sources.FocusedObject();
    if (!focused)
        return;
    Editor.Task.BackupType = rbSync->isChecked() ? bkSync : Editor.Task.BackupType == bkSync ? 0 : Editor.Task.BackupType;
    const int kind = Editor.SourceData_Type;
    if (kind == ckLocal) {
        const auto &open = TaskFormOpeners().LocalProperties;
        const std::optional<TSourceData> out = open ? open(this, *focused) : std::nullopt;
        if (!out)
            return;
        Editor.ApplySourceEdit(*out);
    } else {
        // For the root "/" the path is passed as not selectable; any other path may be chosen anew
        // in the dialog.
        TRemotePropertiesCall call{kind, *focused, focused->FullPath != QLatin1String("/"), Editor.SourceConnection};
        const auto &open = TaskFormOpeners().RemoteProperties;
        const std::optional<TRemotePropertiesResult> out = open ? open(this, call) : std::nullopt;
        if (!out)
            return;
        Editor.ApplySourceEdit(out->SD, out->NewConnection);
        // The dialog may have returned another connection, so the box is refilled to show the one
        // Editor now holds.
        fillSourceConnections();
    }
    FillSourceList();
}

void TTaskForm::DeleteSourceClick()
{
    Editor.Task.BackupType = rbSync->isChecked() ? bkSync : Editor.Task.BackupType == bkSync ? 0 : Editor.Task.BackupType;
    // The list is rebuilt only when Editor reports a deletion, so the rows stay as they are
    // otherwise.
    if (Editor.DeleteSelectedSources())
        FillSourceList();
}

// Does nothing for local sources or an empty list, whose connection panel FillSourceList hides.
void TTaskForm::fillSourceConnections()
{
    if (Editor.SourceData_Type < ckFTP)
        return;
    Fill_cbConnections(cbSourceConnection, Editor.SourceData_Type, false);
    SelectConnectionInCombo(cbSourceConnection, Editor.SourceConnection);
}

// Needs a remote kind and a saved connection with a positive id; anything else is a program error
// and throws.
void TTaskForm::EditSourceConnectionClick()
{
    const int id = cbSourceConnection->currentIndex() >= 0 ? cbSourceConnection->currentData().toInt() : 0;
    if (Editor.SourceData_Type < ckFTP || id <= 0)
        throw EAssertionFailed(QStringLiteral("TaskFrm: a source connection edit without a saved remote connection"));
    // Keeps what is needed to tell later whether the dialog changed anything. The box is reloaded
    // and ConnectionsChanged set only if it did.
    const TConnectionEdit edit = BeginConnectionEdit(Editor.SourceData_Type, id);
    const std::optional<QString> out = OpenConnectionDialog({Editor.SourceData_Type, edit.Reference, edit.Note, this});
    if (!out) {
        // On cancel the focus returns to the page tree, but a new task has that tree hidden.
        if (!Editor.IsNew)
            tvPages->setFocus();
        return;
    }
    if (ConnectionEditChanged(edit, *out)) {
        ConnectionsChanged = true;
        Editor.SourceConnection = *out;
        fillSourceConnections();
    }
}

void TTaskForm::fillSMTPConnections()
{
    const QString reference = Editor.Task.EmailNotifyConnection;
    Fill_cbConnections(cbSMTP, ckSMTP, true);
    // A combo box selects its first entry by itself when filled, so the index is cleared;
    // otherwise a task without a mail connection would seem to have one.
    cbSMTP->setCurrentIndex(-1);
    if (!reference.isEmpty())
        SelectConnectionInCombo(cbSMTP, reference);
}

void TTaskForm::setNoticeControls()
{
    btnEditSMTP->setEnabled(cbSMTP->isEnabled() && cbSMTP->currentIndex() >= 0);
}

// Requires a selected entry, but its id may be 0 when the entry has no saved connection.
void TTaskForm::EditSMTPClick()
{
    if (cbSMTP->currentIndex() < 0)
        throw EAssertionFailed(QStringLiteral("TaskFrm: an SMTP connection edit without a selection"));
    const int id = cbSMTP->currentData().toInt();
    const TConnectionEdit edit = BeginConnectionEdit(ckSMTP, id);
    const std::optional<QString> out = OpenConnectionDialog({ckSMTP, edit.Reference, edit.Note, this});
    if (!out) {
        // A cancelled dialog for an entry with id 0 leaves nothing usable behind it, so the
        // selection is dropped. A saved connection stays selected.
        if (id == 0)
            cbSMTP->setCurrentIndex(-1);
        setNoticeControls();
        return;
    }
    if (ConnectionEditChanged(edit, *out)) {
        // Stored before the refill, because fillSMTPConnections takes the entry to select from the
        // task.
        Editor.Task.EmailNotifyConnection = *out;
        fillSMTPConnections();
    }
    setNoticeControls();
}

// ---- the host test and the test notice

void TTaskForm::TestHostClick()
{
    // A host of blanks alone is passed on as an empty string, and the focus goes to the box so
    // that the user can type one.
    if (edCondHost->text().trimmed().isEmpty()) {
        RunHostTest(QString(), spCondTimeout->value(), lblCondHost->text());
        edCondHost->setFocus();
        return;
    }
    lblHostWait->show();
    // Disabled until RunHostTest returns, so a second click cannot start another test meanwhile.
    btnTestHost->setEnabled(false);
    RunHostTest(StripHostBackslashes(edCondHost->text()), spCondTimeout->value(), lblCondHost->text());
    lblHostWait->hide();
    btnTestHost->setEnabled(true);
}

// Gathers the message from the controls, not from the saved task, so that the user can try
// settings before keeping them.
void TTaskForm::TestMailClick()
{
    TTestMail mail;
    mail.Subject = edSubject->text();
    mail.TaskName = edName->text();
    mail.GroupName = edGroupName->text();
    const int id = cbSMTP->currentIndex() >= 0 ? cbSMTP->currentData().toInt() : 0;
    // A connection with id 5 becomes "@5;"; with no selection or an id of 0 the reference is
    // empty.
    mail.SmtpReference = id > 0 ? QStringLiteral("@%1;").arg(id) : QString();
    mail.Detailed = chkDetailed->isChecked();
    mail.DetailedRecipients = edDetailedRecipients->text().trimmed();
    mail.Short = chkShort->isChecked();
    mail.ShortRecipients = edShortRecipients->text().trimmed();
    // The first callback checks the notification page, with the tag fixed at 1 whatever the page's
    // own tag is. The second locks the window and shows the wait state.
    RunTestMail(
        mail, [this] { return CheckPage(kPageNotification, 1); },
        [this](bool busy) {
            setEnabled(!busy);
            lblSending->setVisible(busy);
            // Override cursors are stacked, so each call with true needs one with false after it,
            // or the wait cursor would remain for the whole application.
            if (busy)
                QApplication::setOverrideCursor(Qt::WaitCursor);
            else
                QApplication::restoreOverrideCursor();
        });
}
