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

// A listing read a line at a time while it arrives: the entries of the
// whole-list parsers above, in their order. The style is chosen at the first
// line unless given. Links are probed in Finish, once the listing is all
// there: the probe asks the server over the control connection, which is
// busy until the transfer ends.
class FTPListingParser {
public:
    FTPListingParser(const QString &feat, TDateTime now, const QString &folder);
    FTPListingParser(FTPListingStyle style, TDateTime now, const QString &folder);
    void Add(const QString &line);
    // The entries; the parser is empty afterwards.
    QList<TNetRec> Finish(const FTPLinkProbe &probe);
    // Forgets every line added: the listing comes again from its first line.
    void Restart();
    // An entry added has a name that is not listable (see IsListableName):
    // looked at while the entries come, so that the whole list is gone
    // through again (DropDotEntries) only then.
    bool HasUnlistable() const { return unlistable_; }

private:
    struct PendingLink {
        qsizetype index;
        QString path;
    };
    void unixLine(const QString *next);
    void mlsdLine(const QString &line);
    void msDosLine(const QString &line);
    void append(TNetRec &&rec, int parserNo, bool link);
    QString permissionText(QStringView permission);
    bool lineDate(const QStringView (&words)[3], TDateTime &out);

    QString feat_;
    bool styleKnown_ = false;
    FTPListingStyle style_ = FTPListingStyle::Unix;
    const bool styleGiven_;
    TDateTime now_;
    int nowYear_;
    QString folder_;
    QList<TNetRec> files_; // its entries move by their bytes as it grows
    QList<PendingLink> links_;
    QString lastPermission_; // shared by the entries that have the same
    // A UNIX line is read once the next one is there (a line broken in two is joined with a neighbour).
    QString previous_, pending_;
    bool hasPending_ = false;
    bool skipNext_ = false;
    qsizetype pendingIndex_ = 0;
    bool unlistable_ = false;
    // the date words of the last UNIX line read and their date
    QString dateWords_[3];
    bool dateKnown_ = false, dateOk_ = false;
    TDateTime date_ = 0;
};

// "drwxr-xr-x" gives "755"; a text not of ten characters gives "".
QString Convert_PermissionToDec(const QString &permission);
