// One entry's data path from any bytes, on each inflate engine: password check, decryption, stored,
// deflated, shrunk, reduced and imploded data, the size limit, CRC and the AES code.
#include "zip/ZipDataPath.h"
#include "zip/ZipErrors.h"
#include "zip/ZipInflate.h"
#include "zip/ZipStreams.h"

#include <cstddef>
#include <cstdint>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 8)
        return 0;
    // first 8 bytes: method, kind of encryption, announced sizes, the method's bits
    static const quint16 methods[] = {0, 8, 1, 6, 2, 3, 4, 5};
    TZipHeaderInfo h;
    h.compression_method = methods[data[0] & 7];
    const int crypt = data[1] % 4; // none, traditional, AES-128, AES-256
    h.general_purpose_bit_flag = quint16((crypt ? 1 : 0) | (data[7] & 6) | ((data[1] & 0x10) ? 8 : 0));
    h.uncompressed_size = quint32(data[2] | (data[3] << 8) | (data[4] << 16));
    h.crc32 = quint32(data[5] << 24);
    const QByteArray rest(reinterpret_cast<const char *>(data + 8), qsizetype(size - 8));
    h.compressed_size = quint32(rest.size()) - (data[6] & 3);
    if (crypt >= 2) {
        h.aes = TAesExtension{};
        h.aes->strength = crypt == 2 ? 1 : 3;
        h.aes->version = quint16(1 + (data[7] & 1));
    }
    // every inflate engine of the build reads the same input; where two
    // read it to its end, they agree on every byte and the CRC
    std::optional<std::pair<QByteArray, quint32>> first;
    for (const TZipInflateEngine engine : ZipInflateEngines()) {
        SetZipInflateEngine(engine);
        TMemoryStream stream(rest);
        TSingleFileSource source(stream);
        TZipEntryDecoder decoder(source, h);
        try {
            if (!decoder.CheckPassword({QByteArrayLiteral("pw"), QByteArrayLiteral("secret")}))
                return 0;
            TMemoryStream out;
            const auto r = decoder.Decode(&out);
            (void)decoder.Verify(r);
            const std::pair<QByteArray, quint32> decoded{out.Data(), r.crc};
            if (first && r.knownMethod && !r.decoderError && *first != decoded)
                __builtin_trap();
            if (r.knownMethod && !r.decoderError)
                first = decoded;
        } catch (const EVCLZipException &) {
        } catch (const EZLibError &) {
        }
    }
    return 0;
}
