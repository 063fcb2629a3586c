/*
 * Lets the user name a new folder for backups that are out of reach, searches it and shows the
 * outcome. SetRows fills rows_ and the list before the window opens; a chooser's answer becomes
 * place_, showPlace draws it, and StartSearch hands both to RunMovedBackupSearch. List item i
 * shows row i of rows_: fillRow copies a row into its item, and the check boxes are the one thing
 * copied back. The caller's own list changes only after OK.
 */
#include "restore/ui/SearchBackupFrm.h"

#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/InputBlockingWait.h"
#include "foundation/i18n/PrlTranslate.h"
#include "foundation/net/NetSettings.h"
#include "foundation/text/Translate.h"
#include "remote/ui/NetBrowseFrm.h"
#include "restore/SearchBackupLogic.h"
#include "restore/RelocatedPlaces.h"
#include "restore/ui/DeletionListLook.h"
#include "taskeditor/ui/SelectFolderFrm.h"
#include "ui/ControlHelpers.h"
#include "ui/ImgListSmall.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

enum SearchColumn { colSearchPath = 0, colSearchState = 1, colSearchNewPath = 2 };

// An empty result is Cancel. An accepted dialog may still give a place with an empty FullPath,
// which ItemSelectLocalFolderClick takes as a wish to clear the place.
std::optional<TStoragePath> chooseLocalSearchFolder(QWidget *parent, const TStoragePath &current)
{
    TSelectFolderForm form(parent);
    form.autoBrowse_in = true;
    form.setWindowTitle(Tr(QStringLiteral("[763]Новая папка с резервными копиями")));
    form.pnlGrouping->hide();
    // A remote place is no start for a local folder.
    if (current.TypePath == ckLocal)
        form.selectedPath_in = current;
    if (form.exec() != QDialog::Accepted)
        return std::nullopt;
    return form.selectedPath_out;
}

// SelectedConnection works both ways: it preselects a connection and, after the dialog, tells
// which one the browser ended on, so the answer may differ from the connection passed in.
std::optional<TSearchFolderChoice> chooseRemoteSearchFolder(QWidget *parent, int kind, const TStoragePath &current)
{
    TNetBrowseForm form(parent);
    form.DataType_in = quint8(kind);
    // Only a saved connection's reference preselects one: a local place's
    // credentials stay out of the browser.
    if (IsConnectionReference(current.AccessParam))
        form.SelectedConnection = current.AccessParam;
    form.rootType = otFolder;
    form.IsShowFiles_in = false;
    form.IsConnectionEditable_in = true;
    form.ReferrerFrom_in = 3;
    form.edPathManual->setText(current.FullPath);
    if (form.exec() != QDialog::Accepted)
        return std::nullopt;
    return TSearchFolderChoice{form.ResultPath(), form.SelectedConnection};
}

// Column 0: the kind of a found backup, else the picture of a missing one.
int searchRowImage(const TSearchBackup &row)
{
    // Reachability is tested first, so an unreachable archive shows the error picture and not its
    // kind.
    if (!row.IsAccessible)
        return SmallImage::Error;
    return row.IsArchive == 1 ? SmallImage::Zip : row.IsArchive == 2 ? SmallImage::SevenZip : SmallImage::LocalFolder;
}

QColor summaryColour(TSearchSummaryColour colour)
{
    switch (colour) {
    case TSearchSummaryColour::Green: return QColor(0x00, 0x80, 0x00);
    case TSearchSummaryColour::Blue: return QColor(0x00, 0x00, 0xFF);
    default: return QColor(0xFF, 0x00, 0x00);
    }
}

} // namespace

// The choosers are built at the first call and returned by reference, so an assignment through it
// replaces them. The click handlers ask for them anew at each click, and a swap therefore acts at
// once, even on an open window.
TSearchPlaceChoosers &SearchPlaceChoosers()
{
    static TSearchPlaceChoosers choosers{chooseLocalSearchFolder, chooseRemoteSearchFolder};
    return choosers;
}

