/*
 * Builds and runs the part of the properties dialog that is the same for local and remote objects,
 * steered by isNET_. The first show calls the derived FormShow, which can use startShow,
 * refillLevels, selectStoredLevel and showFilter to load SD_in into the controls. Leaving the path
 * box calls the derived edPathExit. On OK, confirm checks the input and either fills SD_out and
 * closes, or points the user at the refused control.
 */
#include "taskeditor/ui/SourcePropertiesDialog.h"

#include "foundation/net/NetSettings.h"
#include "foundation/stored/DestPaths.h"
#include "foundation/text/Translate.h"
#include "taskeditor/ObjectPropertiesState.h"
#include "taskeditor/ui/FileFiltersFram.h"
#include "taskeditor/ui/SourceImages.h"
#include "ui/ControlHelpers.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

// Only Help and Cancel are connected here; OK, Browse and changes of the path text are left for
// the derived dialog to connect.
TSourcePropertiesDialog::TSourcePropertiesDialog(bool isNET, QWidget *parent)
    : QDialog(parent), lblTitle(new QLabel(this)), lblPath(new QLabel(Tr(QStringLiteral("[863]Полный путь")), this)),
      edPath(new QLineEdit(this)), btnBrowse(new QPushButton(QStringLiteral("..."), this)), pnlParams(new QFrame(this)),
      lblDestPathLevel(new QLabel(Tr(QStringLiteral("[6]Сохранение исходного пути внутри рез.копии")), this)),
      cbDestPathLevel(new QComboBox(this)), btnHelpDestPath(new QPushButton(QStringLiteral("?"), this)),
      FileFiltersFrame(new TFileFiltersFrame(this)), btnOK(new QPushButton(Tr(QStringLiteral("[810]OK")), this)),
      btnCancel(new QPushButton(Tr(QStringLiteral("[13]Отмена")), this)), paramsLayout(new QVBoxLayout(pnlParams)),
      isNET_(isNET)
{
    // Cuts the four characters of a trailing " ..." and then the outer spaces, so " Параметры ..."
    // becomes "Параметры".
    QString caption = Tr(QStringLiteral("[875] Параметры ..."));
    if (caption.endsWith(QLatin1String(" ...")))
        caption.chop(4);
    setWindowTitle(caption.trimmed());
    // refillLevels passes the first two texts on as level items. The last two hold a printf-style
    // %s, which QString::arg would not fill.
    NotSave_st = Tr(QStringLiteral("[20]<Не сохранять>"));
    SaveFull_st = Tr(QStringLiteral("[58]<Сохранять путь полностью>"));
    FolderParams_st = Tr(QStringLiteral("[951]Параметры выбранной папки \"%s\""));
    FileParams_st = Tr(QStringLiteral("[952]Параметры выбранного файла \"%s\""));

    setMinimumWidth(640);
    QFont bold = lblTitle->font();
    bold.setBold(true);
    lblTitle->setFont(bold);
    lblTitle->setStyleSheet(QStringLiteral("color: #1f4fb0"));
    edPath->setObjectName(QStringLiteral("edPath"));
    cbDestPathLevel->setObjectName(QStringLiteral("cbDestPathLevel"));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    paramsLayout->setContentsMargins(0, 0, 0, 0);

    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(edPath, 1);
    pathRow->addWidget(btnBrowse);
    auto *levelRow = new QHBoxLayout;
    levelRow->addWidget(lblDestPathLevel);
    levelRow->addWidget(cbDestPathLevel, 1);
    levelRow->addWidget(btnHelpDestPath);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblTitle);
    layout->addWidget(lblPath);
    layout->addLayout(pathRow);
    layout->addWidget(pnlParams);
    layout->addLayout(levelRow);
    layout->addWidget(FileFiltersFrame, 1);
    layout->addLayout(buttons);

    // The frame works on the dialog's own path widgets, not on copies, and gets them before
    // showFilter can call its Init.
    FileFiltersFrame->edPath = edPath;
    FileFiltersFrame->lblPath = lblPath;
    FileFiltersFrame->IsNET = isNET;
    edPath->installEventFilter(this);
    connect(btnHelpDestPath, &QPushButton::clicked, this, &TSourcePropertiesDialog::btnHelpDestPathClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TSourcePropertiesDialog::btnHelpDestPathClick()
{
    RunHelp(HelpPageAddress(QStringLiteral("[187]")));
}

void TSourcePropertiesDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F1) {
        btnHelpDestPathClick();
        return;
    }
    QDialog::keyPressEvent(event); // Esc rejects
}

