/*
 * Runs the window that shows the contents of one backup, or of several merged, and hosts a restore
 * from it. Init() fills the list of backups, the first show starts a timer, and from then on the
 * summary switch or a focus change leads to ShowBackupFilesList(), which loads State and hands its
 * list to the files frame. Ticks in the frame come back through ProcessChecked(), which decides
 * which restore buttons work. BeginRestore() and EndRestore() bracket a restore; a wish to close
 * in between only sets the cancel flag and is carried out by EndRestore(). FormClose() releases
 * everything once.
 */
#include "restore/ui/BackupContentFrm.h"

#include "catalogue/startup/DataModule.h"
#include "catalogue/stores/Params.h"
#include "foundation/diagnostics/InputBlockingWait.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/net/NetSettings.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Translate.h"
#include "restore/ui/BackupContentModel.h"
#include "scan/ui/FilesListFram.h"
#include "scan/ui/FilesListItemModel.h"
#include "ui/ControlHelpers.h"
#include "ui/DeepIcon.h"
#include "ui/MenuItemStyle.h"
#include "ui/TranslateForm.h"
#include "ui/TreeColumns.h"
#include "ui/TreeHelpers.h"
#include "ui/VTView.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// A failure to read the parameter counts as the fallback, so that an unreadable setting doesn't
// stop the window from coming up.
QString paramOr(const QString &name, const QString &fallback)
{
    try {
        return GetParam(name, fallback);
    } catch (const std::exception &) {
        return fallback;
    }
}

void setLabelColour(QLabel *label, const QColor &colour)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

} // namespace

TBackupContentForm::TBackupContentForm(TSQLiteConnection *cn, QWidget *parent) : QDialog(parent), cn_(cn)
{
    setObjectName(QStringLiteral("BackupContentForm"));
    setWindowTitle(Tr(QStringLiteral("[285]Восстановление данных")));
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    buildForm();
    // The restore sees the window only through these hooks. Cancelled points at the flag itself,
    // so the Stop button, Escape and closing the window all reach a running restore by setting
    // State.RestCancelled.
    Progress.Cancelled = &State.RestCancelled;
    Progress.ProcessMessages = [this] { ProcessRestoreMessages(); };
    Progress.ShowGauge = [this] {
        gg->setRange(0, 100);
        gg->show();
    };
    Progress.SetGauge = [this](int percent) { gg->setValue(qBound(0, percent, 100)); };
}

TBackupContentForm::~TBackupContentForm()
{
    // Covers a window destroyed without having been closed; after a normal close the call returns
    // at once.
    FormClose();
}

