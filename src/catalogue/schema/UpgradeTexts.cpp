/*
 * Rewrites stored texts of old catalogues into the layouts of later versions, one pure
 * text-to-text function per change, with no state shared between them. The list converters split a
 * text into lines, walk them by key or by position, and join the result; the last three functions
 * build JSON from separate old values. The position-based walks depend on an exact line order, so
 * a text has to be converted by the steps in version order and only once. Damaged input is mostly
 * padded with empty lines or given a default, while oldNumber raises an error instead.
 */
#include "catalogue/schema/UpgradeTexts.h"

#include "foundation/files/PathText.h"
#include "foundation/stored/DestPaths.h"
#include "foundation/stored/JsonText.h"
#include "foundation/text/KeyValue.h"
#include "foundation/text/QKError.h"
#include "foundation/text/TextLines.h"

#include <QHash>

namespace {

// Empty text and numbers outside the int range count as not whole. The target is written only on
// success, so a caller's preset default survives a failure.
bool isWholeNumber(const QString &text, int *value = nullptr)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (ok && value)
        *value = n;
    return ok;
}

// A number of an old text; a value that is not one ends the upgrade.
int oldNumber(const QString &text, const char *what)
{
    int n = 0;
    if (!isWholeNumber(text, &n))
        throw QKError(QStringLiteral("'%1' is not a valid integer value (%2)").arg(text, QLatin1String(what)));
    return n;
}

// The line at i, empty past the end (old lists may be cut short).
QString lineAt(const QStringList &lines, qsizetype i) { return i < lines.size() ? lines.at(i) : QString(); }

} // namespace

// The match is case-sensitive and may be anywhere in the line, so "ObjectType=" of the later
// layout does not count. A second run would insert the line again.
QString InsertAfterObjectTypeLines(const QString &sourceData, const QString &line)
{
    if (sourceData.trimmed().isEmpty())
        return sourceData;
    QStringList out;
    for (const QString &l : SplitTextLines(sourceData)) {
        out << l;
        if (l.contains(QLatin1String("objectType")))
            out << line;
    }
    return JoinTextLines(out);
}

// "Files:100;50" becomes "Files:width=100;pos=0;vis=1#width=50;pos=1;vis=1". Empty parts between
// semicolons are skipped and take no position number.
QString RepackColumnWidths(const QString &widths)
{
    QStringList out;
    for (const QString &line : SplitTextLines(widths)) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        // A line without a colon holds no widths and is kept as it stands.
        if (colon < 0) {
            out << line;
            continue;
        }
        QStringList items;
        int j = 0;
        for (const QString &w : line.mid(colon + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts))
            items << QStringLiteral("width=%1;pos=%2;vis=1").arg(w).arg(j++);
        out << line.left(colon + 1) + items.join(QLatin1Char('#'));
    }
    return JoinTextLines(out);
}

// Compares the whole name before the colon and drops the first match only. The result is trimmed
// even when no line matched.
QString RemoveColumnLayout(const QString &widths, const QString &listName)
{
    QStringList lines = SplitTextLines(widths);
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines.at(i).section(QLatin1Char(':'), 0, 0) == listName) {
            lines.removeAt(i);
            break;
        }
    return JoinTextLines(lines).trimmed();
}

// Takes records of ten lines, each optionally preceded by a "-----" line, and leaves out the
// fourth line of each. Two records with a separator between them, 21 lines, come out as 19.
QString CutSynchResult(const QString &text)
{
    const QStringList lines = SplitTextLines(text);
    QStringList out;
    for (qsizetype i = 0; i < lines.size();) {
        const bool separated = lines.at(i) == QLatin1String("-----");
        const qsizetype start = separated ? i + 1 : i;
        // An incomplete record ends the copying, together with everything after it. The test comes
        // before the separator is written, so no separator is left without its record.
        if (lines.size() - start < 10)
            break;
        if (separated)
            out << lines.at(i);
        for (qsizetype k = 0; k < 10; ++k)
            if (k != 3)
                out << lines.at(start + k);
        i = start + 10;
    }
    return JoinTextLines(out);
}

