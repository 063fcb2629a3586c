/*
 * Runs a preview scan of a task's source files in a worker thread and shows its log, its counters
 * and the resulting files list in a dialog. The owner fills the members ending in _in, showEvent
 * resets the dialog, and btnStartClick copies the settings into a new worker. Reports arrive
 * through ShowMsg and ShowProcess; the end arrives as a posted message that leads to ScanEnd,
 * which takes over the result and fills the list page. A non-null worker_ means that a scan is
 * running, and only ScanEnd clears it. Closing therefore cancels the worker and keeps serving
 * events until ScanEnd has run, before the list is released.
 */
#include "scan/ui/ScanFrm.h"

#include "catalogue/startup/DataModule.h"
#include "mainlists/MainWindowMessages.h"
#include "catalogue/stores/Params.h"
#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/files/FileManager.h"
#include "foundation/files/PathChain.h"
#include "foundation/files/VolumePaths.h"
#include "foundation/i18n/PrlTranslate.h"
#include "foundation/net/NetSettings.h"
#include "foundation/system/Launch.h"
#include "foundation/system/TextEditor.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/NumberUtils.h"
#include "foundation/text/Secrets.h"
#include "foundation/text/SizeText.h"
#include "foundation/text/Translate.h"
#include "platform/DriveTable.h"
#include "platform/WindowMessages.h"
#include "scan/ScanReport.h"
#include "scan/ScanThread.h"
#include "scan/ui/FilesListFram.h"
#include "scan/ui/FilesListItemModel.h"
#include "ui/ControlHelpers.h"
#include "ui/DeepIcon.h"
#include "ui/VTView.h"
#include "ui/WaitPanel.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QPlainTextEdit>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

constexpr int kScanFormMinWidth = 730;
constexpr int kScanFormMinHeight = 560;
constexpr int kDeepIconsTickMs = 100;
constexpr int kCloseWaitStepMs = 10;

// The colours of the log's line kinds (information, error, detail).
QColor scanLineColour(int kind)
{
    switch (kind) {
    case 1:
        return QColor(0x00, 0x00, 0xB4);
    case 2:
        return QColor(0xFF, 0x00, 0x00);
    case 3:
        return QColor(0xC0, 0xC0, 0xC0);
    // An invalid colour tells ShowMsg to leave the foreground unset, so the log's default text
    // colour applies.
    default:
        return {};
    }
}

void setBoldFont(QWidget *w)
{
    QFont f = w->font();
    f.setBold(true);
    w->setFont(f);
}

} // namespace

