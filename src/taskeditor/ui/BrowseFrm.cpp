/*
 * Lets the user pick files and folders from a local tree or from an opened network folder, with or
 * without check boxes. Init copies the input fields into a fresh state_, fills the trees and
 * chooses the page, so it runs before the dialog is shown; SourceDataMass_out is filled when OK is
 * accepted. The two models display the trees inside state_, and the network edits are copied to
 * and from it. After a folder is listed, a background thread works out the expand buttons and its
 * results return as events. Changes of checks or focus restart a timer that refreshes the counter.
 */
#include "taskeditor/ui/BrowseFrm.h"

#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/files/PathText.h"
#include "foundation/i18n/PrlTranslate.h"
#include "foundation/net/NetSettings.h"
#include "foundation/system/Launch.h"
#include "foundation/text/Translate.h"
#include "platform/ShareTable.h"
#include "taskeditor/ExpandButtonsRefresh.h"
#include "taskeditor/ui/SourceTreeModel.h"
#include "ui/ControlHelpers.h"
#include "ui/ResourceImages.h"
#include "ui/TreeHelpers.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// The one expand-button refresh of the program.
QPointer<TRefreshExpandButtonsThread> &runningRefresh()
{
    // Finished threads delete themselves, and QPointer then turns null on its own, so the pointer
    // never dangles. It is shared by all instances of the form: a refresh started in one replaces
    // that of another.
    static QPointer<TRefreshExpandButtonsThread> running;
    return running;
}

void openBrowseHelp()
{
    RunHelp(HelpPageAddress(QStringLiteral("[187]")));
}

QFrame *newPanel(QWidget *parent, const char *name)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(QString::fromLatin1(name));
    return panel;
}

// A panel holding one widget across its width (hidden: the root display of exclusion mode).
QFrame *singleRowPanel(QWidget *page, const char *name, QWidget *content, bool hidden)
{
    QFrame *panel = newPanel(page, name);
    // The callers create the content without a parent; from here the panel owns it.
    content->setParent(panel);
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(content, 1);
    panel->setHidden(hidden);
    return panel;
}

QLineEdit *readOnlyEdit()
{
    auto *edit = new QLineEdit;
    edit->setReadOnly(true);
    return edit;
}

// The request added to an unexpected error of the network-neighbourhood pick.
QString supportRequest()
{
    return QStringLiteral("\r\n\r\nPlease send this message to ") + SupportAddress();
}

} // namespace

