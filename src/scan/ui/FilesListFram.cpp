/*
 * A Qt frame that shows a list of files either as a tree or as a flat list of the entries left by
 * a status button or a search text. Init binds the frame to the caller's list, which is not copied
 * and must outlive its use here, and sets mode, columns and buttons without building rows. Filter
 * then reads the buttons and the text, rebuilds tree_ and resets model_, which feeds the view.
 * Clicks on the buttons or their labels and Enter in the search box end in Filter. Menu commands
 * and check changes leave the frame as signals.
 */
#include "scan/ui/FilesListFram.h"
#include <utility>

#include "catalogue/stores/NetPath.h"
#include "catalogue/stores/Params.h"
#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/files/PathChain.h"
#include "foundation/system/Launch.h"
#include "foundation/text/KeyValue.h"
#include "foundation/text/NumberUtils.h"
#include "foundation/text/SizeText.h"
#include "foundation/text/TimeDifference.h"
#include "foundation/text/Translate.h"
#include "platform/DriveTable.h"
#include "remote/RemoteClient.h"
#include "scan/ScanReport.h"
#include "scan/ui/FilesListItemModel.h"
#include "ui/ControlHelpers.h"
#include "ui/DeepIcon.h"
#include "ui/SystemImageList.h"
#include "ui/TreeColumns.h"
#include "ui/TreeHelpers.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Above this many entries a filter shows the wait label instead of the search box.
constexpr size_t kFilterWaitEntries = 12000;
// Above this many entries the flat list is built under a wait cursor; with 40000 entries and a
// status button chosen both limits apply.
constexpr size_t kFlatWaitEntries = 30000;

// The number is read as 0xRRGGBB; an alpha byte has no effect, as this QColor constructor makes
// the colour opaque.
void setLabelColour(QLabel *label, int rgb)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, QColor(QRgb(rgb)));
    label->setPalette(p);
}

