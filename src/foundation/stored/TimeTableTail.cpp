#include "foundation/stored/TimeTableTail.h"
#include "foundation/text/TextLines.h"

#include <QDate>
#include <algorithm>
#include <cstring>

namespace {

constexpr int kRunLines = 5;

// A reader of one run's text in the exact form TimeTableText writes; each
// step is false at anything else.
class RunReader {
public:
    explicit RunReader(QByteArrayView text) : p_(text.data()), end_(text.data() + text.size()) {}

    bool atEnd() const { return p_ == end_; }
    const char *at() const { return p_; }

    template <size_t N>
    bool literal(const char (&s)[N])
    {
        if (size_t(end_ - p_) < N - 1 || std::memcmp(p_, s, N - 1) != 0)
            return false;
        p_ += N - 1;
        return true;
    }

    // A number as TimeTableText writes it (no sign but '-', no leading
    // zero), up to nine digits, then the line's end.
    bool number(int &value)
    {
        const bool negative = p_ != end_ && *p_ == '-';
        const char *digits = p_ + (negative ? 1 : 0);
        const char *q = digits;
        qint64 v = 0;
        while (q != end_ && *q >= '0' && *q <= '9' && q - digits < 10)
            v = v * 10 + (*q++ - '0');
        const qsizetype n = q - digits;
        if (n == 0 || n > 9 || (n > 1 && *digits == '0') || (negative && v == 0))
            return false;
        value = int(negative ? -v : v);
        p_ = q;
        return literal("\r\n");
    }

    // "DD.MM.YYYY hh:mm" of a valid date-time (a date equal to lastDate is
    // known valid), then the line's end.
    bool dateTime(char (&lastDate)[10], int (&fields)[5])
    {
        static const char kShape[] = "00.00.0000 00:00";
        if (end_ - p_ < 16)
            return false;
        for (int i = 0; i < 16; ++i) {
            const bool digit = kShape[i] == '0';
            if (digit ? (p_[i] < '0' || p_[i] > '9') : p_[i] != kShape[i])
                return false;
        }
        static const int kAt[5] = {0, 3, 6, 11, 14};
        static const int kDigits[5] = {2, 2, 4, 2, 2};
        for (int f = 0; f < 5; ++f) {
            fields[f] = 0;
            for (int i = kAt[f]; i < kAt[f] + kDigits[f]; ++i)
                fields[f] = fields[f] * 10 + (p_[i] - '0');
        }
        if (std::memcmp(lastDate, p_, 10) != 0) {
            if (fields[2] < 1 || !QDate::isValid(fields[2], fields[1], fields[0]))
                return false;
            std::memcpy(lastDate, p_, 10);
        }
        if (fields[3] > 23 || fields[4] > 59)
            return false;
        p_ += 16;
        return literal("\r\n");
    }

    // The rest of a line in ASCII; empty tells whether it had no character.
    bool asciiLine(bool &empty)
    {
        const char *q = p_;
        while (q != end_ && *q != '\r' && *q != '\n' && (unsigned char)*q < 0x80)
            ++q;
        empty = q == p_;
        p_ = q;
        return literal("\r\n");
    }

private:
    const char *p_;
    const char *end_;
};

// The end of the run that begins at begin: after its fifth line; -1 when
// the bytes end before.
qsizetype runEnd(QByteArrayView held, qsizetype begin)
{
    qsizetype p = begin;
    for (int line = 0; line < kRunLines; ++line) {
        const void *lf = std::memchr(held.data() + p, '\n', size_t(held.size() - p));
        if (!lf)
            return -1;
        p = static_cast<const char *>(lf) - held.data() + 1;
    }
    return p;
}

bool sameRun(const TTimeTable &a, const TTimeTable &b)
{
    return std::memcmp(&a.dt, &b.dt, sizeof a.dt) == 0 && a.ThisBackupType == b.ThisBackupType
           && a.Weekday == b.Weekday && a.EvType == b.EvType && a.Started == b.Started;
}

} // namespace

