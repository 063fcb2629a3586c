/*
 * Converts a task's settings between structs in memory and the texts kept in its row, with a
 * packing and a parsing side for each text. Archive, synchronisation and condition settings pass
 * through a JSON object, while the delete and command settings are joined by hand as "key=value"
 * pairs split by "#" and read back with GetVal. Passwords are scrambled on the way into a text and
 * restored on the way out. Archive parsing is strict, the other JSON parsers fall back to
 * defaults. When reading JSON fails, the text goes to SetHiddenText and the same exception travels
 * on.
 */
#include "foundation/stored/TaskTexts.h"
#include "foundation/stored/JsonMembers.h"
#include "foundation/text/ErrorContext.h"
#include "foundation/text/KeyValue.h"
#include "foundation/text/NumberUtils.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Scramble.h"


namespace {

// Both failures raise the caller's message: broken JSON adds the parser's error to it, while valid
// JSON of another type, such as "[1]" or "5", gives the message alone.
TJSON parseObject(const QString &text, const QString &notAnObject)
{
    TJSON value;
    QString error;
    if (!ParseJSON(text, value, &error))
        throw EAssertionFailed(notAnObject + QStringLiteral(": ") + error);
    if (!value.is_object())
        throw EAssertionFailed(notAnObject);
    return value;
}

[[noreturn]] void unknownArchiveKind(int doArchive)
{
    throw QKError(QStringLiteral("Unknown archive kind: DoArchive=%1").arg(doArchive));
}

// ---- strict members of ArchiveSettings: every member of the kind must be there.

[[noreturn]] void nodeNotFound(const char *name)
{
    throw QKError(QStringLiteral("Node \"%1\" not found").arg(QLatin1String(name)));
}

// A missing member and one of the wrong type end in the same "not found" error. A number such as
// 1.5, or one beyond int, is present but unusable and gets the other exception type.
int requireInt(const TJSON &o, const char *name)
{
    const TJSON &v = JSONMember(o, name);
    if (!v.is_number())
        nodeNotFound(name);
    int n = 0;
    if (!JSONWholeInt(v, n))
        throw EAssertionFailed(QStringLiteral("TaskFrm: not IsIntNumeric(%1)").arg(QLatin1String(name)));
    return n;
}

QString requireString(const TJSON &o, const char *name)
{
    const TJSON &v = JSONMember(o, name);
    if (!v.is_string())
        nodeNotFound(name);
    return FromJSONText(v.get<std::string>());
}

bool requireBool(const TJSON &o, const char *name)
{
    const TJSON &v = JSONMember(o, name);
    if (!v.is_boolean())
        nodeNotFound(name);
    return v.get<bool>();
}


// "#" separates the pairs and nothing escapes it, so a value like "a#Account=b" would read back as
// two pairs.
bool breaksHashText(const QString &value)
{
    return value.contains(QLatin1Char('#')) || value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n'));
}

// The spellings are stored as they stand, and the order matters to ParseExecuteCommand: if a text
// names several states, the one later in this list wins, wherever it stands in the text.
const QStringList &windowStates()
{
    static const QStringList states = {QStringLiteral("NORMAL"), QStringLiteral("MINIMIZED"), QStringLiteral("HIDE")};
    return states;
}

// Gives "user,scrambled password". Without a user the result is empty and a password that was set
// is dropped.
QString account(const TExecuteCommand &c)
{
    return c.AccountUser.isEmpty() ? QString() : c.AccountUser + QLatin1Char(',') + EncryptLightQK(c.AccountPassword);
}

// Uses the same check as the page, so a value refused there cannot be packed here either.
void requireStorable(const TExecuteCommand &c)
{
    const QString error = CheckExecuteCommand(c);
    if (!error.isEmpty())
        throw QKError(error);
}

} // namespace

// ---- ArchiveSettings

