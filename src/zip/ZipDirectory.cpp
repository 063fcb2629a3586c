// Reading an archive's directory: the end record, the central headers
// (across the parts of a set), and the scan of local headers that stands in
// for a missing or damaged directory.
#include "zip/SortedZip.h"
#include "zip/VCLUnZip.h"
#include "zip/ZipErrors.h"
#include "zip/ZipFileOps.h"

#include "foundation/diagnostics/TraceLog.h"

namespace {

// Bytes searched between two calls of YieldProcess while looking for the first local header.
constexpr qint64 kScanYieldBytes = 10240;
// Where the search starts in a file named .EXE; other names are searched from 0.
constexpr qint64 kExeScanStart = 14000;

} // namespace

// Looks for the end record in the archive, then in a .zfc file of the same name beside it, and
// otherwise falls back on scanning local headers. All successful ways end in readCentralDirectory,
// which fills or completes files_.
void TVCLUnZip::GetFileInfo()
{
    zipDate_ = FileAge(zipName_);
    sortedView_.reset();
    sortfiles_ = nullptr;
    files_.reset();
    fromScan_ = false;
    // Gives this archive its one permitted run of ReadZipHardWay.
    scanTried_ = false;

    bool found = ecrec_.ReadFromStream(archive());
    // The directory cannot start on a part after the one that ends it: ThisDisk 1 with StartDisk 3
    // is refused.
    if (found && ecrec_.ThisDisk() < ecrec_.StartDisk())
        found = false;
    std::unique_ptr<TLFNFileStream> sideFile;
    if (!found) {
        const QString zfc = ChangeFileExt(zipName_, QStringLiteral(".zfc"));
        if (FileExists(zfc)) {
            sideFile = TLFNFileStream::CreateFile(zfc, BufferedStreamSize, false, fmOpenReadShareDenyWrite);
            found = ecrec_.ReadFromStream(*sideFile);
            if (!found)
                sideFile.reset();
        }
    }
    if (!found) {
        TIncompleteZipMode mode = IncompleteZipMode;
        if (OnInCompleteZip)
            OnInCompleteZip(this, mode);
        // Modes other than the two tested here go on to the scan.
        if (mode == izAssumeNotAZip)
            throw ENotAZipFile(ZipResString(zmNotValidZip));
        if (mode == izAssumeMulti)
            throw EIncompleteZip(ZipResString(zmIncompleteZip));
        if (!ReadZipHardWay()) {
            ClearZip();
            throw EBadZipFile(ZipResString(zmNotValidZip));
        }
    } else {
        // Disk numbers count from 0, so an end record on disk 2 means three parts, the last of
        // which is open now.
        curDisk_ = sideFile ? 0 : int(ecrec_.ThisDisk());
        numDisks_ = int(ecrec_.ThisDisk()) + 1;
        if (ecrec_.ThisDisk() > 0) {
            // A mode already set is kept. Otherwise a path with a drive letter on a removable
            // drive means a spanned set, and any other path a split one.
            if (MultiMode == mmNone)
                MultiMode = zipName_.size() > 1 && zipName_.at(1) == QLatin1Char(':') && isDriveRemovable(zipName_.left(3))
                    ? mmSpan
                    : mmBlocks;
        } else {
            MultiMode = mmNone;
        }
        entryCount_ = ecrec_.TotalEntries();
        files_ = std::make_unique<TSortedZip>(ByNone, dupError, true);
        // Read before SwapDisk below leaves the last part, where the comment follows the end
        // record.
        if (isMultiPart() && ecrec_.zipfile_comment_length > 0)
            ecrec_.ReadComment(sideFile ? static_cast<TStream &>(*sideFile) : archive());
        if (entryCount_ > 0) {
            // SwapDisk counts parts from 1, so StartDisk 0 asks for part 1.
            if (isMultiPart() && !sideFile && int(ecrec_.StartDisk()) != curDisk_)
                SwapDisk(int(ecrec_.StartDisk()) + 1);
            TStream &dir = sideFile ? static_cast<TStream &>(*sideFile) : archive();
            // A side file holds the directory from its first byte; the recorded offset applies
            // only to the archive.
            dir.Seek(sideFile ? 0 : qint64(ecrec_.DirectoryOffset()), soBeginning);
        }
    }
    readCentralDirectory(sideFile.get());
    buildSortedView();
}

