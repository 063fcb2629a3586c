/*
 * Decodes ZIP headers and end-of-archive records from little-endian bytes into fields, and finds
 * the data descriptor behind entry data. The header readers check the signature, take the fixed
 * fields, then the name, then the extra field, whose meaning depends on the fields before it. The
 * accessor methods leave the narrow fields alone and answer with a ZIP64 value where one replaces
 * them. Checks for central, local and end records share g_signatures, so setZipSignatures() must
 * run before any reading that needs other values.
 */
#include "zip/ZipRecords.h"
#include "zip/ZipCodePages.h"
#include "zip/ZipStreams.h"

#include <QDate>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

namespace {

TZipSignatures g_signatures;
constexpr quint32 kAllOnes = 0xFFFFFFFFu;

enum ExtraTag : quint16 { tagZip64 = 0x0001, tagUnicodePath = 0x7075, tagAes = 0x9901 };

} // namespace

void setZipSignatures(quint32 central, quint32 local, quint32 end)
{
    const TZipSignatures standard;
    g_signatures.central = central ? central : standard.central;
    g_signatures.local = local ? local : standard.local;
    g_signatures.end = end ? end : standard.end;
}

const TZipSignatures &ZipSignatures()
{
    return g_signatures;
}

// ---------------------------------------------------------------- TZipHeaderInfo

quint64 TZipHeaderInfo::CompressedSize() const
{
    // The ZIP64 value counts only when the 32-bit field is all ones and the extra field really
    // carried it. Otherwise the stored field is returned, even if it is 0xFFFFFFFF;
    // LacksZip64Value() reveals that case.
    return compressed_size == kAllOnes && zip64 && zip64->hasCompressed ? zip64->compressed_size : compressed_size;
}

quint64 TZipHeaderInfo::UncompressedSize() const
{
    return uncompressed_size == kAllOnes && zip64 && zip64->hasUncompressed ? zip64->uncompressed_size
                                                                            : uncompressed_size;
}

quint64 TZipHeaderInfo::RelativeOffset() const
{
    return relative_offset == kAllOnes && zip64 && zip64->hasOffset ? zip64->relative_offset : relative_offset;
}

quint32 TZipHeaderInfo::DiskNumberStart() const
{
    return disk_number_start == 0xFFFF && zip64 && zip64->hasDisk ? zip64->disk_number_start : disk_number_start;
}

bool TZipHeaderInfo::LacksZip64Value() const
{
    const auto lacks = [this](bool allOnes, bool TZip64Extension::*has) { return allOnes && !(zip64 && (*zip64).*has); };
    return lacks(compressed_size == kAllOnes, &TZip64Extension::hasCompressed)
        || lacks(uncompressed_size == kAllOnes, &TZip64Extension::hasUncompressed)
        || lacks(relative_offset == kAllOnes, &TZip64Extension::hasOffset)
        || lacks(disk_number_start == 0xFFFF, &TZip64Extension::hasDisk);
}

void TZipHeaderInfo::setPath(QString path)
{
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // Without a separator cut is -1, so directory is empty and filename is the whole path.
    // "a/b/c.txt" gives "a\b\" and "c.txt"; "a/" gives "a\" and an empty filename.
    const int cut = path.lastIndexOf(QLatin1Char('\\'));
    directory = path.left(cut + 1);
    filename = path.mid(cut + 1);
}

void TZipHeaderInfo::takeName(const QByteArray &raw)
{
    // UTF-8 is chosen by flag bit 11, by oemNever, or by a high byte of version_made_by with bits
    // 0, 1 and 3 set. ReadLocalFromStream() zeroes version_made_by first, so the last test cannot
    // hold there.
    const bool utf8 = (general_purpose_bit_flag & 0x0800) || OEMConvert == oemNever
        || ((version_made_by >> 8) & 0x0B) == 0x0B;
    setPath(utf8 ? QString::fromUtf8(raw) : TZipCodePages::Current().DecodeOemName(raw));
}

