/*
 * Builds the program settings dialog in code, fills it from the stored settings and writes the
 * checked values back on OK. The constructor creates the pages first and then runs FormCreate,
 * which names and translates the controls and loads the values; Values gathers them again for the
 * check and the save. ApplyDependentStates keeps dependent controls in step with their check
 * boxes. The connections page works differently: its tree mirrors rows_ index for index, and
 * adding, editing or deleting a connection there does not wait for the OK button of this dialog.
 */
#include "ui/SettingsFrm.h"

#include "catalogue/engine/CatalogueSnapshot.h"
#include "catalogue/stores/IniFile.h"
#include "catalogue/stores/Params.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/engine/SQLiteQuery.h"
#include "foundation/diagnostics/BusyPanel.h"
#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/files/FileManager.h"
#include "foundation/files/FileSize.h"
#include "foundation/files/FolderOps.h"
#include "foundation/i18n/PrlTranslate.h"
#include "foundation/net/NetSettings.h"
#include "foundation/stored/ConnectionLookup.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/system/Shortcuts.h"
#include "foundation/text/CommonStrings.h"
#include "foundation/text/DateTime.h"
#include "foundation/text/ErrorContext.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/SizeText.h"
#include "foundation/text/Translate.h"
#include "platform/DriveTable.h"
#include "ui/ColumnsFrm.h"
#include "ui/ConnectionDialogs.h"
#include "ui/ControlHelpers.h"
#include "ui/MenuItemStyle.h"
#include "ui/ResourceImages.h"
#include "ui/SelectDir.h"
#include "ui/TreeHelpers.h"
#include "ui/VolumeBindFram.h"
#include "ui/WindowSize.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTabBar>
#include <QGridLayout>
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
#include <QTabWidget>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

// Set when an edit on the connections page changed the stored text of a connection other than
// SMTP. Adding or deleting a connection does not set it here.
bool ConnectionsChanged = false;

namespace {

// The description and where-used columns when fitted narrower than this.
constexpr int kConnColumnMinWidth = 50;
// The two fixed widths are applied together as soon as either column falls below the minimum, see
// RequeryConnections.
constexpr int kConnDescriptionWidth = 100;
constexpr int kConnWhereUsedWidth = 200;
// Added to each fitted width before the comparison with the minimum.
constexpr int kConnColumnPadding = 10;

// The order must match both the header labels in buildConnectionsPage and the texts given to each
// tree item in RequeryConnections.
enum ConnColumn { ccType, ccDescription, ccSettings, ccWhereUsed };

// Gives the program's path form. Qt file classes need it converted with platform::ToHostPath
// first, as btnCopySettingsFileClick does.
QString catalogueFile() { return GV.WorkPath + QStringLiteral("VarnokBackup.tid"); }

// The order of the calls fixes the tab indexes, and TSettingsPage values are used directly as such
// indexes, so pages have to be added in the order of that enum.
QWidget *settingsPageWidget(QTabWidget *tabs, const QString &caption)
{
    auto *page = new QWidget(tabs);
    tabs->addTab(page, caption);
    return page;
}

// A folder edit's button: "...".
QToolButton *browseButton(QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(QStringLiteral("..."));
    return button;
}

// Shows an error of a connection edit and writes it to the trace log.
void connectionEditError(const QString &traced, const QString &shown)
{
    TraceLog(QStringLiteral("<<< ") + traced);
    ErrorBox(shown + QStringLiteral("\r\n\r\nInformation has been saved to \"") + GV.TraceLogFileName
             + QLatin1Char('"'));
}

} // namespace

// Returns a reference so that a caller can assign the function through it. It starts empty, and
// FormCreate tests it before the call, taking an unset function to mean that no synchronisation
// task is shown.
std::function<bool()> &TSettingsForm::MainWindowShowsSyncTask()
{
    static std::function<bool()> shows;
    return shows;
}