TSearchBackupForm::TSearchBackupForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SearchBackupForm"));
    FormCreate();
}

TSearchBackupForm::~TSearchBackupForm() = default;

void TSearchBackupForm::FormCreate()
{
    auto *layout = new QVBoxLayout(this);
    vt = new QTreeWidget(this);
    vt->setObjectName(QStringLiteral("vt"));
    vt->setRootIsDecorated(false);
    vt->setColumnCount(3);
    vt->header()->setStretchLastSection(true);
    layout->addWidget(vt, 1);

    auto *place = new QGridLayout;
    lblSearchPath = new QLabel(Tr(QStringLiteral("[763]Новая папка с резервными копиями")) + QLatin1Char(':'), this);
    edSearchPath = new QLineEdit(this);
    edSearchPath->setObjectName(QStringLiteral("edSearchPath"));
    edSearchPath->setReadOnly(true);
    btnBrowseSearchPath = new QPushButton(this);
    btnBrowseSearchPath->setObjectName(QStringLiteral("btnBrowseSearchPath"));
    btnDelSearchPath = new QPushButton(Tr(QStringLiteral("[768]Очистить")), this);
    btnDelSearchPath->setObjectName(QStringLiteral("btnDelSearchPath"));
    lblAccess = new QLabel(this);
    lblAccess->setObjectName(QStringLiteral("lblAccess"));
    place->addWidget(lblSearchPath, 0, 0, 1, 3);
    place->addWidget(edSearchPath, 1, 0);
    place->addWidget(btnBrowseSearchPath, 1, 1);
    place->addWidget(btnDelSearchPath, 1, 2);
    place->addWidget(lblAccess, 2, 0, 1, 3);
    place->setColumnStretch(0, 1);
    layout->addLayout(place);

    pnlResult = new QFrame(this);
    pnlResult->setObjectName(QStringLiteral("pnlResult"));
    pnlResult->setFrameShape(QFrame::StyledPanel);
    lblResult = new QLabel(pnlResult);
    lblResult->setObjectName(QStringLiteral("lblResult"));
    lblResult->setWordWrap(true);
    (new QHBoxLayout(pnlResult))->addWidget(lblResult);
    pnlResult->hide();
    layout->addWidget(pnlResult);

    auto *buttons = new QHBoxLayout;
    btnOK = new QPushButton(Tr(QStringLiteral("[810]ОК")), this);
    btnCancel = new QPushButton(Tr(QStringLiteral("[13]Отмена")), this);
    buttons->addStretch(1);
    for (QPushButton *b : {btnOK, btnCancel}) {
        // Buttons in a QDialog are auto-default, so Enter could press one of them. Switched off
        // here and for the two place buttons below, Enter neither closes the window nor clears the
        // place by accident.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    for (QPushButton *b : {btnBrowseSearchPath, btnDelSearchPath})
        b->setAutoDefault(false);
    layout->addLayout(buttons);

    pmSearchPlace = new QMenu(this);
    pmSearchPlace->setObjectName(QStringLiteral("pmSearchPlace"));
    // Kind 0 marks a separator in the item list. The other items carry their kind as action data,
    // by which ChoiceItem finds them again when choose() reopens the chooser of the current place.
    for (const TSearchChoiceItem &item : SearchChoiceItems(SearchInterfaceLanguage())) {
        if (item.kind == 0) {
            pmSearchPlace->addSeparator();
            continue;
        }
        QAction *action = pmSearchPlace->addAction(item.caption);
        action->setData(item.kind);
        // Copied because item refers to a list that is gone when the user clicks.
        const int kind = item.kind;
        connect(action, &QAction::triggered, this, [this, kind] {
            if (kind == ckLocal)
                ItemSelectLocalFolderClick();
            else
                ItemStorageNetFolder(kind);
        });
        choiceItems_ << action;
    }

    connect(btnBrowseSearchPath, &QPushButton::clicked, this, &TSearchBackupForm::btnBrowseSearchPathClick);
    connect(btnDelSearchPath, &QPushButton::clicked, this, &TSearchBackupForm::btnDelSearchPathClick);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Writes a user's click on a check box back to rows_. The setters used by fillRow raise this
    // signal too, so filling_ keeps a half-filled item from overwriting the row it is being filled
    // from.
    connect(vt, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item, int column) {
        const int row = vt->indexOfTopLevelItem(item);
        if (!filling_ && column == colSearchPath && row >= 0 && row < rows_.size())
            rows_[row].Checked = item->checkState(colSearchPath) == Qt::Checked;
    });
    InstallFittingHints(vt, 45);
    if (GV.Translator)
        GV.Translator->TranslateForm(this);
}

