/*
 * Builds the inputs of updater tests and turns folders into maps that can be compared. Archive
 * entries travel to a python3 process as JSON on its standard input, and signing goes through
 * openssl with a key file left in the caller's folder. Helpers that run a tool report failure
 * through the returned string and don't fail the test, so the caller must check it.
 */
#include "UpdaterTestSupport.h"
#include "foundation/diagnostics/Diagnostics.h"
#include "support/TestCA.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QHash>
#include <QProcess>

QString MakeUpdateZip(const QString &zipHostPath, const QList<UpdZipEntry> &entries)
{
    QJsonArray list;
    // DOS times count in steps of two seconds, so the default of 03:04:06 is stored without loss.
    for (const UpdZipEntry &e : entries) {
        // a fixed time in the past: never the time of a file the test just wrote
        const QDateTime t = e.time.isValid() ? e.time : QDateTime(QDate(2025, 1, 2), QTime(3, 4, 6));
        list.append(QJsonObject{{"name", e.name},
                                {"data", QString::fromLatin1(e.data.toBase64())},
                                {"time", QJsonArray{t.date().year(), t.date().month(), t.date().day(), t.time().hour(),
                                                    t.time().minute(), t.time().second()}},
                                {"mode", e.mode}});
    }
    // create_system 3 marks the entry as made on Unix, where the upper 16 bits of external_attr
    // hold the file mode: 0644 becomes 0100644 << 16, a regular file.
    const char *script = R"PY(
import base64, json, sys, zipfile
entries = json.load(sys.stdin)
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for e in entries:
        info = zipfile.ZipInfo(e["name"], tuple(e["time"]))
        info.create_system = 3
        info.external_attr = (0o100000 | e["mode"]) << 16
        info.compress_type = zipfile.ZIP_DEFLATED
        z.writestr(info, base64.b64decode(e["data"]))
)PY";
    QProcess py;
    py.setProcessChannelMode(QProcess::MergedChannels);
    py.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(script), zipHostPath});
    py.write(QJsonDocument(list).toJson());
    // json.load reads to the end of its input; with the channel left open python would wait until
    // the 30 second timeout.
    py.closeWriteChannel();
    if (!py.waitForFinished(30000) || py.exitCode() != 0)
        return QString::fromUtf8(py.readAll()) + QStringLiteral(" (python3 failed)");
    return {};
}

QMap<QString, QByteArray> FolderSnapshot(const QString &hostFolder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(hostFolder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Expects hostFolder without a trailing slash: for /tmp/a, /tmp/a/b/c becomes b/c.
        const QString rel = path.mid(hostFolder.size() + 1);
        if (it.fileInfo().isDir()) {
            // The slash keeps folders apart from files, so an empty folder counts in a comparison
            // too.
            files.insert(rel + QLatin1Char('/'), QByteArray());
            continue;
        }
        QFile f(path);
        files.insert(rel, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>"));
    }
    return files;
}

QString SnapshotText(const QMap<QString, QByteArray> &snapshot)
{
    QStringList lines;
    for (auto it = snapshot.cbegin(); it != snapshot.cend(); ++it) {
        const bool printable = it.value().size() < 60 && !it.value().contains('\x01');
        lines << it.key() + QStringLiteral(": ")
                     + (printable ? QString::fromUtf8(it.value()) : QStringLiteral("<%1 bytes, %2>").arg(it.value().size()).arg(qHash(it.value())));
    }
    return lines.join(QLatin1Char('\n'));
}

QByteArray ProgramFileBytes(const QString &productName, const QString &version, const QByteArray &filler)
{
    return filler + '\n' + MakeVersionBlock(productName, version) + '\n' + filler;
}

QString MakePublisherKey(const QString &hostFolder)
{
    const QString key = hostFolder + QStringLiteral("/key.pem");
    const QString pub = hostFolder + QStringLiteral("/key.pub");
    // The private key stays in the folder as key.pem, where SignWithPublisherKey reads it, so this
    // must run first.
    QString err = RunOpenssl({"genpkey", "-algorithm", "ed25519", "-out", key});
    if (err.isEmpty())
        err = RunOpenssl({"pkey", "-in", key, "-pubout", "-out", pub});
    return err.isEmpty() ? pub : QString();
}

QString SignWithPublisherKey(const QString &hostFolder, const QString &fileHostPath, const QString &sigHostPath)
{
    // Ed25519 signs the message itself and not a digest, hence -rawin.
    return RunOpenssl({"pkeyutl", "-sign", "-rawin", "-inkey", hostFolder + QStringLiteral("/key.pem"), "-in",
                       fileHostPath, "-out", sigHostPath});
}