void TBackupContentForm::buildForm()
{
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    splitter = new QSplitter(Qt::Vertical, this);
    main->addWidget(splitter, 1);

    pnlBackups = new QWidget(splitter);
    pnlBackups->setObjectName(QStringLiteral("pnlBackups"));
    auto *backupsLayout = new QVBoxLayout(pnlBackups);
    backupsLayout->setContentsMargins(4, 4, 4, 0);
    pnlUnderBackups = new QWidget(pnlBackups);
    pnlUnderBackups->setObjectName(QStringLiteral("pnlUnderBackups"));
    auto *underLayout = new QVBoxLayout(pnlUnderBackups);
    underLayout->setContentsMargins(0, 0, 0, 0);
    vtBackups = new QTreeView(pnlUnderBackups);
    vtBackups->setObjectName(QStringLiteral("vtBackups"));
    backups_ = new TContentBackupsModel(this);
    BindTreeView(vtBackups, backups_);
    vtBackups->setSelectionMode(QAbstractItemView::SingleSelection);
    vtBackups->setRootIsDecorated(false);
    underLayout->addWidget(vtBackups);
    backupsLayout->addWidget(pnlUnderBackups);

    pnlCenter = new QWidget(splitter);
    pnlCenter->setObjectName(QStringLiteral("pnlCenter"));
    auto *centerLayout = new QVBoxLayout(pnlCenter);
    centerLayout->setContentsMargins(4, 0, 4, 0);
    centerLayout->setSpacing(0);
    pnlTop = new QWidget(pnlCenter);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    pnlTop->setFixedHeight(30);
    lblFiles = new QLabel(pnlTop);
    lblFiles->setObjectName(QStringLiteral("lblFiles"));
    QFont bold = lblFiles->font();
    bold.setBold(true);
    lblFiles->setFont(bold);
    lblFiles->move(4, 6);
    // The box carries no caption of its own: lblSummary beside it is the caption, and its clicks
    // arrive through eventFilter().
    chkSummary = new QCheckBox(pnlTop);
    chkSummary->setObjectName(QStringLiteral("chkSummary"));
    chkSummary->hide();
    lblSummary = new QLabel(pnlTop);
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    lblSummary->setCursor(Qt::PointingHandCursor);
    lblSummary->installEventFilter(this);
    pnlRed = new QWidget(pnlTop);
    pnlRed->setObjectName(QStringLiteral("pnlRed"));
    pnlRed->setAutoFillBackground(true);
    QPalette red = pnlRed->palette();
    red.setColor(QPalette::Window, Qt::red);
    pnlRed->setPalette(red);
    pnlRed->hide();
    btnSaveSource = new QPushButton(QStringLiteral("Save source"), pnlTop);
    btnSaveSource->setObjectName(QStringLiteral("btnSaveSource"));
    btnSaveSource->hide();
    btnSaveDest = new QPushButton(QStringLiteral("Save dest"), pnlTop);
    btnSaveDest->setObjectName(QStringLiteral("btnSaveDest"));
    btnSaveDest->hide();
    btnSaveSource->move(400, 2);
    btnSaveDest->move(500, 2);
    centerLayout->addWidget(pnlTop);

    pnlContent = new QWidget(pnlCenter);
    pnlContent->setObjectName(QStringLiteral("pnlContent"));
    auto *contentLayout = new QVBoxLayout(pnlContent);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    FilesListFrame = new TFilesListFrame(pnlContent);
    FilesListFrame->setObjectName(QStringLiteral("FilesListFrame"));
    contentLayout->addWidget(FilesListFrame);
    centerLayout->addWidget(pnlContent, 1);

    pnlRest = new QWidget(splitter);
    pnlRest->setObjectName(QStringLiteral("pnlRest"));
    auto *restLayout = new QVBoxLayout(pnlRest);
    restLayout->setContentsMargins(4, 4, 4, 4);
    auto *restButtons = new QHBoxLayout;
    btnStop = new QPushButton(Tr(QStringLiteral("[19]Отменить")), pnlRest);
    btnStop->setObjectName(QStringLiteral("btnStop"));
    btnStop->setEnabled(false);
    btnHide = new QPushButton(Tr(QStringLiteral("[316]Скрыть")), pnlRest);
    btnHide->setObjectName(QStringLiteral("btnHide"));
    btnHide->setDefault(true);
    restButtons->addWidget(btnStop);
    restButtons->addWidget(btnHide);
    restButtons->addStretch(1);
    restLayout->addLayout(restButtons);
    RestLog = new QTextEdit(pnlRest);
    RestLog->setObjectName(QStringLiteral("RestLog"));
    RestLog->setReadOnly(true);
    RestLog->setLineWrapMode(QTextEdit::NoWrap);
    restLayout->addWidget(RestLog, 1);
    pnlRest->hide();
    // Only the centre takes up extra height when the window grows; the backups above and the log
    // below keep theirs.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setStretchFactor(2, 0);

    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    auto *bottom = new QHBoxLayout(pnlBottom);
    btnRestoreAll = new QPushButton(Tr(QStringLiteral("[227]Восстановить все")), pnlBottom);
    btnRestoreAll->setObjectName(QStringLiteral("btnRestoreAll"));
    btnRestoreSpecified = new QPushButton(Tr(QStringLiteral("[191]Восстановить выбранные")), pnlBottom);
    btnRestoreSpecified->setObjectName(QStringLiteral("btnRestoreSpecified"));
    btnClose = new QPushButton(Tr(QStringLiteral("[50]Закрыть")), pnlBottom);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    bottom->addWidget(btnRestoreAll);
    bottom->addWidget(btnRestoreSpecified);
    bottom->addStretch(1);
    bottom->addWidget(btnClose);
    main->addWidget(pnlBottom);

    sb = new QStatusBar(this);
    sb->setObjectName(QStringLiteral("sb"));
    sb->setSizeGripEnabled(false);
    const int widths[3] = {600, 150, 50};
    for (int i = 0; i < 3; ++i) {
        sbPanels[i] = new QLabel(sb);
        sbPanels[i]->setFixedWidth(widths[i]);
        sb->addWidget(sbPanels[i]);
    }
    gg = new QProgressBar(sb);
    gg->setObjectName(QStringLiteral("gg"));
    gg->setRange(0, 100);
    gg->setTextVisible(false);
    gg->hide();
    sb->hide();
    main->addWidget(sb);

    popupDown = new QMenu(this);
    popupDown->setObjectName(QStringLiteral("popupDown"));
    SetMenuItemStyle(popupDown);
    popupDown->addAction(Tr(QStringLiteral("[268]в указанную папку ...")));
    popupDown->addAction(Tr(QStringLiteral("[267]в исходное расположение")));

    FirstTimer = new QTimer(this);
    FirstTimer->setInterval(50);
    // One shot a moment after the first show, so that the window appears before the possibly long
    // first load.
    FirstTimer->setSingleShot(true);
    RefreshDeepIconsTimer = new QTimer(this);
    RefreshDeepIconsTimer->setInterval(200);

    connect(FirstTimer, &QTimer::timeout, this, &TBackupContentForm::FirstTimerTimer);
    connect(RefreshDeepIconsTimer, &QTimer::timeout, this, &TBackupContentForm::RefreshDeepIconsTimerTimer);
    // clicked comes from the user only, not from setChecked(). Code that changes the box therefore
    // has to call chkSummaryClick() itself, as lblSummaryClick() and FirstTimerTimer() do.
    connect(chkSummary, &QCheckBox::clicked, this, &TBackupContentForm::chkSummaryClick);
    connect(btnHide, &QPushButton::clicked, this, &TBackupContentForm::btnHideClick);
    // QDialog::reject() ends in the virtual done(), so the Close button also passes the test for a
    // running restore there.
    connect(btnClose, &QPushButton::clicked, this, &TBackupContentForm::reject);
    connect(btnStop, &QPushButton::clicked, this, &TBackupContentForm::btnStopClick);
    connect(btnSaveSource, &QPushButton::clicked, this, &TBackupContentForm::btnSaveSourceClick);
    connect(btnSaveDest, &QPushButton::clicked, this, &TBackupContentForm::btnSaveDestClick);
    connect(FilesListFrame, &TFilesListFrame::MESS_Checked, this, &TBackupContentForm::Checked);
    BindRestoreCommands();
}