// The same pause value goes to PauseAfterExecute for command 1 and to PauseBeforeExecute for any
// other number. Only command 1 carries BreakIfNoExecute.
QString PackOldCommand(int number, const TOldCommand &c)
{
    const QString n = QString::number(number);
    QString state = QStringLiteral("NORMAL");
    if (c.windowStates.contains(n + QStringLiteral("=MINIMIZED")))
        state = QStringLiteral("MINIMIZED");
    // Tested after MINIMIZED, so HIDE wins when both are listed for this number.
    if (c.windowStates.contains(n + QStringLiteral("=HIDE")))
        state = QStringLiteral("HIDE");
    // A limit that is not a whole number becomes -1 and does not stop the upgrade.
    int limit = -1;
    if (!isWholeNumber(c.limit, &limit))
        limit = -1;
    if (number == 1)
        return QStringLiteral("NeedExecute=1#CommandLine=") + c.commandLine + QStringLiteral("#Account=#LimitExecute=")
               + QString::number(limit) + QStringLiteral("#PauseAfterExecute=") + c.pause
               + QStringLiteral("#BreakIfNoExecute=") + c.breakIfNoExecute + QStringLiteral("#WindowVisibilityState=")
               + state;
    return QStringLiteral("NeedExecute=1#PauseBeforeExecute=") + c.pause + QStringLiteral("#CommandLine=") + c.commandLine
           + QStringLiteral("#Account=#LimitExecute=") + QString::number(limit) + QStringLiteral("#WindowVisibilityState=")
           + state;
}

QString ExcludedObjectsWithBars(const QString &sourceData)
{
    QStringList lines = SplitTextLines(sourceData);
    bool changed = false;
    for (QString &line : lines)
        if (line.contains(QLatin1String("excludedObjects")) && !getValWhole(line, QStringLiteral("excludedObjects")).isEmpty()
            && line.contains(QLatin1Char(';'))) {
            // 16 is the length of "excludedObjects=", so only semicolons in the value are
            // replaced: "excludedObjects=a;b" becomes "excludedObjects=a|b", and the text before
            // it stays.
            const qsizetype at = line.indexOf(QLatin1String("excludedObjects="), 0, Qt::CaseInsensitive) + 16;
            line = line.left(at) + line.mid(at).replace(QLatin1Char(';'), QLatin1Char('|'));
            changed = true;
        }
    // Without a change the original text is returned, so splitting and joining cannot alter its
    // line ends.
    return changed ? JoinTextLines(lines) : sourceData;
}

// Replaces each NeedCreateUNCPrefix line with a DestPathLevel line and drops the
// NeedCreateThisFolder lines. Path and kind are remembered from the lines above, so both must come
// before NeedCreateUNCPrefix within an object.
QString ConvertSourceData_50(const QString &sourceData, bool needStorePath)
{
    if (sourceData.trimmed().isEmpty())
        return sourceData;
    const QStringList lines = SplitTextLines(sourceData);
    QStringList out;
    QString path;
    int kind = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (line.contains(QLatin1String("fullpath="), Qt::CaseInsensitive))
            path = getValWhole(line, QStringLiteral("fullpath"));
        if (line.contains(QLatin1String("objectType="), Qt::CaseInsensitive))
            kind = getValWhole(line, QStringLiteral("objectType")).trimmed().toInt();
        if (line.contains(QLatin1String("NeedCreateUNCPrefix="))) {
            int level = 0;
            if (IsUNCpath(path)) {
                // For a UNC path the old value only has to be non-empty to give the whole path
                // level.
                level = getValWhole(line, QStringLiteral("NeedCreateUNCPrefix")).isEmpty() ? 0 : kWholeDestPathLevel;
            } else if (needStorePath) {
                if (path.contains(QLatin1Char('/'))) {
                    level = kWholeDestPathLevel;
                } else {
                    QStringList levels;
                    // The level is the number of entries this call leaves in the list.
                    Calc_DestPathLevels(false, path, kind == otFile, &levels);
                    level = int(levels.size());
                }
            } else if (kind == otFolder) {
                // Looks one line ahead, because the NeedCreateThisFolder line is dropped when its
                // own turn comes. A file stays at level 0 here.
                level = lineAt(lines, i + 1).contains(QLatin1String("NeedCreateThisFolder=1")) ? 1 : 0;
            }
            out << QStringLiteral("DestPathLevel=") + QString::number(level);
        } else if (!line.contains(QLatin1String("NeedCreateThisFolder"))) {
            out << line;
        }
    }
    return JoinTextLines(out);
}

