/*
 * Runs the remote browser dialog: it fills the connection list, sends connect, list and new-folder
 * calls to a worker and puts the answers into the tree. A call goes through runOperation, which
 * waits in place while the worker's signals arrive at listed, folderMade and operationEnded, so
 * code after it can use the result. opDone_ and closing_ end that wait; waiting_ and
 * pendingResult_ delay a close until the waits have unwound. FormShow prepares the state and
 * creates the worker, and FormClose gives the worker up, so the inputs must be set before the
 * dialog is shown.
 */
#include "remote/ui/NetBrowseFrm.h"

#include "catalogue/stores/Params.h"
#include "catalogue/stores/SavedConnections.h"
#include "foundation/diagnostics/InputBlockingWait.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/net/NetSettings.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Secrets.h"
#include "foundation/text/Translate.h"
#include "remote/NetBrowseModel.h"
#include "remote/NetBrowseSession.h"
#include "remote/NetBrowseWorker.h"
#include "remote/ui/FTPSettingsFrm.h"
#include "remote/ui/NetFilesModel.h"
#include "remote/ui/RemoteConnectionForm.h"
#include "remote/ui/SFTPSettingsFrm.h"
#include "remote/ui/WebDAVSettingsFrm.h"
#include "remote/ui/YandexDiskSettingsFrm.h"
#include "ui/ConnectionCombo.h"
#include "ui/ControlHelpers.h"
#include "ui/SettingsFrm.h"
#include "ui/TreeHelpers.h"
#include "ui/WaitPanel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QSplitter>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <optional>

namespace {

// The pause before StartProc and before the counter is written again.
constexpr int kStartProcDelayMs = 50;
constexpr int kCheckedCountDelayMs = 5;

// Builds the stored form of a connection id, so 7 becomes "@7;". Callers use an empty string
// instead when the id is 0 or nothing is chosen.
QString NetConnectionReference(int id)
{
    return QStringLiteral("@%1;").arg(id);
}

bool IsEscapeKey(const QEvent *event)
{
    // The type test has to come first, as the cast below is valid only for key events. Qt offers a
    // key as ShortcutOverride before its KeyPress, so all three types are let through.
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease &&
        event->type() != QEvent::ShortcutOverride)
        return false;
    return static_cast<const QKeyEvent *>(event)->key() == Qt::Key_Escape;
}

// Shows the connection dialog of the kind; its stored row on OK.
template <class Form>
std::optional<QString> RunNetConnectionForm(Form &form, const QString &note)
{
    // An empty optional means the user cancelled, which the caller must be able to tell from any
    // returned string. The template reads Connection_out from the concrete dialog class.
    form.lblNote->setText(note);
    if (form.exec() != QDialog::Accepted)
        return std::nullopt;
    return form.Connection_out;
}

std::optional<QString> OpenNetConnectionDialog(QWidget *parent, int kind, int referrer, const QString &reference,
                                               const QString &note)
{
    switch (kind) {
    case ckFTP: {
        TFTPSettingsForm form(parent);
        form.Connection_in = reference;
        return RunNetConnectionForm(form, note);
    }
    case ckSFTP: {
        TSFTPSettingsForm form(parent);
        form.Connection_in = reference;
        // The transfer direction follows from the purpose of the browsing: sources (referrer 1)
        // are downloaded, while the other referrers count as upload.
        form.TransferType_in = referrer == 1 ? trDownload : trUpload;
        return RunNetConnectionForm(form, note);
    }
    case ckYandex: {
        TYandexDiskSettingsForm form(parent);
        return RunNetConnectionForm(form, note);
    }
    // Serves both WebDAV and Cloud Mail, told apart by the flag. Kinds outside the known range do
    // not get this far through the shown dialog, because kindIsValid refuses to show it.
    default: {
        TWebDAVSettingsForm form(parent);
        form.Connection_in = reference;
        form.IsCloudMail_in = kind == ckCloudMail;
        return RunNetConnectionForm(form, note);
    }
    }
}

} // namespace

