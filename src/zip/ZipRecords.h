#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

class TStream;

// Record signatures. setZipSignatures sets the first three (0 selects the
// standard value); the ZIP64 ones are fixed.
struct TZipSignatures {
    quint32 central = 0x02014B50;
    quint32 local = 0x04034B50;
    quint32 end = 0x06054B50;
};
void setZipSignatures(quint32 central, quint32 local, quint32 end);
const TZipSignatures &ZipSignatures();
constexpr quint32 kZip64EndSignature = 0x06064B50;
constexpr quint32 kZip64LocatorSignature = 0x07064B50;
constexpr quint32 kDataDescriptorSignature = 0x08074B50;
constexpr int kCentralHeaderSize = 46;
constexpr int kLocalHeaderSize = 30;
constexpr int kEndRecordSize = 22;
constexpr int kEndSearchSpan = 65557; // the end record and the longest comment

enum TEncryptStrength { esPKStandard, esAES128, esAES192, esAES256 };
enum TOEMConvert { oemNever, oemFlexible };

// Extra field 0x0001: the values whose header field is all ones.
struct TZip64Extension {
    quint64 uncompressed_size = 0;
    quint64 compressed_size = 0;
    quint64 relative_offset = 0;
    quint32 disk_number_start = 0;
    bool hasUncompressed = false, hasCompressed = false, hasOffset = false, hasDisk = false;
};

// Extra field 0x9901.
struct TAesExtension {
    quint16 tag = 0;
    quint16 size = 0;
    quint16 version = 0; // 1 = AE-1, 2 = AE-2
    QByteArray vendor;   // "AE"
    quint8 strength = 0; // 1, 2, 3: AES-128, -192, -256
    quint16 method = 0;  // the actual compression method
};

// Extra field 0x7075.
struct TUnicodePathExtension {
    quint8 version = 0;
    quint32 nameCrc = 0;
};

// One archive entry as read from its central or local header.
class TZipHeaderInfo {
public:
    quint16 version_made_by = 0;
    quint16 version_needed_to_extract = 0;
    quint16 general_purpose_bit_flag = 0;
    quint16 compression_method = 0;
    quint32 last_mod_file_date_time = 0;
    quint32 crc32 = 0;
    quint32 compressed_size = 0;
    quint32 uncompressed_size = 0;
    quint16 filename_length = 0;
    quint16 extra_field_length = 0;       // central
    quint16 local_extra_field_length = 0; // local
    quint16 file_comment_length = 0;
    quint16 disk_number_start = 0;
    quint16 internal_file_attributes = 0;
    quint32 external_file_attributes = 0;
    quint32 relative_offset = 0;
    qint64 central_offset = 0;
    QString filename;  // name without folder
    QString directory; // folder with a trailing "\" when not empty
    std::optional<TZip64Extension> zip64;
    std::optional<TAesExtension> aes;
    std::optional<TUnicodePathExtension> unicodePath;
    TEncryptStrength EncryptionStrength = esPKStandard;
    QByteArray filecomment;
    bool MatchFlag = false;
    bool Selected = false;
    bool FileIsOK = false;
    TOEMConvert OEMConvert = oemFlexible;
    qint64 centralExtraPosition = 0;

    // The 64-bit values, from the ZIP64 field where the header says so.
    quint64 CompressedSize() const;
    quint64 UncompressedSize() const;
    quint64 RelativeOffset() const;
    quint32 DiskNumberStart() const;
    bool IsEncrypted() const { return (general_purpose_bit_flag & 1) || aes.has_value(); }
    bool HasDataDescriptor() const { return general_purpose_bit_flag & 8; }
    bool HasComment() const { return file_comment_length != 0; }
    bool IsZip64() const { return zip64.has_value(); }
    // A value the header leaves to a ZIP64 field that the entry lacks.
    bool LacksZip64Value() const;
    QString FullName() const { return directory + filename; }

