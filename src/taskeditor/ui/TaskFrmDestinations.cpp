// The destination page of the task editor: the list of destinations of a
// backup task with its free-space column, the one folder of a
// synchronisation, the temporary-folder option and the copied-task balloon.
#include "catalogue/stores/NetPath.h"
#include "catalogue/stores/Params.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/files/PathText.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Translate.h"
#include "taskeditor/FreeSpaceWorker.h"
#include "taskeditor/ui/KindMenu.h"
#include "taskeditor/ui/TaskFormOpeners.h"
#include "taskeditor/ui/TaskFrm.h"
#include "ui/Balloon.h"
#include "ui/ControlHelpers.h"
#include "ui/ImgListSmall.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTimer>
#include <QTreeWidget>

namespace {

// The copied-task balloon: the pause before it shows, how long it stays and
// how far below the top of the synchronisation sub-page it points.
constexpr int kBalloonDelayMs = 300;
constexpr int kBalloonShowMs = 20000;

// Strips the "&" shortcut marks from a menu text, since the same words serve as a dialog title,
// where such a mark would show as a plain character.
QString menuCaptionWithoutAccel(const QAction *a) { return a->text().remove(QLatin1Char('&')); }

// A range test on the kind codes: it holds as long as the remote kinds, and nothing else, are
// numbered between these two ends.
bool isRemoteKind(int kind) { return kind >= ckFTP && kind <= ckCloudMail; }

// The callers focus the row that already holds the folder before they warn, so the user sees which
// entry is meant.
void warnDuplicateDestination(const QString &shownPath)
{
    WarningBox(Format(Tr(QStringLiteral("[530]Папка \"%s\" уже существует в списке.<br>Выберите другую папку.")), shownPath));
}

} // namespace

// Has to run before the other destination methods: they use the free-space refresher, the kind
// menu and the balloon timer created here without testing them for null.
void TTaskForm::BindDestinations()
{
    FreeSpace = std::make_unique<TFreeSpaceRefresher>(Destinations);
    // Row n of the list shows entry n of Destinations, so the index of a finished measurement
    // finds its row directly. The row may be gone by then; topLevelItem then gives null and the
    // result is not shown.
    FreeSpace->OnStored = [this](int index) {
        if (QTreeWidgetItem *row = vtStorages->topLevelItem(index))
            row->setText(2, FreeSpaceCellText(Destinations.at(index).FreeDiskSpace));
    };

    pmStorageKinds = new QMenu(this);
    pmStorageKinds->setObjectName(QStringLiteral("pmStorageKinds"));
    // One menu serves both the Add button of a backup and the Select button of a synchronisation;
    // the two handlers ask IsSyncChosen where the chosen folder goes. The folder dialog takes its
    // title from the first action, so the local entry has to stay first.
    FillKindMenu(pmStorageKinds, Tr(QStringLiteral("[282]Локальная / сетевая папка")),
                 Tr(QStringLiteral("[183]Папка на %s")), Tr(QStringLiteral("[949]Папка в облаке %s")), [this](int kind) {
                     if (kind == ckLocal)
                         ItemLocalStorageClick();
                     else
                         AddRemoteStorage(kind);
                 });

    tmrBalloon = new QTimer(this);
    tmrBalloon->setSingleShot(true);
    tmrBalloon->setInterval(kBalloonDelayMs);
    connect(tmrBalloon, &QTimer::timeout, this, &TTaskForm::tmrBalloonTimer);

    connect(btnAddStorage, &QPushButton::clicked, this, &TTaskForm::AddStorageClick);
    connect(btnEditStorage, &QPushButton::clicked, this, &TTaskForm::EditStorageClick);
    connect(btnDeleteStorage, &QPushButton::clicked, this, &TTaskForm::DeleteStorageClick);
    connect(btnStorageUp, &QPushButton::clicked, this, [this] { MoveStorageClick(true); });
    connect(btnStorageDown, &QPushButton::clicked, this, [this] { MoveStorageClick(false); });
    connect(vtStorages, &QTreeWidget::currentItemChanged, this, &TTaskForm::SetStorageButtons);
    connect(vtStorages, &QTreeWidget::itemDoubleClicked, this, &TTaskForm::EditStorageClick);
    connect(this, &TTaskForm::destinationEditRequested, this, &TTaskForm::EditStorageClick);
    // The widget context limits the Delete key to the moments when the list itself has the focus,
    // so it still edits text in the fields. The key goes through the button's click, which does
    // nothing while the button is disabled, that is, while no row can be deleted.
    auto *del = new QShortcut(QKeySequence(Qt::Key_Delete), vtStorages, nullptr, nullptr, Qt::WidgetShortcut);
    connect(del, &QShortcut::activated, btnDeleteStorage, &QPushButton::click);

    connect(btnSelectUpdatePath, &QPushButton::clicked, this, &TTaskForm::btnSelectUpdatePathClick);
    connect(btnClearUpdatePath, &QPushButton::clicked, this, &TTaskForm::btnClearUpdatePathClick);
    // textEdited comes from the user's typing and not from setText, so the placeholder or network
    // path that ShowUpdatePath displays is not taken for a folder. The kind test leaves a remote
    // folder's path alone.
    connect(edUpdatePath, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (Editor.UpdatePath.TypePath == ckLocal)
            Editor.UpdatePath.FullPath = text;
    });
    connect(this, &TTaskForm::pageChanged, this, [this](const QString &page) {
        if (page == kPageStorages)
            JvPageStoragesShow();
    });
    SetStorageButtons();
}