// Qt stacks override cursors, so each set needs its own restore; tying both to a scope keeps them
// paired even when the build throws. It can nest inside the cursor that Filter sets.
struct TWaitCursor {
    bool on;
    explicit TWaitCursor(bool wanted) : on(wanted)
    {
        if (on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~TWaitCursor()
    {
        if (on)
            QApplication::restoreOverrideCursor();
    }
};

} // namespace

// Returns a reference to the one shared opener, so an assignment replaces it for every frame. The
// result is an error code, 0 for success, as lblExtraFilesClick reads it.
std::function<int(const QString &file)> &TFilesListFrame::FileOpener()
{
    static std::function<int(const QString &)> opener = [](const QString &file) { return FlintrockExec(nullptr, file, SW_SHOWNORMAL); };
    return opener;
}

// Builds the widgets once and connects them; what depends on the list or the mode waits for Init.
TFilesListFrame::TFilesListFrame(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("FilesListFrame"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    pnlTop = new QWidget(this);
    auto *top = new QHBoxLayout(pnlTop);
    top->setContentsMargins(0, 0, 0, 0);
    pnlRadioButtons = new QWidget(pnlTop);
    rbAllFiles = new QRadioButton(Tr(QStringLiteral("[872]Все файлы")), pnlRadioButtons);
    // Each status gets a bare radio button and a separate coloured label. A QLabel has no plain
    // click signal, so the label's clicks arrive through eventFilter. The buttons share one
    // parent, which makes them exclude each other. Both widgets stay hidden until rbShow.
    auto makePair = [this](QRadioButton *&rb, QLabel *&lbl, int colour) {
        rb = new QRadioButton(pnlRadioButtons);
        lbl = new QLabel(pnlRadioButtons);
        lbl->setCursor(Qt::PointingHandCursor);
        lbl->installEventFilter(this);
        setLabelColour(lbl, colour);
        rb->hide();
        lbl->hide();
    };
    makePair(rbNew, lblNew, kNewColour);
    makePair(rbModified, lblModified, kModifiedColour);
    makePair(rbDeleted, lblDeleted, kDeletedColour);
    makePair(rbSkipped, lblSkipped, kFailedColour);
    top->addWidget(pnlRadioButtons);
    pnlFilter = new QWidget(pnlTop);
    auto *filter = new QHBoxLayout(pnlFilter);
    filter->setContentsMargins(0, 0, 0, 0);
    lblFilter = new QLabel(Tr(QStringLiteral("[370]Поиск")), pnlFilter);
    edFilter = new QLineEdit(pnlFilter);
    edFilter->setClearButtonEnabled(true);
    lblFilterWait = new QLabel(Tr(QStringLiteral("[80]Пожалуйста, подождите ...")), pnlFilter);
    QFont bold = lblFilterWait->font();
    bold.setBold(true);
    lblFilterWait->setFont(bold);
    setLabelColour(lblFilterWait, kFailedColour);
    lblFilterWait->hide();
    filter->addWidget(lblFilter);
    filter->addWidget(edFilter, 1);
    filter->addWidget(lblFilterWait);
    top->addWidget(pnlFilter, 1);
    layout->addWidget(pnlTop);

    vtFilesList = new QTreeView(this);
    vtFilesList->setObjectName(QStringLiteral("vtFilesList"));
    // Lets the view take one row's height for all instead of measuring each, which matters for
    // lists of many thousands; the rows must then be equally high.
    vtFilesList->setUniformRowHeights(true);
    vtFilesList->setSelectionBehavior(QAbstractItemView::SelectRows);
    vtFilesList->setContextMenuPolicy(Qt::CustomContextMenu);
    vtFilesList->header()->setSectionsMovable(true);
    // Tool tip events of an item view go to its viewport, not to the view itself.
    vtFilesList->viewport()->installEventFilter(this);
    // The model presents the nodes of tree_, so a rebuild or clearing of tree_ has to be followed
    // by Reset.
    model_ = new TFilesListItemModel(tree_, this);
    // A negative index marks an entry without a known icon, which is how Init leaves the whole
    // list; such rows get an empty icon.
    model_->IconOf = [](int imageIndex) {
        TSystemImageList *list = SystemImageList();
        return list && imageIndex >= 0 ? list->Icon(imageIndex) : QIcon();
    };
    model_->OnChecked = [this](qint64 ix, bool checked) { emit MESS_Checked(ix, checked ? 1 : 0); };
    vtFilesList->setModel(model_);
    layout->addWidget(vtFilesList, 1);

    auto *bottom = new QWidget(this);
    auto *bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    lblCountInTree = new QLabel(bottom);
    bottomLayout->addWidget(lblCountInTree);
    pnlExtraFiles = new QWidget(bottom);
    auto *extraLayout = new QHBoxLayout(pnlExtraFiles);
    extraLayout->setContentsMargins(0, 0, 0, 0);
    imgExtraFiles = new QLabel(pnlExtraFiles);
    imgExtraFiles->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
    lblExtraFiles = new QLabel(pnlExtraFiles);
    for (QWidget *w : {static_cast<QWidget *>(pnlExtraFiles), static_cast<QWidget *>(imgExtraFiles),
                       static_cast<QWidget *>(lblExtraFiles)}) {
        w->setCursor(Qt::PointingHandCursor);
        w->installEventFilter(this);
    }
    extraLayout->addWidget(imgExtraFiles);
    extraLayout->addWidget(lblExtraFiles);
    pnlExtraFiles->hide();
    bottomLayout->addWidget(pnlExtraFiles);
    bottomLayout->addStretch(1);
    layout->addWidget(bottom);
    extraAnimation_ = new QTimer(this);
    extraAnimation_->setInterval(500);
    // Toggling the enabled state every 500 ms makes the warning icon blink, normal and greyed in
    // turn.
    connect(extraAnimation_, &QTimer::timeout, this, [this] { imgExtraFiles->setEnabled(!imgExtraFiles->isEnabled()); });

    PopupFilesList = new QMenu(this);
    ItemOpen = PopupFilesList->addAction(Tr(QStringLiteral("[213]Открыть")));
    ItemOpenNotepad = PopupFilesList->addAction(Tr(QStringLiteral("[153]Открыть с помощью блокнота")));
    ItemBrowse = PopupFilesList->addAction(Tr(QStringLiteral("[220]Показать в Проводнике")));
    ItemRestLine = PopupFilesList->addSeparator();
    ItemRestoreAll = PopupFilesList->addMenu(Tr(QStringLiteral("[227]Восстановить все")));
    ItemRestoreAllToSpecifiedFolder = ItemRestoreAll->addAction(Tr(QStringLiteral("[268]в указанную папку ...")));
    ItemRestoreAllToSource = ItemRestoreAll->addAction(Tr(QStringLiteral("[267]в исходное расположение")));
    ItemRestoreSpecified = PopupFilesList->addMenu(Tr(QStringLiteral("[191]Восстановить выбранные")));
    ItemRestoreToSpecifiedFolder = ItemRestoreSpecified->addAction(Tr(QStringLiteral("[268]в указанную папку ...")));
    ItemRestoreToSource = ItemRestoreSpecified->addAction(Tr(QStringLiteral("[267]в исходное расположение")));
    // The action is 1 open, 2 notepad, 3 show in Explorer, 4 restore to the source, 5 restore to a
    // chosen folder. The scope is 0 outside restoring, 1 for all files and 2 for the selected
    // ones. These numbers are what MESS_PopupMenuAction carries to its receiver.
    const struct {
        QAction *item;
        int action, scope;
    } commands[] = {{ItemOpen, 1, 0},
                    {ItemOpenNotepad, 2, 0},
                    {ItemBrowse, 3, 0},
                    {ItemRestoreAllToSource, 4, 1},
                    {ItemRestoreAllToSpecifiedFolder, 5, 1},
                    {ItemRestoreToSource, 4, 2},
                    {ItemRestoreToSpecifiedFolder, 5, 2}};
    for (const auto &c : commands) {
        // Copied out of the table row, because the lambda runs long after the local table is gone.
        const int action = c.action, scope = c.scope;
        connect(c.item, &QAction::triggered, this, [this, action, scope] { emit MESS_PopupMenuAction(action, scope); });
    }
    connect(vtFilesList, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        if (!hasMenu_)
            return;
        // A click below the last row gives an invalid index and keeps the current row, so the menu
        // then speaks for that one.
        const QModelIndex at = vtFilesList->indexAt(pos);
        if (at.isValid())
            vtFilesList->setCurrentIndex(at); // a right click selects
        PopupFilesListPopup();
        PopupFilesList->popup(vtFilesList->viewport()->mapToGlobal(pos));
    });

    // Each start begins the 200 ms anew, so several quick clicks on the button end in one Filter.
    TimerFilter = new QTimer(this);
    TimerFilter->setSingleShot(true);
    TimerFilter->setInterval(200);
    connect(TimerFilter, &QTimer::timeout, this, &TFilesListFrame::TimerFilterTimer);
    Button1 = new QPushButton(QStringLiteral("Button1"), this);
    Button1->hide();
    connect(Button1, &QPushButton::clicked, this, &TFilesListFrame::Button1Click);

    // The clicked signal is used because setChecked does not emit it: Filter can move the check
    // mark to or from rbAllFiles without starting itself again.
    connect(rbAllFiles, &QRadioButton::clicked, this, &TFilesListFrame::rbAllFilesClick);
    connect(rbNew, &QRadioButton::clicked, this, &TFilesListFrame::rbNewClick);
    connect(rbModified, &QRadioButton::clicked, this, &TFilesListFrame::rbModifiedClick);
    connect(rbDeleted, &QRadioButton::clicked, this, &TFilesListFrame::rbDeletedClick);
    connect(rbSkipped, &QRadioButton::clicked, this, &TFilesListFrame::rbSkippedClick);
    // Typing alone changes nothing; the text counts when Enter is pressed or a button starts
    // Filter.
    connect(edFilter, &QLineEdit::returnPressed, this, &TFilesListFrame::edFilterInvokeSearch);
    connect(vtFilesList, &QTreeView::doubleClicked, this, &TFilesListFrame::vtFilesListNodeDblClick);
}

TFilesListFrame::~TFilesListFrame()
{
    // The view goes first: it must not ask the model about nodes of a tree
    // (or of a list) that is already gone. The filter is taken off its
    // viewport before, and the member cleared, so that no event of the
    // view's own destruction reaches eventFilter with a half-destroyed view.
    QTreeView *view = std::exchange(vtFilesList, nullptr);
    view->viewport()->removeEventFilter(this);
    delete view;
}

// Can run again for another list, so it also clears what the former one left. An nFilesCountOnly
// of -1 asks for both totals to be counted from the list, and TotalSize is then ignored.
void TFilesListFrame::Init(QWidget *ParentForm, PMassSourceFiles *FilesList_, qint64 nFilesCountOnly, qint64 TotalSize,
                           const QString &WhatDisplay, const QString &SourceData, const TStoragePath &DestinationFolder,
                           const QString &ExtraFiles_File_)
{
    ParentForm_ = ParentForm;
    // Hiding is also a reset: rbShow fills a button just while it is hidden.
    for (QWidget *w : {static_cast<QWidget *>(pnlRadioButtons), pnlTop, static_cast<QWidget *>(rbNew), static_cast<QWidget *>(lblNew),
                       static_cast<QWidget *>(rbModified), static_cast<QWidget *>(lblModified), static_cast<QWidget *>(rbDeleted),
                       static_cast<QWidget *>(lblDeleted), static_cast<QWidget *>(rbSkipped), static_cast<QWidget *>(lblSkipped)})
        w->hide();
    layoutButtons();
    QCoreApplication::processEvents();
    FilesList = FilesList_;
    tree_.Files = FilesList;
    // Old nodes hold indexes into the former list, so they go before anything can read them
    // against the new one.
    tree_.Clear();
    model_->Reset();

    IsSync_ = IsSyncMode(WhatDisplay);
    WhatDisplay_ = WhatDisplay;
    const TFilesListCounts counts = CountFilesList(*FilesList);
    nFilesCountOnly_ = nFilesCountOnly == -1 ? counts.Files : nFilesCountOnly;
    TotalSize_ = nFilesCountOnly == -1 ? counts.TotalSize : TotalSize;
    for (TSourceFile &e : *FilesList)
        e.ImageIndex = -1;

    QString accessParam;
    TMassSourceData objects;
    int kind = ckLocal;
    try {
        ParseSourceData(SourceData, accessParam, objects, kind);
    } catch (const std::exception &) {
        // Source data that cannot be read is treated as local, which gives the backslash as
        // separator and no time shift.
        kind = ckLocal;
    }
    SourceData_Type = quint8(kind == 0 ? ckLocal : kind);
    // Cleared first, as a local source never sets them and would otherwise keep the shift of an
    // earlier remote one.
    Sign_ = deltaHour_ = deltaMinute_ = 0;
    if (SourceData_Type != ckLocal) {
        try {
            ParseTimeDifference(GetVal(ResolveAccessString(accessParam), QStringLiteral("TimeDifference")), Sign_,
                                deltaHour_, deltaMinute_);
        } catch (const std::exception &) {
            Sign_ = deltaHour_ = deltaMinute_ = 0; // an unreadable difference shows the server's times
        }
    }
    SourceSlesh = SourceData_Type == ckLocal ? QStringLiteral("\\") : QStringLiteral("/");

    SetupOneTree(vtFilesList, this);
    // A preview of a remote source gets no menu; vtFilesListNodeDblClick checks the same flag, so
    // a double click sends no open command either.
    hasMenu_ = !(IsScanMode(WhatDisplay) && SourceData_Type != ckLocal);

    const bool local = DestinationFolder.TypePath == ckLocal;
    StoragePref.clear();
    // Just the synchronisation modes use the prefix. It has to end in a separator of the
    // destination's kind, which can differ from the source's: a local "D:\copy" becomes
    // "D:\copy\".
    if (IsSync_) {
        const QString sep = local ? QStringLiteral("\\") : QStringLiteral("/");
        StoragePref = DestinationFolder.FullPath.endsWith(sep) ? DestinationFolder.FullPath : DestinationFolder.FullPath + sep;
    }
    QString destDisplay = DestinationFolder.FullPath;
    if (IsSync_ && !local) {
        try {
            destDisplay = GetNetPath(DestinationFolder.TypePath, DestinationFolder.AccessParam, DestinationFolder.FullPath, false);
        } catch (const std::exception &) {
        }
    }
    model_->Columns = FrameColumns(WhatDisplay, destDisplay);
    tree_.Mode = WhatDisplay;
    tree_.LocalSources = SourceSlesh == QLatin1String("\\");
    tree_.SourceSlesh = SourceSlesh;
    tree_.StorageSlesh = StorageSlesh;
    tree_.StoragePref = StoragePref;
    tree_.Sign = Sign_;
    tree_.DeltaHour = deltaHour_;
    tree_.DeltaMinute = deltaMinute_;
    tree_.CheckSupport = IsViewMode(WhatDisplay);
    tree_.IconLookup = [](int kind, const QString &path, bool local) { return GetIconIndex(kind, path, local, false); };
    tree_.IconOrder = [](const QString &path, qint64 ix) {
        if (TDeepIconThread *icons = DeepIconThread())
            icons->AddOrder(path, ix);
    };
    model_->Reset();
    QList<int> widths;
    for (const TFrameColumn &c : model_->Columns)
        widths << c.Width;
    SetDefaultColumns(vtFilesList, widths, this);
    QString layout;
    try {
        layout = GetParam(QStringLiteral("widths_VT_columns"), QString());
    } catch (const std::exception &) {
    }
    ParseVTColumns_apply(layout, vtFilesList, WhatDisplay);
    // Set after the saved layout so that this rule has the last word: the column shows just
    // outside the scan modes and with at least one failed entry.
    vtFilesList->setColumnHidden(6, IsScanMode(WhatDisplay) || counts.Failed == 0);

    if (WhatDisplay == QLatin1String("ScanSync")) {
        ExtraFiles_File = ExtraFiles_File_;
        pnlExtraFiles->hide();
        extraAnimation_->stop();
        QFile extra(platform::ToHostPath(ExtraFiles_File));
        // The panel was hidden above, so an empty name or a file that cannot be opened leaves it
        // hidden. Otherwise the file's first line becomes the caption.
        if (!ExtraFiles_File.isEmpty() && extra.open(QIODevice::ReadOnly)) {
            lblExtraFiles->setText(QString::fromUtf8(extra.readLine()).trimmed());
            setLabelColour(lblExtraFiles, kFailedColour);
            lblExtraFiles->setToolTip(Tr(QStringLiteral("[213]Открыть")));
            pnlExtraFiles->move(MyScale(340, this), pnlExtraFiles->y());
            extraAnimation_->start();
            pnlExtraFiles->show();
        }
    }

    const QList<TStatusButton> buttons = StatusButtons(WhatDisplay, counts);
    for (const TStatusButton &b : buttons)
        rbShow(b.Name, b.Caption, b.Count, b.Hint);
    pnlRadioButtons->show();
    pnlTop->show();
    {
        const QSignalBlocker block(rbAllFiles);
        rbAllFiles->setChecked(true);
    }
    // Init builds no rows itself: the cleared tree is filled by the next Filter.
    edFilter->clear();
    QCoreApplication::processEvents();
}

void TFilesListFrame::rbShow(const QString &rbName, const QString &lblCaption, qint64 Count, const QString &HintSt)
{
    QRadioButton *rb = nullptr;
    QLabel *lbl = nullptr;
    if (rbName == QLatin1String("new")) {
        rb = rbNew;
        lbl = lblNew;
    } else if (rbName == QLatin1String("modified")) {
        rb = rbModified;
        lbl = lblModified;
    } else if (rbName == QLatin1String("deleted")) {
        rb = rbDeleted;
        lbl = lblDeleted;
    } else if (rbName == QLatin1String("skipped")) {
        rb = rbSkipped;
        lbl = lblSkipped;
    }
    // isHidden asks for the button's own flag; isVisible would also be false under a hidden panel,
    // and Init shows the panels after this call. A second call for a shown button is ignored, so
    // the first caption stays.
    if (!rb || !rb->isHidden())
        return;
    rb->show();
    lbl->show();
    lbl->setText(lblCaption + QStringLiteral(" (") + QString::number(Count) + QLatin1Char(')'));
    lbl->setToolTip(HintSt);
    // A count of 0 greys the pair, except for the skipped one, which stays available.
    const bool enabled = Count > 0 || rb == rbSkipped;
    rb->setEnabled(enabled);
    lbl->setEnabled(enabled);
    layoutButtons();
}

// Places the pairs by hand from left to right, each starting from the right edge of the one
// before; hidden pairs take no room. Without scaling, a first button 80 wide has its right edge at
// 79, so the next button starts at 109. The panel ends the same gap after the last edge.
void TFilesListFrame::layoutButtons()
{
    rbAllFiles->adjustSize();
    rbAllFiles->move(0, 0);
    int right = rbAllFiles->geometry().right();
    for (const auto &[rb, lbl] : {std::pair{rbNew, lblNew}, std::pair{rbModified, lblModified}, std::pair{rbDeleted, lblDeleted},
                                  std::pair{rbSkipped, lblSkipped}}) {
        if (rb->isHidden())
            continue;
        rb->adjustSize();
        lbl->adjustSize();
        rb->move(right + MyScale(30, this), 0);
        lbl->move(rb->geometry().right() + MyScale(20, this), 0);
        right = lbl->geometry().right();
    }
    pnlRadioButtons->setFixedWidth(right + MyScale(30, this));
    pnlRadioButtons->setFixedHeight(rbAllFiles->sizeHint().height());
}

void TFilesListFrame::rbAllFilesClick()
{
    // The text has to be empty before Filter runs, which unchecks rbAllFiles when it finds one.
    edFilter->clear();
    QCoreApplication::processEvents();
    Filter();
}

// Unlike the other status buttons this one starts the timer instead of Filter, so the build begins
// after a short pause.
void TFilesListFrame::rbNewClick()
{
    QCoreApplication::processEvents();
    TimerFilter->start();
}

void TFilesListFrame::TimerFilterTimer()
{
    TimerFilter->stop();
    QCoreApplication::processEvents();
    Filter();
}

void TFilesListFrame::rbModifiedClick()
{
    QCoreApplication::processEvents();
    Filter();
}

// The same handler serves these buttons, as Filter itself reads which one is checked.
void TFilesListFrame::rbDeletedClick() { rbModifiedClick(); }
void TFilesListFrame::rbSkippedClick() { rbModifiedClick(); }

// Unlike a click on the button, a click on the label drops the search text first. The call of
// click() then checks the button and emits clicked, so rbNewClick runs as usual.
void TFilesListFrame::lblNewClick()
{
    edFilter->clear();
    rbNew->click();
}

void TFilesListFrame::lblModifiedClick()
{
    edFilter->clear();
    rbModified->click();
}

void TFilesListFrame::lblDeletedClick()
{
    edFilter->clear();
    rbDeleted->click();
}

void TFilesListFrame::lblSkippedClick()
{
    edFilter->clear();
    rbSkipped->click();
}

void TFilesListFrame::edFilterInvokeSearch()
{
    Filter();
    // Filter disables the whole frame while it builds, which takes the focus from the search box.
    // The cursor goes to the end with nothing selected, so typing can continue.
    edFilter->setFocus();
    edFilter->end(false);
}

// Chooses between the full tree and the flat list, rebuilds tree_ and updates the totals. The
// check mark of rbAllFiles is settled first, because both the choice and the wait label depend on
// it.
void TFilesListFrame::Filter()
{
    if (!FilesList)
        return;
    const QString text = edFilter->text().toLower();
    const int statusFilter = rbNew->isChecked() ? 1 : rbModified->isChecked() ? 2 : rbDeleted->isChecked() ? 3 : 0;
    // The skipped button asks for result 2 and wins over the view mode; without it ViewSync asks
    // for 1 and the other modes for 0.
    const int resultFilter = (!rbSkipped->isHidden() && rbSkipped->isChecked()) ? 2
                             : WhatDisplay_ == QLatin1String("ViewSync")      ? 1
                                                                               : 0;
    // A search text and "all files" exclude each other: typing "abc" and pressing Enter unchecks
    // the button, which makes flat true below.
    if (rbAllFiles->isChecked() && !text.isEmpty()) {
        // Unchecking the only checked button of a group needs the group's exclusiveness off for a moment.
        rbAllFiles->setAutoExclusive(false);
        rbAllFiles->setChecked(false);
        rbAllFiles->setAutoExclusive(true);
    }
    // The way back: with no status, result or text left to filter by, the button is checked again
    // and the tree returns.
    if (!rbAllFiles->isChecked() && statusFilter == 0 && resultFilter == 0 && text.isEmpty()) {
        const QSignalBlocker block(rbAllFiles);
        rbAllFiles->setChecked(true);
    }
    const bool flat = !(rbAllFiles->isChecked() && text.isEmpty());
    // Exactly 12000 entries still build without the wait label. Events are processed once after
    // the switch, so that the label is painted before the build blocks the thread.
    const bool wait = !rbAllFiles->isChecked() && FilesList->size() > kFilterWaitEntries;
    if (wait) {
        lblFilter->hide();
        edFilter->hide();
        lblFilterWait->show();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QCoreApplication::processEvents();
    }
    setEnabled(false);
    qint64 count = 0, size = 0;
    if (flat) {
        const TWaitCursor cursor(FilesList->size() > kFlatWaitEntries);
        tree_.BuildFilesList(statusFilter, resultFilter, text, count, size);
        model_->Reset();
    } else {
        tree_.BuildFilesTreeSD();
        model_->Reset();
        // The tree stands for the whole list, so the totals kept by Init are shown and nothing is
        // counted again.
        count = nFilesCountOnly_;
        size = TotalSize_;
        // A single root is opened so that its contents show at once; its index is taken after
        // Reset, which invalidates earlier ones.
        if (tree_.TopNodes().size() == 1)
            vtFilesList->expand(model_->IndexOf(tree_.TopNodes().front()));
    }
    setEnabled(true);
    lblCountInTree->setText(UpperFirstLetter(Tr(QStringLiteral("[226]файлов"))) + QStringLiteral(": ")
                            + MyFormatFloat(QStringLiteral("###,###,###0 "), double(count)) + QStringLiteral("    ")
                            + Tr(QStringLiteral("[95]Объем данных")) + QStringLiteral(": ") + FormatSize(2, 0, true, size));
    lblCountInTree->show();
    if (wait) {
        lblFilterWait->hide();
        lblFilter->show();
        edFilter->show();
        QApplication::restoreOverrideCursor();
    }
}

// Hands the node's present state back through the model's setData; an index without a node is
// ignored.
void TFilesListFrame::vtFilesListChecked(const QModelIndex &node)
{
    const int n = model_->NodeOf(node);
    if (n >= 0)
        model_->setData(model_->IndexOf(n), tree_.At(n).Checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}

void TFilesListFrame::RepaintVT()
{
    model_->RepaintAll();
    vtFilesList->viewport()->update();
}

// Gives the position in FilesList, not the node number of the tree; -1 when no row is current.
qint64 TFilesListFrame::FocusedIx() const
{
    const int node = model_->NodeOf(vtFilesList->currentIndex());
    return node < 0 ? -1 : tree_.At(node).Ix;
}

void TFilesListFrame::lblExtraFilesClick()
{
    // The file may have gone since Init showed the panel, and then the click does nothing.
    if (ExtraFiles_File.isEmpty() || !QFile::exists(platform::ToHostPath(ExtraFiles_File)))
        return;
    const int error = FileOpener()(ExtraFiles_File);
    if (error != 0)
        ErrorBox(MySysErrorMessage(error) + QStringLiteral("\r\n") + ExtraFiles_File);
}

void TFilesListFrame::vtFilesListNodeDblClick(const QModelIndex &index)
{
    const int node = model_->NodeOf(index);
    if (node < 0 || model_->hasChildren(model_->IndexOf(node)))
        return;
    // "Open" goes out only where the menu offers it.
    if (hasMenu_ && tree_.MenuFor(node).Open)
        emit MESS_PopupMenuAction(1, 0);
}

// Has to run before the menu is shown, so that it fits the current row. The opening commands stay
// visible and are greyed where they do not apply, while the restore part is hidden whole.
void TFilesListFrame::PopupFilesListPopup()
{
    const int node = model_->NodeOf(vtFilesList->currentIndex());
    const TFilesListMenu m = tree_.MenuFor(node);
    ItemOpen->setEnabled(m.Open);
    ItemOpenNotepad->setEnabled(m.Notepad);
    ItemBrowse->setEnabled(m.Browse);
    ItemRestLine->setVisible(m.RestoreVisible);
    ItemRestLine->setEnabled(m.Separator);
    // A submenu's entry is its menuAction; hiding the QMenu itself would leave the entry in place.
    ItemRestoreAll->menuAction()->setVisible(m.RestoreVisible);
    ItemRestoreSpecified->menuAction()->setVisible(m.RestoreVisible);
}

// Shows the raw data of the focused entry, with the source path (1) and the destination path (2)
// built by chain, each with its own separator.
void TFilesListFrame::Button1Click()
{
    const qint64 ix = FocusedIx();
    if (ix < 0)
        return;
    QString source, dest;
    GetPathByChain(*FilesList, ix, 1, source, SourceSlesh);
    GetPathByChain(*FilesList, ix, 2, dest, StorageSlesh);
    const TSourceFile &e = (*FilesList)[size_t(ix)];
    InfoBox(source + QStringLiteral("\r\n") + dest + QStringLiteral("\r\nSourcePath=") + e.SourcePath
            + QStringLiteral("\r\nDestPath=") + e.DestPath + QStringLiteral("\r\nNeedAction=") + QString::number(e.NeedAction)
            + QStringLiteral("\r\nix=") + QString::number(ix));
}

// Shows the hint just for a text that does not fit its column. The first column also loses room to
// fixed parts and to the indent of each level: unscaled, a text 100 wide on level 2 needs 100 + 10
// + 20 + 25 + 32 = 187, so a column 180 wide gets the hint.
void TFilesListFrame::showHintAt(const QPoint &viewportPos, const QPoint &globalPos)
{
    const QModelIndex index = vtFilesList->indexAt(viewportPos);
    const QString text = index.isValid() ? index.data(Qt::DisplayRole).toString() : QString();
    if (text.isEmpty()) {
        QToolTip::hideText();
        return;
    }
    int width = vtFilesList->fontMetrics().horizontalAdvance(text) + MyScale(10, this);
    if (index.column() == 0) {
        int level = 0;
        for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
            ++level;
        width += MyScale(20, this) + MyScale(25, this) + MyScale(16, this) * level;
    }
    if (width > vtFilesList->columnWidth(index.column()))
        QToolTip::showText(globalPos, text, vtFilesList);
    else
        QToolTip::hideText();
}

bool TFilesListFrame::eventFilter(QObject *watched, QEvent *event)
{
    // The pointer is null once the destructor has taken the view. Returning true keeps the event
    // from the view's own tool tip handling.
    if (vtFilesList && watched == vtFilesList->viewport() && event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        showHintAt(help->pos(), help->globalPos());
        return true;
    }
    // The event type is tested before the cast, as other events are no QMouseEvent. A release
    // handled below ends here; other widgets and buttons go on to the base class.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == lblNew)
            lblNewClick();
        else if (watched == lblModified)
            lblModifiedClick();
        else if (watched == lblDeleted)
            lblDeletedClick();
        else if (watched == lblSkipped)
            lblSkippedClick();
        else if (watched == lblExtraFiles || watched == imgExtraFiles || watched == pnlExtraFiles)
            lblExtraFilesClick();
        else
            return QFrame::eventFilter(watched, event);
        return true;
    }
    return QFrame::eventFilter(watched, event);
}