void TSourcePropertiesDialog::refillLevels(const QString &path, bool isFile)
{
    // Items, index and enabled state are read before clear(), which would lose the current choice
    // that the calculation needs.
    QStringList current;
    for (int i = 0; i < cbDestPathLevel->count(); ++i)
        current << cbDestPathLevel->itemText(i);
    const TDestPathLevelChoice choice =
        Calc_DestPathLevels_SetComboBox(isNET_, path, isFile, NotSave_st, SaveFull_st, current,
                                        cbDestPathLevel->currentIndex(), cbDestPathLevel->isEnabled());
    // Signals are not blocked here, so a slot on currentIndexChanged would run in the middle of
    // the refill, while the list is empty or the index not final.
    cbDestPathLevel->clear();
    cbDestPathLevel->addItems(choice.Items);
    cbDestPathLevel->setCurrentIndex(choice.ItemIndex);
    cbDestPathLevel->setEnabled(choice.Enabled);
    SetComboboxDropdownWidth(cbDestPathLevel);
}

void TSourcePropertiesDialog::selectStoredLevel()
{
    // The stored level is matched against the number of items, so refillLevels must have filled
    // the box first.
    const int index = ObjectProperties::LevelIndexFor(SD_in.DestPathLevel, cbDestPathLevel->count());
    cbDestPathLevel->setCurrentIndex(index);
    // Falling back to item 0 also changes SD_in, and confirm later passes that changed SD_in on.
    if (index == 0)
        SD_in.DestPathLevel = 0;
}

void TSourcePropertiesDialog::applyPathPattern()
{
    FileFiltersFrame->SetPathPattern(ObjectProperties::PathHasPattern(edPath->text().trimmed(), isNET_));
}

void TSourcePropertiesDialog::showFilter(bool isFile)
{
    // For a file the frame is only hidden and not initialised; confirm still hands its State()
    // over.
    FileFiltersFrame->setVisible(!isFile);
    if (!isFile)
        FileFiltersFrame->Init(isNET_ ? TFilterHost::Remote : TFilterHost::Local, SD_in.FF);
}

void TSourcePropertiesDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Qt sends a show event again after a restore or a second exec(). FormShow runs just once, so
    // a new SD_in needs a new dialog object.
    if (shown_)
        return;
    shown_ = true;
    FormShow();
}

bool TSourcePropertiesDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Runs before the edit handles the event itself. Focus also leaves when a popup opens or the
    // window is deactivated, so edPathExit must bear repeated calls.
    if (watched == edPath && event->type() == QEvent::FocusOut)
        edPathExit();
    return QDialog::eventFilter(watched, event);
}

void TSourcePropertiesDialog::startShow(bool pathEditable, bool pathSelectable)
{
    // SD_out holds these defaults until confirm succeeds, so after Cancel it describes no object;
    // ImageIndex -1 means the icon is not looked up.
    SD_out = TSourceData{};
    SD_out.ObjectType = 0;
    SD_out.DestPathLevel = 1;
    SD_out.ImageIndex = -1;
    {
        // The braces end the blocking right after setText, so later typing emits signals again.
        const QSignalBlocker block(edPath);
        edPath->setText(SD_in.FullPath.trimmed());
    }
    edPath->setEnabled(pathEditable);
    btnBrowse->setEnabled(pathSelectable);
}

ObjectProperties::TObjectInput TSourcePropertiesDialog::pathInput(bool pathEditable) const
{
    // The path is passed as typed, not trimmed; LevelIndex is -1 when the level box has no
    // selection.
    ObjectProperties::TObjectInput input;
    input.Path = edPath->text();
    input.PathCaption = lblPath->text();
    input.PathEditable = pathEditable;
    input.LevelIndex = cbDestPathLevel->currentIndex();
    input.LevelCount = cbDestPathLevel->count();
    return input;
}

void TSourcePropertiesDialog::confirm(const ObjectProperties::TObjectInput &input)
{
    TSourceData out;
    TFileFiltersState::Tab tab;
    // The result is built in a local, so a refusal leaves SD_out untouched and the dialog open;
    // tab matters only for a filter refusal.
    switch (ObjectProperties::Confirm(SD_in, input, isNET_, FileFiltersFrame->State(), out, tab)) {
    case ObjectProperties::Refusal::Path:
        SetFocusQK(edPath);
        return;
    case ObjectProperties::Refusal::Filter:
        FileFiltersFrame->ShowRefusal(tab);
        return;
    case ObjectProperties::Refusal::None:
        break;
    }
    // Remote objects show as the folders and files they are.
    out.ImageIndex = SourceObjectImageIndex(out, isNET_);
    // Must come before accept(), which ends exec() and lets the caller read SD_out.
    SD_out = out;
    accept();
}
