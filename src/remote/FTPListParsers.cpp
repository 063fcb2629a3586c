/*
 * Turns the lines of an FTP folder listing into records, for the UNIX, MLSD and MS-DOS styles. Add
 * takes the lines in order and hands each to the reader of the style, which is given or chosen at
 * the first line; Finish completes the work, probes the links, returns the records and readies the
 * parser for another listing. UNIX lines are handled one step late, because an entry broken over
 * two lines has to be joined with its neighbour. Lines that do not fit their style are skipped
 * without an error.
 */
#include "remote/FTPListParsers.h"

#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/text/KeyValue.h"
#include "remote/ListableName.h"

#include <QDate>
#include <QVarLengthArray>
#include <QRegularExpression>
#include <algorithm>
#include <limits>
#include <new>
#include <utility>

namespace {

// The parser numbers of the trace line written when the entry list cannot grow.
constexpr int kUnixParserNo = 11;
constexpr int kMlsdParserNo = 12;
constexpr int kMsDosParserNo = 13;

// A number of plain digits, read without the general conversion (most
// numbers of a listing are); false for anything else or a longer number.
template <typename T>
bool plainDigits(QStringView text, T &value)
{
    // digits10 is the number of digits that fit the type in any case, 9 for int and 18 for qint64,
    // so the sum below cannot overflow. A longer number is left to the general conversion of the
    // caller.
    if (text.isEmpty() || text.size() > std::numeric_limits<T>::digits10)
        return false;
    T v = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < u'0' || u > u'9')
            return false;
        v = v * 10 + T(u - u'0');
    }
    // Written only at the end, so a text that fails halfway leaves the caller's value alone.
    value = v;
    return true;
}

bool toInteger(QStringView text, int &value)
{
    if (plainDigits(text, value))
        return true;
    // Reached by signs, by long numbers and by text that is no number at all; the last gives
    // false.
    bool ok = false;
    value = text.toInt(&ok);
    return ok;
}

// A size the listing gives: a number in 0..2^63-1 (a line with another is not read).
bool listedSize(QStringView text, qint64 &size)
{
    if (plainDigits(text, size))
        return true;
    bool ok = false;
    size = text.toLongLong(&ok);
    if (ok && size >= 0)
        return true;
    // A negative number has already been stored in size at this point; it is set to 0 so that a
    // failed read never leaves it there.
    size = 0;
    return false;
}

bool makeDateTime(int year, int month, int day, int hour, int minute, int second, TDateTime &out)
{
    // The parts are tested before encoding, so EncodeDateTime gets only real dates: 30 February or
    // hour 24 gives false and leaves out unchanged.
    if (!QDate::isValid(year, month, day) || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
        second > 59)
        return false;
    out = EncodeDateTime(year, month, day, hour, minute, second);
    return true;
}

bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

// The words of a line (views into it) with the position just after each word's end.
struct UnixWords {
    // Sixteen places without a heap allocation cover a usual line, which has nine words or a few
    // more.
    QVarLengthArray<QStringView, 16> words;
    QVarLengthArray<qsizetype, 16> ends;
    qsizetype size() const { return words.size(); }
};

// Fills out again (never assigned: an assignment of a QVarLengthArray that
// has left its own storage loses that memory in Qt 6.4).
void splitWords(const QString &line, UnixWords &out)
{
    out.words.clear();
    out.ends.clear();
    qsizetype i = 0;
    // The words are views into this text, so the line must outlive them and stay unchanged. That
    // is why unixLine splits again each time it has altered its line.
    const QChar *c = line.constData();
    const qsizetype n = line.size();
    while (i < n) {
        while (i < n && isBlank(c[i]))
            ++i;
        if (i >= n)
            break;
        const qsizetype start = i;
        while (i < n && !isBlank(c[i]))
            ++i;
        // For "a  bc" the words are "a" and "bc" with the ends 1 and 5. The ends let a caller cut
        // a name out of the line with its inner blanks kept.
        out.words.append(QStringView(c + start, i - start));
        out.ends.append(i);
    }
}

// Tests the length and the letters, not their places: "----------" passes, "drwxrwxrwt" does not.
// It only serves to tell the first half of a broken line from the second.
bool isPermissionText(QStringView word)
{
    if (word.size() != 10)
        return false;
    for (QChar c : word)
        if (!QLatin1String("-dlrwx").contains(c))
            return false;
    return true;
}

int monthNumber(QStringView word)
{
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i)
        if (word == QLatin1String(months[i], 3)) // exact case
            return i + 1;
    return 0;
}