// The models receive the trees of state_ once, here. Init later assigns a new value to the same
// state_ object, so the models need not be created again.
TBrowseForm::TBrowseForm(QWidget *parent)
    : QDialog(parent), lblTitle(new QLabel(this)), pnlButtons(newPanel(this, "pnlButtons")),
      btnLocal(new QPushButton(Tr(QStringLiteral("[1017] Локальные данные")), pnlButtons)),
      btnNetwork(new QPushButton(Tr(QStringLiteral("[1018] Сетевые данные")), pnlButtons)),
      pages(new QStackedWidget(this)), localModel_(new TSourceTreeModel(state_.LocalTree, this)),
      networkModel_(new TSourceTreeModel(state_.NetworkTree, this)), counterTimer_(new QTimer(this))
{
    setObjectName(QStringLiteral("BrowseForm"));
    setWindowTitle(Tr(QStringLiteral("[10483]Выбор файлов и папок")));
    resize(640, 560);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setWordWrap(true);
    for (QPushButton *b : {btnLocal, btnNetwork}) {
        b->setCheckable(true);
        // Inside a dialog a push button is auto-default unless told otherwise, and a focused one
        // would take Enter away from OK.
        b->setAutoDefault(false);
    }
    btnLocal->setObjectName(QStringLiteral("btnLocal"));
    btnNetwork->setObjectName(QStringLiteral("btnNetwork"));
    auto *pageRow = new QHBoxLayout(pnlButtons);
    pageRow->setContentsMargins(0, 0, 0, 0);
    pageRow->addWidget(btnLocal);
    pageRow->addWidget(btnNetwork);
    pageRow->addStretch(1);

    // The order matters: activatePage and networkPageShown take index 0 as the local page and 1 as
    // the network page. These calls also create the buttons and edits connected below.
    pages->addWidget(makeLocalPage());
    pages->addWidget(makeNetworkPage());

    pnlBottom = newPanel(this, "pnlBottom");
    btnOK = new QPushButton(Tr(QStringLiteral("[810]OK")), pnlBottom);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(Tr(QStringLiteral("[13]Отмена")), pnlBottom);
    btnCancel->setAutoDefault(false);
    auto *bottom = new QHBoxLayout(pnlBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addStretch(1);
    bottom->addWidget(btnOK);
    bottom->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pnlButtons);
    layout->addWidget(pages, 1);
    layout->addWidget(pnlBottom);

    // Every start() begins the wait again, so a burst of changes leads to one recount after the
    // last of them.
    counterTimer_->setSingleShot(true);
    counterTimer_->setInterval(kCounterDelayMs);
    connect(counterTimer_, &QTimer::timeout, this, &TBrowseForm::PrintCheckedCount);
    connect(btnLocal, &QPushButton::clicked, this, &TBrowseForm::btnLocalClick);
    connect(btnNetwork, &QPushButton::clicked, this, &TBrowseForm::btnNetworkClick);
    connect(btnOpen, &QPushButton::clicked, this, &TBrowseForm::btnOpenClick);
    connect(btnAreaNetwork, &QPushButton::clicked, this, &TBrowseForm::btnAreaNetworkClick);
    connect(btnOK, &QPushButton::clicked, this, &TBrowseForm::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnShowPwd, &QToolButton::clicked, this, [this] { ShowPwdClick(edPassword, btnShowPwd, eyeOpen_, eyeClosed_); });
    // activated comes from the user's choice only, not from code that sets the index. The pick is
    // just noted here; PrintCheckedCount replaces the text when the timer fires.
    connect(cbNetFolder, qOverload<int>(&QComboBox::activated), this, [this] {
        netBoxPicked_ = true;
        restartCounterTimer();
    });
    setupTree(vtLocal, localModel_);
    setupTree(vtNetwork, networkModel_);
    activatePage(false);
    if (GV.Translator)
        GV.Translator->TranslateForm(this);
}

TBrowseForm::~TBrowseForm()
{
    // Closing already stops the refresh in done(); this covers a form destroyed without being
    // closed.
    stopRefresh();
}

QWidget *TBrowseForm::makeLocalPage()
{
    auto *page = new QWidget(pages);
    page->setObjectName(QStringLiteral("tsLocal"));
    edRootPathLocal = readOnlyEdit();
    pnlPathLocal = singleRowPanel(page, "pnlPathLocal", edRootPathLocal, true);
    vtLocal = new QTreeView(page);
    vtLocal->setObjectName(QStringLiteral("vtLocal"));
    lblCheckedLocal = new QLabel;
    QFrame *counter = singleRowPanel(page, "pnlCountLocal", lblCheckedLocal, false);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout moves lblTitle from the form to this page. The network page has a label of its
    // own, which Init gives the same text.
    layout->addWidget(lblTitle);
    layout->addWidget(pnlPathLocal);
    layout->addWidget(vtLocal, 1);
    layout->addWidget(counter);
    return page;
}

