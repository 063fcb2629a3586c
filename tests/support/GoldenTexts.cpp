/*
 * Pairs stored texts with the values they stand for. A source text is one AccessParam line joined
 * to a block from objectLines for each object, while the objects expected from it are built apart
 * with object(). Storage texts come from lines() or a literal, and their places from place(). Text
 * and expectation are written out separately, so a change to one needs the matching change to the
 * other.
 */
#include "support/GoldenTexts.h"
#include "foundation/text/Scramble.h"

namespace {

// Ends every line with CRLF, the last one too. An empty list gives an empty text, where join()
// would give a lone CRLF.
QString lines(std::initializer_list<QString> l)
{
    QString out;
    for (const QString &s : l)
        out += s + QStringLiteral("\r\n");
    return out;
}

const QString kSep = QString(40, QLatin1Char('-'));

// The flags are texts and not bools because a case can leave them empty: the file in the second
// source case has nothing after "FF.IsEmptyFoldersEnabled=".
QStringList objectLines(const QString &path, int type, const QString &objAccess, int level, const QString &masks,
                        const QString &attr, const QString &excluded, const QString &size, const QString &date,
                        const QString &emptyFolders, const QString &hidden)
{
    return {kSep,
            QStringLiteral("FullPath=") + path,
            QStringLiteral("ObjectType=%1").arg(type),
            QStringLiteral("ObjectAccessParam=") + objAccess,
            QStringLiteral("DestPathLevel=%1").arg(level),
            QStringLiteral("FF.Masks=") + masks,
            QStringLiteral("FF.ExcludedAttr=") + attr,
            QStringLiteral("FF.ExcludedObjects=") + excluded,
            QStringLiteral("FF.Size=") + size,
            QStringLiteral("FF.Date=") + date,
            QStringLiteral("FF.IsEmptyFoldersEnabled=") + emptyFolders,
            QStringLiteral("IsHidden=") + hidden};
}

QString join(const QStringList &l) { return l.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"); }

// Fields not set here keep the defaults of TSourceData even where the text sets them: the photos
// share has level 2 and date "<30d" in its text, but not in its expected object.
TSourceData object(const QString &path, quint8 type, bool emptyFolders = false, bool hidden = false,
                   const QString &masks = QString())
{
    TSourceData o;
    o.FullPath = path;
    o.ObjectType = type;
    o.FF.Masks = masks;
    o.FF.IsEmptyFoldersEnabled = emptyFolders;
    o.IsHidden = hidden;
    return o;
}

// sort is the place's position in the text, counted from 0.
TStoragePath place(const QString &path, const QString &access, quint8 type, int sort)
{
    return TStoragePath{path, type, access, sort};
}

} // namespace

QList<GoldenSourceData> GoldenSourceDataTexts()
{
    const QString shareAccess = QStringLiteral("login=office\\bob#password=") + EncryptLightQK(QStringLiteral("Pa55"));
    QList<GoldenSourceData> g;
    g.append({"one local folder",
              join(QStringList{QStringLiteral("AccessParam=")}
                   + objectLines(QStringLiteral("C:\\Users\\ann\\Documents"), 1, QString(), 0,
                                 QStringLiteral("*.doc*;*.xls*"), QStringLiteral("HS"), QStringLiteral("1:~$*"),
                                 QString(), QString(), QStringLiteral("1"), QStringLiteral("1"))),
              ckLocal, QString(),
              {object(QStringLiteral("C:\\Users\\ann\\Documents"), otFolder, true, true, QStringLiteral("*.doc*;*.xls*"))}});
    // Each block has its own type: 2 is a file, 1 a folder, 3 a folder link. The last path holds
    // "=" and "#", so the value must be everything after the first "=" of its line. The empty
    // flags are expected as false.
    g.append({"local file, share and volume label",
              join(QStringList{QStringLiteral("AccessParam=")}
                   + objectLines(QStringLiteral("D:\\Проекты\\план.txt"), 2, QString(), 1, QString(), QString(),
                                 QString(), QStringLiteral(">1MB"), QString(), QString(), QStringLiteral("0"))
                   + objectLines(QStringLiteral("\\\\nas\\photos"), 1, shareAccess, 2, QString(), QString(), QString(),
                                 QString(), QStringLiteral("<30d"), QStringLiteral("0"), QStringLiteral("0"))
                   + objectLines(QStringLiteral("<BACKUP>:\\odd=name#1"), 3, QString(), 0, QString(), QString(),
                                 QString(), QString(), QString(), QString(), QStringLiteral("0"))),
              ckLocal, QString(),
              {object(QStringLiteral("D:\\Проекты\\план.txt"), otFile), object(QStringLiteral("\\\\nas\\photos"), otFolder),
               object(QStringLiteral("<BACKUP>:\\odd=name#1"), otFolderLink)}});
    // The kind comes from the saved connection: "@7;" names an FTP row, so ckFTP is expected, and
    // the reference itself is kept as accessParam.
    g.append({"saved FTP connection",
              join(QStringList{QStringLiteral("AccessParam=@7;")}
                   + objectLines(QStringLiteral("/site/www"), 1, QString(), 0, QStringLiteral("*.php"), QString(),
                                 QString(), QString(), QString(), QStringLiteral("0"), QString())
                   + objectLines(QStringLiteral("/site/db.sql"), 2, QString(), 0, QString(), QString(), QString(),
                                 QString(), QString(), QString(), QString())),
              ckFTP, QStringLiteral("@7;"),
              {object(QStringLiteral("/site/www"), otFolder, false, false, QStringLiteral("*.php")),
               object(QStringLiteral("/site/db.sql"), otFile)}});
    // No row 99 can tell the kind, so it is 0, but the access text and the object are still
    // expected.
    g.append({"deleted saved connection",
              join(QStringList{QStringLiteral("AccessParam=@99;")}
                   + objectLines(QStringLiteral("/x"), 1, QString(), 0, QString(), QString(), QString(), QString(),
                                 QString(), QStringLiteral("0"), QString())),
              0, QStringLiteral("@99;"), {object(QStringLiteral("/x"), otFolder)}});
    // Without an AccessParam line the kind is 0, unlike the empty "AccessParam=" of the first
    // case, which gives ckLocal.
    g.append({"empty source list", QString(), 0, QString(), {}});
    return g;
}

QList<GoldenStoragePaths> GoldenStoragePathsTexts()
{
    // Made once for both the text and the expected second place, so the two hold the same
    // encrypted password.
    const QString access = QStringLiteral("login=bob#password=") + EncryptLightQK(QStringLiteral("secret"));
    // Holds four places in spite of its name. It serves as both text and canonical, so reading it
    // and writing it back must change nothing.
    const QString three = lines({QStringLiteral("FullPath=D:\\copies\\[YYYY]-[MM]"), QStringLiteral("AccessParam="),
                                 QStringLiteral("FullPath=\\\\srv\\backup\\ann"), QStringLiteral("AccessParam=") + access,
                                 QStringLiteral("FullPath=/backups/ann"), QStringLiteral("AccessParam=@7;"),
                                 QStringLiteral("FullPath=<BACKUP>:\\[CONNECTED_DRIVE]"), QStringLiteral("AccessParam=")});
    QList<GoldenStoragePaths> g;
    g.append({"four places of every form", three, three,
              {place(QStringLiteral("D:\\copies\\[YYYY]-[MM]"), QString(), ckLocal, 0),
               place(QStringLiteral("\\\\srv\\backup\\ann"), access, ckLocal, 1),
               place(QStringLiteral("/backups/ann"), QStringLiteral("@7;"), ckFTP, 2),
               place(QStringLiteral("<BACKUP>:\\[CONNECTED_DRIVE]"), QString(), ckLocal, 3)}});
    // Row 99 is missing here too, but a place gets ckLocal where a source list gets 0.
    g.append({"missing saved connection keeps kind 1", lines({QStringLiteral("FullPath=/gone"), QStringLiteral("AccessParam=@99;")}),
              lines({QStringLiteral("FullPath=/gone"), QStringLiteral("AccessParam=@99;")}),
              {place(QStringLiteral("/gone"), QStringLiteral("@99;"), ckLocal, 0)}});
    // Bare LF is accepted on reading and CRLF is written back. A place counts only with its
    // AccessParam line: E:\b has none, so just the two lines of E:\a remain.
    g.append({"LF line ends and a dangling last line",
              QStringLiteral("FullPath=E:\\a\nAccessParam=\nFullPath=E:\\b"), lines({QStringLiteral("FullPath=E:\\a"), QStringLiteral("AccessParam=")}),
              {place(QStringLiteral("E:\\a"), QString(), ckLocal, 0)}});
    g.append({"empty", QString(), QString(), {}});
    return g;
}
