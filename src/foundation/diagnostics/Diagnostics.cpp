/*
 * Collects facts about the program, the machine and the loaded libraries, and turns them into
 * texts for traces, messages and the support page. Much of it reads GV, which must be filled
 * before those calls. Paths arrive in the program's own form and pass through ToHostPath before Qt
 * opens them. The handle of the loaded library and the diagnostic-mode reader are kept here for
 * the life of the process. Most failures come back as a false result, -1 or a text rather than as
 * an exception.
 */
#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/InstallSettings.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/diagnostics/Sanitizers.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/text/SizeText.h"
#include "foundation/text/Translate.h"
#include "platform/DriveTable.h"
#include "platform/SystemCodes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QStorageInfo>
#include <QUrl>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>

// ---- version block ------------------------------------------------------

QByteArray VersionBlockMarker()
{
    // Built at run time so that the marker stands in the file only once: in the block.
    return QByteArray("\x01" "VarnokVersion") + QByteArray("Block\x01");
}

// Each field is one "Key=value" line, and byte 0x02 closes the block. GetVersionInfo splits at
// line feeds and stops at the first 0x02, so neither text may contain these.
QByteArray MakeVersionBlock(const QString &productName, const QString &productVersion)
{
    return VersionBlockMarker() + "ProductName=" + productName.toUtf8() + "\n" + "ProductVersion="
           + productVersion.toUtf8() + "\n" + '\x02';
}

// Mind the argument order: the product name follows part2, and part4 comes before part3. The
// outputs get their defaults before anything can fail, so a false result leaves no stale values in
// them.
bool GetVersionInfo(const QString &file, QString &part1, QString &part2, QString &productName, QString &part4,
                    QString &part3)
{
    part1 = part2 = part3 = part4 = QStringLiteral("0");
    productName.clear();
    QFile f(platform::ToHostPath(file));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = f.size();
    // Mapping lets the search run over a big file without reading it all into a buffer. An empty
    // file is not mapped and counts as one without a block. The mapped bytes are valid while f
    // exists.
    const uchar *data = size > 0 ? f.map(0, size) : nullptr;
    if (!data)
        return false;
    const QByteArray marker = VersionBlockMarker();
    const QByteArrayView all(reinterpret_cast<const char *>(data), size);
    const qsizetype at = all.indexOf(QByteArrayView(marker));
    if (at < 0)
        return false;
    const qsizetype start = at + marker.size();
    // The closing byte is sought behind the marker; a block that is cut off before it is refused.
    qsizetype end = all.indexOf('\x02', start);
    if (end < 0)
        return false;
    QString name, version;
    for (const QByteArray &line : all.sliced(start, end - start).toByteArray().split('\n')) {
        if (line.startsWith("ProductName="))
            name = QString::fromUtf8(line.mid(12));
        else if (line.startsWith("ProductVersion="))
            version = QString::fromUtf8(line.mid(15));
    }
    // The version is required, whereas a block without a product name is accepted and gives an
    // empty name.
    if (version.isEmpty())
        return false;
    // Everything after the third dot stays together: "8.5.0.12.3" gives 8, 5, 0 and "12.3", while
    // "8.5" leaves part3 and part4 at "0".
    const QStringList parts = version.split(QLatin1Char('.'));
    part1 = parts.value(0, QStringLiteral("0"));
    part2 = parts.value(1, QStringLiteral("0"));
    part3 = parts.value(2, QStringLiteral("0"));
    part4 = parts.size() > 3 ? parts.mid(3).join(QLatin1Char('.')) : QStringLiteral("0");
    productName = name;
    return true;
}

// ---- small helpers ------------------------------------------------------

