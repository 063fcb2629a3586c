/*
 * Unpacks one archive entry and checks the outcome. Bytes run from the archive source through
 * TZipCompressedInput, which joins parts and decrypts in place, into the decoder of the entry's
 * method, and out through TZipOutput, which enforces the announced size and keeps the CRC. An
 * encrypted entry needs CheckPassword before Decode, as that takes the encryption header off the
 * front and installs the decryptor; Verify then judges the Result. The header, the data and the
 * AES code are all counted off the same remaining_, so they must be taken in archive order.
 */
#include "zip/ZipDataPath.h"
#include "zip/ZipAesKeys.h"
#include "zip/ZipErrors.h"
#include "zip/ZipInflate.h"
#include "zip/ZipLegacy.h"
#include "zip/ZipStreams.h"

#include <QHash>
#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <vector>

void TSingleFileSource::OpenNextPart()
{
    // readRaw asks IsMultiPart first and raises this same error itself, so a single file fails
    // alike on either way.
    throw EFatalUnzipError(ZipResString(zmPrematureEnd));
}

// ---------------------------------------------------------------- input

TZipCompressedInput::TZipCompressedInput(IZipArchiveSource &source, qint64 compressedSize)
    : source_(source), remaining_(compressedSize)
{
}

// Fills the whole buffer or throws; callers never see a short read.
void TZipCompressedInput::readRaw(uchar *buffer, qint64 count)
{
    // A negative result counts as no bytes, so it cannot move done backwards.
    qint64 done = std::max<qint64>(0, source_.Stream().Read(buffer, count));
    while (done < count) {
        if (!source_.IsMultiPart())
            throw EFatalUnzipError(ZipResString(zmPrematureEnd));
        // Data may be cut anywhere between parts: with 100 bytes wanted and 60 left here, the next
        // part supplies 40 at buffer + 60. A part that gives nothing leads on to the one after it,
        // until OpenNextPart throws.
        source_.OpenNextPart();
        done += std::max<qint64>(0, source_.Stream().Read(buffer + done, count - done));
    }
}

bool TZipCompressedInput::ReadFront(uchar *buffer, int count)
{
    // Tested before reading, so a refusal leaves the stream and remaining_ as they were. The bytes
    // are delivered as stored, without the decryptor.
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
    // remaining_ still includes the trailer; ReadBlock subtracts it. With 1000 bytes left and 10
    // reserved, 990 count as data.
    trailer_ = count;
    return true;
}

bool TZipCompressedInput::ReadTrailer(uchar *buffer)
{
    // data a decoder left unread still count for the authentication code
    uchar scratch[4096];
    // The decrypted bytes are thrown away; the pass only brings the decryptor's running HMAC to
    // the end of the data.
    while (remaining_ > trailer_) {
        const qint64 n = std::min<qint64>(sizeof scratch, remaining_ - trailer_);
        readRaw(scratch, n);
        if (decryptor_)
            decryptor_->decrypt_buff(scratch, n);
        remaining_ -= n;
    }
    if (trailer_ == 0)
        return false;
    // The code is stored in the clear and is not part of what it authenticates, so it skips the
    // decryptor.
    readRaw(buffer, trailer_);
    remaining_ -= trailer_;
    trailer_ = 0;
    return true;
}

qint64 TZipCompressedInput::ReadBlock(uchar *buffer, qint64 capacity)
{
    const qint64 available = remaining_ - trailer_;
    if (available <= 0)
        return 0;
    // Runs before the block is counted or read, so a cancel raised here falls between blocks.
    source_.YieldProcess();
    const qint64 n = std::min<qint64>(capacity, available);
    remaining_ -= n;
    readRaw(buffer, n);
    if (decryptor_)
        decryptor_->decrypt_buff(buffer, n);
    return n;
}

// ---------------------------------------------------------------- output

TZipOutput::TZipOutput(TStream *target, quint64 uncompressedSize)
    : target_(target), limit_(uncompressedSize), crc_(0)
{
}