QWidget *TBrowseForm::makeNetworkPage()
{
    auto *page = new QWidget(pages);
    page->setObjectName(QStringLiteral("tsNetwork"));
    lblTitleNetwork = new QLabel(page);
    lblTitleNetwork->setWordWrap(true);
    pnlTop = newPanel(page, "pnlTop");
    cbNetFolder = new QComboBox(pnlTop);
    cbNetFolder->setObjectName(QStringLiteral("cbNetFolder"));
    cbNetFolder->setEditable(true);
    // A path typed by the user is not added to the list when Enter is pressed.
    cbNetFolder->setInsertPolicy(QComboBox::NoInsert);
    cbNetFolder->lineEdit()->setPlaceholderText(QStringLiteral("\\\\Server\\Share"));
    btnAreaNetwork = new QPushButton(Tr(QStringLiteral("[1021] Сетевое окружение ")), pnlTop);
    btnOpen = new QPushButton(Tr(QStringLiteral("[213]Открыть")), pnlTop);
    btnOpen->setObjectName(QStringLiteral("btnOpen"));
    auto *lblLogin = new QLabel(Tr(QStringLiteral("[930]Логин")), pnlTop);
    edLogin = new QLineEdit(pnlTop);
    edLogin->setObjectName(QStringLiteral("edLogin"));
    auto *lblPassword = new QLabel(Tr(QStringLiteral("[304]Пароль")), pnlTop);
    edPassword = new QLineEdit(pnlTop);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    MaskWithAsterisks(edPassword);
    btnShowPwd = new QToolButton(pnlTop);
    eyeOpen_ = ResourceIcon(QStringLiteral("eye_open16"));
    eyeClosed_ = ResourceIcon(QStringLiteral("eye_closed16"));
    // The closed eye matches the password edit, which starts masked.
    btnShowPwd->setIcon(eyeClosed_);
    lblTip = new QLabel(Tr(QStringLiteral("[1023]Впишите в поле ввода путь в формате UNC (т.е. путь должен иметь вид "
                                          "\\\\Server\\Share\\Folder или \\\\Server\\D$\\Folder)")) +
                            QLatin1Char(' ') +
                            Tr(QStringLiteral("[1019]Если для доступа к папке нужны логин и пароль, впишите их.")),
                        pnlTop);
    lblTip->setWordWrap(true);
    for (QPushButton *b : {btnAreaNetwork, btnOpen})
        b->setAutoDefault(false);
    auto *grid = new QGridLayout(pnlTop);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(cbNetFolder, 0, 0, 1, 3);
    grid->addWidget(btnAreaNetwork, 0, 3);
    grid->addWidget(lblLogin, 1, 0);
    grid->addWidget(edLogin, 1, 1, 1, 2);
    grid->addWidget(lblPassword, 2, 0);
    auto *pwdRow = new QHBoxLayout;
    pwdRow->addWidget(edPassword, 1);
    pwdRow->addWidget(btnShowPwd);
    grid->addLayout(pwdRow, 2, 1, 1, 2);
    grid->addWidget(btnOpen, 2, 3);
    grid->addWidget(lblTip, 3, 0, 1, 4);
    // Column 1 takes the spare width, so the path box and the edits grow while the buttons in
    // column 3 keep their size.
    grid->setColumnStretch(1, 1);

    edRootPathNetwork = readOnlyEdit();
    pnlPathNetwork = singleRowPanel(page, "pnlPathNetwork", edRootPathNetwork, true);
    vtNetwork = new QTreeView(page);
    vtNetwork->setObjectName(QStringLiteral("vtNetwork"));
    lblCheckedNetwork = new QLabel;
    QFrame *counter = singleRowPanel(page, "pnlCountNetwork", lblCheckedNetwork, false);

    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lblTitleNetwork);
    layout->addWidget(pnlTop);
    layout->addWidget(pnlPathNetwork);
    layout->addWidget(vtNetwork, 1);
    layout->addWidget(counter);

    // Enter in these two fields has its own meaning and is caught in eventFilter before the
    // default button can react.
    cbNetFolder->lineEdit()->installEventFilter(this);
    edPassword->installEventFilter(this);
    return page;
}

void TBrowseForm::setupTree(QTreeView *view, TSourceTreeModel *model)
{
    // Must come first: setModel creates the selection model that is connected below. Setting
    // another model later would leave that connection on the old one.
    view->setModel(model);
    // Lets the view skip measuring every row, which requires all rows to have the same height.
    view->setUniformRowHeights(true);
    view->header()->setStretchLastSection(true);
    SetupOneTree(view, this);
    connect(model, &TSourceTreeModel::listed, this, [this, view](int node) { StartRefreshSourceDataTree(view, node); });
    connect(model, &TSourceTreeModel::checksChanged, this, &TBrowseForm::restartCounterTimer);
    connect(view, &QTreeView::collapsed, this, &TBrowseForm::restartCounterTimer);
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this, &TBrowseForm::restartCounterTimer);
    connect(view, &QTreeView::doubleClicked, this, &TBrowseForm::openFile);
}

