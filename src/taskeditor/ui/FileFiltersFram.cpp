/*
 * Builds the tabbed editor for a task's file filters (subfolders and exclusions, mask, date, size,
 * attributes and other) and moves its values between the widgets and a widget-free state object.
 * Init() loads the filters into the state and shows them; ControlsToFF() reads the widgets back
 * and lets the state check and store them. Handlers that change the state follow one cycle:
 * toState(), change the state, fromState(). Skipping the first step would make the last one
 * overwrite unsaved edits with older values. The exclusion list is the exception: it lives in the
 * state, and the tree widget is a view rebuilt from it.
 */
#include "taskeditor/ui/FileFiltersFram.h"

#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/files/PathText.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"
#include "taskeditor/ui/AddMaskFrm.h"
#include "taskeditor/ui/SourceChoosers.h"
#include "ui/SystemImageList.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The chosen operator travels as its index in this list, so the order given by Operators() is part
// of the meaning of AgeOp, DateOp and SizeOp.
QComboBox *operatorCombo(QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->addItems(TFileFiltersState::Operators());
    return combo;
}

// A tab caption with one blank on each side.
QString tabCaption(const QString &text) { return QLatin1Char(' ') + text + QLatin1Char(' '); }

} // namespace

TFileFiltersFrame::TFileFiltersFrame(QWidget *parent) : QFrame(parent), pcFilters(new QTabWidget(this))
{
    setObjectName(QStringLiteral("FileFiltersFrame"));
    MaskFrame = new TMaskFrame(this);
    // Tab positions double as TFileFiltersState::Tab values, since Init() and ShowRefusal() pass
    // that enum straight to setCurrentIndex(). Pages added or moved here have to stay in step with
    // the enum.
    pcFilters->addTab(makeSubfoldersPage(), tabCaption(Tr(QStringLiteral("[115]Подпапки/исключения"))));
    pcFilters->addTab(MaskFrame, tabCaption(Tr(QStringLiteral("[1229]По маске"))));
    pcFilters->addTab(makeDatePage(), tabCaption(Tr(QStringLiteral("[281]По дате"))));
    pcFilters->addTab(makeSizePage(), tabCaption(Tr(QStringLiteral("[283]По размеру"))));
    pcFilters->addTab(makeAttrPage(), tabCaption(Tr(QStringLiteral("[286]По атрибутам"))));
    pcFilters->addTab(makeOtherPage(), tabCaption(Tr(QStringLiteral("[476]Прочие"))));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pcFilters);

    // Connected after the pages are built, because enableControls() touches widgets on several of
    // them. These are the buttons whose choice affects what else is enabled or visible; rbCreated
    // and rbModified affect nothing and are left out.
    for (QRadioButton *rb : {rbSubAll, rbSubNone, rbSubExcept, rbDateAll, rbDateCond, rbAge, rbDate, rbMaxDate,
                             rbSizeAll, rbSize, rbAttrAll, rbAttr})
        connect(rb, &QRadioButton::toggled, this, &TFileFiltersFrame::enableControls);
}