bool TTimeTableTailReader::readRun(QByteArrayView run)
{
    RunReader r(run);
    int dt[5] = {};
    int weekday = 0, evType = 0, type = 0;
    bool notStarted = false;
    if (!r.literal("dt=") || !r.dateTime(lastDate_, dt) || !r.literal("Weekday=") || !r.number(weekday)
        || !r.literal("EvType=") || !r.number(evType) || !r.literal("Started=") || !r.asciiLine(notStarted)
        || !r.literal("ThisBackupType=") || !r.number(type) || type < 0 || type > 255 || !r.atEnd())
        return false;
    ++tail_.allRuns;
    if (ahead_)
        return true;
    // the past ends at the first run that lies ahead (see IsFuture); its
    // date-time as ParseTimeTable reads it
    ahead_ = notStarted && EncodeDateTime(dt[2], dt[1], dt[0], dt[3], dt[4]) > moment_;
    if (ahead_)
        return true;
    if (tail_.pastRuns == 0)
        first_ = run.toByteArray();
    else {
        QByteArray &last = lastOfType_[size_t(type)]; // its room is reused
        last.resize(run.size());
        std::memcpy(last.data(), run.data(), size_t(run.size()));
    }
    lastIndex_[size_t(type)] = tail_.pastRuns++;
    return true;
}

bool TTimeTableTailReader::Read(QByteArrayView held, qsizetype at, bool last)
{
    if (pos_ == 0) {
        if (held.size() < kUtf8Bom.size() && !last)
            return true;
        if (!held.startsWith(kUtf8Bom))
            return false;
        pos_ = tail_.pastEnd = kUtf8Bom.size();
    }
    for (;;) {
        const qsizetype begin = pos_ - at;
        if (begin == held.size())
            return !(last && open_); // a line between runs is never the last
        const qsizetype end = runEnd(held, begin);
        // a run is whole when the line between runs or the text's end follows
        const bool whole = end >= 0 && (end == held.size() ? last : end + 2 <= held.size());
        if (!whole)
            return !last;
        if (!readRun(held.sliced(begin, end - begin)))
            return false;
        open_ = false;
        if (!ahead_)
            tail_.pastEnd = at + end;
        if (end == held.size())
            return true;
        if (held[end] != '\r' || held[end + 1] != '\n')
            return false;
        open_ = true;
        pos_ = at + end + 2;
    }
}

TTimeTableTail TTimeTableTailReader::Result() const
{
    TTimeTableTail tail = tail_;
    // the kept runs in list order, the first one once
    QList<std::pair<qsizetype, const QByteArray *>> kept;
    if (tail.pastRuns > 0)
        kept.append({0, &first_});
    for (size_t t = 0; t < lastOfType_.size(); ++t) {
        if (!lastOfType_[t].isEmpty() && lastIndex_[t] > 0)
            kept.append({lastIndex_[t], &lastOfType_[t]});
    }
    std::sort(kept.begin(), kept.end());
    QByteArray text;
    for (const auto &k : kept) {
        if (!text.isEmpty())
            text += "\r\n";
        text += *k.second;
    }
    ParseTimeTable(QString::fromLatin1(text), tail.kept);
    return tail;
}

bool TimeTableTailText(const TTimeTableTail &tail, const TMassTimeTable &planned, qsizetype &keep, QByteArray &rest)
{
    const qsizetype n = tail.kept.size();
    if (planned.size() < n || !std::equal(tail.kept.cbegin(), tail.kept.cend(), planned.cbegin(), sameRun))
        return false;
    keep = tail.pastEnd;
    rest.clear();
    if (planned.size() > n) {
        if (tail.pastRuns > 0)
            rest = "\r\n";
        rest += TimeTableText(planned.mid(n)).toUtf8();
    }
    return true;
}