void TZipHeaderInfo::applyAesMethod(quint16 storedMethod)
{
    // Method 99 marks WinZip AES, whose extra block names the real compression method. This must
    // run after ParseExtraField(), and it replaces the 99 in compression_method.
    if (storedMethod != 99)
        return;
    if (!aes)
        aes = TAesExtension{};
    switch (aes->strength) {
    case 1: EncryptionStrength = esAES128; break;
    case 2: EncryptionStrength = esAES192; break;
    case 3: EncryptionStrength = esAES256; break;
    default: EncryptionStrength = esPKStandard; break;
    }
    compression_method = aes->method;
}

void TZipHeaderInfo::ParseExtraField(const QByteArray &extra)
{
    const uchar *p = reinterpret_cast<const uchar *>(extra.constData());
    const qint64 len = extra.size();
    qint64 pos = 0;
    // Each block is a 2-byte tag, a 2-byte size and then the data. Fewer than four bytes left
    // cannot hold another block head and are ignored.
    while (pos + 4 <= len) {
        const quint16 tag = GetLE16(p + pos);
        const quint16 size = GetLE16(p + pos + 2);
        pos += 4;
        if (size > len - pos)
            break; // a block that runs past the field: the rest is not trusted
        const uchar *d = p + pos;
        switch (tag) {
        case tagZip64: {
            TZip64Extension z = zip64.value_or(TZip64Extension{});
            int at = 0;
            const auto take64 = [&](bool wanted, quint64 &value, bool &has) {
                if (wanted && at + 8 <= size) {
                    value = GetLE64(d + at);
                    has = true;
                    at += 8;
                }
            };
            // The block has no markers for its values: it holds those whose header field is all
            // ones, in this fixed order. The header fields must therefore be set beforehand, and
            // these calls must not be reordered. With an ordinary uncompressed_size and an
            // all-ones compressed_size, the first eight bytes are the compressed size and at goes
            // from 0 to 8.
            take64(uncompressed_size == kAllOnes, z.uncompressed_size, z.hasUncompressed);
            take64(compressed_size == kAllOnes, z.compressed_size, z.hasCompressed);
            take64(relative_offset == kAllOnes, z.relative_offset, z.hasOffset);
            if (disk_number_start == 0xFFFF && at + 4 <= size) {
                z.disk_number_start = GetLE32(d + at);
                z.hasDisk = true;
            }
            zip64 = z;
            break;
        }
        case tagUnicodePath:
            // A version byte and a 4-byte CRC precede the UTF-8 name, so a block with a name has
            // at least 6 bytes. Its path replaces the one takeName() set.
            if (size > 5) {
                unicodePath = TUnicodePathExtension{d[0], GetLE32(d + 1)};
                setPath(QString::fromUtf8(reinterpret_cast<const char *>(d + 5), size - 5));
            }
            break;
        case tagAes:
            if (size >= 7) {
                TAesExtension a;
                a.tag = tag;
                a.size = size;
                a.version = GetLE16(d);
                a.vendor = QByteArray(reinterpret_cast<const char *>(d + 2), 2);
                a.strength = d[4];
                a.method = GetLE16(d + 5);
                aes = a;
            }
            break;
        default: break;
        }
        pos += size;
    }
}

