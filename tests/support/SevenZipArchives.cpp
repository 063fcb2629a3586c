/*
 * Runs the real 7z tool and prepares the input for it. SampleTree describes a tree in memory with
 * repeatable contents, and WriteTree puts it on disk, so a test can compare unpacked files with
 * the same entries.
 */
#include "support/SevenZipArchives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

QString Run7z(const QStringList &args, const QString &workDir)
{
    QProcess p;
    p.setWorkingDirectory(workDir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8")); // names and passwords in UTF-8
    p.setProcessEnvironment(env);
    // Both output channels are merged so that the failure text holds everything the tool printed.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("7z"), args);
    // The wait is limited to ten minutes. Any exit code but 0 is a failure, including 1, which 7z
    // uses for warnings.
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("7z %1 failed (%2): %3")
            .arg(args.join(QLatin1Char(' ')))
            .arg(p.exitCode())
            .arg(QString::fromUtf8(p.readAll()));
    return {};
}

QByteArray PseudoRandom(qsizetype size, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char(gen.generate() & 0xFF);
    return data;
}

QList<TreeEntry> SampleTree(int manyFiles)
{
    // Compressible text: 20000 numbered lines, 488890 bytes in all.
    QByteArray text;
    for (int i = 0; i < 20000; ++i)
        text += "line " + QByteArray::number(i) + " of the report\n";
    QList<TreeEntry> tree{
        {QStringLiteral("docs"), true, {}},
        {QStringLiteral("docs/report.txt"), false, text},
        {QStringLiteral("docs/empty.txt"), false, {}},
        {QStringLiteral("data"), true, {}},
        {QStringLiteral("data/random.bin"), false, PseudoRandom(300000, 7)},
        {QStringLiteral("data/deep"), true, {}},
        {QStringLiteral("data/deep/Отчёт за год.txt"), false, QByteArray("итоги\n")},
        {QStringLiteral("empty folder"), true, {}},
        {QStringLiteral("many"), true, {}},
    };
    // Index 7 gives "many/f0007.txt" holding "file 7" and seven "x"; at index 50 the padding is
    // back to none. Sizes thus vary from file to file.
    for (int i = 0; i < manyFiles; ++i)
        tree.append({QStringLiteral("many/f%1.txt").arg(i, 4, 10, QLatin1Char('0')), false,
                     QByteArray("file ") + QByteArray::number(i) + QByteArray(i % 50, 'x')});
    return tree;
}

void WriteTree(const QString &root, const QList<TreeEntry> &entries)
{
    for (const TreeEntry &e : entries) {
        const QString path = root + QLatin1Char('/') + e.path;
        if (e.folder) {
            QDir().mkpath(path);
            continue;
        }
        // The parent is created here as well, so a file may be listed before its folder or without
        // one.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(e.data);
    }
}