TRefreshExpandButtonsThread *TBrowseForm::RunningRefresh()
{
    return runningRefresh();
}

void TBrowseForm::Init()
{
    // The refresh works with node ids of the trees about to be replaced, so it is stopped first.
    stopRefresh();
    // The fresh value drops the old trees, credentials and results, which is why all input fields
    // are copied again below.
    state_ = TBrowseState();
    state_.selectedPath_in = selectedPath_in;
    state_.RootFolder_in = RootFolder_in;
    state_.isShowFiles_in = isShowFiles_in;
    state_.CheckSupport_in = CheckSupport_in;
    state_.AccessParam_in = AccessParam_in;
    // Emptied here and filled only by an accepted OK, so a cancelled dialog returns an empty list.
    SourceDataMass_out.clear();
    for (TSourceTreeModel *m : {localModel_, networkModel_}) {
        m->SetShowFiles(isShowFiles_in);
        m->SetCheckable(CheckSupport_in); // also shows the cleared trees
    }
    for (QPushButton *b : {btnLocal, btnNetwork})
        if (!b->text().startsWith(QLatin1Char(' ')))
            b->setText(QLatin1Char(' ') + b->text());
    lblCheckedLocal->clear();
    lblCheckedNetwork->clear();

    // Exclusion mode shows the content of RootFolder_in instead of the disks and fills its tree
    // further down. Each direct change of a tree stands between BeginReset and EndReset, so that
    // the view drops its old indexes.
    if (!state_.ExclusionMode()) {
        localModel_->BeginReset();
        state_.AddDisksToTree();
        localModel_->EndReset();
    }
    fillNetBox();

    activatePage(false);
    if (!selectedPath_in.isEmpty()) {
        // Outside exclusion mode a UNC path is only put into the box. The network is not read
        // until the user opens it, and btnOpenClick then selects the path in the tree.
        if (IsUNCpath(selectedPath_in)) {
            activatePage(true);
            cbNetFolder->setEditText(selectedPath_in);
            // The credentials go into state_ first, because toEdits copies them from there.
            state_.TakeCredentials();
            toEdits();
        } else {
            selectPath(vtLocal, selectedPath_in);
        }
    }

    if (state_.ExclusionMode()) {
        setWindowTitle(Tr(QStringLiteral("[860]Исключаемые подпапки/файлы")));
        if (IsUNCpath(RootFolder_in)) {
            activatePage(true);
            cbNetFolder->setEditText(RootFolder_in);
            state_.TakeCredentials();
            toEdits();
            // The root is fixed in exclusion mode, so everything that could change it is switched
            // off. The disabled edits keep their text, which fromEdits still reads.
            for (QWidget *w : {static_cast<QWidget *>(lblTip), static_cast<QWidget *>(edLogin),
                               static_cast<QWidget *>(edPassword), static_cast<QWidget *>(btnShowPwd),
                               static_cast<QWidget *>(cbNetFolder), static_cast<QWidget *>(btnAreaNetwork),
                               static_cast<QWidget *>(btnOpen)})
                w->setEnabled(false);
            // Called directly, since a click on the button just disabled would do nothing.
            btnOpenClick();
        } else {
            localModel_->BeginReset();
            // With kNoNode as the parent, the content of the root folder becomes the top level;
            // the root itself gets no node.
            state_.LocalTree.FillTree(TSourceTree::kNoNode, RootFolder_in, isShowFiles_in);
            localModel_->EndReset();
            // The tree was filled directly rather than by expanding a node, so the refresh is
            // started by hand.
            StartRefreshSourceDataTree(vtLocal, TSourceTree::kNoNode);
        }
        // Has to wait until the page is chosen, because the buttons move to the counter row of the
        // page shown.
        moveButtonsToCounter();
    }

    // Both counters are filled at once; the timer would update only the visible page, and later.
    printCount(vtLocal, localModel_, lblCheckedLocal);
    printCount(vtNetwork, networkModel_, lblCheckedNetwork);
    // The title must be in lblTitle before Init; a later change does not reach the network page.
    lblTitleNetwork->setText(lblTitle->text());
}

