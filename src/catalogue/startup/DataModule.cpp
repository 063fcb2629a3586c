/*
 * Takes the program from a bare process to an open, checked, encrypted and upgraded catalogue.
 * DataModuleCreate runs steps(), which calls the step methods in a fixed order; a step that
 * returns false ends the start-up, and ready_ becomes true only after the last one. Each step
 * relies on earlier ones: the parameters need the connection, and the language, the temporary
 * folder and the edition need the parameters. The connection belongs to cn_ and is shared through
 * GV.cnSQLite, which has to be cleared when this object gives it up. Window-related work goes
 * through hooks_, tested before use, so the steps can run without windows.
 */
#include "catalogue/startup/DataModule.h"
#include "catalogue/schema/ListIndexes.h"
#include "catalogue/stores/TaskQuery.h"
#include "catalogue/stores/ColumnLists.h"
#include "catalogue/schema/CreateDatabase.h"
#include "catalogue/startup/FolderProbe.h"
#include "catalogue/stores/Params.h"
#include "catalogue/stores/PlannedRunsStore.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "catalogue/stores/SavedConnections.h"
#include "catalogue/schema/SchemaUpgrade.h"
#include "catalogue/startup/SmallCommands.h"
#include "catalogue/engine/CheckPageCache.h"
#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/InstallSettings.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/files/DiskAccess.h"
#include "foundation/files/FolderOps.h"
#include "foundation/files/LockedFiles.h"
#include "foundation/files/PathText.h"
#include "foundation/files/TempFiles.h"
#include "foundation/i18n/Language.h"
#include "foundation/i18n/PrlTranslate.h"
#include "foundation/service/ServiceProtocol.h"
#include "foundation/service/SharedBuffers.h"
#include "foundation/stored/ScheduleCode.h"
#include "foundation/system/PowerActions.h"
#include "foundation/system/SystemAccount.h"
#include "foundation/system/SystemInfo.h"
#include "foundation/text/CommonStrings.h"
#include "foundation/text/ErrorContext.h"
#include "foundation/text/LDateTime.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/NumberUtils.h"
#include "foundation/text/StrUtils.h"
#include "foundation/text/Translate.h"
#include "platform/DriveTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Not owned: SetDM only stores the pointer, and DM() gives null until it has been called.
TDM *g_dm = nullptr;

const QLatin1String kCatalogueName("VarnokBackup.tid");

// The name is appended directly, so GV.WorkPath has to end with a separator.
QString cataloguePath() { return GV.WorkPath + kCatalogueName; }
QString hostOf(const QString &path) { return platform::ToHostPath(path); }

// A stop of the start-up: the trace line, then the error box.
bool stopWith(const QString &traceLine, const QString &text)
{
    TraceLog(traceLine);
    ErrorBox(text, GV.AppNameVer);
    // Always false, so that a step can stop and report in one return statement.
    return false;
}

// Compares the first 16 bytes, the closing NUL included, which is why the length is passed. head
// receives what was read even when the header does not match, and stays unchanged when the file
// cannot be opened.
bool startsWithPlainSQLiteHeader(const QString &hostPath, QByteArray *head = nullptr)
{
    QFile f(hostPath);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // More than the 16 bytes compared here, because isOldestVersionFile looks at bytes 4 to 18 of
    // the same block.
    const QByteArray first = f.read(32);
    if (head)
        *head = first;
    return first.startsWith(QByteArray("SQLite format 3\0", 16));
}

// The database file of the very first versions: its header names the Jet or
// ACE engine after four bytes of version.
bool isOldestVersionFile(const QByteArray &head)
{
    // Both engine names are 15 characters long. A shorter file gives a shorter slice, which equals
    // neither.
    const QByteArray engine = head.mid(4, 15);
    return head.startsWith(QByteArray("\0\1\0\0", 4))
           && (engine == "Standard Jet DB" || engine == "Standard ACE DB");
}

// Bytes of a file as text a box may show: printable ASCII as it is, any
// other byte as \xNN.
QString printableBytes(const QByteArray &bytes)
{
    QString text;
    for (const char c : bytes) {
        // char may be signed; without the cast a byte such as 0xE9 would be negative and print as
        // a long wrong number.
        const uchar b = uchar(c);
        if (b >= 0x20 && b < 0x7f)
            text += QLatin1Char(c);
        else
            text += QStringLiteral("\\x%1").arg(b, 2, 16, QLatin1Char('0'));
    }
    return text;
}

// The file opens but is no readable catalogue (damaged, empty, another
// program's file): the engine's reason, never the file's bytes.
QString notACatalogueText(const QString &reason)
{
    return Format(Tr(QStringLiteral("[10280]Файл \"%s\" не является читаемым каталогом программы: %s")), cataloguePath(),
                  reason);
}