// The tab widget is created in the initialiser list because each build method adds its page to it.
// The order of those methods is the tab order.
TSettingsForm::TSettingsForm(QWidget *parent) : QDialog(parent), pages(new QTabWidget(this))
{
    setObjectName(QStringLiteral("TSettingsForm"));
    pages->setObjectName(QStringLiteral("pages"));
    setWindowTitle(Tr(QStringLiteral("[110] Общие настройки программы ")).trimmed());
    // Loaded before the pages are built, since the password and proxy pages put the closed eye on
    // their buttons straight away.
    eyeOpen_ = ResourceIcon(QStringLiteral("eye_open16"));
    eyeClosed_ = ResourceIcon(QStringLiteral("eye_closed16"));
    buildGeneralPage();
    buildPasswordPage();
    buildSettingsFilePage();
    buildConnectionsPage();
    buildProxyPage();
    buildErrorsPage();

    btnOK = new QPushButton(Tr(QStringLiteral("[810]ОК")), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // Enter in a line edit then presses OK.
    btnOK->setDefault(true);
    btnCancel = new QPushButton(Tr(QStringLiteral("[13]Отмена")), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pages, 1);
    layout->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &TSettingsForm::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Every tab shows its whole caption: the window is as wide as they need.
    pages->tabBar()->setElideMode(Qt::ElideNone);
    pages->tabBar()->setUsesScrollButtons(false);
    // Needs the controls of all pages to exist. The signals are connected by now, so a box that
    // changes while values are loaded already updates the controls that depend on it.
    FormCreate();
    // Runs after FormCreate, because translation and loading change the texts that the layout has
    // to hold.
    FitWindowSize(this, {640, 460});
}

void TSettingsForm::buildGeneralPage()
{
    QWidget *page = settingsPageWidget(pages, Tr(QStringLiteral("[894]Общие")));
    page->setObjectName(QStringLiteral("tsGeneral"));
    lblPrior = new QLabel(Tr(QStringLiteral("[9430]Приоритет службы")), page);
    cbPrior = new QComboBox(page);
    // The item index plus one is the stored priority, so these nine items must keep their order:
    // index 4 is shown as 5 and saved as 5.
    cbPrior->addItems({Tr(QStringLiteral("[783]1 - низкий")), QStringLiteral("2"), QStringLiteral("3"),
                       QStringLiteral("4"), Tr(QStringLiteral("[101]5 - средний")), QStringLiteral("6"),
                       QStringLiteral("7"), QStringLiteral("8"), Tr(QStringLiteral("[784]9 - Высокий"))});
    lblStoreLog = new QLabel(Tr(QStringLiteral("[9431]Хранить записей журнала выполнения")), page);
    spnStoreLog = new QSpinBox(page);
    // The range also applies to loaded values, because a spin box clamps what it is given: a
    // stored 1 would be shown, and saved on OK, as 2.
    spnStoreLog->setRange(2, 1000);
    chkRemindCheckUpdates = new QCheckBox(Tr(QStringLiteral("[1084]Напоминать о проверке обновлений каждые")), page);
    spnRemindCheckUpdates = new QSpinBox(page);
    spnRemindCheckUpdates->setRange(1, 365);
    lblRemindDays = new QLabel(Tr(QStringLiteral("[332]дней")), page);
    lblRememberOnClose = new QLabel(Tr(QStringLiteral("[9432]При закрытии окна программы")), page);
    cbRememberOnClose = new QComboBox(page);
    // Here the item index itself is the stored value, so reordering the items would change the
    // meaning of settings already saved.
    cbRememberOnClose->addItems({Tr(QStringLiteral("[695]Спрашивать действие")), Tr(QStringLiteral("[50]Закрыть")),
                                 Tr(QStringLiteral("[417]Свернуть в Tray"))});
    lblTempFolder = new QLabel(Tr(QStringLiteral("[9433]Временная папка")), page);
    edTempFolder = new QLineEdit(page);
    // Qt cuts text set by code to this length too, so the limit also covers a stored or a browsed
    // folder.
    edTempFolder->setMaxLength(252);
    btnTempFolder = browseButton(page);
    gbShowHint = new QGroupBox(Tr(QStringLiteral("[712] Подсказка в области уведомлений (System Tray) ")), page);
    // Sharing the parent gbShowHint makes the three buttons exclude each other. On the
    // settings-file page the frequency pair has its own group box for the same reason: otherwise
    // it would form one set with the copy/do not copy pair.
    rbTip1 = new QRadioButton(Tr(QStringLiteral("[713]Отображать пока выполняется задание")), gbShowHint);
    rbTip2 = new QRadioButton(Tr(QStringLiteral("[714]Отображать только первые")), gbShowHint);
    spnShowHint = new QSpinBox(gbShowHint);
    spnShowHint->setRange(2, 1800);
    lblShowHintSeconds = new QLabel(Tr(QStringLiteral("[525]секунд")), gbShowHint);
    rbTip3 = new QRadioButton(Tr(QStringLiteral("[715]Не отображать")), gbShowHint);
    chkTipDetailedInfo = new QCheckBox(Tr(QStringLiteral("[165]Подробная информация")), gbShowHint);
    lblWaitSeconds_AppearDisk =
        new QLabel(Tr(QStringLiteral("[1161]При потери связи с источником/приемником ожидать ее появления")), page);
    lblWaitSeconds_AppearDisk->setWordWrap(true);
    spnWaitSeconds_AppearDisk = new QSpinBox(page);
    spnWaitSeconds_AppearDisk->setRange(1, 999999);
    lblWaitSeconds = new QLabel(Tr(QStringLiteral("[525]секунд")), page);
    chkStartAtWindowsStartup = new QCheckBox(Tr(QStringLiteral("[366]Загружать Varnok Backup при входе в сеанс рабочего стола")), page);
    btnColumns = new QPushButton(Tr(QStringLiteral("[1124]Настройка колонок ...")), page);
    mnuColumns = new QMenu(btnColumns);
    SetMenuItemStyle(mnuColumns);
    // The handler tells the two entries apart by object name, so a translated caption cannot
    // affect which column list opens.
    mnuColumns->addAction(Tr(QStringLiteral("[1125]Список заданий")))->setObjectName(QStringLiteral("itemColumnsTasks"));
    mnuColumns->addAction(Tr(QStringLiteral("[1126]Список резервных копий")))
        ->setObjectName(QStringLiteral("itemColumnsBackups"));
    btnColumns->setMenu(mnuColumns);

    auto *hint = new QGridLayout(gbShowHint);
    hint->addWidget(rbTip1, 0, 0, 1, 3);
    hint->addWidget(rbTip2, 1, 0);
    hint->addWidget(spnShowHint, 1, 1);
    hint->addWidget(lblShowHintSeconds, 1, 2);
    hint->addWidget(rbTip3, 2, 0, 1, 3);
    hint->addWidget(chkTipDetailedInfo, 3, 0, 1, 3);
    auto *grid = new QGridLayout(page);
    grid->addWidget(lblPrior, 0, 0);
    grid->addWidget(cbPrior, 0, 1);
    grid->addWidget(lblStoreLog, 1, 0);
    grid->addWidget(spnStoreLog, 1, 1);
    grid->addWidget(chkRemindCheckUpdates, 2, 0);
    grid->addWidget(spnRemindCheckUpdates, 2, 1);
    grid->addWidget(lblRemindDays, 2, 2);
    grid->addWidget(lblRememberOnClose, 3, 0);
    grid->addWidget(cbRememberOnClose, 3, 1);
    grid->addWidget(lblTempFolder, 4, 0);
    grid->addWidget(edTempFolder, 4, 1, 1, 2);
    grid->addWidget(btnTempFolder, 4, 3);
    grid->addWidget(gbShowHint, 5, 0, 1, 4);
    grid->addWidget(lblWaitSeconds_AppearDisk, 6, 0);
    grid->addWidget(spnWaitSeconds_AppearDisk, 6, 1);
    grid->addWidget(lblWaitSeconds, 6, 2);
    grid->addWidget(chkStartAtWindowsStartup, 7, 0, 1, 3);
    grid->addWidget(btnColumns, 8, 0);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(9, 1);

    // The toggled signal also fires for changes made by code, so loading the stored values enables
    // or disables the spin box as well.
    connect(chkRemindCheckUpdates, &QCheckBox::toggled, this, [this] { ApplyDependentStates(); });
    // One switch fires twice, for the button released and for the one set. SetShowTipControls
    // reads the buttons afresh each time, so the repeat gives the same result.
    for (QRadioButton *rb : {rbTip1, rbTip2, rbTip3})
        connect(rb, &QRadioButton::toggled, this, [this] { SetShowTipControls(); });
    // Connected to clicked, which setChecked does not emit, so FormCreate can load the box without
    // this message appearing.
    connect(chkStartAtWindowsStartup, &QCheckBox::clicked, this, [] {
        InfoBox(Tr(QStringLiteral("[475]Эта галочка влияет только на пользовательский интерфейс Varnok Backup Summit и "
                                  "не относится к запуску службы...")),
                GV.AppName);
    });
    connect(btnTempFolder, &QToolButton::clicked, this, [this] {
        BrowseFolder(edTempFolder, Tr(QStringLiteral("[490]Укажите папку")) + QStringLiteral(". ")
                                       + Tr(QStringLiteral("[333]ВНИМАНИЕ! Эта папка очищается автоматически, перед "
                                                           "выполнением любого задания!")));
    });
    // The caption becomes a window title, where the "&" of a menu accelerator would be shown
    // literally.
    connect(mnuColumns, &QMenu::triggered, this, [this](QAction *item) {
        ShowColumnsForm(item->objectName() == QLatin1String("itemColumnsTasks") ? QStringLiteral("vtTasks")
                                                                                 : QStringLiteral("vtBackups"),
                        QString(item->text()).remove(QLatin1Char('&')));
    });
}

void TSettingsForm::buildPasswordPage()
{
    QWidget *page = settingsPageWidget(pages, Tr(QStringLiteral("[304]Пароль")));
    page->setObjectName(QStringLiteral("tsPassword"));
    lblNewPwd = new QLabel(Tr(QStringLiteral("[304]Пароль")), page);
    edNewPwd = new QLineEdit(page);
    MaskWithAsterisks(edNewPwd);
    btnShowPwd = new QToolButton(page);
    btnShowPwd->setIcon(eyeClosed_);
    // Without a focus policy the button leaves the focus, and so the cursor, in the password edit
    // when it is clicked.
    btnShowPwd->setFocusPolicy(Qt::NoFocus);
    chkControlQuestion = new QCheckBox(Tr(QStringLiteral("[305]Ввести контрольный вопрос")), page);
    lblQ = new QLabel(Tr(QStringLiteral("[278]Контрольный вопрос")), page);
    edQ = new QLineEdit(page);
    lblA = new QLabel(Tr(QStringLiteral("[9434]Ответ")), page);
    edA = new QLineEdit(page);
    // The box has no text because a QCheckBox caption does not wrap. A word-wrapped label beside
    // it carries the text, and eventFilter turns a click on that label into a toggle of the box.
    chkLockOnMinimizeToTray = new QCheckBox(page);
    lblLockOnMinimizeToTray = new QLabel(
        Tr(QStringLiteral("[943]Автоматически блокировать доступ к программе при сворачивании в область уведомлений "
                          "(System Tray)")),
        page);
    lblLockOnMinimizeToTray->setWordWrap(true);
    lblLockOnMinimizeToTray->installEventFilter(this);
    auto *grid = new QGridLayout(page);
    grid->addWidget(lblNewPwd, 0, 0);
    grid->addWidget(edNewPwd, 0, 1);
    grid->addWidget(btnShowPwd, 0, 2);
    grid->addWidget(chkControlQuestion, 1, 0, 1, 3);
    grid->addWidget(lblQ, 2, 0);
    grid->addWidget(edQ, 2, 1, 1, 2);
    grid->addWidget(lblA, 3, 0);
    grid->addWidget(edA, 3, 1, 1, 2);
    auto *lock = new QHBoxLayout;
    lock->addWidget(chkLockOnMinimizeToTray);
    lock->addWidget(lblLockOnMinimizeToTray, 1);
    grid->addLayout(lock, 4, 0, 1, 3);
    grid->setRowStretch(5, 1);
    grid->setColumnStretch(1, 1);
    connect(btnShowPwd, &QToolButton::clicked, this, [this] { ShowPwdClick(edNewPwd, btnShowPwd, eyeOpen_, eyeClosed_); });
    connect(chkControlQuestion, &QCheckBox::toggled, this, [this] { ApplyDependentStates(); });
    // Lets eventFilter remove the placeholder of a stored secret at the first key press in either
    // edit.
    edNewPwd->installEventFilter(this);
    edA->installEventFilter(this);
}

void TSettingsForm::buildSettingsFilePage()
{
    QWidget *page = settingsPageWidget(pages, Tr(QStringLiteral("[895]Файл настроек")));
    page->setObjectName(QStringLiteral("tsSettingsFile"));
    lblDescription = new QLabel(page);
    lblDescription->setWordWrap(true);
    // The text includes a file path, which must not be read as markup.
    // PrintDescription_SettingsFile therefore turns the <br> marks of the translation into real
    // line breaks.
    lblDescription->setTextFormat(Qt::PlainText);
    rbNoDuplicate = new QRadioButton(Tr(QStringLiteral("[9435]Не копировать файл настроек")), page);
    rbDuplicate = new QRadioButton(Tr(QStringLiteral("[9436]Копировать файл настроек в папку")), page);
    edDuplicateSettingsFolder = new QLineEdit(page);
    btnDuplicateSettingsFolder = browseButton(page);
    VolumeBindFrame = new TVolumeBindFrame(page);
    gbDuplicateFreq = new QGroupBox(page);
    rbOnceDay = new QRadioButton(Tr(QStringLiteral("[994]Один раз в день")), gbDuplicateFreq);
    rbSeveralDay = new QRadioButton(Tr(QStringLiteral("[774]Несколько раз в день")), gbDuplicateFreq);
    btnCopySettingsFile = new QPushButton(Tr(QStringLiteral("[273]Скопировать сейчас")), page);
    btnVacuumSettingsFile = new QPushButton(Tr(QStringLiteral("[880]Сжать файл настроек")), page);
    btnOpenSettingsFolder = new QPushButton(Tr(QStringLiteral("[482]Открыть папку с настройками заданий")), page);
    auto *freq = new QHBoxLayout(gbDuplicateFreq);
    freq->addWidget(rbOnceDay);
    freq->addWidget(rbSeveralDay);
    freq->addStretch(1);
    auto *folder = new QHBoxLayout;
    folder->addWidget(edDuplicateSettingsFolder, 1);
    folder->addWidget(btnDuplicateSettingsFolder);
    auto *actions = new QHBoxLayout;
    actions->addWidget(btnCopySettingsFile);
    actions->addWidget(btnVacuumSettingsFile);
    actions->addWidget(btnOpenSettingsFolder);
    actions->addStretch(1);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(lblDescription);
    layout->addWidget(rbNoDuplicate);
    layout->addWidget(rbDuplicate);
    layout->addLayout(folder);
    layout->addWidget(VolumeBindFrame);
    layout->addWidget(gbDuplicateFreq);
    layout->addStretch(1);
    layout->addLayout(actions);
    connect(rbDuplicate, &QRadioButton::toggled, this, [this] { ApplyDependentStates(); });
    // Fires for typing and for setText alike, so a browsed or loaded folder refreshes the volume
    // binding too.
    connect(edDuplicateSettingsFolder, &QLineEdit::textChanged, VolumeBindFrame, &TVolumeBindFrame::SetVolumeBindControls);
    connect(btnDuplicateSettingsFolder, &QToolButton::clicked, this,
            [this] { BrowseFolder(edDuplicateSettingsFolder, Tr(QStringLiteral("[490]Укажите папку"))); });
    connect(btnCopySettingsFile, &QPushButton::clicked, this, &TSettingsForm::btnCopySettingsFileClick);
    connect(btnVacuumSettingsFile, &QPushButton::clicked, this, &TSettingsForm::btnVacuumSettingsFileClick);
    connect(btnOpenSettingsFolder, &QPushButton::clicked, this, [] { OpenFolderWithSelection(catalogueFile(), true); });
}

void TSettingsForm::buildConnectionsPage()
{
    QWidget *page = settingsPageWidget(pages, Tr(QStringLiteral("[881]Подключения")));
    page->setObjectName(QStringLiteral("tsConnections"));
    vtConn = new QTreeWidget(page);
    vtConn->setObjectName(QStringLiteral("vtConn"));
    vtConn->setColumnCount(4);
    vtConn->setHeaderLabels({Tr(QStringLiteral("[918]Тип")), Tr(QStringLiteral("[1053]Описание")),
                             Tr(QStringLiteral("[111]Настройки")), Tr(QStringLiteral("[577]Где используется"))});
    vtConn->setRootIsDecorated(false);
    // A double click is used for opening the edit dialog instead.
    vtConn->setExpandsOnDoubleClick(false);
    vtConn->setMouseTracking(true);
    // Tooltip events arrive at the viewport while key presses go to the tree itself, so the filter
    // has to be installed on both.
    vtConn->viewport()->installEventFilter(this);
    vtConn->installEventFilter(this);
    btnAddConn = new QPushButton(Tr(QStringLiteral("[26]Добавить")), page);
    btnAddConn->setObjectName(QStringLiteral("btnAddConn"));
    mnuAddConn = new QMenu(btnAddConn);
    SetMenuItemStyle(mnuAddConn);
    // The kind travels in the action's data and comes back in the triggered handler. An entry in
    // this table is not enough to make a kind addable: FormCreate hides some of them again.
    const struct {
        int kind;
        QString caption;
    } items[] = {{ckFTP, QStringLiteral("FTP")},
                 {ckSFTP, QStringLiteral("SFTP (SSH)")},
                 {ckWebDAV, QStringLiteral("WebDAV (HTTPS)")},
                 {ckYandex, Tr(QStringLiteral("[642]ЯндексДиск"))},
                 {ckCloudMail, Tr(QStringLiteral("[501]Облако Mail"))},
                 {ckSMTP, QStringLiteral("SMTP")}};
    for (const auto &item : items) {
        QAction *action = mnuAddConn->addAction(QLatin1Char(' ') + item.caption);
        action->setData(item.kind);
        action->setObjectName(QStringLiteral("itemAddConn%1").arg(item.kind));
    }
    btnAddConn->setMenu(mnuAddConn);
    btnEditConn = new QPushButton(Tr(QStringLiteral("[928]Изменить...")), page);
    btnEditConn->setObjectName(QStringLiteral("btnEditConn"));
    btnDeleteConn = new QPushButton(Tr(QStringLiteral("[23]Удалить")), page);
    btnDeleteConn->setObjectName(QStringLiteral("btnDeleteConn"));
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(btnAddConn);
    buttons->addWidget(btnEditConn);
    buttons->addWidget(btnDeleteConn);
    buttons->addStretch(1);
    auto *layout = new QHBoxLayout(page);
    layout->addWidget(vtConn, 1);
    layout->addLayout(buttons);
    connect(mnuAddConn, &QMenu::triggered, this, [this](QAction *a) { AddEditConnection(a->data().toInt(), true); });
    // The row is looked up at the moment of the click. A pointer kept from earlier would break
    // once RequeryConnections replaces rows_.
    connect(btnEditConn, &QPushButton::clicked, this, [this] {
        if (const TConnItem *row = FocusedRow())
            AddEditConnection(row->DataType, false);
    });
    connect(btnDeleteConn, &QPushButton::clicked, this, &TSettingsForm::btnDeleteConnClick);
    connect(vtConn, &QTreeWidget::currentItemChanged, this, [this] { UpdateConnButtons(); });
    // Going through the button lets its enabled state decide here as well, so a double click on a
    // kind without a dialog does nothing.
    connect(vtConn, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (btnEditConn->isEnabled())
            btnEditConn->click();
    });
}

