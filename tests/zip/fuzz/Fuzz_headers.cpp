// Central and local headers, extra fields, data descriptors and the end
// record from any bytes.
#include "zip/ZipRecords.h"
#include "zip/ZipStreams.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    TMemoryStream whole(bytes);
    TEndCentral end;
    if (end.ReadFromStream(whole)) {
        (void)end.TotalEntries();
        (void)end.DirectoryOffset();
        end.ReadComment(whole);
    }
    // the descriptor search of the local-header scan
    TDataDescriptor descriptor;
    if (size > 1)
        (void)FindDataDescriptor(whole, qint64(data[1]) % qint64(size), descriptor);
    // walk headers from the start, the second half acting as a next part
    const qsizetype cut = size > 0 ? qsizetype(data[0]) * qsizetype(size) / 256 : 0;
    TMemoryStream first(bytes.left(cut)), second(bytes.mid(cut));
    TStream *cur = &first;
    for (int i = 0; i < 64; ++i) {
        TZipHeaderInfo h;
        const qint64 before = cur->Position();
        if (!h.ReadCentralFromStream(*cur, [&]() -> TStream * { return cur = &second; })) {
            if (!h.ReadLocalFromStream(*cur))
                cur->Seek(before + 1, soBeginning);
            if (cur->Position() >= cur->GetSize())
                break;
            continue;
        }
        (void)h.CompressedSize();
        (void)h.UncompressedSize();
        (void)h.RelativeOffset();
        (void)h.LacksZip64Value();
        (void)DosDateTimeToQDateTime(h.last_mod_file_date_time);
        cur->Seek(h.extra_field_length + h.file_comment_length, soCurrent);
    }
    return 0;
}
