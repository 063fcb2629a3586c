#pragma once
#include <QString>
#include <QVariant>
#include <QVariantList>

// Fills the placeholders of a message, each of the form
//   "%" [index ":"] ["-"] [width] ["." precision] type
// with the types d, u, x (integers; the precision is the least number of
// digits), s (text; the precision is the most characters), f, e, g and n
// (numbers; n groups thousands) and "%%" for a "%". "*" as width or
// precision takes the next argument. Numbers use the user's separators.
//
// The format is checked against the arguments: a placeholder without an
// argument, or one it cannot read, stays as written; arguments left over
// are ignored; an argument of another kind is written as its text. So a
// translation with missing or extra placeholders never reads past them.
QString FormatList(const QString &pattern, const QVariantList &args);

inline QVariant FormatArg(const QString &v) { return v; }
inline QVariant FormatArg(const char *v) { return QString::fromUtf8(v); }
inline QVariant FormatArg(QChar v) { return QString(v); }
inline QVariant FormatArg(int v) { return v; }
inline QVariant FormatArg(unsigned v) { return v; }
inline QVariant FormatArg(long v) { return qint64(v); }
inline QVariant FormatArg(unsigned long v) { return quint64(v); }
inline QVariant FormatArg(long long v) { return qint64(v); }
inline QVariant FormatArg(unsigned long long v) { return quint64(v); }
inline QVariant FormatArg(double v) { return v; }

template <typename... Args>
QString Format(const QString &pattern, const Args &...args)
{
    return FormatList(pattern, QVariantList{FormatArg(args)...});
}
