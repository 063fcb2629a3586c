// FTP listings from any bytes: the three parsers take every line list
// without a crash, and every entry they give has a listable name, a known
// type and a size that is not negative.
#include "remote/FTPListParsers.h"

#include <QStringDecoder>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
void check(const QList<TNetRec> &files)
{
    for (const TNetRec &rec : files) {
        if (rec.ObjectType == 0 || (rec.ObjectType > 4 && rec.ObjectType != 255) || rec.OriginalLine.isEmpty() ||
            rec.Size < 0)
            std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList lines = text.split(QLatin1Char('\n'));
    const TDateTime now = EncodeDateTime(2027, 1, 10, 12, 0);
    int probes = 0;
    const FTPLinkProbe probe = [&probes](const QString &) { return ++probes % 2 == 0; };
    check(ParseUnixListing(lines, now, QStringLiteral("/d"), probe));
    check(ParseMlsdListing(lines, now, QStringLiteral("/d"), probe));
    check(ParseMsDosListing(lines));
    (void)ChooseListingStyle(text, lines);
    return 0;
}