// The fields depend on two boxes in a chain: the login and password follow chkProxyAuth only while
// chkIsHTTPProxy is ticked. Both boxes therefore run the same update.
void TSettingsForm::buildProxyPage()
{
    QWidget *page = settingsPageWidget(pages, Tr(QStringLiteral("[28]Настройки Proxy для HTTP")));
    page->setObjectName(QStringLiteral("tsProxy"));
    chkIsHTTPProxy = new QCheckBox(Tr(QStringLiteral("[412]Использовать Proxy")), page);
    lblProxyServer = new QLabel(QStringLiteral("Proxy Host"), page);
    edProxyServer = new QLineEdit(page);
    lblProxyPort = new QLabel(QStringLiteral("Port"), page);
    edProxyPort = new QLineEdit(page);
    chkProxyAuth = new QCheckBox(Tr(QStringLiteral("[465]Аутентификация")), page);
    lblProxyLogin = new QLabel(Tr(QStringLiteral("[930]Логин")), page);
    edProxyLogin = new QLineEdit(page);
    lblProxyPwd = new QLabel(Tr(QStringLiteral("[304]Пароль")), page);
    edProxyPwd = new QLineEdit(page);
    MaskWithAsterisks(edProxyPwd);
    btnShowProxyPwd = new QToolButton(page);
    btnShowProxyPwd->setIcon(eyeClosed_);
    btnShowProxyPwd->setFocusPolicy(Qt::NoFocus);
    auto *grid = new QGridLayout(page);
    grid->addWidget(chkIsHTTPProxy, 0, 0, 1, 3);
    grid->addWidget(lblProxyServer, 1, 0);
    grid->addWidget(edProxyServer, 1, 1);
    grid->addWidget(lblProxyPort, 2, 0);
    grid->addWidget(edProxyPort, 2, 1);
    grid->addWidget(chkProxyAuth, 3, 0, 1, 3);
    grid->addWidget(lblProxyLogin, 4, 0);
    grid->addWidget(edProxyLogin, 4, 1);
    grid->addWidget(lblProxyPwd, 5, 0);
    grid->addWidget(edProxyPwd, 5, 1);
    grid->addWidget(btnShowProxyPwd, 5, 2);
    grid->setRowStretch(6, 1);
    grid->setColumnStretch(1, 1);
    connect(chkIsHTTPProxy, &QCheckBox::toggled, this, [this] { ApplyDependentStates(); });
    connect(chkProxyAuth, &QCheckBox::toggled, this, [this] { ApplyDependentStates(); });
    connect(btnShowProxyPwd, &QToolButton::clicked, this,
            [this] { ShowPwdClick(edProxyPwd, btnShowProxyPwd, eyeOpen_, eyeClosed_); });
}