// Members are initialised in the order of their declaration in the class, not in the order written
// here. A panel must therefore be declared before the controls that take it as their parent.
TScanForm::TScanForm(QWidget *parent)
    : QDialog(parent), lblTaskName(new QLabel(this)), lblTitle(new QLabel(this)), pnlConditions(new QWidget(this)),
      rbFindAllFiles(new QRadioButton(pnlConditions)), rbFindModifiedFiles(new QRadioButton(pnlConditions)),
      lblPrevBackup(new QLabel(pnlConditions)), btnStart(new QPushButton(this)), btnStop(new QPushButton(this)),
      pnlWait(new QWidget(this)), lblWait(new QLabel(pnlWait)), lblEsc(new QLabel(pnlWait)),
      WaitIndicator(new TWaitIndicator(pnlWait)), lblCount(new QLabel(this)), lblSize(new QLabel(this)),
      pg(new QTabWidget(this)), sheet1(new QWidget), sheet2(new QWidget), memLog(new QPlainTextEdit(sheet1)),
      FilesListFrame(new TFilesListFrame(sheet2)), pnlBottom(new QWidget(this)), btnRunTask(new QPushButton(pnlBottom)),
      btnSaveSource(new QPushButton(pnlBottom)), btnSaveDest(new QPushButton(pnlBottom)),
      RefreshDeepIconsTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("TScanForm"));
    for (auto [w, name] : std::initializer_list<std::pair<QObject *, const char *>>{
             {lblTaskName, "lblTaskName"},         {lblTitle, "lblTitle"},
             {pnlConditions, "pnlConditions"},     {rbFindAllFiles, "rbFindAllFiles"},
             {rbFindModifiedFiles, "rbFindModifiedFiles"}, {lblPrevBackup, "lblPrevBackup"},
             {btnStart, "btnStart"},               {btnStop, "btnStop"},
             {pnlWait, "pnlWait"},                 {lblWait, "lblWait"},
             {lblEsc, "lblEsc"},                   {lblCount, "lblCount"},
             {lblSize, "lblSize"},                 {pg, "pg"},
             {sheet1, "sheet1"},                   {sheet2, "sheet2"},
             {memLog, "memLog"},                   {FilesListFrame, "FilesListFrame"},
             {pnlBottom, "pnlBottom"},             {btnRunTask, "btnRunTask"},
             {btnSaveSource, "btnSaveSource"},     {btnSaveDest, "btnSaveDest"},
             {RefreshDeepIconsTimer, "RefreshDeepIconsTimer"}})
        w->setObjectName(QLatin1String(name));

    setWindowTitle(Tr(QStringLiteral("[1188]Предпросмотр")));
    setMinimumSize(kScanFormMinWidth, kScanFormMinHeight);
    setBoldFont(lblTaskName);
    lblTitle->setText(Tr(QStringLiteral("[257]Здесь вы можете просканировать исходные файлы, чтобы узнать, какие файлы были "
                                        "изменены с учетом заданных фильтров. Сканирование безопасно, поскольку оно не "
                                        "запускает задание, не копирует и не удаляет файлы.")));
    lblTitle->setWordWrap(true);
    rbFindAllFiles->setText(Tr(QStringLiteral("[63]Полное сканирование исходных данных")));
    rbFindAllFiles->setChecked(true);
    lblPrevBackup->setEnabled(false);
    btnStart->setText(Tr(QStringLiteral("[99]Сканировать")));
    btnStop->setText(Tr(QStringLiteral("[19]Отменить")));
    btnStop->setEnabled(false);
    lblWait->setText(Tr(QStringLiteral("[80]Пожалуйста, подождите ...")));
    lblEsc->setText(Tr(QStringLiteral("[1]ESC - отмена")));
    WaitIndicator->setFixedSize(24, 24);
    pnlWait->hide();
    setBoldFont(lblCount);
    setBoldFont(lblSize);
    memLog->setReadOnly(true);
    memLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::Monospace);
    mono.setFixedPitch(true);
    memLog->setFont(mono);
    // The two sheets are created without a parent and get one from addTab. This has to precede the
    // findChildren call below, or their controls would miss the event filter.
    pg->addTab(sheet1, Tr(QStringLiteral("[75]Журнал")));
    pg->addTab(sheet2, Tr(QStringLiteral("[76]Список файлов")));
    pnlBottom->hide();
    btnRunTask->setText(Tr(QStringLiteral("[776]Выполнить задание")));
    btnSaveSource->setText(QStringLiteral("Save source"));
    btnSaveDest->setText(QStringLiteral("Save dest"));
    RefreshDeepIconsTimer->setInterval(kDeepIconsTickMs);

    auto *conditions = new QVBoxLayout(pnlConditions);
    conditions->setContentsMargins(0, 0, 0, 0);
    conditions->addWidget(rbFindAllFiles);
    conditions->addWidget(rbFindModifiedFiles);
    auto *prev = new QHBoxLayout;
    prev->addSpacing(MyScale(20, this));
    prev->addWidget(lblPrevBackup, 1);
    conditions->addLayout(prev);

    auto *wait = new QHBoxLayout(pnlWait);
    wait->setContentsMargins(0, 0, 0, 0);
    wait->addWidget(WaitIndicator);
    wait->addWidget(lblWait);
    wait->addWidget(lblEsc);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnStart);
    buttons->addWidget(btnStop);
    buttons->addWidget(pnlWait);
    buttons->addStretch(1);
    buttons->addWidget(lblCount);
    buttons->addSpacing(MyScale(16, this));
    buttons->addWidget(lblSize);

    auto *logPage = new QVBoxLayout(sheet1);
    logPage->addWidget(memLog);
    auto *listPage = new QVBoxLayout(sheet2);
    listPage->setContentsMargins(0, 0, 0, 0);
    listPage->addWidget(FilesListFrame);

    auto *bottom = new QHBoxLayout(pnlBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addWidget(btnSaveSource);
    bottom->addWidget(btnSaveDest);
    bottom->addStretch(1);
    bottom->addWidget(btnRunTask);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblTaskName);
    layout->addWidget(lblTitle);
    layout->addWidget(pnlConditions);
    layout->addLayout(buttons);
    layout->addWidget(pg, 1);
    layout->addWidget(pnlBottom);

    connect(btnStart, &QPushButton::clicked, this, &TScanForm::btnStartClick);
    connect(btnStop, &QPushButton::clicked, this, &TScanForm::btnStopClick);
    connect(btnRunTask, &QPushButton::clicked, this, &TScanForm::btnRunTaskClick);
    connect(btnSaveSource, &QPushButton::clicked, this, &TScanForm::btnSaveSourceClick);
    connect(btnSaveDest, &QPushButton::clicked, this, &TScanForm::btnSaveDestClick);
    connect(rbFindAllFiles, &QRadioButton::clicked, this, &TScanForm::rbFindAllFilesClick);
    connect(rbFindModifiedFiles, &QRadioButton::clicked, this, &TScanForm::rbFindModifiedFilesClick);
    connect(RefreshDeepIconsTimer, &QTimer::timeout, this, &TScanForm::RefreshDeepIconsTimerTimer);
    connect(FilesListFrame, &TFilesListFrame::MESS_PopupMenuAction, this, &TScanForm::PopupMenuAction);

    // The form sees the keys before its controls.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
    if (GV.Translator)
        GV.Translator->TranslateForm(this);
}