QWidget *TFileFiltersFrame::makeSubfoldersPage()
{
    auto *page = new QWidget(this);
    rbSubAll = new QRadioButton(Tr(QStringLiteral("[873]Все подпапки/файлы")), page);
    rbSubNone = new QRadioButton(Tr(QStringLiteral("[483]Без подпапок (только файлы текущей папки)")), page);
    rbSubExcept = new QRadioButton(Tr(QStringLiteral("[887]Все подпапки/файлы, кроме выбранных ниже:")), page);
    VTSubfolders = new QTreeWidget(page);
    VTSubfolders->setObjectName(QStringLiteral("VTSubfolders"));
    VTSubfolders->setColumnCount(2);
    VTSubfolders->setHeaderLabels({Tr(QStringLiteral("[948]Список исключаемых подпапок")),
                                   Tr(QStringLiteral("[9625]Тип"))});
    VTSubfolders->setRootIsDecorated(false);
    VTSubfolders->setSelectionMode(QAbstractItemView::ExtendedSelection);
    VTSubfolders->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    // Lets eventFilter() handle the Delete key while the list has the focus.
    VTSubfolders->installEventFilter(this);
    btnAdd = new QPushButton(Tr(QStringLiteral("[26]Добавить")), page);
    pmAdd = new QMenu(btnAdd);
    miAddSubfolder = pmAdd->addAction(Tr(QStringLiteral("[1228]Подпапку/файл")));
    miAddMask = pmAdd->addAction(Tr(QStringLiteral("[1229]По маске")));
    miAddRegEx = pmAdd->addAction(Tr(QStringLiteral("[495]По регулярному выражению")));
    btnEdit = new QPushButton(Tr(QStringLiteral("[102]Изменить")), page);
    btnDelete = new QPushButton(Tr(QStringLiteral("[23]Удалить")), page);

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(btnAdd);
    buttons->addWidget(btnEdit);
    buttons->addWidget(btnDelete);
    buttons->addStretch(1);
    auto *list = new QHBoxLayout;
    list->addWidget(VTSubfolders, 1);
    list->addLayout(buttons);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(rbSubAll);
    layout->addWidget(rbSubNone);
    layout->addWidget(rbSubExcept);
    layout->addLayout(list, 1);

    // The menu opens at the button's lower left corner, converted to screen coordinates because
    // popup() expects those.
    connect(btnAdd, &QPushButton::clicked, this, [this] { pmAdd->popup(btnAdd->mapToGlobal(QPoint(0, btnAdd->height()))); });
    connect(miAddSubfolder, &QAction::triggered, this, &TFileFiltersFrame::AddSubfolderClick);
    connect(miAddMask, &QAction::triggered, this, [this] { AddMaskClick(true); });
    connect(miAddRegEx, &QAction::triggered, this, [this] { AddMaskClick(false); });
    connect(btnEdit, &QPushButton::clicked, this, &TFileFiltersFrame::EditClick);
    connect(btnDelete, &QPushButton::clicked, this, &TFileFiltersFrame::DeleteClick);
    // A double click bypasses btnEdit and its enabled state, so EditClick() checks its own
    // conditions.
    connect(VTSubfolders, &QTreeWidget::itemDoubleClicked, this, &TFileFiltersFrame::EditClick);
    // Selection and current item can change independently, and the Edit and Delete buttons depend
    // on them differently, so both signals are followed.
    connect(VTSubfolders, &QTreeWidget::itemSelectionChanged, this, &TFileFiltersFrame::SetSubfoldersControls);
    connect(VTSubfolders, &QTreeWidget::currentItemChanged, this, &TFileFiltersFrame::SetSubfoldersControls);
    return page;
}

QWidget *TFileFiltersFrame::makeDatePage()
{
    auto *page = new QWidget(this);
    rbDateAll = new QRadioButton(Tr(QStringLiteral("[872]Все файлы")), page);
    rbDateCond = new QRadioButton(Tr(QStringLiteral("[9622]Файлы по условию")), page);
    gbDateConditions = new QGroupBox(page);
    rbCreated = new QRadioButton(Tr(QStringLiteral("[260]По дате создания")), gbDateConditions);
    rbModified = new QRadioButton(Tr(QStringLiteral("[9621]По дате изменения")), gbDateConditions);
    rbAge = new QRadioButton(Tr(QStringLiteral("[9623]Возраст файла")), gbDateConditions);
    cbAgeOp = operatorCombo(gbDateConditions);
    seAge = new QSpinBox(gbDateConditions);
    // The spin box clamps whatever fromState() sets to this range.
    seAge->setRange(0, TFileFiltersState::kMaxAge);
    cbAgeUnit = new QComboBox(gbDateConditions);
    // The index is what the state keeps as AgeUnit: 0 for hours, 1 for days. Reordering the items
    // would change the meaning of stored filters.
    cbAgeUnit->addItems({Tr(QStringLiteral("[527]часов")), Tr(QStringLiteral("[332]дней"))});
    rbDate = new QRadioButton(Tr(QStringLiteral("[9624]Дата файла")), gbDateConditions);
    cbDateOp = operatorCombo(gbDateConditions);
    dtpDate = new QDateEdit(gbDateConditions);
    dtpDate->setCalendarPopup(true);
    rbMaxDate = new QRadioButton(Tr(QStringLiteral("[242]Один файл, у которого максимальная дата")), gbDateConditions);

    // Two groups of radio buttons inside one box.
    auto *kind = new QButtonGroup(gbDateConditions);
    // Radio buttons sharing a parent exclude each other by default. Without the groups, choosing
    // an age condition would clear the choice between creation and modification date.
    kind->addButton(rbCreated);
    kind->addButton(rbModified);
    auto *condition = new QButtonGroup(gbDateConditions);
    for (QRadioButton *rb : {rbAge, rbDate, rbMaxDate})
        condition->addButton(rb);

    auto *grid = new QGridLayout(gbDateConditions);
    grid->addWidget(rbCreated, 0, 0);
    grid->addWidget(rbModified, 0, 1, 1, 2);
    grid->addWidget(rbAge, 1, 0);
    grid->addWidget(cbAgeOp, 1, 1);
    grid->addWidget(seAge, 1, 2);
    grid->addWidget(cbAgeUnit, 1, 3);
    grid->addWidget(rbDate, 2, 0);
    grid->addWidget(cbDateOp, 2, 1);
    grid->addWidget(dtpDate, 2, 2, 1, 2);
    grid->addWidget(rbMaxDate, 3, 0, 1, 4);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(rbDateAll);
    layout->addWidget(rbDateCond);
    layout->addWidget(gbDateConditions);
    layout->addStretch(1);
    return page;
}

