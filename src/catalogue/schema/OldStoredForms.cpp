/*
 * Reads and writes the old stored forms in two layers. The lower one turns zlib streams into bytes
 * and bytes into text through a single code page table; the block form is built on it, cutting a
 * long text into separately compressed pieces. The files list works on decoded text, and its
 * reader and writer must agree on the separator rule and on what the last full record was, because
 * compact records are rebuilt from it.
 */
#include "catalogue/schema/OldStoredForms.h"
#include "catalogue/stores/IniFile.h"

#include "foundation/text/ErrorContext.h"
#include "foundation/text/NumberUtils.h"
#include "foundation/text/QKError.h"

#include <QHash>
#include <QList>
#include <QStringDecoder>
#include <zlib.h>

namespace {

struct AnsiTable {
    QChar toChar[256];
    QHash<char16_t, char> toByte;
};

const AnsiTable &ansiTable()
{
    // Filled on first use and kept for the life of the program, so a code page changed afterwards
    // has no effect here.
    static const AnsiTable table = [] {
        AnsiTable t;
        const QByteArray name = IniAnsiCodePage().toLatin1();
        for (int b = 0; b < 256; ++b) {
            QStringDecoder decoder(name.constData(), QStringDecoder::Flag::Stateless);
            // With an unknown code page every byte takes this empty string and so keeps its own
            // number, which still gives a complete table.
            const QString s = decoder.isValid() ? decoder(QByteArray(1, char(b))) : QString();
            // Bytes the code page leaves undefined keep their number.
            const QChar c = (s.size() == 1 && s.at(0) != QChar::ReplacementCharacter) ? s.at(0) : QChar(b);
            t.toChar[b] = c;
            // Should two bytes decode to the same character, the higher one wins, since insert
            // replaces the earlier entry.
            t.toByte.insert(c.unicode(), char(b));
        }
        return t;
    }();
    return table;
}

const QByteArray kBlockMark = QByteArrayLiteral("compressed;");

} // namespace

bool InflateZlibStream(const QByteArray &stream, QByteArray *out)
{
    z_stream zs{};
    if (stream.isEmpty() || inflateInit(&zs) != Z_OK)
        return false;
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(stream.constData()));
    zs.avail_in = uInt(stream.size());
    char buffer[65536];
    int rc = Z_OK;
    // Z_OK means there is more to do, so the loop goes on with an emptied buffer. A stream that is
    // cut short ends in Z_BUF_ERROR instead of Z_STREAM_END, and the result is then false. Output
    // is appended as it comes, so after a failure out may already hold the beginning of the data.
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef *>(buffer);
        zs.avail_out = sizeof buffer;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (out)
            out->append(buffer, qsizetype(sizeof buffer - zs.avail_out));
        if (rc == Z_BUF_ERROR && zs.avail_in == 0)
            break;
    }
    inflateEnd(&zs);
    return rc == Z_STREAM_END;
}

QByteArray DeflateZlib(const QByteArray &raw, int level)
{
    // On the way in size is the room available, here the worst case for this input; compress2
    // replaces it with the length really written, to which the array is then cut.
    uLongf size = compressBound(uLong(raw.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(raw.constData()),
                  uLong(raw.size()), level) != Z_OK)
        return {};
    out.resize(qsizetype(size));
    return out;
}

QString AnsiToText(const QByteArray &bytes)
{
    const AnsiTable &t = ansiTable();
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        text[i] = t.toChar[uchar(bytes.at(i))];
    return text;
}

QByteArray TextToAnsi(const QString &text)
{
    const AnsiTable &t = ansiTable();
    QByteArray bytes(text.size(), Qt::Uninitialized);
    // The lookup goes by UTF-16 unit: one with no byte in the table becomes a question mark, so a
    // character stored as a surrogate pair turns into two of them. The result has as many bytes as
    // the text has units.
    for (qsizetype i = 0; i < text.size(); ++i)
        bytes[i] = t.toByte.value(text.at(i).unicode(), '?');
    return bytes;
}

QString InflateOldText(const QByteArray &stream)
{
    QByteArray bytes;
    return InflateZlibStream(stream, &bytes) ? AnsiToText(bytes) : QString();
}