bool TZipHeaderInfo::ReadCentralFromStream(TStream &stream, const std::function<TStream *()> &nextPart)
{
    const qint64 start = stream.Position();
    uchar h[kCentralHeaderSize];
    TStream *cur = &stream;
    qint64 got = std::max<qint64>(0, cur->Read(h, kCentralHeaderSize));
    if (got < kCentralHeaderSize && nextPart) {
        const quint32 sig = ZipSignatures().central;
        const uchar sigBytes[4] = {uchar(sig), uchar(sig >> 8), uchar(sig >> 16), uchar(sig >> 24)};
        // Goes on to the next part only if the bytes received could begin a central header. With
        // got = 2 just two signature bytes are compared; with got = 0 none are, and the next part
        // is opened.
        if (std::equal(h, h + std::min<qint64>(got, 4), sigBytes)) {
            cur = nextPart();
            if (!cur)
                return false;
            got += std::max<qint64>(0, cur->Read(h + got, kCentralHeaderSize - got));
        }
    }
    if (got < kCentralHeaderSize || GetLE32(h) != ZipSignatures().central) {
        if (cur == &stream)
            stream.Seek(start, soBeginning);
        return false;
    }
    version_made_by = GetLE16(h + 4);
    // The 24 bytes from version_needed_to_extract to filename_length have the same layout in both
    // headers. Here version_made_by precedes them, hence offset 6 instead of the local header's 4.
    takeCommonFields(h + 6);
    extra_field_length = GetLE16(h + 30);
    file_comment_length = GetLE16(h + 32);
    disk_number_start = GetLE16(h + 34);
    internal_file_attributes = GetLE16(h + 36);
    external_file_attributes = GetLE32(h + 38);
    relative_offset = GetLE32(h + 42);
    central_offset = start;
    if (!readNameAndExtra(*cur, extra_field_length, &centralExtraPosition)) {
        if (cur == &stream)
            stream.Seek(start, soBeginning);
        return false;
    }
    return true;
}

bool TZipHeaderInfo::ReadLocalFromStream(TStream &stream)
{
    const qint64 start = stream.Position();
    uchar h[kLocalHeaderSize];
    if (!stream.ReadExact(h, kLocalHeaderSize) || GetLE32(h) != ZipSignatures().local) {
        stream.Seek(start, soBeginning);
        return false;
    }
    // The local header lacks this field and the central ones zeroed below. Clearing them removes
    // what an earlier read into the same object left.
    version_made_by = 0;
    takeCommonFields(h + 4);
    local_extra_field_length = GetLE16(h + 28);
    extra_field_length = 0;
    file_comment_length = 0;
    disk_number_start = 0;
    internal_file_attributes = 0;
    external_file_attributes = 0;
    // The header's own position serves as the offset. From 0xFFFFFFFF on it is all ones, and the
    // 64-bit value is filled in only after readNameAndExtra(), which resets zip64.
    relative_offset = quint32(std::min<qint64>(start, kAllOnes));
    if (!readNameAndExtra(stream, local_extra_field_length, nullptr)) {
        stream.Seek(start, soBeginning);
        return false;
    }
    if (relative_offset == kAllOnes) { // the offset only fits a ZIP64 field
        zip64 = zip64.value_or(TZip64Extension{});
        zip64->relative_offset = quint64(start);
        zip64->hasOffset = true;
    }
    return true;
}

void TZipHeaderInfo::takeCommonFields(const uchar *p)
{
    version_needed_to_extract = GetLE16(p);
    general_purpose_bit_flag = GetLE16(p + 2);
    compression_method = GetLE16(p + 4);
    last_mod_file_date_time = GoodTimeStamp(GetLE32(p + 6));
    crc32 = GetLE32(p + 10);
    compressed_size = GetLE32(p + 14);
    uncompressed_size = GetLE32(p + 18);
    filename_length = GetLE16(p + 22);
}

bool TZipHeaderInfo::readNameAndExtra(TStream &stream, quint16 extraLength, qint64 *extraPosition)
{
    QByteArray name(filename_length, Qt::Uninitialized);
    if (!stream.ReadExact(name.data(), filename_length))
        return false;
    // The name is set first so that a Unicode path block can override it. The resets drop the
    // extensions of an earlier read, which would otherwise survive when this header has no such
    // block.
    takeName(name);
    zip64.reset();
    aes.reset();
    unicodePath.reset();
    EncryptionStrength = esPKStandard;
    if (extraLength > 0) {
        const qint64 afterName = stream.Position();
        if (extraPosition)
            *extraPosition = afterName;
        QByteArray extra(extraLength, Qt::Uninitialized);
        // A short read is no failure: the buffer shrinks to the bytes received, and
        // ParseExtraField() takes the blocks that are whole.
        extra.resize(std::max<qint64>(0, stream.Read(extra.data(), extraLength)));
        ParseExtraField(extra);
        stream.Seek(afterName, soBeginning);
    }
    applyAesMethod(compression_method);
    return true;
}