// Turns objects of varying length into blocks of exactly 11 lines below two header lines. Fields
// that the old object lacks are written with empty values, so later code can count lines.
QString ConvertSourceData_60_to_61(const QString &sourceData)
{
    if (sourceData.trimmed().isEmpty())
        return sourceData;
    const QStringList lines = SplitTextLines(sourceData);
    const int listKind = getValWhole(lineAt(lines, 0), QStringLiteral("SourceData_Type")).trimmed().toInt();
    const bool local = listKind == ckLocal;
    QStringList out{lineAt(lines, 0), QStringLiteral("AccessParam=") + getValWhole(lineAt(lines, 1), QStringLiteral("accessParam"))};
    qsizetype i = 2;
    // Each call consumes one line, so the calls must follow the old line order exactly, and a call
    // for a line that does not exist would shift all later fields.
    auto value = [&](const char *key) { return getValWhole(lineAt(lines, i++), QLatin1String(key)); };
    while (i < lines.size()) {
        out << QString(40, QLatin1Char('-'));
        out << QStringLiteral("FullPath=") + value("fullpath");
        // Keeps the remainder below 256, so 257 is read as 1.
        const int kind = value("objectType").trimmed().toInt() % 256;
        out << QStringLiteral("ObjectType=") + QString::number(kind);
        out << lineAt(lines, i) << lineAt(lines, i + 1);
        i += 2;
        if (kind == otFolder || kind == otFolderLink) {
            // Must be read before the masks, whose line follows it. An exclusive mask gets the
            // prefix "-:", so "*.tmp" with IsInclusiveMask=0 gives "FF.Masks=-:*.tmp".
            const bool inclusive = value("IsInclusiveMask") == QLatin1String("1");
            QString masks = value("masks");
            if (masks == QLatin1String("*.*"))
                masks.clear();
            out << QStringLiteral("FF.Masks=") + (inclusive ? QString() : QStringLiteral("-:")) + masks;
            // Only local lists have an excludedAttr line; for others nothing may be consumed here.
            // The same holds for isHidden below.
            out << QStringLiteral("FF.ExcludedAttr=") + (local ? value("excludedAttr") : QString());
            QString excluded = value("excludedObjects");
            if (excluded.endsWith(QLatin1Char('|')))
                excluded.chop(1);
            out << QStringLiteral("FF.ExcludedObjects=") + excluded;
        } else {
            // Objects that are neither folders nor folder links have no mask lines, so i does not
            // move.
            out << QStringLiteral("FF.Masks=") << QStringLiteral("FF.ExcludedAttr=") << QStringLiteral("FF.ExcludedObjects=");
        }
        out << QStringLiteral("FF.Size=") << QStringLiteral("FF.Date=");
        out << QStringLiteral("IsHidden=")
                   + (local ? (value("isHidden") == QLatin1String("1") ? QStringLiteral("1") : QStringLiteral("0")) : QString());
    }
    return JoinTextLines(out);
}