bool TBackupContentForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lblSummary && event->type() == QEvent::MouseButtonRelease && lblSummary->isEnabled()) {
        lblSummaryClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Returns an empty text on success, else the error of loading the rows, in which case the list of
// backups stays empty. No files list is loaded here; that waits for FirstTimerTimer().
QString TBackupContentForm::Init()
{
    QString error;
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const int dpi = logicalDpiY();
    setGeometry(ContentWindowGeometry(screen ? screen->size() : QSize(1366, 768), dpi));
    setMinimumSize(MyScale(750, dpi), MyScale(550, dpi));

    // The gauge sits in the status bar beside its first panel.
    gg->setParent(sb);
    // Laid over the second panel by hand, since the gauge isn't one of the status bar's laid-out
    // widgets. The panel is 150 wide, so the gauge gets 146.
    gg->setGeometry(sbPanels[0]->width() + MyScale(3, dpi), MyScale(3, dpi), sbPanels[1]->width() - 4,
                    MyScale(16, dpi));

    TranslateVTcolumns(nullptr, vtBackups, nullptr, nullptr);
    SetupOneTree(vtBackups, this);
    SetDefaultVTcolumns(nullptr, vtBackups, nullptr, nullptr, this);
    ParseVTColumns_apply(State.vtBackups_ColumnSettings_in, vtBackups, QStringLiteral("vtBackups"), dpi);

    error = State.LoadRows(cn_);
    if (!error.isEmpty())
        return error;
    backups_->BeginUpdate();
    for (const TBackup &b : State.Backups) {
        auto node = std::make_unique<TBackupNode>();
        node->backup = b;
        // Nodes are added in the order of State.Backups, so the index of a node is also its row
        // there. selectedRows() relies on this when it passes node indexes to
        // State.LoadFilesLists().
        backups_->AddChild(nullptr, std::move(node));
    }
    backups_->EndUpdate();

    pnlBackups->setFixedHeight(BackupsPanelHeight(int(State.Backups.size()), height(), dpi));
    placeSummaryControls();
    State.FolderWord = Tr(QStringLiteral("[405]Папка"));
    // The frame's columns and its top panel stay empty and hidden until the
    // first files list sets the frame up in its view mode.
    auto &columns = FilesListFrame->Model()->Columns;
    for (TFrameColumn &c : columns)
        c.Caption.clear();
    FilesListFrame->pnlTop->hide();
    return QString();
}

void TBackupContentForm::placeSummaryControls()
{
    // Placed from the right edge leftwards, because the width of the label depends on the
    // translation. Without scaling, a panel 800 wide and a label 100 wide give right = 795, the
    // label at 695, the box at 675 and a red strip 120 wide that runs under both.
    lblSummary->adjustSize();
    const int right = pnlTop->width() - MyScale(5, this);
    lblSummary->move(right - lblSummary->width(), 6);
    chkSummary->adjustSize();
    chkSummary->move(lblSummary->x() - MyScale(20, this), 6);
    pnlRed->setGeometry(chkSummary->x(), pnlTop->height() - 2, lblSummary->geometry().right() - chkSummary->x() + 1, 2);
}

void TBackupContentForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The panel has its real width only once the window is laid out, so the placing done in Init()
    // is repeated.
    placeSummaryControls();
    // A window gets further show events, for example after being minimised. The property lets only
    // the first one start the initial load.
    if (!FirstTimer->property("done").toBool()) {
        FirstTimer->setProperty("done", true);
        FirstTimer->start();
    }
}