QString PackArchiveSettings(int doArchive, const TArchiveSettings &s)
{
    // The password decides about encryption. The member is written even when empty, because the
    // parser insists on a string there.
    const bool encrypted = !s.Password.isEmpty();
    const TJSON password = JSONStr(encrypted ? EncryptLightQK(s.Password) : QString());
    TJSON o = TJSON::object();
    switch (doArchive) {
    // A plain copy is stored as an empty text, not as an empty JSON object.
    case 0:
        return {};
    case 1:
        o["CompressionLevel"] = s.CompressionLevel;
        o["Password"] = password;
        // Without a password the method is stored as 0 whatever the struct holds, and the parser
        // then leaves its own default in place.
        o["EncryptMethod"] = encrypted ? s.EncryptMethod : 0;
        o["VolumeSize"] = s.VolumeSize;
        o["DoNotCompressTypes"] = JSONStr(s.DoNotCompressTypes.trimmed());
        o["CheckIntegrity"] = s.CheckIntegrity;
        break;
    case 2:
        o["CompressionLevel"] = s.CompressionLevel;
        o["CompressionMethod"] = s.CompressionMethod;
        o["Password"] = password;
        o["EncryptFileNames"] = s.EncryptFileNames;
        o["Threads"] = s.Threads;
        o["CheckIntegrity"] = s.CheckIntegrity;
        break;
    default:
        unknownArchiveKind(doArchive);
    }
    return FormatJSON(o);
}

TArchiveSettings ParseArchiveSettings(int doArchive, const QString &text)
{
    TArchiveSettings s;
    // Returns before the text is looked at, so any leftover text is ignored for a plain copy.
    if (doArchive == 0)
        return s;
    if (doArchive != 1 && doArchive != 2)
        unknownArchiveKind(doArchive);
    try {
        const TJSON o = parseObject(text, QStringLiteral("TaskFrm: ArchiveSettings is not a JSON object"));
        s.CompressionLevel = requireInt(o, "CompressionLevel");
        if (doArchive == 2)
            s.CompressionMethod = requireInt(o, "CompressionMethod");
        // Must be read before the ZIP branch below, which asks for EncryptMethod only when the
        // restored password is not empty.
        s.Password = DecryptLightQK(requireString(o, "Password"));
        if (doArchive == 2) {
            s.EncryptFileNames = requireBool(o, "EncryptFileNames");
            s.Threads = requireInt(o, "Threads");
        } else {
            if (!s.Password.isEmpty())
                s.EncryptMethod = requireInt(o, "EncryptMethod");
            s.VolumeSize = requireInt(o, "VolumeSize");
            s.DoNotCompressTypes = requireString(o, "DoNotCompressTypes");
        }
        s.CheckIntegrity = requireBool(o, "CheckIntegrity");
        return s;
    } catch (...) {
        // The hidden text masks the (scrambled) password.
        SetHiddenText(QStringLiteral("ParseArchiveSettings: DoArchive=%1, ArchiveSettings=%2")
                          .arg(doArchive)
                          .arg(QString(text).replace(QLatin1String("\r\n"), QLatin1String(" "))));
        // Rethrows the caught exception itself, so callers can still tell QKError from
        // EAssertionFailed.
        throw;
    }
}

// ---- SyncRules

const QStringList &SyncDateTemplates()
{
    static const QStringList templates = {
        QStringLiteral("[YYYY]-[MM]-[DD] [hh]-[mm]"),       QStringLiteral("[YYYY]-[MM]-[DD] [hh][mm]"),
        QStringLiteral("[YYYY]-[MM]-[DD] [hh][mm][ss]"),    QStringLiteral("[YYYY]-[MM]-[DD] [hh]-[mm]-[ss]"),
        QStringLiteral("[YYYY]_[MM]_[DD] [hh][mm]"),        QStringLiteral("[YYYY]_[MM]_[DD] [hh]-[mm]"),
        QStringLiteral("[YYYY]_[MM]_[DD] [hh][mm][ss]"),    QStringLiteral("[YYYY]_[MM]_[DD] [hh]-[mm]-[ss]"),
        QStringLiteral("[YYYY][MM][DD] [hh][mm]"),          QStringLiteral("[YYYY][MM][DD] [hh][mm][ss]"),
        QStringLiteral("[YYYY][MM][DD] [hh]-[mm]"),         QStringLiteral("[YYYY][MM][DD] [hh]-[mm]-[ss]"),
        QStringLiteral("[YY][MM][DD]_[hh][mm]"),            QStringLiteral("[YY][MM][DD]_[hh][mm][ss]"),
        QStringLiteral("[DD]-[MM]-[YYYY] [hh][mm]"),        QStringLiteral("[DD] [month] [YYYY] ([hh]-[mm])"),
        QStringLiteral("[month] [DD], [YYYY] ([hh]-[mm])"), QStringLiteral("[YYYY]-[MM]-[DD] ([DayOfWeek])"),
    };
    return templates;
}