void TZipOutput::Write(const uchar *data, qint64 count)
{
    if (count <= 0)
        return;
    // Checked before writing, so the target gets no part of an oversized block: with a limit of
    // 100 and 96 written, a block of 5 throws and none of it goes out.
    if (written_ + quint64(count) > limit_)
        throw EBiggerThanUncompressed(ZipResString(zmBiggerThanUncompressed));
    if (target_ && target_->Write(data, count) != count)
        throw ECantWriteUCF(ZipResString(zmCantWriteUCF));
    // Reached with a null target too, so test mode gets the same CRC and count as real unpacking.
    crc_ = ZipCrc32(crc_, data, size_t(count));
    written_ += quint64(count);
    if (OnBlockWritten)
        OnBlockWritten(count);
}

// ---------------------------------------------------------------- methods

namespace {

// Blocks of kZipBigBlockSize bytes kept on each thread for its next entry:
// fresh memory for every entry costs page faults and, when the heap shrinks
// back, a flush of the address caches of every processor the program runs on.
struct ZipBlockCache {
    // Two blocks cover kpInflate, which holds one for input and one for output at the same time.
    static constexpr size_t kKept = 2;
    std::vector<uchar *> free;
    ~ZipBlockCache()
    {
        for (uchar *p : free)
            delete[] p;
    }
};
// One cache per thread needs no lock. A block goes to the cache of the thread that releases it.
thread_local ZipBlockCache zipBlockCache;

// Deleter of ZipBlock. Blocks it keeps must have the full kZipBigBlockSize, because bigBlock hands
// them out again without knowing their size.
struct ZipBlockReturn {
    void operator()(uchar *p) const
    {
        if (zipBlockCache.free.size() < ZipBlockCache::kKept)
            zipBlockCache.free.push_back(p);
        else
            delete[] p;
    }
};
using ZipBlock = std::unique_ptr<uchar[], ZipBlockReturn>;

// A block for an entry of size bytes: its length is at most kZipBigBlockSize,
// no bigger than the entry needs (at least 4 KiB); not cleared, as every
// byte is written before use.
ZipBlock bigBlock(quint64 size, qint64 &length)
{
    // A size of 100 gives 4096, 10000 stays 10000, and 1 MiB gives 262144.
    length = qint64(std::clamp<quint64>(size, 4096, quint64(kZipBigBlockSize)));
    // Allocated at full size even when length is smaller, so that a later, larger entry can reuse
    // it.
    if (zipBlockCache.free.empty())
        return ZipBlock(new uchar[size_t(kZipBigBlockSize)]);
    uchar *p = zipBlockCache.free.back();
    zipBlockCache.free.pop_back();
    return ZipBlock(p);
}

} // namespace

void UnStore(TZipCompressedInput &input, TZipOutput &output)
{
    qint64 length = 0;
    const auto block = bigBlock(quint64(input.Remaining()), length);
    // ReadBlock returns 0 once only a reserved trailer is left, so the AES code never reaches the
    // output.
    while (const qint64 n = input.ReadBlock(block.get(), length))
        output.Write(block.get(), n);
}