TScanForm::~TScanForm()
{
    // The worker's callbacks capture this form, so it has to be gone before any member is
    // destroyed. FormClose then does nothing if done has already run it for this showing.
    cancelAndWait();
    FormClose();
}

void TScanForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous show event comes from the window system, for instance when a minimised window
    // is restored. It must not wipe the log position, the list or a running scan's counters.
    if (event->spontaneous())
        return;
    // Lets FormClose do its work once more for this showing.
    closed_ = false;
    if (QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr)
        move(owner->geometry().center() - rect().center());
    pg->setCurrentWidget(sheet1);
    // Tab 1 is the files list; it stays hidden until ScanEnd has a result to put there.
    pg->setTabVisible(1, false);
    SetFocusQK(btnStart);
    // The type is derived from the source on each show, so the owner has to set SourceData_in
    // before showing the form. btnStartClick and PopupMenuAction rely on this value.
    SourceData_Type_ = quint8(GetSourceData_Type(SourceData_in));
    ShowProcess(0, 0);
    clearList();
    const bool diagnostic = ScanParam(QStringLiteral("DiagnosticMode"), QString()) == QLatin1String("1");
    btnSaveSource->setVisible(diagnostic);
    btnSaveDest->setVisible(diagnostic);
    if (TDeepIconThread *icons = DeepIconThread())
        icons->ClearIcons();
    RefreshDeepIconsTimer->start();
}

void TScanForm::clearList()
{
    // The order matters: nodes refer to entries of the list by index, and the model reads those
    // entries when it draws. The tree and the model are emptied first, so nothing points into the
    // list when it is finalised.
    FilesListFrame->Tree().Clear();
    FilesListFrame->Model()->Reset();
    FinalizeFilesList(FilesList_);
}

