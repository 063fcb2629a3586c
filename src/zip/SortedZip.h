#pragma once
#include "zip/ZipRecords.h"

#include <vector>

enum TZipSortMode { ByName, ByFileName, ByDirectoryName, ByDate, ByCompressedSize, ByUnCompressedSize, ByRate, ByNone };
enum TDuplicates { dupIgnore, dupAccept, dupError };

// An ordered list of entries. The main list of a reader owns its entries,
// keeps the archive's physical order (ByNone) and refuses duplicates
// ("Duplicate Object index"); sorted views share the entries.
class TSortedZip {
public:
    TSortedZip(TZipSortMode mode, TDuplicates duplicates, bool ownsObjects);
    ~TSortedZip();
    TSortedZip(const TSortedZip &) = delete;
    TSortedZip &operator=(const TSortedZip &) = delete;

    // Inserts at the place found by bisection; returns the index, or -1 when
    // an equal entry was ignored (an ignored entry owned by the list is freed).
    int AddObject(TZipHeaderInfo *entry);
    // True when an entry equal to key is present; index is where it is or would go.
    bool Search(const TZipHeaderInfo &key, int &index) const;
    int Compare(const TZipHeaderInfo &a, const TZipHeaderInfo &b) const;

    int Count() const { return int(items_.size()); }
    TZipHeaderInfo *Item(int index) const { return items_.at(size_t(index)); }
    TZipSortMode SortMode() const { return mode_; }
    // Any entry added carried a ZIP64 extension.
    bool IsZip64() const { return zip64_; }
    void Clear();

private:
    TZipSortMode mode_;
    TDuplicates duplicates_;
    bool owns_;
    bool zip64_ = false;
    std::vector<TZipHeaderInfo *> items_;
};

// Names compared without regard to case, folding ASCII letters only: the
// reader's comparison of names everywhere.
int CompareTextAscii(QStringView a, QStringView b);
bool SameTextAscii(QStringView a, QStringView b);
bool StartsWithTextAscii(QStringView text, QStringView prefix);

// Wildcard match of the whole text: "*", "?", and sets in angle brackets
// ("<a-f>", "<!x>"); a set right after "*" limits what the star may pass
// over. Pattern and text are compared in lower case.
bool IsMatch(const QString &pattern, const QString &text);