// Date of a UNIX line from its sixth to eighth words; false: skip the line.
bool unixDate(const QStringView (&words)[3], TDateTime now, int nowYear, TDateTime &out)
{
    const int month = monthNumber(words[0]);
    int day = 0;
    if (month == 0 || !toInteger(words[1], day) || day > 31)
        return false;
    const QStringView yt = words[2];
    const qsizetype colon = yt.indexOf(QLatin1Char(':'));
    // A time such as "9:05" or "12:30" stands in place of the year, so the year has to be worked
    // out.
    if (colon >= 0 && (yt.size() == 4 || yt.size() == 5)) {
        int hour = 0, minute = 0;
        if (!toInteger(yt.left(colon), hour) || !toInteger(yt.right(2), minute))
            return false;
        int year = nowYear;
        TDateTime midnight = 0;
        if (!makeDateTime(year, month, day, 0, 0, 0, midnight))
            return false;
        // A day still to come must be from last year: with now on 10 March 2024, "Dec 24 12:30" is
        // in 2023. Midnight is compared and not the time itself, so a file of today stays in this
        // year even if the server's clock runs ahead.
        if (midnight > now)
            --year;
        return makeDateTime(year, month, day, hour, minute, 0, out);
    }
    int year = 0;
    // With a year there is no time of day, so midnight is taken.
    if (colon < 0 && yt.size() == 4 && toInteger(yt, year))
        return makeDateTime(year, month, day, 0, 0, 0, out);
    return false;
}

} // namespace

FTPListingStyle ChooseListingStyle(const QString &feat, const QStringList &lines)
{
    // The features text decides before any line is looked at, so the lines matter only for servers
    // that do not name MLST.
    if (feat.contains(QLatin1String("MLST")))
        return FTPListingStyle::Mlsd;
    if (!lines.isEmpty()) {
        const QString &first = lines.first();
        int a = 0, b = 0, c = 0;
        // A line that begins like "01-23-24" or "01/23/2024" is MS-DOS. The length is tested
        // first, which keeps the access to first[2] within the text.
        if (first.size() > 8 && toInteger(first.mid(0, 2), a) && toInteger(first.mid(3, 2), b) &&
            toInteger(first.mid(6, 2), c) && (first[2] == QLatin1Char('-') || first[2] == QLatin1Char('/')))
            return FTPListingStyle::MsDos;
    }
    return FTPListingStyle::Unix;
}

namespace {

// "drwxr-xr-x" gives "755" in digits; false for a text not of ten characters.
bool permissionDigits(QStringView permission, char (&digits)[3])
{
    if (permission.size() != 10)
        return false;
    for (int group = 0; group < 3; ++group) {
        // The groups start at 1, 4 and 7, after the type letter. In "drwxr-xr-x" the second one is
        // "r-x": 4 + 1 = 5. Letters other than r, w and x in their own places add nothing.
        const qsizetype base = 1 + group * 3;
        int digit = 0;
        if (permission[base] == QLatin1Char('r'))
            digit += 4;
        if (permission[base + 1] == QLatin1Char('w'))
            digit += 2;
        if (permission[base + 2] == QLatin1Char('x'))
            digit += 1;
        digits[group] = char('0' + digit);
    }
    return true;
}

} // namespace

QString Convert_PermissionToDec(const QString &permission)
{
    char digits[3];
    // A text of another length gives an empty result, and the digits, which are not set then, are
    // not read.
    return permissionDigits(permission, digits) ? QString::fromLatin1(digits, 3) : QString();
}

FTPListingParser::FTPListingParser(const QString &feat, TDateTime now, const QString &folder)
    : feat_(feat), styleGiven_(false), now_(now), nowYear_(DecodeDateTime(now).year), folder_(folder)
{
}

FTPListingParser::FTPListingParser(FTPListingStyle style, TDateTime now, const QString &folder)
    : styleKnown_(true), style_(style), styleGiven_(true), now_(now), nowYear_(DecodeDateTime(now).year),
      folder_(folder)
{
}

void FTPListingParser::Restart()
{
    styleKnown_ = styleGiven_;
    files_.clear();
    links_.clear();
    previous_.clear();
    pending_.clear();
    hasPending_ = skipNext_ = false;
    pendingIndex_ = 0;
    // Clearing dateKnown_ is enough to drop the remembered date, as lineDate looks at the stored
    // words only when it is set. The unlistable_ mark lasts only until Finish, which ends in this
    // call.
    unlistable_ = dateKnown_ = false;
}