// The status buffer of the service, when the service made it, shows a run
// in progress (a copy it may be making right now).
bool serviceShowsRunStarted()
{
    TSharedBuffer status("BSThread_file_", "pBSThread");
    QString error;
    OpenSharedMemory(status.Kind() + SharedMemorySuffix(), status, error);
    if (!status.IsOpen())
        return false;
    const QString text = status.ReadOnce(error);
    status.Close();
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // Too few lines means the text is not a full status; this also keeps the indexed reads below
    // within the list.
    if (lines.size() < kBSThreadMinLines)
        return false;
    bool ok = false;
    const int taskId = lines.at(BSLine::TaskId).trimmed().toInt(&ok);
    // All three must hold: the started state, a task number that parses, and a number other than
    // -1.
    return lines.at(BSLine::RunState) == kRunStarted && ok && taskId != -1;
}

// The schedule code holds an event of the computer being switched off;
// a code that cannot be read holds none.
bool hasSwitchOffEvent(const QString &code)
{
    try {
        for (const TScheduleItem &item : ParseScheduleCode(code).Events)
            if (item.EvType == ekPCOff)
                return true;
    } catch (const QKError &) {
    }
    return false;
}

} // namespace

TDM *DM() { return g_dm; }
void SetDM(TDM *dm) { g_dm = dm; }

TDMTimings &DMTimingSettings()
{
    // One object for the process, handed out by reference: a changed value applies to the steps
    // that run afterwards.
    static TDMTimings timings;
    return timings;
}

TStartSwitches ParseStartSwitches(const QStringList &arguments)
{
    // Switches are matched without regard to case and in any position; once set, a flag is not
    // cleared by later arguments, and unknown ones are ignored. "-run=" is matched by its
    // beginning, and its value is not kept here.
    TStartSwitches s;
    for (const QString &a : arguments) {
        const QString l = a.toLower();
        s.minimize |= l == QLatin1String("-minimize");
        s.startup |= l == QLatin1String("-startup");
        s.quiet |= l == QLatin1String("-q");
        s.run |= l.startsWith(QLatin1String("-run="));
        s.progRestarted |= l == QLatin1String("-progrestarted");
    }
    return s;
}

QString TempFolderFallback()
{
    // The setting may name the folder in either form.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    QString folder = InstallSetting(QStringLiteral("TempFolderFallback"), cache + QStringLiteral("/VarnokBackup"));
    // A leading "/" marks a host path, which is converted. Any other text is taken as already
    // being in the program's own path form.
    if (folder.startsWith(QLatin1Char('/')))
        folder = platform::FromHostPath(folder);
    return AddSlesh(folder);
}

TDM::TDM(TDMHooks hooks) : hooks_(std::move(hooks)) {}

// The query goes first, as it works on the connection. The lookup is removed while the connection
// still exists, because cn_ is destroyed only after this body has ended.
TDM::~TDM()
{
    DataModuleDestroy();
    RemoveConnectionDataTypeLookup(cn_.get());
    // Cleared only when it is this object's connection; one published by somebody else stays.
    if (GV.cnSQLite == cn_.get())
        GV.cnSQLite = nullptr;
}

// Passes ownership to the caller. The task query is dropped before that, and GV.cnSQLite becomes
// null, so code that reads the shared pointer finds no connection until another one is published.
std::unique_ptr<TSQLiteConnection> TDM::TakeConnection()
{
    qrTasks_.reset();
    if (GV.cnSQLite == cn_.get())
        GV.cnSQLite = nullptr;
    return std::move(cn_);
}

// May run more than once, since the second call finds the pointers empty. The destructor calls it,
// and an exception leaving a destructor would end the program, so none gets out.
void TDM::DataModuleDestroy()
{
    try {
        if (qrTasks_)
            qrTasks_->Close();
        qrTasks_.reset();
        if (GV.Translator == translator_.get())
            GV.Translator = nullptr;
        translator_.reset();
    } catch (...) {
    }
}

void TDM::DataModuleCreate(const QStringList &arguments)
{
    arguments_ = arguments;
    // Set before the steps run: traceAccount can leave by exception, and the module must then
    // count as not ready.
    ready_ = false;
    ready_ = steps();
}

