// The pages of the task editor: their controls, and the copies between the
// editor's state and those controls.
#include "taskeditor/ui/TaskFrm.h"

#include "foundation/display/ScheduleDisplay.h"
#include "foundation/stored/QuotaText.h"
#include "foundation/stored/TaskTexts.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"
#include "ui/ProgressAlert.h"
#include "ui/VolumeBindFram.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Builders of named controls: every control carries its name, so that
// translation, tests and the later page checks find it.
template <typename W>
W *named(W *w, const char *name)
{
    // Returns the widget it was given, so creating, naming and storing a control fit in one
    // expression.
    w->setObjectName(QLatin1String(name));
    return w;
}
// The captions are UTF-8 literals with Cyrillic text, hence fromUtf8; the bracketed number goes to
// Tr together with the text.
QCheckBox *check(QWidget *p, const char *name, const char *caption)
{
    return named(new QCheckBox(Tr(QString::fromUtf8(caption)), p), name);
}
QRadioButton *radio(QWidget *p, const char *name, const char *caption)
{
    return named(new QRadioButton(Tr(QString::fromUtf8(caption)), p), name);
}
// The range has to be set before the value: a new QSpinBox ends at 99, so a start value of 512 set
// first would be cut down to 99 and stay there.
QSpinBox *spin(QWidget *p, const char *name, int min, int max, int value)
{
    auto *s = named(new QSpinBox(p), name);
    s->setRange(min, max);
    s->setValue(value);
    return s;
}
// The order of the items is often stored data: StateFromControls saves the current index of many
// of these boxes. Inserting or reordering items would change what already saved tasks mean, so new
// items belong at the end unless the stored codes are converted too.
QComboBox *combo(QWidget *p, const char *name, const QStringList &items)
{
    auto *c = named(new QComboBox(p), name);
    c->addItems(items);
    return c;
}
QLabel *label(QWidget *p, const char *caption) { return new QLabel(Tr(QString::fromUtf8(caption)), p); }
// Lays the widgets side by side and ends with a stretch, so they keep to the left at their own
// size instead of spreading over the row. The layout gets its owner when the caller adds it to
// another one.
QHBoxLayout *row(std::initializer_list<QWidget *> widgets)
{
    auto *r = new QHBoxLayout;
    for (QWidget *w : widgets)
        r->addWidget(w);
    r->addStretch(1);
    return r;
}
// Lets a translated sentence stand inside another one, for example in brackets after a caption;
// the first letter alone changes.
QString lowerFirst(const QString &s) { return s.isEmpty() ? s : s.left(1).toLower() + s.mid(1); }
// The counterpart, for a translated phrase that is written for the middle of a sentence and here
// begins a caption.
QString upperFirst(const QString &s) { return s.isEmpty() ? s : s.left(1).toUpper() + s.mid(1); }

// Shared by the e-mail, screen and system event lists. The index is what gets stored for all
// three, so 0 stands for no notice, 1 for any outcome, 2 for errors and 3 for errors or warnings.
QStringList noticeItems()
{
    return {Tr(QStringLiteral("[516]Не уведомлять")), Tr(QStringLiteral("[634]Уведомлять в любом случае")),
            Tr(QStringLiteral("[796]Уведомлять только в случае ошибок")),
            Tr(QStringLiteral("[636]Уведомлять в случае ошибок/предупреждений"))};
}

// Shows a schedule in words. The code is first packed into its stored text form, with main telling
// the full schedule from the one for the smaller copies; an empty result means that no schedule is
// set and gives the placeholder.
QString scheduleText(const TScheduleCode &code, bool main)
{
    const QString text = PackScheduleCode(code, main);
    return text.isEmpty() ? Tr(QStringLiteral("[36]<не задано>")) : GetRaspisString_Display(text);
}

} // namespace

// Makes an empty page with a bold title label and registers it twice: in the stack that shows it
// and under its name in pages_. The stack owns the page, so pages_ holds plain pointers. The
// title's text is not set here; its label can be found as the page name followed by "_Title".
QWidget *TTaskForm::newPage(const QString &name)
{
    auto *page = new QWidget(JvPageList);
    page->setObjectName(name);
    page->setProperty("tag", 0);
    // buildPages casts each page's layout back to QVBoxLayout, so this type cannot change without
    // changing those casts.
    auto *layout = new QVBoxLayout(page);
    auto *title = new QLabel(page);
    title->setObjectName(name + QStringLiteral("_Title"));
    QFont f = title->font();
    f.setBold(true);
    // The title is a fifth larger than the normal text: a 10-point font becomes 12 points.
    f.setPointSizeF(f.pointSizeF() * 1.2);
    title->setFont(f);
    layout->addWidget(title);
    JvPageList->addWidget(page);
    pages_.insert(name, page);
    return page;
}