TNetBrowseForm::TNetBrowseForm(QWidget *parent)
    : QDialog(parent), lblTitle(new QLabel(this)), cbConnections(new QComboBox(this)),
      btnConnectionEdit(new QToolButton(this)), btnConnect(new QPushButton(this)),
      btnHTTPproxySettings(new QPushButton(this)), vtNetFiles(new QTreeView(this)), lblPleaseSelect(new QLabel(this)),
      chkManual(new QCheckBox(this)), edPathManual(new QLineEdit(this)), memLog(new QTextEdit(this)),
      lblEsc(new QLabel(this)), aniWait(new TWaitIndicator(this)), btnNewFolder(new QPushButton(this)),
      actNewFolder(new QAction(this)), btnOK(new QPushButton(this)), btnCancel(new QPushButton(this)),
      model_(new TNetFilesModel(this)), startTimer_(new QTimer(this)), countTimer_(new QTimer(this))
{
    // FormCreate
    setObjectName(QStringLiteral("NetBrowseForm"));
    for (auto [w, name] : std::initializer_list<std::pair<QObject *, const char *>>{
             {lblTitle, "lblTitle"}, {cbConnections, "cbConnections"}, {btnConnectionEdit, "btnConnectionEdit"},
             {btnConnect, "btnConnect"}, {btnHTTPproxySettings, "btnHTTPproxySettings"}, {vtNetFiles, "vtNetFiles"},
             {lblPleaseSelect, "lblPleaseSelect"}, {chkManual, "chkManual"}, {edPathManual, "edPathManual"},
             {memLog, "memLog"}, {lblEsc, "lblEsc"}, {aniWait, "aniWait"}, {btnNewFolder, "btnNewFolder"},
             {actNewFolder, "actNewFolder"}, {btnOK, "btnOK"}, {btnCancel, "btnCancel"}})
        w->setObjectName(QLatin1String(name));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setSizeGripEnabled(true);

    lblTitle->setWordWrap(true);
    cbConnections->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbConnections->setMinimumContentsLength(30);
    btnConnectionEdit->setText(QStringLiteral("..."));
    btnConnect->setText(Tr(QStringLiteral("[939]Соединиться")));
    btnHTTPproxySettings->setText(Tr(QStringLiteral("[28]Настройки Proxy для HTTP")));
    btnHTTPproxySettings->hide();

    vtNetFiles->setModel(model_);
    vtNetFiles->setSelectionMode(QAbstractItemView::SingleSelection);
    vtNetFiles->setUniformRowHeights(true);
    vtNetFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vtNetFiles->header()->setStretchLastSection(true);
    SetupOneTree(vtNetFiles, this);
    // With this policy the view builds its context menu from its own actions, so FormShow offers
    // or withdraws the new-folder entry just by adding or removing actNewFolder.
    vtNetFiles->setContextMenuPolicy(Qt::ActionsContextMenu);

    memLog->setReadOnly(true);
    memLog->setAcceptRichText(false);
    memLog->setLineWrapMode(QTextEdit::NoWrap);

    chkManual->setText(Tr(QStringLiteral("[10]Указать путь вручную")));
    QPalette red = lblEsc->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    lblEsc->setPalette(red);
    lblEsc->setText(Tr(QStringLiteral("[1]ESC - отмена")));
    lblEsc->hide();
    aniWait->setFixedSize(20, 20);
    aniWait->hide();

    actNewFolder->setText(Tr(QStringLiteral("[649]Новая папка")));
    btnOK->setText(Tr(QStringLiteral("[810]ОК")));
    btnOK->setDefault(true);
    btnCancel->setText(Tr(QStringLiteral("[13]Отмена")));
    btnNewFolder->hide();

    auto *connection = new QHBoxLayout;
    connection->addWidget(cbConnections, 1);
    connection->addWidget(btnConnectionEdit);
    connection->addWidget(btnConnect);
    connection->addWidget(btnHTTPproxySettings);
    auto *split = new QSplitter(Qt::Vertical, this);
    split->addWidget(vtNetFiles);
    split->addWidget(memLog);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    auto *manual = new QHBoxLayout;
    manual->addWidget(chkManual);
    manual->addWidget(edPathManual, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnNewFolder);
    buttons->addWidget(aniWait);
    buttons->addWidget(lblEsc);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblTitle);
    layout->addLayout(connection);
    layout->addWidget(split, 1);
    layout->addWidget(lblPleaseSelect);
    layout->addLayout(manual);
    layout->addLayout(buttons);
    resize(MyScale(640, this), MyScale(560, this));

    startTimer_->setSingleShot(true);
    startTimer_->setInterval(kStartProcDelayMs);
    countTimer_->setSingleShot(true);
    countTimer_->setInterval(kCheckedCountDelayMs);
    connect(startTimer_, &QTimer::timeout, this, &TNetBrowseForm::StartProc);
    connect(countTimer_, &QTimer::timeout, this, &TNetBrowseForm::PrintCheckedCount);
    // Starting a running timer restarts it, so a burst of check changes, such as a whole branch
    // being ticked, ends in one PrintCheckedCount after the last change.
    connect(model_, &TNetFilesModel::CheckChanged, countTimer_, qOverload<>(&QTimer::start));

    // activated comes only from the user's choice. The setCurrentIndex calls in this class
    // therefore do not run cbConnectionsChange, and code that changes the index must update
    // SelectedConnection and the edit button itself where that matters.
    connect(cbConnections, &QComboBox::activated, this, &TNetBrowseForm::cbConnectionsChange);
    cbConnections->installEventFilter(this);
    connect(btnConnectionEdit, &QToolButton::clicked, this, &TNetBrowseForm::btnConnectionEditClick);
    connect(btnConnect, &QPushButton::clicked, this, &TNetBrowseForm::btnConnectClick);
    connect(btnHTTPproxySettings, &QPushButton::clicked, this, &TNetBrowseForm::btnHTTPproxySettingsClick);
    connect(chkManual, &QCheckBox::clicked, this, &TNetBrowseForm::chkManualClick);
    connect(actNewFolder, &QAction::triggered, this, &TNetBrowseForm::actNewFolderExecute);
    connect(btnNewFolder, &QPushButton::clicked, actNewFolder, &QAction::trigger);
    connect(btnOK, &QPushButton::clicked, this, &TNetBrowseForm::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(vtNetFiles, &QTreeView::expanded, this, &TNetBrowseForm::expanding);
    // Pressing a row means the user wants the tree again, so manual mode is left. setChecked does
    // not emit clicked, hence the direct call of chkManualClick.
    connect(vtNetFiles, &QTreeView::pressed, this, [this] {
        if (chkManual->isChecked()) {
            chkManual->setChecked(false);
            chkManualClick();
        }
    });
    // A double click confirms the dialog only when one object is being picked and the row is a
    // file; on a folder it keeps its usual meaning of expanding or collapsing.
    connect(vtNetFiles, &QTreeView::doubleClicked, this, [this](const QModelIndex &index) {
        const TNetBrowseNode *node = model_->Node(index);
        if (!CheckBoxes() && node && node->Data.ObjectType == otFile)
            btnOKClick();
    });
    // Must stay after setModel, which gives the view a new selection model; a connection made
    // earlier would hang on the old one.
    connect(vtNetFiles->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { focusChanged(current); });
}

