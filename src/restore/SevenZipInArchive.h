#pragma once
// The program's view of one archive read through the 7-Zip library.
#include <QList>
#include <QString>
#include <functional>

#include "foundation/text/DateTime.h"
#include "restore/SevenZipComPtr.h"
#include "restore/SevenZipInterfaces.h"

class QIODevice;

// Asked when the library needs a password and none is set. Returns false
// when there is none to give (the library's work then stops).
using T7zPasswordCallback = std::function<bool(QString &password)>;
// Progress of an extraction: first the total (isTotal true), then the
// bytes done so far. Returns false to stop the extraction.
using T7zProgressCallback = std::function<bool(bool isTotal, quint64 value)>;
// The target of one item of a multi-item extraction, usually
// `new T7zStream(path)` (a new file) or `new T7zStream(stream, soOwned)`;
// null skips the item's data.
using T7zGetStreamCallback = std::function<TComPtr<sevenzip::ISequentialOutStream>(quint32 index)>;
// The outcome of each item asked for, as soon as it is known: extracted
// (text empty), or not, with the reason. An item the run never reached
// because it stopped at an earlier one is reported too, after the run.
using T7zItemResultCallback = std::function<void(quint32 index, bool extracted, const QString &text)>;

// Item data go only into streams; where an item lands on disk, and that it
// stays inside the target folder, is the caller's decision.
//
// An item counts as extracted only when the library found it good and its
// stream took every byte: at the end of each item the binding flushes the
// stream, closes an owned one and lets a new file take its name, checking
// each step.
//
// Failures: OpenFile, OpenStream and the extractions raise E7zError (an
// extraction in which an item failed raises E7zItemError naming every item
// asked for that was not extracted, each with its reason). The item
// readers write a trace line and give an empty result: "", 0, false.
class I7zInArchive : public sevenzip::IUnknown {
public:
    // A Windows-form path ("C:\...") or a host path.
    virtual void OpenFile(const QString &path) = 0;
    virtual void OpenStream(const TComPtr<sevenzip::IInStream> &stream) = 0;
    virtual void Close() = 0;
    virtual quint32 GetNumberOfItems() = 0;
    // The path inside the archive in Windows form: "folder\file".
    virtual QString GetItemPath(quint32 index) = 0;
    virtual QString GetItemName(quint32 index) = 0;
    virtual quint64 GetItemSize(quint32 index) = 0;
    virtual quint64 GetItemCompressedSize(quint32 index) = 0;
    // Local time; 0 when the item has no stored time.
    virtual TDateTime GetItemWriteTime(quint32 index) = 0;
    virtual quint32 GetItemAttributes(quint32 index) = 0;
    virtual bool GetItemIsFolder(quint32 index) = 0;
    virtual TComPtr<sevenzip::IInArchive> GetInArchive() = 0;
    // Writes the item's data into the stream (the caller's, left open).
    // In test mode the data are only checked; the stream may be null.
    virtual void ExtractItem(quint32 index, QIODevice *stream, bool testMode) = 0;
    virtual void ExtractItems(const QList<quint32> &indices, bool testMode, const T7zGetStreamCallback &getStream) = 0;
    virtual void ExtractAll(bool testMode, const T7zGetStreamCallback &getStream) = 0;
    virtual void SetPasswordHandler(const T7zPasswordCallback &handler) = 0;
    // Keeps the password; an empty one leaves it undefined. Returns whether it is defined.
    virtual bool SetArchivePassword(const QString &password) = 0;
    virtual void SetProgressHandler(const T7zProgressCallback &handler) = 0;
    virtual void SetClassID(const sevenzip::GUID &classId) = 0;
    virtual sevenzip::GUID GetClassID() const = 0;
    virtual void SetItemResultHandler(const T7zItemResultCallback &handler) = 0;

protected:
    ~I7zInArchive() = default;
};

// Loads the library and makes an archive object for the format's class id.
// Raises E7zError when the library cannot be used (see T7zPlugin).
TComPtr<I7zInArchive> CreateInArchive(const sevenzip::GUID &classId, const QString &libraryName);
