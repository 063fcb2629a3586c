// Speed of the ZIP reader next to unzip and 7z on the same archives:
// testing and extracting 512 MiB of text in one entry, 200 MB of mixed data
// (deflated, and AES-256), 10 000 small files, and one entry of 1 GiB. The
// reader runs on each inflate engine of the build (_IsaL, _Zlib); dd shows
// the floor of writing 512 MiB. The archives are made on the first run in
// the temporary folder and kept for later runs. The older methods shrink and
// implode are timed decoding only, next to unzip -t.
#include "LegacyZipWriter.h"
#include "zip/VCLUnZip.h"
#include "zip/ZipInflate.h"

#include "platform/DriveTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>
#include <functional>
#include <stdexcept>

namespace {

QString benchDir()
{
    return QDir::tempPath() + QStringLiteral("/varnok-zip-bench");
}

// An empty folder means benchDir(), which must exist by then. It waits without limit and throws
// when the program cannot be started or returns a code other than 0.
void runTool(const QString &program, const QStringList &args, const QString &folder = QString())
{
    QProcess p;
    p.setWorkingDirectory(folder.isEmpty() ? benchDir() : folder);
    // Both output channels are joined, so the last 2000 bytes quoted in the exception include what
    // the tool wrote as errors.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        throw std::runtime_error((program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QStringLiteral(" failed: ")
                                  + QString::fromLocal8Bit(p.readAll().right(2000)))
                                     .toStdString());
}

// Text words mixed with random runs: compresses to about half.
QByteArray mixedBytes(qint64 size, quint32 seed)
{
    // The generator is seeded by the caller, so the same size and seed give the same bytes on
    // every run.
    QRandomGenerator rng(seed);
    static const char *const words[] = {"backup ", "archive ", "folder ", "copy ", "schedule\r\n", "2026-03-05 "};
    QByteArray b;
    b.reserve(size);
    while (b.size() < size) {
        // One draw in three adds a run of 16 times 4, that is 64 random bytes; the others add one
        // word.
        if (rng.bounded(3) == 0) {
            for (int i = 0; i < 16; ++i) {
                const quint32 r = rng.generate();
                b.append(reinterpret_cast<const char *>(&r), 4);
            }
        } else {
            b.append(words[rng.bounded(6)]);
        }
    }
    // The last piece may go past the end by up to 63 bytes; this cuts it to the exact size.
    b.resize(size);
    return b;
}

// Lines of words, like a log or source text: compresses to about a quarter.
QByteArray textBytes(qint64 size, quint32 seed)
{
    QRandomGenerator rng(seed);
    static const char *const words[] = {"the", "backup", "of", "folder", "was", "copied", "to", "archive", "at",
                                        "error", "file", "not", "found", "schedule", "next", "run", "and", "size",
                                        "bytes", "task", "volume", "label", "new", "old", "checked", "written"};
    QByteArray b;
    b.reserve(size + 64);
    while (b.size() < size) {
        b.append(QByteArray::number(rng.bounded(100000)));
        // Between 4 and 13 words follow the number that starts a line.
        const int n = 4 + int(rng.bounded(10));
        for (int i = 0; i < n; ++i) {
            b.append(' ');
            b.append(words[rng.bounded(int(std::size(words)))]);
        }
        b.append("\r\n");
    }
    // The last line usually runs over, so it is cut in the middle to keep the exact size.
    b.resize(size);
    return b;
}

// Writes in blocks of 16 MiB, each with the next seed, so that a large file neither fills the
// memory nor repeats one block. A file of 20 MiB with seed 101 is a block of 16 MiB from seed 101
// and one of 4 MiB from seed 102. The caller's seed does not change.
void writeFile(const QString &path, qint64 size, quint32 seed)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    for (qint64 done = 0; done < size; done += 16 << 20)
        f.write(mixedBytes(std::min<qint64>(16 << 20, size - done), seed++));
}

// Makes the archive name from the files that fill writes, unless it exists.
QString ensureArchive(const QString &name, const QString &program, const QStringList &args,
                      const std::function<void(const QString &data)> &fill)
{
    const QString zip = benchDir() + QLatin1Char('/') + name;
    // Only the name is checked. After a change to a fill function or to the tool's arguments the
    // kept archive must be deleted by hand, or the old data is measured.
    if (QFile::exists(zip))
        return zip;
    const QString data = benchDir() + QStringLiteral("/data-") + name;
    // Clears what an interrupted earlier run may have left, which would otherwise end up in the
    // archive.
    QDir(data).removeRecursively();
    QDir().mkpath(data);
    fill(data);
    // The tool runs inside the data folder and packs ".", so the entry names are relative and do
    // not contain the temporary path.
    runTool(program, QStringList(args) << zip << QStringLiteral("."), data);
    QDir(data).removeRecursively();
    return zip;
}