void TScanForm::btnStartClick()
{
    // One scan at a time: a second start is ignored until ScanEnd has released the worker.
    if (worker_)
        return;
    FilesListFrame->pnlExtraFiles->hide();
    // The worker stays in a local pointer until it is fully set up. An early return below then
    // destroys it unstarted, and worker_ remains null, so the form is still ready for another
    // start.
    auto worker = std::make_unique<TScanThread>();
    TScanThread &w = *worker;
    w.Cancel = false;
    w.Connection = GV.cnSQLite;
    w.FWnd.Window = this;
    w.FWnd.ShowMsg = [this](int kind, int bold, const QString &text) { ShowMsg(kind, bold, text); };
    // Report 0 becomes ShowProcess(0, 0), which clears the counters; 1 becomes (1, 1) for the
    // source and 2 becomes (1, 2) for the destination.
    w.FWnd.ShowProcess = [this](int which) { ShowProcess(which == 0 ? 0 : 1, which); };
    // The end is posted rather than handled on the spot, because ScanEnd waits for the worker's
    // thread to finish and a thread cannot wait for itself.
    w.OnEnd = [this] { platform::PostWindowMessage(this, MESS_SCANEND); };
    w.IsSync = IsSync_in;
    w.task_id = task_id_in;
    w.SourceData = SourceData_in;
    w.SourceData_Type = SourceData_Type_;
    w.DeleteSourceFilesSettings = DeleteSourceFilesSettings_in;
    w.NeedFollowSymLink = NeedFollowSymLink_in;
    w.NeedCopyNTFS = NeedCopyNTFS_in;
    // The archive bit is used only for local sources, whatever the task's setting says.
    w.IsArchBitControl = SourceData_Type_ == ckLocal && IsArchBitControl_in;
    w.nMaxNetThreads = nMaxNetCopyThreads_in;
    w.PrevSourceHash = PrevSourceHash_in;
    // A full scan drops the previous hash copied above, so there is nothing to compare with. The
    // other mode needs the stored state of the previous run and does not start when that fails to
    // load.
    if (rbFindAllFiles->isChecked()) {
        w.IsAllFilesScan = true;
        w.PrevSourceHash.clear();
    } else {
        w.IsAllFilesScan = false;
        QString error;
        LoadPreviewPrevState(GV.cnSQLite, task_id_in, w.PrevFile, error);
        if (!error.isEmpty()) {
            ErrorBox(QStringLiteral("ScanForm: ") + error);
            return;
        }
    }
    if (IsSync_in) {
        w.SyncCount = SyncCount_in;
        w.SyncRules = SyncRules_in;
        w.DestinationFolder = DestinationFolder_in;
        // The name is also kept in the form, because FormClose deletes this file after the worker
        // is gone.
        ExtraFiles_File_ = PreviewExtraFilesFile(task_id_in);
        w.ExtraFiles_File = ExtraFiles_File_;
    }

    pg->setCurrentWidget(sheet1);
    pg->setTabVisible(1, false);
    btnStart->setEnabled(false);
    btnRunTask->setEnabled(false);
    btnStop->setEnabled(true);
    pnlWait->show();
    WaitIndicator->Start();
    memLog->clear();
    logLines_ = 0;
    memLog->viewport()->setCursor(Qt::WaitCursor);
    // The old list is released only after its page has been hidden and before the new worker
    // starts.
    clearList();
    // worker_ must be set before the thread starts: ShowProcess reads the counters through it, and
    // ScanEnd ignores an end message while it is null.
    worker_ = std::move(worker);
    worker_->Start();
}

void TScanForm::btnStopClick()
{
    if (!worker_)
        return;
    // Stopping is only a request. The worker sees the flag and ends in its own time, and the Start
    // button comes back in ScanEnd, not here.
    btnStop->setEnabled(false);
    worker_->Cancel = true;
}

