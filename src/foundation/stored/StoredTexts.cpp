/*
 * Converts source objects, storage places and logins between structs and texts of "key=value"
 * parts. The source and storage texts are read by line position, so the Pack functions refuse
 * values with line breaks and write a line even for a setting that does not apply. An access
 * parameter starting with "@" refers to a connection, whose kind is looked up by its id; any other
 * means a local place. On failure most functions pass their input to SetHiddenText and rethrow.
 */
#include "foundation/stored/StoredTexts.h"
#include "foundation/stored/ConnectionLookup.h"
#include "foundation/stored/FilterDisplay.h"
#include "foundation/text/DateTime.h"
#include "foundation/text/DateUtils.h"
#include "foundation/text/ErrorContext.h"
#include "foundation/text/KeyValue.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Scramble.h"
#include "foundation/text/StrUtils.h"
#include "foundation/text/TextLines.h"


namespace {

const QString kCRLF = QStringLiteral("\r\n");
// Stands before each source object. ParseSourceData skips this line by position and does not look
// at its content.
const QString kObjectSeparator = QString(40, QLatin1Char('-'));

const char *flag(bool b) { return b ? "1" : "0"; }

// A value that holds a line break would shift every line after it.
void refuseLineBreaks(const QString &what, const QString &value)
{
    // Either character alone is enough to refuse the value. simplified() turns the break into a
    // space, so the message itself stays on one line.
    if (value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n')))
        throw QKError(QStringLiteral("%1 must not contain a line break: \"%2\"").arg(what, value.simplified()));
}

// An empty text is not a number either, so a numeric setting that is missing raises an error
// instead of reading as 0.
int toIntOrThrow(const QString &text, const char *what)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok)
        throw QKError(QStringLiteral("%1 is not a number: \"%2\"").arg(QLatin1String(what), text));
    return v;
}

// The range is checked on the int, before narrowing: 256 raises an error, where a plain cast would
// make it 0.
quint8 toByteOrThrow(const QString &text, const char *what)
{
    const int v = toIntOrThrow(text, what);
    if (v < 0 || v > 255)
        throw QKError(QStringLiteral("%1 is out of range (0 to 255): %2").arg(QLatin1String(what)).arg(v));
    return quint8(v);
}

} // namespace

bool IsConnectionReference(const QString &accessParam) { return accessParam.startsWith(QLatin1Char('@')); }

// Needs only the first line of the text; an empty text has no reference in it and counts as
// ckLocal.
int GetSourceData_Type(const QString &sourceData)
{
    const QString firstLine = SplitTextLines(sourceData).value(0);
    const QString access = getValWhole(firstLine, QStringLiteral("AccessParam"));
    if (!IsConnectionReference(access))
        return ckLocal;
    // 0 when the lookup finds no connection for the id.
    return LookupConnectionDataType(Norm_id_st(access)).value_or(0);
}

// The outputs are cleared first, so an empty text gives no objects and kind 0. Objects are
// appended as they are read: after an exception, those before the faulty one are still in the
// list.
void ParseSourceData(const QString &sourceData, QString &accessParam, TMassSourceData &objects, int &kind)
{
    accessParam.clear();
    objects.clear();
    kind = 0;
    if (sourceData.isEmpty())
        return;
    try {
        const QStringList lines = SplitTextLines(sourceData);
        accessParam = getValWhole(lines.value(0), QStringLiteral("AccessParam"));
        kind = GetSourceData_Type(sourceData);
        for (qsizetype i = 1; i < lines.size(); i += 12) {
            if (i + 11 >= lines.size())
                throw QKError(QStringLiteral("incomplete source object at line %1").arg(i + 1));
            // k counts from the separator line, so the numbers below must match the order in which
            // PackSourceData writes the settings.
            auto at = [&](int k, const char *key) { return getValWhole(lines.at(i + k), QLatin1String(key)); };
            TSourceData o;
            o.FullPath = at(1, "FullPath");
            o.ObjectType = toByteOrThrow(at(2, "ObjectType"), "ObjectType");
            o.ObjectAccessParam = at(3, "ObjectAccessParam");
            o.DestPathLevel = toIntOrThrow(at(4, "DestPathLevel"), "DestPathLevel");
            o.FF.Masks = at(5, "FF.Masks");
            o.FF.ExcludedAttr = at(6, "FF.ExcludedAttr");
            o.FF.ExcludedObjects = at(7, "FF.ExcludedObjects");
            o.FF.Size = at(8, "FF.Size");
            o.FF.Date = at(9, "FF.Date");
            // Anything but "1" is false, including the empty value that PackSourceData writes for
            // objects that are not folders.
            o.FF.IsEmptyFoldersEnabled = at(10, "FF.IsEmptyFoldersEnabled") == QLatin1String("1");
            o.IsHidden = at(11, "IsHidden") == QLatin1String("1");
            // The display text is not stored; it is made anew from the filter settings just read.
            o.FF_st = GetFF_st(o.FF.Masks, o.FF.ExcludedObjects, o.FF.ExcludedAttr, o.FF.Size, o.FF.Date);
            objects.append(o);
        }
    } catch (...) {
        SetHiddenText(QStringLiteral("QKUtils.ParseSourceData: SourceData_st=") + sourceData);
        throw;
    }
}