// Reads entryCount_ central headers from the current position. In the normal case they become the
// entries; after a scan they only complete the entries found, and a failure then ends the reading
// without an error.
void TVCLUnZip::readCentralDirectory(TStream *sideFile)
{
    // Asks for the archive stream at each use, as SwapDisk may change the open part within the
    // loop.
    const auto dir = [&]() -> TStream & { return sideFile ? *sideFile : archive(); };
    const std::function<TStream *()> nextPart = [this]() -> TStream * {
        // One for the next part and one because SwapDisk counts from 1: from curDisk_ 0 it asks
        // for part 2.
        SwapDisk(curDisk_ + 2);
        return &archive();
    };
    // A directory that cannot fit the file it is in is damaged from the start.
    bool damaged = false;
    if (!fromScan_ && !isMultiPart() && entryCount_ > 0) {
        const quint64 size = quint64(dir().GetSize());
        const quint64 offset = sideFile ? 0 : ecrec_.DirectoryOffset();
        // The first test keeps size - offset from wrapping, and dividing avoids an overflow in
        // entryCount_ times the header size. With size 1000 and offset 900, a directory of 150
        // bytes is damaged.
        damaged = offset > size || ecrec_.DirectorySize() > size - offset
            || entryCount_ > (size - offset) / kCentralHeaderSize;
    }
    TZipHeaderInfo *previous = nullptr;
    quint16 previousExtra = 0;
    // i advances only at the end of the body, because a scan inside the loop replaces entryCount_
    // and starts again from 0.
    for (quint64 i = 0; i < entryCount_;) {
        YieldProcess();
        auto header = std::make_unique<TZipHeaderInfo>();
        header->OEMConvert = OEMConvert;
        const bool spanning = isMultiPart() && !fromScan_ && !sideFile;
        bool ok = !damaged && header->ReadCentralFromStream(dir(), spanning ? nextPart : nullptr);
        // The last round skipped previousExtra bytes; if they were never there, this header starts
        // that much earlier, so one more try is made from that point.
        if (!ok && !damaged && previous && previousExtra > 0) {
            // the previous header announced an extra field that is not there
            dir().Seek(-qint64(previousExtra), soCurrent);
            previous->extra_field_length = 0;
            ok = header->ReadCentralFromStream(dir(), spanning ? nextPart : nullptr);
        }
        // The size test condemns only the first round; after a scan the headers are judged by
        // reading them.
        damaged = false;
        previous = nullptr;
        previousExtra = 0;
        if (!ok) {
            if (fromScan_)
                break;
            // A multi-part set is never scanned, and a second scan is refused, so this restart
            // happens at most once.
            if (isMultiPart() || !ReadZipHardWay()) {
                ClearZip();
                throw EBadZipFile(ZipResString(zmNotValidZip));
            }
            i = 0;
            continue;
        }
        TZipHeaderInfo *entry = header.get();
        if (fromScan_) {
            // the central fields go to the scanned entry at the same place,
            // when they describe that entry (a directory that lies about
            // offsets does not rename the scanned entries)
            int at = -1;
            // Stays null when no scanned entry matches; the header's extra field and comment are
            // still skipped below to reach the next header.
            entry = nullptr;
            if (files_->Search(*header, at) && files_->Item(at)->FullName() == header->FullName()) {
                entry = files_->Item(at);
                *entry = *header;
            }
        } else {
            try {
                files_->AddObject(entry);
                // Given up only after AddObject returns, so header still frees the entry when it
                // throws.
                header.release();
            } catch (const EEntryListError &) {
                // two entries at one place: the directory cannot be trusted
                if (!ReadZipHardWay()) {
                    ClearZip();
                    throw EBadZipFile(ZipResString(zmNotValidZip));
                }
                i = 0;
                continue;
            }
        }
        // header is empty once the list owns the entry, and still set when it was only compared
        // with a scanned one.
        const quint16 extraLength = header ? header->extra_field_length : entry->extra_field_length;
        const quint16 commentLength = header ? header->file_comment_length : entry->file_comment_length;
        dir().Seek(extraLength, soCurrent);
        if (entry && isMultiPart() && commentLength > 0) {
            entry->filecomment.resize(commentLength);
            // Cut to the bytes really read, or to nothing when the read fails.
            entry->filecomment.resize(std::max<qint64>(0, dir().Read(entry->filecomment.data(), commentLength)));
        } else {
            dir().Seek(commentLength, soCurrent);
        }
        previous = entry;
        previousExtra = extraLength;
        ++i;
    }
}

