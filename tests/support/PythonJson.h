#pragma once
#include <QProcess>
#include <QString>

// The stored JSON text as python3's json module reads it, written back
// with its own pretty printer (indent 4, members in the order read).
// Equal to the stored text (line ends aside) exactly when the text parses
// and keeps its member order and layout. Empty when python3 refuses it.
inline QString PythonJsonRedump(const QString &text)
{
    QProcess py;
    py.start(QStringLiteral("python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import json,sys; v=json.loads(sys.stdin.buffer.read().decode('utf-8'));"
                             "sys.stdout.buffer.write(json.dumps(v, indent=4, ensure_ascii=False).encode('utf-8'))")});
    py.write(text.toUtf8());
    py.closeWriteChannel();
    if (!py.waitForFinished(30000) || py.exitCode() != 0)
        return {};
    return QString::fromUtf8(py.readAllStandardOutput());
}

// The stored form's line ends as python writes them.
inline QString WithLF(QString text) { return text.replace(QLatin1String("\r\n"), QLatin1String("\n")); }