bool TDM::steps()
{
    // 1. Process defaults. The process's locks are static and exist for its
    // whole life; the critical-error boxes have no counterpart here.
    SetPriority_Class(kBelowNormalPriority);

    // 2. The translation engine.
    translator_ = std::make_unique<TPrlTranslate>();
    GV.Translator = translator_.get();
    if (const QString err = translator_->InitDictionary(GV.CurPath + QStringLiteral("qk.lng")); !err.isEmpty()) {
        ErrorBox(QStringLiteral("Translator.InitDictionary: ") + err, GV.AppNameVer);
        return false;
    }
    // Until the catalogue names the user's language, boxes speak the
    // locale's, as the first-start dialog does.
    translator_->SetLangID(GetLocaleLanguage(false));

    // 3.
    QRandomGenerator::global()->generate();
    // The record is shared by the whole process; context left from earlier would otherwise appear
    // in the report of a later error.
    CriticalError.HiddenText.clear();
    CriticalError.StackInfo.clear();

    // 4. to 7.
    if (!probeWorkingFolder())
        return false;
    // The size rule looks at the trace file as this start found it.
    const qint64 traceSize = QFileInfo(hostOf(GV.TraceLogFileName)).size();
    traceHeader();
    traceFileSize(traceSize);
    traceAccount();

    // 8. The command line: the arguments, each whole.
    TraceLog(QStringLiteral("DMCreate(1)"));
    // Kept in a member because ShowCriticalError later reads progRestarted from it to decide about
    // a restart.
    switches_ = ParseStartSwitches(arguments_);
    const QString exe = platform::FromHostPath(QCoreApplication::applicationFilePath());
    TraceLog(QStringLiteral("Command Line: ") + (QStringList{exe} + arguments_).join(QLatin1Char(' ')));
    TraceLog(QStringLiteral("    WorkPath: ") + GV.WorkPath);

    // 9. to 14.
    TraceLog(QStringLiteral("DMCreate(2)"));
    // The order is needed: the first call makes sure that a file exists, the second opens it.
    if (!openOrCreateCatalogue() || !connectCatalogue())
        return false;
    InstallConnectionDataTypeLookup(cn_.get());
    if (hooks_.hourglass)
        SetHourglassHandler(hooks_.hourglass);
    SetDiskAccessCheck([](const QString &path, QString &disk, QString &reason) { return IsDiskAccessible(path, disk, reason); });
    if (!checkIsCatalogue())
        return false;
    QString writeError;
    // A file can open and still refuse changes. Finding out here gives one clear message before
    // the later steps start writing.
    TryToWrite(writeError);
    if (!writeError.isEmpty())
        return stopWith(QStringLiteral("<<< Error: ") + writeError, writeError);
    // The integrity check comes before the encryption, so that a damaged file is not exported into
    // a new copy.
    if (!checkIntegrity() || !encryptIfPlain())
        return false;

    // 15. to 18.
    SetConnection_PRAGMA(cn_.get());
    if (!loadParamsAndLanguage() || !fixTempFolder())
        return false;
    // A catalogue just made has the 1.4 form and passes through this call as well; createdNow_
    // tells it from one that was found.
    if (const QString err = UpdateSQLite_IfNeeded(cn_.get(), cataloguePath(), createdNow_); !err.isEmpty())
        return stopWith(QStringLiteral("<<< ") + err + QStringLiteral(" Exiting ..."), err);
    makeTempFolder();
    CreateListIndexes(cn_.get());
    if (!GetFieldListWithoutBLOB_AllTables(cn_.get()))
        return false;

    // 19. to 22.
    TraceLog(QStringLiteral("DMCreate(7)"));
    writeUseParams();
    SaveScreenResolution();
    TraceLog(QStringLiteral("DMCreate(8)"));
    updateReminder();
    TraceLog(QStringLiteral("DMCreate(9)"));
    adaptEdition();
    TraceLog(QStringLiteral("DMCreate(10)"));
    clearGarbageMarks();

    // 23. and 24.
    prepareIcons();
    TraceLog(QStringLiteral("DMCreate(14)"));
    // The start-up leaves the task list unread; RequeryTasks fills it.
    qrTasks_.reset();
    TraceLog(GetMemoryUsed_st(4));
    if (hooks_.startIconWorker)
        hooks_.startIconWorker();
    return true;
}

bool TDM::probeWorkingFolder()
{
    // Runs before the trace header is written, so a failure is told in the box only. An empty text
    // means that the folder passed.
    const QString text = FolderProbeFailure(GV.WorkPath, DMTimingSettings().writeProbeTries);
    if (text.isEmpty())
        return true;
    ErrorBox(text, GV.AppNameVer);
    return false;
}

void TDM::traceHeader()
{
    TraceLog(QString());
    const QString exe = QCoreApplication::applicationFilePath();
    const QFileInfo fi(exe);
    TraceLog(QStringLiteral("Application: ") + GV.AppName + QLatin1Char(' ') + GV.AppVer + QStringLiteral(", modified exe: ")
             + LDateTimeToStr(true, FromQDateTime(fi.lastModified())) + QStringLiteral(", size exe: ")
             + QString::number(fi.size()) + QStringLiteral(" bytes"));
    // Must be filled before traceAccount, which raises an error when the computer name is empty.
    // The critical-error memo takes its system line from here too.
    GV.SysInfo = CurrentSysInfo();
    TraceLog(QStringLiteral("OS Version: ") + GV.SysInfo.OS_st);
    const TFormatSettings &fs = UserFormatSettings();
    TraceLog(QStringLiteral("User FormatSettings:"));
    TraceLog(QStringLiteral("  FormatSettings.ShortDateFormat: \"") + fs.ShortDateFormat + QLatin1Char('"'));
    TraceLog(QStringLiteral("  FormatSettings.ShortTimeFormat: \"") + fs.ShortTimeFormat + QLatin1Char('"'));
    TraceLog(QStringLiteral("  FormatSettings.DecimalSeparator: \"") + fs.DecimalSeparator + QLatin1Char('"'));
    TraceLog(QStringLiteral("  FormatSettings.ThousandSeparator: \"") + fs.ThousandSeparator + QLatin1Char('"'));
}

