/*
 * Keeps pointers to ZIP entries in order and matches entry names. AddObject asks Search for a
 * place, and Search bisects with Compare, which picks the rule for the list's sort mode; this
 * works as long as the vector stays sorted by that rule. The name comparisons fold ASCII letters
 * without a locale, while IsMatch lowers pattern and text by locale and then backtracks through
 * the pattern recursively.
 */
#include "zip/SortedZip.h"
#include "zip/ZipErrors.h"

#include <QLocale>

TSortedZip::TSortedZip(TZipSortMode mode, TDuplicates duplicates, bool ownsObjects)
    : mode_(mode), duplicates_(duplicates), owns_(ownsObjects)
{
}

TSortedZip::~TSortedZip()
{
    Clear();
}

void TSortedZip::Clear()
{
    if (owns_)
        for (TZipHeaderInfo *e : items_)
            delete e;
    items_.clear();
    zip64_ = false;
}

namespace {

int sign(qint64 v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

double dateValue(const TZipHeaderInfo &e)
{
    const QDateTime dt = DosDateTimeToQDateTime(e.last_mod_file_date_time);
    // An invalid date counts as 0, the start of 1970, so it sorts behind valid DOS dates, which
    // begin in 1980.
    return dt.isValid() ? double(dt.toMSecsSinceEpoch()) : 0.0;
}

} // namespace

int TSortedZip::Compare(const TZipHeaderInfo &a, const TZipHeaderInfo &b) const
{
    switch (mode_) {
    case ByNone:
        if (a.DiskNumberStart() != b.DiskNumberStart())
            return a.DiskNumberStart() < b.DiskNumberStart() ? -1 : 1;
        if (a.RelativeOffset() != b.RelativeOffset())
            return a.RelativeOffset() < b.RelativeOffset() ? -1 : 1;
        return 0;
    case ByName: return CompareTextAscii(a.FullName(), b.FullName());
    case ByFileName: return CompareTextAscii(a.filename, b.filename);
    case ByDirectoryName: return CompareTextAscii(a.directory, b.directory);
    // Newest first, and never 0: Search finds no duplicates in this mode, and an entry with an
    // equal date goes behind those already there.
    case ByDate: return dateValue(a) >= dateValue(b) ? -1 : 1;
    // With a = 300 and b = 100 the difference is -200, so a goes first. Equal sizes also give -1,
    // so this mode reports no duplicates either.
    case ByCompressedSize: return qint32(quint32(b.CompressedSize() - a.CompressedSize())) < 1 ? -1 : 1;
    case ByUnCompressedSize: return qint32(quint32(b.UncompressedSize() - a.UncompressedSize())) < 1 ? -1 : 1;
    case ByRate:
        return sign(qint64(CBigRate(qint64(b.CompressedSize()), qint64(b.UncompressedSize())))
                    - CBigRate(qint64(a.CompressedSize()), qint64(a.UncompressedSize())));
    }
    return 0;
}

bool TSortedZip::Search(const TZipHeaderInfo &key, int &index) const
{
    int lo = 0, hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        // The stored entry is the first argument and the key the second. The modes that never
        // return 0 depend on this order to place equal entries.
        const int c = Compare(*items_[size_t(mid)], key);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                // Without dupAccept one hit is enough: lo = mid with hi = mid - 1 ends the loop at
                // the hit. With dupAccept the search goes on to the left, so index is the first of
                // the equal entries and a new one is inserted before them.
                if (duplicates_ != dupAccept)
                    lo = mid;
            }
        }
    }
    index = lo;
    return found;
}

int TSortedZip::AddObject(TZipHeaderInfo *entry)
{
    int index = 0;
    if (Search(*entry, index)) {
        // Thrown before the insert, so the list neither holds nor frees the entry.
        if (duplicates_ == dupError)
            throw EEntryListError(QStringLiteral("Duplicate Object index"));
        if (duplicates_ == dupIgnore) {
            if (owns_)
                delete entry;
            return -1;
        }
    }
    items_.insert(items_.begin() + index, entry);
    zip64_ = zip64_ || entry->IsZip64();
    return index;
}