QString PackSourceData(int kind, const TMassSourceData &objects, const QString &accessParam)
{
    // Without objects the access parameter is not written either.
    if (objects.isEmpty())
        return {};
    refuseLineBreaks(QStringLiteral("The access parameter"), accessParam);
    QString out = QStringLiteral("AccessParam=") + accessParam + kCRLF;
    for (const TSourceData &o : objects) {
        // The free texts are checked before any line of the object is added; the remaining
        // settings are numbers and flags, which cannot hold a break.
        for (const QString &v : {o.FullPath, o.ObjectAccessParam, o.FF.Masks, o.FF.ExcludedAttr,
                                 o.FF.ExcludedObjects, o.FF.Size, o.FF.Date})
            refuseLineBreaks(QStringLiteral("A source setting"), v);
        // For other kinds ExcludedAttr and IsHidden are written with an empty value. Their lines
        // must stay, or the 12-line count of ParseSourceData would slip.
        const bool local = kind == ckLocal;
        out += kObjectSeparator + kCRLF;
        out += QStringLiteral("FullPath=") + o.FullPath + kCRLF;
        out += QStringLiteral("ObjectType=") + QString::number(o.ObjectType) + kCRLF;
        out += QStringLiteral("ObjectAccessParam=") + o.ObjectAccessParam + kCRLF;
        out += QStringLiteral("DestPathLevel=") + QString::number(o.DestPathLevel) + kCRLF;
        out += QStringLiteral("FF.Masks=") + o.FF.Masks + kCRLF;
        out += QStringLiteral("FF.ExcludedAttr=") + (local ? o.FF.ExcludedAttr : QString()) + kCRLF;
        out += QStringLiteral("FF.ExcludedObjects=") + o.FF.ExcludedObjects + kCRLF;
        out += QStringLiteral("FF.Size=") + o.FF.Size + kCRLF;
        out += QStringLiteral("FF.Date=") + o.FF.Date + kCRLF;
        out += QStringLiteral("FF.IsEmptyFoldersEnabled=")
               + (o.ObjectType == otFolder ? QLatin1String(flag(o.FF.IsEmptyFoldersEnabled)) : QLatin1String())
               + kCRLF;
        out += QStringLiteral("IsHidden=") + (local ? QLatin1String(flag(o.IsHidden)) : QLatin1String()) + kCRLF;
    }
    return out;
}