// Creates the controls of all pages, and has to run before anything that connects, fills or reads
// them. The start values given here are more than decoration: ControlsFromState leaves some number
// fields and the old-copy settings untouched when the task stores nothing for them, and then these
// values are what the user sees.
void TTaskForm::buildPages()
{
    // Task name, comment and group.
    QWidget *p = newPage(kPageTaskName);
    auto *l = static_cast<QVBoxLayout *>(p->layout());
    edName = named(new QLineEdit(p), "edName");
    edName->setMaxLength(kMaxTaskNameLength);
    edComment = named(new QPlainTextEdit(p), "edComment");
    lblGroups = named(label(p, "[9643]Группа"), "lblGroups");
    // Starts empty. ControlsFromState looks for the group by the data of the entries, so they have
    // to be filled in before it runs.
    cbGroups = named(new QComboBox(p), "cbGroups");
    l->addWidget(label(p, "[66]Наименование задания"));
    l->addWidget(edName);
    l->addWidget(label(p, "[9644]Комментарий"));
    l->addWidget(edComment);
    l->addLayout(row({lblGroups, cbGroups}));
    l->addStretch(1);

    // Group name and the free tasks of a new group.
    p = newPage(kPageGroupName);
    l = static_cast<QVBoxLayout *>(p->layout());
    edGroupName = named(new QLineEdit(p), "edGroupName");
    // Group and task names have separate fields with separate length limits; StateFromControls
    // reads the one that fits the kind of row being edited.
    edGroupName->setMaxLength(kMaxGroupNameLength);
    lblFreeTasks = named(new QLabel(Tr(QStringLiteral("[11]Выберите задания, которые нужно поместить в новую группу:")), p),
                         "lblFreeTasks");
    vtFreeTasks = named(new QTreeWidget(p), "vtFreeTasks");
    vtFreeTasks->setHeaderLabels({Tr(QStringLiteral("[66]Наименование задания"))});
    vtFreeTasks->setRootIsDecorated(false);
    l->addWidget(label(p, "[963]Наименование группы"));
    l->addWidget(edGroupName);
    l->addWidget(lblFreeTasks);
    l->addWidget(vtFreeTasks, 1);

    // Backup type.
    p = newPage(kPageBackupType);
    l = static_cast<QVBoxLayout *>(p->layout());
    rbCopies = radio(p, "rbCopies", "[914]Создание резервных копий");
    rbFull = radio(p, "rbFull", "[969]Полный (Full)");
    rbDiff = radio(p, "rbDiff", "[970]Разностный (Differential)");
    rbInc = radio(p, "rbInc", "[971]Добавочный (Incremental)");
    rbSync = radio(p, "rbSync", "[972]Синхронизация (Update)");
    // The five buttons share one parent, and Qt would let just one of them be ticked at a time.
    // Two groups keep the questions apart: ticking rbSync releases rbCopies but leaves, say,
    // rbDiff ticked, so the kind of copy is still there when the user goes back to rbCopies.
    auto *copyKinds = new QButtonGroup(p);
    for (QRadioButton *rb : {rbFull, rbDiff, rbInc})
        copyKinds->addButton(rb);
    auto *modes = new QButtonGroup(p);
    modes->addButton(rbCopies);
    modes->addButton(rbSync);
    chkAlwaysCreateFull = check(p, "chkAlwaysCreateFull", "[1121]Создавать копию, даже если ни одного файла не изменилось");
    lblQuotaSmall = label(p, "[32]Количество разностных копий между полными");
    spQuotaSmall = spin(p, "spQuotaSmall", 1, 1000, 8);
    chkDeleteSmallAfterFull = check(p, "chkDeleteSmallAfterFull", "[878]Удалять разностные копии после успешного создания полной");
    l->addWidget(rbCopies);
    // The casts give the mixed list one element type. The label of spaces in front of each control
    // indents the choices that belong to rbCopies.
    for (QWidget *w : {static_cast<QWidget *>(rbFull), static_cast<QWidget *>(chkAlwaysCreateFull),
                       static_cast<QWidget *>(rbDiff), static_cast<QWidget *>(rbInc)})
        l->addLayout(row({new QLabel(QStringLiteral("    "), p), w}));
    // Twice the indent, because these two settings belong to the differential and incremental
    // copies above them.
    l->addLayout(row({new QLabel(QStringLiteral("        "), p), lblQuotaSmall, spQuotaSmall}));
    l->addLayout(row({new QLabel(QStringLiteral("        "), p), chkDeleteSmallAfterFull}));
    l->addWidget(rbSync);
    l->addStretch(1);

    // Sources.
    p = newPage(kPageSourceData);
    l = static_cast<QVBoxLayout *>(p->layout());
    vtSourceData = named(new QTreeWidget(p), "vtSourceData");
    vtSourceData->setHeaderLabels({Tr(QStringLiteral("[863]Полный путь")), Tr(QStringLiteral("[243]Фильтры файлов"))});
    vtSourceData->setRootIsDecorated(false);
    // Several sources can be selected at once with Ctrl or Shift, so code working on the selection
    // has to expect more than one row.
    vtSourceData->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The list shows no menu by itself; it sends customContextMenuRequested, and whoever handles
    // that opens one.
    vtSourceData->setContextMenuPolicy(Qt::CustomContextMenu);
    btnAddSource = named(new QPushButton(Tr(QStringLiteral("[26]Добавить")), p), "btnAddSource");
    btnEditSource = named(new QPushButton(Tr(QStringLiteral("[928]Изменить...")), p), "btnEditSource");
    btnDeleteSource = named(new QPushButton(Tr(QStringLiteral("[23]Удалить")), p), "btnDeleteSource");
    auto *buttons = new QVBoxLayout;
    for (QPushButton *b : {btnAddSource, btnEditSource, btnDeleteSource})
        buttons->addWidget(b);
    buttons->addStretch(1);
    auto *listRow = new QHBoxLayout;
    // The stretch factor gives all spare width to the list, while the buttons beside it keep their
    // own width.
    listRow->addWidget(vtSourceData, 1);
    listRow->addLayout(buttons);
    l->addLayout(listRow, 1);
    // The hint quotes the captions from the buttons themselves, so the two agree in every
    // language. The buttons therefore have to exist before this line.
    lblSourceHint = named(new QLabel(Format(Tr(QStringLiteral("[507]Чтобы добавить файлы и папки в задание, нажмите \"%s\", чтобы изменить свойства выбранного объекта - \"%s\".")),
                                            btnAddSource->text(), btnEditSource->text()),
                                     p),
                          "lblSourceHint");
    lblSourceHint->setWordWrap(true);
    l->addWidget(lblSourceHint);
    // A frame of its own around the connection box and its button, so that both can be shown or
    // hidden together.
    pnlSourceConnection = named(new QFrame(p), "pnlSourceConnection");
    cbSourceConnection = named(new QComboBox(pnlSourceConnection), "cbSourceConnection");
    btnEditSourceConnection = named(new QPushButton(Tr(QStringLiteral("[928]Изменить...")), pnlSourceConnection),
                                    "btnEditSourceConnection");
    auto *connRow = new QHBoxLayout(pnlSourceConnection);
    connRow->setContentsMargins(0, 0, 0, 0);
    connRow->addWidget(cbSourceConnection, 1);
    connRow->addWidget(btnEditSourceConnection);
    l->addWidget(pnlSourceConnection);
    chkFollowSymLink = check(p, "chkFollowSymLink", "[555]Переходить по символическим ссылкам");
    chkShadowCopy = check(p, "chkShadowCopy", "");
    chkDeleteSourceFiles = check(p, "chkDeleteSourceFiles", "[1181]Удалять исходные файлы после выполнения задания");
    // The index is stored as the algorithm: 0 deletes just the files that were copied, 1 deletes
    // the whole contents of the source folders once all files were copied.
    cbDeleteSourceAlgorithm =
        combo(p, "cbDeleteSourceAlgorithm",
              {Tr(QStringLiteral("[1182]Удалять только те исходные файлы, которые успешно скопировались")),
               Tr(QStringLiteral("[1183]Удалять целиком содержимое исходных папок, если все файлы скопировались"))});
    chkDeleteSelfFolder = check(p, "chkDeleteSelfFolder", "[1184]Удалять папки, указанные в задании, если они остались пустые");
    chkDeleteEmptyFolders = check(p, "chkDeleteEmptyFolders", "[164]Удалять пустые папки, оставшиеся после удаления файлов");
    chkMoveToRecycle = check(p, "chkMoveToRecycle", "[1185]Перемещать в корзину рабочего стола (если возможно)");
    for (QWidget *w : {static_cast<QWidget *>(chkFollowSymLink), static_cast<QWidget *>(chkShadowCopy),
                       static_cast<QWidget *>(chkDeleteSourceFiles), static_cast<QWidget *>(cbDeleteSourceAlgorithm),
                       static_cast<QWidget *>(chkDeleteSelfFolder), static_cast<QWidget *>(chkDeleteEmptyFolders),
                       static_cast<QWidget *>(chkMoveToRecycle)})
        l->addWidget(w);

    // Archive.
    p = newPage(kPageArchive);
    l = static_cast<QVBoxLayout *>(p->layout());
    rbPlainCopy = radio(p, "rbPlainCopy", "[9646]Без архивирования");
    rbZip = named(new QRadioButton(QStringLiteral("ZIP"), p), "rbZip");
    rb7z = named(new QRadioButton(QStringLiteral("7z"), p), "rb7z");
    // Plain copy, ZIP and 7z exclude one another as a group of their own, apart from the
    // one-archive or split choice further down on the same page.
    auto *archiveKinds = new QButtonGroup(p);
    for (QRadioButton *rb : {rbPlainCopy, rbZip, rb7z})
        archiveKinds->addButton(rb);
    // Each compression level is its number and its name.
    const QString none = Tr(QStringLiteral("[10100]Без сжатия")), fastest = Tr(QStringLiteral("[10101]Самое быстрое")),
                  fast = Tr(QStringLiteral("[10102]Быстрое")), normal = Tr(QStringLiteral("[10103]Нормальное")),
                  maximum = Tr(QStringLiteral("[10104]Максимальное")), ultra = Tr(QStringLiteral("[10105]Ультра"));
    // The stored level is the position in this list, not the number in the caption. "9 - " stands
    // at position 3 here, and position 3 is what StateFromControls saves.
    cbZipLevel = combo(p, "cbZipLevel", {QStringLiteral("0 - ") + none, QStringLiteral("1 - ") + fastest,
                                         QStringLiteral("4 - ") + fast, QStringLiteral("9 - ") + maximum});
    // The same rule with a longer list: "5 - " is position 3 and "9 - " is position 5. A stored
    // level therefore means something only together with the archive kind, which is why
    // ControlsFromState gives it to the box of that kind and the default to the other.
    cb7zLevel = combo(p, "cb7zLevel", {QStringLiteral("0 - ") + none, QStringLiteral("1 - ") + fastest, QStringLiteral("3 - ") + fast,
                                       QStringLiteral("5 - ") + normal, QStringLiteral("7 - ") + maximum, QStringLiteral("9 - ") + ultra});
    // Method names are not translated, and their position is what is stored.
    cb7zMethod = combo(p, "cb7zMethod", {QStringLiteral("Copy"), QStringLiteral("LZMA2"), QStringLiteral("BZip2"),
                                         QStringLiteral("PPMd"), QStringLiteral("Deflate"), QStringLiteral("Deflate64")});
    chkZipEncrypt = check(p, "chkZipEncrypt", "[171]Шифрование");
    edZipPassword = named(new QLineEdit(p), "edZipPassword");
    edZipPassword->setEchoMode(QLineEdit::Password);
    // Stored by position as well. When no password is set, StateFromControls saves the standard
    // method whatever is chosen here.
    cbZipEncryptMethod = combo(p, "cbZipEncryptMethod", {QStringLiteral("pkZip Standard"), QStringLiteral("128-bit  AES (strong)"),
                                                         QStringLiteral("192-bit  AES"), QStringLiteral("256-bit  AES (stronger)")});
    // These two are in no button group. Qt makes ungrouped buttons with the same parent exclude
    // each other, which works here because the other three on the page have been put in a group.
    rbOneArchive = radio(p, "rbOneArchive", "[398]Не разделять архивы");
    rbSplitArchive = radio(p, "rbSplitArchive", "[399]Разделять архив на тома по");
    // Starts at 1 because a stored volume size of 0 means that the archive is not split.
    spVolumeSize = spin(p, "spVolumeSize", 1, 99999, 30);
    edDoNotCompress = named(new QLineEdit(p), "edDoNotCompress");
    edDoNotCompress->setMaxLength(kMaxRecipientsLength);
    // Both formats have an integrity box with the same caption, so the text is put together once:
    // the option followed by the remark about time in brackets, its first letter made small.
    const QString integrity = Tr(QStringLiteral("[354]Проверять целостность файлов внутри архива")) + QStringLiteral(" (")
                              + lowerFirst(Tr(QStringLiteral("[770]Это может занять некоторое время"))) + QLatin1Char(')');
    chkZipIntegrity = named(new QCheckBox(integrity, p), "chkZipIntegrity");
    chk7zIntegrity = named(new QCheckBox(integrity, p), "chk7zIntegrity");
    chk7zEncrypt = check(p, "chk7zEncrypt", "[171]Шифрование");
    ed7zPassword = named(new QLineEdit(p), "ed7zPassword");
    ed7zPassword->setEchoMode(QLineEdit::Password);
    chkEncryptFileNames = check(p, "chkEncryptFileNames", "[827]Шифровать имена файлов");
    // Opens at the upper end of its range, 4 threads.
    sp7zThreads = spin(p, "sp7zThreads", 1, 4, 4);
    // Each format's rows follow its own button, so options of ZIP and 7z with the same caption can
    // be told apart by their place.
    l->addWidget(rbPlainCopy);
    l->addLayout(row({rbZip, cbZipLevel}));
    l->addLayout(row({chkZipEncrypt, edZipPassword, cbZipEncryptMethod}));
    l->addLayout(row({rbOneArchive, rbSplitArchive, spVolumeSize}));
    l->addWidget(edDoNotCompress);
    l->addWidget(chkZipIntegrity);
    l->addLayout(row({rb7z, cb7zLevel, cb7zMethod, sp7zThreads}));
    l->addLayout(row({chk7zEncrypt, ed7zPassword, chkEncryptFileNames}));
    l->addWidget(chk7zIntegrity);
    l->addStretch(1);

    // Destinations (the list and the synchronisation folder are filled by their own page code).
    p = newPage(kPageStorages);
    l = static_cast<QVBoxLayout *>(p->layout());
    edUpdatePath = named(new QLineEdit(p), "edUpdatePath");
    // Read-only to begin with, as there is no folder yet; ShowUpdatePath opens the field once a
    // local folder is chosen.
    edUpdatePath->setReadOnly(true);
    btnSelectUpdatePath = named(new QPushButton(Tr(QStringLiteral("[57]Выбрать")), p), "btnSelectUpdatePath");
    vtStorages = named(new QTreeWidget(p), "vtStorages");
    // The columns have to keep this order: FillStorageList passes folder, access and free space in
    // it, and a finished measurement writes to column 2.
    vtStorages->setHeaderLabels({Tr(QStringLiteral("[405]Папка")), Tr(QStringLiteral("[217]Параметры доступа")),
                                 Tr(QStringLiteral("[822]Свободно"))});
    vtStorages->setRootIsDecorated(false);
    // Stored by position as the replace rule: 0 skips the file, 1 overwrites it, 2 renames the
    // previous file by version number, 3 renames it by modification date.
    cbSyncReplace = combo(p, "cbSyncReplace",
                          {Tr(QStringLiteral("[33]Ничего не делать")) + QStringLiteral(" (")
                               + Tr(QStringLiteral("[79]Пропустить")).toLower() + QLatin1Char(')'),
                           Tr(QStringLiteral("[728]Перезаписать")),
                           Tr(QStringLiteral("[730]Переименовывать предыдущий файл по номеру версии")),
                           Tr(QStringLiteral("[735]Переименовывать предыдущий файл по дате модификации"))});
    cbSyncReplaceTemplate = combo(p, "cbSyncReplaceTemplate", SyncDateTemplates());
    // ControlsFromState falls back to the same entry 1 when the stored template is not in the
    // list.
    cbSyncReplaceTemplate->setCurrentIndex(1);
    cbSyncDelete = combo(p, "cbSyncDelete", {Tr(QStringLiteral("[137]Не удалять")), Tr(QStringLiteral("[707]Удалять")),
                                             Tr(QStringLiteral("[1185]Перемещать в корзину рабочего стола (если возможно)"))});
    spSyncCountMax = spin(p, "spSyncCountMax", 1, 100, 10);
    // Both naming fields start as plain line edits. bindNaming later makes them the edit lines of
    // two combo boxes, so they have to exist by then; reading or setting their text afterwards
    // reads or sets the text of the box.
    edTemplateNaming = named(new QLineEdit(p), "edTemplateNaming");
    edTemplateNaming->setMaxLength(kMaxTemplateNamingLength);
    edAppendToTemplateNaming = named(new QLineEdit(p), "edAppendToTemplateNaming");
    chkArchToTempFirst = check(p, "chkArchToTempFirst",
                               "[1175]Сначала архивировать файлы во временной папке, затем переместить архив в папку назначения");
    chkDeleteOld = check(p, "chkDeleteOld", "[812]Удалять старые полные копии автоматически");
    // The start values of the old-copy settings from here on are the defaults of a task that
    // stores no quota text: delete old copies, decide the moment automatically, keep the last 10.
    // ControlsFromState changes them just when such a text is present.
    chkDeleteOld->setChecked(true);
    cbQuotaAlg = combo(p, "cbQuotaAlg", {Tr(QStringLiteral("[847]Перед выполнением задания")),
                                         upperFirst(Tr(QStringLiteral("[743]после выполнения задания"))),
                                         Tr(QStringLiteral("[850]Определять автоматически"))});
    // Position 2 is the automatic choice. It is stored as 3, since the saved number counts from 1.
    cbQuotaAlg->setCurrentIndex(2);
    chkQuotaCount = check(p, "chkQuotaCount", "[814]Оставлять только последние");
    chkQuotaCount->setChecked(true);
    // Together with the period and the size this is one of three limits; each has a tick box of
    // its own, and all three numbers are saved even when their box is not ticked.
    spQuotaCount = spin(p, "spQuotaCount", 1, 999, 10);
    chkQuotaPeriod = check(p, "chkQuotaPeriod", "[820]Оставлять последние копии за период");
    spQuotaPeriod = spin(p, "spQuotaPeriod", 1, 9999, 30);
    chkQuotaSize = check(p, "chkQuotaSize", "[821]Ограничить общий объем резервных копий");
    spQuotaSize = spin(p, "spQuotaSize", 1, 99999, 2);
    chkDiskSpaceWarning = check(p, "chkDiskSpaceWarning", "[805]Предупреждать, если на дисках осталось места менее");
    spDiskSpaceWarning = spin(p, "spDiskSpaceWarning", 1, 200000, 512);
    // The synchronisation sub-page: its one folder with the access label, the replace and delete rules.
    pnlStoragesSync = named(new QWidget(p), "pnlStoragesSync");
    btnClearUpdatePath = named(new QPushButton(Tr(QStringLiteral("[768]Очистить")), p), "btnClearUpdatePath");
    lblUpdatePathAccess = named(new QLabel(p), "lblUpdatePathAccess");
    // The controls were made with the page as parent. Adding them to this panel's layout moves
    // them under the panel, so showing or hiding the panel takes all of them along.
    auto *sync = new QVBoxLayout(pnlStoragesSync);
    sync->setContentsMargins(0, 0, 0, 0);
    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(edUpdatePath, 1);
    pathRow->addWidget(btnSelectUpdatePath);
    pathRow->addWidget(btnClearUpdatePath);
    sync->addLayout(pathRow);
    sync->addWidget(lblUpdatePathAccess);
    sync->addLayout(row({cbSyncReplace, cbSyncReplaceTemplate}));
    sync->addLayout(row({cbSyncDelete, spSyncCountMax}));
    // The backup sub-page: the destination list with its buttons, naming, the temporary folder, old copies.
    pnlStoragesBackup = named(new QWidget(p), "pnlStoragesBackup");
    lblStorages = label(p, "[891]Укажите одну или несколько папок для сохранения резервных копий. "
                           "Первая папка является основной, остальные - для дублирования.");
    // Without wrapping, this long sentence would set the least width of the whole window.
    lblStorages->setWordWrap(true);
    btnAddStorage = named(new QPushButton(Tr(QStringLiteral("[26]Добавить")), p), "btnAddStorage");
    btnEditStorage = named(new QPushButton(Tr(QStringLiteral("[928]Изменить...")), p), "btnEditStorage");
    btnDeleteStorage = named(new QPushButton(Tr(QStringLiteral("[23]Удалить")), p), "btnDeleteStorage");
    btnStorageUp = named(new QPushButton(Tr(QStringLiteral("[837]Переместить выше")), p), "btnStorageUp");
    btnStorageDown = named(new QPushButton(Tr(QStringLiteral("[838]Переместить ниже")), p), "btnStorageDown");
    auto *backup = new QVBoxLayout(pnlStoragesBackup);
    backup->setContentsMargins(0, 0, 0, 0);
    backup->addWidget(lblStorages);
    auto *storageRow = new QHBoxLayout;
    storageRow->addWidget(vtStorages, 1);
    auto *listButtons = new QVBoxLayout;
    // The buttons stand in the order add, edit, delete, up, down, followed by a stretch that holds
    // them at the top beside the list.
    for (QPushButton *b : {btnAddStorage, btnEditStorage, btnDeleteStorage, btnStorageUp, btnStorageDown})
        listButtons->addWidget(b);
    listButtons->addStretch(1);
    storageRow->addLayout(listButtons);
    backup->addLayout(storageRow);
    // bindNaming finds this row by edTemplateNaming, takes it out and puts the naming panel in its
    // place, so that field has to stay in a row of this layout.
    backup->addLayout(row({edTemplateNaming, edAppendToTemplateNaming}));
    backup->addWidget(chkArchToTempFirst);
    backup->addLayout(row({chkDeleteOld, cbQuotaAlg}));
    backup->addLayout(row({chkQuotaCount, spQuotaCount, chkQuotaPeriod, spQuotaPeriod, chkQuotaSize, spQuotaSize}));
    // Both sub-pages lie in the same layout, one under the other. JvPageStoragesShow calls
    // showStoragePanels on each visit to fit them to the chosen type.
    l->addWidget(pnlStoragesSync);
    l->addWidget(pnlStoragesBackup);
    // The options of both kinds of task follow the sub-page shown.
    l->addLayout(row({chkDiskSpaceWarning, spDiskSpaceWarning}));
    l->addStretch(1);

    // Run conditions.
    p = newPage(kPageCond);
    l = static_cast<QVBoxLayout *>(p->layout());
    chkCondFile = check(p, "chkCondFile", "[419] Выполнять задание, если ... ");
    // Stored as position plus 1: a folder is 1 and a file is 2.
    cbCondObjectType = combo(p, "cbCondObjectType", {Tr(QStringLiteral("[405]Папка")), Tr(QStringLiteral("[425]Файл"))});
    edCondPath = named(new QLineEdit(p), "edCondPath");
    btnCondPath = named(new QPushButton(QStringLiteral("..."), p), "btnCondPath");
    // The position doubles as the answer to "has to exist": 0 is no and 1 is yes. The list for a
    // running application below follows the same pattern.
    cbCondExists = combo(p, "cbCondExists", {Tr(QStringLiteral("[680]не существует")), Tr(QStringLiteral("[679]существует"))});
    frCondVolume = named(new TVolumeBindFrame(p), "frCondVolume");
    // The frame is given the path field before the connection is made, so no change signal can
    // reach it while it has none.
    frCondVolume->edPath = edCondPath;
    connect(edCondPath, &QLineEdit::textChanged, frCondVolume, &TVolumeBindFrame::SetVolumeBindControls);
    chkCondHost = check(p, "chkCondHost", "[420] Выполнять задание, если доступна машина (Ping)");
    lblCondHost = named(label(p, "[9648]Имя или адрес машины:"), "lblCondHost");
    edCondHost = named(new QLineEdit(p), "edCondHost");
    // The form itself sees this field's events first, through its eventFilter.
    edCondHost->installEventFilter(this);
    lblCondPackets = named(label(p, "[9820]Пакетов:"), "lblCondPackets");
    spCondPackets = spin(p, "spCondPackets", 1, 50, 4);
    lblCondTimeout = named(label(p, "[9821]Таймаут, сек:"), "lblCondTimeout");
    spCondTimeout = spin(p, "spCondTimeout", 1, 200, 10);
    btnTestHost = named(new QPushButton(Tr(QStringLiteral("[456]Проверить")), p), "btnTestHost");
    lblHostWait = named(new QLabel(Tr(QStringLiteral("[80]Пожалуйста, подождите ...")), p), "lblHostWait");
    // Hidden until a host test is under way, so the row does not show a waiting text from the
    // start.
    lblHostWait->hide();
    chkCondApp = check(p, "chkCondApp", "[422] Выполнять задание, если приложение (процесс)");
    edCondApp = named(new QLineEdit(p), "edCondApp");
    btnCondApp = named(new QPushButton(QStringLiteral("..."), p), "btnCondApp");
    cbCondRunning = combo(p, "cbCondRunning", {Tr(QStringLiteral("[423]не запущено")), Tr(QStringLiteral("[424]запущено"))});
    chkCondBattery = check(p, "chkCondBattery", "[917]Выполнять задание, если уровень заряда батареи ноутбука не менее");
    // Starts at 0, so a minimum of no charge at all can be chosen, and ends at 99, since 100
    // percent would hold back the task until the battery is full.
    spBattery = spin(p, "spBattery", 0, 99, 30);
    lblBatteryPercent = named(new QLabel(QStringLiteral("%"), p), "lblBatteryPercent");
    l->addLayout(row({chkCondFile, cbCondObjectType, cbCondExists}));
    // The path gets a row of its own in which it takes the spare width, as paths are long.
    auto *condPathRow = new QHBoxLayout;
    condPathRow->addWidget(edCondPath, 1);
    condPathRow->addWidget(btnCondPath);
    l->addLayout(condPathRow);
    l->addWidget(frCondVolume);
    l->addWidget(chkCondHost);
    l->addLayout(row({lblCondHost, edCondHost, lblCondPackets, spCondPackets, lblCondTimeout, spCondTimeout, btnTestHost,
                      lblHostWait}));
    l->addLayout(row({chkCondApp, edCondApp, btnCondApp, cbCondRunning}));
    l->addLayout(row({chkCondBattery, spBattery, lblBatteryPercent}));
    l->addStretch(1);

    // External programs.
    p = newPage(kPageExternalApp);
    l = static_cast<QVBoxLayout *>(p->layout());
    // These words are saved as text and looked up by text when a task is loaded, so they are not
    // passed through Tr; a translated word would not be found again.
    const QStringList states{QStringLiteral("NORMAL"), QStringLiteral("MINIMIZED"), QStringLiteral("HIDE")};
    // Builds the same box of controls twice, for the program run before the task and the one run
    // after it. Object names end in 1 or 2 to keep the two apart. Page and layout are captured by
    // reference, so it has to be called while p and l still stand for this page.
    const auto program = [&](TProgramControls &c, bool before) {
        const QString prefix = before ? QStringLiteral("1") : QStringLiteral("2");
        auto *box = new QGroupBox(p);
        auto *bl = new QVBoxLayout(box);
        c.chkExecute = named(new QCheckBox(Tr(before ? QStringLiteral("[441] Запустить перед выполнением задания")
                                                     : QStringLiteral("[444] Запустить после выполнения задания ")),
                                           box),
                             before ? "chkExecute1" : "chkExecute2");
        c.lblCommandLine = label(box, "[9822]Командная строка:");
        c.edCommandLine = new QLineEdit(box);
        c.edCommandLine->setObjectName(QStringLiteral("edCommandLine") + prefix);
        c.btnCommandLine = new QPushButton(QStringLiteral("..."), box);
        c.btnCommandLine->setObjectName(QStringLiteral("btnCommandLine") + prefix);
        c.lblRunAs = label(box, "[1230]Запустить под");
        c.lblUser = label(box, "[9823]Пользователь:");
        c.lblPassword = label(box, "[9824]Пароль:");
        c.lblWaitSeconds = label(box, "[9825]сек.");
        c.lblPauseSeconds = label(box, "[9825]сек.");
        c.rbCurrentUser = new QRadioButton(Tr(QStringLiteral("[1231]Текущим пользователем")), box);
        c.rbCurrentUser->setObjectName(QStringLiteral("rbCurrentUser") + prefix);
        c.rbOtherUser = new QRadioButton(Tr(QStringLiteral("[1233]Учетной записью")), box);
        c.rbOtherUser->setObjectName(QStringLiteral("rbOtherUser") + prefix);
        c.edUser = new QLineEdit(box);
        c.edUser->setObjectName(QStringLiteral("edUser") + prefix);
        c.edUser->setPlaceholderText(Tr(QStringLiteral("[1234]Например, Domain\\Username")));
        // The placeholder disappears once something is typed; the tooltip keeps the example of a
        // domain account within reach.
        c.edUser->setToolTip(c.edUser->placeholderText());
        c.edPassword = new QLineEdit(box);
        c.edPassword->setObjectName(QStringLiteral("edPassword") + prefix);
        c.edPassword->setEchoMode(QLineEdit::Password);
        c.rbWaitEnd = new QRadioButton(Tr(QStringLiteral("[438]Ожидать завершения работы внешнего приложения")), box);
        c.rbWaitMax = new QRadioButton(Tr(QStringLiteral("[439]Ожидать завершения не более чем")), box);
        c.rbNoWait = new QRadioButton(Tr(QStringLiteral("[184]Не ожидать завершения работы внешнего приложения")), box);
        c.spWaitMax = new QSpinBox(box);
        // Starts at 1 because the saved number has two special meanings: 0 waits until the program
        // ends, and a negative value does not wait at all.
        c.spWaitMax->setRange(1, 65000);
        c.spWaitMax->setValue(30);
        c.chkPause = new QCheckBox(Tr(before ? QStringLiteral("[437]Пауза после завершения внешнего приложения")
                                             : QStringLiteral("[443]Пауза перед запуском внешнего приложения")),
                                   box);
        c.spPause = new QSpinBox(box);
        // Starts at 1 for a similar reason: a saved pause of 0 means no pause, which is what the
        // tick box says.
        c.spPause->setRange(1, 65000);
        c.spPause->setValue(10);
        c.cbWindowState = new QComboBox(box);
        c.cbWindowState->setObjectName(QStringLiteral("cbWindowState") + prefix);
        c.cbWindowState->addItems(states);
        // All five radio buttons share the box as parent. Without two groups, choosing how long to
        // wait would release the choice of account.
        auto *accounts = new QButtonGroup(box);
        accounts->addButton(c.rbCurrentUser);
        accounts->addButton(c.rbOtherUser);
        auto *waits = new QButtonGroup(box);
        for (QRadioButton *rb : {c.rbWaitEnd, c.rbWaitMax, c.rbNoWait})
            waits->addButton(rb);
        bl->addWidget(c.chkExecute);
        auto *commandRow = new QHBoxLayout;
        commandRow->addWidget(c.lblCommandLine);
        commandRow->addWidget(c.edCommandLine, 1);
        commandRow->addWidget(c.btnCommandLine);
        bl->addLayout(commandRow);
        bl->addLayout(row({c.lblRunAs, c.rbCurrentUser, c.rbOtherUser}));
        bl->addLayout(row({c.lblUser, c.edUser, c.lblPassword, c.edPassword}));
        // One wait choice a row: side by side they would make the window wider than most screens.
        bl->addWidget(c.rbWaitEnd);
        bl->addLayout(row({c.rbWaitMax, c.spWaitMax, c.lblWaitSeconds}));
        bl->addWidget(c.rbNoWait);
        bl->addLayout(row({c.chkPause, c.spPause, c.lblPauseSeconds, c.cbWindowState}));
        // A program that runs first can still stop the task by failing or by its exit code, so
        // these controls exist for it alone. For the other program the pointers have to stay null:
        // loading and saving test chkBreakIfNoExecute to see whether the set is there.
        if (before) {
            c.chkBreakIfNoExecute = named(new QCheckBox(Tr(QStringLiteral("[440]Не выполнять задание, если запуск внешего приложения не удался")), box),
                                          "chkBreakIfNoExecute");
            c.chkBreakIfExitCode = named(new QCheckBox(Tr(QStringLiteral("[587]Не выполнять задание, если внешее приложение вернуло код")), box),
                                         "chkBreakIfExitCode");
            // The operator is stored by position: 0 greater, 1 less, 2 equal, 3 not equal.
            c.cbExitOperator = combo(box, "cbExitOperator", {QStringLiteral(">"), QStringLiteral("<"), QStringLiteral("="), QStringLiteral("<>")});
            // Exit codes may be negative, so the range runs equally far to both sides of 0.
            c.spExitCode = spin(box, "spExitCode", -65535, 65535, 0);
            bl->addWidget(c.chkBreakIfNoExecute);
            bl->addLayout(row({c.chkBreakIfExitCode, c.cbExitOperator, c.spExitCode}));
        }
        l->addWidget(box);
    };
    program(Before, true);
    program(After, false);
    l->addStretch(1);

    // Schedule.
    p = newPage(kPageSchedule);
    l = static_cast<QVBoxLayout *>(p->layout());
    rbSchedule = radio(p, "rbSchedule", "[985]Включено");
    // The caption joins two translations, a phrase with its first letter made capital and the
    // remark that a manual start is possible, in brackets. With rbSchedule it forms a pair that
    // excludes each other through the common parent.
    rbNoSchedule = named(new QRadioButton(upperFirst(Tr(QStringLiteral("[245]отключено"))) + QStringLiteral(" (")
                                              + Tr(QStringLiteral("[986]возможен запуск вручную")) + QLatin1Char(')'),
                                          p),
                         "rbNoSchedule");
    // Holds both schedules with their buttons, while the two radio buttons and the texts stay
    // outside on the page, so the panel can be switched as a whole.
    pnlSchedule = named(new QFrame(p), "pnlSchedule");
    lblScheduleTitle = named(label(pnlSchedule, "[589]Расписание"), "lblScheduleTitle");
    lblSchedule = named(new QLabel(pnlSchedule), "lblSchedule");
    lblSchedule->setWordWrap(true);
    btnEditSchedule = named(new QPushButton(Tr(QStringLiteral("[928]Изменить...")), pnlSchedule), "btnEditSchedule");
    // Has no caption of its own; the text stands in the label placed beside it.
    chkScheduleSmall = named(new QCheckBox(pnlSchedule), "chkScheduleSmall");
    lblScheduleSmallTitle = named(label(pnlSchedule, "[858]Расписание для разностных копий"), "lblScheduleSmallTitle");
    lblScheduleSmall = named(new QLabel(pnlSchedule), "lblScheduleSmall");
    lblScheduleSmall->setWordWrap(true);
    btnEditScheduleSmall = named(new QPushButton(Tr(QStringLiteral("[928]Изменить...")), pnlSchedule), "btnEditScheduleSmall");
    auto *schedulePanel = new QVBoxLayout(pnlSchedule);
    schedulePanel->addWidget(lblScheduleTitle);
    auto *mainScheduleRow = new QHBoxLayout;
    mainScheduleRow->addWidget(lblSchedule, 1);
    mainScheduleRow->addWidget(btnEditSchedule);
    schedulePanel->addLayout(mainScheduleRow);
    schedulePanel->addLayout(row({chkScheduleSmall, lblScheduleSmallTitle}));
    auto *smallScheduleRow = new QHBoxLayout;
    smallScheduleRow->addWidget(lblScheduleSmall, 1);
    smallScheduleRow->addWidget(btnEditScheduleSmall);
    schedulePanel->addLayout(smallScheduleRow);
    lblScheduleHint = named(new QLabel(p), "lblScheduleHint");
    lblScheduleHint->setWordWrap(true);
    lblScheduleLock = named(new QLabel(p), "lblScheduleLock");
    lblScheduleLock->setWordWrap(true);
    l->addWidget(lblScheduleHint);
    l->addWidget(rbSchedule);
    l->addWidget(rbNoSchedule);
    l->addWidget(pnlSchedule);
    l->addWidget(lblScheduleLock);
    l->addStretch(1);

    // Notices: one tab a way of telling, the e-mail report first.
    p = newPage(kPageNotification);
    l = static_cast<QVBoxLayout *>(p->layout());
    pcNotification = named(new QTabWidget(p), "pcNotification");
    tsEmail = named(new QWidget(pcNotification), "tsEmail");
    auto *tsScreen = named(new QWidget(pcNotification), "tsScreen");
    auto *tsSystemEvent = named(new QWidget(pcNotification), "tsSystemEvent");
    // The tabs differ in what they hold: the first has the whole mail report, the other two a
    // single list each. CheckPage brings tsEmail to the front when a mail setting fails.
    pcNotification->addTab(tsEmail, Tr(QStringLiteral("[618]Отчет по e-mail")));
    pcNotification->addTab(tsScreen, Tr(QStringLiteral("[9960]Уведомление на экране")));
    pcNotification->addTab(tsSystemEvent, Tr(QStringLiteral("[9961]Журнал событий системы")));
    l->addWidget(pcNotification, 1);

    QWidget *m = tsEmail; // the e-mail controls' parent
    cbEmailNotify = combo(m, "cbEmailNotify", noticeItems());
    grpSender = named(new QGroupBox(Tr(QStringLiteral("[9645]Отправитель")) + QStringLiteral(" (")
                                        + Format(Tr(QStringLiteral("[922]Настройки %s")), QStringLiteral("SMTP")) + QLatin1Char(')'),
                                    m),
                      "grpSender");
    // Made inside the sender group, so disabling the group disables the list and its button too.
    cbSMTP = named(new QComboBox(grpSender), "cbSMTP");
    // The form gets this list's events first, as with the host field of the run conditions.
    cbSMTP->installEventFilter(this);
    btnEditSMTP = named(new QPushButton(Tr(QStringLiteral("[928]Изменить...")), grpSender), "btnEditSMTP");
    auto *senderRow = new QHBoxLayout(grpSender);
    senderRow->addWidget(cbSMTP, 1);
    senderRow->addWidget(btnEditSMTP);
    lblSubject = named(label(m, "[9826]Тема письма:"), "lblSubject");
    edSubject = named(new QLineEdit(m), "edSubject");
    btnSubjectHelp = named(new QPushButton(QStringLiteral("?"), m), "btnSubjectHelp");
    edSubject->setMaxLength(kMaxSubjectLength);
    chkDetailed = check(m, "chkDetailed", "[458]Подробный отчет (журнал выполнения)");
    edDetailedRecipients = named(new QLineEdit(m), "edDetailedRecipients");
    chkShort = check(m, "chkShort", "[459]Краткое уведомление");
    edShortRecipients = named(new QLineEdit(m), "edShortRecipients");
    btnTestMail = named(new QPushButton(Tr(QStringLiteral("[456]Проверить")), m), "btnTestMail");
    lblSending = named(new QLabel(Tr(QStringLiteral("[513]Идет отправка сообщения.")) + QLatin1Char(' ')
                                      + Tr(QStringLiteral("[80]Пожалуйста, подождите ...")),
                                  m),
                       "lblSending");
    // Shown just while a test message is on its way.
    lblSending->hide();
    auto *mail = new QVBoxLayout(tsEmail);
    mail->addWidget(cbEmailNotify);
    mail->addWidget(grpSender);
    auto *subjectRow = new QHBoxLayout;
    subjectRow->addWidget(lblSubject);
    subjectRow->addWidget(edSubject, 1);
    subjectRow->addWidget(btnSubjectHelp);
    mail->addLayout(subjectRow);
    // The recipients take the rest of their row: addresses are long.
    for (auto [box, recipients] : {std::pair{chkDetailed, edDetailedRecipients}, std::pair{chkShort, edShortRecipients}}) {
        auto *recipientsRow = new QHBoxLayout;
        recipientsRow->addWidget(box);
        recipientsRow->addWidget(recipients, 1);
        mail->addLayout(recipientsRow);
    }
    mail->addLayout(row({btnTestMail, lblSending}));
    mail->addStretch(1);

    // Fills a tab with one list and a stretch below it, and hands back the list so that the caller
    // can keep it; the choices are the same as for mail.
    auto listTab = [](QWidget *tab, const char *name) {
        QComboBox *list = combo(tab, name, noticeItems());
        auto *lay = new QVBoxLayout(tab);
        lay->addWidget(list);
        lay->addStretch(1);
        return list;
    };
    cbScreenNotify = listTab(tsScreen, "cbScreenNotify");
    cbSystemEventNotify = listTab(tsSystemEvent, "cbSystemEventNotify");

    // Security.
    p = newPage(kPageSecurity);
    l = static_cast<QVBoxLayout *>(p->layout());
    // Stored by position: 0 does nothing, 1 reports an error and cancels, 2 warns and skips the
    // files, 3 warns and copies them. A stored value outside the list leaves no choice, which
    // StateFromControls turns into the cancelling one.
    cbEncryptedFilesAction = combo(p, "cbEncryptedFilesAction",
                                   {Tr(QStringLiteral("[33]Ничего не делать")), Tr(QStringLiteral("[9640]Сообщить об ошибке и отменить задание")),
                                    Tr(QStringLiteral("[9641]Предупредить и пропустить такие файлы")),
                                    Tr(QStringLiteral("[9642]Предупредить и скопировать такие файлы"))});
    chkArchiveExt = check(p, "chkArchiveExt", "[626]Сохранять архивы с указанным расширением");
    edArchiveExt = named(new QLineEdit(p), "edArchiveExt");
    edArchiveExt->setMaxLength(kMaxArchiveExtLength);
    btnArchiveExtHelp = named(new QPushButton(QStringLiteral("?"), p), "btnArchiveExtHelp");
    l->addLayout(row({label(p, "[10108]Зашифрованные файлы:"), cbEncryptedFilesAction}));
    l->addLayout(row({chkArchiveExt, edArchiveExt, btnArchiveExtHelp}));
    l->addStretch(1);

    // Other settings.
    p = newPage(kPageOther);
    l = static_cast<QVBoxLayout *>(p->layout());
    chkCopyNTFS = check(p, "chkCopyNTFS", "[936]Копировать права доступа и списки доступа файлов");
    chkReplaceBackup = check(p, "chkReplaceBackup", "[373]Если полная резервная копия уже существует, перезаписать ее");
    chkCheckPrevBackup = check(p, "chkCheckPrevBackup", "[899]Проверять наличие предыдущей резервной копии на диске");
    spLocalThreads = spin(p, "spLocalThreads", 1, 3, 1);
    // The object name differs from the field's name. A search by object name has to use the one
    // given here.
    spFTPThreads = spin(p, "nMaxNetCopyThreads", 1, 15, 10);
    // Position 1, the archive attribute, is saved as a yes or no; position 0 goes by the
    // modification date.
    cbArchBitControl = combo(p, "cbArchBitControl", {Tr(QStringLiteral("[1164]По дате модификации файла")),
                                                     Tr(QStringLiteral("[1165]По атрибуту \"Архивный\""))});
    spPauseAfterTask = spin(p, "spPauseAfterTask", 0, 100000, 0);
    cbPauseCondition = combo(p, "cbPauseCondition", {Tr(QStringLiteral("[692]В любом случае")), Tr(QStringLiteral("[698]В случае успеха")),
                                                     Tr(QStringLiteral("[701]В случае неудачи"))});
    chkStopGroupIfError = check(p, "chkStopGroupIfError", "[1209]Прервать выполнение группы, если это задание завершилось с ошибками");
    chkCheckFreeSpace = check(p, "chkCheckFreeSpace", "[125]Проверять свободное место на диске");
    // Starts empty like the group list: its entries carry the stored action as data and have to be
    // present before ControlsFromState looks for it.
    cbActionAfterTask = named(new QComboBox(p), "cbActionAfterTask");
    lblLocalThreads = named(label(p, "[1217]Макс.число потоков копирования между локальными/сетевыми дисками"), "lblLocalThreads");
    lblFTPThreads = named(label(p, "[1218]Макс.число потоков копирования между локальным диском и FTP/SFTP-сервером"),
                          "lblFTPThreads");
    lblActionAfterTaskWarning = named(label(p, "[91]ВНИМАНИЕ! Рекомендуется запускать это задание последним, т.к. после "
                                               "выбранного действия последующие задания могут быть не выполнены."),
                                      "lblActionAfterTaskWarning");
    lblActionAfterTaskWarning->setWordWrap(true);
    // Appears when an action other than the first entry is chosen; cbActionAfterTaskChange
    // switches it.
    lblActionAfterTaskWarning->hide();
    l->addWidget(chkCopyNTFS);
    l->addWidget(chkReplaceBackup);
    l->addWidget(chkCheckPrevBackup);
    l->addLayout(row({lblLocalThreads, spLocalThreads}));
    l->addLayout(row({lblFTPThreads, spFTPThreads}));
    l->addLayout(row({label(p, "[1163]Определять, изменился ли исходный файл"), cbArchBitControl}));
    l->addLayout(row({label(p, "[10107]Пауза после выполнения задания (сек.):"), spPauseAfterTask, cbPauseCondition}));
    l->addWidget(chkStopGroupIfError);
    l->addWidget(chkCheckFreeSpace);
    l->addLayout(row({label(p, "[10109]Действие после выполнения задания:"), cbActionAfterTask}));
    l->addWidget(lblActionAfterTaskWarning);
    l->addStretch(1);
}

