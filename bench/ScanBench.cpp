// The local scanner against find(1) on a tree of 1,000,000 files in 1,000
// folders (names of about 12 characters), made once under build/ and kept;
// warm cache (one untimed walk first). Side by side in one run:
//   find <root> -printf '%p %s %T@\n' > /dev/null
//   ScanSourceData in service mode (a) accepting every file, (b) with three
//   masks (one an expression), three exclusions and a size condition,
//   (c) with the scan hash, (d) with access lists (beside getfacl -R -n -p).
// Then the peak resident growth per listed entry of a scan of 250 and of
// 1000 folders, each in a fresh process.
//   scan_bench [tree folder]   (default: build/bench/scan-tree)
#include "BenchTree.h"
#include "platform/DriveTable.h"
#include "scan/LocalUtils.h"
#include "foundation/stored/StoredTexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kFolders = 1000;
constexpr int kFilesPerFolder = 1000;

// The format goes to find as written ("%%" would print a percent sign and skip the stat).
double timeFind(const QString &root)
{
    QElapsedTimer t;
    t.start();
    QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("find '%1' -printf '%p %s %T@\\n' > /dev/null").arg(root)});
    return t.elapsed() / 1000.0;
}

// getfacl's recursive listing of the same tree, with numeric ids as the scan keeps them.
double timeGetfacl(const QString &root)
{
    QElapsedTimer t;
    t.start();
    QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("getfacl -R -n -p '%1' > /dev/null 2>&1").arg(root)});
    return t.elapsed() / 1000.0;
}

struct Result {
    double seconds = 0;
    qint64 files = 0;
    QString hash;
};

Result timeScan(const TSourceData &object, bool acl, bool hash)
{
    TMassSourceData objects{object};
    PMassSourceFiles files;
    QString aclText, status, hashScan = hash ? QStringLiteral("NeedCalcHash") : QString(), inaccessible;
    qint64 count = 0, destCount = 0, total = 0;
    std::atomic<bool> cancel{false};
    QStringList extra;
    QElapsedTimer t;
    t.start();
    ScanSourceData(nullptr, PackSourceData(1, objects, QString()), acl, false, nullptr, QString(), QString(), QString(),
                   QString(), nullptr, files, aclText, &count, &destCount, &cancel, status, &total, TScanProgress(),
                   false, false, hashScan, inaccessible, &extra);
    return {t.elapsed() / 1000.0, count, hashScan};
}

TSourceData folderObject(const QString &root)
{
    TSourceData o;
    o.FullPath = platform::FromHostPath(root);
    o.ObjectType = otFolder;
    return o;
}

long peakKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    f.open(QIODevice::ReadOnly);
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

// Child mode: scans the first n folders, prints the growth of the peak per entry.
int memoryChild(const QString &root, int folders)
{
    TSourceData o = folderObject(root);
    // The first 250 folders: the others excluded by an expression on their numbers.
    if (folders == 250)
        o.FF.ExcludedObjects = QStringLiteral("1:<^dir00(2[5-9]|[3-9])>");
    const long before = peakKb();
    const Result r = timeScan(o, false, false);
    const long after = peakKb();
    std::printf("%lld %.1f\n", static_cast<long long>(r.files), (after - before) * 1024.0 / double(r.files + folders));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args[1] == QLatin1String("--memory"))
        return memoryChild(args[2], args[3].toInt());
    // --acl [tree folder]: only the scan with access lists beside getfacl -R,
    // alternating, five each, medians.
    const bool aclOnly = args.size() > 1 && args[1] == QLatin1String("--acl");
    const int rootArg = aclOnly ? 2 : 1;
    const QString root = QDir(args.size() > rootArg ? args[rootArg] : QStringLiteral(VARNOK_BENCH_TREE)).absolutePath();
    if (aclOnly) {
        MakeBenchTree(root, kFolders, kFilesPerFolder);
        timeGetfacl(root); // warm the cache
        std::vector<double> ours, tool;
        for (int i = 0; i < 5; ++i) {
            tool.push_back(timeGetfacl(root));
            ours.push_back(timeScan(folderObject(root), true, false).seconds);
        }
        std::sort(ours.begin(), ours.end());
        std::sort(tool.begin(), tool.end());
        std::printf("getfacl -R                   %7.2f s (median of 5)\n", tool[2]);
        std::printf("scan with access lists       %7.2f s  %5.2fx getfacl -R\n", ours[2], ours[2] / tool[2]);
        return 0;
    }
    MakeBenchTree(root, kFolders, kFilesPerFolder);
    timeFind(root); // warm the cache
    timeScan(folderObject(root), false, false);

    const double find = timeFind(root);
    const Result all = timeScan(folderObject(root), false, false);
    TSourceData filtered = folderObject(root);
    filtered.FF.Masks = QStringLiteral("*.dat;<^file0[0-8]>;*.tmp");
    filtered.FF.ExcludedObjects = QStringLiteral("1:dir009*|2:*.bak|1:<^dir0001[0-9]$>");
    filtered.FF.Size = QStringLiteral("< 1 KB");
    const Result filt = timeScan(filtered, false, false);
    const Result hashed = timeScan(folderObject(root), false, true);
    const Result acl = timeScan(folderObject(root), true, false);
    const double getfacl = timeGetfacl(root);
    std::printf("find                         %7.2f s\n", find);
    std::printf("scan, every file            %7.2f s  %5.2fx find  %lld files\n", all.seconds, all.seconds / find,
                static_cast<long long>(all.files));
    std::printf("scan, masks/exclusions/size  %7.2f s  %5.2fx find  %lld files\n", filt.seconds, filt.seconds / find,
                static_cast<long long>(filt.files));
    std::printf("scan with hash               %7.2f s  %5.2fx find  %s\n", hashed.seconds, hashed.seconds / find,
                qPrintable(hashed.hash));
    std::printf("scan with access lists       %7.2f s  %5.2fx find  %5.2fx getfacl -R (%.2f s)\n", acl.seconds,
                acl.seconds / find, acl.seconds / getfacl, getfacl);
    for (int folders : {250, 1000}) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--memory"), root, QString::number(folders)});
        child.waitForFinished(-1);
        const QStringList parts = QString::fromUtf8(child.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
        std::printf("peak growth per entry, %d folders (%s files): %s bytes\n", folders, qPrintable(parts.value(0)),
                    qPrintable(parts.value(1)));
    }
    return 0;
}