// Expects one header line, then blocks of 11 lines with ObjectType as the third. Each block grows
// to 12 lines, the new one going in before the last. A cut-off block is filled up with empty
// lines.
QString ConvertSourceData_66_to_70(const QString &sourceData)
{
    if (sourceData.trimmed().isEmpty())
        return sourceData;
    const QStringList lines = SplitTextLines(sourceData);
    QStringList out{lines.first()};
    for (qsizetype i = 1; i < lines.size(); i += 11) {
        for (qsizetype k = 0; k < 10; ++k)
            out << lineAt(lines, i + k);
        const bool folder = getValWhole(lineAt(lines, i + 2), QStringLiteral("ObjectType")).trimmed() == QLatin1String("1");
        out << QStringLiteral("FF.IsEmptyFoldersEnabled=") + (folder ? QStringLiteral("1") : QString());
        out << lineAt(lines, i + 10);
    }
    return JoinTextLines(out);
}

// Reads groups of three lines: path, type, access text. Only the first is recognised by its key;
// the next two are taken by position. The zero-based indexes of non-blank lines outside a group go
// to strayLines.
QList<TOldStoragePlace> ParseOldStoragePaths(const QString &storagePaths, QList<int> &strayLines)
{
    strayLines.clear();
    const QStringList lines = SplitTextLines(storagePaths);
    QList<TOldStoragePlace> places;
    for (qsizetype i = 0; i < lines.size();) {
        // A path line without two lines after it is no group and is reported as stray.
        if (lines.at(i).contains(QLatin1String("fullpath"), Qt::CaseInsensitive) && i + 2 < lines.size()) {
            TOldStoragePlace p;
            p.fullPath = getValWhole(lines.at(i), QStringLiteral("fullpath"));
            p.typePath = getValWhole(lines.at(i + 1), QStringLiteral("TypePath")).trimmed().toInt();
            p.accessParam = getValWhole(lines.at(i + 2), QStringLiteral("accessParam"));
            places << p;
            i += 3;
        } else {
            if (!lines.at(i).trimmed().isEmpty())
                strayLines << int(i);
            ++i;
        }
    }
    return places;
}

// Writes two lines per place in list order; typePath is not carried over.
QString PackStoragePairs(const QList<TOldStoragePlace> &places)
{
    QStringList out;
    for (const TOldStoragePlace &p : places)
        out << QStringLiteral("FullPath=") + p.fullPath << QStringLiteral("AccessParam=") + p.accessParam;
    return JoinTextLines(out);
}

// With key "AccessParam" and 3 mapped to 12, "AccessParam=@3;" becomes "AccessParam=@12;".
// Whatever the key was, the new text uses AccessParam. The search runs over the old text only, so
// ids may be swapped without one being mapped twice.
QString RepointReferences(const QString &text, const QString &key, const QHash<int, int> &ids)
{
    const QString needle = key + QStringLiteral("=@");
    QString out;
    qsizetype from = 0;
    for (qsizetype at; (at = text.indexOf(needle, from)) >= 0;) {
        qsizetype end = at + needle.size();
        // Takes all the digits, so that @12 is not mistaken for @1.
        while (end < text.size() && text.at(end).isDigit())
            ++end;
        const QString digits = text.mid(at + needle.size(), end - at - needle.size());
        bool ok = false;
        const int oldId = digits.toInt(&ok);
        // A reference without a usable number or with an unmapped id is copied unchanged, and the
        // search goes on behind it.
        if (!ok || !ids.contains(oldId)) {
            out += text.mid(from, end - from);
            from = end;
            continue;
        }
        // Skips an existing semicolon because one is written below in any case; the result has
        // exactly one.
        if (end < text.size() && text.at(end) == QLatin1Char(';'))
            ++end;
        out += text.mid(from, at - from) + QStringLiteral("AccessParam=@") + QString::number(ids.value(oldId))
               + QLatin1Char(';');
        from = end;
    }
    return out + text.mid(from);
}

// A quota that already names an Alg is left alone, so a repeated call changes nothing. In a text
// shorter than 18 characters the addition lands at the end.
QString QuotaWithAlg(const QString &quota)
{
    if (quota.isEmpty() || quota.contains(QLatin1String("#Alg=")))
        return quota;
    return quota.left(18) + QStringLiteral("#Alg=3") + quota.mid(18);
}