void TScanForm::cancelAndWait()
{
    if (!worker_)
        return;
    btnStopClick();
    // The worker waits for its reports to be answered here and posts its end: serve both until it is gone.
    while (worker_) {
        // This delivers the posted end message to the form; ScanEnd then resets worker_, which is
        // what ends the loop.
        QCoreApplication::sendPostedEvents(this);
        QCoreApplication::processEvents(QEventLoop::AllEvents, kCloseWaitStepMs);
        // Checked again because ScanEnd may have run during the calls above. The short sleep keeps
        // the loop from using a whole processor core while the worker winds down.
        if (worker_)
            QThread::msleep(kCloseWaitStepMs);
    }
}

void TScanForm::done(int result)
{
    // cancelAndWait serves events, so another Esc or close can arrive while the first close is
    // still waiting. The flag turns such a nested call away, and it also tells ScanEnd not to
    // build a list for a dialog that is going away.
    if (closing_)
        return;
    closing_ = true;
    cancelAndWait();
    closing_ = false;
    FormClose();
    QDialog::done(result);
}

void TScanForm::FormClose()
{
    // Both done and the destructor come here; the flag makes the cleanup run once for each
    // showing.
    if (closed_)
        return;
    closed_ = true;
    FilesListFrame->pnlExtraFiles->hide();
    RefreshDeepIconsTimer->stop();
    if (TDeepIconThread *icons = DeepIconThread())
        icons->ClearIcons();
    // The column layout is saved only if the list page was made visible, that is, after a scan
    // that filled it. WhatDisplay_ is the key, so sync and backup previews keep separate layouts.
    if (pg->isTabVisible(1) && !WhatDisplay_.isEmpty())
        SaveVTColumns_IfNeeded(FilesListFrame->vtFilesList, WhatDisplay_);
    clearList();
    if (!ExtraFiles_File_.isEmpty())
        QFile::remove(platform::ToHostPath(ExtraFiles_File_));
}

bool TScanForm::event(QEvent *e)
{
    if (e->type() == platform::WindowMessageEvent::eventType()) {
        auto *m = static_cast<platform::WindowMessageEvent *>(e);
        if (m->msg == MESS_SCANEND) {
            ScanEnd();
            return true;
        }
    }
    return QDialog::event(e);
}

void TScanForm::ShowMsg(int kind, int bold, const QString &line)
{
    // A report may quote an access text: its secrets never reach the log page or the trace.
    const QString text = MaskSecrets(line);
    TraceLog(text);
    // The cursor is created with the first line and then reused. It belongs to the document and
    // not to the visible caret, so a selection made by the user is not disturbed by new lines.
    QTextCursor &cursor = logCursor_;
    if (cursor.isNull())
        cursor = QTextCursor(memLog->document());
    cursor.movePosition(QTextCursor::End);
    // An empty document already has one block, so the first message goes into it and each later
    // one opens a new block: three messages need two insertions. btnStartClick sets the count back
    // to 0 when it clears the log.
    if (logLines_++ > 0)
        cursor.insertBlock();
    QTextCharFormat format;
    const QColor colour = scanLineColour(kind);
    if (colour.isValid())
        format.setForeground(colour);
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    if (GV.Translator && GV.Translator->CurrentLangID() == QLatin1String("zh"))
        format.setFontPointSize(12);
    cursor.insertText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), format);
    scrollLogToEnd();
}

// Lines come in bursts: the view goes to the end once the burst has been added.
void TScanForm::scrollLogToEnd()
{
    // While a scroll is pending, further requests are dropped. Ten lines added before the event
    // loop runs again cause a single scroll, and the maximum is read only then, when all ten are
    // in.
    if (scrollPending_)
        return;
    scrollPending_ = true;
    QTimer::singleShot(0, this, [this] {
        scrollPending_ = false;
        memLog->verticalScrollBar()->setValue(memLog->verticalScrollBar()->maximum());
    });
}

