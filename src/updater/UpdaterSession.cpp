/*
 * Drives the updater window from its first paint to the finished installation. startUp identifies
 * the installed edition, opens the catalogue, loads the language and asks the server for a newer
 * version; each stage fills GV fields and members that the later ones read, so their order is
 * fixed. A click on the button then stops the service, closes the main program, and downloads,
 * verifies, unpacks and commits the update. Long waits keep the window alive through
 * ProcessEvents. ButtonTag decides whether a click installs or starts the main program.
 */
#include "updater/UpdaterSession.h"
#include "catalogue/stores/Params.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "catalogue/startup/DataModule.h"
#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/files/DeleteOps.h"
#include "foundation/files/FolderOps.h"
#include "foundation/files/PathText.h"
#include "foundation/files/TempFiles.h"
#include "foundation/i18n/Language.h"
#include "foundation/i18n/PrlTranslate.h"
#include "foundation/net/HttpClient.h"
#include "foundation/net/HttpForms.h"
#include "foundation/net/NetSettings.h"
#include "foundation/service/ServiceControl.h"
#include "foundation/system/Launch.h"
#include "foundation/system/SystemInfo.h"
#include "foundation/text/CommonStrings.h"
#include "foundation/text/DateTime.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Scramble.h"
#include "foundation/text/StrUtils.h"
#include "foundation/text/Translate.h"
#include "platform/CopyData.h"
#include "platform/DriveTable.h"
#include "platform/NamedMutex.h"
#include "platform/RuntimeDir.h"
#include "updater/UpdDict.h"
#include "updater/UpdDownload.h"
#include "updater/UpdEdition.h"
#include "updater/UpdInstall.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

namespace {

const QString kUpdPleaseWait = QStringLiteral("[80]Пожалуйста, подождите ...");
const QString kUpdDone = QStringLiteral("[746]Операция успешно завершена");
const QString kUpdRefused = QStringLiteral("[534]Операция отклонена.");
constexpr int kUpdMemoGrowth = 105;
// These are the Windows numbers for SERVICE_STOPPED, SERVICE_STOP_PENDING and SERVICE_RUNNING,
// compared with what GetServiceState returns.
constexpr int kServiceStopped = 1;
constexpr int kServiceStopPending = 3;
constexpr int kServiceRunning = 4;

QString updOwnFolder(const QString &ownFile)
{
    return AddSlesh(ExtractFilePath(ownFile));
}

// The first bytes of a plain (unencrypted) SQLite file.
bool updIsPlainSQLiteFile(const QString &path)
{
    QFile f(platform::ToHostPath(path));
    // The header is 15 characters and a zero byte. The explicit length keeps that zero, without
    // which 15 bytes would be compared with 16 and never match.
    return f.open(QIODevice::ReadOnly) && f.read(16) == QByteArray("SQLite format 3\0", 16);
}

QString updParam(const QString &name, const QString &defaultValue = QString())
{
    return GetParam(name, defaultValue);
}

} // namespace

TUpdTimings &UpdTimings()
{
    // One object for the whole process, returned by reference: a changed value is used by every
    // later wait and loop that reads it.
    static TUpdTimings timings;
    return timings;
}

TUpdActions &UpdActions()
{
    // Opening a page and starting a program go through this replaceable pair, so a caller can put
    // in other functions without touching the session.
    static TUpdActions actions{[](const QString &url) { OpenURLInBrowser(url); },
                               [](const QString &commandLine) {
                                   return Flintrock_CreateProcessAsInvokingUser(commandLine, SW_SHOW);
                               }};
    return actions;
}

TUpdaterSession::TUpdaterSession(IUpdaterView &view) : view_(view) {}

TUpdaterSession::~TUpdaterSession()
{
    // The globals only borrow these objects. They are cleared just when they still point to this
    // session's own, so that they do not dangle and another owner's pointer is left alone.
    if (GV.Translator == translator_.get())
        GV.Translator = nullptr;
    if (GV.cnSQLite == cn_.get())
        GV.cnSQLite = nullptr;
}

void TUpdaterSession::FormCreate() { IsFirstPaint = true; }

void TUpdaterSession::FormPaint()
{
    if (!IsFirstPaint)
        return;
    // Cleared before startUp, because startUp processes window events and a paint arriving then
    // would start it a second time. It also stays cleared when startUp throws.
    IsFirstPaint = false;
    // Stop skips the last step; LastStep, the result of a finished check as well as of several
    // early ends, runs it.
    if (startUp() != Next::Stop)
        lastStep();
}

