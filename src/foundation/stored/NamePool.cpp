#include "foundation/stored/NamePool.h"

#include <cstring>

namespace {

// Names longer than this are rarely repeated and are not kept.
constexpr qsizetype kLongestPooled = 128;
// The pool looks at how much it is used once it holds this many names,
// and at every doubling after.
constexpr size_t kFirstReview = 4096;

// The names are hashed eight characters a word, a character as a byte:
// an ASCII name has the same hash in UTF-16 and in ASCII bytes. (Other
// characters fold their two bytes into one; a clash only costs a compare.)
quint64 mixWord(quint64 h, quint64 word)
{
    h = (h ^ word) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
}

quint32 finish(quint64 h, qsizetype size) { return quint32(mixWord(h, quint64(size)) >> 32); }

quint32 hashOf(QStringView chars)
{
    quint64 h = 0;
    const char16_t *p = chars.utf16();
    qsizetype left = chars.size();
    for (; left > 0; left -= 8) {
        quint64 word = 0;
        for (int i = 0; i < 8 && i < left; ++i)
            word |= quint64(quint8(p[i] ^ (p[i] >> 8))) << (8 * i);
        h = mixWord(h, word);
        p += 8;
    }
    return finish(h, chars.size());
}

// The hash of an ASCII name; false for other characters.
bool asciiHashOf(QByteArrayView bytes, quint32 &hash)
{
    quint64 h = 0, high = 0;
    const char *p = bytes.data();
    qsizetype left = bytes.size();
    for (; left >= 8; left -= 8, p += 8) {
        quint64 word;
        std::memcpy(&word, p, 8);
        high |= word;
        h = mixWord(h, word);
    }
    if (left > 0) {
        quint64 word = 0;
        for (int i = 0; i < left; ++i)
            word |= quint64(quint8(p[i])) << (8 * i);
        high |= word;
        h = mixWord(h, word);
    }
    hash = finish(h, bytes.size());
    return (high & 0x8080808080808080ull) == 0;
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
