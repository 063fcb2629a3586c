#pragma once
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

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

// How python3's json module reads stored JSON texts, all in one python3 run:
// per text its member names in the order read (nested ones as
// "outer.inner", joined by ","; empty when python refuses the text) and
// whether python's own indent-4 dump gives the text back (line ends aside).
struct TPythonJsonView {
    QString members;
    bool ownLayout = false;
};
inline QList<TPythonJsonView> PythonJsonViews(const QStringList &texts)
{
    QProcess py;
    py.start(QStringLiteral("python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import json,sys\n"
                             "def walk(v, at):\n"
                             "    out = []\n"
                             "    for k, x in v.items():\n"
                             "        out += walk(x, at + k + '.') if isinstance(x, dict) else [at + k]\n"
                             "    return out\n"
                             "for line in sys.stdin.read().split():\n"
                             "    t = bytes.fromhex(line).decode('utf-8').replace('\\r\\n', '\\n')\n"
                             "    try:\n"
                             "        v = json.loads(t)\n"
                             "        print(','.join(walk(v, '')) + ' ' + str(int(json.dumps(v, indent=4, ensure_ascii=False) == t)))\n"
                             "    except ValueError:\n"
                             "        print(' 0')\n")});
    for (const QString &text : texts)
        py.write(text.toUtf8().toHex() + "\n");
    py.closeWriteChannel();
    QList<TPythonJsonView> views;
    if (!py.waitForFinished(30000) || py.exitCode() != 0)
        return views;
    for (const QByteArray &line : py.readAllStandardOutput().split('\n')) {
        const int space = line.lastIndexOf(' ');
        if (space >= 0)
            views << TPythonJsonView{QString::fromUtf8(line.left(space)), line.mid(space + 1) == "1"};
    }
    return views;
}