// The destinations of the loaded row: the list of a backup task (all of
// them measured), the folder of a synchronisation.
void TTaskForm::LoadDestinations()
{
    if (Editor.IsGroup())
        return;
    const bool sync = Editor.Task.IsSync();
    // A synchronisation keeps its one folder in Editor.UpdatePath, so the list is loaded empty for
    // it and nothing is left from a task shown before.
    Destinations.Load(sync ? TMassStoragePath{} : Editor.Task.StoragePaths);
    FillStorageList(-1);
    ShowUpdatePath();
    if (Destinations.count() > 0)
        RefreshFreeDiskSpace_StartThread(-1);
    // The visibility has to be settled first, because the next test reads it. isHidden tells
    // whether the box itself was hidden, whereas isVisible would also be false just because the
    // page is not on screen yet.
    SetIsArchToTempFirst();
    if (chkArchToTempFirst->isHidden())
        chkArchToTempFirst->setChecked(false);
    SetNeedDiskSpaceWarning();
}

// Runs each time the page is entered, because the backup type, archive kind and task name chosen
// on other pages decide what is shown here.
void TTaskForm::JvPageStoragesShow()
{
    const bool sync = IsSyncChosen();
    showStoragePanels();
    if (sync) {
        // Both flags are cleared before the timer starts, so the balloon comes up once and not at
        // each return to the page.
        if (Editor.NeedShowBalloon_in) {
            Editor.NeedShowBalloon_in = false;
            NeedShowBalloon_in = false;
            tmrBalloon->start();
        }
        ShowUpdatePath();
    } else {
        RebuildTemplateNaming(); // also shows or hides the temporary-folder option
    }
    FillAppendToTemplateNaming();
    Print_BackupNameResult();
    SetNeedDiskSpaceWarning();
}

void TTaskForm::tmrBalloonTimer()
{
    tmrBalloon->stop();
    DMBalloon().ActivateHint(edUpdatePath, Tr(QStringLiteral("[34]Внимание!")),
                             Tr(QStringLiteral("[241]Для скопированного задания<br>необходимо изменить путь к конечной "
                                               "папке,<br>а также изменить список исходных данных.")),
                             TBalloon::Info, kBalloonShowMs);
}

// ---- the list of a backup task

