#include "foundation/stored/NamePool.h"

namespace {

// Names longer than this are rarely repeated and are not kept.
constexpr qsizetype kLongestPooled = 128;
// The pool looks at how much it is used once it holds this many names,
// and at every doubling after.
constexpr size_t kFirstReview = 4096;

// FNV-1a over the code units: the same value for a name in UTF-16 and
// (below) in ASCII bytes.
quint32 hashOf(QStringView chars)
{
    quint32 h = 2166136261u;
    for (QChar c : chars) {
        h ^= c.unicode();
        h *= 16777619u;
    }
    return h;
}

// The hash of an ASCII name; false for other characters.
bool asciiHashOf(QByteArrayView bytes, quint32 &hash)
{
    quint32 h = 2166136261u;
    unsigned high = 0;
    for (char c : bytes) {
        h ^= quint8(c);
        h *= 16777619u;
        high |= quint8(c);
    }
    hash = h;
    return high < 0x80;
}

bool sameAscii(const QString &s, QByteArrayView ascii)
{
    if (s.size() != ascii.size())
        return false;
    const QChar *u = s.constData();
    for (qsizetype i = 0; i < ascii.size(); ++i)
        if (u[i].unicode() != quint8(ascii[i]))
            return false;
    return true;
}

} // namespace

template <class Same, class Make>
QString TNamePool::take(quint32 hash, Same same, Make make)
{
    if (names_.size() * 2 >= slots_.size())
        grow();
    ++lookups_;
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot &s = slots_[i];
        if (s.name == 0) {
            names_.push_back(make());
            s = {hash, quint32(names_.size())};
            QString taken = names_.back();
            giveUpIfUnique();
            return taken;
        }
        if (s.hash == hash && same(names_[s.name - 1])) {
            ++hits_;
            return names_[s.name - 1];
        }
    }
}

void TNamePool::grow()
{
    std::vector<Slot> table(std::max<size_t>(64, slots_.size() * 2));
    const size_t mask = table.size() - 1;
    for (const Slot &s : slots_)
        if (s.name != 0) {
            size_t i = s.hash & mask;
            while (table[i].name != 0)
                i = (i + 1) & mask;
            table[i] = s;
        }
    slots_.swap(table);
}

void TNamePool::giveUpIfUnique()
{
    const size_t n = names_.size();
    if (n < kFirstReview || (n & (n - 1)) != 0 || hits_ * 2 >= lookups_)
        return;
    gaveUp_ = true;
    std::vector<Slot>().swap(slots_);
    std::vector<QString>().swap(names_);
}

QString TNamePool::Take(QStringView name)
{
    if (gaveUp_ || name.size() > kLongestPooled)
        return name.toString();
    return take(
        hashOf(name), [&](const QString &s) { return s == name; }, [&] { return name.toString(); });
}

QString TNamePool::Take(QByteArrayView utf8)
{
    quint32 hash;
    if (gaveUp_ || utf8.size() > kLongestPooled || !asciiHashOf(utf8, hash))
        return QString::fromUtf8(utf8.data(), utf8.size());
    return take(
        hash, [&](const QString &s) { return sameAscii(s, utf8); },
        [&] { return QString(QLatin1StringView(utf8.data(), utf8.size())); });
}