void TBackupContentForm::setFocusChangeAttached(bool attached)
{
    // Disconnecting first means that attaching twice can't leave two connections, which would load
    // the list twice for one change. On a connection never made it does nothing.
    QObject::disconnect(focusChanged_);
    if (attached)
        focusChanged_ = connect(backups_, &TVTModel::focusChanged, this, &TBackupContentForm::vtBackupsFocusChanged);
}

void TBackupContentForm::FirstTimerTimer()
{
    FirstTimer->stop();
    QCoreApplication::processEvents();
    {
        // The state of the box is set silently and the load is started once, by the call below. A
        // single backup has nothing to sum up: the box stays hidden and unchecked, and the call
        // takes the branch for one backup.
        const QSignalBlocker block(chkSummary);
        chkSummary->setVisible(State.Backups.size() > 1);
        lblSummary->setVisible(State.Backups.size() > 1);
        chkSummary->setChecked(State.Backups.size() > 1);
    }
    placeSummaryControls();
    chkSummaryClick();
    // Nothing is ticked after the load, so this enables the restore of everything and disables the
    // restore of chosen entries.
    ProcessChecked();
    const bool diagnostic = paramOr(QStringLiteral("DiagnosticMode"), QStringLiteral("0")) == QLatin1String("1");
    btnSaveSource->setVisible(diagnostic);
    btnSaveDest->setVisible(diagnostic);
}

void TBackupContentForm::lblSummaryClick()
{
    chkSummary->setChecked(!chkSummary->isChecked());
    chkSummaryClick();
}