// ---------------------------------------------------------------- TEndCentral

quint32 TEndCentral::ThisDisk() const
{
    // The ZIP64 record answers only for a field that is all ones; without that record 0xFFFF
    // itself is returned. The accessors below follow the same rule.
    return number_this_disk == 0xFFFF && zip64End ? zip64End->this_disk : number_this_disk;
}

quint32 TEndCentral::StartDisk() const
{
    return number_disk_with_start_of_central == 0xFFFF && zip64End ? zip64End->start_disk
                                                                   : number_disk_with_start_of_central;
}

quint64 TEndCentral::EntriesThisDisk() const
{
    return total_entries_central_dir_on_this_disk == 0xFFFF && zip64End ? zip64End->entries_this_disk
                                                                         : total_entries_central_dir_on_this_disk;
}

quint64 TEndCentral::TotalEntries() const
{
    return total_entries_central_dir == 0xFFFF && zip64End ? zip64End->total_entries : total_entries_central_dir;
}

quint64 TEndCentral::DirectorySize() const
{
    return size_central_directory == kAllOnes && zip64End ? zip64End->directory_size : size_central_directory;
}

quint64 TEndCentral::DirectoryOffset() const
{
    return offset_central_directory == kAllOnes && zip64End ? zip64End->directory_offset : offset_central_directory;
}

bool TEndCentral::ReadFromStream(TStream &stream)
{
    *this = TEndCentral{};
    const qint64 size = stream.GetSize();
    if (size == 0)
        return true;
    if (size < kEndRecordSize)
        return false;
    const qint64 span = std::min<qint64>(kEndSearchSpan, size);
    const qint64 base = size - span;
    std::vector<uchar> tail(static_cast<size_t>(span));
    stream.Seek(base, soBeginning);
    if (!stream.ReadExact(tail.data(), span))
        return false;
    const quint32 sig = ZipSignatures().end;
    qint64 hit = -1;
    // Runs backwards so that the signature nearest the end wins, starting where a whole 22-byte
    // record still fits. In a 100-byte archive with an 8-byte comment, i starts at 78 and stops at
    // 70, which makes ZipCommentPos 92.
    for (qint64 i = span - kEndRecordSize; i >= 0; --i) {
        if (tail[size_t(i)] == uchar(sig) && GetLE32(&tail[size_t(i)]) == sig) {
            hit = i;
            break;
        }
    }
    if (hit < 0)
        return false;
    const uchar *r = &tail[size_t(hit)];
    number_this_disk = GetLE16(r + 4);
    number_disk_with_start_of_central = GetLE16(r + 6);
    total_entries_central_dir_on_this_disk = GetLE16(r + 8);
    total_entries_central_dir = GetLE16(r + 10);
    size_central_directory = GetLE32(r + 12);
    offset_central_directory = GetLE32(r + 16);
    zipfile_comment_length = GetLE16(r + 20);
    const qint64 recordPos = base + hit;
    ZipCommentPos = recordPos + kEndRecordSize;

    uchar loc[20];
    // From here on a missing ZIP64 part is no error: the result is true, zip64End stays empty and
    // the accessors return the narrow fields. A locator, if present, is the 20 bytes right before
    // the end record.
    if (recordPos < 20)
        return true;
    stream.Seek(recordPos - 20, soBeginning);
    if (!stream.ReadExact(loc, 20) || GetLE32(loc) != kZip64LocatorSignature)
        return true;
    zip64Locator = TZip64Locator{GetLE32(loc), GetLE32(loc + 4), GetLE64(loc + 8), GetLE32(loc + 16)};
    // the ZIP64 end record is taken only when it lies whole in this part and carries its signature
    const quint64 at = zip64Locator->end_record_offset;
    uchar e[56];
    // The first test also keeps the unsigned subtraction in the second from wrapping. With the end
    // record at 1000 the locator starts at 980, so at may be 924 at most.
    if (at > quint64(recordPos - 20) || quint64(recordPos - 20) - at < 56)
        return true;
    stream.Seek(qint64(at), soBeginning);
    if (!stream.ReadExact(e, 56) || GetLE32(e) != kZip64EndSignature)
        return true;
    TZip64EndRecord z;
    z.signature = GetLE32(e);
    z.record_size = GetLE64(e + 4);
    z.version_made_by = GetLE16(e + 12);
    z.version_needed = GetLE16(e + 14);
    z.this_disk = GetLE32(e + 16);
    z.start_disk = GetLE32(e + 20);
    z.entries_this_disk = GetLE64(e + 24);
    z.total_entries = GetLE64(e + 32);
    z.directory_size = GetLE64(e + 40);
    z.directory_offset = GetLE64(e + 48);
    zip64End = z;
    return true;
}