QWidget *TFileFiltersFrame::makeSizePage()
{
    auto *page = new QWidget(this);
    rbSizeAll = new QRadioButton(Tr(QStringLiteral("[872]Все файлы")), page);
    rbSize = new QRadioButton(Tr(QStringLiteral("[9626]Файлы, размер которых")), page);
    cbSizeOp = operatorCombo(page);
    edSize = new QLineEdit(page);
    edSize->setObjectName(QStringLiteral("edSize"));
    // The validator restricts typing but still lets the field be left empty, and setText()
    // bypasses it. The text therefore goes to the state unconverted, and the final check belongs
    // to the state's ControlsToFF().
    edSize->setValidator(new QIntValidator(0, TFileFiltersState::kMaxSize, edSize));
    cbSizeUnit = new QComboBox(page);
    // The index is kept as SizeUnit: 0 bytes, 1 KB, 2 MB, 3 GB.
    cbSizeUnit->addItems({Tr(QStringLiteral("[787]байт")), Tr(QStringLiteral("[251]Кб")), Tr(QStringLiteral("[392]Мб")),
                          Tr(QStringLiteral("[811]Гб"))});
    auto *row = new QHBoxLayout;
    row->addWidget(rbSize);
    row->addWidget(cbSizeOp);
    row->addWidget(edSize);
    row->addWidget(cbSizeUnit);
    row->addStretch(1);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(rbSizeAll);
    layout->addLayout(row);
    layout->addStretch(1);
    return page;
}

QWidget *TFileFiltersFrame::makeAttrPage()
{
    auto *page = new QWidget(this);
    rbAttrAll = new QRadioButton(Tr(QStringLiteral("[872]Все файлы")), page);
    rbAttr = new QRadioButton(Tr(QStringLiteral("[882]Пропускать файлы, имеющие следующие атрибуты:")), page);
    cbReadOnly = new QCheckBox(Tr(QStringLiteral("[883]Только чтение")), page);
    cbHidden = new QCheckBox(Tr(QStringLiteral("[884] Скрытые")), page);
    cbSysFile = new QCheckBox(Tr(QStringLiteral("[885] Системные")), page);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(rbAttrAll);
    layout->addWidget(rbAttr);
    for (QCheckBox *cb : {cbReadOnly, cbHidden, cbSysFile}) {
        cb->setContentsMargins(20, 0, 0, 0);
        layout->addWidget(cb);
    }
    layout->addStretch(1);
    return page;
}

QWidget *TFileFiltersFrame::makeOtherPage()
{
    auto *page = new QWidget(this);
    cbEmptyFolders = new QCheckBox(Tr(QStringLiteral("[852]Копировать пустые папки")), page);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(cbEmptyFolders);
    layout->addStretch(1);
    return page;
}

// Can be called again for another set of filters. IsNET has to be set beforehand, as it is copied
// into the state before the filters are loaded and also decides which date choices are offered.
void TFileFiltersFrame::Init(TFilterHost host, const TFileFilters &ff)
{
    host_ = host;
    // A fresh state keeps exclusions, focus and the pattern flag of an earlier Init() from leaking
    // into this one.
    state_ = TFileFiltersState{};
    state_.IsNET = IsNET;
    state_.Init(ff);
    MaskFrame->Init(host, QString(), false);
    MaskFrame->ShowState(state_.Masks);
    pcFilters->setCurrentIndex(TFileFiltersState::tabSubfolders);
    fromState();
}