// Reads the button and not the task record, because the record follows the controls only when
// StateFromControls runs. Pages that depend on the type thus react to a choice made a moment ago.
bool TTaskForm::IsSyncChosen() const { return rbSync->isChecked(); }

// Copies the loaded record into the controls, the counterpart of StateFromControls. A new setting
// needs its line in both, and both have to agree on how it is encoded, for example whether a list
// position is saved as it is or plus 1. The lists of groups, actions and window states are
// searched by value, and an unknown value shows the first entry.
void TTaskForm::ControlsFromState()
{
    const TTaskRecord &t = Editor.Task;
    edName->setText(t.name);
    // Both name fields get the name, whichever kind of row is loaded; the one that does not belong
    // to it is not read back.
    edGroupName->setText(t.name);
    edComment->setPlainText(t.comment);
    // findData gives -1 for a group that is not in the list, and max turns that into entry 0.
    cbGroups->setCurrentIndex(std::max(0, cbGroups->findData(t.parent_id)));

    rbSync->setChecked(t.BackupType == bkSync);
    // Relies on the codes from full to incremental following one another. A type of 0, not chosen
    // yet, ticks neither this button nor rbSync.
    rbCopies->setChecked(t.BackupType >= bkFull && t.BackupType <= bkIncremental);
    // Full is ticked for an unset type and for a synchronisation too, so that a kind is already
    // chosen when the user switches to backup copies. It does not alter the saved type, since the
    // kind counts only under rbCopies.
    rbFull->setChecked(t.BackupType == bkFull || t.BackupType == 0 || t.BackupType == bkSync);
    rbDiff->setChecked(t.BackupType == bkDifferential);
    rbInc->setChecked(t.BackupType == bkIncremental);
    chkAlwaysCreateFull->setChecked(t.AlwaysCreateFull);
    spQuotaSmall->setValue(t.QuotaSmall);
    chkDeleteSmallAfterFull->setChecked(t.DeleteSmallBackupsAfterFull);

    chkFollowSymLink->setChecked(t.NeedFollowSymLink);
    // The record keeps the list of disks, not a tick; a list that is not empty means that the
    // option is on.
    chkShadowCopy->setChecked(!t.SourceShadowDisks.isEmpty());
    chkDeleteSourceFiles->setChecked(t.DeleteSourceFilesSettings.Enabled);
    cbDeleteSourceAlgorithm->setCurrentIndex(t.DeleteSourceFilesSettings.Algorithm);
    chkDeleteSelfFolder->setChecked(t.DeleteSourceFilesSettings.DeleteSelfFolder);
    chkDeleteEmptyFolders->setChecked(t.DeleteSourceFilesSettings.DeleteEmptyFolders);
    chkMoveToRecycle->setChecked(t.DeleteSourceFilesSettings.MoveToRecycle);
    cbArchBitControl->setCurrentIndex(t.IsArchBitControl ? 1 : 0);

    rbPlainCopy->setChecked(t.DoArchive == akPlainCopy);
    rbZip->setChecked(t.DoArchive == akZip);
    rb7z->setChecked(t.DoArchive == ak7z);
    const TArchiveSettings &a = t.ArchiveSettings;
    // True for a plain copy as well, so the shared archive settings go to the ZIP controls unless
    // the kind is 7z.
    const bool zip = t.DoArchive != ak7z;
    // A plain copy shows the default level; the stored one counts just for a real ZIP task. The
    // two lists differ in length, so the position of one would mean something else in the other.
    cbZipLevel->setCurrentIndex(zip && t.DoArchive == akZip ? a.CompressionLevel : kDefaultZipCompressionLevel);
    cb7zLevel->setCurrentIndex(t.DoArchive == ak7z ? a.CompressionLevel : kDefault7zCompressionLevel);
    cb7zMethod->setCurrentIndex(a.CompressionMethod);
    // The record has one password for both formats. It goes to the field of the format in use and
    // the other is emptied. The tick is not stored but follows from the password: an empty one
    // means no encryption.
    chkZipEncrypt->setChecked(zip && !a.Password.isEmpty());
    edZipPassword->setText(zip ? a.Password : QString());
    chk7zEncrypt->setChecked(!zip && !a.Password.isEmpty());
    ed7zPassword->setText(zip ? QString() : a.Password);
    cbZipEncryptMethod->setCurrentIndex(a.EncryptMethod);
    // A volume size of 0 means one undivided archive. The number field then keeps its start value
    // of 30, ready for when splitting is switched on.
    rbOneArchive->setChecked(a.VolumeSize == 0);
    rbSplitArchive->setChecked(a.VolumeSize > 0);
    if (a.VolumeSize > 0)
        spVolumeSize->setValue(a.VolumeSize);
    edDoNotCompress->setText(a.DoNotCompressTypes);
    edDoNotCompress->setCursorPosition(0); // the list shows from its start
    chkZipIntegrity->setChecked(zip && a.CheckIntegrity);
    chk7zIntegrity->setChecked(!zip && a.CheckIntegrity);
    chkEncryptFileNames->setChecked(a.EncryptFileNames);
    sp7zThreads->setValue(a.Threads);

    // The bare path, without access label or placeholder; ShowUpdatePath puts up the form the user
    // is meant to see.
    edUpdatePath->setText(Editor.UpdatePath.FullPath);
    cbSyncReplace->setCurrentIndex(t.SyncRules.ReplaceKind);
    // A template that is not in the list shows entry 1, the same as the start value, so it is also
    // entry 1 that gets saved unless the user picks another.
    const int tpl = cbSyncReplaceTemplate->findText(t.SyncRules.R_template);
    cbSyncReplaceTemplate->setCurrentIndex(tpl >= 0 ? tpl : 1);
    cbSyncDelete->setCurrentIndex(t.SyncRules.Delete);
    spSyncCountMax->setValue(t.SyncRules.SyncCountMax);
    edTemplateNaming->setText(t.TemplateNaming);
    edAppendToTemplateNaming->setText(t.AppendToTemplateNaming);
    chkArchToTempFirst->setChecked(t.IsArchToTempFirst);
    // An empty text means that nothing was ever set, as for a synchronisation, whose quota text is
    // cleared on saving. The start values from buildPages then stay in place.
    if (!t.QuotaFullBackups.isEmpty()) {
        const TQuotaFullBackups q = ParseQuotaFullBackups(t.QuotaFullBackups);
        chkDeleteOld->setChecked(q.DeleteOldBackups);
        // The stored number counts from 1 and the list from 0: a stored 3 selects position 2, the
        // automatic choice.
        cbQuotaAlg->setCurrentIndex(q.Alg - 1);
        chkQuotaCount->setChecked(q.IsQuotaCount);
        spQuotaCount->setValue(q.QuotaCount);
        chkQuotaPeriod->setChecked(q.IsQuotaPeriod);
        spQuotaPeriod->setValue(q.QuotaPeriod);
        chkQuotaSize->setChecked(q.IsQuotaSize);
        spQuotaSize->setValue(q.QuotaSize);
    }
    // The warning limit is optional. Without one the box is unticked and the number field keeps
    // what it showed.
    chkDiskSpaceWarning->setChecked(t.DiskSpaceWarning.has_value());
    if (t.DiskSpaceWarning)
        spDiskSpaceWarning->setValue(*t.DiskSpaceWarning);

    const TRunConditions &c = t.Cond;
    chkCondFile->setChecked(c.FileObject.IsEnabled);
    // Type 2 is a file; any other value shows as a folder.
    cbCondObjectType->setCurrentIndex(c.FileObject.ObjectType == 2 ? 1 : 0);
    edCondPath->setText(c.FileObject.ObjectPath);
    cbCondExists->setCurrentIndex(c.FileObject.Exists ? 1 : 0);
    chkCondHost->setChecked(c.Host.IsEnabled);
    edCondHost->setText(c.Host.Host);
    spCondPackets->setValue(c.Host.Packages);
    spCondTimeout->setValue(c.Host.Timeout);
    chkCondApp->setChecked(c.App.IsEnabled);
    edCondApp->setText(c.App.App);
    cbCondRunning->setCurrentIndex(c.App.Running ? 1 : 0);
    chkCondBattery->setChecked(c.Battery.IsEnabled);
    spBattery->setValue(c.Battery.BatteryPercentMin);

    // Used for both programs. Several choices are not stored as such but read from other values:
    // an empty account name means the current user, and a pause of 0 means no pause.
    const auto programTo = [](TProgramControls &pc, const TExecuteCommand &e) {
        pc.chkExecute->setChecked(e.NeedExecute);
        pc.edCommandLine->setText(e.CommandLine);
        pc.rbCurrentUser->setChecked(e.AccountUser.isEmpty());
        pc.rbOtherUser->setChecked(!e.AccountUser.isEmpty());
        pc.edUser->setText(e.AccountUser);
        pc.edPassword->setText(e.AccountPassword);
        // One number tells all three ways of waiting: 0 waits to the end, 45 waits at most 45
        // seconds and puts 45 in the field, and a negative value does not wait. The field keeps
        // its start value of 30 in the first and last case.
        pc.rbWaitEnd->setChecked(e.LimitExecute == 0);
        pc.rbWaitMax->setChecked(e.LimitExecute > 0);
        pc.rbNoWait->setChecked(e.LimitExecute < 0);
        if (e.LimitExecute > 0)
            pc.spWaitMax->setValue(e.LimitExecute);
        pc.chkPause->setChecked(e.Pause > 0);
        if (e.Pause > 0)
            pc.spPause->setValue(e.Pause);
        // A word that is not in the list gives -1 and falls back to the first entry, the normal
        // window.
        pc.cbWindowState->setCurrentIndex(std::max(0, pc.cbWindowState->findText(e.WindowVisibilityState)));
        // Null for the program run after the task, which has no such controls.
        if (pc.chkBreakIfNoExecute) {
            pc.chkBreakIfNoExecute->setChecked(e.BreakIfNoExecute);
            pc.chkBreakIfExitCode->setChecked(e.BreakIfExitCode);
            pc.cbExitOperator->setCurrentIndex(e.ExitCodeOperator);
            pc.spExitCode->setValue(e.ExitCode);
        }
    };
    programTo(Before, t.ExecuteCommand_1);
    programTo(After, t.ExecuteCommand_2);

    rbSchedule->setChecked(t.IsScheduled);
    rbNoSchedule->setChecked(!t.IsScheduled);
    // When the group decides the schedule, the user can see the choice here but not change it, and
    // the note below gives the reason.
    rbSchedule->setEnabled(!Editor.ScheduleLockedByGroup);
    rbNoSchedule->setEnabled(!Editor.ScheduleLockedByGroup);
    lblScheduleLock->setText(Editor.ScheduleLockNote);
    lblScheduleLock->setVisible(Editor.ScheduleLockedByGroup);
    // The labels only display the schedules; the codes themselves stay in the record and are not
    // read back from the controls.
    lblSchedule->setText(scheduleText(t.RaspisCode, true));
    chkScheduleSmall->setChecked(t.IsScheduledSmall);
    lblScheduleSmall->setText(scheduleText(t.RaspisCodeSmall, false));
    // A second schedule makes sense just for types that make smaller copies between full ones, so
    // it is hidden for the others.
    chkScheduleSmall->setVisible(t.HasSmallCopies());
    lblScheduleSmall->setVisible(t.HasSmallCopies());
    lblScheduleHint->setText(Editor.IsGroup()
                                 ? Tr(QStringLiteral("[554]Чтобы задания группы запускались автоматически, для группы нужно задать расписание."))
                                 : Tr(QStringLiteral("[558]Чтобы задание запускалось автоматически, для него нужно задать расписание. "
                                                     "Если задание содержится в группе с расписанием, действует расписание группы.")));

    cbEmailNotify->setCurrentIndex(t.EmailNotifyType);
    edSubject->setText(t.Subject);
    chkDetailed->setChecked(t.isDetailedReport);
    edDetailedRecipients->setText(t.DetailedRecipients);
    chkShort->setChecked(t.isShortReport);
    edShortRecipients->setText(t.ShortRecipients);
    cbScreenNotify->setCurrentIndex(t.ScreenNotifyType);
    cbSystemEventNotify->setCurrentIndex(t.SystemEventNotifyType);
    // Comes before setNoticeControls, so that the controls are switched with the sender list
    // already filled.
    fillSMTPConnections();
    setNoticeControls();

    cbEncryptedFilesAction->setCurrentIndex(t.EncryptedFilesAction);
    chkCopyNTFS->setChecked(t.NeedCopyNTFS);

    // The tick is not stored: an extension that is not empty means that the option is on.
    chkArchiveExt->setChecked(!t.ArchiveExt.isEmpty());
    edArchiveExt->setText(t.ArchiveExt);
    chkReplaceBackup->setChecked(t.ReplaceBackupIfExists);
    chkCheckPrevBackup->setChecked(t.NeedCheckPrevBackupOnDisk);
    // Values outside the range of a number field are cut to its nearest end, so a stored 5 shows
    // as 3 here and is saved as 3.
    spLocalThreads->setValue(t.nMaxLocalCopyThreads);
    spFTPThreads->setValue(t.nMaxFTPCopyThreads);
    spPauseAfterTask->setValue(t.PauseAfterTask);
    cbPauseCondition->setCurrentIndex(t.PauseAfterTask_Condition);
    chkStopGroupIfError->setChecked(t.StopGroupIfError);
    chkCheckFreeSpace->setChecked(t.NeedCheckFreeDiskSpace);
    // An action that is not in the list falls back to entry 0.
    cbActionAfterTask->setCurrentIndex(std::max(0, cbActionAfterTask->findData(t.ActionAfterTask)));

    fillSourceConnections();
    FillSourceList();
}

