#pragma once
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "foundation/stored/FilesList.h"
#include "foundation/stored/StoredTexts.h"
#include "scan/FileTimeConverter.h"

// The file filter of a source object prepared for a walk, and the tests
// that both scanners (the local walk and the remote listing) apply to each
// directory entry. Expressions are compiled once, when the filter is made.

// One item of a mask or exclusion list: "<expression>" or a wildcard mask.
struct TFilterItem {
    QString Text;           // the item as written
    bool IsRegEx = false;
    QRegularExpression Re;  // unanchored, case ignored; invalid when it does not compile
};

struct TPreparedFilter {
    bool Remote = false;
    QList<TFilterItem> Masks;
    bool MaskExclusion = false;   // "-:" in front: the masks name files to leave out
    QList<TFilterItem> Excluded;
    bool SubfoldersAllowed = true;
    QString ExcludedAttr;         // local only
    QString SizeOp;               // empty: no size test
    qint64 SizeThreshold = 0;
    bool DateModif = false;
    QString DateKind;             // "age", "date", "maxdate"; empty: no date test
    QString DateOp;
    QString AgeUnit;              // "H" or "D"
    qint64 DateThreshold = 0;     // kept when the next filter's number is no integer
    bool EmptyFoldersAllowed = false;
    QString Root;                 // local: with trailing "\"; remote: without trailing "/"
};

// Prepares the filter of a source object at fullPath into f (the date
// threshold survives a number that is no integer). "@" in the masks is
// replaced by globalMasks. Raises EConversionFailed when the size number is
// no integer.
void PrepareFilter(const TFileFilters &ff, const QString &fullPath, bool remote, const QString &globalMasks,
                   TPreparedFilter &f);

TFilterItem MakeFilterItem(const QString &text);
// Expression: found anywhere, case ignored; a bad one never matches.
// Mask: the whole subject by the platform's wildcard rules.
bool MatchFilterItem(const TFilterItem &item, QStringView subject);

// The filtered quantity on the left: "<", ">", "<=", ">=", "="; any other
// operator accepts nothing.
bool CompareFilterValue(const QString &op, qint64 value, qint64 threshold);

// True when the object at the full path may be walked or listed.
bool CheckExcludedObjects(const TPreparedFilter &f, QStringView path);

// True when the attributes pass the excluded-attributes text.
bool IsAttrUdovl(const QString &excludedAttr, quint32 attr);

bool PassesMaskTest(const TPreparedFilter &f, const QString &name);
bool PassesSizeTest(const TPreparedFilter &f, qint64 size);

// Whole hours between two date-times (absolute difference, rounded down).
qint64 WholeHoursBetween(TDateTime a, TDateTime b);
// The "age" and "date" kinds for the date under test; "maxdate" and any
// other kind give false (the local scanner keeps the newest file itself).
bool PassesDateTest(const TPreparedFilter &f, TDateTime dateUnderTest, TDateTime now);

// The local twin's modification date of an entry: the last-write time, else
// the creation time, else 0; never negative.
TDateTime LocalModificationDate(qint64 lastWriteNs, qint64 creationNs, TFileTimeConverter &localTime);

// The remote twin's tests of a listed file (mask, size, date on the listing
// date); an age beyond the 32-bit range is traced and accepts nothing.
bool RemoteFileAccepted(const TPreparedFilter &f, const QString &name, qint64 size, TDateTime modified,
                        const QString &permissions, TDateTime now);
// The entry a remote scanner appends for an accepted file.
TSourceFile MakeRemoteSourceFile(const QString &name, qint64 size, TDateTime modified, const QString &permissions,
                                 qint64 parentIx, int sourceIndex);