// Showing the error window rules out an automatic restart: ticking the first box disables the
// second and clears it through ApplyDependentStates.
void TSettingsForm::buildErrorsPage()
{
    QWidget *page = settingsPageWidget(pages, Tr(QStringLiteral("[1122]Контроль ошибок")));
    page->setObjectName(QStringLiteral("tsErrors"));
    gbIfError = new QGroupBox(Tr(QStringLiteral("[835] В случае ошибки ")), page);
    chkShowErrorIfError = new QCheckBox(Tr(QStringLiteral("[145]Показать окно с ошибкой")), gbIfError);
    chkRestartProgramIfError = new QCheckBox(Tr(QStringLiteral("[1174]Перезапустить программу")), gbIfError);
    auto *group = new QVBoxLayout(gbIfError);
    group->addWidget(chkShowErrorIfError);
    group->addWidget(chkRestartProgramIfError);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(gbIfError);
    layout->addStretch(1);
    connect(chkShowErrorIfError, &QCheckBox::toggled, this, [this] { ApplyDependentStates(); });
}

// The check in FormCreate and the save in btnOKClick both take the choice from here, so they look
// at the same kind of startup entry.
QString TSettingsForm::shortcutChoice() const
{
    return Read_INI_file(QStringLiteral("SelectedCurrentUserShortcuts"), QStringLiteral("1"));
}

