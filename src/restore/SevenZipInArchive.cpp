/*
 * Reads archives through the 7-Zip library and reports what became of each item. Opening creates
 * the library's handler and passes it a stream; after that the item readers query properties, and
 * the Extract methods all end in RunExtract. During an extraction the library calls back into the
 * same object: GetStream supplies the item's output, PrepareOperation tells the mode, and
 * SetOperationResult closes the output and records the outcome. Item readers log a failure and
 * return a neutral value, whereas opening and extraction throw. The callbacks and RunExtract share
 * run_, item_ and callbackError_, so one object serves one run at a time.
 */
#include "restore/SevenZipInArchive.h"
#include "platform/DriveTable.h"
#include "restore/SevenZipErrors.h"
#include "restore/SevenZipLibrary.h"
#include "restore/SevenZipStream.h"

#include <QDateTime>
#include <QFile>
#include <QScopeGuard>
#include <QSet>
#include <QTimeZone>
#include <algorithm>
#include <memory>

using namespace sevenzip;

namespace {

// How far into a file the handler looks for the start of an archive.
constexpr std::uint64_t kMaxCheckStartPosition = 1048576;

const QString kPasswordNeeded = QStringLiteral("The archive is encrypted: a password is needed");
// An item asked for that the run did not reach or did not finish.
const QString kNotExtracted = QStringLiteral("The item was not extracted");

// The binding's adapter behind a stream, when it is one.
TComPtr<T7zStream> AdapterOf(const TComPtr<ISequentialOutStream> &stream)
{
    // The answered pointer already carries a reference, hence adopt below; the TComPtr constructor
    // would add a second one that nobody releases. The cast from void needs QueryInterface to have
    // stored a T7zStream pointer under this id.
    void *adapter = nullptr;
    if (!stream || stream->QueryInterface(IID_T7zStream, &adapter) != S_OK)
        return nullptr;
    return TComPtr<T7zStream>::adopt(static_cast<T7zStream *>(adapter));
}

QString MessageOf(const std::exception &e)
{
    if (const auto *k = dynamic_cast<const QKError *>(&e))
        return k->message();
    return QString::fromLocal8Bit(e.what());
}

// Runs an item reader: a failure becomes a trace line and the neutral result.
template <class R, class F>
R Guarded(const char *where, R neutral, F &&body) noexcept
{
    // A caller can't tell a failure from a real neutral value: with no archive open, GetItemSize
    // logs "T7zInArchive.GetItemSize: The archive is not open" and returns 0, as it does for an
    // empty item.
    try {
        return body();
    } catch (const std::exception &e) {
        Log7zFailure(where, MessageOf(e));
    } catch (...) {
        Log7zFailure(where, QStringLiteral("unknown error"));
    }
    return neutral;
}

TDateTime LocalTimeOf(const FILETIME &ft)
{
    const quint64 ticks = (quint64(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; // 100 ns since 1601 UTC
    if (ticks == 0)
        return 0;
    // Milliseconds from 1601 to 1970. Ticks of 116444736000000000 divided by 10000 give exactly
    // this number, so the difference is 0, the start of 1970 in UTC; the division drops what is
    // below a millisecond.
    constexpr qint64 kUnixEpochMs = 11644473600000LL;
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(qint64(ticks / 10000) - kUnixEpochMs, QTimeZone::utc());
    return FromQDateTime(utc.toLocalTime());
}

} // namespace

// One counted object is both the program's archive and the library's callback. The library takes
// and drops references to it during Open and Extract, so the caller must hold one of its own: the
// count starts at zero, and the Release that returns it there deletes the object.
class T7zInArchive final : public T7zArchive,
                           public I7zInArchive,
                           public IArchiveOpenCallback,
                           public IArchiveExtractCallback,
                           public ICryptoGetTextPassword,
                           public IArchiveOpenVolumeCallback,
                           public IArchiveOpenSetSubArchiveName {
public:
    explicit T7zInArchive(const QString &libraryName) : T7zArchive(libraryName) {}

    // IUnknown, shared by all the interfaces above.
    HRESULT QueryInterface(const GUID &iid, void **object) override;
    ULONG AddRef() override { return refs_.increment(); }
    ULONG Release() override;

    // I7zInArchive
    void OpenFile(const QString &path) override;
    void OpenStream(const TComPtr<IInStream> &stream) override;
    void Close() override;
    quint32 GetNumberOfItems() override;
    QString GetItemPath(quint32 index) override;
    QString GetItemName(quint32 index) override;
    quint64 GetItemSize(quint32 index) override;
    quint64 GetItemCompressedSize(quint32 index) override;
    TDateTime GetItemWriteTime(quint32 index) override;
    quint32 GetItemAttributes(quint32 index) override;
    bool GetItemIsFolder(quint32 index) override;
    TComPtr<IInArchive> GetInArchive() override;
    void ExtractItem(quint32 index, QIODevice *stream, bool testMode) override;
    void ExtractItems(const QList<quint32> &indices, bool testMode, const T7zGetStreamCallback &getStream) override;
    void ExtractAll(bool testMode, const T7zGetStreamCallback &getStream) override;
    void SetPasswordHandler(const T7zPasswordCallback &handler) override { passwordHandler_ = handler; }
    bool SetArchivePassword(const QString &password) override;
    void SetProgressHandler(const T7zProgressCallback &handler) override { progressHandler_ = handler; }
    void SetClassID(const GUID &classId) override { T7zArchive::SetClassID(classId); }
    GUID GetClassID() const override { return T7zArchive::GetClassID(); }
    void SetItemResultHandler(const T7zItemResultCallback &handler) override { itemResultHandler_ = handler; }

    // IArchiveOpenCallback
    HRESULT SetTotal(const std::uint64_t *files, const std::uint64_t *bytes) override { return S_OK; }
    HRESULT SetCompleted(const std::uint64_t *files, const std::uint64_t *bytes) override { return S_OK; }
    // IProgress
    HRESULT SetTotal(std::uint64_t total) override;
    HRESULT SetCompleted(const std::uint64_t *completeValue) override;
    // IArchiveExtractCallback
    HRESULT GetStream(std::uint32_t index, ISequentialOutStream **outStream, std::int32_t askExtractMode) override;
    HRESULT PrepareOperation(std::int32_t askExtractMode) override;
    HRESULT SetOperationResult(std::int32_t opRes) override;
    // ICryptoGetTextPassword
    HRESULT CryptoGetTextPassword(BSTR *password) override;
    // IArchiveOpenVolumeCallback: no further volumes are offered.
    HRESULT GetProperty(PROPID propID, PROPVARIANT *value) override { return S_OK; }
    HRESULT GetStream(const wchar_t *name, IInStream **inStream) override;
    // IArchiveOpenSetSubArchiveName
    HRESULT SetSubArchiveName(const wchar_t *name) override;

private:
    ~T7zInArchive() { ReleaseHandler(); }

    // What one Extract call of the library reported.
    struct ExtractRun {
        quint32 index = 0;               // the item the library works on
        std::int32_t askMode = kAskSkip; // and what it does with it
        QSet<quint32> succeeded;
        QList<T7zItemFailure> failures;
        bool hasOutcome(quint32 item) const
        {
            return succeeded.contains(item) || std::any_of(failures.cbegin(), failures.cend(),
                                                           [item](const T7zItemFailure &f) { return f.index == item; });
        }
    };

    IInArchive &Handler();
    void ReleaseHandler();
    void Open(const TComPtr<IInStream> &stream);
    QString OpenFailureText(HRESULT code) const;
    void ReadProperty(quint32 index, PROPID propID, TPropVariant &value);
    // indices null: every item.
    void RunExtract(const QList<quint32> *indices, bool testMode);
    QString ItemFailureText(quint32 index, std::int32_t opRes);
    // Ends the current item's stream (see T7zStream::FinishItem); the text
    // of a failed step when keep, else empty.
    QString EndItem(bool keep);
    // Records an item's outcome (text empty and opRes OK: extracted) and
    // tells the item-result handler.
    void ItemDone(quint32 index, std::int32_t opRes, const QString &text);
    // Turns an exception inside a callback into the library's result code.
    template <class F>
    HRESULT Callback(F &&body) noexcept;

    TComRefCount refs_;
    TComPtr<IInArchive> inArchive_;
    T7zPasswordCallback passwordHandler_;
    T7zProgressCallback progressHandler_;
    // Kept apart from password_ because an empty password from the handler counts as given, while
    // an empty one set through SetArchivePassword means none.
    bool passwordDefined_ = false;
    QString password_;
    // Lets OpenFailureText tell an encrypted archive from a file that is no archive, since S_FALSE
    // alone does not say which it was.
    bool passwordAsked_ = false;
    bool subArchiveMode_ = false;
    QString subArchiveName_;
    // Set for the duration of one extraction only.
    TComPtr<T7zStream> target_;
    T7zGetStreamCallback getStream_;
    T7zItemResultCallback itemResultHandler_;
    // The stream of the item the library works on, from GetStream to SetOperationResult.
    TComPtr<ISequentialOutStream> item_;
    ExtractRun run_;
    QString callbackError_;
};

HRESULT T7zInArchive::QueryInterface(const GUID &iid, void **object)
{
    // Each interface base has its own place in the object, so the pointer must be cast to the very
    // interface asked for before it goes into a void pointer. IUnknown is answered with the same
    // base each time, as COM compares objects by that pointer.
    if (iid == IID_IUnknown || iid == IID_IArchiveOpenCallback)
        *object = static_cast<IArchiveOpenCallback *>(this);
    else if (iid == IID_IProgress || iid == IID_IArchiveExtractCallback)
        *object = static_cast<IArchiveExtractCallback *>(this);
    else if (iid == IID_ICryptoGetTextPassword)
        *object = static_cast<ICryptoGetTextPassword *>(this);
    else if (iid == IID_IArchiveOpenVolumeCallback)
        *object = static_cast<IArchiveOpenVolumeCallback *>(this);
    else if (iid == IID_IArchiveOpenSetSubArchiveName)
        *object = static_cast<IArchiveOpenSetSubArchiveName *>(this);
    else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG T7zInArchive::Release()
{
    const ULONG left = refs_.decrement();
    if (left == 0)
        delete this;
    return left;
}

template <class F>
HRESULT T7zInArchive::Callback(F &&body) noexcept
{
    // An exception must not unwind through the library's frames, so its text waits in
    // callbackError_ and the library sees E_FAIL. E7zAbort leaves callbackError_ as it is, and the
    // stop is then worded by its own code.
    try {
        return body();
    } catch (const E7zAbort &) {
        return E_ABORT;
    } catch (const std::exception &e) {
        callbackError_ = MessageOf(e);
    } catch (...) {
        callbackError_ = QStringLiteral("unknown error");
    }
    return E_FAIL;
}

SEVENZIP_CALLS_LIBRARY IInArchive &T7zInArchive::Handler()
{
    // The handler is made at the first need and kept until ReleaseHandler, so classId_ must be set
    // before that.
    if (!inArchive_) {
        CreateObject(classId_, IID_IInArchive, inArchive_.putVoid());
        if (!inArchive_)
            throw E7zError(SevenZipResultText(HRESULT(0x80040111u)));
    }
    return *inArchive_;
}

SEVENZIP_CALLS_LIBRARY void T7zInArchive::ReleaseHandler()
{
    // Close comes before the release so that the handler lets go of its input stream even if
    // someone still holds a reference from GetInArchive.
    if (inArchive_)
        inArchive_->Close();
    inArchive_.reset();
}

TComPtr<IInArchive> T7zInArchive::GetInArchive()
{
    return Guarded("T7zInArchive.GetInArchive", TComPtr<IInArchive>(), [&] { return TComPtr<IInArchive>(&Handler()); });
}

bool T7zInArchive::SetArchivePassword(const QString &password)
{
    password_ = password;
    passwordDefined_ = !password.isEmpty();
    return passwordDefined_;
}

void T7zInArchive::OpenFile(const QString &path)
{
    const QString hostPath = platform::ToHostPath(path);
    // When ToHostPath gives an empty text, the path is tried as it came. The unique_ptr frees the
    // file if it can't be opened; afterwards the stream adapter owns it.
    auto file = std::make_unique<QFile>(hostPath.isEmpty() ? path : hostPath);
    if (!file->open(QIODevice::ReadOnly))
        throw E7zError(QStringLiteral("Cannot open file \"%1\": %2").arg(path, file->errorString()));
    Open(TComPtr<IInStream>(new T7zStream(file.release(), soOwned)));
}

// Unlike the item readers, a failed opening reaches the caller.
void T7zInArchive::OpenStream(const TComPtr<IInStream> &stream)
{
    try {
        Open(stream);
    } catch (const std::exception &e) {
        Log7zFailure("T7zInArchive.OpenStream", MessageOf(e));
        throw;
    }
}

SEVENZIP_CALLS_LIBRARY void T7zInArchive::Open(const TComPtr<IInStream> &stream)
{
    IInArchive &handler = Handler();
    passwordAsked_ = false;
    callbackError_.clear();
    const HRESULT code = handler.Open(stream.get(), &kMaxCheckStartPosition, static_cast<IArchiveOpenCallback *>(this));
    if (code != S_OK) {
        const QString text = OpenFailureText(code);
        // A failed handler is thrown away, so the object counts as not open and the next attempt
        // starts with a fresh one.
        ReleaseHandler();
        throw E7zError(text, code);
    }
}

QString T7zInArchive::OpenFailureText(HRESULT code) const
{
    // The most telling cause comes first: a callback's own error, then encryption, then the bare
    // code. If a password was asked for and the library answers S_FALSE, the text doubts the
    // password when there was one and asks for one when there was none. E_ABORT is left out,
    // because there a stop and not the password ended the opening.
    if (!callbackError_.isEmpty())
        return callbackError_;
    if (passwordAsked_ && code != E_ABORT)
        return passwordDefined_ ? QStringLiteral("Cannot open encrypted archive. Wrong password?") : kPasswordNeeded;
    if (code == S_FALSE)
        return QStringLiteral("Cannot open the file as archive");
    return SevenZipResultText(code);
}

void T7zInArchive::Close()
{
    Guarded("T7zInArchive.Close", 0, [&] {
        password_.clear();
        passwordDefined_ = false;
        subArchiveMode_ = false;
        subArchiveName_.clear();
        ReleaseHandler();
        return 0;
    });
}

SEVENZIP_CALLS_LIBRARY void T7zInArchive::ReadProperty(quint32 index, PROPID propID, TPropVariant &value)
{
    if (!inArchive_)
        throw E7zError(QStringLiteral("The archive is not open"));
    SevenZipCheck(inArchive_->GetProperty(index, propID, value.put()));
}

quint32 T7zInArchive::GetNumberOfItems()
{
    return Guarded("T7zInArchive.GetNumberOfItems", quint32(0), [&]() SEVENZIP_CALLS_LIBRARY {
        std::uint32_t count = 0;
        if (!inArchive_)
            throw E7zError(QStringLiteral("The archive is not open"));
        SevenZipCheck(inArchive_->GetNumberOfItems(&count));
        return quint32(count);
    });
}

// The library gives paths with the host's separator; the program's paths
// inside archives are in the Windows form, "folder\file".
QString T7zInArchive::GetItemPath(quint32 index)
{
    return Guarded("T7zInArchive.GetItemPath", QString(), [&] {
        TPropVariant v(VariantClear());
        ReadProperty(index, kpidPath, v);
        return v.toString().replace(QLatin1Char('/'), QLatin1Char('\\'));
    });
}

// The 7z handler stores no separate name: the last element of the path.
QString T7zInArchive::GetItemName(quint32 index)
{
    return Guarded("T7zInArchive.GetItemName", QString(), [&] {
        TPropVariant v(VariantClear());
        ReadProperty(index, kpidName, v);
        if (v.type() == VT_BSTR)
            return v.toString();
        ReadProperty(index, kpidPath, v);
        const QString path = v.toString();
        // For "a/b.txt" the last slash is at 1 and the name starts at 2. Without a slash
        // lastIndexOf gives -1, so the text starts at 0 and is the whole path.
        return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    });
}

quint64 T7zInArchive::GetItemSize(quint32 index)
{
    return Guarded("T7zInArchive.GetItemSize", quint64(0), [&] {
        TPropVariant v(VariantClear());
        ReadProperty(index, kpidSize, v);
        return v.toUInt64();
    });
}

quint64 T7zInArchive::GetItemCompressedSize(quint32 index)
{
    return Guarded("T7zInArchive.GetItemCompressedSize", quint64(0), [&] {
        TPropVariant v(VariantClear());
        ReadProperty(index, kpidPackSize, v);
        return v.toUInt64();
    });
}

TDateTime T7zInArchive::GetItemWriteTime(quint32 index)
{
    return Guarded("T7zInArchive.GetItemWriteTime", TDateTime(0), [&] {
        TPropVariant v(VariantClear());
        ReadProperty(index, kpidMTime, v);
        return v.type() == VT_FILETIME ? LocalTimeOf(v.value().filetime) : TDateTime(0);
    });
}

quint32 T7zInArchive::GetItemAttributes(quint32 index)
{
    return Guarded("T7zInArchive.GetItemAttributes", quint32(0), [&] {
        TPropVariant v(VariantClear());
        ReadProperty(index, kpidAttrib, v);
        return quint32(v.toUInt64());
    });
}

bool T7zInArchive::GetItemIsFolder(quint32 index)
{
    return Guarded("T7zInArchive.GetItemIsFolder", false, [&] {
        TPropVariant v(VariantClear());
        ReadProperty(index, kpidIsDir, v);
        return v.toBool();
    });
}

// A failure is written to the trace log and raised: an item whose data did
// not arrive whole must never pass for extracted.
void T7zInArchive::ExtractItem(quint32 index, QIODevice *stream, bool testMode)
{
    try {
        TComPtr<T7zStream> adapter(stream ? new T7zStream(stream, soReference) : nullptr);
        target_ = adapter;
        // The guard runs on success and on a throw alike. The device is the caller's, while the
        // counted adapter may outlive this call in other hands, so it is detached here.
        const auto done = qScopeGuard([&] {
            target_.reset();
            if (adapter)
                adapter->Detach();
        });
        const QList<quint32> one{index};
        RunExtract(&one, testMode);
    } catch (const std::exception &e) {
        Log7zFailure("T7zInArchive.ExtractItem", MessageOf(e));
        throw;
    }
}

void T7zInArchive::ExtractItems(const QList<quint32> &indices, bool testMode, const T7zGetStreamCallback &getStream)
{
    try {
        getStream_ = getStream;
        // The callback may refer to the caller's locals, so it must not stay behind after the run.
        const auto done = qScopeGuard([&] { getStream_ = nullptr; });
        // The library wants the indices in ascending order, each once.
        QList<quint32> sorted = indices;
        // unique drops only neighbours that are equal, so the sort must come first: 5, 2, 5, 3
        // becomes 2, 3, 5, 5 and then 2, 3, 5.
        std::sort(sorted.begin(), sorted.end());
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        RunExtract(&sorted, testMode);
    } catch (const std::exception &e) {
        Log7zFailure("T7zInArchive.ExtractItems", MessageOf(e));
        throw;
    }
}

void T7zInArchive::ExtractAll(bool testMode, const T7zGetStreamCallback &getStream)
{
    try {
        getStream_ = getStream;
        const auto done = qScopeGuard([&] { getStream_ = nullptr; });
        RunExtract(nullptr, testMode);
    } catch (const std::exception &e) {
        Log7zFailure("T7zInArchive.ExtractAll", MessageOf(e));
        throw;
    }
}

SEVENZIP_CALLS_LIBRARY void T7zInArchive::RunExtract(const QList<quint32> *indices, bool testMode)
{
    if (!inArchive_)
        throw E7zError(QStringLiteral("The archive is not open"));
    run_ = ExtractRun();
    callbackError_.clear();
    // Runs on each way out, so no stream or outcome of this run is left for the next. The thrown
    // E7zItemError holds its own copy of the failures.
    const auto done = qScopeGuard([&] {
        EndItem(false);
        run_ = ExtractRun();
    });
    const HRESULT code = indices ? inArchive_->Extract(indices->constData(), std::uint32_t(indices->size()),
                                                       testMode ? 1 : 0, static_cast<IArchiveExtractCallback *>(this))
                                 : inArchive_->Extract(nullptr, kAllItems, testMode ? 1 : 0,
                                                       static_cast<IArchiveExtractCallback *>(this));
    // Why the run stopped: a callback's error, the stream's own, or the library's code.
    QString stopText;
    // The adapter's error must be read while item_ still holds the stream, so this stands before
    // EndItem. A callback's error wins over it, and the library's code speaks only when both are
    // silent.
    if (code != S_OK) {
        stopText = callbackError_;
        if (const TComPtr<T7zStream> adapter = AdapterOf(item_); stopText.isEmpty() && adapter)
            stopText = adapter->ErrorText();
        if (stopText.isEmpty())
            stopText = SevenZipResultText(code);
    }
    EndItem(false); // an item without an outcome keeps nothing

    // Every item asked for has an outcome: the first one the run did not
    // finish carries the reason it stopped, those after it were never reached.
    const qsizetype wanted = indices ? indices->size() : qsizetype(GetNumberOfItems());
    // Say items 2, 5 and 7 were asked for and the run stopped in 5. Item 2 has its outcome and is
    // passed over, 5 gets stopText, and 7, with stopText now cleared, gets kNotExtracted. The
    // result -1 marks both as not judged by the library.
    for (qsizetype i = 0; i < wanted; ++i) {
        const quint32 index = indices ? indices->at(i) : quint32(i);
        if (run_.hasOutcome(index))
            continue;
        ItemDone(index, -1, stopText.isEmpty() ? kNotExtracted : stopText);
        stopText.clear();
    }
    if (!run_.failures.isEmpty())
        throw E7zItemError(run_.failures);
    if (!stopText.isEmpty())
        throw E7zError(stopText, code); // every item had its outcome when the run failed
}

QString T7zInArchive::EndItem(bool keep)
{
    // item_ is emptied before anything else, so a second call for the same item does nothing. The
    // local reference keeps the stream alive until it is finished.
    const TComPtr<ISequentialOutStream> stream = std::move(item_);
    item_.reset();
    if (!stream)
        return QString();
    if (const TComPtr<T7zStream> adapter = AdapterOf(stream))
        return adapter->FinishItem(keep);
    TComPtr<IOutStreamFinish> finish;
    // Streams that are not the binding's own are finished only when the item is kept; otherwise
    // their reference is just dropped. One without IOutStreamFinish counts as finished without
    // error.
    if (!keep || stream->QueryInterface(IID_IOutStreamFinish, finish.putVoid()) != S_OK || !finish)
        return QString();
    const HRESULT code = finish->OutStreamFinish();
    return code == S_OK ? QString() : SevenZipResultText(code);
}

void T7zInArchive::ItemDone(quint32 index, std::int32_t opRes, const QString &text)
{
    // Both must agree: data the library found good still fails when its stream could not be
    // finished. That failure keeps kOpOK as its result, so its text and not its number tells what
    // happened.
    const bool extracted = opRes == kOpOK && text.isEmpty();
    QString reason;
    if (extracted) {
        run_.succeeded.insert(index);
    } else {
        reason = text.isEmpty() ? ItemFailureText(index, opRes) : text;
        run_.failures << T7zItemFailure{index, opRes, reason};
    }
    if (itemResultHandler_)
        itemResultHandler_(index, extracted, reason);
}

SEVENZIP_CALLS_LIBRARY QString T7zInArchive::ItemFailureText(quint32 index, std::int32_t opRes)
{
    // A wrong password shows as damaged data of an encrypted item.
    QString text = SevenZipOperationResultText(opRes);
    // For these three the password may be the cause. A CRC error of an encrypted item reads "CRC
    // error in encrypted file. Wrong password?" when a password was set, and asks for one when
    // none was. A failed property read leaves the plain text.
    if (opRes == kOpDataError || opRes == kOpCRCError || opRes == kOpWrongPassword) {
        TPropVariant encrypted(VariantClear());
        if (inArchive_ && inArchive_->GetProperty(index, kpidEncrypted, encrypted.put()) == S_OK && encrypted.toBool()) {
            if (!passwordDefined_)
                return kPasswordNeeded;
            if (opRes != kOpWrongPassword)
                text += QStringLiteral(" in encrypted file. Wrong password?");
        }
    }
    return text;
}

HRESULT T7zInArchive::SetTotal(std::uint64_t total)
{
    return Callback([&] {
        if (progressHandler_ && !progressHandler_(true, total))
            throw E7zAbort();
        return S_OK;
    });
}

HRESULT T7zInArchive::SetCompleted(const std::uint64_t *completeValue)
{
    return Callback([&] {
        if (progressHandler_ && completeValue && !progressHandler_(false, *completeValue))
            throw E7zAbort();
        return S_OK;
    });
}

HRESULT T7zInArchive::GetStream(std::uint32_t index, ISequentialOutStream **outStream, std::int32_t askExtractMode)
{
    *outStream = nullptr;
    return Callback([&] {
        EndItem(false); // a stream the library left without an outcome keeps nothing
        run_.index = index;
        run_.askMode = askExtractMode;
        // Other modes need no output, and S_OK with a null stream tells the library so. An item
        // under test still gets its verdict in SetOperationResult.
        if (askExtractMode != kAskExtract)
            return S_OK;
        TComPtr<ISequentialOutStream> stream;
        // ExtractItem sets target_, the other two set getStream_. With neither, the library gets
        // no output for the item.
        if (target_)
            stream = TComPtr<ISequentialOutStream>(static_cast<IOutStream *>(target_.get()));
        else if (getStream_)
            stream = getStream_(index);
        if (const TComPtr<T7zStream> adapter = AdapterOf(stream); adapter && !adapter->ErrorText().isEmpty()) {
            // its file could not be made: this item fails, the run goes on without its data
            ItemDone(index, -1, adapter->ErrorText());
            adapter->FinishItem(false);
            return S_OK;
        }
        // Two references are needed: item_ keeps one to finish the stream later, and detach passes
        // the other to the library, which releases it itself. Detach empties the local stream, so
        // the copy must come first.
        item_ = stream;
        *outStream = stream.detach();
        return S_OK;
    });
}

HRESULT T7zInArchive::PrepareOperation(std::int32_t askExtractMode)
{
    // The mode here may differ from the one in GetStream, and SetOperationResult goes by this
    // later one.
    run_.askMode = askExtractMode;
    return S_OK;
}

// The end of an item: its stream is checked here, while the item's outcome
// can still say so.
HRESULT T7zInArchive::SetOperationResult(std::int32_t opRes)
{
    return Callback([&] {
        // The library can pass through items it was not asked to extract, for instance to decode a
        // solid block; they get no outcome.
        if (run_.askMode == kAskSkip)
            return S_OK;
        // The stream is ended even if GetStream has already recorded a failure for the item; the
        // check below then keeps that first outcome. After a result other than OK nothing is kept,
        // and ItemDone words the failure from opRes.
        const QString text = EndItem(opRes == kOpOK);
        if (!run_.hasOutcome(run_.index))
            ItemDone(run_.index, opRes, text);
        return S_OK;
    });
}

HRESULT T7zInArchive::CryptoGetTextPassword(BSTR *password)
{
    *password = nullptr;
    passwordAsked_ = true;
    return Callback([&] {
        // The handler's answer, even an empty one, serves later requests until Close or
        // SetArchivePassword changes it. A refusal aborts the whole operation.
        if (!passwordDefined_ && passwordHandler_) {
            QString given;
            if (!passwordHandler_(given))
                throw E7zAbort();
            password_ = given;
            passwordDefined_ = true;
        }
        if (!passwordDefined_)
            return S_FALSE;
        *password = AllocString(password_);
        return *password ? S_OK : E_OUTOFMEMORY;
    });
}

HRESULT T7zInArchive::GetStream(const wchar_t *name, IInStream **inStream)
{
    *inStream = nullptr;
    return S_FALSE;
}

HRESULT T7zInArchive::SetSubArchiveName(const wchar_t *name)
{
    subArchiveMode_ = true;
    subArchiveName_ = QString::fromWCharArray(name);
    return S_OK;
}

TComPtr<I7zInArchive> CreateInArchive(const GUID &classId, const QString &libraryName)
{
    // The object starts with a count of zero and lives from this first reference on. The library's
    // own object does not exist yet: the first call of Handler makes it, with the class id set
    // here.
    TComPtr<I7zInArchive> archive(new T7zInArchive(libraryName));
    archive->SetClassID(classId);
    return archive;
}