// Picks by position: index 1 is "[YYYY]-[MM]-[DD] [hh][mm]". TSyncRules uses it as its initial
// value, so a template inserted ahead of it would change the default of new and incomplete rules.
QString DefaultSyncDateTemplate() { return SyncDateTemplates().at(1); }

QString PackSyncRules(const TSyncRules &r)
{
    TJSON replace = TJSON::object();
    replace["Kind"] = r.ReplaceKind;
    // For the other kinds the template is left out, so a custom one does not survive a round trip
    // and reads back as the default.
    if (r.ReplaceKind == srRenameByDate)
        replace["R_template"] = JSONStr(r.R_template);
    TJSON o = TJSON::object();
    o["Replace"] = replace;
    o["Delete"] = r.Delete;
    o["SyncCountMax"] = r.SyncCountMax;
    return FormatJSON(o);
}

TSyncRules ParseSyncRules(const QString &text)
{
    try {
        const TJSON o = parseObject(text, QStringLiteral("TaskFrm: SyncRules is not a JSON object"));
        // Starts from the struct's defaults and hands each field's present value to the reader as
        // the fallback, so the defaults are kept in one place, the header.
        TSyncRules r;
        const TJSON &replace = JSONMember(o, "Replace");
        r.ReplaceKind = JSONInt(replace, "Kind", r.ReplaceKind);
        r.R_template = JSONString(replace, "R_template", r.R_template);
        r.Delete = JSONInt(o, "Delete", r.Delete);
        r.SyncCountMax = JSONInt(o, "SyncCountMax", r.SyncCountMax);
        return r;
    } catch (...) {
        SetHiddenText(QStringLiteral("ParseSyncRules: SyncRules=") + text);
        throw;
    }
}

// ---- Cond

QString PackCond(const TRunConditions &c)
{
    // A condition that is switched off is still written with its values, so they are there again
    // when it is switched on.
    TJSON o = TJSON::object();
    o["CondFileObject"] = TJSON::object();
    o["CondFileObject"]["IsEnabled"] = c.FileObject.IsEnabled;
    o["CondFileObject"]["ObjectType"] = c.FileObject.ObjectType;
    o["CondFileObject"]["ObjectPath"] = JSONStr(c.FileObject.ObjectPath.trimmed());
    o["CondFileObject"]["Exists"] = c.FileObject.Exists;
    o["CondHost"] = TJSON::object();
    o["CondHost"]["IsEnabled"] = c.Host.IsEnabled;
    o["CondHost"]["Host"] = JSONStr(c.Host.Host.trimmed());
    o["CondHost"]["Packages"] = c.Host.Packages;
    o["CondHost"]["Timeout"] = c.Host.Timeout;
    o["CondApp"] = TJSON::object();
    o["CondApp"]["IsEnabled"] = c.App.IsEnabled;
    o["CondApp"]["App"] = JSONStr(c.App.App.trimmed());
    o["CondApp"]["Running"] = c.App.Running;
    o["CondBattery"] = TJSON::object();
    o["CondBattery"]["IsEnabled"] = c.Battery.IsEnabled;
    o["CondBattery"]["BatteryPercentMin"] = c.Battery.BatteryPercentMin;
    return FormatJSON(o);
}