void TTaskForm::FillStorageList(int focused)
{
    // Clearing and refilling would fire currentItemChanged and set the buttons for a half-built
    // list. They are set once at the end instead, when the rows and the focus are final.
    const QSignalBlocker block(vtStorages);
    vtStorages->clear();
    for (const TStorageItem &d : Destinations.items()) {
        auto *row = new QTreeWidgetItem(vtStorages, {d.Folder_st, d.AccessParam_st, FreeSpaceCellText(d.FreeDiskSpace)});
        row->setIcon(0, ImgListSmall().Icon(StorageImageIndex(d.Data.TypePath)));
    }
    for (int c = 0; c < 2; ++c)
        vtStorages->resizeColumnToContents(c);
    // An index of -1, or one past the end, gives no row here, so the list is left without a
    // focused one.
    if (QTreeWidgetItem *row = vtStorages->topLevelItem(focused)) {
        vtStorages->setCurrentItem(row);
        row->setSelected(true);
        vtStorages->scrollToItem(row);
    }
    SetStorageButtons();
}

// Gives the index into Destinations of the current row, or -1 when there is none; callers have to
// test for that before using it.
int TTaskForm::FocusedStorage() const
{
    QTreeWidgetItem *row = vtStorages->currentItem();
    return row ? vtStorages->indexOfTopLevelItem(row) : -1;
}

void TTaskForm::SetStorageButtons()
{
    const TDestinationButtons b = TDestinationList::Buttons(FocusedStorage(), Destinations.count());
    btnEditStorage->setEnabled(b.edit);
    btnDeleteStorage->setEnabled(b.remove);
    btnStorageUp->setEnabled(b.up);
    btnStorageDown->setEnabled(b.down);
}

void TTaskForm::AddStorageClick()
{
    // The point (0, height) is the button's lower left corner, so the menu drops down from it.
    // popup returns at once; the choice arrives through the callback given to FillKindMenu.
    pmStorageKinds->popup(btnAddStorage->mapToGlobal(QPoint(0, btnAddStorage->height())));
}

void TTaskForm::RefreshFreeDiskSpace_StartThread(int nodeIx) { FreeSpace->RefreshFreeDiskSpace_StartThread(nodeIx); }

// Closing: a running worker is asked to stop (never waited for), no balloon comes later.
void TTaskForm::CloseDestinations()
{
    FreeSpace->Cancel();
    tmrBalloon->stop();
}

// Serves both kinds of task: for a synchronisation the chosen folder replaces the current one, for
// a backup it is appended to the list unless it is there already.
void TTaskForm::ItemLocalStorageClick()
{
    const bool sync = IsSyncChosen();
    TDestinationFolderCall call;
    call.Caption = sync ? Tr(QStringLiteral("[297]Конечная папка"))
                        : menuCaptionWithoutAccel(pmStorageKinds->actions().constFirst());
    call.Preset = sync ? Editor.UpdatePath : TStoragePath{};
    // The kind is forced because an empty preset, or a folder not yet chosen, does not carry the
    // local kind.
    call.Preset.TypePath = ckLocal;
    const auto &open = TaskFormOpeners().ChooseDestinationFolder;
    // An opener that was not set counts as a cancelled dialog, and nothing changes.
    const std::optional<TStoragePath> chosen = open ? open(this, call) : std::nullopt;
    if (!chosen)
        return;
    if (sync) {
        Editor.UpdatePath = *chosen;
        ShowUpdatePath();
        SetNeedDiskSpaceWarning();
        return;
    }
    const int existing = Destinations.FindLocal(chosen->FullPath);
    if (existing >= 0) {
        FillStorageList(existing);
        warnDuplicateDestination(DeleteSlesh(chosen->FullPath));
        return;
    }
    const int added = Destinations.Append(*chosen);
    destinationChanged(added);
    // Asked after destinationChanged, which has just brought the option's visibility up to date
    // for the longer list. The question is a suggestion: any answer but yes leaves the box as it
    // was.
    if (ShouldOfferArchToTemp(Destinations, !chkArchToTempFirst->isHidden(), chkArchToTempFirst->isChecked())
        && QuestBox(Format(Tr(QStringLiteral("[1176]Возможно, задание будет выполняться быстрее, если сначала сжать "
                                             "файлы во временной папке \"%s\".<br><br>Включить опцию \"%s\"?")),
                           GetParam(QStringLiteral("TempFolder"), QString()), chkArchToTempFirst->text()),
                    Tr(QStringLiteral("[34]Внимание!")))
               == kBoxResultYes)
        chkArchToTempFirst->setChecked(true);
}