void TDM::traceFileSize(qint64 sizeAtStart)
{
    const QString host = hostOf(GV.TraceLogFileName);
    const QFileInfo fi(host);
    if (!fi.exists()) {
        TraceLog(QStringLiteral("DMCreate(0): File \"") + GV.TraceLogFileName
                 + QStringLiteral("\" does not exist. It will be crerated."));
        return;
    }
    // Reports the size measured before traceHeader added its lines, the same number the limit
    // below is compared with.
    TraceLog(QStringLiteral("DMCreate(0): File \"") + GV.TraceLogFileName + QStringLiteral("\" exists. Size=")
             + FormatSize(1, 0, false, sizeAtStart) + QStringLiteral(" bytes."));
    // The deletion is tried only above the limit, and it is reported only when the file is really
    // gone.
    if (sizeAtStart > kTraceLogMaxSize && DeleteTraceLogIfTooLarge() && !QFileInfo::exists(host))
        TraceLog(QStringLiteral("DMCreate(0): \"trace.log\" deleted"));
}

void TDM::traceAccount()
{
    // An exception rather than a false result: it passes through steps() and DataModuleCreate to
    // their caller.
    if (GV.SysInfo.CompName.isEmpty())
        throw QKError(QStringLiteral("CompName_current is empty"));
    TraceLog(QStringLiteral("Login: ") + GV.SysInfo.Domain + QLatin1Char('\\') + GV.SysInfo.UserName
             + QStringLiteral(",  Machine: ") + GV.SysInfo.CompName);
    if (const QString privileges = GetPrivilegesString(); !privileges.isEmpty())
        TraceLog(privileges);
    qint64 total = 0, available = 0;
    // Shifting by 20 bits divides by 1048576: 8589934592 bytes are traced as 8192 MB.
    if (GetRAMSize(total, available))
        TraceLog(QStringLiteral("TotalPhysMemory: %1 MB, AvailPhysMemory: %2 MB").arg(total >> 20).arg(available >> 20));
    // Without a hook this is Qt's invalid size, and the trace then shows -1 x -1.
    const QSize screen = hooks_.screenSize ? hooks_.screenSize() : QSize();
    if (hooks_.pixelsPerInch)
        TraceLog(QStringLiteral("DPIAware: True, Screen.PixelsPerInch: %1").arg(hooks_.pixelsPerInch()));
    TraceLog(QStringLiteral("Screen resolution (Width, Height): %1 x %2").arg(screen.width()).arg(screen.height()));
    GetLocaleLanguage(true);
}

// Leaves a catalogue file that its owner may write, or stops. It also sets createdNow_, which the
// upgrade and clearGarbageMarks read later.
bool TDM::openOrCreateCatalogue()
{
    const QString file = cataloguePath();
    if (!QFileInfo::exists(hostOf(file))) {
        TraceLog(QStringLiteral("\"VarnokBackup.tid\" does not exist"));
        TraceLog(QStringLiteral("OfferSelectSettingsFile .."));
        // A missing hook counts as cancelling, so no new catalogue is made without the offer
        // having been accepted.
        if (!hooks_.offerSelectSettingsFile || !hooks_.offerSelectSettingsFile()) {
            TraceLog(QStringLiteral("OfferSelectSettingsFile cancelling. Exiting program.."));
            return false;
        }
    }
    const QString host = hostOf(file);
    // Looked up again because the offer may have put a chosen file in place. Only when there is
    // still none is a new one made.
    if (!QFileInfo::exists(host)) {
        createdNow_ = true;
        TraceLog(QStringLiteral("DMCreate(3): No tid. Creating new model (DBVer 1.4)"));
        if (const QString err = CreateDatabase_SQLite_14(file); !err.isEmpty()) {
            TraceLog(QStringLiteral("<<< ") + err);
            return false;
        }
        return true;
    }
    createdNow_ = false;
    TraceLog(QStringLiteral("DMCreate(3): tid exists \"") + file + QStringLiteral("\", file size=")
             + QString::number(QFileInfo(host).size()) + QStringLiteral(" bytes."));
    struct stat st {};
    if (::stat(QFile::encodeName(host).constData(), &st) != 0) {
        const QString text = Format(QStringLiteral("Unable to get attributes of the file \"%s\"."), file)
                             + QStringLiteral(", ErrorText: ") + MySysErrorMessage(errno);
        return stopWith(QStringLiteral("<<< DMCreate(3.0): ") + text, text);
    }
    // Read-only here: the owner's write bit is off.
    if (st.st_mode & S_IWUSR)
        return true;
    for (int i = 1; i <= DMTimingSettings().readOnlyTries; ++i) {
        // Adds the owner's write bit and keeps the other permissions. The mask removes the
        // file-type bits that st_mode also carries: 0100444 becomes 0644.
        if (::chmod(QFile::encodeName(host).constData(), (st.st_mode | S_IWUSR) & 07777) == 0)
            return true;
        // The last failed try stops the start-up at once; earlier ones wait and try again.
        if (i == DMTimingSettings().readOnlyTries) {
            const QString text = MySysErrorMessage(errno) + QStringLiteral(". Unable to clear the \"Read Only\" attribute of the file \"")
                                 + file + QStringLiteral("\". i=%1").arg(i);
            return stopWith(QStringLiteral("<<< DMCreate(3.1): ") + text, text);
        }
        QThread::msleep(DMTimingSettings().readOnlyPauseMs);
    }
    return true;
}

