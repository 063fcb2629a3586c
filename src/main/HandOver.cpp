#include "main/HandOver.h"

QString BuildHandOverText(const QStringList &arguments)
{
    QString text;
    for (const QString &arg : arguments)
        text += arg + QLatin1Char('#');
    return text;
}

HandOverCommands ParseHandOverText(const QString &text, int cbData)
{
    HandOverCommands c;
    if (text == QLatin1String("NeedClose")) {
        c.needClose = true;
        return c;
    }
    if (cbData == 0) {
        c.showProgram = true;
        return c;
    }
    for (const QString &piece : text.split(QLatin1Char('#'))) {
        if (piece == QLatin1String("-minimize")) {
            c.minimize = true;
        } else if (piece == QLatin1String("-q")) {
            c.quiet = true;
        } else if (piece.contains(QLatin1String("-run="))) {
            for (const QString &id : piece.mid(5).split(QLatin1Char(';'))) {
                // toInt refuses numbers beyond int; task ids start at 1
                bool ok = false;
                const int n = id.toInt(&ok);
                if (ok && n > 0)
                    c.runTaskIds.append(n);
                else if (!id.isEmpty())
                    c.refusedIds.append(id);
            }
        }
    }
    return c;
}