TNetBrowseForm::~TNetBrowseForm()
{
    // Covers a dialog destroyed without passing through done(). After done() a second run is
    // harmless, since worker_ is null by then, and the child widgets it touches still exist
    // because QObject deletes them later, in the base destructor.
    FormClose();
}

void TNetBrowseForm::SetCheckBoxes(bool on)
{
    model_->SetCheckBoxes(on);
}

bool TNetBrowseForm::CheckBoxes() const
{
    return model_->CheckBoxes();
}

QList<TSourceData> TNetBrowseForm::CheckedObjects() const
{
    return model_->Tree().CheckedResults();
}

bool TNetBrowseForm::FocusedObject(TSourceData &data) const
{
    const TNetBrowseNode *node = model_->Node(vtNetFiles->currentIndex());
    if (!node)
        return false;
    data = node->Data;
    return true;
}

QString TNetBrowseForm::ResultPath() const
{
    if (chkManual->isChecked())
        return edPathManual->text();
    TSourceData data;
    return FocusedObject(data) ? data.FullPath : QString();
}

quint8 TNetBrowseForm::ResultObjectType() const
{
    TSourceData data;
    // A typed path has no node that could tell its type, so it counts as a folder, and so does a
    // missing focus.
    if (chkManual->isChecked() || !FocusedObject(data))
        return otFolder;
    return data.ObjectType;
}

bool TNetBrowseForm::Busy() const
{
    return !opDone_;
}

bool TNetBrowseForm::kindIsValid()
{
    // Relies on ckFTP being the lowest kind and ckCloudMail the highest. DataType_in starts at 0,
    // so an opener that forgets to set it gets this message instead of a dialog.
    if (DataType_in >= ckFTP && DataType_in <= ckCloudMail)
        return true;
    ErrorBox(Format(Tr(QStringLiteral("[9551]Неизвестный вид удалённого хранилища: %d")), int(DataType_in)));
    return false;
}

int TNetBrowseForm::exec()
{
    // Tested before QDialog::exec because setVisible refuses an invalid kind too: the dialog would
    // stay hidden while exec's event loop waited for it to close.
    if (!kindIsValid())
        return QDialog::Rejected;
    return QDialog::exec();
}

void TNetBrowseForm::setVisible(bool visible)
{
    // Catches show() and open(), which do not pass through exec(). The isVisible test keeps a
    // repeated call on a visible dialog from checking again.
    if (visible && !isVisible() && !kindIsValid())
        return;
    QDialog::setVisible(visible);
}

void TNetBrowseForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. Running FormShow for them would refill the list and start StartProc again in the
    // middle of the user's work.
    if (!event->spontaneous())
        FormShow();
}

void TNetBrowseForm::makeWorker()
{
    // The client class is fixed here from DataType_in. FormShow reads diagnostic_ before it calls
    // this, because the next line copies the flag into the client.
    worker_ = new TNetBrowseWorker(MakeNetBrowseClient(DataType_in), this);
    worker_->Client().Diagnostic = diagnostic_;
    connect(worker_, &TNetBrowseWorker::Log, this, &TNetBrowseForm::AddWorkLog);
    connect(worker_, &TNetBrowseWorker::Listed, this, &TNetBrowseForm::listed);
    connect(worker_, &TNetBrowseWorker::FolderMade, this, &TNetBrowseForm::folderMade);
    connect(worker_, &TNetBrowseWorker::Finished, this, &TNetBrowseForm::operationEnded);
}

void TNetBrowseForm::FormShow()
{
    // Closing during an operation disconnects the worker, so operationEnded may never have set
    // opDone_ back. Without this reset Busy() would stay true in a dialog shown again.
    closing_ = false;
    opDone_ = true;
    // 1. The client of the kind and the caption.
    diagnostic_ = GetParam(QStringLiteral("DiagnosticMode"), QString()) == QLatin1String("1");
    if (!worker_)
        makeWorker();
    const QString kindName = worker_->Client().KindName();
    const QString caption =
        DataType_in == ckCloudMail ? kindName + QStringLiteral(" (WebDAV)") : kindName;
    setWindowTitle(caption);
    const bool http = DataType_in == ckYandex || DataType_in == ckWebDAV || DataType_in == ckCloudMail;
    // The proxy button is offered only for the kinds that work over HTTP, and only while no proxy
    // setting is stored.
    btnHTTPproxySettings->setVisible(http && GetParam(QStringLiteral("HTTPproxySettings"), QString()).isEmpty());

    // 2. The instruction above the tree.
    const bool pickOne = ReferrerFrom_in == 2 || ReferrerFrom_in == 3;
    if (pickOne)
        SetCheckBoxes(false);
    // Comes after SetCheckBoxes(false) above, since the wording depends on the current check box
    // state. The text the opener may have put into lblTitle goes in as the last argument.
    lblTitle->setText(NetBrowseTitle(ReferrerFrom_in, IsConnectionEditable_in, CheckBoxes(), caption,
                                     btnConnect->text(), lblTitle->text()));

    // 3. The column and the new-folder action (destinations only).
    model_->SetHeader(Tr(QStringLiteral("[859]Наименование")));
    const bool newFolder = ReferrerFrom_in == 2;
    btnNewFolder->setText(actNewFolder->text());
    btnNewFolder->setVisible(newFolder);
    if (newFolder)
        vtNetFiles->addAction(actNewFolder);
    else
        vtNetFiles->removeAction(actNewFolder);

    // 4. The manual path.
    chkManual->setVisible(pickOne);
    edPathManual->setVisible(pickOne);
    if (pickOne) {
        // A path preset by the opener decides the starting mode: "/backup" opens with the box
        // ticked, an empty text leaves the tree in charge.
        chkManual->setChecked(!edPathManual->text().isEmpty());
        chkManualClick();
    } else {
        // ResultPath prefers the manual text whenever the box is ticked, so it must not stay
        // ticked while hidden.
        chkManual->setChecked(false);
    }

    // 5. The counter belongs to the check boxes.
    if (!CheckBoxes())
        lblPleaseSelect->hide();
    PrintCheckedCount();

    // 6. The saved connections of the kind.
    cbConnections->setEnabled(IsConnectionEditable_in);
    fillConnections();
    // A single entry is chosen for the user when nothing was preselected. If that entry has id 0,
    // StartProc goes straight on to the dialog for a new connection.
    if (cbConnections->currentIndex() < 0 && cbConnections->count() == 1 && IsConnectionEditable_in)
        cbConnections->setCurrentIndex(0);
    updateEditButton();

    // 7.
    startTimer_->start();
}

void TNetBrowseForm::fillConnections()
{
    Fill_cbConnections(cbConnections, DataType_in, true);
    // Drops whatever choice filling the box left behind, so that only SelectedConnection can
    // preselect an entry.
    cbConnections->setCurrentIndex(-1);
    if (!SelectedConnection.isEmpty())
        SelectConnectionInCombo(cbConnections, SelectedConnection);
}

