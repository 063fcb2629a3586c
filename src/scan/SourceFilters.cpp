/*
 * Turns the textual filter of a source object into a prepared form and tests directory entries
 * against it. PrepareFilter runs first for a source object: it compiles masks and exclusions,
 * converts the size limit to bytes and sets the root that CheckExcludedObjects cuts from full
 * paths. The tests then just read the prepared filter. RemoteFileAccepted joins the mask, size and
 * date tests for a listed file, and MakeRemoteSourceFile builds its entry; exclusions and
 * attributes are separate tests.
 */
#include "scan/SourceFilters.h"

#include "foundation/diagnostics/TraceLog.h"
#include "foundation/files/FileTimes.h"
#include "foundation/files/PathText.h"
#include "foundation/stored/FilterDisplay.h"
#include "foundation/text/QKError.h"
#include "foundation/text/StrUtils.h"
#include "foundation/text/Validity.h"
#include "platform/FolderListing.h"

#include <QDateTime>
#include <cmath>
#include <limits>

namespace {

// The unit is compared with its case, and a text outside the three known ones, the empty one
// included, counts as bytes: 10 with "MB" gives 10485760, without a unit 10.
qint64 sizeUnitFactor(const QString &unit)
{
    if (unit == QLatin1String("KB"))
        return 1024;
    if (unit == QLatin1String("MB"))
        return 1048576;
    if (unit == QLatin1String("GB"))
        return 1073741824;
    return 1;
}

} // namespace

TFilterItem MakeFilterItem(const QString &text)
{
    TFilterItem item;
    item.Text = text;
    item.IsRegEx = IsRegEx(text);
    if (item.IsRegEx)
        item.Re = QRegularExpression(text.mid(1, text.size() - 2), QRegularExpression::CaseInsensitiveOption);
    return item;
}

bool MatchFilterItem(const TFilterItem &item, QStringView subject)
{
    if (!item.IsRegEx)
        return platform::MatchesFileMask(subject, item.Text);
    if (!item.Re.isValid())
        return false;
    const QRegularExpressionMatch m = item.Re.match(subject);
    return m.hasMatch();
}

bool CompareFilterValue(const QString &op, qint64 value, qint64 threshold)
{
    if (op == QLatin1String("<"))
        return value < threshold;
    if (op == QLatin1String(">"))
        return value > threshold;
    if (op == QLatin1String("<="))
        return value <= threshold;
    if (op == QLatin1String(">="))
        return value >= threshold;
    if (op == QLatin1String("="))
        return value == threshold;
    return false;
}

void PrepareFilter(const TFileFilters &ff, const QString &fullPath, bool remote, const QString &globalMasks,
                   TPreparedFilter &f)
{
    // The reset below clears what the former object left, but the date threshold has to outlive
    // it, because a date number that is no integer leaves the field untouched.
    const qint64 keptDateThreshold = f.DateThreshold;
    f = TPreparedFilter();
    f.Remote = remote;
    f.DateThreshold = keptDateThreshold;

    QString masks = ff.Masks;
    masks.replace(QLatin1Char('@'), globalMasks);
    // Tested after "@" is replaced, so global masks that begin with "-:" also turn the list into
    // an exclusion when "@" stands first.
    f.MaskExclusion = masks.startsWith(QLatin1String("-:"));
    if (f.MaskExclusion)
        masks.remove(0, 2);
    if (!masks.isEmpty()) {
        QStringList items;
        MyParseString(masks, QStringLiteral(";"), items);
        for (const QString &m : std::as_const(items))
            f.Masks << MakeFilterItem(m);
    }

    const QString &excl = ff.ExcludedObjects;
    f.SubfoldersAllowed = excl != QLatin1String("-1");
    if (!excl.isEmpty() && excl != QLatin1String("-1")) {
        QStringList items;
        ParseExcludedObjects(excl, QLatin1Char('|'), items);
        for (const QString &it : std::as_const(items))
            f.Excluded << MakeFilterItem(it.mid(2));
    }
    if (!remote)
        f.ExcludedAttr = ff.ExcludedAttr;

    if (!ff.Size.isEmpty()) {
        QString op, value, unit;
        ParseSize(ff.Size, op, value, unit);
        bool ok = false;
        const qint64 n = value.toLongLong(&ok);
        // Thrown with f already reset and Root still empty, so f must not be used for a walk after
        // this exception.
        if (!ok)
            throw EConversionFailed(QLatin1Char('\'') + value + QStringLiteral("' is not a valid integer value"));
        f.SizeOp = op;
        f.SizeThreshold = n * sizeUnitFactor(unit);
    }

    if (!ff.Date.isEmpty()) {
        QString value;
        ParseDate(ff.Date, f.DateModif, f.DateKind, f.DateOp, value, f.AgeUnit);
        bool ok = false;
        const qint64 n = value.toLongLong(&ok);
        if (ok)
            f.DateThreshold = n;
    }
    f.EmptyFoldersAllowed = ff.IsEmptyFoldersEnabled;
    f.Root = remote ? DeleteSleshNET(fullPath) : AddSlesh(fullPath);
}