void TScanForm::ShowProcess(int wParam, int lParam)
{
    // The counters are copied while a worker exists; without one the last copied values stay,
    // since the members outlive the worker.
    if (worker_) {
        FilesCount_ = worker_->FilesCount;
        DestFilesCount_ = worker_->DestFilesCount;
        TotalSize_ = worker_->TotalSize;
    }
    const QString files = UpperFirstLetter(Tr(QStringLiteral("[226]файлов"))) + QStringLiteral(": ");
    // The pair (1, 1) shows the source count and size. The pair (1, 2) replaces the count with
    // that of the destination and leaves the size as it is; any other pair clears both labels.
    if (wParam == 1 && lParam == 1) {
        lblCount->setText(files + MyFormatFloat(QStringLiteral("###,###,###0 "), double(FilesCount_)));
        lblSize->setText(Tr(QStringLiteral("[95]Объем данных")) + QStringLiteral(": ") + FormatSize(2, 0, true, TotalSize_));
    } else if (wParam == 1 && lParam == 2) {
        lblCount->setText(files + MyFormatFloat(QStringLiteral("###,###,###0 "), double(DestFilesCount_)));
    } else {
        lblCount->clear();
        lblSize->clear();
    }
}

void TScanForm::ScanEnd()
{
    // An end message that arrives when no worker is left has nothing to finish.
    if (!worker_)
        return;
    // The worker has posted its last message; let its thread end before its fields are read.
    worker_->Wait();
    WaitIndicator->Stop();
    pnlWait->hide();
    btnStop->setEnabled(false);
    memLog->viewport()->unsetCursor();

    FilesCount_ = worker_->FilesCount;
    DestFilesCount_ = worker_->DestFilesCount;
    TotalSize_ = worker_->TotalSize;
    // A cancelled scan clears the counters and shows no list, even if the worker has a partial
    // result. An empty result or a closing dialog also skips the list, but leaves the counters
    // alone.
    if (worker_->Cancel) {
        ShowProcess(0, 0);
    } else if (worker_->HasResult && !worker_->Result.empty() && !closing_) {
        // The result is moved into the form's own list before Init, because the frame keeps a
        // pointer to it and the worker is destroyed at the end of this method.
        FilesList_ = std::move(worker_->Result);
        FilesListFrame->StorageSlesh = StorageSlesh_in;
        // Gives "ScanSync" or "ScanBackup", which is passed to the frame and later used by
        // FormClose to save the columns.
        WhatDisplay_ = QStringLiteral("Scan") + (IsSync_in ? QStringLiteral("Sync") : QStringLiteral("Backup"));
        FilesListFrame->Init(this, &FilesList_, FilesCount_, TotalSize_, WhatDisplay_, SourceData_in,
                             DestinationFolder_in, worker_->ExtraFiles_File);
        if (FilesListFrame->rbAllFiles->isChecked())
            FilesListFrame->rbAllFilesClick();
        pg->setTabVisible(1, true);
        // Asked only after rbAllFilesClick has built the tree; earlier it would find no nodes, and
        // the closing lines and the choice of page depend on it.
        const bool hasNodes = !FilesListFrame->Tree().TopNodes().empty();
        const TScanEndPlan plan = PlanScanEnd(FilesList_, hasNodes, pg->tabText(1), EncryptedFilesAction_in,
                                              FilesListFrame->SourceSlesh, worker_->IsAllFilesScan);
        for (const TScanLine &line : plan.Lines)
            ShowMsg(line.Kind, line.Bold ? 1 : 0, line.Text);
        if (plan.ActivateListPage)
            pg->setCurrentWidget(sheet2);
    }
    btnStart->setEnabled(true);
    btnRunTask->setEnabled(true);
    pnlBottom->show();
    scrollLogToEnd();
    // Released last, since the steps above still read its fields. The null pointer also allows a
    // new start and ends the loop in cancelAndWait.
    worker_.reset();
    FreeMemory();
}

void TScanForm::btnRunTaskClick() { PostToMainForm(MESS_RunTaskManually, 0, 0); }

void TScanForm::btnSaveSourceClick()
{
    // Saving serves events through the callback, so the button is disabled to keep a second click
    // from starting another save inside the first.
    btnSaveSource->setEnabled(false);
    if (TDM *dm = DM())
        dm->SaveStructure(1, FilesListFrame->SourceSlesh, FilesList_, [] { QCoreApplication::processEvents(); });
    btnSaveSource->setEnabled(true);
}