// Relies on the length and position that ReadFromStream() stored. The comment shrinks to the bytes
// that could be read.
void TEndCentral::ReadComment(TStream &stream)
{
    ZipComment.resize(zipfile_comment_length);
    stream.Seek(ZipCommentPos, soBeginning);
    ZipComment.resize(std::max<qint64>(0, stream.Read(ZipComment.data(), zipfile_comment_length)));
}

// ---------------------------------------------------------------- data descriptor

namespace {

bool isRecordSignature(quint32 sig)
{
    return sig == ZipSignatures().local || sig == ZipSignatures().central || sig == ZipSignatures().end
        || sig == kZip64EndSignature;
}

} // namespace

// Tests each offset from dataStart on against four layouts until one fits. found is written only
// on success; after a failure the stream stays wherever the scan left it.
bool FindDataDescriptor(TStream &stream, qint64 dataStart, TDataDescriptor &found)
{
    constexpr qint64 kChunk = 65536;
    constexpr qint64 kLookAhead = 32; // the longest descriptor (24) and the next signature
    const qint64 size = stream.GetSize();
    std::vector<uchar> buf;
    qint64 bufStart = dataStart; // file position of buf[0]
    stream.Seek(dataStart, soBeginning);
    for (qint64 p = dataStart; p < size; ++p) {
        // Refills when fewer than 32 bytes are buffered from p on and the stream has more. The
        // unread tail moves to the front, so a descriptor that crosses a chunk border is still
        // seen whole.
        if (p + kLookAhead > bufStart + qint64(buf.size()) && bufStart + qint64(buf.size()) < size) {
            const qint64 keep = bufStart + qint64(buf.size()) - p;
            buf.erase(buf.begin(), buf.end() - keep);
            bufStart = p;
            const size_t old = buf.size();
            buf.resize(old + size_t(kChunk));
            stream.Seek(bufStart + qint64(old), soBeginning);
            buf.resize(old + size_t(std::max<qint64>(0, stream.Read(buf.data() + old, kChunk))));
        }
        const qint64 have = bufStart + qint64(buf.size()) - p; // bytes from p on
        const uchar *q = buf.data() + (p - bufStart);
        const quint64 distance = quint64(p - dataStart);
        const auto followedByRecord = [&](int length) {
            if (have == length && p + length == size)
                return true;
            return have >= length + 4 && isRecordSignature(GetLE32(q + length));
        };
        const auto take = [&](int length, quint32 crc, quint64 usize) {
            found = TDataDescriptor{crc, distance, usize, length};
            stream.Seek(p + length, soBeginning);
            return true;
        };
        const bool signature = have >= 4 && GetLE32(q) == kDataDescriptorSignature;
        // For 100 bytes of data starting at 40, p = 140 gives distance 100. With a signature and
        // 32-bit sizes, the compressed size is at q + 8, so 100 there and a record signature at
        // 156 make a match. distance has 64 bits, so from 4 GiB on only the layouts with 64-bit
        // sizes can match.
        if (signature && have >= 16 && GetLE32(q + 8) == distance && followedByRecord(16))
            return take(16, GetLE32(q + 4), GetLE32(q + 12));
        if (signature && have >= 24 && GetLE64(q + 8) == distance && followedByRecord(24))
            return take(24, GetLE32(q + 4), GetLE64(q + 16));
        // Without a signature the CRC comes first and the sizes lie four bytes earlier.
        if (have >= 12 && GetLE32(q + 4) == distance && followedByRecord(12))
            return take(12, GetLE32(q), GetLE32(q + 8));
        if (have >= 20 && GetLE64(q + 4) == distance && followedByRecord(20))
            return take(20, GetLE32(q), GetLE64(q + 12));
    }
    return false;
}