QAction *TSearchBackupForm::ChoiceItem(int kind) const
{
    for (QAction *action : choiceItems_)
        if (action->data().toInt() == kind)
            return action;
    return nullptr;
}

// Replaces the rows and rebuilds the list. An item made with vt as its parent is appended and
// owned by the tree, so the new item gets index i and fillRow(i) finds it at once.
void TSearchBackupForm::SetRows(const QList<TSearchBackup> &rows)
{
    rows_ = rows;
    const QSignalBlocker block(vt);
    vt->clear();
    for (int i = 0; i < rows_.size(); ++i) {
        new QTreeWidgetItem(vt);
        fillRow(i);
    }
}

// Safe to call again for the same row, as it overwrites whatever the item showed before; a
// negative imageState puts in an empty icon to remove an older one. During a search no signal
// blocker is active, so filling_ alone holds back the check box handler.
void TSearchBackupForm::fillRow(int row)
{
    QTreeWidgetItem *item = vt->topLevelItem(row);
    if (!item)
        return;
    filling_ = true;
    const TSearchBackup &r = rows_.at(row);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(colSearchPath, r.Checked ? Qt::Checked : Qt::Unchecked);
    item->setText(colSearchPath, r.fullpath_st);
    item->setIcon(colSearchPath, ImgListSmall().Icon(searchRowImage(r)));
    item->setText(colSearchState, r.state_st);
    item->setIcon(colSearchState, r.imageState >= 0 ? ImgListSmall().Icon(r.imageState) : QIcon());
    item->setText(colSearchNewPath, r.new_fullpath_st);
    filling_ = false;
}

// FormShow ends by clearing the chosen place, so it runs at the first showing only; hiding and
// showing the window again keeps the user's choice.
void TSearchBackupForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    FormShow();
}

void TSearchBackupForm::FormShow()
{
    vt->setHeaderLabels({Tr(QStringLiteral("[863]Полный путь")), Tr(QStringLiteral("[466]Состояние")),
                         Tr(QStringLiteral("[789]Новый путь"))});
    // The path column takes two fifths of the width but at least 200: a window 900 wide gives 360,
    // one 400 wide would give 160 and gets 200. The width is final here because the caller resizes
    // before showing.
    vt->header()->resizeSection(colSearchPath, qMax(200, width() * 2 / 5));
    vt->header()->resizeSection(colSearchState, 120);
    btnDelSearchPathClick();
}

void TSearchBackupForm::showPlace()
{
    edSearchPath->setText(SearchPlaceFieldText(place_));
    btnBrowseSearchPath->setText(SearchPlaceButtonText(place_));
    const QString access = SearchPlaceAccessText(place_);
    lblAccess->setText(access);
    lblAccess->setVisible(!access.isEmpty());
}

// TypePath 0 means that no place is chosen, which makes the next click on the browse button open
// the menu. The rows and the result of an earlier search stay as they are.
void TSearchBackupForm::btnDelSearchPathClick()
{
    place_ = TStoragePath();
    place_.TypePath = 0;
    showPlace();
}