// Opens the catalogue with its key, or keyless when the file is still plain, and leaves the
// outcome in plainOpen_ for encryptIfPlain.
bool TDM::connectCatalogue()
{
    TraceLog(QStringLiteral("DMCreate(4)"));
    cn_ = std::make_unique<TSQLiteConnection>();
    // Published before it is open, so users of GV.cnSQLite have to ask Connected(), as
    // ShowCriticalError does.
    GV.cnSQLite = cn_.get();
    cn_->Database = cataloguePath();
    SetConnection_Properties(cn_.get());
    const TDMTimings &t = DMTimingSettings();
    const bool plainHeader = startsWithPlainSQLiteHeader(cn_->HostPath());
    plainOpen_ = false;
    // Tries up to connectWaits are followed by a pause; after that a plain file loses its key for
    // the next try. With 5 tries and 3 waits, tries 1 to 3 fail and pause, try 4 fails and clears
    // the key, and try 5 opens keyless. The keyless try therefore needs connectTries to be at
    // least connectWaits + 2.
    for (int i = 1; i <= t.connectTries; ++i) {
        try {
            cn_->Connect();
            break;
        } catch (const ESQLiteError &e) {
            TraceLog(QStringLiteral("Warning: Unable to connect to \"VarnokBackup.tid\". i=%1, E.Message=\"").arg(i)
                     + e.message() + QStringLiteral("\"."));
            if (i == t.connectTries) {
                TraceLog(QStringLiteral("Connection Error: Unable to connect to \"VarnokBackup.tid\", E.Message=\"")
                         + e.message() + QStringLiteral("\"."));
                QByteArray head;
                startsWithPlainSQLiteHeader(cn_->HostPath(), &head);
                const QByteArray six = head.left(6);
                // The causes are told apart in this order: held, plain or empty file first, then
                // the oldest format, and last a file that is no catalogue. A locked file must not
                // be called damaged.
                if (IsBusyOrLocked(e.ErrorCode()) || six == "SQLite" || QFileInfo(cn_->HostPath()).size() == 0) {
                    // Held by another program, or a plain file that still
                    // does not open: the engine's words and the holder.
                    QString text = e.message();
                    if (const QString holder = GetLockedFileProcess(cataloguePath()); !holder.isEmpty())
                        text += QStringLiteral(". Locked by ") + holder;
                    ErrorBox(text, GV.AppNameVer);
                    return false;
                }
                if (!isOldestVersionFile(head))
                    return stopWith(QStringLiteral("<<< ") + notACatalogueText(e.message()), notACatalogueText(e.message()));
                // For such a file the text reads \x00\x01\x00\x00St: four bytes of version and the
                // first two letters of the engine name.
                const QString st = printableBytes(six);
                TraceLog(QStringLiteral("Connection: E.message=") + e.message()
                         + QStringLiteral(", Probably, mdb found, st=") + st + QStringLiteral(", Exiting program ..."));
                ErrorBox(QStringLiteral("Probably, the VarnokBackup.tid file is from very oldest version. st=") + st,
                         GV.AppNameVer);
                return false;
            }
            if (i <= t.connectWaits) {
                TraceLog(QStringLiteral("Warning: Next attempting"));
                // A lock held briefly by another program may be released in the meantime.
                QThread::msleep(t.connectPauseMs);
            } else if (plainHeader && !IsBusyOrLocked(e.ErrorCode()) && !plainOpen_) {
                // A file that starts with the plain header is opened keyless
                // by the same engine, and encrypted once it is open.
                TraceLog(QStringLiteral("SetConnection_Settings (no encryption)"));
                // Done once, guarded by plainOpen_, and not for a lock error, which says nothing
                // about the key.
                cn_->EncryptionKey.clear();
                plainOpen_ = true;
            }
        }
    }
    TraceLog(QStringLiteral("SQLite connected!"));
    TraceLog(QStringLiteral("Database ") + (plainOpen_ ? QStringLiteral("not ") : QString()) + QStringLiteral("encrypted!"));
    return true;
}

