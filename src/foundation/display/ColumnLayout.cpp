/*
 * Converts between a list's columns and one text line per key, with widths kept at 96 DPI so that
 * a layout saved at one DPI can be applied at another. Packing and parsing build the same prefix.
 * Entries carry no column name and are matched by index alone, so the order of the columns in the
 * list is part of the stored format.
 */
#include "foundation/display/ColumnLayout.h"

#include "foundation/display/Scaling.h"
#include "foundation/text/KeyValue.h"
#include "foundation/text/TextLines.h"

namespace {

// The key's own prefix: "vtLog:" must not take the line of "vtLogs".
QString columnLinePrefix(const QString &key)
{
    return key + QLatin1Char(':');
}

}  // namespace

QString GetPackedVTColumns(const QList<VTColumn> &columns, const QString &key, int dpi)
{
    QStringList entries;
    entries.reserve(columns.size());
    for (const VTColumn &c : columns) {
        // Multiplied in 64 bits before dividing, so large widths do not overflow: 150 pixels at
        // 144 DPI are stored as 100. A DPI of 0 or less stores the width unchanged, as MyScale
        // does on the way back.
        const int width = dpi > 0 ? static_cast<int>(static_cast<long long>(c.width) * kBaseDpi / dpi) : c.width;
        entries << QStringLiteral("width=%1;pos=%2;vis=%3")
                       .arg(width)
                       .arg(c.position)
                       .arg(c.visible ? QLatin1Char('1') : QLatin1Char('0'));
    }
    return columnLinePrefix(key) + entries.join(QLatin1Char('#'));
}

bool PackVTColumns(const QList<VTColumn> &columns, const QString &key, QStringList &lines, int dpi)
{
    const QString line = GetPackedVTColumns(columns, key, dpi);
    const QString prefix = columnLinePrefix(key);
    for (QString &existing : lines) {
        if (!existing.startsWith(prefix))
            continue;
        if (existing == line)
            return false;
        existing = line;
        return true;
    }
    lines << line;
    return true;
}

bool ParseVTColumns_apply(const QString &text, QList<VTColumn> &columns, const QString &key, int dpi)
{
    const QString prefix = columnLinePrefix(key);
    for (const QString &line : SplitTextLines(text)) {
        if (!line.startsWith(prefix))
            continue;
        const QStringList entries = line.mid(prefix.size()).split(QLatin1Char('#'));
        // Tested before any column is touched, so a refused line changes nothing. With fewer
        // entries than columns, the remaining columns keep their values.
        if (entries.size() > columns.size())
            return false;
        for (int i = 0; i < entries.size(); ++i) {
            bool widthOk = false, posOk = false;
            const int width = GetVal(entries[i], QStringLiteral("width"), QLatin1Char(';')).toInt(&widthOk);
            const int pos = GetVal(entries[i], QStringLiteral("pos"), QLatin1Char(';')).toInt(&posOk);
            // Both numbers are checked before the first assignment, so a bad entry leaves its
            // column wholly as it was.
            if (!widthOk || !posOk)
                continue;
            columns[i].width = MyScale(width, dpi);
            columns[i].position = pos;
            columns[i].visible = GetVal(entries[i], QStringLiteral("vis"), QLatin1Char(';')) != QLatin1String("0");
        }
        return true;
    }
    return false;
}