// Reads the settings once into s, and the numbered steps share that copy. Handlers already run
// while values are set, but only for real changes, which is why the method ends with a full
// ApplyDependentStates. A new setting needs a line here and its counterpart in Values.
void TSettingsForm::FormCreate()
{
    // FieldByName finds controls by these names when a check fails, so a control without its name
    // here could not receive the focus.
    const auto named = [](QWidget *w, const char *name) { w->setObjectName(QLatin1String(name)); };
    named(cbPrior, "cbPrior"), named(spnStoreLog, "spnStoreLog"), named(chkRemindCheckUpdates, "chkRemindCheckUpdates");
    named(spnRemindCheckUpdates, "spnRemindCheckUpdates"), named(cbRememberOnClose, "cbRememberOnClose");
    named(lblTempFolder, "lblTempFolder"), named(edTempFolder, "edTempFolder"), named(rbTip1, "rbTip1");
    named(rbTip2, "rbTip2"), named(rbTip3, "rbTip3"), named(spnShowHint, "spnShowHint");
    named(chkTipDetailedInfo, "chkTipDetailedInfo"), named(spnWaitSeconds_AppearDisk, "spnWaitSeconds_AppearDisk");
    named(chkStartAtWindowsStartup, "chkStartAtWindowsStartup"), named(edNewPwd, "edNewPwd");
    named(chkControlQuestion, "chkControlQuestion"), named(lblQ, "lblQ"), named(edQ, "edQ"), named(lblA, "lblA");
    named(edA, "edA"), named(chkLockOnMinimizeToTray, "chkLockOnMinimizeToTray");
    named(lblDescription, "lblDescription"), named(rbNoDuplicate, "rbNoDuplicate"), named(rbDuplicate, "rbDuplicate");
    named(edDuplicateSettingsFolder, "edDuplicateSettingsFolder"), named(rbOnceDay, "rbOnceDay");
    named(rbSeveralDay, "rbSeveralDay"), named(btnCopySettingsFile, "btnCopySettingsFile");
    named(btnVacuumSettingsFile, "btnVacuumSettingsFile"), named(chkIsHTTPProxy, "chkIsHTTPProxy");
    named(edProxyServer, "edProxyServer"), named(edProxyPort, "edProxyPort"), named(chkProxyAuth, "chkProxyAuth");
    named(edProxyLogin, "edProxyLogin"), named(lblProxyPwd, "lblProxyPwd"), named(edProxyPwd, "edProxyPwd");
    named(chkShowErrorIfError, "chkShowErrorIfError"), named(chkRestartProgramIfError, "chkRestartProgramIfError");

    // 1. translation, the volume binding, the first page, blanks around the page captions
    if (GV.Translator)
        GV.Translator->TranslateForm(this);
    // Set before step 6, because loading a non-empty folder there already triggers
    // SetVolumeBindControls of this frame.
    VolumeBindFrame->edPath = edDuplicateSettingsFolder;
    pages->setCurrentIndex(spGeneral);
    // Trimming first leaves exactly one blank on each side, even when a translated caption brings
    // blanks of its own.
    for (int i = 0; i < pages->count(); ++i)
        pages->setTabText(i, QLatin1Char(' ') + pages->tabText(i).trimmed() + QLatin1Char(' '));

    // 2. the general values
    const TProgramSettings s = LoadProgramSettings();
    // Kept until OK, so that SaveProgramSettings receives the priority from before the edit next
    // to the new one.
    priorAtCreation_ = s.prior;
    // A stored 1 to 9 becomes index 0 to 8, and Values adds the one back.
    cbPrior->setCurrentIndex(s.prior - 1);
    spnStoreLog->setValue(s.storeLog);
    // The value -1 means no reminder. The spin box is then not given a number and stays at 1, the
    // lowest value of its range.
    chkRemindCheckUpdates->setChecked(s.remindCheckUpdatesDays != -1);
    if (s.remindCheckUpdatesDays != -1)
        spnRemindCheckUpdates->setValue(s.remindCheckUpdatesDays);
    cbRememberOnClose->setCurrentIndex(s.rememberedActionOnClose);
    edTempFolder->setText(s.tempFolder);
    // One stored number holds both the choice and the seconds. ShowHintChoice extracts the choice,
    // and only for choice 1 is the number itself the seconds for the spin box. Values joins the
    // two again with ShowHintValue.
    const int hint = ShowHintChoice(s.showHint);
    (hint == 0 ? rbTip1 : hint == 1 ? rbTip2 : rbTip3)->setChecked(true);
    if (hint == 1)
        spnShowHint->setValue(s.showHint);
    // With rbTip3 chosen, a stored tick does not last: the final ApplyDependentStates clears it.
    chkTipDetailedInfo->setChecked(s.tipDetailedInfo);
    spnWaitSeconds_AppearDisk->setValue(s.waitSecondsAppearDisk);
    chkShowErrorIfError->setChecked(s.showErrorIfError);
    chkRestartProgramIfError->setChecked(s.restartProgramIfError);
    // 3. the autostart box, without its click handler
    chkStartAtWindowsStartup->setChecked(IsShortcutExists(GV.AppName, kShortcutStartup, shortcutChoice()));

    // 4. the password page: placeholders for the stored password and answer
    edNewPwd->setText(s.password);
    edQ->setText(s.question);
    edA->setText(s.answer);
    chkControlQuestion->setChecked(s.controlQuestion);
    chkLockOnMinimizeToTray->setChecked(s.lockOnMinimizeToTray);

    // 5. the column menu: no backups list for a synchronisation task or without backup tasks
    bool backupTasks = false;
    // Without a catalogue connection, or when RunSQLite returns false, backupTasks stays false and
    // the backups entry is disabled.
    if (GV.cnSQLite) {
        std::unique_ptr<TSQLiteQuery> qr;
        if (RunSQLite(GV.cnSQLite, QStringLiteral("SELECT count(*) As kol_vo FROM Tasks WHERE BackupType IN (1,2,3)"),
                      true, qr, true, false))
            backupTasks = qr->FieldByName(QStringLiteral("kol_vo")).AsInteger() > 0;
    }
    const bool syncShown = MainWindowShowsSyncTask() && MainWindowShowsSyncTask()();
    // Index 1 is the backups entry, because buildGeneralPage adds it second. A new entry placed
    // before it would shift this index.
    mnuColumns->actions().at(1)->setEnabled(backupTasks && !syncShown);

    // 6. the settings-file page
    PrintDescription_SettingsFile();
    edDuplicateSettingsFolder->setText(s.duplicateFolder);
    (s.duplicate ? rbDuplicate : rbNoDuplicate)->setChecked(true);
    (s.severalDay ? rbSeveralDay : rbOnceDay)->setChecked(true);

    // 7. the connection page
    SetupOneTree(vtConn, this);
    // Without a translator the interface does not count as Russian, and the two kinds tied to that
    // language are hidden.
    const bool russian = GV.Translator && GV.Translator->CurrentLangID() == QLatin1String("ru");
    // A kind must have a dialog to be offered at all; the further conditions can only take entries
    // away, not bring one back.
    for (QAction *item : mnuAddConn->actions()) {
        const int kind = item->data().toInt();
        bool visible = HasConnectionDialog(kind);
        if (kind == ckYandex || kind == ckCloudMail)
            visible = visible && russian;
        if (kind == ckWebDAV)
            visible = false;  // WebDAV rows can be edited here, not added
        item->setVisible(visible);
    }
    RequeryConnections();
    // Cleared at the end of loading, so a value left by an earlier dialog is not taken for a
    // change made in this one.
    ConnectionsChanged = false;

    // 8. the proxy page
    chkIsHTTPProxy->setChecked(s.proxy);
    edProxyServer->setText(s.proxyHost);
    edProxyPort->setText(s.proxyPort);
    chkProxyAuth->setChecked(s.proxyAuth);
    edProxyLogin->setText(s.proxyLogin);
    edProxyPwd->setText(s.proxyPassword);
    // A box loaded with the state it already has emits no toggled signal. With the proxy off in
    // the store, chkIsHTTPProxy stays unticked as created, and only this call disables the proxy
    // fields.
    ApplyDependentStates();
}

void TSettingsForm::SetShowTipControls()
{
    spnShowHint->setEnabled(rbTip2->isChecked());
    chkTipDetailedInfo->setEnabled(!rbTip3->isChecked());
    // The tick is removed and not just greyed, so that Values reads false. Going back to rbTip1 or
    // rbTip2 enables the box again but does not restore the tick.
    if (rbTip3->isChecked())
        chkTipDetailedInfo->setChecked(false);
}