// 200 MB: four files of 20 MB, 100 of 1 MB, 2000 of 10 KiB.
void fillMixed(const QString &data)
{
    quint32 seed = 1;
    // Steps of 100 give the big files the seeds 101, 201, 301 and 401; each file uses two in a
    // row, so no two of them share a block.
    for (int i = 0; i < 4; ++i)
        writeFile(data + QStringLiteral("/big%1.bin").arg(i), 20 << 20, seed += 100);
    for (int i = 0; i < 100; ++i)
        writeFile(data + QStringLiteral("/mid%1.dat").arg(i), 1 << 20, ++seed);
    for (int i = 0; i < 2000; ++i)
        writeFile(data + QStringLiteral("/small/s%1.txt").arg(i), 10240, ++seed);
}

QString mixedDeflated()
{
    return ensureArchive(QStringLiteral("deflate.zip"), QStringLiteral("zip"), {"-q", "-r", "-6"}, fillMixed);
}

QString mixedAes256()
{
    // Made with 7z, since the usual zip tool has no AES. The password must match the one in the
    // AES benchmarks and in toolBench.
    return ensureArchive(QStringLiteral("aes256.zip"), QStringLiteral("7z"), {"a", "-tzip", "-mem=AES256", "-psecret"}, fillMixed);
}

// 10 000 files of 1 to 8 KiB in 20 folders.
QString manyFiles()
{
    return ensureArchive(QStringLiteral("many.zip"), QStringLiteral("zip"), {"-q", "-r", "-6"}, [](const QString &data) {
        // i / 500 spreads the files over folders d0 to d19. The sizes run from 1024 to 8191 bytes:
        // file 11 gets 1024 + 7799 % 7168 = 1655.
        for (int i = 0; i < 10000; ++i)
            writeFile(data + QStringLiteral("/d%1/f%2.txt").arg(i / 500).arg(i), 1024 + (i * 709) % 7168, quint32(i));
    });
}

// One text entry of 512 MiB.
QString oneTextEntry()
{
    return ensureArchive(QStringLiteral("text.zip"), QStringLiteral("zip"), {"-q", "-r", "-6"}, [](const QString &data) {
        QFile f(data + QStringLiteral("/text.log"));
        f.open(QIODevice::WriteOnly);
        // 32 blocks of 16 MiB, each with its own seed and written before the next is made, so the
        // full 512 MiB are never in memory.
        for (int i = 0; i < 32; ++i)
            f.write(textBytes(16 << 20, quint32(7000 + i)));
    });
}

// One entry of 1 GiB.
QString oneLargeEntry()
{
    return ensureArchive(QStringLiteral("large.zip"), QStringLiteral("zip"), {"-q", "-r", "-6"}, [](const QString &data) {
        // 64 blocks of 16 MiB with the seeds 1000 to 1063.
        writeFile(data + QStringLiteral("/large.bin"), qint64(1) << 30, 1000);
    });
}

// 40 entries of 256 KiB shrunk or imploded by the test writers.
QString legacyArchive(int method)
{
    // The numbers are the ZIP method codes: 1 is shrink, 6 is implode. Anything but 1 is packed as
    // implode, so pass only these two.
    const QString zip = benchDir() + (method == 1 ? QStringLiteral("/shrink.zip") : QStringLiteral("/implode.zip"));
    if (QFile::exists(zip))
        return zip;
    QDir().mkpath(benchDir());
    const ImplodeOptions options;
    QList<LegacyEntry> entries;
    for (int i = 0; i < 40; ++i) {
        LegacyEntry e;
        e.name = QStringLiteral("e%1.txt").arg(i);
        e.method = method;
        e.plain = mixedBytes(256 << 10, quint32(500 + i));
        e.packed = method == 1 ? ShrinkForTest(e.plain) : ImplodeForTest(e.plain, options);
        // An imploded entry records its window size and number of trees in the flags; a reader
        // cannot decode it without them. Shrink has no such choices.
        e.flags = method == 1 ? 0 : ImplodeFlags(options);
        entries.append(e);
    }
    WriteLegacyZip(zip, entries);
    return zip;
}