// ---------------------------------------------------------------- helpers

quint32 GoodTimeStamp(quint32 dosDateTime)
{
    int hour = (dosDateTime >> 11) & 0x1F;
    int minute = (dosDateTime >> 5) & 0x3F;
    int second = (dosDateTime & 0x1F) * 2;
    int year = 1980 + int((dosDateTime >> 25) & 0x7F);
    int month = (dosDateTime >> 21) & 0x0F;
    int day = (dosDateTime >> 16) & 0x1F;
    bool changed = false;
    const auto clamp = [&changed](int &v, bool bad, int to) {
        if (bad) {
            v = to;
            changed = true;
        }
    };
    clamp(hour, hour > 23, 23);
    clamp(minute, minute > 59, 59);
    // Five bits of two-second steps reach 62. The limit is 58 because the format stores half the
    // seconds, here 29.
    clamp(second, second > 59, 58);
    clamp(year, year > 2099, 2099);
    clamp(month, month > 12, 12);
    clamp(month, month == 0, 1);
    // Only day 0 is corrected: 31 February passes through, and DosDateTimeToQDateTime() then
    // returns an invalid value. A stamp of 0 becomes 1 January 1980, 0x00210000.
    clamp(day, day == 0, 1);
    if (!changed)
        return dosDateTime;
    return (quint32(year - 1980) << 25) | (quint32(month) << 21) | (quint32(day) << 16) | (quint32(hour) << 11)
        | (quint32(minute) << 5) | quint32(second / 2);
}

QDateTime DosDateTimeToQDateTime(quint32 dosDateTime)
{
    const QDate date(1980 + int((dosDateTime >> 25) & 0x7F), int((dosDateTime >> 21) & 0x0F),
                     int((dosDateTime >> 16) & 0x1F));
    const QTime time(int((dosDateTime >> 11) & 0x1F), int((dosDateTime >> 5) & 0x3F), int(dosDateTime & 0x1F) * 2);
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::LocalTime);
}

qint64 DosDateTimeToSecs(quint32 dosDateTime)
{
    std::tm t{};
    t.tm_year = 80 + int((dosDateTime >> 25) & 0x7F);
    t.tm_mon = int((dosDateTime >> 21) & 0x0F) - 1;
    t.tm_mday = int((dosDateTime >> 16) & 0x1F);
    t.tm_hour = int((dosDateTime >> 11) & 0x1F);
    t.tm_min = int((dosDateTime >> 5) & 0x3F);
    t.tm_sec = int(dosDateTime & 0x1F) * 2;
    // mktime() would turn 31 April into 1 May instead of failing, so the fields are checked first.
    // tm_year counts from 1900 and tm_mon from 0, hence the corrections.
    if (!QDate(1900 + t.tm_year, t.tm_mon + 1, t.tm_mday).isValid() || !QTime(t.tm_hour, t.tm_min, t.tm_sec).isValid())
        return -1;
    t.tm_isdst = -1; // the system decides whether summer time applies
    return qint64(std::mktime(&t));
}

int CBigRate(qint64 part, qint64 whole)
{
    if (whole <= 0)
        return 0;
    // Working in double avoids the overflow that 100 * part could cause in 64 bits. 2 of 3 gives
    // 66.67 and so 67. The cap comes before the cast, so a huge quotient still fits an int.
    const double rate = std::round(100.0 * double(part) / double(whole));
    return int(std::min(rate, 100.0));
}