void FTPListingParser::Add(const QString &line)
{
    if (!styleKnown_) {
        // The first line settles the style for the whole listing. An empty one gives UNIX unless
        // the features name MLST.
        style_ = ChooseListingStyle(feat_, QStringList{line});
        styleKnown_ = true;
    }
    switch (style_) {
    case FTPListingStyle::Mlsd: mlsdLine(line); break;
    case FTPListingStyle::MsDos: msDosLine(line); break;
    case FTPListingStyle::Unix:
        if (hasPending_) {
            // The held line is handled now that its follower is known. This must come before the
            // moves below, because unixLine reads pending_, previous_ and pendingIndex_ as they
            // belong to the held line.
            unixLine(&line);
            previous_ = std::move(pending_);
            ++pendingIndex_;
        }
        pending_ = line;
        hasPending_ = true;
        break;
    }
}

QList<TNetRec> FTPListingParser::Finish(const FTPLinkProbe &probe)
{
    // The last line is still held and has no follower; without this call it would be lost.
    if (style_ == FTPListingStyle::Unix && hasPending_)
        unixLine(nullptr);
    // Links are probed only when all lines are read, since a later line can still take an entry
    // back. A link is stored with type 3 and becomes 4 when the probe accepts its path; without a
    // probe it stays at 3.
    for (const PendingLink &link : std::as_const(links_))
        if (probe && probe(link.path))
            files_[link.index].ObjectType = 4;
    // The records are taken out first, because Restart empties the list.
    QList<TNetRec> files = std::exchange(files_, {});
    Restart();
    return files;
}

// The entries of a folder mostly share their dates: a line with the date
// words of the one before takes its date.
bool FTPListingParser::lineDate(const QStringView (&words)[3], TDateTime &out)
{
    bool same = dateKnown_;
    // Stops at the first word that differs; before any date is known no word is compared.
    for (int i = 0; i < 3 && same; ++i)
        same = words[i] == QStringView(dateWords_[i]);
    if (!same) {
        for (int i = 0; i < 3; ++i)
            dateWords_[i] = words[i].toString();
        dateKnown_ = true;
        // The result is remembered together with the date, so a run of lines with the same bad
        // date is refused without being worked out again.
        dateOk_ = unixDate(words, now_, nowYear_, date_);
    }
    out = date_;
    return dateOk_;
}

void FTPListingParser::append(TNetRec &&rec, int parserNo, bool link)
{
    // The name is only noted; the record is still added.
    if (!IsListableName(rec.Objectname))
        unlistable_ = true;
    QString linkPath;
    // Built before the record is moved into the list, after which its name can no longer be relied
    // on.
    if (link)
        linkPath = folder_ + QLatin1Char('/') + rec.Objectname;
    try {
        files_.append(std::move(rec));
    } catch (const std::bad_alloc &e) {
        QString line = QStringLiteral("<<< SetLength(%1): Length(Files)=%2, %3")
                           .arg(parserNo)
                           .arg(files_.size())
                           .arg(QString::fromLatin1(e.what()));
        if (parserNo != kUnixParserNo)
            line += QStringLiteral(". ") + GetMemoryUsed_st(4);
        // The failure is traced here, where the parser and the count are known, and then passed
        // on; the listing is not returned in part.
        TraceLog(line);
        throw;
    }
    if (link)
        links_.append({files_.size() - 1, std::move(linkPath)});
}

QString FTPListingParser::permissionText(QStringView permission)
{
    // Most entries of a folder share a mode: one text serves them all.
    char digits[3];
    if (!permissionDigits(permission, digits))
        return QString();
    if (QStringView(lastPermission_) != QLatin1String(digits, 3))
        lastPermission_ = QString::fromLatin1(digits, 3);
    return lastPermission_;
}