void TBrowseForm::fillNetBox()
{
    cbNetFolder->clear();
    cbNetFolder->addItems(TBrowseState::NetworkDriveItems());
    // Adding items to an empty box selects the first one. This and the next line leave the box
    // without a choice and without text.
    cbNetFolder->setCurrentIndex(-1);
    cbNetFolder->setEditText(QString());
}

void TBrowseForm::moveButtonsToCounter()
{
    // The panels are found by the object names given in makeLocalPage and makeNetworkPage; a name
    // changed there must be changed here too.
    QWidget *counter = findChild<QFrame *>(networkPageShown() ? QStringLiteral("pnlCountNetwork")
                                                               : QStringLiteral("pnlCountLocal"));
    auto *row = static_cast<QHBoxLayout *>(counter->layout());
    // Changing the parent hides a widget, hence the show() calls below.
    btnOK->setParent(counter);
    btnCancel->setParent(counter);
    row->addWidget(btnOK);
    row->addWidget(btnCancel);
    btnOK->show();
    btnCancel->show();
    pnlBottom->hide();
}

void TBrowseForm::activatePage(bool network)
{
    pages->setCurrentIndex(network ? 1 : 0);
    // The two checkable buttons serve as tabs. Setting both states here also checks the active
    // button again after a click on it has unchecked it.
    btnLocal->setChecked(!network);
    btnNetwork->setChecked(network);
    restartCounterTimer();
}

bool TBrowseForm::networkPageShown() const
{
    return pages->currentIndex() == 1;
}

QTreeView *TBrowseForm::visibleTree() const
{
    return networkPageShown() ? vtNetwork : vtLocal;
}

void TBrowseForm::btnLocalClick()
{
    activatePage(false);
}

void TBrowseForm::btnNetworkClick()
{
    activatePage(true);
}

void TBrowseForm::restartCounterTimer()
{
    counterTimer_->start();
}

void TBrowseForm::printCount(QTreeView *view, TSourceTreeModel *model, QLabel *label)
{
    QFont font = label->font();
    // Without check boxes there is nothing to count, so the label shows the full path of the
    // focused node, or nothing when no node has the focus.
    if (!CheckSupport_in) {
        const int focused = model->NodeOf(view->currentIndex());
        label->setText(focused == TSourceTree::kNoNode ? QString()
                                                       : model->Tree().Data(focused).FullPath);
        font.setBold(false);
        label->setFont(font);
        return;
    }
    bool bold = false;
    QString caption = btnOK->text();
    // The ampersand marks the shortcut letter in a caption and would show up as a plain character
    // inside the counter text: "&OK" becomes "OK".
    caption.remove(QLatin1Char('&'));
    label->setText(TBrowseState::CheckedCountText(model->Tree().CheckedCount(), caption, bold));
    font.setBold(bold);
    label->setFont(font);
}

void TBrowseForm::PrintCheckedCount()
{
    // Only the visible page is recounted. The other catches up when it is shown, because
    // activatePage restarts the timer.
    if (networkPageShown())
        printCount(vtNetwork, networkModel_, lblCheckedNetwork);
    else
        printCount(vtLocal, localModel_, lblCheckedLocal);
    if (!netBoxPicked_)
        return;
    netBoxPicked_ = false;
    // The text of the picked list entry is turned into a path. The box is then detached from the
    // entry with index -1 and holds the path as free text.
    const QString path = TBrowseState::NetBoxPickToPath(cbNetFolder->currentText());
    cbNetFolder->setCurrentIndex(-1);
    cbNetFolder->setEditText(path);
    // Nothing stays selected and the cursor stands at the end, so the user can go on typing a
    // subfolder without overwriting the path.
    cbNetFolder->lineEdit()->deselect();
    cbNetFolder->lineEdit()->end(false);
}