QString ConditionsJSON(const TOldConditions &c)
{
    const auto one = [](const QString &v) { return v.trimmed() == QLatin1String("1"); };
    const QString ping = c.pingSettings;
    // "5:20" gives 5 packages and a timeout of 20; "5" alone serves for both. Each part that is
    // not a number falls back on its own to 4 or 10.
    const qsizetype colon = ping.indexOf(QLatin1Char(':'));
    int packages = 4, timeout = 10;
    if (!isWholeNumber(colon < 0 ? ping : ping.left(colon), &packages))
        packages = 4;
    if (!isWholeNumber(colon < 0 ? ping : ping.mid(colon + 1), &timeout))
        timeout = 10;
    TJSON j = TJSON::object();
    // The old codes are turned round: condExists "1" gives Exists false, and object type "0" gives
    // 2 while anything else gives 1.
    j["CondFileObject"] = {{"IsEnabled", one(c.isCondFileFolder)},
                           {"ObjectType", c.condObjType.trimmed() == QLatin1String("0") ? 2 : 1},
                           {"ObjectPath", c.condPath.toStdString()},
                           {"Exists", !one(c.condExists)}};
    j["CondHost"] = {{"IsEnabled", one(c.isCondHost)},
                     {"Host", c.host.toStdString()},
                     {"Packages", packages},
                     {"Timeout", timeout}};
    j["CondApp"] = {{"IsEnabled", one(c.isCondApp)},
                    {"App", c.app.toStdString()},
                    {"Running", c.runningType.trimmed() == QLatin1String("0")}};
    // No old value feeds this condition, so it starts switched off.
    j["CondBattery"] = {{"IsEnabled", false}, {"BatteryPercentMin", 30}};
    return FormatJSON(j);
}

QString SyncRulesJSON(const QString &rules)
{
    const QChar bar = QLatin1Char('|');
    TJSON replace = TJSON::object();
    if (rules.startsWith(QLatin1String("Replace=ver")))
        replace["Kind"] = 2;
    else if (rules.startsWith(QLatin1String("Replace=1")))
        replace["Kind"] = 1;
    else if (rules.startsWith(QLatin1String("Replace=0")))
        replace["Kind"] = 0;
    else {
        // Any other Replace value is kept as a template under kind 3.
        replace["Kind"] = 3;
        replace["R_template"] = GetVal(rules, QStringLiteral("Replace"), bar).toStdString();
    }
    TJSON j = TJSON::object();
    j["Replace"] = replace;
    // Unlike the fallbacks in ConditionsJSON, a Delete or SyncCountMax that is not a whole number
    // raises an error, and no JSON is returned.
    j["Delete"] = oldNumber(GetVal(rules, QStringLiteral("Delete"), bar), "Delete");
    j["SyncCountMax"] = oldNumber(GetVal(rules, QStringLiteral("SyncCountMax"), bar), "SyncCountMax");
    return FormatJSON(j);
}

QString ZipSettingsJSON(const TOldZipSettings &z)
{
    // Text that is not a number silently becomes 0.
    const auto number = [](const QString &v) { return v.trimmed().toInt(); };
    TJSON j = TJSON::object();
    j["CompressionLevel"] = number(z.compressionLevel);
    j["Password"] = z.password.toStdString();
    j["EncryptMethod"] = number(z.encryptMethod);
    // The old volume size counts only when splitting was on; otherwise 0 is stored, even if a size
    // was given.
    j["VolumeSize"] = z.split.trimmed() == QLatin1String("1") ? number(z.volumeSize) : 0;
    // "mov," is put in front without looking whether the old list already has it.
    j["DoNotCompressTypes"] = (QStringLiteral("mov,") + z.doNotCompressTypes).toStdString();
    j["CheckIntegrity"] = z.checkIntegrity.trimmed() == QLatin1String("1");
    return FormatJSON(j);
}