// Derives the states from what the boxes show now, so handlers may call it in any order and
// repeated calls change nothing more. The boxes it clears have no toggled handler of their own, so
// it does not trigger itself.
void TSettingsForm::ApplyDependentStates()
{
    SetShowTipControls();
    const bool proxy = chkIsHTTPProxy->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{lblProxyServer, edProxyServer, lblProxyPort, edProxyPort, chkProxyAuth})
        w->setEnabled(proxy);
    // With the proxy off, the login fields are disabled even if chkProxyAuth is ticked. The tick
    // itself stays, so switching the proxy on again brings the fields back.
    const bool auth = proxy && chkProxyAuth->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{lblProxyLogin, edProxyLogin, lblProxyPwd, edProxyPwd, btnShowProxyPwd})
        w->setEnabled(auth);
    for (QWidget *w : std::initializer_list<QWidget *>{lblQ, edQ, lblA, edA})
        w->setEnabled(chkControlQuestion->isChecked());
    spnRemindCheckUpdates->setEnabled(chkRemindCheckUpdates->isChecked());
    lblRemindDays->setEnabled(chkRemindCheckUpdates->isChecked());
    chkRestartProgramIfError->setEnabled(!chkShowErrorIfError->isChecked());
    if (chkShowErrorIfError->isChecked())
        chkRestartProgramIfError->setChecked(false);
    // VolumeBindFrame is left out here because it follows the text of the folder edit instead.
    const bool duplicate = rbDuplicate->isChecked();
    edDuplicateSettingsFolder->setEnabled(duplicate);
    btnDuplicateSettingsFolder->setEnabled(duplicate);
    gbDuplicateFreq->setVisible(duplicate);
}

// Called on loading and again after a successful vacuum, because the text shows the current size
// of the file.
void TSettingsForm::PrintDescription_SettingsFile()
{
    const QString file = catalogueFile();
    lblDescription->setText(
        Format(Tr(QStringLiteral("[867]Для сохранности настроек ваших заданий рекомендуется настроить автоматическое "
                                 "копирование файла<br><br>%s")),
               file + QStringLiteral("\r\n") + Size_st + QStringLiteral(": ")
                   + FormatSize(0, 0, true, MyGetFileSize(file)))
            .replace(QStringLiteral("<br>"), QStringLiteral("\n")));
}

QWidget *TSettingsForm::Page(TSettingsPage page) const { return pages->widget(page); }

// Hiding a tab keeps its index, so TSettingsPage values remain valid for the other pages. If the
// hidden page is still the current one afterwards, the first visible page takes its place; with
// none left the loop changes nothing.
void TSettingsForm::SetPageVisible(TSettingsPage page, bool visible)
{
    pages->setTabVisible(page, visible);
    if (!visible && pages->currentIndex() == page)
        for (int i = 0; i < pages->count(); ++i)
            if (pages->isTabVisible(i)) {
                pages->setCurrentIndex(i);
                break;
            }
}

// btnOKClick hands this to both the check and the save, since Values itself reads hidden pages as
// well.
TSettingsPages TSettingsForm::VisiblePages() const
{
    TSettingsPages visible{};
    for (int i = 0; i < kSettingsPageCount; ++i)
        visible[size_t(i)] = pages->isTabVisible(i);
    return visible;
}

// The counterpart of the loading in FormCreate. Password and answer are returned exactly as the
// edits hold them, so a stored secret that was not touched comes back as its placeholder and not
// as the real text.
TProgramSettings TSettingsForm::Values() const
{
    TProgramSettings s;
    s.prior = cbPrior->currentIndex() + 1;
    s.storeLog = spnStoreLog->value();
    // The box decides, not the number: 30 with a tick gives 30, and 30 without one gives -1.
    s.remindCheckUpdatesDays = chkRemindCheckUpdates->isChecked() ? spnRemindCheckUpdates->value() : -1;
    s.rememberedActionOnClose = cbRememberOnClose->currentIndex();
    s.tempFolder = edTempFolder->text();
    // The numbers follow ShowHintChoice: 0 shows the hint while a task runs, 1 for the first
    // seconds only, 2 not at all.
    s.showHint = ShowHintValue(rbTip1->isChecked() ? 0 : rbTip2->isChecked() ? 1 : 2, spnShowHint->value());
    s.tipDetailedInfo = chkTipDetailedInfo->isChecked();
    s.waitSecondsAppearDisk = spnWaitSeconds_AppearDisk->value();
    s.showErrorIfError = chkShowErrorIfError->isChecked();
    s.restartProgramIfError = chkRestartProgramIfError->isChecked();
    s.password = edNewPwd->text();
    s.controlQuestion = chkControlQuestion->isChecked();
    s.question = edQ->text();
    s.answer = edA->text();
    s.lockOnMinimizeToTray = chkLockOnMinimizeToTray->isChecked();
    s.duplicate = rbDuplicate->isChecked();
    s.duplicateFolder = edDuplicateSettingsFolder->text().trimmed();
    s.severalDay = rbSeveralDay->isChecked();
    s.proxy = chkIsHTTPProxy->isChecked();
    s.proxyHost = edProxyServer->text();
    s.proxyPort = edProxyPort->text();
    s.proxyAuth = chkProxyAuth->isChecked();
    s.proxyLogin = edProxyLogin->text();
    s.proxyPassword = edProxyPwd->text();
    return s;
}

// Searches the whole widget tree below the form and returns null when no control has the name.
QWidget *TSettingsForm::FieldByName(const QString &name) const { return findChild<QWidget *>(name); }

// Gathers, checks and then saves. The check may normalise the texts inside s, so the edits are
// refreshed from it before the result is examined, and the save works with the normalised values.
// After a failed check nothing is saved and the dialog stays open.
void TSettingsForm::btnOKClick()
{
    TProgramSettings s = Values();
    const TSettingsPages visible = VisiblePages();
    // The captions are read from the labels, so the check gets the names the user sees, already
    // translated.
    const TSettingsCheck check = CheckProgramSettings(
        s, visible, {lblTempFolder->text(), lblQ->text(), lblA->text(), lblProxyPwd->text()});
    // the normalised texts go back into their edits
    if (visible[spGeneral])
        edTempFolder->setText(s.tempFolder);
    // With the proxy switched off, its host and port edits keep the text they had.
    if (visible[spProxy] && s.proxy) {
        edProxyServer->setText(s.proxyHost);
        edProxyPort->setText(s.proxyPort);
    }
    if (!check.passed()) {
        // The page comes to the front before the message, so the user sees what it refers to. It
        // also has to be in front for the later focus call, because a control on a page that is
        // not shown cannot take the focus.
        pages->setCurrentIndex(check.page);
        if (check.errorBox)
            ErrorBox(check.message);
        else
            WarningBox(check.message);
        SetFocusQK(FieldByName(check.field));
        return;
    }
    QStringList errors;
    SaveProgramSettings(GV.cnSQLite, s, visible, priorAtCreation_, errors);
    // made or removed on every save, so that the entry follows the box and names this program file
    if (visible[spGeneral]) {
        QString error;
        // Qt reports the program file as a host path, so it is converted to the program's path
        // form for the shortcut. An error is shown, but the dialog still closes as accepted.
        SetUnsetShortCut(chkStartAtWindowsStartup->isChecked(), GV.AppName,
                         platform::FromHostPath(QCoreApplication::applicationFilePath()), kShortcutStartup,
                         shortcutChoice(), error);
        if (!error.isEmpty())
            ErrorBox(error);
    }
    // Errors of the save go to the trace log only and do not keep the dialog open.
    for (const QString &error : errors)
        TraceLog(QStringLiteral("<<< TSettingsForm.btnOKClick: ") + error);
    accept();
}

// A cancelled dialog, a folder that SelectDir refused and an unchanged folder leave the edit as it
// is.
void TSettingsForm::BrowseFolder(QLineEdit *edit, const QString &title)
{
    QString folder = SelectDir(this, title);
    if (folder.isEmpty() || folder == edit->text())
        return;
    // Drops a trailing backslash except on a drive root: "D:\Backup\" becomes "D:\Backup", while
    // "D:\" has three characters with a colon in second place and stays. "D:" alone would mean the
    // current folder of that drive.
    if (folder.endsWith(QLatin1Char('\\')) && !(folder.size() == 3 && folder.at(1) == QLatin1Char(':')))
        folder.chop(1);
    edit->setText(folder);
}