void TUpdaterSession::lastStep()
{
    if (!GV.TraceLogFileName.isEmpty())
        TraceLog(QStringLiteral("Updater: btnUpdate.Visible=") + (view_.ButtonVisible() ? u'1' : u'0'));
    // Without an update button the memo grows by the fixed amount; with the button visible its
    // size stays.
    if (!view_.ButtonVisible())
        view_.GrowMemo(kUpdMemoGrowth);
}

void TUpdaterSession::FormClose()
{
    if (cn_) {
        // Disconnected first, then the borrowed global is cleared, then the object is destroyed,
        // so GV.cnSQLite never points to a deleted connection.
        cn_->Disconnect();
        if (GV.cnSQLite == cn_.get())
            GV.cnSQLite = nullptr;
        cn_.reset();
    }
    if (!GV.TraceLogFileName.isEmpty()) {
        TraceLog(QStringLiteral("Updater: end"));
        TraceLog(QString());
    }
}

void TUpdaterSession::PrintLabel(const QString &text)
{
    view_.ShowStatus(text, false);
    TraceLog(QStringLiteral("Updater: ") + text);
    // Lets the window draw the text now; the step that follows may occupy this thread for a while.
    view_.ProcessEvents();
}

void TUpdaterSession::PrintError(const QString &text, bool putToLog)
{
    view_.ShowStatus(text, true);
    // Early in startUp the log's name is still empty, so an error of that time appears only in the
    // window.
    if (putToLog && !GV.TraceLogFileName.isEmpty())
        TraceLog(QStringLiteral("<<< Updater: ") + text);
    view_.ProcessEvents();
}

void TUpdaterSession::AddToMemo(const TMemoLine &line, bool needScrollDown)
{
    view_.AppendMemo(line, needScrollDown);
    TraceLog(QStringLiteral("Updater: ") + line.Text);
}

void TUpdaterSession::memoError(const QString &text) { AddToMemo({text, TMemoColour::Red}, true); }

TUpdaterSession::Next TUpdaterSession::startUp()
{
    // 1
    ButtonTag = 0;
    // Everything a former run may have left is dropped first, so no later step can mistake an old
    // connection, path or translator for its own. Emptying the log name also keeps the errors of
    // the next steps out of an old log.
    cn_.reset();
    GV.cnSQLite = nullptr;
    GV.IniFile.clear();
    GV.TraceLogFileName.clear();
    GV.Translator = nullptr;
    translator_.reset();
    LoadDict();
    // 2
    const QString own = OwnProgramFile.isEmpty() ? platform::FromHostPath(QCoreApplication::applicationFilePath())
                                                  : OwnProgramFile;
    GV.CurPath = updOwnFolder(own);
    GV.DLL_LibraryPath = GV.CurPath;
    // 3
    QString ownMajor, ownMinor, ownName, p3, p4;
    // The updater's own version is used only for the trace below; the edition and version that
    // matter come from the main program. Still, failing to read it ends the start-up.
    if (!GetVersionInfo(own, ownMajor, ownMinor, ownName, p4, p3)) {
        PrintError(QStringLiteral("Error getting VersionInfo for ") + own, true);
        return Next::LastStep;
    }
    // 4
    const QString mainProgram = GV.CurPath + QStringLiteral("VarnokBackup");
    if (!QFileInfo::exists(platform::ToHostPath(mainProgram))) {
        PrintError(Format(QStringLiteral("File \"%s\" not found"), mainProgram), true);
        return Next::LastStep;
    }
    QString major, minor, name;
    if (!GetVersionInfo(mainProgram, major, minor, name, p4, p3)) {
        PrintError(QStringLiteral("Error getting VersionInfo"), true);
        return Next::LastStep;
    }
    // 5
    GV.AppVer = major + QLatin1Char('.') + minor;
    GV.AppName = name;
    GV.AppNameVer = GV.AppName + QLatin1Char(' ') + GV.AppVer;
    // 6
    GV.ShortAbbr = EditionTagOfProductName(GV.AppName);
    // Must be set before the working folder is resolved: GetWorkPath_Mdw raises an exception when
    // GV.IniFile or GV.CurPath is empty.
    GV.IniFile = GV.CurPath + QStringLiteral("qk.ini");
    // An unknown edition leaves by exception instead of a Next value, so neither the rest of the
    // start-up nor lastStep runs.
    if (GV.ShortAbbr.isEmpty())
        throw EAssertionFailed(QStringLiteral("Unknown edition of \"%1\"").arg(GV.AppName));
    // 7
    GV.WorkPath = GV.ShortAbbr == QLatin1String("QKSmt") ? GV.CurPath + QStringLiteral("WorkingFolder\\")
                                                         : GetWorkPath_Mdw(GV.AppName);
    QString folderError;
    ForceOwnerOnlyFolder(GV.WorkPath, folderError);
    // From here on errors can reach the log. The folder is made first, because the log lies inside
    // it.
    GV.TraceLogFileName = GV.WorkPath + QStringLiteral("trace.log");
    // 8
    TraceLog(QString());
    TraceLog(QStringLiteral("Updater: start"));
    TraceLog(ExtractFileName(own) + QStringLiteral(" ver ") + ownMajor + QLatin1Char('.') + ownMinor);
    TraceLog(QStringLiteral("Updater: GV.AppNameVer=") + GV.AppNameVer);
    TraceLog(QStringLiteral("Updater: GV.CurPath=") + GV.CurPath);
    TraceLog(QStringLiteral("Updater: GV.WorkPath=") + GV.WorkPath);
    // 9
    view_.SetAppNameText(GV.AppNameVer);
    view_.ShowLogo(GV.ShortAbbr);
    // 10
    if (GV.ShortAbbr == QLatin1String("QKLumen")) {
        // This edition ends before the catalogue is opened, so no button is offered and nothing is
        // asked of the server.
        PrintError(QStringLiteral("The Free version cannot update automatically. Please update it manually."), false);
        return Next::LastStep;
    }
    // 11
    if (const Next n = connectCatalogue(); n != Next::Go)
        return n;
    // Needs the catalogue, since the language choice is a stored parameter. In turn the update
    // check needs the language for its texts.
    if (const Next n = loadLanguage(); n != Next::Go)
        return n;
    checkForUpdate();
    return Next::LastStep;
}