// Copies the widgets into the state without checking them. The exclusion entries, the focused row
// and PathHasPattern are not read here, because the state itself is their owner.
void TFileFiltersFrame::toState()
{
    state_.IsNET = IsNET;
    state_.Masks = MaskFrame->CurrentState();
    // With neither of the two buttons checked the result falls back to scAll, so the state gets a
    // defined value even before a choice was made.
    state_.Subfolders = rbSubNone->isChecked()
                            ? TFileFiltersState::scNone
                            : (rbSubExcept->isChecked() ? TFileFiltersState::scExcept : TFileFiltersState::scAll);
    state_.AttrOn = rbAttr->isChecked();
    state_.Attr = {cbReadOnly->isChecked(), cbHidden->isChecked(), cbSysFile->isChecked()};
    state_.SizeOn = rbSize->isChecked();
    state_.SizeOp = cbSizeOp->currentIndex();
    state_.SizeValue = edSize->text();
    state_.SizeUnit = cbSizeUnit->currentIndex();
    state_.DateOn = rbDateCond->isChecked();
    // Modification date is the default: anything but a checked rbCreated counts as it. Likewise
    // the condition below is an age unless rbDate or rbMaxDate is checked.
    state_.DateModif = !rbCreated->isChecked();
    state_.DateKind = rbDate->isChecked() ? dfDate : (rbMaxDate->isChecked() ? dfMaxDate : dfAge);
    state_.AgeOp = cbAgeOp->currentIndex();
    state_.AgeValue = seAge->value();
    state_.AgeUnit = cbAgeUnit->currentIndex();
    state_.DateOp = cbDateOp->currentIndex();
    state_.DateDay = dtpDate->date();
    state_.EmptyFolders = cbEmptyFolders->isChecked();
}

// Shows the whole state, replacing what the widgets held. Checking a radio button can fire
// enableControls() midway, while later widgets still have old values; that is harmless because it
// looks at radio buttons and flags and changes no values.
void TFileFiltersFrame::fromState()
{
    MaskFrame->ShowState(state_.Masks);
    (state_.Subfolders == TFileFiltersState::scNone
         ? rbSubNone
         : (state_.Subfolders == TFileFiltersState::scExcept ? rbSubExcept : rbSubAll))
        ->setChecked(true);
    (state_.AttrOn ? rbAttr : rbAttrAll)->setChecked(true);
    cbReadOnly->setChecked(state_.Attr.ReadOnly);
    cbHidden->setChecked(state_.Attr.Hidden);
    cbSysFile->setChecked(state_.Attr.SysFile);
    (state_.SizeOn ? rbSize : rbSizeAll)->setChecked(true);
    cbSizeOp->setCurrentIndex(state_.SizeOp);
    edSize->setText(state_.SizeValue);
    cbSizeUnit->setCurrentIndex(state_.SizeUnit);
    (state_.DateOn ? rbDateCond : rbDateAll)->setChecked(true);
    (state_.DateModif ? rbModified : rbCreated)->setChecked(true);
    (state_.DateKind == dfDate ? rbDate : (state_.DateKind == dfMaxDate ? rbMaxDate : rbAge))->setChecked(true);
    cbAgeOp->setCurrentIndex(state_.AgeOp);
    seAge->setValue(state_.AgeValue);
    cbAgeUnit->setCurrentIndex(state_.AgeUnit);
    cbDateOp->setCurrentIndex(state_.DateOp);
    dtpDate->setDate(state_.DateDay);
    cbEmptyFolders->setChecked(state_.EmptyFolders);
    fillSubfolders();
    // Needed even though toggled() is connected: a button that was already checked emits nothing,
    // and a change of IsNET or PathHasPattern has no signal at all.
    enableControls();
}

// Rebuilds the tree with one top-level row per state entry in the same order, so a row number is
// also the entry's index; EditClick() and DeleteClick() rely on this. clear() deletes the old
// items, so no item pointer may be kept across a call.
void TFileFiltersFrame::fillSubfolders()
{
    VTSubfolders->clear();
    for (const TSubfolder &e : std::as_const(state_.VTSubfolders)) {
        auto *item = new QTreeWidgetItem(VTSubfolders, {e.Subfolder, e.obj_type_st});
        // Remote entries show as the folders and files they are.
        const int kind = e.obj_type > otFile ? e.obj_type - 2 : e.obj_type;
        // A negative index or an absent image list leaves the row without an icon; the text is
        // still shown.
        const int icon = GetIconIndex(kind, e.Subfolder, false, false);
        if (icon >= 0 && SystemImageList())
            item->setIcon(0, SystemImageList()->Icon(icon));
    }
    // The range test covers both "no focused entry" (negative) and an index past the end, such as
    // 3 when three rows remain.
    if (state_.FocusedSubfolder >= 0 && state_.FocusedSubfolder < VTSubfolders->topLevelItemCount()) {
        VTSubfolders->setCurrentItem(VTSubfolders->topLevelItem(state_.FocusedSubfolder));
        VTSubfolders->setFocus();
    }
    SetSubfoldersControls();
}