QString GetBlobText_old(const QByteArray &value)
{
    if (!value.startsWith(kBlockMark))
        return AnsiToText(value);
    // The first "#" ends the header, because lengths and semicolons cannot contain one, while the
    // compressed bytes after it may. For "compressed;10;12#" the mark is at 16, so the first piece
    // takes bytes 17 to 26 and the second starts at 27.
    const qsizetype hash = value.indexOf('#');
    if (hash < 0)
        return {};
    const QList<QByteArray> items = value.left(hash).split(';');
    QString text;
    qsizetype at = hash + 1;
    // Item 0 is the word before the first semicolon, so the lengths start at 1.
    for (qsizetype i = 1; i < items.size(); ++i) {
        if (items.at(i).isEmpty())
            continue;
        bool ok = false;
        const qsizetype length = items.at(i).toLongLong(&ok);
        if (!ok || length < 0 || at + length > value.size())
            return {};
        const QString piece = InflateOldText(value.mid(at, length));
        if (piece.isEmpty())
            return {};
        text += piece;
        at += length;
    }
    return text;
}

QByteArray PackBlockForm_old(const QString &text)
{
    QByteArray header = kBlockMark, pieces;
    QList<QByteArray> lengths;
    // One character gives one byte, so pieces can be cut by character count: a text of 6,000,000
    // characters makes pieces of 5,242,880 and 757,120.
    for (qsizetype at = 0; at < text.size(); at += kOldBlockPieceChars) {
        const QByteArray piece = DeflateZlib(TextToAnsi(text.mid(at, kOldBlockPieceChars)), Z_DEFAULT_COMPRESSION);
        if (piece.isEmpty())
            return TextToAnsi(text);
        lengths << QByteArray::number(piece.size());
        pieces += piece;
    }
    // An empty text is stored as an empty value without the mark, which GetBlobText_old reads back
    // as empty.
    if (lengths.isEmpty())
        return {};
    return header + lengths.join(';') + '#' + pieces;
}

namespace {

constexpr int kFilesOKHeaderLines = 3;
constexpr int kFilesOKAttrArchive = 32;
constexpr int kFilesOKAttrHidden = 2;

// The folder of a source path, its separator included.
QString filesOKFolder(const QString &path, QChar separator)
{
    // Without a separator lastIndexOf gives -1, the length becomes 0 and the folder is empty.
    return path.left(path.lastIndexOf(separator) + 1);
}

// A record's time, with either decimal separator.
TDateTime filesOKTime(const QString &text)
{
    TFormatSettings fs;
    fs.DecimalSeparator = QLatin1Char('.');
    return MyStrToFloat(ReplaceToDecimalSeparator(text, fs), fs);
}

[[noreturn]] void brokenFilesOK(const QString &why) { throw QKError(QStringLiteral("ParseFilesOK: ") + why); }

} // namespace

PMassSourceFiles ParseFilesOK(const QString &text, int layout)
{
    try {
        QStringList lines = text.split(QLatin1Char('\n'));
        // Splitting at LF and then dropping a trailing CR accepts both kinds of line ending.
        for (QString &line : lines)
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
        const QString countKey = QStringLiteral("nFiles=");
        if (lines.size() < kFilesOKHeaderLines || !lines.at(1).startsWith(countKey))
            brokenFilesOK(QStringLiteral("no record count"));
        bool ok = false;
        const qint64 count = lines.at(1).mid(countKey.size()).toLongLong(&ok);
        // The count includes the closing empty line. Two records of layout 6 need at least 3 + 2 *
        // 6 - 1 = 14 lines.
        const int recordLines = layout == kFilesOKLayout7 ? 7 : 6;
        // The last record's empty line may be cut off with the text's end.
        if (!ok || count < 0 || kFilesOKHeaderLines + count * recordLines - 1 > lines.size())
            brokenFilesOK(QStringLiteral("the record count does not fit the text"));

        PMassSourceFiles files;
        files.reserve(size_t(count));
        QChar separator = QLatin1Char('\\');
        QString lastFolder, lastDest;
        bool haveFull = false;
        for (qint64 i = 0; i < count; ++i) {
            const qsizetype at = kFilesOKHeaderLines + i * recordLines;
            QString source = lines.at(at);
            QString dest = lines.at(at + 1);
            if (source == QLatin1String("none"))
                source.clear();
            else if (source.size() > 1 && source.at(1) == QLatin1Char('|'))
                source.remove(0, 2);
            // The first record decides the separator for the whole list; PackFilesOK_old decides
            // it by the first entry it writes.
            if (i == 0 && source.startsWith(QLatin1Char('/')))
                separator = QLatin1Char('/');
            if (dest == QLatin1String(":")) {
                if (!haveFull)
                    brokenFilesOK(QStringLiteral("a compact record before any full one"));
                // dest has to be built first, while source is still the bare name. After a full
                // record "C:\Data\a.txt" with "Data|a.txt", the compact name "b.txt" gives
                // "Data|b.txt" and "C:\Data\b.txt". The remembered record stays as it is, so a run
                // of compact records shares it.
                dest = lastDest.left(lastDest.lastIndexOf(QLatin1Char('|')) + 1) + source;
                source = lastFolder + source;
            } else {
                haveFull = true;
                lastFolder = filesOKFolder(source, separator);
                lastDest = dest;
            }
            TSourceFile f;
            f.SourcePath = source;
            f.DestPath = dest;
            f.IsFile = !dest.endsWith(QLatin1Char('|'));
            f.IsEndNode = true;
            f.ModifDate = filesOKTime(lines.at(at + 2));
            f.Size = lines.at(at + 3).toLongLong(&ok);
            if (!ok)
                brokenFilesOK(QStringLiteral("a size that is not a number"));
            // The archive bit is set either way, giving 34 for a hidden entry and 32 for another;
            // other attributes are not stored in this form.
            f.Attr = lines.at(at + 4) == QLatin1String("1") ? kFilesOKAttrArchive | kFilesOKAttrHidden : kFilesOKAttrArchive;
            if (layout == kFilesOKLayout7 && lines.at(at + 5) != QLatin1String("-"))
                f.Permissions = lines.at(at + 5);
            f.ResultAction = 1;
            files.push_back(std::move(f));
        }
        return files;
    } catch (const std::exception &) {
        // The text is attached before the same exception travels on to the caller.
        SetHiddenText(QStringLiteral("ParseFilesOK: st=") + text);
        throw;
    }
}

