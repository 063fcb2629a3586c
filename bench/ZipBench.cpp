// Decoding speed of the ZIP reader on a 200 MB archive of mixed data, next
// to unzip and 7z testing the same archives. The archives are made on the
// first run in the temporary folder and kept for later runs.
#include "zip/ZipDataPath.h"
#include "zip/ZipRecords.h"
#include "zip/ZipStreams.h"

#include "platform/DriveTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>
#include <stdexcept>

namespace {

QString benchDir()
{
    return QDir::tempPath() + QStringLiteral("/varnok-zip-bench");
}

void runTool(const QString &program, const QStringList &args, const QString &folder = QString())
{
    QProcess p;
    p.setWorkingDirectory(folder.isEmpty() ? benchDir() : folder);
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
    QRandomGenerator rng(seed);
    static const char *const words[] = {"backup ", "archive ", "folder ", "copy ", "schedule\r\n", "2026-03-05 "};
    QByteArray b;
    b.reserve(size);
    while (b.size() < size) {
        if (rng.bounded(3) == 0) {
            for (int i = 0; i < 16; ++i) {
                const quint32 r = rng.generate();
                b.append(reinterpret_cast<const char *>(&r), 4);
            }
        } else {
            b.append(words[rng.bounded(6)]);
        }
    }
    b.resize(size);
    return b;
}

// 200 MB: four files of 20 MB, 100 of 1 MB, 2000 of 10 KiB.
QString ensureMixedArchives()
{
    const QString dir = benchDir();
    if (QFile::exists(dir + QStringLiteral("/aes256.zip")))
        return dir;
    QDir(dir).removeRecursively();
    QDir().mkpath(dir + QStringLiteral("/data/small"));
    const auto write = [&](const QString &name, qint64 size, quint32 seed) {
        QFile f(dir + QStringLiteral("/data/") + name);
        f.open(QIODevice::WriteOnly);
        f.write(mixedBytes(size, seed));
    };
    quint32 seed = 1;
    for (int i = 0; i < 4; ++i)
        write(QStringLiteral("big%1.bin").arg(i), 20 << 20, seed++);
    for (int i = 0; i < 100; ++i)
        write(QStringLiteral("mid%1.dat").arg(i), 1 << 20, seed++);
    for (int i = 0; i < 2000; ++i)
        write(QStringLiteral("small/s%1.txt").arg(i), 10240, seed++);
    runTool(QStringLiteral("zip"), {"-q", "-r", "-6", dir + "/deflate.zip", "."}, dir + "/data");
    runTool(QStringLiteral("7z"), {"a", "-tzip", "-mem=AES256", "-psecret", dir + "/aes256.zip", "."}, dir + "/data");
    return dir;
}

// Decodes every entry without writing it; returns the bytes decoded.
qint64 decodeAll(const QString &zipFile, const QByteArray &password)
{
    auto s = TLFNFileStream::CreateFile(platform::FromHostPath(zipFile), 8192, false, fmOpenReadShareDenyWrite);
    TEndCentral end;
    if (!end.ReadFromStream(*s))
        throw std::runtime_error("no end record");
    std::vector<TZipHeaderInfo> entries;
    s->Seek(qint64(end.DirectoryOffset()), soBeginning);
    for (quint64 i = 0; i < end.TotalEntries(); ++i) {
        TZipHeaderInfo h;
        if (!h.ReadCentralFromStream(*s))
            throw std::runtime_error("bad central header");
        s->Seek(h.extra_field_length + h.file_comment_length, soCurrent);
        entries.push_back(h);
    }
    qint64 total = 0;
    TSingleFileSource source(*s);
    for (const TZipHeaderInfo &h : entries) {
        uchar local[kLocalHeaderSize];
        s->Seek(qint64(h.RelativeOffset()), soBeginning);
        s->Read(local, kLocalHeaderSize);
        s->Seek(GetLE16(local + 26) + GetLE16(local + 28), soCurrent);
        TZipEntryDecoder decoder(source, h);
        if (!decoder.CheckPassword({password}))
            throw std::runtime_error("password refused");
        const auto r = decoder.Decode(nullptr);
        if (!decoder.Verify(r))
            throw std::runtime_error("entry failed its check");
        total += qint64(r.bytes);
    }
    return total;
}

void decodeBench(benchmark::State &state, const char *archive, const QByteArray &password)
{
    const QString zip = ensureMixedArchives() + QLatin1Char('/') + QLatin1String(archive);
    qint64 bytes = 0;
    for (auto _ : state)
        bytes += decodeAll(zip, password);
    state.SetBytesProcessed(bytes);
}

void toolBench(benchmark::State &state, const QString &program, const QStringList &args)
{
    const QString dir = ensureMixedArchives();
    const qint64 perRun = decodeAll(dir + QStringLiteral("/deflate.zip"), {}); // the same content in both archives
    for (auto _ : state)
        runTool(program, args);
    state.SetBytesProcessed(perRun * state.iterations());
}

} // namespace

static void BM_Reader_Deflate(benchmark::State &state) { decodeBench(state, "deflate.zip", {}); }
static void BM_Reader_Aes256(benchmark::State &state) { decodeBench(state, "aes256.zip", "secret"); }
static void BM_UnzipT_Deflate(benchmark::State &state) { toolBench(state, "unzip", {"-tqq", "deflate.zip"}); }
static void BM_7zT_Deflate(benchmark::State &state) { toolBench(state, "7z", {"t", "-mmt=1", "deflate.zip"}); }
static void BM_7zT_Aes256(benchmark::State &state) { toolBench(state, "7z", {"t", "-mmt=1", "-psecret", "aes256.zip"}); }
BENCHMARK(BM_Reader_Deflate)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_UnzipT_Deflate)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_7zT_Deflate)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Reader_Aes256)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_7zT_Aes256)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