// Derives enabled and visible flags from the radio buttons, IsNET and PathHasPattern. It can run
// repeatedly and in any state of the form, since it sets each flag outright and does not toggle.
void TFileFiltersFrame::enableControls()
{
    // With a pattern in the path both restricting choices are closed, leaving rbSubAll as the one
    // that can be clicked.
    rbSubNone->setEnabled(!state_.PathHasPattern);
    rbSubExcept->setEnabled(!state_.PathHasPattern);
    const bool list = rbSubExcept->isChecked();
    VTSubfolders->setEnabled(list);
    btnAdd->setEnabled(list);
    SetSubfoldersControls();

    gbDateConditions->setVisible(rbDateCond->isChecked());
    cbAgeOp->setEnabled(rbAge->isChecked());
    seAge->setEnabled(rbAge->isChecked());
    cbAgeUnit->setEnabled(rbAge->isChecked());
    cbDateOp->setEnabled(rbDate->isChecked());
    dtpDate->setEnabled(rbDate->isChecked());
    // Remote listings carry no creation date, and the latest-file choice is local.
    rbCreated->setEnabled(!IsNET);
    rbMaxDate->setVisible(!IsNET);

    for (QWidget *w : {static_cast<QWidget *>(cbSizeOp), static_cast<QWidget *>(edSize),
                       static_cast<QWidget *>(cbSizeUnit)})
        w->setEnabled(rbSize->isChecked());
    for (QCheckBox *cb : {cbReadOnly, cbHidden, cbSysFile})
        cb->setEnabled(rbAttr->isChecked());
}

// Delete accepts a selection or just a current row, while Edit needs a current row because it
// changes a single entry. Both also require the "except" choice, as the list has no effect
// otherwise.
void TFileFiltersFrame::SetSubfoldersControls()
{
    const bool list = rbSubExcept->isChecked();
    const bool focused = VTSubfolders->currentItem() != nullptr;
    btnDelete->setEnabled(list && (focused || !VTSubfolders->selectedItems().isEmpty()));
    btnEdit->setEnabled(list && focused);
}

// Reads the widgets first so that edits in progress survive the redraw; the state decides how a
// pattern changes the filters.
void TFileFiltersFrame::SetPathPattern(bool hasPattern)
{
    toState();
    state_.SetPathPattern(hasPattern);
    fromState();
}

// The reference gives the state as the widgets show it now. A caller that changes it must have it
// shown again, otherwise the next toState() replaces the changed values with those still in the
// widgets.
TFileFiltersState &TFileFiltersFrame::State()
{
    toState();
    return state_;
}

// The redraw comes first because fillSubfolders() may move the focus to the exclusion list;
// switching the tab and focusing the size field afterwards make the refused value the one the user
// sees.
void TFileFiltersFrame::ShowRefusal(TFileFiltersState::Tab tab)
{
    fromState();
    pcFilters->setCurrentIndex(tab);
    if (tab == TFileFiltersState::tabSize)
        edSize->setFocus();
}

// Returns false when the state refuses the values, with tab naming the page to show. On success
// the widgets are redrawn too, so they match what the state holds after the check.
bool TFileFiltersFrame::ControlsToFF(TSourceData &SD_out)
{
    TFileFiltersState::Tab tab = TFileFiltersState::tabSubfolders;
    if (!State().ControlsToFF(SD_out, tab)) {
        ShowRefusal(tab);
        return false;
    }
    fromState();
    return true;
}

QString TFileFiltersFrame::pathCaption() const { return lblPath ? lblPath->text() : QString(); }

// isHidden() reports the box's own hidden flag, so a box that is merely on a page not showing at
// the moment still counts as shown.
bool TFileFiltersFrame::credentialsShown() const { return gbAccessParam && !gbAccessParam->isHidden(); }