// ---------------------------------------------------------------- names

int CompareTextAscii(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        // Letters fold to upper case, so "_" (95) sorts behind them: "ab" comes before "a_".
        // Letters outside ASCII keep their case and differ by it.
        char16_t x = a.at(i).unicode(), y = b.at(i).unicode();
        if (x >= 'a' && x <= 'z')
            x -= 32;
        if (y >= 'a' && y <= 'z')
            y -= 32;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool SameTextAscii(QStringView a, QStringView b)
{
    return a.size() == b.size() && CompareTextAscii(a, b) == 0;
}

bool StartsWithTextAscii(QStringView text, QStringView prefix)
{
    // The length test comes first because first() must not be asked for more characters than text
    // has.
    return prefix.size() <= text.size() && CompareTextAscii(text.first(prefix.size()), prefix) == 0;
}

// ---------------------------------------------------------------- IsMatch

namespace {

struct CharSet {
    QString members; // pairs: low, high
    bool negated = false;
    bool contains(QChar c) const
    {
        bool in = false;
        for (int i = 0; i + 1 < members.size() && !in; i += 2)
            in = c >= members.at(i) && c <= members.at(i + 1);
        return in != negated;
    }
};

// Parses a set that starts at p (on "<"); returns the index after ">", or -1 for a bad set.
int parseSet(const QString &p, int at, CharSet &set)
{
    int i = at + 1;
    if (i < p.size() && (p.at(i) == QLatin1Char('!') || p.at(i) == QLatin1Char('^'))) {
        set.negated = true;
        ++i;
    }
    while (i < p.size() && p.at(i) != QLatin1Char('>')) {
        QChar lo = p.at(i), hi = lo;
        // A "-" makes a range when a character other than ">" follows it; in "<a->" it stands for
        // itself. A reversed range such as "<f-a>" is turned round.
        if (i + 2 < p.size() && p.at(i + 1) == QLatin1Char('-') && p.at(i + 2) != QLatin1Char('>')) {
            hi = p.at(i + 2);
            if (hi < lo)
                std::swap(lo, hi);
            i += 2;
        }
        set.members.append(lo);
        set.members.append(hi);
        ++i;
    }
    // A set without ">" or without members is bad, and the match that reaches it fails.
    if (i >= p.size() || set.members.isEmpty())
        return -1;
    return i + 1;
}

bool matchFrom(const QString &p, int pi, const QString &t, int ti)
{
    while (pi < p.size()) {
        const QChar c = p.at(pi);
        if (c == QLatin1Char('*')) {
            ++pi;
            CharSet limit;
            bool limited = false;
            if (pi < p.size() && p.at(pi) == QLatin1Char('<')) {
                pi = parseSet(p, pi, limit);
                if (pi < 0)
                    return false;
                limited = true;
            }
            // Tries the rest of the pattern after 0, 1, 2... passed characters, including at the
            // end of the text, so a star can match nothing. For "a*<0-9>b" and "a12b" it passes
            // "1" and "2", then "b" matches; "axb" fails because "x" is outside the set.
            for (int k = ti;; ++k) {
                if (matchFrom(p, pi, t, k))
                    return true;
                if (k >= t.size() || (limited && !limit.contains(t.at(k))))
                    return false;
            }
        }
        if (ti >= t.size())
            return false;
        if (c == QLatin1Char('?')) {
            ++pi;
        } else if (c == QLatin1Char('<')) {
            CharSet set;
            pi = parseSet(p, pi, set);
            if (pi < 0 || !set.contains(t.at(ti)))
                return false;
        } else {
            if (c != t.at(ti))
                return false;
            ++pi;
        }
        ++ti;
    }
    // The pattern is used up; text left over means no match.
    return ti == t.size();
}

} // namespace

bool IsMatch(const QString &pattern, const QString &text)
{
    if (pattern == QLatin1String("*"))
        return true;
    const QLocale locale;
    return matchFrom(locale.toLower(pattern), 0, locale.toLower(text), 0);
}