// Extracts everything (or only tests it); returns the bytes decoded.
qint64 extractAll(const QString &zipFile, const QString &destination, const QString &password, bool testOnly)
{
    // The two handlers only note a failure while UnZip() runs; the exception comes after it has
    // returned. Without it, an archive with bad or skipped entries would count as a fast run.
    TVCLUnZip zip;
    zip.SetZipName(platform::FromHostPath(zipFile));
    zip.SetDestDir(platform::FromHostPath(destination));
    zip.RecreateDirs = true;
    zip.DoAll = true;
    // The replace benchmarks depend on this, as they extract over files that are already there.
    zip.OverwriteMode = Always;
    zip.TestMode = testOnly;
    zip.Password = password;
    bool failed = false;
    zip.OnBadCRC = [&](TVCLUnZip *, quint32, quint32, int) { failed = true; };
    zip.OnSkippingFile = [&](TVCLUnZip *, TSkipReason, const QString &, int, bool &) { failed = true; };
    zip.UnZip();
    if (failed)
        throw std::runtime_error("an entry failed");
    return zip.TotalBytesDone();
}

// replace: every run extracts over the files of an earlier one.
void readerBench(benchmark::State &state, TZipInflateEngine engine, const QString &zipFile, const QString &password,
                 bool testOnly, bool replace = false)
{
    // Checked before anything global changes, so a build without this engine just shows the row as
    // skipped.
    if (!ZipInflateEngines().contains(engine)) {
        state.SkipWithError("this build has no such inflate engine");
        return;
    }
    // The engine is a setting of the whole process and not of one reader; the first engine of the
    // build is put back at the end.
    SetZipInflateEngine(engine);
    const QString out = benchDir() + QStringLiteral("/out-reader");
    QDir(out).removeRecursively();
    // One untimed extraction, so that the first timed round also finds files to replace, like the
    // later ones.
    if (replace)
        extractAll(zipFile, out, password, false);
    qint64 bytes = 0;
    for (auto _ : state) {
        // Removing the previous output can take as long as writing it, so it stays out of the
        // time.
        state.PauseTiming();
        if (!replace)
            QDir(out).removeRecursively();
        state.ResumeTiming();
        bytes += extractAll(zipFile, out, password, testOnly);
    }
    state.SetBytesProcessed(bytes);
    QDir(out).removeRecursively();
    SetZipInflateEngine(ZipInflateEngines().first());
}

// The outside tool's counterpart of readerBench. The tools run with the output folder as their
// working folder, so their arguments need no destination.
void toolBench(benchmark::State &state, const QString &zipFile, const QString &program, const QStringList &args,
               bool replace = false)
{
    const QString out = benchDir() + QStringLiteral("/out-tool");
    // The tools do not tell us how much they decoded, so our reader tests the archive once,
    // untimed, and its count serves for each round. The password is passed for every archive,
    // encrypted or not.
    const qint64 perRun = extractAll(zipFile, out, QStringLiteral("secret"), true);
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    if (replace)
        runTool(program, args, out);
    for (auto _ : state) {
        state.PauseTiming();
        if (!replace) {
            QDir(out).removeRecursively();
            QDir().mkpath(out);
        }
        state.ResumeTiming();
        // The time includes starting the process, which weighs more on the small archives.
        runTool(program, args, out);
    }
    state.SetBytesProcessed(perRun * state.iterations());
    QDir(out).removeRecursively();
}

} // namespace

constexpr TZipInflateEngine kIsaL = TZipInflateEngine::IsaL;
constexpr TZipInflateEngine kZlib = TZipInflateEngine::Zlib;

