#include "main/StartUp.h"
#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/ExceptionHandler.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/InstallSettings.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/diagnostics/Version.h"
#include "foundation/diagnostics/VersionBlock.h"
#include "foundation/files/FolderOps.h"
#include "foundation/files/ReplaceJournal.h"
#include "foundation/i18n/Language.h"
#include "foundation/i18n/PrlTranslate.h"
#include "foundation/system/SystemInfo.h"
#include "foundation/text/CommonStrings.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"
#include "catalogue/startup/DataModule.h"
#include "mainlists/MainWindowMessages.h"
#include "main/DMCommands.h"
#include "main/HandOver.h"
#include "main/HandOverChannel.h"
#include "main/MainFrm.h"
#include "main/OfferSelectSettingsFileForm.h"
#include "main/QKApplication.h"
#include "main/SessionEnd.h"
#include "main/StartFlags.h"
#include "platform/CopyData.h"
#include "platform/DisplayCheck.h"
#include "platform/DriveTable.h"
#include "platform/NamedMutex.h"
#include "platform/RuntimeDir.h"
#include "platform/WindowMessages.h"
#include "remote/ui/RemoteConnectionDialogs.h"
#include "restore/ui/DeleteBackupFrm.h"
#include "restore/ui/SearchBackupFrm.h"
#include "ui/MessageBoxUi.h"
#include "ui/DeepIcon.h"
#include "ui/ImgListSmall.h"
#include "ui/SystemImageList.h"
#include "ui/TranslateForm.h"
#include "ui/WaitPanel.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <cstdio>
#include <memory>
#include <utility>

StartFlags gStart;
const char *const kSharedMemoryPrefix = "Global\\";

void MainFormCleanUp()
{
    if (GV.MainForm_handle)
        platform::SendWindowMessage(GV.MainForm_handle, MESS_MyCleanUpProcedure);
}