QString MySysErrorMessage(int code)
{
    // The program's own codes are looked up first; the C library is asked about the rest.
    const QString own = platform::SystemCodeText(code);
    if (!own.isEmpty())
        return own;
    try {
        char buf[512];
        // The returned pointer must be used and not buf: the GNU form of strerror_r may return a
        // fixed string and leave buf untouched.
        const char *msg = strerror_r(code, buf, sizeof buf);
        QString text = QString::fromLocal8Bit(msg);
        // The pairs are replaced before the single characters, so that a CR LF becomes one blank
        // and not two.
        text.replace(QLatin1String("\r\n"), QLatin1String(" "));
        text.replace(QLatin1String("\n\r"), QLatin1String(" "));
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        text.replace(QLatin1Char('\r'), QLatin1Char(' '));
        return text;
    } catch (const std::exception &e) {
        return QStringLiteral("Unknown error ") + QString::fromLocal8Bit(e.what());
    }
}

// A missing file is also reported to the user in an error box, so this is more than a silent test.
bool CheckFile(const QString &path)
{
    if (QFileInfo::exists(platform::ToHostPath(path)))
        return true;
    ErrorBox(QStringLiteral("File \"%1\" not found.").arg(path), GV.AppNameVer);
    return false;
}

QString GetInstanceInfo(const InstanceFacts &f)
{
    const TFormatSettings &fs = UserFormatSettings();
    auto noSlash = [](QString p) {
        if (p.endsWith(QLatin1Char('\\')))
            p.chop(1);
        return p;
    };
    // A whole number is taken as a day count and shown as a date with the days since then: day
    // 45000 with Today at 45010.6 adds "(10)", as the time of day is cut off. Any other text is
    // shown unchanged.
    QString firstDay = f.FirstInstallationDay;
    bool isInt = false;
    const qint64 day = f.FirstInstallationDay.toLongLong(&isInt);
    if (isInt)
        firstDay = FormatDateTime(fs.ShortDateFormat, TDateTime(day), fs) + QLatin1Char('(')
                   + QString::number(qint64(f.Today) - day) + QLatin1Char(')');
    return f.AppName + QLatin1Char(' ') + f.AppVer + QStringLiteral(", Lang=") + f.LangID
           + QStringLiteral(", Country=") + f.Country + QStringLiteral(", WinLanguageDefault=")
           + f.WinLanguageDefault + QStringLiteral(", ContactEmail=") + f.ContactEmail + QStringLiteral(", OS=")
           + f.OS_st + QStringLiteral(", CurPath=") + noSlash(f.CurPath) + QStringLiteral(", WorkPath=")
           + noSlash(f.WorkPath) + QStringLiteral(", UserName: ") + f.Domain + QLatin1Char('\\') + f.UserName
           + QStringLiteral(", CompName: ") + f.CompName + QStringLiteral(", FirstInstallationDay=") + firstDay
           + QStringLiteral(", Modified_EXE(") + f.ExePath + QStringLiteral(")=")
           + FormatDateTime(fs.ShortDateFormat, f.ExeModified, fs) + QStringLiteral(", size_EXE: ")
           + QString::number(f.ExeSize);
}

// The language, contact address and first day come from the caller; the rest is read from GV, the
// system locale and the running executable. Keeping this apart from GetInstanceInfo lets the text
// be made from any set of facts.
InstanceFacts CurrentInstanceFacts(const QString &langId, const QString &contactEmail,
                                   const QString &firstInstallationDay)
{
    InstanceFacts f;
    f.AppName = GV.AppName;
    f.AppVer = GV.AppVer;
    f.LangID = langId;
    const QLocale sys = QLocale::system();
    f.Country = QLocale::territoryToString(sys.territory());
    f.WinLanguageDefault = QLocale::languageToString(sys.language());
    f.ContactEmail = contactEmail;
    f.OS_st = GV.SysInfo.OS_st;
    f.CurPath = GV.CurPath;
    f.WorkPath = GV.WorkPath;
    f.Domain = GV.SysInfo.Domain;
    f.UserName = GV.SysInfo.UserName;
    f.CompName = GV.SysInfo.CompName;
    f.FirstInstallationDay = firstInstallationDay;
    const QString exe = QCoreApplication::applicationFilePath();
    const QFileInfo fi(exe);
    // The path is turned back into the program's form to match CurPath and WorkPath in the same
    // text.
    f.ExePath = platform::FromHostPath(exe);
    f.ExeModified = FromQDateTime(fi.lastModified());
    f.ExeSize = fi.size();
    f.Today = NowDT();
    return f;
}