void TBackupContentForm::chkSummaryClick()
{
    // The focus is moved by code below, and each move would otherwise run vtBackupsFocusChanged(),
    // which loads a list and throws while multiple selection is on. In summary mode it stays
    // detached.
    setFocusChangeAttached(false);
    focusNextChild();
    if (chkSummary->isChecked()) {
        pnlRed->show();
        backups_->SetFocusedNode(backups_->Top(0));
        vtBackups->setSelectionMode(QAbstractItemView::MultiSelection);
        backups_->SelectAll();
        // Every backup takes part in the summary, so the user can't change the selection until the
        // switch is turned off.
        pnlUnderBackups->setEnabled(false);
        QCoreApplication::processEvents();
        ShowBackupFilesList();
    } else {
        pnlRed->hide();
        vtBackups->setSelectionMode(QAbstractItemView::SingleSelection);
        pnlUnderBackups->setEnabled(true);
        SetFocusQK(vtBackups);
        backups_->ClearSelection();
        if (backups_->TopCount() > 0)
            backups_->SetFocusedNode(backups_->Top(0), true);
        // Attached only after the first row has the focus, so that this move doesn't load the list
        // in addition to the direct call below. With a single row there is no other to move to,
        // and the handler stays detached.
        if (backups_->TopCount() > 1)
            setFocusChangeAttached(true);
        // Lets the direct call through even when the tree doesn't hold the keyboard focus, for
        // instance because the window is inactive. The handler clears the flag, so it serves one
        // load.
        loadFocusedRow_ = true;
        vtBackupsFocusChanged();
    }
    QCoreApplication::processEvents();
}

void TBackupContentForm::vtBackupsFocusChanged()
{
    if (vtBackups->selectionMode() == QAbstractItemView::MultiSelection)
        throw EAssertionFailed(QStringLiteral("vtBackupsFocusChanged: multiple selection is on"));
    // A focus change the user made in the list; the summary switch loads
    // the row it focuses itself.
    if (!vtBackups->hasFocus() && !loadFocusedRow_)
        return;
    loadFocusedRow_ = false;
    if (TDeepIconThread *icons = DeepIconThread())
        icons->ClearIcons();
    RefreshDeepIconsTimer->start();
    if (backups_->SelectedCount() == 0 && backups_->FocusedNode())
        backups_->SetSelected(backups_->FocusedNode(), true);
    ShowBackupFilesList();
}

QList<int> TBackupContentForm::selectedRows() const
{
    QList<int> rows;
    // The result is row numbers in State.Backups. With three backups and the summary on, all
    // selected, it is 0, 1, 2; with it off and the second row focused, just 1. It is empty only
    // when no row has the focus and, in summary mode, none is selected.
    if (!chkSummary->isChecked()) { // one backup: the focused row
        if (backups_->FocusedNode())
            rows << backups_->FocusedNode()->Index();
        return rows;
    }
    for (int i = 0; i < backups_->TopCount(); ++i)
        if (backups_->Top(i)->selected)
            rows << i;
    if (rows.isEmpty() && backups_->FocusedNode())
        rows << backups_->FocusedNode()->Index();
    return rows;
}