// Rebuilds files_ from local headers: first a byte-by-byte search for the first one, then a walk
// from entry to entry. Returns false when no entry is found or when it has already run for this
// archive.
bool TVCLUnZip::ReadZipHardWay()
{
    if (scanTried_)
        return false;
    scanTried_ = true;
    fromScan_ = true;
    improperZip_ = true;
    // Drops the entries read so far, so callers must hold no pointers to them;
    // readCentralDirectory clears previous first.
    files_ = std::make_unique<TSortedZip>(ByNone, dupError, true);
    TraceLog(QStringLiteral("ZIP: the directory of \"%1\" is missing or damaged; scanning local headers").arg(zipName_));

    TLFNFileStream &s = static_cast<TLFNFileStream &>(archive());
    const quint32 sig = ZipSignatures().local;
    s.Seek(SameTextAscii(ExtractFileExt(zipName_), QStringLiteral(".EXE")) ? kExeScanStart : 0, soBeginning);
    quint32 window = 0;
    qint64 sinceYield = 0;
    qint64 hit = -1;
    for (qint64 pos = s.Position(); hit < 0; ++pos) {
        const int c = s.ReadByte();
        if (c < 0)
            return false;
        if (++sinceYield >= kScanYieldBytes) {
            sinceYield = 0;
            YieldProcess();
        }
        // Each byte enters at the top, so the window reads as a little-endian number: 50 4B 03 04
        // in turn give 0x04034B50.
        window = (window >> 8) | (quint32(c) << 24);
        if (window != sig)
            continue;
        const int lo = s.ReadByte(), hi = s.ReadByte();
        // The high byte of the version field must be below 10, which weeds out chance matches. pos
        // is at the signature's last byte: 103 gives a hit at 100.
        if (lo >= 0 && hi >= 0 && hi < 10)
            hit = pos - 3;
        else
            s.Seek(pos + 1, soBeginning);
    }
    s.Seek(hit, soBeginning);
    for (;;) {
        auto header = std::make_unique<TZipHeaderInfo>();
        header->OEMConvert = OEMConvert;
        if (!header->ReadLocalFromStream(s))
            break;
        const qint64 dataStart = s.Position() + header->local_extra_field_length;
        // With a data descriptor the sizes follow the data, so the entry's end has to be searched
        // for instead of computed.
        if (header->HasDataDescriptor()) {
            TDataDescriptor d;
            if (!FindDataDescriptor(s, dataStart, d)) {
                TraceLog(QStringLiteral("ZIP: no data descriptor after \"%1\"; the scan ends there").arg(header->FullName()));
                break;
            }
            header->crc32 = d.crc32;
            // Sizes that do not fit are stored as 0xFFFFFFFF and kept in full in zip64 below: 5
            // GiB is 0x140000000 and takes that way.
            header->compressed_size = d.compressed_size >= 0xFFFFFFFFull ? 0xFFFFFFFFu : quint32(d.compressed_size);
            header->uncompressed_size = d.uncompressed_size >= 0xFFFFFFFFull ? 0xFFFFFFFFu : quint32(d.uncompressed_size);
            if (d.compressed_size >= 0xFFFFFFFFull || d.uncompressed_size >= 0xFFFFFFFFull) {
                // Starts from the extension already read, so its other fields survive.
                TZip64Extension z = header->zip64.value_or(TZip64Extension{});
                z.compressed_size = d.compressed_size;
                z.uncompressed_size = d.uncompressed_size;
                z.hasCompressed = z.hasUncompressed = true;
                header->zip64 = z;
            }
        } else {
            // The cap keeps a huge announced size from overflowing when dataStart is added.
            s.Seek(dataStart + qint64(std::min<quint64>(header->CompressedSize(), quint64(INT64_MAX / 2))), soBeginning);
        }
        try {
            files_->AddObject(header.get());
            header.release();
        } catch (const EEntryListError &) {
            // An entry the list refuses ends the walk; those added before it are kept.
            break;
        }
        YieldProcess();
        if (s.Position() >= s.GetSize())
            break;
    }
    // The end record is replaced and the archive treated as one part, so no disk number or comment
    // length of a damaged record is used afterwards.
    ecrec_ = TEndCentral{};
    ecrec_.offset_central_directory = quint32(std::min<qint64>(s.Position(), 0xFFFFFFFF));
    // Also limits how many central headers readCentralDirectory tries to match with the scanned
    // entries.
    entryCount_ = quint64(files_->Count());
    curDisk_ = 0;
    numDisks_ = 1;
    MultiMode = mmNone;
    return files_->Count() > 0;
}