// ---- memory and priority --------------------------------------------------

// Under AddressSanitizer the sanitizer's allocator serves every allocation:
// the C library's heap figures stay near zero and trimming it frees nothing,
// so the figure comes from the sanitizer and the trim is left out.
#if VARNOK_ASAN
// The sanitizer runtime's own figure (GCC ships no header declaring it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();

void FreeMemory() {}

quint64 GetMemoryUsed() { return quint64(__sanitizer_get_current_allocated_bytes()); }
#else
// Hands free heap memory back to the system; blocks in use are not affected.
void FreeMemory() { malloc_trim(0); }

quint64 GetMemoryUsed()
{
    const struct mallinfo2 mi = mallinfo2();
    // The sum is blocks in use from the heap plus large blocks mapped on their own. The fields of
    // mallinfo2 are size_t, so totals above 2 GB do not wrap as in the older mallinfo.
    return quint64(mi.uordblks) + quint64(mi.hblkhd);
}
#endif

// Process 0 stands for the caller itself. A higher nice value means a lower priority, and lowering
// the value usually needs special rights.
void SetPriority_Class(int niceValue) { setpriority(PRIO_PROCESS, 0, niceValue); }

// The value -1 is a valid nice value as well as the error result, so it does not prove a failure.
int GetPriority_Class() { return getpriority(PRIO_PROCESS, 0); }

QString GetMemoryUsed_st(int unit)
{
    // Unit 2 is plain bytes, where decimals make no sense; other units get two.
    return QStringLiteral("MemoryUsed: ") + FormatSize(unit, unit == 2 ? 0 : 2, true, qint64(GetMemoryUsed()));
}

// Both figures are set or both are -1, so a caller never sees one without the other.
bool GetRAMSize(qint64 &total, qint64 &available)
{
    total = available = -1;
    QFile f(QStringLiteral("/proc/meminfo"));
    if (!f.open(QIODevice::ReadOnly)) {
        TraceLog(QStringLiteral("<<< Warning: GetRAMSize: ") + f.errorString());
        return false;
    }
    // Files under /proc report no size, so the text is read whole and then split. The figures are
    // in units of 1024 bytes: "MemTotal: 16384 kB" gives 16777216.
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2)
            continue;
        if (parts[0] == "MemTotal:")
            total = parts[1].toLongLong() * 1024;
        else if (parts[0] == "MemAvailable:")
            available = parts[1].toLongLong() * 1024;
    }
    if (total < 0 || available < 0) {
        total = available = -1;
        TraceLog(QStringLiteral("<<< Warning: GetRAMSize: /proc/meminfo has no memory figures"));
        return false;
    }
    return true;
}

qint64 GetDiskFreeSpace(const QString &path)
{
    const QStorageInfo si(platform::ToHostPath(path));
    // bytesAvailable counts what the current user may use, which can be less than all free blocks.
    // A volume that is invalid or not ready gives -1.
    return si.isValid() && si.isReady() ? si.bytesAvailable() : -1;
}

// ---- paths and texts ------------------------------------------------------

QString GetVShadowPath()
{
    return GV.CurPath + QStringLiteral("BackupService\\vss\\7\\x64\\vshadow.exe");
}

QString OfferDuplicateSettingsFolder()
{
    QString w = GV.WorkPath;
    // WorkPath may come with or without its closing backslash; exactly one must stand before the
    // folder name.
    if (!w.endsWith(QLatin1Char('\\')))
        w += QLatin1Char('\\');
    return w + QStringLiteral("settings_copy");
}