TRunConditions ParseCond(const QString &text)
{
    TRunConditions c;
    // Blank text is not a JSON object and would raise an error below, so it is answered here,
    // spaces and line breaks included.
    if (text.trimmed().isEmpty())
        return c;
    try {
        const TJSON o = parseObject(text, QStringLiteral("TaskFrm: CondJSON parse error"));
        const TJSON &file = JSONMember(o, "CondFileObject");
        c.FileObject.IsEnabled = JSONBool(file, "IsEnabled", false);
        // The fallbacks in this block (1, 4, 10, 30, false) repeat the initial values in the
        // header. Change both together, or an empty text and a text lacking the member would give
        // different results.
        c.FileObject.ObjectType = JSONInt(file, "ObjectType", 1);
        c.FileObject.ObjectPath = JSONString(file, "ObjectPath");
        c.FileObject.Exists = JSONBool(file, "Exists", false);
        const TJSON &host = JSONMember(o, "CondHost");
        c.Host.IsEnabled = JSONBool(host, "IsEnabled", false);
        c.Host.Host = JSONString(host, "Host");
        c.Host.Packages = JSONInt(host, "Packages", 4);
        c.Host.Timeout = JSONInt(host, "Timeout", 10);
        const TJSON &app = JSONMember(o, "CondApp");
        c.App.IsEnabled = JSONBool(app, "IsEnabled", false);
        c.App.App = JSONString(app, "App");
        c.App.Running = JSONBool(app, "Running", false);
        const TJSON &battery = JSONMember(o, "CondBattery");
        c.Battery.IsEnabled = JSONBool(battery, "IsEnabled", false);
        c.Battery.BatteryPercentMin = JSONInt(battery, "BatteryPercentMin", 30);
        return c;
    } catch (...) {
        SetHiddenText(QStringLiteral("ParseCond: Cond=") + text);
        throw;
    }
}

// ---- DeleteSourceFilesSettings

QString PackDeleteSourceFilesSettings(const TDeleteSourceFilesSettings &s)
{
    // Being off is stored as the empty text, so the other choices are lost and come back as
    // defaults.
    if (!s.Enabled)
        return {};
    return QStringLiteral("Algorithm=") + QString::number(s.Algorithm) + QStringLiteral("#DeleteSelfFolder=")
           + LBoolToStr(s.DeleteSelfFolder) + QStringLiteral("#DeleteEmptyFolders=") + LBoolToStr(s.DeleteEmptyFolders)
           + QStringLiteral("#MoveToRecycle=") + LBoolToStr(s.MoveToRecycle);
}

TDeleteSourceFilesSettings ParseDeleteSourceFilesSettings(const QString &text)
{
    TDeleteSourceFilesSettings s;
    if (text.isEmpty())
        return s;
    // There is no key for the switch itself: any text that is not empty means on.
    s.Enabled = true;
    // toInt gives 0 for a value that is not a number, which is the "only the files copied"
    // algorithm.
    s.Algorithm = GetVal(text, QStringLiteral("Algorithm")).toInt();
    s.DeleteSelfFolder = LStrToBool(GetVal(text, QStringLiteral("DeleteSelfFolder")));
    s.DeleteEmptyFolders = LStrToBool(GetVal(text, QStringLiteral("DeleteEmptyFolders")));
    s.MoveToRecycle = LStrToBool(GetVal(text, QStringLiteral("MoveToRecycle")));
    return s;
}

// ---- ExecuteCommand_1 and ExecuteCommand_2

QString CheckExecuteCommand(const TExecuteCommand &c)
{
    // The first rule broken decides the message. The page and both packers depend on these checks,
    // so a new restriction belongs here.
    if (breaksHashText(c.CommandLine))
        return QStringLiteral("The command line must not contain \"#\" or a line break.");
    // The comma ends the user name in the account value: "A,B" would read back as user "A", with
    // "B" as part of the password.
    if (breaksHashText(c.AccountUser) || c.AccountUser.contains(QLatin1Char(',')))
        return QStringLiteral("The user name must not contain \"#\", \",\" or a line break.");
    if (!windowStates().contains(c.WindowVisibilityState))
        return QStringLiteral("Unknown window state: \"%1\".").arg(c.WindowVisibilityState);
    return {};
}