// The UNIX line pendingIndex_ (pending_); next is the line after it, none at the end.
void FTPListingParser::unixLine(const QString *next)
{
    // This line was already used up as the second half of the one before it.
    if (skipNext_) {
        skipNext_ = false;
        return;
    }
    QString line = pending_;
    // For a broken entry OriginalLine holds only the first of the two lines: this one when the
    // next is joined to it, previous_ when this is the second half.
    QString original = line;
    // The lines for the folder itself and its parent, and the "total" heading, are no entries.
    // They must go before the word count, or the short heading would be joined with the first
    // entry.
    if (line.isEmpty() || line.endsWith(QLatin1String(" .")) || line.endsWith(QLatin1String(" ..")) ||
        line.startsWith(QLatin1String("total")))
        return;
    UnixWords w;
    splitWords(line, w);
    // A whole entry has at least nine words: mode, link count, owner, group, size, three for the
    // date, and the name.
    if (w.size() < 9) {
        // A line broken in two: join it with its neighbour.
        if (!next)
            return;
        // Must be found out before the line is changed, because the words point into it.
        const bool startsWithPermission = w.size() > 0 && isPermissionText(w.words[0]);
        line += *next;
        splitWords(line, w);
        // A mode at the start means this is the first half, and the next line is skipped later.
        // The joined text is tested too, because the break can fall within the mode: "drwxr-" and
        // "xr-x 2 ..." make "drwxr-xr-x" only together.
        if (startsWithPermission || (w.size() > 0 && isPermissionText(w.words[0]))) {
            skipNext_ = true;
        } else {
            if (pendingIndex_ <= 1)
                return;
            // Otherwise this is the second half of a name that was cut. The entry made from the
            // first half is taken back and built again from both lines.
            if (files_.size() > 0) {
                files_.removeLast();
                // After the removal files_.size() is the index the entry had. Its link must go
                // too, or Finish would use an index past the end or mark another entry.
                if (!links_.isEmpty() && links_.last().index == files_.size())
                    links_.removeLast();
            }
            original = previous_;
            line = previous_ + pending_;
            splitWords(line, w);
        }
    }
    // Joining did not make a whole entry, so the line is dropped.
    if (w.size() < 9)
        return;
    quint8 type = 3;
    bool plain = true; // file or folder: the name runs to the end of the line
    // "-" is a file and "d" a folder, pipes and sockets are left out, and any other letter, "l"
    // among them, is handled as a link.
    switch (line.at(0).unicode()) {
    case '-': type = 2; break;
    case 'd': type = 1; break;
    case 'p':
    case 's': return;
    default: plain = false; break;
    }
    TNetRec rec;
    if (!listedSize(w.words[4], rec.Size) || !lineDate({w.words[5], w.words[6], w.words[7]}, rec.Modified_date))
        return;
    if (plain) {
        // Starts one character behind the eighth word, so a name such as "a  b" keeps both blanks
        // and any leading blank of its own. Joining words would lose them.
        rec.Objectname = line.mid(w.ends[7] + 1);
    } else {
        // The name of a link ends at "->": "my link -> /data" gives "my link". Its words are
        // joined by single blanks.
        for (qsizetype k = 8; k < w.size() && w.words[k] != QLatin1String("->"); ++k) {
            if (k > 8)
                rec.Objectname += QLatin1Char(' ');
            rec.Objectname += w.words[k];
        }
    }
    if (IsDotName(rec.Objectname))
        return;
    rec.Permission = permissionText(w.words[0]);
    rec.ObjectType = type;
    rec.OriginalLine = original;
    append(std::move(rec), kUnixParserNo, !plain);
}

void FTPListingParser::mlsdLine(const QString &line)
{
    const QChar sep = QLatin1Char(';');
    if (line.isEmpty())
        return;
    // The facts are looked up in a lower-case copy, while the name is cut from the original line
    // to keep its case.
    const QString lower = line.toLower();
    // The first "; " ends the facts: in "type=file;size=10; a.txt" the name is "a.txt". Later ones
    // belong to the name.
    const qsizetype gap = line.indexOf(QLatin1String("; "));
    if (gap < 0)
        return;
    TNetRec rec;
    rec.Objectname = line.mid(gap + 2);
    if (IsDotName(rec.Objectname))
        return;
    bool link = false;
    if (lower.contains(QLatin1String("type=file;"))) {
        rec.ObjectType = 2;
    } else if (lower.contains(QLatin1String("type=dir;"))) {
        rec.ObjectType = 1;
    } else if (lower.contains(QLatin1String("type=os.unix=symlink;"))) {
        rec.ObjectType = 3;
        link = true;
    } else {
        // Other types are left out, such as "cdir" and "pdir", which stand for the folder itself
        // and its parent.
        return;
    }
    const QString modify = GetVal(lower, QStringLiteral("modify"), sep);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    const QStringView m(modify);
    // The digits run from year to second: 20240102030405 is 2 January 2024, 03:04:05. Anything
    // after the fourteenth digit is ignored.
    if (toInteger(m.mid(0, 4), y) && toInteger(m.mid(4, 2), mo) && toInteger(m.mid(6, 2), d) &&
        toInteger(m.mid(8, 2), h) && toInteger(m.mid(10, 2), mi) && toInteger(m.mid(12, 2), s)) {
        // Digits that make no real date, such as month 13, drop the line. A missing or unreadable
        // date does not: the entry then takes the time of the listing.
        if (!makeDateTime(y, mo, d, h, mi, s, rec.Modified_date))
            return;
    } else {
        rec.Modified_date = now_;
    }
    // A folder's size is not read. A file without a readable size is dropped.
    if (rec.ObjectType != 1) {
        const bool ok = listedSize(GetVal(lower, QStringLiteral("size"), sep), rec.Size);
        if (!ok && rec.ObjectType == 2)
            return;
        if (!ok)
            rec.Size = 0; // a link without a size fact
    }
    // The UNIX mode is preferred; the "perm" fact serves only when it is missing. Both come from
    // the lower-case copy.
    rec.Permission = GetVal(lower, QStringLiteral("unix.mode"), sep);
    if (rec.Permission.isEmpty())
        rec.Permission = GetVal(lower, QStringLiteral("perm"), sep);
    rec.OriginalLine = line;
    append(std::move(rec), kMlsdParserNo, link);
}