QString AddTipToRefreshToken(int kind, const QString &error)
{
    // Kind 4 has a service name to show; for other kinds the first placeholder is filled with
    // nothing.
    const QString place = kind == 4 ? Tr(QStringLiteral("[642]Яндекс.Диск")) : QString();
    const QString tip =
        Tr(QStringLiteral("Возможно, предоставленный ранее доступ Varnok Backup к вашему %s больше не действует. "
                          "Для обновления доступа войдите в настройки задания и выберите \"%s\""));
    QString text = tip;
    const int first = text.indexOf(QLatin1String("%s"));
    if (first >= 0)
        text.replace(first, 2, place);
    // The search goes on behind the inserted name, so a "%s" inside that name is not taken for the
    // second placeholder. A translation with fewer placeholders is left without the missing
    // values.
    const int second = text.indexOf(QLatin1String("%s"), first < 0 ? 0 : first + int(place.size()));
    if (second >= 0)
        text.replace(second, 2, Tr(QStringLiteral("[928]Изменить...")));
    return error + QStringLiteral(". ") + text;
}

QString PrepareJSONToLog(const QString &json)
{
    QString s = json;
    // Line breaks go first, because they stand between a brace or comma and the indentation
    // matched next. An object with "a" and "b" on lines indented by four blanks becomes {"a": 1,
    // "b": 2}. A lone line feed is kept.
    s.remove(QStringLiteral("\r\n"));
    s.replace(QStringLiteral("{    "), QStringLiteral("{"));
    s.replace(QStringLiteral(",    \""), QStringLiteral(", \""));
    return s;
}

// The path is not examined: the answer is fixed, and the message is emptied so that no earlier
// text remains in it.
bool IsLockedByBitlocker(const QString &, QString &message)
{
    message.clear();
    return false;
}