TUpdaterSession::Next TUpdaterSession::connectCatalogue()
{
    TraceLog(QStringLiteral("Connecting DB ..."));
    const QString database = GV.WorkPath + QStringLiteral("VarnokBackup.tid");
    if (!QFileInfo::exists(platform::ToHostPath(database))) {
        PrintError(Format(QStringLiteral("File \"%s\" not found"), database), true);
        return Next::LastStep;
    }
    cn_ = std::make_unique<TSQLiteConnection>();
    cn_->Database = database;
    // Sets the connection up before it is opened; the retry below changes only the key and keeps
    // the rest.
    SetConnection_Properties(cn_.get());
    QString error;
    // The exception becomes text, because its wording decides whether a second attempt makes
    // sense.
    try {
        cn_->Connect();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    // A file the key does not open may be a catalogue stored without
    // encryption: one more try without the key, only for a plain SQLite file.
    if (!cn_->Connected()
        && (error.contains(QLatin1String("malformed")) || error.contains(QLatin1String("not a database")))) {
        TraceLog(QStringLiteral("Updater: Trying to connect without encryption ..."));
        if (updIsPlainSQLiteFile(database)) {
            // The emptied key stays with the connection, and the trace below reads it to tell
            // whether the catalogue is encrypted.
            cn_->EncryptionKey.clear();
            try {
                cn_->Connect();
            } catch (const std::exception &e) {
                error = QString::fromUtf8(e.what());
            }
        }
    }
    if (!cn_->Connected()) {
        PrintError(QStringLiteral("Error: Unable to connect to \"%1\", ErrorText=\"%2\".").arg(database, error), true);
        // Destroyed before the global was ever set, so nothing outside can hold the failed
        // connection.
        cn_.reset();
        return Next::Stop;
    }
    GV.cnSQLite = cn_.get();
    TraceLog(QStringLiteral("Updater: SQLite connected!"));
    TraceLog(QStringLiteral("Updater: Database ") + (cn_->EncryptionKey.isEmpty() ? QStringLiteral("not ") : QString())
             + QStringLiteral("encrypted!"));
    SetConnection_PRAGMA(cn_.get());
    // Parameters are loaded once the connection is ready; updParam relies on this, starting with
    // the edition in the next line.
    LoadParams(cn_.get());
    Edition = updParam(QStringLiteral("Edition"));
    return Next::Go;
}

TUpdaterSession::Next TUpdaterSession::loadLanguage()
{
    const QString file = GV.CurPath + QStringLiteral("qk.lng");
    if (!QFileInfo::exists(platform::ToHostPath(file))) {
        PrintError(Format(QStringLiteral("File \"%s\" not found"), file), true);
        return Next::LastStep;
    }
    translator_ = std::make_unique<TPrlTranslate>();
    // Set before the dictionary is loaded; if loading fails, the pointer stays valid because the
    // session still owns the translator.
    GV.Translator = translator_.get();
    if (const QString err = translator_->InitDictionary(file); !err.isEmpty()) {
        PrintError(QStringLiteral("Updater: Translator.InitDictionary: ") + err, true);
        return Next::Stop;
    }
    TLangParameter lang;
    // SetLanguage gets the stored choice through these two functions, so it needs no knowledge of
    // the catalogue; a value handed back is written to the same "Lang" parameter.
    lang.read = [] { return updParam(QStringLiteral("Lang")); };
    lang.storeAndSave = [this](const QString &value) {
        QString err;
        SetParam(cn_.get(), QStringLiteral("Lang"), value, true, err);
    };
    if (const QString err = SetLanguage(translator_.get(), lang); !err.isEmpty()) {
        PrintError(QStringLiteral("Updater: SetLanguage: ") + err, true);
        return Next::Stop;
    }
    TraceLog(QStringLiteral("GV.Translator.CurrentLangID: ") + translator_->CurrentLangID());
    // TRLocal takes the language as an argument, so this must be filled before the first text that
    // comes from UpdLiteral.
    Lang = translator_->CurrentLangID();
    TranslateCommonStrings();
    view_.SetCaption(Tr(QStringLiteral("[10482]Программа обновления")));
    view_.ShowCurrentVersionLabel(TRLocal(UpdLiteral(15), Lang));
    PrintLabel(Tr(kUpdPleaseWait));
    return Next::Go;
}

void TUpdaterSession::checkForUpdate()
{
    // Read and descrambled here, before the worker starts, and used again below for the advice on
    // a failed request.
    const QString proxy = DecryptLightQK(updParam(QStringLiteral("HTTPproxySettings")));
    view_.ClearMemo();
    QString error, reply;
    // The request blocks, so it runs on the worker while this thread serves the window. error and
    // reply belong to the worker until the call returns; an exception arrives as error text too.
    RunWhileIdle(
        [&] {
            THttpClient client;
            SetHTTPparams(client, proxy);
            client.MaxBodyBytes = UpdTransferLimits().infoBytes;
            client.DeadlineMs = UpdTransferLimits().infoDeadlineMs;
            IdHTTP_Post(client, UpdateInfoFields(GV.AppVer, Tr(QStringLiteral("[249]ru")), Edition),
                        UpdateServer() + QStringLiteral("/update/GetUpdateInfo.php"), error, reply, 1);
        },
        [this] { view_.ProcessEvents(); }, error);
    if (!error.isEmpty()) {
        // When there is advice for the error, it is added to the message after a blank line. When
        // there is none, the version history page is opened so that the user can look for the
        // update there.
        const QString advice = GetRecommend_HTTPS_Error(error, proxy);
        if (advice.isEmpty())
            UpdActions().openUrl(VersionHistoryAddress(Edition));
        PrintError(TRLocal(UpdLiteral(3), Lang) + QLatin1Char(' ') + Tr(QStringLiteral("[508]Текст ошибки"))
                       + QStringLiteral(": ") + error + (advice.isEmpty() ? QString() : QStringLiteral("\r\n\r\n") + advice),
                   true);
        return;
    }
    // The reply is judged against the installed version. Without a result code, or with a silent
    // outcome, the method ends with no message, and the button is not set.
    const TCheckReply r = ReadUpdateInfoReply(reply, GV.AppVer);
    if (!r.HasResultCode)
        return;
    TraceLog(QStringLiteral("Updater: GetUpdateInfo ResultCode=%1").arg(r.ResultCode));
    if (r.Outcome == TCheckOutcome::Silent)
        return;
    LastVer = r.LastVer;
    if (r.Outcome == TCheckOutcome::UpToDate) {
        // A version noted by an earlier check is out of date now, so the note is removed.
        DelParam(cn_.get(), QStringLiteral("IsNewVerFound"));
        PrintLabel(TRLocal(UpdLiteral(4), Lang));
        view_.MoveBtnUpdateToCenter();
        // ButtonTag is still 0 here, so a click on this button runs the installation although the
        // version is current.
        view_.SetButton(TRLocal(UpdLiteral(5), Lang), true);
        return;
    }
    TraceLog(QString());
    PrintLabel(Format(TRLocal(UpdLiteral(6), Lang), LastVer));
    QString err;
    // Stored before the change list is looked at, so the found version is remembered even when the
    // reply brings no changes and the button is not offered.
    SetParam(cn_.get(), QStringLiteral("IsNewVerFound"), LastVer, true, err);
    if (!r.HasChanges)
        return;
    AddToMemo({TRLocal(UpdLiteral(7), Lang), TMemoColour::Blue}, false);
    AddToMemo({TRLocal(UpdLiteral(8), Lang), TMemoColour::Blue}, false);
    AddToMemo({QString(), TMemoColour::Blue}, false);
    for (const TMemoLine &line : ChangeListLines(r.Changes))
        AddToMemo(line, false);
    view_.ShowMemo();
    view_.MoveBtnUpdateToCenter();
    view_.SetButton(Format(TRLocal(UpdLiteral(10), Lang), LastVer), true);
    // With "-1" the time of this check is not stored. Otherwise the current time is saved as a
    // whole number, without its fraction.
    if (updParam(QStringLiteral("RemindCheckUpdatesEveryDays")) != QLatin1String("-1"))
        SetParam(cn_.get(), QStringLiteral("LastCheckedUpdates"), QString::number(qint64(NowDT())), true, err);
}

// ---- the installation ------------------------------------------------------

void TUpdaterSession::pause(int ms)
{
    QElapsedTimer timer;
    timer.start();
    do {
        view_.ProcessEvents();
        // Sleeps at most 10 ms at a time, so the window keeps responding: 25 ms become about 10,
        // 10 and 5. The lower bound of 0 matters because msleep takes an unsigned number, and a
        // negative rest would turn into a very long sleep. A pause of 0 still processes events
        // once.
        QThread::msleep(std::min<qint64>(10, std::max<qint64>(0, ms - timer.elapsed())));
    } while (timer.elapsed() < ms);
}

void TUpdaterSession::btnUpdateClick()
{
    TraceLog(QStringLiteral("Updater: btnUpdateClick - begin, tag=%1").arg(ButtonTag));
    // install sets the tag to 1 on success, so the same button then starts the new program.
    // Otherwise the steps run in order, and each one that refuses ends the click before any file
    // is touched: known user, service, main program, installation.
    if (ButtonTag == 1) {
        runMainProgram();
        return;
    }
    if (!elevatedForAKnownUser())
        return;
    if (GV.ShortAbbr == QLatin1String("QKSmt") && !stopService())
        return;
    if (!closeMainProgram())
        return;
    install();
}

void TUpdaterSession::runMainProgram()
{
    PrintError(Tr(kUpdPleaseWait), false);
    // The button goes away before the start, so a second click cannot launch the program twice.
    view_.SetButton(QString(), false);
    TraceLog(QStringLiteral("Updater: run ") + GV.AppName);
    const QString program = platform::ToHostPath(GV.CurPath + QStringLiteral("VarnokBackup"));
    // The path is quoted because it may contain spaces. A result other than 0 is an error code,
    // which is only traced; the window closes either way.
    if (const int r = UpdActions().startProgram(QLatin1Char('"') + program + QLatin1Char('"')); r != 0)
        TraceLog(MySysErrorMessage(r));
    view_.CloseWindow();
}

// Started through pkexec, the updater works for the user who asked for it:
// it finds that user's running program and starts the new one as that user.
// Without a known user it could do neither and installs nothing.
bool TUpdaterSession::elevatedForAKnownUser()
{
    const platform::PkexecCallerInfo caller = platform::PkexecCaller();
    // Passes when the updater is not elevated at all, or is elevated and the caller is known; only
    // elevated with an unknown caller is refused.
    if (!caller.elevated || caller.known)
        return true;
    TraceLog(QStringLiteral("Updater: PKEXEC_UID=") + qEnvironmentVariable("PKEXEC_UID"));
    PrintError(Tr(QStringLiteral("[10150]Программа обновления запущена с правами администратора, но не удалось "
                                 "определить пользователя, который ее запустил. Обновление не установлено.")),
               true);
    return false;
}

bool TUpdaterSession::stopService()
{
    const TUpdEditionValues values = UpdEditionValues(GV.ShortAbbr);
    GV.SrvNameInternal = values.SrvNameInternal;
    GV.SrvNameDisplay = values.SrvNameDisplay;
    view_.SetButtonEnabled(false);
    int state = 0;
    // Each pass reads the state anew: stopped ends the loop, stop-pending waits, running asks the
    // service to stop and leaves the result to the next pass. Any other state just uses up its
    // pass and does not block the update afterwards.
    for (int i = 1; i <= UpdTimings().servicePasses; ++i) {
        QString display, account;
        int startType = 0;
        state = GetServiceState(QString(), values.SrvNameInternal, display, startType, account);
        TraceLog(QStringLiteral("Updater: Service cur_state = %1. i=%2").arg(state).arg(i));
        if (state == kServiceStopped) {
            // On the first pass the service was already stopped and nothing was announced, so
            // there is nothing to report as done.
            if (i > 1)
                AddToMemo({Tr(kUpdDone)}, true);
            TraceLog(QStringLiteral("Updater: SERVICE_STOPPED. i=%1, break;").arg(i));
            break;
        }
        if (state == kServiceStopPending) {
            TraceLog(QStringLiteral("Updater: SERVICE_STOP_PENDING. i=%1").arg(i));
            // Only the first two passes write to the memo, so a slow stop does not fill it with
            // the same lines.
            if (i <= 2) {
                AddToMemo({Format(Tr(QStringLiteral("[1003]Служба \"%s\" останавливается ...")), display)}, true);
                AddToMemo({Tr(kUpdPleaseWait)}, true);
            }
            pause(UpdTimings().stopPendingWaitMs);
        } else if (state == kServiceRunning) {
            TraceLog(QStringLiteral("Updater: Trying to stop the service ... i=%1").arg(i));
            GV.SysInfo = CurrentSysInfo();
            QString error;
            RunStopService(false, QString(), values.SrvNameInternal, values.SrvNameDisplay, GV.SysInfo.UserName, error);
            if (!error.isEmpty()) {
                TraceLog(QStringLiteral("Updater: StopService error: %1, i=%2").arg(error).arg(i));
                pause(UpdTimings().stopErrorWaitMs);
            }
        }
    }
    view_.SetButtonEnabled(true);
    // a service still stopping after the passes holds its files as a running one does
    if (state == kServiceRunning || state == kServiceStopPending) {
        const QString text = Format(TRLocal(UpdLiteral(11), Lang), values.SrvNameDisplay);
        AddToMemo({text}, true);
        BoxRequest box;
        box.kind = BoxKind::Warning;
        box.icon = kBoxIconWarning;
        box.text = text;
        box.caption = GV.AppName;
        ShowBox(box);
        return false;
    }
    return true;
}

bool TUpdaterSession::closeMainProgram()
{
    const TUpdEditionValues values = UpdEditionValues(GV.ShortAbbr);
    // The main program holds this mutex while it runs. If it is absent, nothing has to be closed,
    // and the button is not disabled.
    if (!platform::NamedMutex::exists(values.MutexName))
        return true;
    view_.SetButtonEnabled(false);
    TraceLog(QStringLiteral("Updater: ERROR_ALREADY_EXISTS(1)"));
    // The request is sent only when the program's window has a socket to receive it. Without one
    // the probes below still give the user's own closing a chance.
    if (QFileInfo::exists(platform::CopyDataSocketPath(values.MainWindowClass))) {
        TraceLog(QStringLiteral("Updater: Sending WM_COPYDATA, Command=NeedClose"));
        platform::SendCopyData(values.MainWindowClass, platform::CopyDataFromText(QStringLiteral("NeedClose")));
        pause(UpdTimings().afterCloseRequestMs);
    }
    for (int probe = 1; probe <= UpdTimings().closeProbes; ++probe) {
        if (!platform::NamedMutex::exists(values.MutexName)) {
            TraceLog(QStringLiteral("Updater: Program closed successfully"));
            view_.SetButtonEnabled(true);
            return true;
        }
        // No wait follows the last probe: 3 probes mean 3 looks at the mutex and 2 waits between
        // them.
        if (probe == UpdTimings().closeProbes)
            break;
        pause(UpdTimings().closeProbeWaitMs);
    }
    TraceLog(QStringLiteral("Updater: ERROR_ALREADY_EXISTS(2)"));
    InfoBox(Format(TRLocal(UpdLiteral(13), Lang), GV.AppName), QStringLiteral("Running"));
    view_.SetButtonEnabled(true);
    return false;
}

void TUpdaterSession::IdHTTP1WorkBegin(qint64 expected) { view_.ShowGauge(expected); }

void TUpdaterSession::IdHTTP1Work(qint64 count) { view_.SetGaugeProgress(count); }

bool TUpdaterSession::download(const QString &archive, const QString &hostArchive, const QString &fileName)
{
    const QStringList fields = {QStringLiteral("Lang=") + Tr(QStringLiteral("[249]ru")),
                                QStringLiteral("Edition=") + Edition.toLower(), QStringLiteral("FileName=") + fileName};
    if (updParam(QStringLiteral("DiagnosticMode")) == QLatin1String("1"))
        TraceLog(QStringLiteral("GetUpdate.php\r\n") + fields.join(QStringLiteral("\r\n")));
    PrintLabel(Tr(QStringLiteral("[81]Подготовка ...")));
    // Lives on this stack frame while the worker writes to it; this is sound because
    // PostFormToFile returns only after the worker has ended.
    TUpdTransferProgress progress;
    bool begun = false;
    QString error = PostFormToFile(
        UpdateServer() + QStringLiteral("/update/GetUpdate.php"), fields,
        DecryptLightQK(updParam(QStringLiteral("HTTPproxySettings"))), archive, hostArchive, progress, [&] {
            // Runs on the window's thread, so the gauge may be touched here but not from the
            // transfer. The local flag shows the gauge once, and progress is drawn only after the
            // total is known.
            if (progress.begun && !begun) {
                begun = true;
                IdHTTP1WorkBegin(progress.expected);
            }
            if (begun)
                IdHTTP1Work(progress.received);
            view_.ProcessEvents();
        });
    // The server can report a refusal inside a normal reply, which the transfer counts as a
    // success. The stored body is therefore tested as well, or such a text would pass for an
    // archive or a signature.
    if (error.isEmpty())
        error = UpdateReplyErrorTextOfFile(hostArchive);
    if (!error.isEmpty()) {
        TraceLog(QStringLiteral("<<< Updater: GetUpdate error, ") + error);
        memoError(error);
        return false;
    }
    return true;
}

// Puts the window back after an installation, whatever its result. install calls it on the normal
// way out and before passing an exception on.
void TUpdaterSession::ending()
{
    view_.SetBusy(false);
    view_.SetButtonEnabled(true);
    view_.HideGauge();
    view_.ProcessEvents();
    PrintLabel(Tr(QStringLiteral("[709]Операция завершена")));
    TraceLog(QStringLiteral("Updater: btnUpdateClick - end"));
}

void TUpdaterSession::install()
{
    view_.SetBusy(true);
    view_.SetButtonEnabled(false);
    view_.ClearMemo();
    view_.ShowMemo();
    // Declared outside the steps below, so the staging folder and the counts outlive them until
    // the results have been read.
    std::unique_ptr<TUpdInstaller> installer;
    bool installed = false;
    try {
        // The steps sit in a function called at once, so that a return inside leaves only the
        // steps; the counts, the removal of the staging folder and ending() still follow.
        // installed stays false on every such return.
        [&] {
            // 4: the archive's private folder inside the temporary folder
            const QString temp = updParam(QStringLiteral("TempFolder"), TempFolderFallback());
            QString error;
            MyForceDirectories(temp, error);
            QString hostFolder;
            if (error.isEmpty())
                error = CreateUniqueFolder(temp, QStringLiteral("update-"), hostFolder);
            if (!error.isEmpty()) {
                TraceLog(QStringLiteral("<<< Updater: ") + error);
                memoError(error);
                return;
            }
            const QString fileName = UpdateArchiveName(Edition);
            const QString folder = platform::FromHostPath(hostFolder);
            const QString archive = AddSlesh(folder) + fileName;
            AddToMemo({Format(Tr(QStringLiteral("[349]Скачивание архива во временную папку \"%s\"")), archive)}, true);
            // 5: the archive and its signature
            const QString hostArchive = hostFolder + QLatin1Char('/') + fileName;
            const QString signatureName = UpdateSignatureName(fileName);
            const QString hostSignature = hostFolder + QLatin1Char('/') + signatureName;
            // The signature is requested only after the archive has arrived, by the same form with
            // another file name. Either failure has already been reported by download.
            if (!download(archive, hostArchive, fileName)
                || !download(AddSlesh(folder) + signatureName, hostSignature, signatureName))
                return;
            // Must come before the installer is created, since from there on the archive's
            // contents are read and unpacked.
            if (const QString why = VerifyUpdateArchive(hostArchive, hostSignature); !why.isEmpty()) {
                TraceLog(QStringLiteral("<<< Updater: ") + why);
                memoError(why);
                return;
            }
            // 6: unpacking into the staging folder
            AddToMemo({Tr(kUpdDone)}, true);
            AddToMemo({QString()}, true);
            view_.HideGauge();
            AddToMemo({Tr(QStringLiteral("[954]Добавление/обновление файлов")) + QStringLiteral(" ..."), TMemoColour::Blue},
                      true);
            PrintLabel(Tr(kUpdPleaseWait));
            installer = std::make_unique<TUpdInstaller>(GV.CurPath, GV.AppName, archive);
            installer->Memo = [this](const TMemoLine &line) { AddToMemo(line, true); };
            try {
                // The reader's exceptions end here as a memo line; nothing in the program folder
                // has been replaced yet, as Commit has not run.
                installer->Unpack();
            } catch (const std::exception &e) {
                const QString text = QStringLiteral("VCLUnzip.UnZip: ") + QString::fromUtf8(e.what());
                TraceLog(QStringLiteral("<<< Updater: ") + text);
                memoError(text);
                return;
            }
            // One failed entry is enough to refuse the update. Unpack reports such entries only
            // through this count, not by an exception, so it has to be tested before Commit.
            if (installer->nErrors >= 1) {
                const QString text = Tr(QStringLiteral("[391]Операция завершилась неудачей"));
                PrintError(Tr(kUpdRefused), true);
                TraceLog(QStringLiteral("<<< Updater: ") + text);
                memoError(text);
                return;
            }
            // the catalogue's version: a new program older than the catalogue is not installed
            QString major, minor, name, p3, p4;
            // Looks at the staged program, or the installed one if the archive brings none, while
            // refusing is still free of consequences. The comparison is made only when both
            // versions are known; an equal version passes.
            const bool readable = GetVersionInfo(installer->NewMainProgram(), major, minor, name, p4, p3);
            const QString newVer = major + QLatin1Char('.') + minor;
            const QString dbVer = updParam(QStringLiteral("DBVer"));
            if (readable && !dbVer.isEmpty() && VerToInt(newVer) < VerToInt(dbVer)) {
                TraceLog(QStringLiteral("Updater: DBVer=%1 > AppVer=%2").arg(dbVer, newVer));
                PrintError(Tr(kUpdRefused), true);
                memoError(Format(Tr(QStringLiteral("[9250]Новая версия программы (%s) старше каталога (версия %s). "
                                                   "Обновление не установлено.")),
                                 newVer, dbVer));
                return;
            }
            // The first step that changes installed files. On an error Commit has already rolled
            // back, so only the report is left to do.
            if (const QString err = installer->Commit(); !err.isEmpty()) {
                TraceLog(QStringLiteral("<<< Updater: ") + err);
                PrintError(Tr(kUpdRefused), true);
                memoError(err);
                return;
            }
            AddToMemo({Tr(kUpdDone), TMemoColour::Blue}, true);
            // Changes what the next click does: it now starts the main program instead of
            // installing again.
            ButtonTag = 1;
            view_.SetButton(TRLocal(UpdLiteral(12), Lang), true);
            // Read from the final place after the move, so the window shows the version that is
            // really installed.
            if (GetVersionInfo(GV.CurPath + QStringLiteral("VarnokBackup"), major, minor, name, p4, p3))
                view_.SetAppNameText(name + QLatin1Char(' ') + major + QLatin1Char('.') + minor);
            // In diagnostic mode the downloaded archive and signature are kept for inspection.
            if (updParam(QStringLiteral("DiagnosticMode")) != QLatin1String("1"))
                RemoveFolderTree(hostFolder);
            installed = true;
        }();
    } catch (...) {
        // Removes the staging folder before the window is released. This is harmless when the
        // exception came before the installer existed.
        installer.reset();
        ending();
        throw;
    }
    // The counts are copied because the installer is destroyed next; it is null when the steps
    // ended before unpacking.
    const int added = installer ? installer->WasAdded : 0;
    const int updated = installer ? installer->Updated : 0;
    installer.reset();
    ending();
    // The totals are shown only after a successful Commit; entries counted while unpacking a
    // refused update were never installed.
    if (installed) {
        AddToMemo({AddSpaces(Tr(QStringLiteral("[92]Добавлено")) + QStringLiteral(": "), 11) + QString::number(added)}, true);
        AddToMemo({AddSpaces(Tr(QStringLiteral("[325]Обновлено")) + QStringLiteral(": "), 11) + QString::number(updated)},
                  true);
    }
}