void TBackupContentForm::ShowBackupFilesList()
{
    btnHideClick();
    setLabelColour(lblFiles, QColor(0x80, 0, 0));
    lblFiles->setText(Tr(QStringLiteral("[80]Пожалуйста, подождите ...")));
    lblFiles->adjustSize();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Disabled before events are processed: the wait text gets painted, while a click or key
    // already queued can't start a second load inside this one.
    setEnabled(false);
    QCoreApplication::processEvents();

    QString error;
    try {
        // The frame works on State.ShownFilesList by address, given to it in Init() below. Tree
        // and model are emptied before the load changes that list, so that neither refers to
        // entries that are gone.
        FilesListFrame->Tree().Clear();
        FilesListFrame->Model()->Reset();
        error = State.LoadFilesLists(cn_, selectedRows());
        // On an error, or with no row shown, the frame is left empty and its Init() is skipped.
        // This also keeps State.Backups.front() from being reached with an empty list.
        if (error.isEmpty() && State.ShownRows > 0) {
            FilesListFrame->StorageSlesh = State.StorageSlesh;
            FilesListFrame->Init(this, &State.ShownFilesList, -1, -1, State.WhatDisplay,
                                 State.Backups.front().SourceData, State.DestinationFolder_in, QString());
            if (TDeepIconThread *icons = DeepIconThread())
                icons->ClearIcons();
            RefreshDeepIconsTimer->start();
            if (FilesListFrame->rbAllFiles->isChecked())
                FilesListFrame->rbAllFilesClick();
            // The frame's own count text is kept, because ProcessChecked() overwrites the label
            // while entries are ticked and puts this text back when the last tick goes. The ticks
            // are dropped since their indexes belonged to the previous list.
            State.SavedCountText = FilesListFrame->lblCountInTree->text();
            State.CheckedIx.clear();
        }
    } catch (...) {
        // Override cursors form a stack, so the one set above must be taken off on this path too.
        // Without these two lines an exception would leave the whole program with a wait cursor
        // and this window disabled.
        QApplication::restoreOverrideCursor();
        setEnabled(true);
        throw;
    }
    QApplication::restoreOverrideCursor();
    setEnabled(true);
    // Shown only after the cursor and the window are back to normal, as the box waits for the
    // user.
    if (!error.isEmpty())
        ErrorBox(error);
    setLabelColour(lblFiles, palette().color(QPalette::WindowText));
    lblFiles->setText(FilesCaption(State.ShownRows));
    lblFiles->adjustSize();
}

void TBackupContentForm::GetCheckedIx_mass()
{
    State.CheckedIx.clear();
    const TFilesListTree &tree = FilesListFrame->Tree();
    // Walks the tree depth first from the invisible root -1, so a folder comes before its
    // contents. It records the index in the files list (Ix), not the node number, and goes on
    // below a ticked folder: a ticked folder with two ticked files gives three indexes.
    std::function<void(int)> walk = [&](int node) {
        for (int child : tree.ChildrenOf(node)) {
            const TFilesListTree::Node &n = tree.At(child);
            if (n.Checked)
                State.CheckedIx.push_back(n.Ix);
            walk(child);
        }
    };
    walk(-1);
}

void TBackupContentForm::Checked()
{
    ProcessChecked();
}

void TBackupContentForm::ProcessChecked()
{
    GetCheckedIx_mass();
    QLabel *label = FilesListFrame->lblCountInTree;
    QFont font = label->font();
    if (State.CheckedIx.empty()) {
        label->setText(State.SavedCountText);
        font.setBold(false);
    } else {
        // Has to come before the caption, which uses the State.CheckedSize it works out.
        State.CountChecked();
        label->setText(CheckedCountText(qint64(State.CheckedIx.size()), State.CheckedSize,
                                        btnRestoreSpecified->text()));
        font.setBold(true);
    }
    label->setFont(font);
    label->repaint();
    // The two ways to restore exclude each other: with no tick only the restore of everything is
    // enabled, with one or more only the restore of the chosen entries. Buttons and context menus
    // are switched together.
    const bool any = !State.CheckedIx.empty();
    FilesListFrame->ItemRestoreAll->menuAction()->setEnabled(!any);
    btnRestoreAll->setEnabled(!any);
    FilesListFrame->ItemRestoreSpecified->menuAction()->setEnabled(any);
    btnRestoreSpecified->setEnabled(any);
}

void TBackupContentForm::RefreshDeepIconsTimerTimer()
{
    try {
        TDeepIconThread *icons = DeepIconThread();
        if (!icons)
            return;
        const TDeepIcon result = icons->GetResult();
        // Each tick takes at most one icon. The index is tested against the present list, because
        // a result may have been asked for when a longer list was shown; an empty path means there
        // is nothing to take.
        if (result.fullpath.isEmpty() || result.ix < 0 || size_t(result.ix) >= State.ShownFilesList.size())
            return;
        State.ShownFilesList[size_t(result.ix)].ImageIndex = result.ImageIndex;
        FilesListFrame->RepaintVT();
    } catch (const std::exception &) {
    }
}