void FTPListingParser::msDosLine(const QString &line)
{
    // Three words for date, time and size, then the rest as the name, so blanks within the name
    // are kept.
    static const QRegularExpression parts(QStringLiteral(R"(^\s*(\S+)\s+(\S+)\s+(\S+)\s+(.+)$)"));
    if (line.isEmpty() || line.endsWith(QLatin1String(" .")) || line.endsWith(QLatin1String(" ..")))
        return;
    const QRegularExpressionMatch m = parts.match(line);
    if (!m.hasMatch())
        return;
    TNetRec rec;
    const QString sizePart = m.captured(3);
    if (sizePart == QLatin1String("<DIR>") || sizePart == QLatin1String("Directory")) {
        rec.ObjectType = 1;
    } else {
        QString digits = sizePart;
        // Thousands separators go first: "1,234,567" and "1.234.567" both give 1234567.
        digits.remove(QLatin1Char('.')).remove(QLatin1Char(','));
        qint64 size = 0;
        const bool ok = listedSize(digits, size);
        // A size that is no number does not drop the entry; it is kept with type 255 and size 0.
        rec.ObjectType = ok ? 2 : 255;
        rec.Size = ok ? size : 0;
    }
    const QString date = m.captured(1);
    int month = 0, day = 0, year = 0;
    // The order is month, day, year. The characters between them are not tested, so "-" and "/"
    // both work.
    if (!toInteger(QStringView(date).mid(0, 2), month) || !toInteger(QStringView(date).mid(3, 2), day) ||
        !toInteger(QStringView(date).mid(6), year))
        return;
    if (date.mid(6).size() == 2)
        year += year >= 51 ? 1900 : 2000;
    const QString time = m.captured(2).toUpper();
    int hour = 0, minute = 0;
    if (!toInteger(QStringView(time).mid(0, 2), hour) || !toInteger(QStringView(time).mid(3, 2), minute))
        return;
    // 12 AM is hour 0 and 12 PM stays 12, while 03:15PM becomes 15:15. Without AM or PM the hour
    // is read on the 24-hour clock.
    if (time.contains(QLatin1String("AM")) && hour == 12)
        hour = 0;
    else if (time.contains(QLatin1String("PM")) && hour != 12)
        hour += 12;
    if (!makeDateTime(year, month, day, hour, minute, 0, rec.Modified_date))
        return;
    rec.Objectname = m.captured(4);
    rec.OriginalLine = line;
    append(std::move(rec), kMsDosParserNo, false);
}

namespace {

QList<TNetRec> parseLines(FTPListingStyle style, const QStringList &lines, TDateTime now, const QString &folder,
                          const FTPLinkProbe &probe)
{
    // A fresh parser for each call, so nothing of one listing reaches another. The probe runs only
    // in Finish, after the last line.
    FTPListingParser parser(style, now, folder);
    for (const QString &line : lines)
        parser.Add(line);
    return parser.Finish(probe);
}

} // namespace

QList<TNetRec> ParseUnixListing(const QStringList &lines, TDateTime now, const QString &folder,
                                const FTPLinkProbe &probe)
{
    return parseLines(FTPListingStyle::Unix, lines, now, folder, probe);
}

QList<TNetRec> ParseMlsdListing(const QStringList &lines, TDateTime now, const QString &folder,
                                const FTPLinkProbe &probe)
{
    return parseLines(FTPListingStyle::Mlsd, lines, now, folder, probe);
}

QList<TNetRec> ParseMsDosListing(const QStringList &lines)
{
    // This style always writes its dates in full and knows no links, so neither the current time
    // nor a folder or probe is needed.
    return parseLines(FTPListingStyle::MsDos, lines, 0, QString(), FTPLinkProbe());
}
