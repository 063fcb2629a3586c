// Extraction through the 7-Zip binding next to the "7z x" tool, on the same
// archives of about 200 MB made at start: solid (one block) and not solid.
// Both use the same installed library; both write every item to a file.
#include "support/SevenZipArchives.h"
#include "foundation/diagnostics/InstallSettings.h"
#include "restore/SevenZipInArchive.h"
#include "restore/SevenZipStream.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>

namespace {

// Times the unpacking of two 7z archives in three ways: by the external tool, by one ExtractAll
// call, and by one ExtractItem call per item. The first use of Data() builds both archives from
// the same generated files; it falls into the paused part of Measure, so the build is not timed.
// Measure empties the shared output folder before each pass, and the cases supply only the
// extraction step. Opening the archive or starting the tool is part of the measured time.
constexpr int kFiles = 40;
constexpr qsizetype kFileSize = 5 * 1024 * 1024;

struct BenchData {
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/varnok-7z-bench-XXXXXX")};
    qint64 bytes = 0;
    QString archive(const char *kind) const { return dir.filePath(QString::fromLatin1(kind) + QStringLiteral(".7z")); }
    QString out() const { return dir.filePath(QStringLiteral("out")); }
};

// Half of the files do not compress, half are text.
BenchData &Data()
{
    static BenchData *data = [] {
        auto *d = new BenchData;
        QList<TreeEntry> tree;
        for (int i = 0; i < kFiles; ++i) {
            QByteArray content;
            if (i % 2 == 0) {
                content = PseudoRandom(kFileSize, quint32(i));
            } else {
                content.reserve(kFileSize);
                for (int line = 0; content.size() < kFileSize; ++line)
                    content += "record " + QByteArray::number(line * 7919 % 100003) + ";value=" + QByteArray::number(i) + "\n";
                // The last record may run past the end; the cut keeps the file at exactly 5242880
                // bytes.
                content.truncate(kFileSize);
            }
            tree.append({QStringLiteral("file%1.dat").arg(i, 2, 10, QLatin1Char('0')), false, content});
            d->bytes += content.size();
        }
        const QString src = d->dir.filePath(QStringLiteral("src"));
        WriteTree(src, tree);
        for (const auto &[kind, solid] : {std::pair{"solid", "-ms=on"}, std::pair{"plain", "-ms=off"}}) {
            const QString error = Run7z({QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-mmt=3"),
                                         QString::fromLatin1(solid), d->archive(kind), QStringLiteral(".")},
                                        src);
            if (!error.isEmpty()) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                std::exit(1);
            }
        }
        return d;
    }();
    return *data;
}

QString OutputFile(quint32 index) { return Data().out() + QStringLiteral("/item") + QString::number(index); }

// Times one extraction per iteration into an emptied output folder.
template <class F>
void Measure(benchmark::State &state, F &&extract)
{
    for (auto _ : state) {
        state.PauseTiming();
        QDir(Data().out()).removeRecursively();
        // QFile creates no missing folders, so this one must be back before extract() opens files
        // in it.
        QDir().mkpath(Data().out());
        state.ResumeTiming();
        extract();
    }
    // The rate counts unpacked data, 40 * 5 MiB = 209715200 bytes per pass, not the bytes read
    // from the archive.
    state.SetBytesProcessed(state.iterations() * Data().bytes);
}

TComPtr<I7zInArchive> OpenArchive(const char *kind)
{
    TComPtr<I7zInArchive> a = CreateInArchive(sevenzip::CLSID_CFormat7z, SevenZipLibraryPath());
    a->OpenFile(Data().archive(kind));
    return a;
}

void BM_7zTool(benchmark::State &state, const char *kind)
{
    Measure(state, [&] {
        const QString error = Run7z({QStringLiteral("x"), QStringLiteral("-bd"), QStringLiteral("-y"),
                                     QStringLiteral("-o") + Data().out(), Data().archive(kind)},
                                    Data().dir.path());
        if (!error.isEmpty())
            state.SkipWithError(qPrintable(error));
    });
}

// All items in one call, each into its own file.
void BM_BindingExtractAll(benchmark::State &state, const char *kind)
{
    Measure(state, [&] {
        // The temporary pointer lives to the end of this statement, so the archive stays
        // referenced during the whole call.
        OpenArchive(kind)->ExtractAll(false, [](quint32 index) {
            // Nothing here deletes the file: soOwned leaves that to the stream.
            auto *file = new QFile(OutputFile(index));
            file->open(QIODevice::WriteOnly);
            return TComPtr<sevenzip::ISequentialOutStream>(new T7zStream(file, soOwned));
        });
    });
}

// One ExtractItem call per item, as the restore does it.
void BM_BindingExtractItemEach(benchmark::State &state, const char *kind)
{
    Measure(state, [&] {
        TComPtr<I7zInArchive> a = OpenArchive(kind);
        // If each call decodes a solid block from its start, the 40 items cost 1 + 2 + ... + 40 =
        // 820 file decodes instead of 40. The solid case of this function runs a single iteration.
        for (quint32 i = 0; i < a->GetNumberOfItems(); ++i) {
            QFile file(OutputFile(i));
            file.open(QIODevice::WriteOnly);
            a->ExtractItem(i, &file, false);
        }
    });
}

} // namespace

// Real time is used because the tool works in a child process, whose CPU time is not counted as
// the benchmark's own.
BENCHMARK_CAPTURE(BM_7zTool, solid, "solid")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_BindingExtractAll, solid, "solid")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_BindingExtractItemEach, solid, "solid")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_7zTool, plain, "plain")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_BindingExtractAll, plain, "plain")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_BindingExtractItemEach, plain, "plain")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