void kpInflate(TZipCompressedInput &input, TZipOutput &output, quint64 uncompressedSize)
{
    const std::unique_ptr<TZipInflater> inflater = MakeZipInflater();
    qint64 inLength = 0, outLength = 0;
    const auto in = bigBlock(quint64(input.Remaining()), inLength);
    // one byte over the announced size, so that a longer stream shows in the first block
    const auto out = bigBlock(uncompressedSize + 1, outLength);
    const uchar *next = in.get();
    size_t inLeft = 0;
    bool inputEnded = false;
    for (;;) {
        // Refilled only when used up, because next points into the block that a refill overwrites.
        if (inLeft == 0 && !inputEnded) {
            next = in.get();
            inLeft = size_t(input.ReadBlock(in.get(), inLength));
            inputEnded = inLeft == 0;
        }
        uchar *to = out.get();
        size_t room = size_t(outLength);
        const TZipInflater::Status r = inflater->Inflate(next, inLeft, to, room);
        if (r == TZipInflater::kZipInflateBad)
            throw EZCompressionError(QStringLiteral("error"));
        // Inflate lowers room to the space left: 4096 offered and 1000 left means 3096 bytes came
        // out.
        const qint64 produced = outLength - qint64(room);
        // Written before the end is tested, as the call that reports the end can also deliver the
        // last bytes.
        output.Write(out.get(), produced);
        if (r == TZipInflater::kZipInflateEnd)
            return;
        // the data ended inside the stream: nothing more can come out
        if (inputEnded && inLeft == 0 && produced == 0)
            throw EZCompressionError(QStringLiteral("error"));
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
    // The header can be read from the stream only once; later calls test further passwords against
    // the copy in header_.
    if (headerState_ == HeaderUnread) {
        const int size = entry_.aes ? SALT_LENGTH(strength) + TZipAesCrypt::kVerifierSize : TZipTraditionalCrypt::kHeaderSize;
        header_.resize(size_t(size));
        // An unknown AES strength has salt length 0 and fails before anything is read. Strength 3
        // takes 16 + 2 bytes off the front and reserves 10 at the end.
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
            uchar derived[TZipAesCrypt::kMaxDerivedSize];
            // An overlong password skips the prefetched keys and goes to fcrypt_init, which
            // refuses it with -100.
            const bool ready = aesKeys_ && password.size() <= TZipAesCrypt::kMaxPasswordLength
                && aesKeys_->Take(entry_.RelativeOffset(), password, header_.data(), strength, derived);
            const int init = ready ? aes->fcrypt_init_derived(strength, derived, verifier)
                                   : aes->fcrypt_init(strength, password, header_.data(), verifier);
            // Wipes the key material from the stack on every outcome; a plain memset could be
            // optimised away.
            OPENSSL_cleanse(derived, sizeof derived);
            // Two bytes let about one wrong password in 65536 pass; only the authentication code
            // checked in Decode settles it.
            if (init == 0
                && std::memcmp(verifier, header_.data() + SALT_LENGTH(strength), TZipAesCrypt::kVerifierSize) == 0) {
                aes_ = std::move(aes);
                // input_ keeps a bare pointer, so the object stays owned by aes_ for as long as
                // data are read.
                input_.SetDecryptor(aes_.get());
                passwordForm_ = form;
                return true;
            }
        } else {
            // Made anew for each form, since CheckHeader moves the keys on past the header. Its
            // single check byte passes about one wrong password in 256.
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

bool TZipEntryDecoder::MethodSupported(quint16 method)
{
    // Must agree with the switch in Decode; 7 is the gap.
    return method <= 6 || method == 8;
}

QString TZipEntryDecoder::MethodText(quint16 method)
{
    static const QHash<quint16, const char *> names = {{9, "Deflate64"},  {12, "BZIP2"}, {14, "LZMA"},
                                                       {93, "Zstandard"}, {95, "XZ"},    {98, "PPMd"}};
    const QString number = QString::number(method);
    const auto it = names.constFind(method);
    return it == names.cend() ? number : number + QStringLiteral(" (") + QLatin1String(*it) + QLatin1Char(')');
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
        // Methods 2 to 5 become reduction factors 1 to 4.
        result.decoderError = Unreduce(input_, output, entry_.compression_method - 1, entry_.UncompressedSize())
            != kDecodeOk;
        break;
    case 6:
        result.decoderError = Explode(input_, output, entry_.general_purpose_bit_flag, entry_.CompressedSize(),
                                      entry_.UncompressedSize(), OnMessage)
            != kDecodeOk;
        break;
    case 8: kpInflate(input_, output, entry_.UncompressedSize()); break;
    // Returns with no data read, so crc and bytes stay 0 and Verify fails on knownMethod.
    default: result.knownMethod = false; return result;
    }
    if (aes_) {
        uchar stored[TZipAesCrypt::kMacSize], computed[TZipAesCrypt::kMacSize];
        // Must precede fcrypt_end: it feeds data the decoder left unread to the HMAC, which would
        // otherwise be closed too early.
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
    // Entries of AE-1 go on to the CRC as well, so they must pass both checks.
    if (entry_.aes && entry_.aes->version == 2)
        return true; // AE-2 stores no CRC; its code was checked
    return result.crc == entry_.crc32;
}

QString GetCompressMethodStr(int method)
{
    static const char *const names[] = {"STOR", "SHR", "RED1", "RED2", "RED3", "RED4", "IMP", "TOK", "DEF"};
    return method >= 0 && method <= 8 ? QString::fromLatin1(names[method]) : QString();
}
