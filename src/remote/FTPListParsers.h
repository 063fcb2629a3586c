#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "foundation/stored/Records.h"

// The parsers of FTP folder listings: raw lines in, entries out. Dates are
// taken as the server writes them (no time-zone conversion). A link probe
// answers whether the path of a link leads to a file (the caller asks the
// server "SIZE"); it is only called for links.
using FTPLinkProbe = std::function<bool(const QString &path)>;

enum class FTPListingStyle { Unix, Mlsd, MsDos };

// MLSD when the server's FEAT reply names MLST; else MS-DOS when the first
// line starts like "MM-DD-YY" (or with "/"); else UNIX.
FTPListingStyle ChooseListingStyle(const QString &feat, const QStringList &lines);

// "ls -l" style lines. now fixes the year of lines that give a time
// instead of a year; folder + "/" + name is what the probe gets for links.
QList<TNetRec> ParseUnixListing(const QStringList &lines, TDateTime now, const QString &folder,
                                const FTPLinkProbe &probe);
// MLSD fact lines; an entry without a readable "modify" fact gets now.
QList<TNetRec> ParseMlsdListing(const QStringList &lines, TDateTime now, const QString &folder,
                                const FTPLinkProbe &probe);
// "MM-DD-YY  hh:mmPM  <DIR>|size  name" lines.
QList<TNetRec> ParseMsDosListing(const QStringList &lines);

// "drwxr-xr-x" gives "755"; a text not of ten characters gives "".
QString Convert_PermissionToDec(const QString &permission);