    // Read a header at the stream's position and leave the stream just after
    // the stored name. On failure the stream is back where it was. A central
    // header cut by the end of a part continues in the stream that nextPart
    // opens.
    bool ReadCentralFromStream(TStream &stream, const std::function<TStream *()> &nextPart = {});
    bool ReadLocalFromStream(TStream &stream);

    // Walks the blocks of an extra field (ZIP64, Unicode path, WinZip AES).
    void ParseExtraField(const QByteArray &extra);

private:
    void takeCommonFields(const uchar *p);
    bool readNameAndExtra(TStream &stream, quint16 extraLength, qint64 *extraPosition);
    void takeName(const QByteArray &raw);
    void setPath(QString path);
    void applyAesMethod(quint16 storedMethod);
};

struct TZip64EndRecord {
    quint32 signature = 0;
    quint64 record_size = 0;
    quint16 version_made_by = 0;
    quint16 version_needed = 0;
    quint32 this_disk = 0;
    quint32 start_disk = 0;
    quint64 entries_this_disk = 0;
    quint64 total_entries = 0;
    quint64 directory_size = 0;
    quint64 directory_offset = 0;
};

struct TZip64Locator {
    quint32 signature = 0;
    quint32 end_record_disk = 0;
    quint64 end_record_offset = 0;
    quint32 number_of_disks = 0;
};

// The end-of-central-directory record with its ZIP64 companions.
class TEndCentral {
public:
    quint16 number_this_disk = 0;
    quint16 number_disk_with_start_of_central = 0;
    quint16 total_entries_central_dir_on_this_disk = 0;
    quint16 total_entries_central_dir = 0;
    quint32 size_central_directory = 0;
    quint32 offset_central_directory = 0;
    quint16 zipfile_comment_length = 0;
    qint64 ZipCommentPos = 0;
    QByteArray ZipComment;
    bool Modified = false;
    std::optional<TZip64EndRecord> zip64End;
    std::optional<TZip64Locator> zip64Locator;

    // Values of the ZIP64 end record where the 22-byte record says so.
    quint32 ThisDisk() const;
    quint32 StartDisk() const;
    quint64 EntriesThisDisk() const;
    quint64 TotalEntries() const;
    quint64 DirectorySize() const;
    quint64 DirectoryOffset() const;

    // Finds the record in the last 65557 bytes; a 0-byte stream counts as an
    // archive without entries.
    bool ReadFromStream(TStream &stream);
    // Reads the archive comment from the stream that holds the record.
    void ReadComment(TStream &stream);
};

// The data descriptor behind an entry's data (general-purpose bit 3).
struct TDataDescriptor {
    quint32 crc32 = 0;
    quint64 compressed_size = 0;
    quint64 uncompressed_size = 0;
    int length = 0; // bytes of the descriptor itself
};
// Finds the descriptor of data that start at dataStart: with or without its
// signature, with 32- or 64-bit sizes, whose compressed size equals its
// distance from dataStart and which is followed by another record or by
// the end of the stream. Leaves the stream just after it when found.
bool FindDataDescriptor(TStream &stream, qint64 dataStart, TDataDescriptor &found);

// DOS date-time with out-of-range fields clamped (hour 23, minute and
// second 59, year 2099, month 1..12, day at least 1).
quint32 GoodTimeStamp(quint32 dosDateTime);
// The DOS date-time as local wall-clock time; invalid when it names no day.
QDateTime DosDateTimeToQDateTime(quint32 dosDateTime);
// The same as seconds since 1970 through one local-time conversion (a
// QDateTime makes two); -1 when it names no day.
qint64 DosDateTimeToSecs(quint32 dosDateTime);
// 100 * part / whole rounded, at most 100; 0 when whole is not above 0.
int CBigRate(qint64 part, qint64 whole);

// Little-endian fields.
inline quint16 GetLE16(const uchar *p) { return quint16(p[0] | (p[1] << 8)); }
inline quint32 GetLE32(const uchar *p) { return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24); }
inline quint64 GetLE64(const uchar *p) { return quint64(GetLE32(p)) | (quint64(GetLE32(p + 4)) << 32); }