// Comes from the kind menu or, for a synchronisation that already has a remote folder, straight
// from its Select button.
void TTaskForm::AddRemoteStorage(int kind)
{
    const bool sync = IsSyncChosen();
    // One side of a synchronisation has to be local, so a remote target is refused before any
    // dialog opens unless the source is local.
    if (sync && Editor.SourceData_Type != ckLocal) {
        WarningBox(Tr(QStringLiteral("[671]Программа не поддерживает синхронизацию между серверами.")));
        return;
    }
    TRemoteFolderCall call;
    call.Kind = kind;
    call.SelectedConnection = sync ? Editor.UpdatePath.AccessParam : QString();
    call.PathManual = Editor.UpdatePath.FullPath;
    const auto &open = TaskFormOpeners().ChooseRemoteFolder;
    const std::optional<TRemoteFolderChoice> choice = open ? open(this, call) : std::nullopt;
    if (!choice)
        return;
    const TStoragePath place{choice->Path, quint8(choice->Kind), choice->Connection, 0};
    if (sync) {
        Editor.UpdatePath = place;
        ShowUpdatePath();
        SetNeedDiskSpaceWarning();
        return;
    }
    // Path and connection are looked up together, so the same path on another connection can be
    // added as a destination of its own.
    const int existing = Destinations.FindRemote(place.FullPath, place.AccessParam);
    if (existing >= 0) {
        FillStorageList(existing);
        warnDuplicateDestination(GetNetPath(place.TypePath, place.AccessParam, place.FullPath, true));
        return;
    }
    const int added = Destinations.Append(place);
    destinationChanged(added);
}

// After a destination was added or changed: its row focused, its free space measured.
void TTaskForm::destinationChanged(int index)
{
    // The rows are rebuilt first, so that the measurement started next finds the row it has to
    // write its result into.
    FillStorageList(index);
    RefreshFreeDiskSpace_StartThread(index);
    SetIsArchToTempFirst();
    SetNeedDiskSpaceWarning();
}

void TTaskForm::EditStorageClick()
{
    const int index = FocusedStorage();
    if (index < 0 || index >= Destinations.count())
        return;
    // A copy, so the values handed to the dialog do not depend on the list while it is open.
    const TStoragePath current = Destinations.at(index).Data;
    std::optional<TStoragePath> result;
    if (current.TypePath == ckLocal) {
        TDestinationFolderCall call{menuCaptionWithoutAccel(pmStorageKinds->actions().constFirst()), current};
        const auto &open = TaskFormOpeners().ChooseDestinationFolder;
        result = open ? open(this, call) : std::nullopt;
        if (result) {
            // FindEqual is given no row to leave out, so a folder returned unchanged ends here
            // too: its row is focused and nothing is replaced or measured again.
            const int equal = Destinations.FindEqual(*result);
            if (equal >= 0) {
                FillStorageList(equal);
                return;
            }
        }
    } else {
        const auto &open = TaskFormOpeners().ChooseRemoteFolder;
        const std::optional<TRemoteFolderChoice> choice =
            open ? open(this, {current.TypePath, current.AccessParam, current.FullPath}) : std::nullopt;
        if (choice)
            result = TStoragePath{choice->Path, quint8(choice->Kind), choice->Connection, 0};
    }
    // A cancelled dialog leaves the entry as it is; when an existing task is edited the focus then
    // goes to tvPages.
    if (!result) {
        if (!Editor.IsNew)
            tvPages->setFocus();
        return;
    }
    Destinations.Replace(index, *result);
    destinationChanged(index);
}