int TNetBrowseForm::selectedId() const
{
    // Gives -1 when nothing is chosen, 0 for the entry that stands for a new connection and a
    // positive id for a stored one. Item data that is not a number also comes out as 0.
    const int index = cbConnections->currentIndex();
    return index < 0 ? -1 : cbConnections->itemData(index).toInt();
}

void TNetBrowseForm::updateEditButton()
{
    btnConnectionEdit->setEnabled(IsConnectionEditable_in && cbConnections->currentIndex() >= 0);
}

void TNetBrowseForm::StartProc()
{
    // Runs from startTimer_, so the dialogs and waits it can start are not nested in showEvent. A
    // fixed connection such as id 7 connects at once, id 0 in an editable list opens the settings
    // dialog, and an editable choice of id 7 waits for the connect button.
    const int id = selectedId();
    if (id > 0 && !IsConnectionEditable_in)
        btnConnectClick();
    else if (id == 0 && IsConnectionEditable_in)
        btnConnectionEditClick();
}

void TNetBrowseForm::cbConnectionsChange()
{
    const int id = selectedId();
    // Set before the settings dialog opens for id 0, so cancelling that dialog leaves the
    // reference empty rather than pointing at the earlier choice.
    SelectedConnection = id > 0 ? NetConnectionReference(id) : QString();
    updateEditButton();
    if (id == 0)
        btnConnectionEditClick();
}