namespace {

// The kernel keeps at most 15 characters of a name in comm, so a longer name passed here never
// matches.
bool isProcessRunning(const QString &name)
{
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/") + pid + QStringLiteral("/comm"));
        // Entries of /proc that are not processes have no comm file, and a process may end during
        // the loop; in both cases the open fails and the entry is passed over. The text ends with
        // a line feed, hence trimmed().
        if (comm.open(QIODevice::ReadOnly)
            && QString::fromLocal8Bit(comm.readAll()).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString currentLangId()
{
    ITranslationEngine *engine = TranslationEngine();
    return engine ? engine->CurrentLangID() : QString();
}

// A literal that was not translated still carries its "[n]" number.
QString withoutNumber(const QString &text)
{
    if (text.startsWith(QLatin1Char('['))) {
        const int close = text.indexOf(QLatin1Char(']'));
        bool ok = false;
        // At least one character must stand between the brackets, and it must read as a whole
        // number: "[662]text" gives "text", while "[abc]text" stays whole.
        if (close > 1)
            text.mid(1, close - 1).toInt(&ok);
        if (ok)
            return text.mid(close + 1);
    }
    return text;
}

} // namespace

namespace {
std::function<bool()> &diagnosticModeReader()
{
    static std::function<bool()> reader;
    return reader;
}
} // namespace

void SetDiagnosticModeReader(std::function<bool()> reader) { diagnosticModeReader() = std::move(reader); }

bool IsDiagnosticMode()
{
    const auto &reader = diagnosticModeReader();
    // The reader is asked at each call and nothing is cached here; without a reader the mode is
    // off.
    return reader && reader();
}

// The advice is chosen by the error's wording and is empty when nothing fits. The second case is
// tested independently and would replace the first if a text contained both codes.
QString GetRecommend_HTTPS_Error(const QString &error, const QString &proxySettings)
{
    QString advice;
    if (error.contains(QLatin1String("Socket Error # 10053")) && currentLangId() == QLatin1String("ru")
        && isProcessRunning(QStringLiteral("avp.exe")))
        advice = QStringLiteral(
            "Вероятно, соединение блокирует Касперский. Откройте настройки Касперского, найдите \"Настройки сети -> "
            "Настроить доверенные приложения\" и добавьте в исключения все файлы .exe программы Varnok Backup. "
            "Затем сохраните настройки.");
    // Proxy advice is given when no proxy is set; with one configured the hint would be pointless.
    if (error.contains(QLatin1String("Socket Error # 10060")) && proxySettings.isEmpty())
        advice = Tr(QStringLiteral(
            "[651]Если для выхода в Интернет (HTTP) у вас используется прокси, укажите соответствующие настройки."));
    return advice;
}

QString FeedBackUrl(const QString &pageAddress, const QString &contactEmail, const QString &softver,
                    const QString &winver)
{
    // Values are encoded in full: "+", "&", "=" and "#" in them stay data;
    // an empty value keeps its "=".
    auto enc = [](const QString &v) { return QString::fromLatin1(QUrl::toPercentEncoding(v)); };
    // The page address must come without extension or query, since ".php" and the "?" part are
    // appended here. Values are encoded apart from the page: "a+b" goes out as "a%2Bb" and is not
    // read as a blank.
    const QUrl page(pageAddress + QStringLiteral(".php"));
    return page.toString(QUrl::FullyEncoded) + QStringLiteral("?email=") + enc(contactEmail)
           + QStringLiteral("&softver=") + enc(softver) + QStringLiteral("&winver=") + enc(winver);
}

QString FeedBackPageUrl(const QString &contactEmail)
{
    // The number must go before the text is used as an address, because "[662]" in front would
    // spoil the scheme.
    const QString page = withoutNumber(Tr(QStringLiteral("[662]https://varnok.example/support")));
    return FeedBackUrl(page, contactEmail, GV.AppNameVer, GV.SysInfo.OS_st);
}

void FeedBack(const QString &contactEmail)
{
    // The address is passed as one argument without a shell, so its "&" signs have no special
    // meaning. The program does not wait for the browser.
    QProcess::startDetached(QStringLiteral("xdg-open"), {FeedBackPageUrl(contactEmail)});
}

void ExtractResourceFileToDisk(const QString &resourceName, const QString &, const QString &file, QString &error)
{
    error.clear();
    const QString host = platform::ToHostPath(file);
    QFile src(QStringLiteral(":/") + resourceName);
    // The resource is opened before the target, so a missing resource leaves an existing target
    // file untouched.
    if (!src.open(QIODevice::ReadOnly)) {
        error = src.errorString();
        return;
    }
    QFile dst(host);
    if (!dst.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error = dst.errorString();
        return;
    }
    if (dst.write(src.readAll()) < 0)
        error = dst.errorString();
    dst.close();
    // When no step reported an error, the file must still be there after closing; otherwise a
    // general text is returned, so that an empty error means the file was found.
    if (error.isEmpty() && !QFileInfo::exists(host))
        error = QStringLiteral("Unknown reason.");
}

// ---- libraries ------------------------------------------------------------

namespace {
// Set by LoadSSL_Libraries and not closed here; null until a load succeeds.
void *g_sevenZip = nullptr;
}

void *SevenZipLibraryHandle() { return g_sevenZip; }

void LoadSSL_Libraries()
{
    const QString path = SevenZipLibraryPath();
    // Loading happens once. After a failure the handle stays null, so the next call tries again.
    if (!g_sevenZip) {
        // RTLD_NOW resolves all symbols at once, so a missing dependency shows up here and not at
        // a later call; RTLD_LOCAL keeps the library's symbols from serving other libraries.
        g_sevenZip = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!g_sevenZip)
            TraceLog(QStringLiteral("Warning: (code 0) Unable to LoadSSL_Libraries.LoadLibrary: ") + path
                     + QStringLiteral(", ") + QString::fromLocal8Bit(dlerror()));
    }
    // The SSL libraries are not loaded by this function; they are just looked for among the loaded
    // ones and traced.
    PrintLoadedLibrary(QStringLiteral("libssl.so.3#libcrypto.so.3#") + QFileInfo(path).fileName());
}

bool GetLoadedDLLList(QStringList &list)
{
    list.clear();
    // The C callback cannot capture variables, so the list travels through the data pointer.
    // Returning 0 continues the walk; any other value would stop it.
    dl_iterate_phdr(
        [](struct dl_phdr_info *info, size_t, void *data) -> int {
            // The main program is listed with an empty name and is left out.
            if (info->dlpi_name && *info->dlpi_name)
                static_cast<QStringList *>(data)->append(QString::fromLocal8Bit(info->dlpi_name));
            return 0;
        },
        &list);
    return true;
}

// The names are file names separated by "#", compared without regard to case. A wanted library
// that is not loaded leaves no line of its own between "begin" and "end".
void PrintLoadedLibrary(const QString &names)
{
    TraceLog(QStringLiteral("PrintLoadedLibrary - begin"));
    try {
        const QStringList wanted = names.toLower().split(QLatin1Char('#'), Qt::SkipEmptyParts);
        QStringList loaded;
        GetLoadedDLLList(loaded);
        for (const QString &path : loaded) {
            const QFileInfo fi(path);
            // A library is often loaded through a symbolic link, so both the link's name and the
            // real file's name are accepted.
            const QString canonical = QFileInfo(fi.canonicalFilePath()).fileName().toLower();
            if (wanted.contains(fi.fileName().toLower()) || wanted.contains(canonical))
                TraceLog(QStringLiteral("     ") + fi.fileName() + QStringLiteral(" loaded from \"") + path
                         + QStringLiteral("\", FileSize=") + QString::number(fi.size()));
        }
    } catch (const std::exception &e) {
        TraceLog(QStringLiteral("PrintLoadedLibrary: ") + QString::fromLocal8Bit(e.what()));
    }
    TraceLog(QStringLiteral("PrintLoadedLibrary - end"));
}

// ---- sleep and resume -----------------------------------------------------

void WMPowerBroadCast(int event, const PowerBroadcastHooks &hooks)
{
    // This event is dropped without a trace; the work after a sleep is tied to
    // PBT_APMRESUMESUSPEND.
    if (event == PBT_APMRESUMEAUTOMATIC)
        return;
    const QString name = event == PBT_APMSUSPEND          ? QStringLiteral("PBT_APMSUSPEND - begin sleep")
                         : event == PBT_APMRESUMESUSPEND ? QStringLiteral("PBT_APMRESUMESUSPEND - end sleep")
                                                         : QStringLiteral("other");
    TraceLog(QString());
    TraceLog(QStringLiteral("WM_POWERBROADCAST, wParam=%1 (%2)").arg(event).arg(name));
    // Going to sleep and other events are traced and need no action.
    if (event != PBT_APMRESUMESUSPEND)
        return;
    TraceLog(QStringLiteral("Awakening.. Restoring Windows state and continue..."));
    bool connected = false;
    bool failed = false;
    try {
        // Asking for the connection doubles as a health check after the sleep: an exception here
        // means the state is damaged and leads to a restart. An unset hook counts as not
        // connected.
        connected = hooks.isCatalogueConnected && hooks.isCatalogueConnected();
        TraceLog(connected ? QStringLiteral("cnSQLite.Connected") : QStringLiteral("not cnSQLite.Connected"));
    } catch (const std::exception &e) {
        TraceLog(QStringLiteral("IsAVError: ") + QString::fromLocal8Bit(e.what()));
        failed = true;
    } catch (...) {
        TraceLog(QStringLiteral("IsAVError: unknown exception"));
        failed = true;
    }
    if (failed) {
        TraceLog(QStringLiteral("IsAVError: restarting program ..."));
        if (hooks.restartProgram)
            hooks.restartProgram();
    } else if (connected && hooks.showExpiredTasks) {
        // Expired tasks are shown when the catalogue answered and is connected. The call is
        // outside the try block, so its exceptions reach the caller and do not cause a restart.
        hooks.showExpiredTasks();
    }
}
