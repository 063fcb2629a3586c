#pragma once
#include <QByteArray>
#include <QProcess>
#include <QString>

// The bytes of a zlib stream file as python3's zlib inflates them; exitCode
// (when given) is python's, non-zero when it refuses the stream.
inline QByteArray PythonInflate(const QString &streamFile, int *exitCode = nullptr)
{
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, zlib; sys.stdout.buffer.write(zlib.decompress(open(sys.argv[1], 'rb').read()))"),
                  streamFile});
    const bool finished = python.waitForFinished(30000);
    if (exitCode)
        *exitCode = finished ? python.exitCode() : -1;
    return python.readAllStandardOutput();
}