void TFileFiltersFrame::AddSubfolderClick()
{
    // edPath may be null, which is treated like an empty path: exclusions are picked beneath the
    // source folder, so without one there is nothing to browse.
    const QString folder = edPath ? edPath->text().trimmed() : QString();
    if (folder.isEmpty()) {
        WarningBox(Format(Tr(QStringLiteral("[828]Поле \"%s\" не заполнено.")), pathCaption()));
        return;
    }
    // Taken before the chooser opens. If the chooser is cancelled, the closing fromState() then
    // redraws the same values.
    toState();
    if (IsNET)
        addRemoteSubfolders(folder);
    else
        addLocalSubfolders(folder);
    fromState();
}

void TFileFiltersFrame::addRemoteSubfolders(const QString &folder)
{
    TRemoteChooserRequest request;
    request.rootFolder_in = folder;
    request.rootType = 1;
    request.DataType_in = DataType_in;
    request.SelectedConnection = Connection_in;
    request.IsShowFiles_in = true;
    request.CheckBoxes = true;
    // Exclusions belong to the source folder on the current connection, so the user may not switch
    // to another one here.
    request.IsConnectionEditable_in = false;
    request.ReferrerFrom_in = 12;
    TMassSourceData picked;
    if (ChooseRemoteSources(this, request, picked))
        state_.AddPickedObjects(folder, picked);
}

// The picked objects are recorded relative to root, the folder the chooser was opened on, and not
// to the typed text. If LocalExclusionRoot() gives no root, nothing is opened or added.
void TFileFiltersFrame::addLocalSubfolders(const QString &folder)
{
    // Credentials count just when their box is shown; text left in the fields of a hidden box is
    // ignored and AccessParam_in stays empty.
    const bool credentials = credentialsShown() && edLogin && edPassword;
    const QString login = credentials ? edLogin->text() : QString();
    const QString password = credentials ? edPassword->text() : QString();
    QString root;
    if (!state_.LocalExclusionRoot(folder, pathCaption(), login, password, root))
        return;
    TLocalChooserRequest request;
    request.Title = Tr(QStringLiteral("[950]Please check subfolders/files you want to exclude."));
    request.RootFolder_in = root;
    request.isShowFiles_in = true;
    request.CheckSupport_in = true;
    request.AccessParam_in = credentials ? PackAccessParam(login, password) : QString();
    TMassSourceData picked;
    if (ChooseLocalSources(this, request, picked))
        state_.AddPickedObjects(root, picked);
}

// Serves both menu entries: true opens the form for a mask, false for a regular expression. The
// state is read after the form is accepted, so cancelling leaves everything as it was.
void TFileFiltersFrame::AddMaskClick(bool isMask)
{
    TAddMaskForm form(this);
    form.Init({}, true, IsNET, isMask);
    if (form.exec() != QDialog::Accepted)
        return;
    toState();
    state_.AddMaskExclusion(form.Entry());
    fromState();
}

void TFileFiltersFrame::EditClick()
{
    QTreeWidgetItem *item = VTSubfolders->currentItem();
    if (!item || !rbSubExcept->isChecked())
        return;
    // The row number is taken now because the redraw below destroys item.
    const int index = VTSubfolders->indexOfTopLevelItem(item);
    QString edited;
    int result = 0;
    bool check = false;
    MyInputBox(Tr(QStringLiteral("[307]Введите значение в поле ввода.")), Tr(QStringLiteral("[102]Изменить")),
               item->text(0), edited, result, false, check);
    if (result != kBoxResultOk)
        return;
    toState();
    // When the state does not take the new text, the tree is left alone and keeps showing the old
    // entry.
    if (state_.EditSubfolder(index, edited))
        fromState();
}

// All row numbers are collected before anything is removed, so they refer to the same list. With
// rows 1 and 3 selected the state gets both in one call; deleting them one by one would shift row
// 3 to 2 after the first.
void TFileFiltersFrame::DeleteClick()
{
    QList<int> indices;
    for (QTreeWidgetItem *item : VTSubfolders->selectedItems())
        indices << VTSubfolders->indexOfTopLevelItem(item);
    // With nothing selected, the current row is deleted instead, matching the condition under
    // which SetSubfoldersControls() enables the button.
    if (indices.isEmpty() && VTSubfolders->currentItem())
        indices << VTSubfolders->indexOfTopLevelItem(VTSubfolders->currentItem());
    toState();
    state_.DeleteSubfolders(indices);
    fromState();
}

bool TFileFiltersFrame::eventFilter(QObject *watched, QEvent *event)
{
    // Testing the button keeps the key under the same conditions as a click. Returning true stops
    // the tree from handling the key as well.
    if (watched == VTSubfolders && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete && btnDelete->isEnabled()) {
        DeleteClick();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}