void TTaskForm::DeleteStorageClick()
{
    const int index = FocusedStorage();
    if (index < 0 || index >= Destinations.count())
        return;
    if (QuestBox(Format(Tr(QStringLiteral("[802]Удалить папку \"%s\" из списка?")), Destinations.at(index).Folder_st),
                 Tr(QStringLiteral("[47]Удаление")))
        != kBoxResultYes)
        return;
    Destinations.Remove(index);
    // The focus stays at the same position, or moves to the new last row: deleting index 2 of 3
    // focuses 1, and deleting the sole row gives -1, no focus.
    FillStorageList(std::min(index, Destinations.count() - 1));
    SetIsArchToTempFirst();
    SetNeedDiskSpaceWarning();
}

void TTaskForm::MoveStorageClick(bool up)
{
    const int index = FocusedStorage();
    // Destinations refuses a move it cannot make, such as one past either end, and then the list
    // is not redrawn. After a move the focus follows the entry to its new index.
    if (!(up ? Destinations.MoveUp(index) : Destinations.MoveDown(index)))
        return;
    FillStorageList(up ? index - 1 : index + 1);
    SetIsArchToTempFirst();
}

// StateFromControls asks this too, so the option is saved under the same condition as it is shown.
bool TTaskForm::ArchToTempFirstOffered() const
{
    return IsArchToTempFirstVisible(!rbPlainCopy->isChecked(), Destinations,
                                    GetParam(QStringLiteral("TempFolder"), QString()));
}

void TTaskForm::SetIsArchToTempFirst()
{
    const bool visible = ArchToTempFirstOffered();
    chkArchToTempFirst->setVisible(visible);
    // The list's height depends on whether the option below it is shown.
    vtStorages->setFixedHeight(MyScale(DestinationListHeight(visible), this));
}

// ---- the folder of a synchronisation

void TTaskForm::btnSelectUpdatePathClick()
{
    DMBalloon().CancelHint();
    // Kind 0 means that no folder is chosen, so the menu asks for a kind first. Otherwise the
    // dialog of the present kind opens at once; clearing the folder brings the menu back.
    const int kind = Editor.UpdatePath.TypePath;
    if (kind == 0)
        pmStorageKinds->popup(btnSelectUpdatePath->mapToGlobal(QPoint(0, btnSelectUpdatePath->height())));
    else if (kind == ckLocal)
        ItemLocalStorageClick();
    else
        AddRemoteStorage(kind);
}

void TTaskForm::btnClearUpdatePathClick()
{
    Editor.UpdatePath = TStoragePath{};
    ShowUpdatePath();
    SetNeedDiskSpaceWarning();
}

// Besides showing the folder it tidies the state: an empty path resets the kind to 0, which is
// what makes the next Select open the kind menu.
void TTaskForm::ShowUpdatePath()
{
    TStoragePath &u = Editor.UpdatePath;
    const bool none = u.FullPath.isEmpty();
    QString access;
    if (none) {
        u.TypePath = 0;
        edUpdatePath->setText(Tr(QStringLiteral("[799]<не выбрана>")));
    } else if (isRemoteKind(u.TypePath)) {
        // A remote folder has to name a stored connection; access details in any other form stop
        // here with an exception and are not put on screen.
        if (!IsConnectionReference(u.AccessParam))
            throw EAssertionFailed(QStringLiteral("TaskFrm: the synchronisation folder's access is no reference"));
        edUpdatePath->setText(GetNetPath(u.TypePath, u.AccessParam, u.FullPath, true));
        access = StorageAccessText(u, true);
    } else {
        edUpdatePath->setText(u.FullPath);
        access = StorageAccessText(u, true);
    }
    // A local path can be typed by hand. A remote one, and the placeholder for no folder, change
    // through the buttons.
    edUpdatePath->setReadOnly(u.TypePath != ckLocal);
    lblUpdatePathAccess->setText(Tr(QStringLiteral("[217]Параметры доступа")) + QStringLiteral(": ") + access);
    lblUpdatePathAccess->setVisible(!access.isEmpty());
    btnSelectUpdatePath->setText(none ? Tr(QStringLiteral("[57]Выбрать")) : Tr(QStringLiteral("[928]Изменить ...")));
    QFont f = btnSelectUpdatePath->font();
    // The button is bold while no folder is chosen, to point at the step still missing.
    f.setBold(none);
    btnSelectUpdatePath->setFont(f);
}
