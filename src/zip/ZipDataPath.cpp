#include "zip/ZipDataPath.h"
#include "zip/ZipErrors.h"
#include "zip/ZipLegacy.h"
#include "zip/ZipStreams.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

void TSingleFileSource::OpenNextPart()
{
    throw EFatalUnzipError(ZipResString(zmPrematureEnd));
}

// ---------------------------------------------------------------- input

TZipCompressedInput::TZipCompressedInput(IZipArchiveSource &source, qint64 compressedSize)
    : source_(source), remaining_(compressedSize)
{
}

void TZipCompressedInput::readRaw(uchar *buffer, qint64 count)
{
    qint64 done = std::max<qint64>(0, source_.Stream().Read(buffer, count));
    while (done < count) {
        if (!source_.IsMultiPart())
            throw EFatalUnzipError(ZipResString(zmPrematureEnd));
        source_.OpenNextPart();
        done += std::max<qint64>(0, source_.Stream().Read(buffer + done, count - done));
    }
}

bool TZipCompressedInput::ReadFront(uchar *buffer, int count)
{
    if (remaining_ < count)
        return false;
    readRaw(buffer, count);
    remaining_ -= count;
    return true;
}

bool TZipCompressedInput::ReserveTrailer(int count)
{
    if (remaining_ < count)
        return false;
    trailer_ = count;
    return true;
}

bool TZipCompressedInput::ReadTrailer(uchar *buffer)
{
    // data a decoder left unread still count for the authentication code
    uchar scratch[4096];
    while (remaining_ > trailer_) {
        const qint64 n = std::min<qint64>(sizeof scratch, remaining_ - trailer_);
        readRaw(scratch, n);
        if (decryptor_)
            decryptor_->decrypt_buff(scratch, n);
        remaining_ -= n;
    }
    if (trailer_ == 0)
        return false;
    readRaw(buffer, trailer_);
    remaining_ -= trailer_;
    trailer_ = 0;
    return true;
}

qint64 TZipCompressedInput::ReadBlock(uchar *buffer)
{
    const qint64 available = remaining_ - trailer_;
    if (available <= 0)
        return 0;
    source_.YieldProcess();
    const qint64 n = std::min<qint64>(kZipBlockSize, available);
    remaining_ -= n;
    readRaw(buffer, n);
    if (decryptor_)
        decryptor_->decrypt_buff(buffer, n);
    return n;
}

// ---------------------------------------------------------------- output

TZipOutput::TZipOutput(TStream *target, quint64 uncompressedSize)
    : target_(target), limit_(uncompressedSize), crc_(quint32(::crc32(0L, Z_NULL, 0)))
{
}

void TZipOutput::Write(const uchar *data, qint64 count)
{
    if (count <= 0)
        return;
    if (written_ + quint64(count) > limit_)
        throw EBiggerThanUncompressed(ZipResString(zmBiggerThanUncompressed));
    if (target_ && target_->Write(data, count) != count)
        throw ECantWriteUCF(ZipResString(zmCantWriteUCF));
    crc_ = quint32(::crc32_z(crc_, data, size_t(count)));
    written_ += quint64(count);
    if (OnBlockWritten)
        OnBlockWritten(count);
}

// ---------------------------------------------------------------- methods

void UnStore(TZipCompressedInput &input, TZipOutput &output)
{
    std::vector<uchar> block(kZipBlockSize);
    while (const qint64 n = input.ReadBlock(block.data()))
        output.Write(block.data(), n);
}

void kpInflate(TZipCompressedInput &input, TZipOutput &output)
{
    z_stream zs{};
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
        throw EZDecompressionError(QStringLiteral("error"));
    struct Release {
        z_stream &z;
        ~Release() { inflateEnd(&z); }
    } release{zs};
    std::vector<uchar> in(kZipBlockSize), out(kZipBlockSize);
    zs.next_out = out.data();
    zs.avail_out = kZipBlockSize;
    for (;;) {
        if (zs.avail_in == 0) {
            zs.next_in = in.data();
            zs.avail_in = uInt(input.ReadBlock(in.data()));
        }
        const int r = inflate(&zs, Z_NO_FLUSH);
        if (r < 0 || r == Z_NEED_DICT)
            throw EZCompressionError(QStringLiteral("error"));
        if (zs.avail_out == 0 || r == Z_STREAM_END) {
            output.Write(out.data(), kZipBlockSize - qint64(zs.avail_out));
            zs.next_out = out.data();
            zs.avail_out = kZipBlockSize;
        }
        if (r == Z_STREAM_END)
            return;
    }
}