bool TDM::checkIsCatalogue()
{
    // An empty file or another program's database opens like a catalogue;
    // without this the write test below would blame the permissions.
    try {
        // Only the success of the query counts, not the number: it fails when the table is missing
        // or the content is unreadable.
        cn_->ExecSQL(QStringLiteral("SELECT count(*) FROM Ini;"));
    } catch (const ESQLiteError &e) {
        if (IsBusyOrLocked(e.ErrorCode()))
            return true; // held by another program: the write test says so
        return stopWith(QStringLiteral("<<< ") + notACatalogueText(e.message()), notACatalogueText(e.message()));
    }
    return true;
}

bool TDM::checkIntegrity()
{
    std::unique_ptr<TSQLiteQuery> qr;
    {
        // The block limits the life of cache to the check itself, while qr outlives it with the
        // answer.
        const TCheckPageCache cache(cn_.get());
        if (!RunSQLite(cn_.get(), QStringLiteral("PRAGMA integrity_check;"), true, qr, true, false))
            return false;
    }
    // SQLite answers with the single row "ok" for a sound file and with one row per problem
    // otherwise. Several rows are therefore already a failure, and a single row still has to be
    // compared.
    if (qr->RecordCount() != 1)
        return stopWith(QStringLiteral("<<< Integrity check error"), QStringLiteral("Integrity check error"));
    qr->First();
    const QString value = qr->Fields(0).AsString();
    if (value != QLatin1String("ok"))
        return stopWith(QStringLiteral("<<< Integrity check error, qr.Fields[0].AsString = ") + value,
                        QStringLiteral("Integrity check error, See the \"trace.log\" for details"));
    return true;
}

bool TDM::encryptIfPlain()
{
    std::unique_ptr<TSQLiteQuery> qr;
    // Only for the trace; a failure here does not stop the start-up.
    if (RunSQLite(cn_.get(), QStringLiteral("SELECT sqlite_version();"), true, qr, false, false)) {
        qr->First();
        TraceLog(QStringLiteral("SQLite version: ") + qr->Fields(0).AsString());
    }
    if (!plainOpen_)
        return true;
    TraceLog(QStringLiteral("Trying to encrypt database ..."));
    // The encrypted copy is made beside the file, readable by its owner
    // only, checked with the key, and only then put in the plain file's place.
    const QString host = cn_->HostPath();
    // The same folder means the same file system, which rename needs to replace the file in one
    // step.
    const QString folder = platform::FromHostPath(QFileInfo(host).absolutePath());
    QString tempHost;
    int fd = -1;
    // The file is created first so that its name is taken. Its descriptor is closed at once,
    // because the engine opens the file by name.
    QString error = CreateUniqueFile(folder, QStringLiteral("VarnokBackup."), QStringLiteral(".encrypting"), tempHost, fd);
    if (error.isEmpty()) {
        ::close(fd);
        try {
            // Taken from CatalogueKey and not from cn_, whose key connectCatalogue cleared to open
            // the plain file.
            const QString key = CatalogueKey();
            cn_->ExecSQL(QStringLiteral("ATTACH DATABASE %1 AS encrypted KEY %2;").arg(InQuote(tempHost), InQuote(key)));
            // The cipher has to be chosen before the export writes the first page of the copy.
            cn_->ExecSQL(QStringLiteral("PRAGMA encrypted.cipher = %1;").arg(InQuote(cn_->Cipher)));
            // sqlcipher_export copies the structure and the data into the attached file. Detaching
            // closes that file, so the check below reads a finished copy.
            cn_->ExecSQL(QStringLiteral("SELECT sqlcipher_export('encrypted'); DETACH DATABASE encrypted;"));
            // A second connection opens the copy with the usual settings, as the next start will.
            // A copy that cannot be read is noticed here, while the plain file is still in place.
            TSQLiteConnection check;
            check.Database = tempHost;
            SetConnection_Properties(&check);
            check.Connect();
            check.ExecSQL(QStringLiteral("SELECT count(*) FROM Ini;"));
            check.Disconnect();
            // The connection must let go of the plain file before the rename, or it would go on
            // working with the replaced one.
            cn_->Disconnect();
            if (::rename(QFile::encodeName(tempHost).constData(), QFile::encodeName(host).constData()) != 0)
                error = MySysErrorMessage(errno);
        } catch (const QKError &e) {
            error = e.message();
        }
    }
    // Removed only after a failure; after a successful rename the temporary name no longer exists.
    if (!tempHost.isEmpty() && !error.isEmpty())
        QFile::remove(tempHost);
    cn_->Disconnect();
    // Sets the properties again, the key included, so that the reopened catalogue is used in its
    // encrypted form.
    SetConnection_Properties(cn_.get());
    plainOpen_ = false;
    try {
        cn_->Connect();
    } catch (const QKError &e) {
        // Both reasons are kept, joined by "; ", so the first failure is not hidden by the failed
        // reopening.
        error += (error.isEmpty() ? QString() : QStringLiteral("; ")) + e.message();
    }
    // An earlier error stops the start-up even if the reopening worked: the program does not go on
    // with a catalogue that was left plain.
    if (!error.isEmpty() || !cn_->Connected())
        return stopWith(QStringLiteral("<<< Encrypting the catalogue failed: ") + error, error);
    TraceLog(QStringLiteral("Database has been encrypted successfully!"));
    return true;
}