void ParseStoragePaths(const QString &storagePaths, TMassStoragePath &places, bool expandPlaceholders,
                       const QString &connectedDrive)
{
    places.clear();
    try {
        const QStringList lines = SplitTextLines(storagePaths);
        // Two lines make one place. Reading ends without an error at the first pair whose first
        // line lacks "FullPath", or at a line left over: of five lines, the first four give two
        // places and the fifth is ignored.
        for (qsizetype i = 0; i + 1 < lines.size() && lines.at(i).contains(QLatin1String("FullPath")); i += 2) {
            TStoragePath p;
            p.FullPath = getValWhole(lines.at(i), QStringLiteral("FullPath"));
            if (expandPlaceholders) {
                // The date placeholders go first, so the text of connectedDrive is not itself run
                // through GetFnByDT.
                p.FullPath = GetFnByDT(p.FullPath, NowDT());
                if (!connectedDrive.isEmpty())
                    p.FullPath.replace(QStringLiteral("[CONNECTED_DRIVE]"), connectedDrive);
            }
            p.AccessParam = getValWhole(lines.at(i + 1), QStringLiteral("AccessParam"));
            // Stays ckLocal for a plain access parameter, and also for a reference the lookup does
            // not find.
            p.TypePath = ckLocal;
            if (IsConnectionReference(p.AccessParam))
                if (const auto kind = LookupConnectionDataType(Norm_id_st(p.AccessParam)))
                    p.TypePath = quint8(*kind);
            p.Sort = int(places.size());
            places.append(p);
        }
    } catch (...) {
        SetHiddenText(QStringLiteral("ParseStoragePaths: StoragePaths=") + storagePaths
                      + QStringLiteral(", NeedConvertVariables=") + QLatin1String(flag(expandPlaceholders)));
        throw;
    }
}

// With indexToAdd -1 the text is built anew from all places; otherwise only that place is added
// after the lines already there, and the index must be valid in places. storagePaths is assigned
// last, so a refused value leaves it unchanged.
void PackStoragePaths(const TMassStoragePath &places, int indexToAdd, QString &storagePaths)
{
    try {
        QStringList lines = indexToAdd == -1 ? QStringList() : SplitTextLines(storagePaths);
        auto add = [&](const TStoragePath &p) {
            refuseLineBreaks(QStringLiteral("A storage path"), p.FullPath);
            refuseLineBreaks(QStringLiteral("The access parameter"), p.AccessParam);
            lines << QStringLiteral("FullPath=") + p.FullPath << QStringLiteral("AccessParam=") + p.AccessParam;
        };
        if (indexToAdd == -1) {
            for (const TStoragePath &p : places)
                add(p);
        } else {
            add(places.at(indexToAdd));
        }
        storagePaths = JoinTextLines(lines);
    } catch (...) {
        SetHiddenText(QStringLiteral("PackStoragePaths: ix_add=") + QString::number(indexToAdd)
                      + QStringLiteral(", StoragePaths=") + storagePaths);
        throw;
    }
}

QString PackAccessParam(const QString &login, const QString &password)
{
    // "#" separates the login from the password, so a login containing it could not be read back
    // whole. This test comes before the one for empty values: a bad login is refused even when
    // there is no password.
    if (login.contains(QLatin1Char('#')) || login.contains(QLatin1Char('\r')) || login.contains(QLatin1Char('\n')))
        throw QKError(QStringLiteral("The login must not contain \"#\" or a line break."));
    // Credentials go only as a pair; a share without a password is reached
    // as the current user.
    if (login.isEmpty() || password.isEmpty())
        return {};
    return QStringLiteral("login=") + login + QStringLiteral("#password=") + EncryptLightQK(password);
}

// Reverses PackAccessParam: the text is split at "#" by key, and only the password goes through
// DecryptLightQK.
void ParseAccessParam(const QString &accessParam, QString &login, QString &password)
{
    login = GetVal(accessParam, QStringLiteral("login"), QLatin1Char('#'));
    password = DecryptLightQK(GetVal(accessParam, QStringLiteral("password"), QLatin1Char('#')));
}

QString GetAccessParam_st(const QString &accessParam)
{
    try {
        QString login, password;
        ParseAccessParam(accessParam, login, password);
        // Mirrors the pair rule of PackAccessParam: if either half is missing, there is nothing to
        // show.
        if (login.isEmpty() || password.isEmpty())
            return {};
        // One star per character, five at most: a password of 3 characters shows 3 stars, one of
        // 12 shows 5.
        return QStringLiteral("login: ") + login + QStringLiteral(", password: ")
               + QString(qMin<qsizetype>(password.size(), 5), QLatin1Char('*'));
    } catch (...) {
        SetHiddenText(QStringLiteral("GetAccessParam_st: accessParam=") + accessParam);
        throw;
    }
}