// ---------------------------------------------------------------- one entry

TZipEntryDecoder::TZipEntryDecoder(IZipArchiveSource &source, const TZipHeaderInfo &entry)
    : source_(source), entry_(entry), input_(source, qint64(std::min<quint64>(entry.CompressedSize(), quint64(INT64_MAX))))
{
}

TZipEntryDecoder::~TZipEntryDecoder() = default;

bool TZipEntryDecoder::CheckPassword(const QList<QByteArray> &passwordForms, int from)
{
    if (!entry_.IsEncrypted())
        return true;
    const int strength = entry_.aes ? entry_.aes->strength : 0;
    if (headerState_ == HeaderUnread) {
        const int size = entry_.aes ? SALT_LENGTH(strength) + TZipAesCrypt::kVerifierSize : TZipTraditionalCrypt::kHeaderSize;
        header_.resize(size_t(size));
        const bool ok = (!entry_.aes || SALT_LENGTH(strength) > 0) && input_.ReadFront(header_.data(), size)
            && (!entry_.aes || input_.ReserveTrailer(TZipAesCrypt::kMacSize));
        headerState_ = ok ? HeaderOk : HeaderShort;
    }
    if (headerState_ != HeaderOk)
        return false;
    for (int form = std::max(0, from); form < passwordForms.size(); ++form) {
        const QByteArray &password = passwordForms.at(form);
        if (password.isEmpty())
            continue; // an empty password opens no entry
        if (entry_.aes) {
            auto aes = std::make_unique<TZipAesCrypt>();
            uchar verifier[TZipAesCrypt::kVerifierSize];
            if (aes->fcrypt_init(strength, password, header_.data(), verifier) == 0
                && std::memcmp(verifier, header_.data() + SALT_LENGTH(strength), TZipAesCrypt::kVerifierSize) == 0) {
                aes_ = std::move(aes);
                input_.SetDecryptor(aes_.get());
                passwordForm_ = form;
                return true;
            }
        } else {
            auto keys = std::make_unique<TZipTraditionalCrypt>();
            const uchar check = TraditionalCheckByte(entry_.general_purpose_bit_flag, entry_.last_mod_file_date_time,
                                                     entry_.crc32);
            if (keys->CheckHeader(password, header_.data(), check)) {
                traditional_ = std::move(keys);
                input_.SetDecryptor(traditional_.get());
                passwordForm_ = form;
                return true;
            }
        }
    }
    return false;
}

TZipEntryDecoder::Result TZipEntryDecoder::Decode(TStream *target, const std::function<void(qint64)> &onBlock)
{
    Result result;
    if (entry_.IsEncrypted() && !aes_ && !traditional_)
        result.authenticated = false; // no password was checked: the data cannot be read
    TZipOutput output(target, entry_.UncompressedSize());
    output.OnBlockWritten = onBlock;
    switch (entry_.compression_method) {
    case 0: UnStore(input_, output); break;
    case 1: result.decoderError = Unshrink(input_, output, entry_.UncompressedSize()) != kDecodeOk; break;
    case 2:
    case 3:
    case 4:
    case 5:
        result.decoderError = Unreduce(input_, output, entry_.compression_method - 1, entry_.UncompressedSize())
            != kDecodeOk;
        break;
    case 6:
        result.decoderError = Explode(input_, output, entry_.general_purpose_bit_flag, entry_.CompressedSize(),
                                      entry_.UncompressedSize(), OnMessage)
            != kDecodeOk;
        break;
    case 8: kpInflate(input_, output); break;
    default: result.knownMethod = false; return result;
    }
    if (aes_) {
        uchar stored[TZipAesCrypt::kMacSize], computed[TZipAesCrypt::kMacSize];
        const bool read = input_.ReadTrailer(stored);
        aes_->fcrypt_end(computed);
        result.authenticated = read && std::memcmp(stored, computed, TZipAesCrypt::kMacSize) == 0;
    }
    result.crc = output.Crc();
    result.bytes = output.BytesWritten();
    return result;
}

bool TZipEntryDecoder::Verify(const Result &result) const
{
    if (!result.knownMethod || !result.authenticated || result.decoderError)
        return false;
    if (entry_.aes && entry_.aes->version == 2)
        return true; // AE-2 stores no CRC; its code was checked
    return result.crc == entry_.crc32;
}

QString GetCompressMethodStr(int method)
{
    static const char *const names[] = {"STOR", "SHR", "RED1", "RED2", "RED3", "RED4", "IMP", "TOK", "DEF"};
    return method >= 0 && method <= 8 ? QString::fromLatin1(names[method]) : QString();
}
