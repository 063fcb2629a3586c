#include "foundation/stored/NamePool.h"

namespace {

// Names longer than this are rarely repeated and are not kept.
constexpr qsizetype kLongestPooled = 128;
// The pool looks at how much it is used once it holds this many names,
// and at every doubling after.
constexpr size_t kFirstReview = 4096;

quint32 unit(QChar c) { return c.unicode(); }
quint32 unit(char c) { return quint8(c); }

// FNV-1a over the code units: the same value for a name in ASCII bytes
// and in UTF-16.
template <class Chars>
quint32 hashOf(const Chars &chars)
{
    quint32 h = 2166136261u;
    for (auto c : chars) {
        h ^= unit(c);
        h *= 16777619u;
    }
    return h;
}

bool isAscii(QByteArrayView bytes)
{
    for (char c : bytes)
        if (quint8(c) >= 0x80)
            return false;
    return true;
}

} // namespace

template <class Chars, class Same, class Make>
QString TNamePool::take(const Chars &chars, Same same, Make make)
{
    if (gaveUp_ || chars.size() > kLongestPooled)
        return make();
    if (names_.size() * 2 >= slots_.size())
        grow();
    ++lookups_;
    const quint32 hash = hashOf(chars);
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
    return take(
        name, [&](const QString &s) { return s == name; }, [&] { return name.toString(); });
}

QString TNamePool::Take(QByteArrayView utf8)
{
    if (!isAscii(utf8))
        return QString::fromUtf8(utf8.data(), utf8.size());
    const QLatin1StringView ascii(utf8.data(), utf8.size());
    return take(
        ascii, [&](const QString &s) { return s == ascii; }, [&] { return QString(ascii); });
}
