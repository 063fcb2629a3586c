#pragma once
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <vector>

// The names a files list repeats ("src", "index.html", a file name found
// in every folder) kept once: the elements share one text of each. Names
// with other than ASCII characters are made afresh each time. When most
// names turn out to be different, the pool gives up and frees itself, so
// that a list of unique names costs no more than without it.
class TNamePool {
public:
    // The name's text, shared with earlier ones of the same characters.
    QString Take(QStringView name);
    // The same from UTF-8.
    QString Take(QByteArrayView utf8);

private:
    struct Slot {
        quint32 hash = 0;
        quint32 name = 0; // 1-based index in names_, 0 when free
    };
    // The pooled name of that hash for which same holds; one that make
    // gives when there is none.
    template <class Same, class Make>
    QString take(quint32 hash, Same same, Make make);
    void grow();
    void giveUpIfUnique();

    std::vector<Slot> slots_;
    std::vector<QString> names_;
    qint64 lookups_ = 0;
    qint64 hits_ = 0;
    bool gaveUp_ = false;
};