QString PackFilesOK_old(const PMassSourceFiles &files, int layout, const QString &backupPath)
{
    QStringList out;
    // The count stands in the header ahead of the records, so the entries to be written are
    // counted in a pass of their own with the same test as the loop below.
    qint64 count = 0;
    for (const TSourceFile &f : files)
        count += f.ResultAction == 1 ? 1 : 0;
    out << QStringLiteral("BackupPath=") + backupPath << QStringLiteral("nFiles=") + QString::number(count) << QString();
    const QChar decimal = UserFormatSettings().DecimalSeparator;
    QChar separator = QLatin1Char('\\');
    QString lastFolder, lastDestFolder;
    bool first = true, haveFull = false;
    for (size_t i = 0; i < files.size(); ++i) {
        const TSourceFile &f = files[i];
        if (f.ResultAction != 1)
            continue;
        try {
            if (first && f.SourcePath.startsWith(QLatin1Char('/')))
                separator = QLatin1Char('/');
            first = false;
            const QString folder = filesOKFolder(f.SourcePath, separator);
            const QString name = f.SourcePath.mid(folder.size());
            // Compact only when reading it back rebuilds both paths exactly.
            if (f.IsFile && haveFull && !name.isEmpty() && folder == lastFolder && f.DestPath == lastDestFolder + name) {
                out << name << QStringLiteral(":");
            } else {
                out << (f.SourcePath.isEmpty() ? QStringLiteral("none") : f.SourcePath) << f.DestPath;
                // Only a full record moves the remembered folders, just as in ParseFilesOK;
                // updating them after a compact one would put writer and reader out of step.
                haveFull = true;
                lastFolder = folder;
                lastDestFolder = f.DestPath.str().left(f.DestPath.str().lastIndexOf(QLatin1Char('|')) + 1);
            }
            // Fifteen significant digits, with the user's decimal separator: 45000.25 may be
            // written as "45000,25", and ParseFilesOK takes either form.
            out << QString::number(f.ModifDate, 'g', 15).replace(QLatin1Char('.'), decimal) << QString::number(f.Size)
                << ((f.Attr & kFilesOKAttrHidden) ? QStringLiteral("1") : QStringLiteral("0"));
            if (layout == kFilesOKLayout7)
                out << (f.Permissions.isEmpty() ? QStringLiteral("-") : f.Permissions.str());
            out << QString();
        } catch (const std::exception &) {
            SetHiddenText(QStringLiteral("PackFilesOK_old: SourceFilesFound[%1]^.sourcePath=").arg(i) + f.SourcePath);
            throw;
        }
    }
    // Every line ends with CR LF, the last record's empty line too.
    return out.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}
