/*
 * Turns a list of file elements into the line-based text form, either whole in memory or piecewise
 * into a file. Both ways build on writeHead and writeElement with a TextOut that collects the
 * bytes, so they give the same text for the same input. ShuffledFilesList stands apart: it
 * reorders a list and keeps its parent links valid.
 */
#include "support/FilesListWriter.h"

#include <algorithm>
#include <random>

#include <QFile>
#include <QStringList>
#include <charconv>

namespace {

class TextOut {
public:
    explicit TextOut(char decimalSeparator) : separator_(decimalSeparator) {}
    QByteArray bytes;

    void line(const QByteArray &s) { bytes += s + "\r\n"; }
    void line(const QString &s) { line(s.toUtf8()); }
    void number(qint64 n) { line(QByteArray::number(n)); }
    void flag(bool b) { line(QByteArray(b ? "1" : "0")); }
    void optional(const QString &s) { line(s.isEmpty() ? QStringLiteral("-") : s); }
    void date(double d)
    {
        // to_chars ignores the locale and writes the shortest digits that read back as the same
        // double, with a point. The point is then swapped: 45000.5 with a comma as separator
        // becomes 45000,5.
        char buf[64];
        const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
        QByteArray text(buf, int(r.ptr - buf));
        text.replace('.', separator_);
        line(text);
    }

private:
    char separator_;
};

// The values an object has in kinds 1 and 3, from Size to FailedReason.
void writeObjectValues(TextOut &out, const TSourceFile &e)
{
    out.number(e.Size);
    out.date(e.ModifDate);
    out.date(e.CreationDate);
    out.number(e.Attr);
    out.optional(e.Permissions);
    out.number(e.NeedAction);
    out.number(e.ResultAction);
    out.optional(e.FailedReason);
}

// The root test comes first, so a root folder is kind 1 even when it is no end node. A folder
// below a root is kind 2 unless it is an end node, which makes it kind 3 like a file. Kind 2
// carries no size, dates or results.
void writeElement(TextOut &out, const TSourceFile &e)
{
    out.line(QByteArray());
    if (e.Parent_ix == -1) {
        out.line(QByteArray("1"));
        out.flag(e.IsFile);
        out.flag(e.IsEndNode);
        out.line(e.SourcePath);
        out.line(e.DestPath);
        writeObjectValues(out, e);
    } else if (!e.IsEndNode && !e.IsFile) {
        out.line(QByteArray("2"));
        out.number(e.Parent_ix);
        out.line(e.SourcePath);
        out.number(e.Attr);
        out.optional(e.Permissions);
    } else {
        out.line(QByteArray("3"));
        out.number(e.Parent_ix);
        out.flag(e.IsFile);
        out.line(e.SourcePath);
        writeObjectValues(out, e);
    }
}

void writeHead(TextOut &out, const QString &aclBlock, size_t count)
{
    if (!aclBlock.isEmpty()) {
        out.line(QByteArray("BEGIN ACL"));
        // Each part gets its CR LF back; a block that already ends in CR LF therefore leaves an
        // empty line before END ACL.
        for (const QString &l : aclBlock.split(QStringLiteral("\r\n")))
            out.line(l);
        out.line(QByteArray("END ACL"));
    }
    out.line(QByteArray("#TotalCountElem=") + QByteArray::number(qulonglong(count)) + "#");
}

} // namespace

QByteArray FilesListText(const PMassSourceFiles &files, const QString &aclBlock, char decimalSeparator)
{
    TextOut out(decimalSeparator);
    writeHead(out, aclBlock, files.size());
    for (const TSourceFile &e : files)
        writeElement(out, e);
    return out.bytes;
}

bool WriteFilesListText(const QString &hostPath, const PMassSourceFiles &files, const QString &aclBlock,
                        char decimalSeparator)
{
    QFile f(hostPath);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    TextOut out(decimalSeparator);
    writeHead(out, aclBlock, files.size());
    for (const TSourceFile &e : files) {
        writeElement(out, e);
        // Checked after a whole element, so the buffer can pass 1 MiB by one element before it is
        // written and emptied.
        if (out.bytes.size() > (1 << 20)) {
            if (f.write(out.bytes) != out.bytes.size())
                return false;
            out.bytes.clear();
        }
    }
    // Writes what is left, which may be nothing. QFile buffers, so flush is needed to notice an
    // error that shows up only when the bytes reach the disk.
    return f.write(out.bytes) == out.bytes.size() && f.flush();
}

PMassSourceFiles ShuffledFilesList(const PMassSourceFiles &list, unsigned seed)
{
    // order[i] is the old index of the element that moves to place i.
    std::vector<size_t> order(list.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(seed));
    // where is the inverse, from old index to new place. With order {2, 0, 1} it is {1, 2, 0}, so
    // a Parent_ix of 0 becomes 1. Roots keep their negative index; any other Parent_ix must lie
    // inside the list.
    std::vector<size_t> where(order.size());
    for (size_t i = 0; i < order.size(); ++i)
        where[order[i]] = i;
    PMassSourceFiles out(list.size());
    for (size_t i = 0; i < order.size(); ++i) {
        out[i] = list[order[i]];
        if (out[i].Parent_ix >= 0)
            out[i].Parent_ix = qint64(where[size_t(out[i].Parent_ix)]);
    }
    return out;
}