void TSettingsForm::ShowColumnsForm(const QString &treeName, const QString &caption)
{
    TColumnsForm form(this);
    form.vtName_in = treeName;
    form.setWindowTitle(caption);
    form.exec();
}

// Copies into the entered folder when copying is switched on and that folder exists or can be
// created; otherwise it asks for one. A folder chosen that way serves this copy only and is not
// written into the edit.
void TSettingsForm::btnCopySettingsFileClick()
{
    QString folder = edDuplicateSettingsFolder->text().trimmed();
    bool usable = rbDuplicate->isChecked() && !folder.isEmpty();
    if (usable) {
        QString error;
        // A failure is reported through the error text. It leads to the folder dialog below and
        // not to a message.
        MyForceDirectories(folder, error);
        usable = error.isEmpty();
    }
    if (!usable) {
        folder = SelectDir(this, Tr(QStringLiteral("[490]Укажите папку")));
        if (folder.isEmpty())
            return;
    }
    // Unlike in BrowseFolder, a drive root loses its backslash too, because the target path adds
    // one: "D:\" becomes "D:" and then "D:\" plus the file name.
    if (folder.endsWith(QLatin1Char('\\')))
        folder.chop(1);
    const QString source = catalogueFile();
    // Only the file name is needed. The conversion to a host path lets QFileInfo split it on hosts
    // where the backslash is not a separator.
    const QString target = folder + QLatin1Char('\\') + QFileInfo(platform::ToHostPath(source)).fileName();
    // a copy left read-only is replaced all the same
    QFile::setPermissions(platform::ToHostPath(target),
                          QFile::permissions(platform::ToHostPath(target)) | QFileDevice::WriteOwner);
    TraceLog(QStringLiteral("Duplication .tid (manually)"));
    TraceLog(QStringLiteral("  file1=") + source);
    TraceLog(QStringLiteral("  file2=") + target);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Disabled before processEvents runs, so a click waiting in the queue cannot start a second
    // copy. The event round also lets the disabled button be painted before the copy blocks the
    // window.
    btnCopySettingsFile->setEnabled(false);
    QApplication::processEvents();
    // Works on the open database connection; the source path only supplies the file name, the log
    // lines and the message. An empty text means success.
    const QString error = CopyCatalogueSnapshot(GV.cnSQLite, target, true);
    QApplication::restoreOverrideCursor();
    btnCopySettingsFile->setEnabled(true);
    if (error.isEmpty()) {
        TraceLog(QStringLiteral("CopyFile: OK"));
        InfoBox(Tr(QStringLiteral("[1134]Резервная копия создана успешно")) + QStringLiteral(".\r\n") + target,
                Tr(QStringLiteral("[170]Готово")));
    } else {
        TraceLog(QStringLiteral("CopyFile error: ") + error);
        ErrorBox(Format(Tr(QStringLiteral("[724]Файл \"%s\" не был скопирован.")), source) + QLatin1Char(' ') + error);
    }
}

// Compacts the settings database and reports the size before and after, so the old size has to be
// read before the command runs.
void TSettingsForm::btnVacuumSettingsFileClick()
{
    const QString file = catalogueFile();
    const qint64 oldSize = MyGetFileSize(file);
    TraceLog(QStringLiteral("VACUUM Database (SettingsForm): begin, ") + Size_st + QStringLiteral(": ")
             + FormatSize(0, 2, true, oldSize));
    TraceLog(GetMemoryUsed_st(4));
    BusyPanelOn(Tr(QStringLiteral("[778]Сжатие файла настроек ...")));
    QString error;
    // A failure arrives either as a false result, with its text in CriticalError, or as an
    // exception. Both are turned into the error text, so the busy panel is taken down by the same
    // line after success and failure.
    try {
        if (!RunSQLite(GV.cnSQLite, QStringLiteral("VACUUM"), false, false))
            error = CriticalError.HiddenText;
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    if (!error.isEmpty()) {
        TraceLog(QStringLiteral("VACUUM Database error. ") + error);
        TraceLog(GetMemoryUsed_st(4));
    }
    BusyPanelOff();
    if (!error.isEmpty()) {
        ErrorBox(error);
        return;
    }
    const qint64 newSize = MyGetFileSize(file);
    TraceLog(QStringLiteral("VACUUM Database (SettingsForm): end, ") + Size_st + QStringLiteral(": ")
             + FormatSize(0, 2, true, newSize));
    TraceLog(GetMemoryUsed_st(4));
    QString paramError;
    // The floor drops the fraction before storing: 45000.75 would be saved as 45000.
    SetParam(GV.cnSQLite, QStringLiteral("LastVacuumDatabase"), QString::number(qint64(std::floor(NowDT()))), true,
             paramError);
    // Scaling by ten rounds to one decimal: 3000 bytes reduced to 1600 give 1.875, then 18.75,
    // rounded 19, shown as 1.9. A new size that is not positive gives 0.0, which avoids a division
    // by zero.
    const double ratio = newSize > 0 ? std::round(double(oldSize) / double(newSize) * 10.0) / 10.0 : 0.0;
    InfoBox(QStringLiteral("Old size: ") + FormatSize(0, 2, true, oldSize) + QStringLiteral("\r\nNew size: ")
                + FormatSize(0, 2, true, newSize) + QStringLiteral("\r\n\r\n") + Tr(QStringLiteral("[96]Кф.сжатия"))
                + QStringLiteral(": ") + QString::number(ratio, 'f', 1),
            Done_st);
    PrintDescription_SettingsFile();
}

// Finds the row by the position of the current item, which works because RequeryConnections adds
// one item per row in the same order; sorting the tree alone would break this. The pointer leads
// into rows_ and is valid only until the next requery. Without a current item the result is null.
TConnItem *TSettingsForm::FocusedRow()
{
    const QTreeWidgetItem *item = vtConn->currentItem();
    if (!item)
        return nullptr;
    const int index = vtConn->indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(item));
    return index >= 0 && index < rows_.size() ? &rows_[index] : nullptr;
}

// Editing needs a kind that has a dialog, deleting needs a connection that is used nowhere. The
// double click and the Delete key rely on these enabled states.
void TSettingsForm::UpdateConnButtons()
{
    const TConnItem *row = FocusedRow();
    btnEditConn->setEnabled(row && HasConnectionDialog(row->DataType));
    btnDeleteConn->setEnabled(row && row->CountUsed == 0);
}

// Rebuilds the tree and rows_ together, so that their indexes agree. Clearing the tree loses the
// current item, and a caller that wants a row selected afterwards has to choose it again.
void TSettingsForm::RequeryConnections()
{
    vtConn->clear();
    rows_ = ReadConnectionRows(GV.cnSQLite);
    bool descriptions = false;
    for (const TConnItem &row : rows_) {
        // The parent argument adds the item to the tree, which owns it from then on and deletes it
        // in clear.
        new QTreeWidgetItem(vtConn, {row.DataType_st, row.Description, row.AccessParam_st, row.WhereUsed_st});
        descriptions = descriptions || !row.Description.isEmpty();
    }
    // Placed before the early return, so that a list that has become empty also disables Edit and
    // Delete.
    UpdateConnButtons();
    if (rows_.isEmpty())
        return;
    // The column is shown as soon as one row has a description.
    vtConn->setColumnHidden(ccDescription, !descriptions);
    for (int c = 0; c < vtConn->columnCount(); ++c) {
        vtConn->resizeColumnToContents(c);
        vtConn->setColumnWidth(c, vtConn->columnWidth(c) + kConnColumnPadding);
    }
    // With the padding included, a fitted 40 gives 50 and passes, while a fitted 39 gives 49 and
    // sets both columns to their fixed widths. A hidden description column reports width 0, so the
    // where-used column then gets its fixed width as well.
    if (vtConn->columnWidth(ccDescription) < kConnColumnMinWidth
        || vtConn->columnWidth(ccWhereUsed) < kConnColumnMinWidth) {
        vtConn->setColumnWidth(ccDescription, kConnDescriptionWidth);
        vtConn->setColumnWidth(ccWhereUsed, kConnWhereUsedWidth);
    }
}