void TScanForm::btnSaveDestClick()
{
    // Disabled for the same reason as in btnSaveSourceClick: events are served while the structure
    // is being written.
    btnSaveDest->setEnabled(false);
    if (TDM *dm = DM())
        dm->SaveStructure(2, StorageSlesh_in, FilesList_, [] { QCoreApplication::processEvents(); });
    btnSaveDest->setEnabled(true);
}

void TScanForm::rbFindAllFilesClick() { lblPrevBackup->setEnabled(false); }

void TScanForm::rbFindModifiedFilesClick() { lblPrevBackup->setEnabled(true); }

void TScanForm::RefreshDeepIconsTimerTimer()
{
    // Each tick takes at most one icon result. An exception must not leave a slot and pass through
    // Qt's event loop, so a failing tick is dropped and the timer tries again.
    try {
        TDeepIconThread *icons = DeepIconThread();
        if (!icons)
            return;
        const TDeepIcon r = icons->GetResult();
        // The list may have been replaced since the icon was requested, so the path is passed
        // along with the index, and the tree is repainted only when the result was taken.
        if (TakeIconResult(FilesList_, r.fullpath, r.ix, r.ImageIndex))
            FilesListFrame->RepaintVT();
    } catch (const std::exception &) {
    }
}

void TScanForm::PopupMenuAction(int action, int)
{
    // Only local sources are files of this machine: a remote path is never opened as a local one.
    if (action < 1 || action > 3 || SourceData_Type_ != ckLocal)
        return;
    const qint64 ix = FilesListFrame->FocusedIx();
    // The index is -1 when no node is focused; the upper bound guards the direct access to the
    // list below.
    if (ix < 0 || ix >= qint64(FilesList_.size()))
        return;
    QString path;
    GetPathByChain(FilesList_, ix, 1, path, FilesListFrame->SourceSlesh);
    path = VolumeToNormal(path);
    if (action == 1) {
        if (const int code = FlintrockExec(nullptr, path, SW_SHOWNORMAL); code != 0)
            ErrorBox(MySysErrorMessage(code) + QStringLiteral("\r\n") + path);
    } else if (action == 2) {
        QString sought;
        const int code = OpenInTextEditor(path, sought);
        // A non-empty name means that a file was looked for and not found, and this message takes
        // precedence over the error code, so the user sees one box and not two.
        if (!sought.isEmpty())
            WarningBox(Format(Tr(QStringLiteral("[154]Файл \"%s\" не найден.")), sought));
        else if (code != 0)
            ErrorBox(MySysErrorMessage(code) + QStringLiteral("\r\n") + path);
    } else {
        OpenFolderWithSelection(path, FilesList_[size_t(ix)].IsFile);
    }
}

void TScanForm::keyPressEvent(QKeyEvent *e)
{
    bool handled = false;
    // Reached when the form itself receives the key; keys sent to its controls go through
    // eventFilter first, and both share keyDown.
    keyDown(e, handled);
    if (!handled)
        QDialog::keyPressEvent(e);
}

bool TScanForm::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        bool handled = false;
        keyDown(static_cast<QKeyEvent *>(e), handled);
        // Returning true keeps a handled key from the control, so Esc or F1 has the same effect
        // wherever the focus is. Other keys go on as usual.
        if (handled)
            return true;
    }
    return QDialog::eventFilter(watched, e);
}

void TScanForm::keyDown(QKeyEvent *key, bool &handled)
{
    if (key->key() == Qt::Key_F1) {
        RunHelp(HelpTopicAddress(187));
        handled = true;
    } else if (key->key() == Qt::Key_Escape) {
        // During a scan Esc only cancels it and the dialog stays open. Once ScanEnd has cleared
        // worker_, the next Esc closes the dialog.
        if (worker_)
            btnStopClick();
        else
            close();
        handled = true;
    }
}