bool TBackupContentForm::InterruptProcess()
{
    // btnStop is enabled exactly from BeginRestore() to EndRestore(), so it tells whether there is
    // a restore to cancel. The false result lets Escape close the window instead.
    if (!btnStop->isEnabled())
        return false;
    State.RestCancelled = true;
    return true;
}

void TBackupContentForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F1) {
        RunHelp(HelpTopicAddress(126));
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        if (!InterruptProcess())
            reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TBackupContentForm::btnHideClick()
{
    pnlRest->hide();
}

void TBackupContentForm::btnStopClick()
{
    // Only raises the flag. The restore ends when its own code next looks at Progress.Cancelled,
    // and the window stays in its running state until EndRestore().
    State.RestCancelled = true;
}

void TBackupContentForm::btnSaveSourceClick()
{
    btnSaveSource->setEnabled(false);
    // Both save buttons pass the same shown list; they differ in the number and in the slash, the
    // source's here and the storage's in btnSaveDestClick(). Without a data module the click does
    // nothing.
    if (TDM *dm = DM())
        dm->SaveStructure(1, FilesListFrame->SourceSlesh, State.ShownFilesList);
    btnSaveSource->setEnabled(true);
}

void TBackupContentForm::btnSaveDestClick()
{
    btnSaveDest->setEnabled(false);
    if (TDM *dm = DM())
        dm->SaveStructure(2, FilesListFrame->StorageSlesh, State.ShownFilesList);
    btnSaveDest->setEnabled(true);
}

void TBackupContentForm::FilesListFrameItemRestoreAllToSourceClick()
{
    FilesListFrame->ItemRestoreAllToSource->trigger();
}

void TBackupContentForm::closeEvent(QCloseEvent *event)
{
    // FormCloseQuery: a running restore is cancelled and the window closes
    // once it has unwound, never under its running handler.
    if (restoreRunning_) {
        State.RestCancelled = true;
        closePending_ = true;
        event->ignore();
        return;
    }
    FormClose();
    // QDialog answers the close event of a visible dialog with reject(), which comes to done() and
    // to FormClose() again; closed_ makes that second call harmless.
    QDialog::closeEvent(event);
}

void TBackupContentForm::done(int result)
{
    if (restoreRunning_) { // the restore unwinds first; EndRestore closes the window then
        State.RestCancelled = true;
        closePending_ = true;
        return;
    }
    FormClose();
    QDialog::done(result);
}

void TBackupContentForm::FormClose()
{
    // Reached from closeEvent(), done() and the destructor, in this order or alone, and works only
    // the first time.
    if (closed_)
        return;
    closed_ = true;
    RefreshDeepIconsTimer->stop();
    if (TDeepIconThread *icons = DeepIconThread())
        icons->ClearIcons();
    try {
        // Column settings are saved while the view still has its columns and State its display
        // mode. An empty mode means there is no key to save them under. A failure is only logged,
        // so that it can't stop the closing or leave the destructor.
        if (!State.WhatDisplay.isEmpty())
            SaveVTColumns_IfNeeded(FilesListFrame->vtFilesList, State.WhatDisplay);
    } catch (const std::exception &e) {
        TraceLog(QStringLiteral("TBackupContentForm.FormClose: ") + QString::fromUtf8(e.what()));
    }
    // The frame lets go of the list before State.Release() gives it up.
    FilesListFrame->Tree().Clear();
    FilesListFrame->Model()->Reset();
    State.Release();
}

void TBackupContentForm::BeginRestore()
{
    // Every call needs its EndRestore(), else the window stays disabled and refuses to close. The
    // cancel flag is cleared here, so that a cancelled run doesn't stop the next one before it
    // starts.
    restoreRunning_ = true;
    State.RestCancelled = false;
    Progress.BytesBefore = Progress.BytesCurrent = 0;
    RestLog->clear();
    pnlRest->show();
    sb->show();
    btnStop->setEnabled(true);
    btnHide->setEnabled(false);
    // The panels are disabled one by one rather than the whole window, because btnStop and the log
    // in pnlRest must stay usable.
    for (QWidget *w : {static_cast<QWidget *>(pnlBackups), static_cast<QWidget *>(pnlContent),
                       static_cast<QWidget *>(pnlBottom), static_cast<QWidget *>(pnlTop)})
        w->setEnabled(false);
}

// The log takes half of the centre's height, less its button row, so the
// files list stays in sight above it.
void TBackupContentForm::SizeRestoreLog()
{
    // Only the centre and the log trade height; their sum stays the same, so the list of backups
    // doesn't move. With 400 and 200 and a button 22 high, shared is 600 and actions 30: the log
    // panel gets 285 and the centre 315.
    QList<int> sizes = splitter->sizes();
    const int center = splitter->indexOf(pnlCenter), rest = splitter->indexOf(pnlRest);
    if (center < 0 || rest < 0)
        return;
    const int shared = sizes[center] + sizes[rest];
    const int actions = btnStop->sizeHint().height() + 8;
    sizes[rest] = qMax(0, (shared - actions) / 2);
    sizes[center] = shared - sizes[rest];
    splitter->setSizes(sizes);
}

void TBackupContentForm::EndRestore()
{
    gg->hide();
    btnStop->setEnabled(false);
    btnHide->setEnabled(true);
    for (QWidget *w : {static_cast<QWidget *>(pnlBackups), static_cast<QWidget *>(pnlContent),
                       static_cast<QWidget *>(pnlBottom), static_cast<QWidget *>(pnlTop)})
        w->setEnabled(true);
    // In summary mode the list of backups was disabled before the restore and has to remain so
    // afterwards.
    pnlUnderBackups->setEnabled(!chkSummary->isChecked());
    // Cleared before the postponed close below, since done() would otherwise just postpone it
    // again.
    restoreRunning_ = false;
    if (closePending_) {
        closePending_ = false;
        // The close goes through the event loop, so the handler that called EndRestore() returns
        // first. Closing right here would release State while that handler may still use it.
        QTimer::singleShot(0, this, [this] { reject(); });
    }
}

void TBackupContentForm::ProcessRestoreMessages()
{
    // Names the input still wanted during a restore: the Stop button, a request to close and the
    // Escape key. Each ends in a handler that sets State.RestCancelled. ShortcutOverride is listed
    // because Qt sends it ahead of the key press itself.
    WaitInputAllowList allow;
    allow.objects << QPointer<QObject>(btnStop);
    allow.accepts = [](const QEvent *e) {
        if (e->type() == QEvent::Close)
            return true;
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease && e->type() != QEvent::ShortcutOverride)
            return false;
        return static_cast<const QKeyEvent *>(e)->key() == Qt::Key_Escape;
    };
    ProcessEventsBlockingInput(allow);
}

void TBackupContentForm::AddRestoreLogLine(const QString &text, bool bold)
{
    QTextCharFormat format;
    const int colour = RestoreLogColour(text);
    // A negative colour stands for no special one, and the line takes the window's text colour;
    // other values are read as RGB.
    format.setForeground(colour < 0 ? palette().color(QPalette::WindowText) : QColor(QRgb(colour)));
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    QTextCursor cursor(RestLog->document());
    cursor.movePosition(QTextCursor::End);
    // A new block starts before every line but the first, so the log has no blank line at its top
    // or end.
    if (!RestLog->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(text, format);
    RestLog->verticalScrollBar()->setValue(RestLog->verticalScrollBar()->maximum());
    // Each log line also gives events a turn, so the cancel flag may have been set by the time
    // this method returns.
    ProcessRestoreMessages();
    RestLog->viewport()->update();
}