// The reader on both engines: BM_<what>_Reader_IsaL and BM_<what>_Reader_Zlib.
#define VARNOK_READER_BENCH(what, ...)                                                                            \
    static void BM_##what##_Reader_IsaL(benchmark::State &state) { readerBench(state, kIsaL, __VA_ARGS__); }     \
    static void BM_##what##_Reader_Zlib(benchmark::State &state) { readerBench(state, kZlib, __VA_ARGS__); }     \
    VARNOK_ZIP_BENCH(BM_##what##_Reader_IsaL);                                                                  \
    VARNOK_ZIP_BENCH(BM_##what##_Reader_Zlib)
// Variadic because the preprocessor splits a braced list at its commas; __VA_ARGS__ joins it
// again. The arguments are evaluated inside the benchmark function, so an archive is made when a
// benchmark that needs it runs, and a filtered run makes only its own. Naming the archive twice is
// cheap: the second call finds the file.
#define VARNOK_TOOL_BENCH(name, ...)                                                                              \
    static void name(benchmark::State &state) { toolBench(state, __VA_ARGS__); }                                 \
    VARNOK_ZIP_BENCH(name)
// May stand below the macros that use it, since those expand only at the rows that follow.
#define VARNOK_ZIP_BENCH(name) BENCHMARK(name)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()

// testing: decode and check without writing
VARNOK_READER_BENCH(Test_Text512MB, oneTextEntry(), {}, true);
VARNOK_TOOL_BENCH(BM_Test_Text512MB_UnzipT, oneTextEntry(), "unzip", {"-tqq", oneTextEntry()});
VARNOK_TOOL_BENCH(BM_Test_Text512MB_7zT, oneTextEntry(), "7z", {"t", oneTextEntry()});
VARNOK_READER_BENCH(Test_Mixed200MB, mixedDeflated(), {}, true);
VARNOK_TOOL_BENCH(BM_Test_Mixed200MB_UnzipT, mixedDeflated(), "unzip", {"-tqq", mixedDeflated()});
VARNOK_TOOL_BENCH(BM_Test_Mixed200MB_7zT, mixedDeflated(), "7z", {"t", mixedDeflated()});
VARNOK_READER_BENCH(Test_Aes256_200MB, mixedAes256(), "secret", true);
// AES is compared with 7z alone, because the usual unzip cannot decrypt it.
VARNOK_TOOL_BENCH(BM_Test_Aes256_200MB_7zT, mixedAes256(), "7z", {"t", "-psecret", mixedAes256()});
// 40 entries of 256 KiB make the 10 MiB of the name.
VARNOK_READER_BENCH(Test_Shrink10MB, legacyArchive(1), {}, true);
VARNOK_TOOL_BENCH(BM_Test_Shrink10MB_UnzipT, legacyArchive(1), "unzip", {"-tqq", legacyArchive(1)});
VARNOK_READER_BENCH(Test_Implode10MB, legacyArchive(6), {}, true);
VARNOK_TOOL_BENCH(BM_Test_Implode10MB_UnzipT, legacyArchive(6), "unzip", {"-tqq", legacyArchive(6)});
// extraction to disk
VARNOK_READER_BENCH(Extract_Text512MB, oneTextEntry(), {}, false);
// -o makes unzip overwrite without asking, as -y does for 7z below; a question would get no answer
// here.
VARNOK_TOOL_BENCH(BM_Extract_Text512MB_Unzip, oneTextEntry(), "unzip", {"-qq", "-o", oneTextEntry()});
VARNOK_TOOL_BENCH(BM_Extract_Text512MB_7zX, oneTextEntry(), "7z", {"x", "-y", oneTextEntry()});
// the floor: writing the same 512 MiB
VARNOK_TOOL_BENCH(BM_Extract_Text512MB_DdWrite, oneTextEntry(), "dd", {"if=/dev/zero", "of=dd.bin", "bs=1M", "count=512", "status=none"});
VARNOK_READER_BENCH(Extract_Mixed200MB, mixedDeflated(), {}, false);
VARNOK_TOOL_BENCH(BM_Extract_Mixed200MB_Unzip, mixedDeflated(), "unzip", {"-qq", "-o", mixedDeflated()});
VARNOK_TOOL_BENCH(BM_Extract_Mixed200MB_7zX, mixedDeflated(), "7z", {"x", "-y", mixedDeflated()});
VARNOK_READER_BENCH(Extract_10000Files, manyFiles(), {}, false);
VARNOK_TOOL_BENCH(BM_Extract_10000Files_Unzip, manyFiles(), "unzip", {"-qq", "-o", manyFiles()});
VARNOK_TOOL_BENCH(BM_Extract_10000Files_7zX, manyFiles(), "7z", {"x", "-y", manyFiles()});
// The last argument turns on replace; the false before it asks for a real extraction.
VARNOK_READER_BENCH(Replace_10000Files, manyFiles(), {}, false, true);
VARNOK_TOOL_BENCH(BM_Replace_10000Files_Unzip, manyFiles(), "unzip", {"-qq", "-o", manyFiles()}, true);
VARNOK_TOOL_BENCH(BM_Replace_10000Files_7zX, manyFiles(), "7z", {"x", "-y", manyFiles()}, true);
VARNOK_READER_BENCH(Extract_1GiBEntry, oneLargeEntry(), {}, false);
VARNOK_TOOL_BENCH(BM_Extract_1GiBEntry_Unzip, oneLargeEntry(), "unzip", {"-qq", "-o", oneLargeEntry()});
VARNOK_TOOL_BENCH(BM_Extract_1GiBEntry_7zX, oneLargeEntry(), "7z", {"x", "-y", oneLargeEntry()});