namespace {

QString withSlash(QString p)
{
    if (!p.endsWith(QLatin1Char('\\')))
        p += QLatin1Char('\\');
    return p;
}

// Step 4: the working folder, readable by its owner only.
QString createWorkingFolder(const QString &workPath)
{
    QString error;
    ForceOwnerOnlyFolder(workPath, error);
    return error;
}

// Step 9: the side files, in order; the first missing one ends the start.
bool checkSideFiles()
{
    const QStringList files = {
        GV.CurPath + QStringLiteral("qk.lng"),
        platform::FromHostPath(SevenZipLibraryPath()),
        GV.CurPath + QStringLiteral("BackupService\\Svcwarden"),
    };
    for (const QString &f : files)
        if (!CheckFile(f))
            return false;
    return true;
}

// The translation engine for a box of the single-instance step, which
// comes before the data module sets up the program's translation.
bool startTranslation(std::unique_ptr<TPrlTranslate> &engine)
{
    engine = std::make_unique<TPrlTranslate>();
    GV.Translator = engine.get();
    if (!engine->InitDictionary(GV.CurPath + QStringLiteral("qk.lng")).isEmpty())
        return false;
    SetLanguage(engine.get(), TLangParameter{});
    TranslateCommonStrings();
    return true;
}

// What the data module reaches of the windowed program.
TDMHooks dataModuleHooks()
{
    TDMHooks hooks;
    hooks.offerSelectSettingsFile = OfferSelectSettingsFile;
    hooks.attachSystemImageList = [] {
        ImgListSmall();
        return AttachSystemImageList();
    };
    hooks.startIconWorker = StartDeepIconThread;
    hooks.screenSize = [] {
        const QScreen *screen = QGuiApplication::primaryScreen();
        return screen ? screen->size() : QSize();
    };
    hooks.pixelsPerInch = [] {
        const QScreen *screen = QGuiApplication::primaryScreen();
        return screen ? qRound(screen->logicalDotsPerInch()) : 96;
    };
    hooks.hourglass = [](bool busy) {
        if (QThread::currentThread() != qApp->thread())
            return;
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    hooks.activeWindowFacts = ActiveWindowFacts;
    hooks.mainFormReady = [] { return gStart.mainFormReady; };
    hooks.mainFormCleanUp = MainFormCleanUp;
    hooks.errorReport = ShowErrorReport;
    return hooks;
}

// An error of the single-instance step: its trace line, then its box. The
// step comes before the translation starts: it is started for the box when
// it can be.
void showStartError(std::unique_ptr<TPrlTranslate> &engine, const QString &traceLine, const QString &numberedText,
                    const QVariantList &args)
{
    TraceLog(traceLine);
    if (!engine && QFile::exists(platform::ToHostPath(GV.CurPath + QStringLiteral("qk.lng"))))
        startTranslation(engine);
    ErrorBox(FormatList(Tr(numberedText), args), GV.AppNameVer);
}

} // namespace

int RunEntryRoutine(int argc, char **argv)
{
    // Step 1: the exception handler first.
    InstallGlobalExceptionHandler();
    GV.cnSQLite = nullptr;
    GV.Translator = nullptr;
    GV.MainForm_handle = nullptr;
    ProgramVersionBlock();

    // Without a display the application object would abort the program.
    if (const QString missing = platform::UnreachableDisplay(); !missing.isEmpty()) {
        std::fprintf(stderr, "VarnokBackup: %s\n", missing.toLocal8Bit().constData());
        RemoveGlobalExceptionHandler();
        return 0;
    }
    QKApplication app(argc, argv);
    InstallMessageBoxUi();
    InstallBusyPanelUi();
    InstallWidgetTranslation();
    RegisterRemoteConnectionDialogs();
    RegisterDeleteBackupForm();
    RegisterSearchBackupForm();
    platform::NamedMutex mutex;
    // The hand-over channel, open from the moment the lock is held; it
    // keeps a second start waiting until the window is ready for it.
    THandOverChannel handOver;
    bool windowReady = false;
    QPointer<TMainFormSmt> handOverWindow;
    std::unique_ptr<TPrlTranslate> translator;
    std::unique_ptr<TDM> dataModule;

    [&] {
        // Step 2: the version block of the program file.
        const QString exe = platform::FromHostPath(QCoreApplication::applicationFilePath());
        QString p1, p2, p3, p4, name;
        if (!GetVersionInfo(exe, p1, p2, name, p4, p3)) {
            ErrorBox(QStringLiteral("Error getting VersionInfo"), QStringLiteral("Varnok Backup"));
            return;
        }
        // Step 3: the global record.
        GV.AppName = name;
        GV.AppVer = p1 + QLatin1Char('.') + p2;
        GV.AppNameVer = GV.AppName + QLatin1Char(' ') + GV.AppVer;
        GV.Major = p1.toInt();
        GV.Minor = p2.toInt();
        GV.DateVer = QStringLiteral(VARNOK_BUILD_DATE);
        GV.ShortAbbr = QStringLiteral("QKSmt");
        GV.Edition = QStringLiteral("Smt");
        GV.CurPath = withSlash(platform::FromHostPath(QCoreApplication::applicationDirPath()));
        GV.WorkPath = GV.CurPath + QStringLiteral("WorkingFolder\\");
        GV.IniFile = GV.CurPath + QStringLiteral("qk.ini");
        GV.DLL_LibraryPath = GV.CurPath;
        GV.TraceLogFileName = GV.WorkPath + QStringLiteral("trace.log");
        GV.IsCriticalError = false;
        GV.IsMyCleanedUpAlready = false;
        UpdateCrashTraceFile();

        // Step 4: the working folder.
        if (const QString err = createWorkingFolder(GV.WorkPath); !err.isEmpty()) {
            QString folder = GV.WorkPath;
            folder.chop(1);
            ErrorBox(QStringLiteral("Error creating folder \"%1\".").arg(folder) + QLatin1Char(' ') + err,
                     GV.AppNameVer);
            return;
        }

        // Steps 5 to 7.
        TraceLog(QStringLiteral("------------------------- Start Program ---------------------------"));
        // what a restore killed before left in folders no restore comes back to
        RecoverInterruptedReplaces();
        LoadSSL_Libraries();
        GV.SrvNameDisplay = QStringLiteral("Varnok Backup Summit");
        GV.SrvNameInternal = QStringLiteral("VarnokBackupSummit");
        GV.SysInfo = CurrentSysInfo();

        // Step 8: one instance per user; a second one hands over its arguments.
        // The lock and the hand-over socket live in a folder nobody else controls.
        if (const QString err = platform::CheckRuntimeDir(); !err.isEmpty()) {
            showStartError(translator, QStringLiteral("<<< RuntimeDir: ") + err,
                           QStringLiteral("[9020]Папка блокировки и передачи команд программы не может быть использована: %s"),
                           {err});
            return;
        }
        const QString mutexName = GV.ShortAbbr + QStringLiteral("_Interface_mutex");
        bool alreadyExists = false;
        if (const QString err = mutex.create(mutexName, alreadyExists); !err.isEmpty()) {
            showStartError(translator, QStringLiteral("<<< CreateMutex: ") + err,
                           QStringLiteral("[9021]Не удалось проверить, не запущена ли уже другая копия программы: %s"), {err});
            return;
        }
        if (alreadyExists) {
            if (const QByteArray ms = qgetenv("VARNOK_HANDOVER_WAIT_MS"); !ms.isEmpty()) // tests shorten the wait
                HandOverTimingSettings().waitMs = ms.toInt();
            const QString text = BuildHandOverText(QCoreApplication::arguments().mid(1));
            QElapsedTimer waited;
            waited.start();
            const HandOverResult handed =
                HandOverToRunningCopy(QString::fromLatin1(kMainWindowClass), text, [&] {
                    bool held = false;
                    return mutex.create(mutexName, held).isEmpty() && mutex.isHeld();
                });
            if (handed == HandOverResult::Delivered)
                return;
            if (handed == HandOverResult::NoAnswer) {
                const int seconds = int(waited.elapsed() / 1000);
                showStartError(translator,
                               QStringLiteral("<<< HandOver: no answer within %1 s, not handed over: ").arg(seconds)
                                   + HandOverTraceText(text),
                               QStringLiteral("[9022]Программа уже запущена, но не ответила за %d с; командная строка "
                                              "\"%s\" ей не передана."),
                               {seconds, HandOverTraceText(text)});
                return;
            }
            // The running copy ended meanwhile: this one is the first now.
        }
        // From here on an end the system asks for lets go of what is held.
        InstallEndSignal();
        // Listening before the catalogue opens: a second start finds the
        // channel at once however long this start takes.
        if (const QString err = handOver.Listen(QString::fromLatin1(kMainWindowClass),
                                                [&](const platform::CopyDataBlock &b) -> qint64 {
                                                    return handOverWindow ? handOverWindow->WMCopyData(b) : 0;
                                                });
            !err.isEmpty())
            TraceLog(QStringLiteral("<<< HandOver: channel: ") + err);
        else
            gStart.closeHandOverChannel = [&handOver] { handOver.Close(); };

        // Step 9: side files.
        if (!checkSideFiles())
            return;

        // Step 10: the data module opens the catalogue.
        gStart.dataModuleReady = false;
        gStart.mainFormReady = false;
        dataModule = std::make_unique<TDM>(dataModuleHooks());
        SetDM(dataModule.get());
        dataModule->DataModuleCreate(QCoreApplication::arguments().mid(1));
        const TStartSwitches &sw = dataModule->Switches();
        gStart.minimize = sw.minimize;
        gStart.quiet = sw.quiet;
        gStart.run = sw.run;
        gStart.startup = sw.startup;
        gStart.progRestarted = sw.progRestarted;
        gStart.quietCloseRequested = false;
        if (!dataModule->Ready() || gStart.endRequested)
            return;
        gStart.dataModuleReady = true;

        // Steps 11 and 12: Init decides whether the start goes on.
        gStart.releaseInstanceLock = [&mutex] { mutex.release(); };
        auto window = std::make_unique<TMainFormSmt>();
        GV.MainForm_handle = window.get();
        handOverWindow = window.get();
        WatchSessionEnd(window.get(), [w = window.get()](qintptr lParam) { return w->WMQueryEndSession(lParam, 0); });
        if (!window->Init() || gStart.endRequested) {
            window->MyCleanUp();
            return;
        }
        window->setAttribute(Qt::WA_QuitOnClose, true);
        if (gStart.minimize)
            window->ToTray();
        else
            window->show();
        windowReady = true;
        handOver.SetWindowReady();
        // The window hidden in the tray keeps the program running.
        QApplication::setQuitOnLastWindowClosed(false);
        QObject::connect(window.get(), &TMainFormSmt::closed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        QApplication::exec();
        window->MyCleanUp();
        GV.MainForm_handle = nullptr;
    }();

    // Step 13. A second start kept waiting takes this one's place.
    if (!windowReady)
        handOver.EndStart(gStart.endRequested ? QStringLiteral("an end was asked before the window was ready")
                                              : QStringLiteral("the start ended before the window was ready"));
    gStart.releaseInstanceLock = nullptr;
    gStart.closeHandOverChannel = nullptr;
    handOver.Close();
    StopDeepIconThread();
    SetDM(nullptr);
    dataModule.reset();
    GV.Translator = nullptr;
    translator.reset();
    mutex.release();
    RemoveGlobalExceptionHandler();
    return 0;
}