// Copies the controls into the task record. CheckPage calls it before each check, so it has to
// cope with half-filled pages: it stores what is there and judges nothing. Settings that are
// switched off are mostly stored as empty or 0, while the controls keep what the user typed. The
// schedule codes are left alone, because the page only displays them.
void TTaskForm::StateFromControls()
{
    TTaskRecord &t = Editor.Task;
    t.name = Editor.IsGroup() ? edGroupName->text() : edName->text();
    t.comment = edComment->toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n")); // stored with CR LF
    // isVisible is also false when another page is in front, so the number of entries is asked as
    // well. With the list out of sight and no real choice in it, the record keeps the group it
    // had.
    if (cbGroups->isVisible() || cbGroups->count() > 1)
        t.parent_id = cbGroups->currentData().isValid() ? cbGroups->currentData().toInt() : kTopLevelParent;

    // Neither button ticked is stored as 0, which loads again as an unset type. Under rbCopies a
    // missing kind counts as full.
    if (rbSync->isChecked())
        t.BackupType = bkSync;
    else if (rbCopies->isChecked())
        t.BackupType = rbDiff->isChecked() ? bkDifferential : rbInc->isChecked() ? bkIncremental : bkFull;
    else
        t.BackupType = 0;
    t.AlwaysCreateFull = chkAlwaysCreateFull->isChecked();
    t.QuotaSmall = spQuotaSmall->value();
    t.DeleteSmallBackupsAfterFull = chkDeleteSmallAfterFull->isChecked();

    t.NeedFollowSymLink = chkFollowSymLink->isChecked();
    // The box is a mere switch; which disks are meant comes from the editor's own list.
    t.SourceShadowDisks = chkShadowCopy->isChecked() ? Editor.SourceShadowDisks_st : QString();
    // The values stand in the order of the structure's fields: enabled, algorithm, the folders
    // named in the task, empty folders, recycle bin. A tick on a disabled box does not count, so
    // the option cannot be saved where it is not available.
    t.DeleteSourceFilesSettings = {chkDeleteSourceFiles->isChecked() && chkDeleteSourceFiles->isEnabled(),
                                   cbDeleteSourceAlgorithm->currentIndex(), chkDeleteSelfFolder->isChecked(),
                                   chkDeleteEmptyFolders->isChecked(), chkMoveToRecycle->isChecked()};
    t.IsArchBitControl = cbArchBitControl->currentIndex() == 1;

    t.DoArchive = rb7z->isChecked() ? ak7z : rbZip->isChecked() ? akZip : akPlainCopy;
    TArchiveSettings &a = t.ArchiveSettings;
    // As on loading, a plain copy goes by the ZIP controls.
    const bool zip = t.DoArchive != ak7z;
    a.CompressionLevel = zip ? cbZipLevel->currentIndex() : cb7zLevel->currentIndex();
    a.CompressionMethod = cb7zMethod->currentIndex();
    // With encryption unticked the password is stored empty, even if something still stands in the
    // field; on the next load the box is unticked for that very reason.
    a.Password = zip ? (chkZipEncrypt->isChecked() ? edZipPassword->text() : QString())
                     : (chk7zEncrypt->isChecked() ? ed7zPassword->text() : QString());
    // Without a password the method has no meaning and goes back to the standard one.
    a.EncryptMethod = a.Password.isEmpty() ? zemPkZipStandard : cbZipEncryptMethod->currentIndex();
    // 0 marks an undivided archive, which is why the number field itself cannot go below 1.
    a.VolumeSize = rbSplitArchive->isChecked() ? spVolumeSize->value() : 0;
    a.DoNotCompressTypes = edDoNotCompress->text().trimmed();
    a.CheckIntegrity = zip ? chkZipIntegrity->isChecked() : chk7zIntegrity->isChecked();
    a.EncryptFileNames = chkEncryptFileNames->isChecked();
    a.Threads = sp7zThreads->value();

    t.SyncRules.ReplaceKind = cbSyncReplace->currentIndex();
    t.SyncRules.R_template = cbSyncReplaceTemplate->currentText();
    t.SyncRules.Delete = cbSyncDelete->currentIndex();
    t.SyncRules.SyncCountMax = spSyncCountMax->value();
    // Read from the edit lines, which hold the text of the combo boxes they belong to, whether it
    // was typed or picked.
    t.TemplateNaming = edTemplateNaming->text();
    t.AppendToTemplateNaming = edAppendToTemplateNaming->text();
    // Saved only as far as it is offered: a hidden box keeps its old tick.
    t.IsArchToTempFirst = chkArchToTempFirst->isChecked() && ArchToTempFirstOffered();
    // The type was stored further up, and the answer of IsSync goes by the record, so that block
    // has to stay above this one.
    if (t.IsSync()) {
        t.QuotaFullBackups.clear();
        // The list of places holds the one folder, or nothing while none is chosen; an empty path
        // is not stored as a destination.
        t.StoragePaths = Editor.UpdatePath.FullPath.isEmpty() ? TMassStoragePath{} : TMassStoragePath{Editor.UpdatePath};
    } else {
        TQuotaFullBackups q;
        q.DeleteOldBackups = chkDeleteOld->isChecked();
        // Counts from 1 in the record, so position 2 is saved as 3; loading subtracts the 1 again.
        q.Alg = cbQuotaAlg->currentIndex() + 1;
        q.IsQuotaCount = chkQuotaCount->isChecked();
        q.QuotaCount = spQuotaCount->value();
        q.IsQuotaPeriod = chkQuotaPeriod->isChecked();
        q.QuotaPeriod = spQuotaPeriod->value();
        q.IsQuotaSize = chkQuotaSize->isChecked();
        q.QuotaSize = spQuotaSize->value();
        t.QuotaFullBackups = PackQuotaFullBackups(q);
        // The places keep the order of the list on the page. The first is the main folder and the
        // rest are duplicates, so the order is part of what is saved.
        t.StoragePaths = Destinations.Places();
    }
    t.DiskSpaceWarning = chkDiskSpaceWarning->isChecked() ? std::optional<int>(spDiskSpaceWarning->value()) : std::nullopt;

    TRunConditions &c = t.Cond;
    // The position plus 1 gives the stored type, 1 for a folder and 2 for a file. Blanks around
    // the path are dropped.
    c.FileObject = {chkCondFile->isChecked(), cbCondObjectType->currentIndex() + 1, edCondPath->text().trimmed(),
                    cbCondExists->currentIndex() == 1};
    c.Host = {chkCondHost->isChecked(), edCondHost->text().trimmed(), spCondPackets->value(), spCondTimeout->value()};
    c.App = {chkCondApp->isChecked(), edCondApp->text().trimmed(), cbCondRunning->currentIndex() == 1};
    c.Battery = {chkCondBattery->isChecked(), spBattery->value()};

    // The reverse of programTo, with the same encoding.
    const auto programFrom = [](const TProgramControls &pc, TExecuteCommand &e) {
        e.NeedExecute = pc.chkExecute->isChecked();
        e.CommandLine = pc.edCommandLine->text().trimmed();
        // Account and password are stored only while the other account is chosen. A chosen account
        // with an empty name therefore cannot be told from the current user in the record, and the
        // page check is given the state of the button separately.
        e.AccountUser = pc.rbOtherUser->isChecked() ? pc.edUser->text() : QString();
        e.AccountPassword = pc.rbOtherUser->isChecked() ? pc.edPassword->text() : QString();
        // Waiting to the end is 0, not waiting is -1, and anything else takes the seconds from the
        // field, which starts at 1 and so cannot run into the other two meanings.
        e.LimitExecute = pc.rbWaitEnd->isChecked() ? 0 : pc.rbNoWait->isChecked() ? -1 : pc.spWaitMax->value();
        e.Pause = pc.chkPause->isChecked() ? pc.spPause->value() : 0;
        e.WindowVisibilityState = pc.cbWindowState->currentText();
        // Skipped for the program after the task; the exit-code settings in its record stay as
        // they were.
        if (pc.chkBreakIfNoExecute) {
            e.BreakIfNoExecute = pc.chkBreakIfNoExecute->isChecked();
            e.BreakIfExitCode = pc.chkBreakIfExitCode->isChecked();
            e.ExitCodeOperator = pc.cbExitOperator->currentIndex();
            e.ExitCode = pc.spExitCode->value();
        }
    };
    programFrom(Before, t.ExecuteCommand_1);
    programFrom(After, t.ExecuteCommand_2);

    t.IsScheduled = rbSchedule->isChecked();
    // A tick left over from another type does not count: types without smaller copies have no
    // second schedule. The type has to be stored before this is asked.
    t.IsScheduledSmall = t.HasSmallCopies() && chkScheduleSmall->isChecked();

    t.EmailNotifyType = cbEmailNotify->currentIndex();
    t.Subject = edSubject->text();
    // Nothing selected and an entry without a number both give 0, which stands for no connection.
    const int smtpId = cbSMTP->currentIndex() >= 0 ? cbSMTP->currentData().toInt() : 0;
    // A connection is stored as a reference and not by its settings: number 7 becomes "@7;". No
    // connection is an empty string.
    t.EmailNotifyConnection = smtpId > 0 ? QStringLiteral("@%1;").arg(smtpId) : QString();
    t.isDetailedReport = chkDetailed->isChecked();
    // An unticked report stores no addresses, but the field still shows them; pageCheckWriteBacks
    // takes care not to overwrite it with the empty value.
    t.DetailedRecipients = t.isDetailedReport ? edDetailedRecipients->text() : QString();
    t.isShortReport = chkShort->isChecked();
    t.ShortRecipients = t.isShortReport ? edShortRecipients->text() : QString();
    t.ScreenNotifyType = cbScreenNotify->currentIndex();
    t.SystemEventNotifyType = cbSystemEventNotify->currentIndex();

    // No choice (a stored value out of range) keeps the protective default.
    t.EncryptedFilesAction =
        cbEncryptedFilesAction->currentIndex() < 0 ? int(efErrorAndCancel) : cbEncryptedFilesAction->currentIndex();
    // Access rights are copied from local sources alone, so with any other source the tick is not
    // saved, even if the box still shows it.
    t.NeedCopyNTFS = Editor.SourceData_Type == ckLocal && chkCopyNTFS->isChecked();
    // The tick is stored through the text: unticked saves an empty extension, and an empty one
    // loads as unticked.
    t.ArchiveExt = chkArchiveExt->isChecked() ? edArchiveExt->text() : QString();
    t.ReplaceBackupIfExists = chkReplaceBackup->isChecked();
    t.NeedCheckPrevBackupOnDisk = chkCheckPrevBackup->isChecked();
    t.nMaxLocalCopyThreads = spLocalThreads->value();
    t.nMaxFTPCopyThreads = spFTPThreads->value();
    t.PauseAfterTask = spPauseAfterTask->value();
    t.PauseAfterTask_Condition = cbPauseCondition->currentIndex();
    t.StopGroupIfError = chkStopGroupIfError->isChecked();
    t.NeedCheckFreeDiskSpace = chkCheckFreeSpace->isChecked();
    // The action is saved by the data of its entry and not by its position, so the entries can
    // change places without harm to saved tasks.
    t.ActionAfterTask = cbActionAfterTask->currentData().toString();
    // The sources are edited in the editor's own list and not read from the tree here, so the
    // editor writes them into the record itself.
    Editor.StoreSources();
}
