#pragma once
// Reads a test catalogue with the sqlcipher tool, in its own process as the
// service would: the first column of the last row of the query.
#include "support/TestInstallation.h"

#include <QProcess>
#include <QString>
#include <QStringList>

inline QString CliScalar(const QString &catalogue, const QString &sql)
{
    QProcess p;
    p.start(QStringLiteral("sqlcipher"), {QStringLiteral("-batch"), catalogue});
    p.waitForStarted();
    const QString commands = QStringLiteral("PRAGMA key='") + QString(kTestKey).replace(QLatin1Char('\''), QStringLiteral("''"))
                             + QStringLiteral("';\nPRAGMA cipher='aes-128-cbc';\n.mode list\n") + sql + QStringLiteral(";\n");
    p.write(commands.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(20000);
    // The tool's own notices come first: the answer is the last line.
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'));
    return lines.last().trimmed();
}