QString PackExecuteCommandBefore(const TExecuteCommand &c)
{
    requireStorable(c);
    // The rule is stored as operator, colon, code: ecNotEqual with code 0 gives "3:0". An empty
    // value means the exit code is not looked at.
    const QString exitRule =
        c.BreakIfExitCode ? QString::number(c.ExitCodeOperator) + QLatin1Char(':') + QString::number(c.ExitCode)
                          : QString();
    return QStringLiteral("NeedExecute=") + LBoolToStr(c.NeedExecute) + QStringLiteral("#CommandLine=")
           + c.CommandLine.trimmed() + QStringLiteral("#Account=") + account(c) + QStringLiteral("#LimitExecute=")
           + QString::number(c.LimitExecute) + QStringLiteral("#PauseAfterExecute=") + QString::number(c.Pause)
           + QStringLiteral("#BreakIfNoExecute=") + LBoolToStr(c.BreakIfNoExecute) + QStringLiteral("#BreakIfExitCode=")
           + exitRule + QStringLiteral("#WindowVisibilityState=") + c.WindowVisibilityState;
}

// Writes the pause under PauseBeforeExecute instead of PauseAfterExecute and has no break rules,
// as nothing follows that could be stopped by them.
QString PackExecuteCommandAfter(const TExecuteCommand &c)
{
    requireStorable(c);
    return QStringLiteral("NeedExecute=") + LBoolToStr(c.NeedExecute) + QStringLiteral("#PauseBeforeExecute=")
           + QString::number(c.Pause) + QStringLiteral("#CommandLine=") + c.CommandLine.trimmed()
           + QStringLiteral("#Account=") + account(c) + QStringLiteral("#LimitExecute=")
           + QString::number(c.LimitExecute) + QStringLiteral("#WindowVisibilityState=") + c.WindowVisibilityState;
}

// Reads both forms. A text packed for after the task has no break keys, so its exit code fields
// keep their defaults.
TExecuteCommand ParseExecuteCommand(const QString &text)
{
    TExecuteCommand c;
    auto value = [&](const char *key) { return GetVal(text, QLatin1String(key)); };
    // An empty value leaves the target alone, so LimitExecute stays 30, while a value that is not
    // a number sets it to 0.
    auto number = [&](const char *key, int &target) {
        const QString v = value(key);
        if (!v.isEmpty())
            target = v.toInt();
    };
    c.NeedExecute = LStrToBool(value("NeedExecute"));
    c.CommandLine = value("CommandLine");
    const QString acc = value("Account");
    c.AccountUser = acc.section(QLatin1Char(','), 0, 0);
    // Takes everything after the first comma, so further commas stay part of the scrambled
    // password.
    c.AccountPassword = DecryptLightQK(acc.section(QLatin1Char(','), 1));
    number("LimitExecute", c.LimitExecute);
    // The key found in the text tells which form it is; both pauses land in the same field.
    number(text.contains(QLatin1String("PauseBeforeExecute="), Qt::CaseInsensitive) ? "PauseBeforeExecute"
                                                                                     : "PauseAfterExecute",
           c.Pause);
    c.BreakIfNoExecute = LStrToBool(value("BreakIfNoExecute"));
    // "1:-5" gives operator 1 (ecLess) and code -5. The mere presence of a value switches the rule
    // on.
    const QString exitRule = value("BreakIfExitCode");
    if (!exitRule.isEmpty()) {
        c.BreakIfExitCode = true;
        c.ExitCodeOperator = exitRule.section(QLatin1Char(':'), 0, 0).toInt();
        c.ExitCode = exitRule.section(QLatin1Char(':'), 1).toInt();
    }
    // The comparison is case-sensitive, and a text with no known state leaves the default "HIDE".
    for (const QString &state : windowStates())
        if (text.contains(QStringLiteral("WindowVisibilityState=") + state))
            c.WindowVisibilityState = state;
    return c;
}