bool TDM::loadParamsAndLanguage()
{
    TraceLog(QStringLiteral("DMCreate(5)"));
    // Has to come first, since the language is itself a parameter.
    LoadParams(cn_.get());
    TraceLog(QStringLiteral("DMCreate(6)"));
    TSQLiteConnection *cn = cn_.get();
    // Gives SetLanguage a way to read and to write "Lang" without knowing the parameter store. A
    // new value is saved at once, so a language chosen now is kept even if a later step stops the
    // start-up.
    const TLangParameter lang{[] { return GetParam(QStringLiteral("Lang"), QString()); },
                              [cn](const QString &value) {
                                  QString error;
                                  SetParam(QStringLiteral("Lang"), value, error);
                                  SaveParams(cn);
                              }};
    if (const QString err = SetLanguage(translator_.get(), lang); !err.isEmpty())
        return stopWith(QStringLiteral("<<< ") + err, err);
    TraceLog(QStringLiteral("CurrentLangID: ") + translator_->CurrentLangID());
    // After SetLanguage, or the common texts would be in the locale's language instead of the
    // user's.
    TranslateCommonStrings();
    SetActionsPC_mass();
    return true;
}

namespace {

// Tests the disk and not the folder: a folder still to be made on a present disk counts as usable.
// An empty path or one without a disk does not.
bool diskOfFolderPresent(const QString &folder)
{
    if (folder.isEmpty())
        return false;
    QString disk = ExtractDisk(folder);
    // A disk given as a name in angle brackets lacks the root part: "<X>" becomes "<X>:\" before
    // it is tested.
    if (disk.startsWith(QLatin1Char('<')))
        disk += QStringLiteral(":\\");
    return !disk.isEmpty() && MyDirectoryExists(disk);
}

} // namespace

// Replaces the parameter only when its disk is gone or it is empty. A folder that is merely
// missing passes here and is made later by makeTempFolder.
bool TDM::fixTempFolder()
{
    if (diskOfFolderPresent(GetParam(QStringLiteral("TempFolder"), QString())))
        return true;
    const QString folder = TempFolderFallback();
    QString error;
    ForceOwnerOnlyFolder(folder, error);
    if (!error.isEmpty()) {
        const QString text =
            Format(Tr(QStringLiteral("[759]Ошибка создания папки \"%s\".")), folder) + QLatin1Char(' ') + error;
        return stopWith(QStringLiteral("<<< ") + text, text);
    }
    // The parameter is changed only after a test write into the fallback succeeded; otherwise the
    // old value stays and the start-up goes on.
    if (WriteFolderProbe(folder).isEmpty())
        SetParam(cn_.get(), QStringLiteral("TempFolder"), folder, true, error);
    return true;
}

void TDM::makeTempFolder()
{
    // Previews and the service write there: a missing folder is made, for
    // its owner only; one that exists is left as the user set it up.
    const QString folder = GetParam(QStringLiteral("TempFolder"), QString());
    if (!diskOfFolderPresent(folder) || MyDirectoryExists(folder))
        return;
    QString error;
    ForceOwnerOnlyFolder(folder, error);
    // Only traced: the program can start without this folder.
    if (!error.isEmpty())
        TraceLog(QStringLiteral("<<< TempFolder=") + folder + QStringLiteral(", ") + error);
}