bool CheckExcludedObjects(const TPreparedFilter &f, QStringView path)
{
    if (f.Excluded.isEmpty())
        return true;
    // The subject is a view into the path: this runs for every entry of a walk.
    QStringView subject;
    // The path has to start with Root, since just its length is cut off. Local: root "C:\data\"
    // and path "C:\data\tmp\a.txt" give "tmp\a.txt". Remote: root "/home" and path "/home/tmp"
    // leave "/tmp", whose leading slash is then dropped, so both kinds match names relative to the
    // root.
    if (f.Remote) {
        subject = f.Root == QLatin1String("/") ? path : path.mid(f.Root.size());
        if (subject.startsWith(QLatin1Char('/')))
            subject = subject.mid(1);
    } else {
        subject = path.mid(f.Root.size());
    }
    for (const TFilterItem &item : f.Excluded)
        if (MatchFilterItem(item, subject))
            return false;
    return true;
}

bool IsAttrUdovl(const QString &excludedAttr, quint32 attr)
{
    if (excludedAttr.contains(QLatin1String("faReadOnly")) && (attr & platform::faReadOnly))
        return false;
    if (excludedAttr.contains(QLatin1String("faHidden")) && (attr & platform::faHidden))
        return false;
    if (excludedAttr.contains(QLatin1String("faSysFile")) && (attr & platform::faSysFile))
        return false;
    return true;
}

bool PassesMaskTest(const TPreparedFilter &f, const QString &name)
{
    if (f.Masks.isEmpty())
        return true;
    bool matched = false;
    for (const TFilterItem &item : f.Masks)
        if (MatchFilterItem(item, name)) {
            matched = true;
            break;
        }
    // Equal flags refuse the name: with "-:*.tmp" the file a.tmp matches and is left out, while
    // a.txt does not match and passes. Without "-:" the results are reversed.
    return matched != f.MaskExclusion;
}

bool PassesSizeTest(const TPreparedFilter &f, qint64 size)
{
    return f.SizeOp.isEmpty() || CompareFilterValue(f.SizeOp, size, f.SizeThreshold);
}

qint64 WholeHoursBetween(TDateTime a, TDateTime b)
{
    // Rounding to whole milliseconds first keeps a floating-point error from losing an hour: a
    // quarter of a day that comes out a hair below 21600000 ms still gives 6.
    const double ms = std::fabs(a - b) * double(kMsPerDay);
    return qint64(std::llround(ms)) / 3600000;
}

bool PassesDateTest(const TPreparedFilter &f, TDateTime dateUnderTest, TDateTime now)
{
    if (f.DateKind == QLatin1String("age")) {
        // Days are cut down from whole hours, so 47 hours count as 1 day and "> 1" first holds at
        // 48.
        qint64 n = WholeHoursBetween(dateUnderTest, now);
        if (f.AgeUnit == QLatin1String("D"))
            n /= 24;
        return CompareFilterValue(f.DateOp, n, f.DateThreshold);
    }
    // The time of day is cut off, so the threshold is a day number and "=" holds for the whole
    // day.
    if (f.DateKind == QLatin1String("date"))
        return CompareFilterValue(f.DateOp, qint64(std::trunc(dateUnderTest)), f.DateThreshold);
    return false;
}

TDateTime LocalModificationDate(qint64 lastWriteNs, qint64 creationNs, TFileTimeConverter &localTime)
{
    // A time outside what a date-time carries falls back to the other one, then to 0.
    constexpr qint64 kLimitNs = qint64(1) << 62; // far beyond any file time a date-time keeps
    const auto fits = [](qint64 ns) { return ns > -kLimitNs && ns < kLimitNs; };
    // The creation time is used just when the last write is out of range; a last write that
    // converts to a negative date gives 0 instead.
    TDateTime d = fits(lastWriteNs) ? localTime(lastWriteNs) : fits(creationNs) ? localTime(creationNs) : 0;
    return d < 0 ? 0 : d;
}

bool RemoteFileAccepted(const TPreparedFilter &f, const QString &name, qint64 size, TDateTime modified,
                        const QString &permissions, TDateTime now)
{
    if (!PassesMaskTest(f, name) || !PassesSizeTest(f, size))
        return false;
    // PassesDateTest refuses an empty kind, so a filter without a date test has to be accepted
    // before it is called.
    if (f.DateKind.isEmpty())
        return true;
    if (f.DateKind == QLatin1String("age")) {
        const qint64 hours = WholeHoursBetween(modified, now);
        if (hours > std::numeric_limits<qint32>::max()) {
            TraceLog(QStringLiteral("NETUtils.AddIfNeeded exception(FF_Date_kind), E.Message=Integer overflow"));
            TraceLog(QStringLiteral("_IsFile:=True, _ObjectName=") + name + QStringLiteral(", _modified_date=")
                     + ToQDateTime(modified).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"))
                     + QStringLiteral(", _size=") + QString::number(size) + QStringLiteral(", _Permission=")
                     + permissions);
            return false;
        }
    }
    return PassesDateTest(f, modified, now);
}

TSourceFile MakeRemoteSourceFile(const QString &name, qint64 size, TDateTime modified, const QString &permissions,
                                 qint64 parentIx, int sourceIndex)
{
    TSourceFile e;
    e.IsEndNode = true;
    e.Parent_ix = parentIx;
    e.SourcePath = name;
    e.IsFile = true;
    e.ModifDate = modified;
    e.CreationDate = modified;
    e.Size = size;
    e.Attr = 0;
    e.Permissions = permissions;
    e.ImageIndex = -1;
    e.ix_link_SD = sourceIndex;
    e.IsGot = false;
    e.IsPassed = true;
    return e;
}