void TBrowseForm::fromEdits()
{
    // Runs before CheckNetworkPath and Confirm, which work on state_ and not on the widgets. The
    // page flag tells the state which of its trees is on show.
    state_.NetworkPage = networkPageShown();
    state_.NetPath = cbNetFolder->currentText();
    state_.Login = edLogin->text();
    state_.Password = edPassword->text();
}

void TBrowseForm::toEdits()
{
    edLogin->setText(state_.Login);
    edPassword->setText(state_.Password);
}

void TBrowseForm::StartRefreshSourceDataTree(QTreeView *view, int node)
{
    auto *model = static_cast<TSourceTreeModel *>(view->model());
    const TSourceTree &tree = model->Tree();
    if (tree.Children(node).isEmpty())
        return;
    QList<TRefreshExpandButtonsThread::Item> work;
    // The folders the running refresh has not decided yet stay in the work.
    if (TRefreshExpandButtonsThread *running = runningRefresh()) {
        // Leftover work is taken over only while the generation matches; ids collected for another
        // generation could mean other nodes in this tree. For example, if three folders are still
        // undecided when another folder is listed, the new thread gets those three plus the new
        // ones.
        if (running->Generation() == tree.Generation())
            work = running->TakeRemaining();
        else
            running->Stop();
        runningRefresh() = nullptr;
    }
    // The callback lets the collector ask the view which nodes are expanded, so the thread itself
    // never has to touch a widget.
    work += TRefreshExpandButtonsThread::CollectWork(
        tree, node, [view, model](int id) { return view->isExpanded(model->IndexOf(id)); });
    if (work.isEmpty())
        return;
    auto *thread = new TRefreshExpandButtonsThread(this, isShowFiles_in, tree.Generation(), std::move(work));
    // The thread object removes itself when it ends, whether it finished its work or was stopped,
    // so nobody else may delete it.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    runningRefresh() = thread;
    // The lowest priority keeps the disk and network checks from slowing down the interface.
    thread->start(QThread::LowestPriority);
}

void TBrowseForm::stopRefresh()
{
    if (TRefreshExpandButtonsThread *running = runningRefresh())
        running->Stop();
    // Forgotten at once, though the thread may still be busy with its current folder; it deletes
    // itself when it finishes.
    runningRefresh() = nullptr;
}

bool TBrowseForm::event(QEvent *e)
{
    if (e->type() == TExpandButtonsEvent::kType) {
        // Handled in the thread of the form, where the trees and models may be changed.
        VT_Refresh(*static_cast<TExpandButtonsEvent *>(e));
        return true;
    }
    return QDialog::event(e);
}

void TBrowseForm::VT_Refresh(const TExpandButtonsEvent &result)
{
    // The form does not know which page a result belongs to, so it offers it to each tree in turn.
    // A result that neither accepts is dropped.
    if (result.ApplyTo(state_.LocalTree))
        localModel_->ExpandButtonChanged(result.Node);
    else if (result.ApplyTo(state_.NetworkTree))
        networkModel_->ExpandButtonChanged(result.Node);
}

void TBrowseForm::selectPath(QTreeView *view, const QString &path)
{
    TryToSelect_PathInTree(view, path, TSourceTreeModel::PathRole);
}

void TBrowseForm::openFile(const QModelIndex &index)
{
    auto *model = static_cast<const TSourceTreeModel *>(index.model());
    const int node = model->NodeOf(index);
    // Folders and other nodes are left to the view, which reacts to a double click by itself.
    if (node == TSourceTree::kNoNode || model->Tree().Data(node).ObjectType != otFile)
        return;
    const QString path = model->Tree().Data(node).FullPath;
    // The prefixed path is used only for the launch, while an error message shows the plain one. A
    // code other than 0 is explained as a system error.
    const int code = FlintrockExec(nullptr, AddPrefixFS(path), SW_SHOWNORMAL);
    if (code != 0)
        ErrorBox(MySysErrorMessage(code) + QStringLiteral("\r\n") + path);
}