bool TNetBrowseForm::eventFilter(QObject *watched, QEvent *event)
{
    // Delete in the connection box clears the choice.
    if (watched == cbConnections && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete && IsConnectionEditable_in) {
        // Changing the index in code emits no activated signal, so the reference and the edit
        // button are brought into line by hand. Returning true keeps the key from the combo box.
        cbConnections->setCurrentIndex(-1);
        SelectedConnection.clear();
        updateEditButton();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TNetBrowseForm::btnConnectionEditClick()
{
    const int id = selectedId();
    if (id < 0 || !IsConnectionEditable_in)
        return;
    const QString reference = id > 0 ? NetConnectionReference(id) : QString();
    QString description, access, note;
    if (id > 0) {
        // Remembers the stored texts before the dialog runs; they are compared with the new ones
        // afterwards to see whether anything changed.
        LookupConnectionSettings(reference, QString(), description, access);
        QString names;
        int count = 0;
        GetWhereUsed_Connection(id, DataType_in, names, count);
        // One place of use gives no note; from two on, the user is told which places share the
        // connection.
        if (count > 1)
            note = Format(Tr(QStringLiteral("[893]ВНИМАНИЕ! Данное подключение используется в следующих местах "
                                            "программы: %s. Если вы измените настройки здесь, они также будут "
                                            "изменены во всех перечисленных выше местах программы.")),
                          names);
    }
    const std::optional<QString> out = OpenNetConnectionDialog(this, DataType_in, ReferrerFrom_in, reference, note);
    if (!out)
        return;
    // Set before fillConnections, which selects the entry named by this reference.
    SelectedConnection = *out;
    if (id > 0) {
        QString newDescription, newAccess;
        LookupConnectionSettings(reference, QString(), newDescription, newAccess);
        // OK without a real change leaves the list and the tree alone and does not reconnect. A
        // new connection (id 0) skips this comparison and always refills the list.
        if (newDescription == description && newAccess == access)
            return;
        ConnectionsChanged = true;
    }
    fillConnections();
    updateEditButton();
    if (selectedId() > 0)
        btnConnectClick();
}

void TNetBrowseForm::btnConnectClick()
{
    if (Busy() || !worker_)
        return;
    // 1.
    if (chkManual->isVisible() && chkManual->isChecked()) {
        // The listing will appear in the tree, so manual mode is left first. The typed path stays
        // in its field.
        chkManual->setChecked(false);
        chkManualClick();
    }
    // Stays off until focusChanged sees a folder become the current node.
    actNewFolder->setEnabled(false);
    const int id = selectedId();
    if (id <= 0) {
        WarningBox(Format(Tr(QStringLiteral("[480]Укажите настройки доступа к %s серверу")),
                          worker_->Client().KindName()));
        SetFocusQK(cbConnections);
        return;
    }
    // 2.
    model_->Clear();
    memLog->clear();
    lblEsc->show();
    btnConnect->setEnabled(false);
    animation(true);
    // Tells operationEnded that a cancelled call was a connect. It has to be set before
    // runOperation, which returns only once the call is over.
    connecting_ = true;
    runOperation([this, id] { return worker_->ConnectAndList(NetConnectionReference(id), rootFolder_in); });
}

void TNetBrowseForm::runOperation(const std::function<bool()> &start)
{
    // Cleared before start(), so that an end reported from inside that call is not overwritten.
    opDone_ = false;
    if (!start()) {
        // A call that did not start is closed off here, which undoes the animation, the Esc label
        // and the disabled connect button set by the caller.
        operationEnded(false);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    WaitInputAllowList allow;
    allow.accepts = IsEscapeKey;
    // Waits nest when something run inside one starts another operation
    // (an expansion right after the connect ended); the outermost applies a
    // close asked for meanwhile.
    ++waiting_;
    // Either operationEnded sets opDone_ or FormClose sets closing_. The second condition is
    // needed because FormClose disconnects the worker, after which its end is no longer reported
    // here.
    WaitBlockingInput([this] { return opDone_ || closing_; }, -1, allow);
    --waiting_;
    QApplication::restoreOverrideCursor();
    // With an expansion waiting inside a connect, waiting_ is 2. A close at that point stores its
    // result, the inner wait drops the count to 1 and returns, and the outer one reaches 0 and
    // closes. The base done() is called because the override has already run FormClose.
    if (waiting_ == 0 && pendingResult_) {
        const int result = *pendingResult_;
        pendingResult_.reset();
        QDialog::done(result);
    }
}

void TNetBrowseForm::animation(bool on)
{
    aniWait->setVisible(on);
    if (on)
        aniWait->Start();
    else
        aniWait->Stop();
}

void TNetBrowseForm::operationEnded(bool cancelled)
{
    opDone_ = true;
    animation(false);
    btnConnect->setEnabled(true);
    // Only a cancelled connect is written to the log; a cancelled expansion or folder creation
    // ends without a line.
    if (cancelled && connecting_)
        AddWorkLog(Tr(QStringLiteral("[284]Операция была отменена")), true);
    connecting_ = false;
    lblEsc->hide();
    SetFocusQK(vtNetFiles);
}

void TNetBrowseForm::listed(const QString &folder, const QList<TNetRec> &files, bool ok, bool first)
{
    // The first listing belongs to the connect and becomes the root. If it failed, the tree stays
    // empty, as btnConnectClick cleared it beforehand.
    if (first) {
        if (ok)
            FillTree(QModelIndex(), folder, files);
        return;
    }
    // Taken over and cleared at once, so a later listing cannot land in this folder. The
    // persistent index turns invalid if its row has gone meanwhile, and the listing is then
    // dropped.
    const QModelIndex index = expanding_;
    expanding_ = QPersistentModelIndex();
    if (!index.isValid())
        return;
    if (ok)
        FillTree(index, folder, files);
    else
        vtNetFiles->collapse(index);
}

void TNetBrowseForm::FillTree(const QModelIndex &node, const QString &folder, const QList<TNetRec> &files)
{
    // An invalid node stands for the listing made by a connect, for which a root is created with
    // the type the opener gave in rootType.
    const QModelIndex index = node.isValid() ? node : model_->SetRoot(folder, rootType);
    if (model_->Fill(index, files, IsShowFiles_in))
        vtNetFiles->expand(index);
}

void TNetBrowseForm::expanding(const QModelIndex &index)
{
    TNetBrowseNode *node = model_->Node(index);
    // The view reports every expansion, including those made by code; only a folder that still
    // needs its listing leads to a server call.
    if (!TNetBrowseModel::NeedsListing(node) || Busy() || !worker_)
        return;
    // Must be set before runOperation, because listed() reads it while that call is still waiting.
    expanding_ = index;
    animation(true);
    // The path is copied out of the node, so the call does not depend on the node pointer while
    // the tree may change.
    const QString path = node->Data.FullPath;
    runOperation([this, path] { return worker_->Expand(path); });
}

void TNetBrowseForm::AddWorkLog(const QString &text, bool isError)
{
    // Writes through a cursor of its own, which leaves the user's selection in the log untouched.
    QTextCursor cursor(memLog->document());
    cursor.movePosition(QTextCursor::End);
    // The first line goes into the empty block a new document already has; a break there would
    // leave a blank line on top.
    if (!memLog->document()->isEmpty())
        cursor.insertBlock();
    QTextCharFormat format;
    format.setForeground(isError ? QColor(Qt::red) : QColor(Qt::black));
    cursor.insertText(text, format);
    memLog->verticalScrollBar()->setValue(memLog->verticalScrollBar()->maximum());
    if (diagnostic_)
        TraceLog(MaskSecrets(text));
}

void TNetBrowseForm::PrintCheckedCount()
{
    const NetCountText count = NetBrowseCountText(model_->Tree().CheckedCount(), btnOK->text());
    lblPleaseSelect->setText(count.text);
    QFont font = lblPleaseSelect->font();
    font.setBold(count.bold);
    lblPleaseSelect->setFont(font);
}

void TNetBrowseForm::btnOKClick()
{
    // 1.
    edPathManual->setText(edPathManual->text().trimmed());
    const QModelIndex current = vtNetFiles->currentIndex();
    const QModelIndexList selected = vtNetFiles->selectionModel()->selectedRows();
    // Collects the state of the widgets into plain values, so that the decision itself is made by
    // NetBrowseOk without access to the dialog.
    NetOkInput in;
    in.checkBoxes = CheckBoxes();
    in.treeEmpty = model_->Tree().IsEmpty();
    in.checkedCount = model_->Tree().CheckedCount();
    // The current row and the selected row can differ in a view, so the focused node counts as
    // chosen only if it is also the one selected row.
    in.singleSelectedFocused = selected.size() == 1 && current.isValid() && selected.first() == current;
    in.hasFocusedNode = current.isValid();
    in.manualTicked = chkManual->isChecked();
    in.manualText = edPathManual->text();
    // 2, 3.
    const NetOkOutcome out = NetBrowseOk(in);
    if (out.checkFocused) {
        // Done before the action is looked at, so the node is ticked when accept() follows and
        // CheckedObjects is read. The counter is printed directly rather than left to the timer,
        // which FormClose stops.
        model_->Toggle(current);
        PrintCheckedCount();
    }
    // From here on ResultPath returns the typed text instead of the focused node's path.
    if (out.tickManual)
        chkManual->setChecked(true);
    if (out.action == NetOkAction::Nothing)
        return;
    if (out.action != NetOkAction::Close) {
        WarningBox(NetOkWarning(out.action, btnOK->text()));
        return;
    }
    // 4.
    const int index = cbConnections->currentIndex();
    // A disabled box means the opener fixed the connection, so SelectedConnection is left as it
    // was given. Entry data that is no number is only traced and does not stop the dialog from
    // closing.
    if (cbConnections->isEnabled() && index >= 0) {
        bool isNumber = false;
        const int id = cbConnections->itemData(index).toInt(&isNumber);
        if (isNumber)
            SelectedConnection = id > 0 ? NetConnectionReference(id) : QString();
        else
            TraceLog(QStringLiteral("TNetBrowseForm.btnOKClick: cbConnections.ItemIndex=") + QString::number(index));
    }
    accept();
}

void TNetBrowseForm::chkManualClick()
{
    const bool on = chkManual->isChecked();
    edPathManual->setEnabled(on);
    QPalette p = vtNetFiles->palette();
    // The tree is merely painted like a disabled control. It still takes the mouse, which the
    // pressed handler needs to bring the user back from manual mode.
    p.setColor(QPalette::Base, QApplication::palette().color(on ? QPalette::Button : QPalette::Base));
    vtNetFiles->setPalette(p);
    if (on) {
        // Offers the root as a starting point, but only once the tree holds something and without
        // replacing a path already there.
        if (edPathManual->text().isEmpty() && !model_->Tree().IsEmpty())
            edPathManual->setText(QStringLiteral("/"));
        SetFocusQK(edPathManual);
        edPathManual->end(false);
    } else {
        SetFocusQK(vtNetFiles);
    }
}

void TNetBrowseForm::focusChanged(const QModelIndex &current)
{
    // isHidden reports the explicit hiding done for other purposes than a destination, regardless
    // of whether the dialog itself is on screen.
    if (btnNewFolder->isHidden())
        return;
    const TNetBrowseNode *node = model_->Node(current);
    actNewFolder->setEnabled(node && node->Data.ObjectType == otFolder);
    // Keeps the manual field in step with the tree even while it is unticked, so ticking it starts
    // from the folder last focused.
    if (node)
        edPathManual->setText(node->Data.FullPath);
}

void TNetBrowseForm::actNewFolderExecute()
{
    if (Busy() || !worker_)
        return;
    // Persistent, because message boxes and a server call lie between here and its last use; a
    // plain index could go stale on a change in the tree.
    const QPersistentModelIndex parent = vtNetFiles->currentIndex();
    TNetBrowseNode *node = model_->Node(parent);
    if (!node) {
        WarningBox(Tr(QStringLiteral("[490]Укажите папку.")));
        return;
    }
    const QString newFolderCaption = Tr(QStringLiteral("[649]Новая папка"));
    QString name;
    int result = kBoxResultCancel;
    bool checkState = false;
    MyInputBox(Tr(QStringLiteral("[307]Введите значение в поле ввода.")), newFolderCaption, newFolderCaption, name,
               result, false, checkState);
    if (result != kBoxResultOk || name.isEmpty())
        return;
    const QString warning = NewFolderNameWarning(name);
    if (!warning.isEmpty()) {
        WarningBox(warning);
        return;
    }
    const QString path = NetBrowseChildPath(node->Data.FullPath, name);
    if (QuestBox(Format(Tr(QStringLiteral("[650]Создать папку \"%s\" ?")), path), newFolderCaption) !=
        kBoxResultYes)
        return;
    // Reset for this attempt; folderMade() sets it during the wait below, and only when no error
    // came back.
    folderMade_ = false;
    runOperation([this, path] { return worker_->CreateFolder(path); });
    // Stops when the server refused, when the dialog was closed during the wait or when the parent
    // row has gone.
    if (!folderMade_ || closing_ || !parent.isValid())
        return;
    // Fetched again through the index, as the pointer from before the wait may no longer be valid.
    node = model_->Node(parent);
    QModelIndex made;
    if (TNetBrowseModel::NeedsListing(node)) {
        // A folder never listed gets its whole listing, the new folder in it.
        if (vtNetFiles->isExpanded(parent))
            expanding(parent);
        else
            vtNetFiles->expand(parent);
        // Both ways above lead through expanding(), which waits for the listing, so the children
        // can be searched here. If the listing failed or lacks the name, made stays invalid and
        // the focus does not move.
        for (int row = 0; row < model_->rowCount(parent); ++row)
            if (model_->Node(model_->index(row, 0, parent))->Data.Name == name)
                made = model_->index(row, 0, parent);
    } else {
        // A folder already listed just gets the new row, without another request to the server.
        made = model_->AddFolder(parent, name);
        vtNetFiles->expand(parent);
    }
    if (made.isValid()) {
        vtNetFiles->setCurrentIndex(made);
        vtNetFiles->scrollTo(made);
    }
}

void TNetBrowseForm::folderMade(const QString &path, const QString &error)
{
    if (!error.isEmpty()) {
        // folderMade_ stays false here, which makes actNewFolderExecute stop after its wait.
        ErrorBox(error);
        return;
    }
    folderMade_ = true;
    AddWorkLog(Tr(QStringLiteral("[1221]Создана папка")) + QStringLiteral(": ") + path, false);
}

void TNetBrowseForm::btnHTTPproxySettingsClick()
{
    // The proxy dialog opens only when no call is running, since the client is replaced right
    // after it.
    if (Busy() || !worker_ || !ShowProxySettingsOnly(this))
        return;
    // The HTTP clients read the proxy setting when they are made.
    worker_->ReplaceClient(MakeNetBrowseClient(DataType_in));
    // The flag belongs to the client object, so the replacement needs it again, as in makeWorker.
    worker_->Client().Diagnostic = diagnostic_;
    btnHTTPproxySettings->setVisible(GetParam(QStringLiteral("HTTPproxySettings"), QString()).isEmpty());
}

void TNetBrowseForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F1) {
        RunHelp(HelpPageAddress(QStringLiteral("[187]/ru/smtp-settings.html")));
        return;
    }
    // Cancel has to come before the base handler, which turns Esc into reject(); that runs done()
    // and FormClose, after which worker_ is null.
    if (event->key() == Qt::Key_Escape && Busy() && worker_)
        worker_->Cancel();
    QDialog::keyPressEvent(event);
}

void TNetBrowseForm::done(int result)
{
    // Comes first because it sets closing_, the condition that lets a running wait return and pick
    // up the result stored below.
    FormClose();
    // The wait drops the window's closing as user input: it closes once the wait returned.
    if (waiting_ > 0) {
        pendingResult_ = result;
        return;
    }
    QDialog::done(result);
}

void TNetBrowseForm::FormClose()
{
    // Reached from done() and again from the destructor, so each step here tolerates being
    // repeated.
    closing_ = true;
    // A dialog closed within the start delay must not connect or open the settings dialog
    // afterwards.
    startTimer_->stop();
    countTimer_->stop();
    animation(false);
    if (!worker_)
        return;
    // The worker frees its client once a running call returned; nothing waits for it here.
    disconnect(worker_, nullptr, this, nullptr);
    worker_->Dispose();
    // Null tells FormShow to make a new worker next time and ends a second FormClose early.
    worker_ = nullptr;
}