void TSearchBackupForm::btnBrowseSearchPathClick()
{
    // The click ends (and the button is drawn released) before a menu or a chooser opens.
    QTimer::singleShot(ChoiceDelayMs, this, &TSearchBackupForm::choose);
}

// With a place chosen, its kind's menu item is triggered, so the same chooser opens again at that
// place. Another kind can be picked only after the place has been cleared, as the menu opens for
// TypePath 0 alone.
void TSearchBackupForm::choose()
{
    ProcessEventsBlockingInput();
    if (place_.TypePath == 0) {
        pmSearchPlace->popup(btnBrowseSearchPath->mapToGlobal(QPoint(0, btnBrowseSearchPath->height())));
        return;
    }
    if (QAction *item = ChoiceItem(place_.TypePath))
        item->trigger();
}

// Cancel, or a chooser that is not set, changes nothing; an empty folder clears the place. Any
// other answer is stored as a local place and searched right away.
void TSearchBackupForm::ItemSelectLocalFolderClick()
{
    const auto &chooser = SearchPlaceChoosers().LocalFolder;
    const std::optional<TStoragePath> chosen = chooser ? chooser(this, place_) : std::nullopt;
    if (!chosen)
        return;
    if (chosen->FullPath.isEmpty()) {
        btnDelSearchPathClick();
        return;
    }
    place_ = *chosen;
    place_.TypePath = ckLocal;
    showPlace();
    StartSearch();
}

void TSearchBackupForm::ItemStorageNetFolder(int kind)
{
    const auto &chooser = SearchPlaceChoosers().RemoteFolder;
    const std::optional<TSearchFolderChoice> chosen = chooser ? chooser(this, kind, place_) : std::nullopt;
    if (!chosen)
        return;
    // Built in a local variable first, so an answer that RemoteSearchPlace refuses leaves the
    // current place and its display untouched.
    TStoragePath place;
    if (!RemoteSearchPlace(kind, chosen->Path, chosen->Connection, place))
        return;
    place_ = place;
    showPlace();
    StartSearch();
}

// Runs on the window's own thread. The hooks disable the window while the search wants it and
// redraw a row as soon as it is done; the event processing in between lets the list repaint. When
// the search returns false, the earlier result panel stays.
void TSearchBackupForm::StartSearch()
{
    TSearchRunHooks hooks;
    hooks.enableWindow = [this](bool on) { setEnabled(on); };
    hooks.rowDone = [this](int row) {
        fillRow(row);
        ProcessEventsBlockingInput();
    };
    QString summary;
    TSearchSummaryColour colour = TSearchSummaryColour::Red;
    if (!RunMovedBackupSearch(rows_, place_, hooks, summary, colour))
        return;
    // Redraws the rows that rowDone did not report as well.
    for (int i = 0; i < rows_.size(); ++i)
        fillRow(i);
    QPalette palette = lblResult->palette();
    palette.setColor(QPalette::WindowText, summaryColour(colour));
    lblResult->setPalette(palette);
    lblResult->setText(summary);
    pnlResult->show();
}

void TSearchBackupForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F1) {
        RunHelp(HelpAddress() + QStringLiteral("#search-moved-backups"));
        return;
    }
    QDialog::keyPressEvent(event);
}

// The window works on its own copy of the rows. After Cancel the caller's list is unchanged, even
// when a search has already found new places.
bool RunSearchBackupForm(QList<TSearchBackup> &rows, const QString &caption, const QSize &size, QWidget *parent)
{
    TSearchBackupForm form(parent);
    form.setWindowTitle(caption);
    form.resize(size);
    form.SetRows(rows);
    if (form.exec() != QDialog::Accepted)
        return false;
    rows = form.Rows();
    return true;
}

void RegisterSearchBackupForm()
{
    SetSearchBackupFormOpener([](QList<TSearchBackup> &rows, const QString &caption, const QSize &size) {
        // The parent is looked up at each opening, so the window sits above whichever window is
        // active then.
        return RunSearchBackupForm(rows, caption, size, QApplication::activeWindow());
    });
}