void TBrowseForm::btnOpenClick()
{
    fromEdits();
    QString path;
    int kind = 0;
    // Checked before anything is changed, so a refused path leaves the old tree on the screen.
    if (!state_.CheckNetworkPath(path, kind))
        return;
    // The ids held by the refresh lose their meaning once the tree is refilled.
    stopRefresh();
    networkModel_->BeginReset();
    const int top = state_.FillNetworkTree(path, kind);
    networkModel_->EndReset();
    // In exclusion mode the top level already is the content of the folder, so its nodes are
    // refreshed at once. Otherwise the opened path is one top node, whose children are read and
    // shown only if it is a folder.
    if (state_.ExclusionMode()) {
        StartRefreshSourceDataTree(vtNetwork, TSourceTree::kNoNode);
    } else {
        const QModelIndex index = networkModel_->IndexOf(top);
        if (kind == otFolder) {
            // Reads the children now, so that expand has rows to show.
            networkModel_->fetchMore(index);
            vtNetwork->expand(index);
        }
        // Focusing the opened node lets the user press OK right away: btnOKClick takes the focused
        // node when nothing is checked.
        vtNetwork->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    }
    // Comes last, so a preselected path found in the tree takes the focus from the top node.
    if (!selectedPath_in.isEmpty())
        selectPath(vtNetwork, selectedPath_in);
    restartCounterTimer();
}

void TBrowseForm::btnAreaNetworkClick()
{
    QStringList shares;
    // An error while the shares are listed ends in a message, and the dialog stays usable with a
    // typed path.
    try {
        for (const platform::ShareMapping &s : platform::KnownShares())
            shares << s.uncName;
    } catch (const std::exception &e) {
        ErrorBox(QStringLiteral("btnAreaNetworkClick: ") + QString::fromLocal8Bit(e.what()) + supportRequest());
        return;
    }
    bool ok = false;
    const QString picked = QInputDialog::getItem(this, Tr(QStringLiteral("[1020]Выберите сетевую папку")),
                                                 Tr(QStringLiteral("[1020]Выберите сетевую папку")), shares, 0, false, &ok);
    // A cancelled choice, or an entry that is not a UNC path, leaves the box and the tree alone.
    if (!ok || !IsUNCpath(picked))
        return;
    cbNetFolder->setEditText(picked);
    // The share is opened at once with the login and password currently in the edits.
    btnOpenClick();
}

void TBrowseForm::btnOKClick()
{
    fromEdits();
    QTreeView *view = visibleTree();
    auto *model = static_cast<TSourceTreeModel *>(view->model());
    const int focused = model->NodeOf(view->currentIndex());
    // Nothing checked: the focused node counts as checked, and shows it.
    if (CheckSupport_in && model->Tree().CheckedCount() == 0 && focused != TSourceTree::kNoNode)
        model->SetChecked(focused, true);
    if (!state_.Confirm(focused))
        return;
    // Copied only after Confirm agreed and before accept() closes the dialog, so the caller finds
    // the result ready.
    SourceDataMass_out = state_.SourceDataMass_out;
    accept();
}

// accept() and reject() both end here, and so do Esc and the window's close button, which makes it
// the one place to stop the refresh.
void TBrowseForm::done(int r)
{
    // Closing does not wait for the refresh: it stops before its next folder.
    stopRefresh();
    QDialog::done(r);
}

void TBrowseForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F1) {
        openBrowseHelp();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Enter in the path box works as OK, while Enter in the password edit opens the folder. Returning
// true ends the key press here; passed on, it could also trigger the default OK button and confirm
// a second time.
bool TBrowseForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == cbNetFolder->lineEdit()) {
                btnOKClick();
                return true;
            }
            if (watched == edPassword) {
                btnOpenClick();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