// Tests the row itself again and does not rely on the button state alone. Any answer other than
// Yes leaves the connection in place.
void TSettingsForm::btnDeleteConnClick()
{
    const TConnItem *row = FocusedRow();
    if (!row || row->CountUsed != 0)
        return;
    if (QuestBox(Format(Tr(QStringLiteral("[892]Вы уверены, что хотите удалить подключение \"%s\" ?")),
                        row->AccessParam_st),
                 Tr(QStringLiteral("[47]Удаление")), 2)
        != kBoxResultYes)
        return;
    // Uses the id before the requery, because row points into rows_ and is no longer valid once
    // that list is replaced.
    DeleteConnectionRow(GV.cnSQLite, row->id);
    RequeryConnections();
}

// A new connection starts with an empty reference and note, while an edit takes both from the
// focused row. When the dialog returns nothing, the list stays as it is. The steps after it have
// separate try blocks with numbered messages, so a failure in one is reported and the next still
// runs.
void TSettingsForm::AddEditConnection(int kind, bool isNew)
{
    QString reference, note, before;
    if (!isNew) {
        const TConnItem *row = FocusedRow();
        if (!row)
            return;
        // Row 17 becomes "@17;", the form by which StoredConnectionText and the dialogs refer to a
        // saved connection.
        reference = QLatin1Char('@') + QString::number(row->id) + QLatin1Char(';');
        // Has to be read before the dialog can store anything, since the comparison afterwards
        // decides whether ConnectionsChanged is set.
        before = StoredConnectionText(reference);
        if (row->CountUsed > 0)
            note = Format(Tr(QStringLiteral(
                              "[893]ВНИМАНИЕ! Данное подключение используется в следующих местах программы: %s. Если "
                              "вы измените настройки здесь, они также будут изменены во всех перечисленных выше "
                              "местах программы.")),
                          row->WhereUsed_st);
    }
    const std::optional<QString> stored = OpenConnectionDialog({kind, reference, note, this});
    if (!stored)
        return;
    if (!isNew) {
        try {
            // OK without an actual change leaves both texts equal and the flag untouched. An SMTP
            // edit does not set the flag even when the text differs.
            if (StoredConnectionText(reference) != before && kind != ckSMTP)
                ConnectionsChanged = true;
        } catch (const std::exception &e) {
            const QString text = QStringLiteral("TSettingsForm.AddEditConnection exception 1: ") + QString::fromUtf8(e.what())
                                 + QStringLiteral(", ConnectionId=") + reference + QStringLiteral(", DataType=")
                                 + QString::number(kind);
            connectionEditError(text, text);
        }
    }
    try {
        RequeryConnections();
    } catch (const std::exception &e) {
        const QString text = QStringLiteral("TSettingsForm.AddEditConnection exception 2: ") + QString::fromUtf8(e.what());
        connectionEditError(text, text);
    }
    // Declared outside the try block so that the error text can include it; a 0 there shows that
    // the id had not been read yet.
    int id = 0;
    try {
        // The requery may have moved the row, so it is found by the id from the returned reference
        // and not by its old index. Making it current also updates the buttons through
        // currentItemChanged.
        id = int(Norm_id_st(*stored));
        for (int i = 0; i < rows_.size(); ++i)
            if (rows_[i].id == id)
                vtConn->setCurrentItem(vtConn->topLevelItem(i));
    } catch (const std::exception &e) {
        const QString text = QStringLiteral("TSettingsForm.AddEditConnection exception 3: ") + QString::fromUtf8(e.what())
                             + QStringLiteral(", p^.id=") + QString::number(id) + QStringLiteral(", ConnectionId=")
                             + *stored;
        connectionEditError(text, text);
    }
    // A refused focus is reported only when the tree could have taken it. While the dialog or the
    // connections page is not showing, a refusal is expected.
    if (!SetFocusQK(vtConn) && isVisible() && vtConn->isVisibleTo(this) && vtConn->isEnabled())
        connectionEditError(QStringLiteral("TSettingsForm.AddEditConnection exception while vtConn.SetFocus"),
                            QStringLiteral("TSettingsForm.AddEditConnection exception while vtConn.SetFocus"));
}

// Serves the lock label, the two secret edits, and the connection tree with its viewport.
// Returning true ends the event here; the branch for the edits falls through on purpose, so the
// key that removed the placeholder still reaches the edit as its first character.
bool TSettingsForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lblLockOnMinimizeToTray && event->type() == QEvent::MouseButtonRelease) {
        chkLockOnMinimizeToTray->toggle();
        return true;
    }
    // typing into a placeholder replaces it
    if ((watched == edNewPwd || watched == edA) && event->type() == QEvent::KeyPress) {
        auto *edit = static_cast<QLineEdit *>(watched);
        // Only the placeholder itself is removed, and text after it stays. Any key press does
        // this, including the cursor keys.
        if (edit->text().startsWith(kSettingsSecretPlaceholder))
            edit->setText(edit->text().remove(kSettingsSecretPlaceholder));
    }
    if (watched == vtConn && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        // The key is consumed even when the button is disabled, so the tree does not handle it in
        // its own way.
        if (btnDeleteConn->isEnabled())
            btnDeleteConn->click();
        return true;
    }
    if (watched == vtConn->viewport() && event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        // The position is relative to the viewport, which is what indexAt expects. Over empty
        // space the index is invalid, and a tip that is still showing gets hidden.
        const QModelIndex index = vtConn->indexAt(help->pos());
        const QString text = index.data().toString();
        // The tip appears only for text that does not fit. A text 180 wide with a scaled margin of
        // 6 needs 191, so a column of 190 shows the tip and one of 191 does not.
        const int needed = vtConn->fontMetrics().horizontalAdvance(text) + MyScale(6, this) + 5;
        if (index.isValid() && needed > vtConn->columnWidth(index.column()))
            QToolTip::showText(help->globalPos(), text, vtConn);
        else
            QToolTip::hideText();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// F1 ends here. Other keys go on to QDialog, which needs them for Esc and Enter.
void TSettingsForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F1) {
        RunHelp(HelpPageAddress(QStringLiteral("[295]/ru/program-settings.html")));
        return;
    }
    QDialog::keyPressEvent(event);
}

// Runs the full form with one tab showing. The hidden pages are still loaded, but VisiblePages
// reports only the proxy page, so OK leaves the startup shortcut alone and limits what the check
// and the save are told to handle. Returns true only when the dialog was accepted, which on OK
// happens after the check has passed.
bool ShowProxySettingsOnly(QWidget *parent)
{
    TSettingsForm form(parent);
    for (int page = 0; page < kSettingsPageCount; ++page)
        form.SetPageVisible(TSettingsPage(page), page == spProxy);
    return form.exec() == QDialog::Accepted;
}