void TDM::writeUseParams()
{
    // A TDateTime counts days, with the time as the fraction, so 45000.75 becomes 45000.
    const TDateTime today = std::floor(NowDT());
    QString error;
    // Written at the first start only; later starts must keep the day, which error reports also
    // read.
    if (!IsParamExists(QStringLiteral("FirstInstallationDay")))
        SetParam(QStringLiteral("FirstInstallationDay"), QString::number(qint64(today)), error);
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    SetParam(QStringLiteral("LastConnectedProgram"),
             GV.AppName + QLatin1Char(' ') + GV.AppVer + QStringLiteral(" (interface), Modified exe: ")
                 + LDateTimeToStr(true, FromQDateTime(exe.lastModified())) + QStringLiteral(", Now: ")
                 + LDateToStr(true, today),
             error);
    SetParam(QStringLiteral("LastConnectedDate"), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")), error);
    // The calls above name no connection; this one writes their changes to the catalogue together.
    SaveParams(cn_.get());
}

// Uses the shared connection rather than cn_, and so does nothing once TakeConnection has given it
// away.
void TDM::SaveScreenResolution()
{
    if (!hooks_.screenSize || !GV.cnSQLite)
        return;
    const QSize s = hooks_.screenSize();
    QString error;
    SetParam(GV.cnSQLite, QStringLiteral("screen"), ScreenResolutionText(s.width(), s.height()), true, error);
}

void TDM::updateReminder()
{
    const TDateTime today = std::floor(NowDT());
    QString error;
    // At the first start the 30 days are counted from today, not from zero, so no reminder is due
    // at once.
    if (!IsParamExists(QStringLiteral("RemindCheckUpdatesEveryDays"))) {
        SetParam(QStringLiteral("RemindCheckUpdatesEveryDays"), QStringLiteral("30"), error);
        SetParam(QStringLiteral("LastCheckedUpdates"), QString::number(qint64(today)), error);
    }
    // The value -1 stands apart: the date of the last check is then left as it is.
    if (GetParam(QStringLiteral("RemindCheckUpdatesEveryDays"), QString()) != QLatin1String("-1")) {
        const QString d = GV.DateVer;
        // Reads fixed places of a text in the form dd.mm.yyyy. Parts that are no numbers become 0,
        // which makes the date invalid, and the step is left out.
        const int day = d.mid(0, 2).toInt(), month = d.mid(3, 2).toInt(), year = d.mid(6, 4).toInt();
        if (QDate(year, month, day).isValid()) {
            const qint64 built = qint64(EncodeDateTime(year, month, day));
            // A missing or non-integer value counts as 0.
            bool ok = false;
            qint64 last = GetParam(QStringLiteral("LastCheckedUpdates"), QString()).trimmed().toLongLong(&ok);
            if (!ok)
                last = 0;
            // The date only moves forward, as a newer build counts as a check: with built 45200, a
            // last value of 45100 is raised and 45300 stays.
            if (built > last)
                SetParam(QStringLiteral("LastCheckedUpdates"), QString::number(built), error);
        }
    }
    SaveParams(cn_.get());
}

void TDM::adaptEdition()
{
    // The stored edition is still the one that last used the catalogue, because it is overwritten
    // only at the end of this method.
    if (GetParam(QStringLiteral("Edition"), QString()) != QLatin1String("Smt")) {
        std::unique_ptr<TSQLiteQuery> qr;
        if (RunSQLite(cn_.get(), QStringLiteral("SELECT id,RaspisCode,RaspisCodeSmall FROM Tasks WHERE IsScheduled=1"), true,
                      qr, true, false)) {
            for (qr->First(); !qr->Eof(); qr->Next()) {
                const QString codes[] = {qr->FieldByName(QStringLiteral("RaspisCode")).AsString(),
                                         qr->FieldByName(QStringLiteral("RaspisCodeSmall")).AsString()};
                bool switchOff = false;
                // The two codes are joined into one flag, so a task with the event in both is
                // calculated once.
                for (const QString &code : codes)
                    switchOff |= hasSwitchOffEvent(code);
                if (switchOff)
                    CalcTimeTable_IfNeeded(cn_.get(), qr->FieldByName(QStringLiteral("id")).AsInteger());
            }
        }
        // Only these two actions are cleared; a task with another action after it keeps that
        // action.
        RunSQLite(cn_.get(),
                  QStringLiteral("UPDATE Tasks SET ActionAfterTask=NULL WHERE ActionAfterTask=%1 OR ActionAfterTask=%2")
                      .arg(InQuote(QStringLiteral("logoff")), InQuote(QStringLiteral("close"))),
                  true, false);
    }
    // Compared first, so that an unchanged edition causes no write.
    if (GetParam(QStringLiteral("Edition"), QString()) != GV.Edition) {
        QString error;
        SetParam(cn_.get(), QStringLiteral("Edition"), GV.Edition, true, error);
    }
}

void TDM::clearGarbageMarks()
{
    // A catalogue made in this start has no marks from earlier runs.
    if (createdNow_)
        return;
    // The service may be making a copy now: its marks stay while it shows a run.
    if (serviceShowsRunStarted()) {
        TraceLog(QStringLiteral("DMCreate(10): the service shows a run in progress; garbage marks kept"));
        return;
    }
    // With no run in progress, a mark that is still set was left by one that did not finish.
    RunSQLite(cn_.get(), QStringLiteral("UPDATE Garbage SET IsCreatingBackup=0"), false, false);
}

void TDM::prepareIcons()
{
    try {
        TraceLog(QStringLiteral("DMCreate(11)"));
        // A missing hook gives false, the same as an image list that could not be attached.
        associatedIcons_ = hooks_.attachSystemImageList && hooks_.attachSystemImageList();
        if (associatedIcons_) {
            TraceLog(QStringLiteral("DMCreate(12)"));
            TraceLog(QStringLiteral("DMCreate(13)"));
        }
    } catch (...) {
        // Missing icons are no reason to stop, so an exception only turns them off.
        associatedIcons_ = false;
    }
    if (!associatedIcons_)
        TraceLog(QStringLiteral("not IsAssociatedIcons"));
}

// Reads the task list anew into qrTasks_. It needs cn_, so it belongs after a successful start and
// before TakeConnection.
void TDM::RequeryTasks()
{
    TraceLog(QStringLiteral("DM.RequeryTasks - begin"));
    ReadTaskQuery(cn_.get(), qrTasks_);
    TraceLog(QStringLiteral("DM.RequeryTasks - end"));
}
