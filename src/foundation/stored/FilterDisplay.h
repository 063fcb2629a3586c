#pragma once
#include <QString>
#include <QStringList>
#include <functional>

// The filter texts of a source object (TFileFilters in StoredTexts.h): the
// size and date conditions taken apart, the one-line display of a whole
// filter, and masks between a memo (one mask a line) and the ";"-list.

// The ";"-list of a memo's lines; blank lines and "*.*" are left out.
QString GetMaskStr(const QStringList &memo);
// The memo filled from a ";"-list, one mask a line.
void SetMaskMemo(QStringList &memo, const QString &maskList);

// "< 100 MB" -> "<", "100", "MB". A text without blanks is all unit.
void ParseSize(const QString &size, QString &op, QString &value, QString &unit);

// "modif;age:< 7 D" -> isModif, kind "age", "<", "7", "D";
// "create;date:>= 45000" -> kind "date", ">=", "45000";
// "modif;maxdate" -> kind "maxdate". An unknown condition leaves the kind empty.
void ParseDate(const QString &date, bool &isModif, QString &kind, QString &op, QString &value, QString &unit);

// The display of a filter, e.g. "Masks: *.doc; *.xls;  Size > 100 MB";
// "*.*" when every text is empty. A "date:" condition whose day is not a
// whole number raises EConversionFailed.
QString GetFF_st(const QString &masks, const QString &excludedObjects, const QString &excludedAttr,
                 const QString &size, const QString &date);

// The program-wide masks that the masks text "@" stands for. The parameter
// store installs its reader when it loads; without one "@" shows as empty.
void SetGlobalMasksSource(std::function<QString()> source);
QString GlobalMasks();
