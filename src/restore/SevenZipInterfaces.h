#pragma once
// Our declarations of the 7-Zip library's published interface: the COM-like
// base types, the stream, archive and callback interfaces, their ids and the
// property numbers this program reads. They describe the library as built
// for Linux (x86-64, System V calls): HRESULT and ULONG are 32 bits wide,
// OLECHAR is a 4-byte wchar_t, and IUnknown has no virtual destructor. The
// loader checks these conventions against the library before it is used.
#include <cstdint>

// Marks a function that calls methods of the library's own objects. Their
// vtables carry the library's type information (its class names, not the
// interfaces declared here), so the sanitizer's check that an object is of
// the type called through (-fsanitize=vptr, part of scripts/sanitize) would
// report every such call although the binary interface matches.
#define SEVENZIP_CALLS_LIBRARY __attribute__((no_sanitize("vptr")))

namespace sevenzip {

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;
using PROPID = std::uint32_t;
using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;
using OLECHAR = wchar_t;
using BSTR = OLECHAR *;

static_assert(sizeof(OLECHAR) == 4, "the library's strings are UTF-32");

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001u);
constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002u);
constexpr HRESULT E_ABORT = HRESULT(0x80004004u);
constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057u);
// What the library's own file streams answer for a seek before the start.
constexpr HRESULT E_NEGATIVE_SEEK = HRESULT(0x80070083u);

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16);

constexpr bool operator==(const GUID &a, const GUID &b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}

struct FILETIME {
    std::uint32_t dwLowDateTime;
    std::uint32_t dwHighDateTime;
};

enum : VARTYPE {
    VT_EMPTY = 0,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_BSTR = 8,
    VT_BOOL = 11,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_FILETIME = 64,
};

struct PROPVARIANT {
    VARTYPE vt;
    std::uint16_t wReserved1;
    std::uint16_t wReserved2;
    std::uint16_t wReserved3;
    union {
        std::int8_t cVal;
        std::uint8_t bVal;
        std::int16_t iVal;
        std::uint16_t uiVal;
        std::int32_t lVal;
        std::uint32_t ulVal;
        std::int64_t hVal;
        std::uint64_t uhVal;
        VARIANT_BOOL boolVal;
        FILETIME filetime;
        BSTR bstrVal;
    };
};
static_assert(sizeof(PROPVARIANT) == 16);

// Interface ids of the library: {23170F69-40C1-278A-0000-00gg00ii0000},
// gg the interface group, ii the interface within it.
constexpr GUID LibraryIid(std::uint8_t group, std::uint8_t id)
{
    return GUID{0x23170F69, 0x40C1, 0x278A, {0x00, 0x00, 0x00, group, 0x00, id, 0x00, 0x00}};
}

constexpr GUID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID IID_IProgress = LibraryIid(0x00, 0x05);
constexpr GUID IID_ISequentialInStream = LibraryIid(0x03, 0x01);
constexpr GUID IID_ISequentialOutStream = LibraryIid(0x03, 0x02);
constexpr GUID IID_IInStream = LibraryIid(0x03, 0x03);
constexpr GUID IID_IOutStream = LibraryIid(0x03, 0x04);
constexpr GUID IID_IStreamGetSize = LibraryIid(0x03, 0x06);
constexpr GUID IID_IOutStreamFinish = LibraryIid(0x03, 0x07);
constexpr GUID IID_ICryptoGetTextPassword = LibraryIid(0x05, 0x10);
constexpr GUID IID_IArchiveOpenCallback = LibraryIid(0x06, 0x10);
constexpr GUID IID_IArchiveExtractCallback = LibraryIid(0x06, 0x20);
constexpr GUID IID_IArchiveOpenVolumeCallback = LibraryIid(0x06, 0x30);
constexpr GUID IID_IArchiveOpenSetSubArchiveName = LibraryIid(0x06, 0x50);
constexpr GUID IID_IInArchive = LibraryIid(0x06, 0x60);

// The 7z format handler.
constexpr GUID CLSID_CFormat7z{0x23170F69, 0x40C1, 0x278A, {0x10, 0x00, 0x00, 0x01, 0x10, 0x07, 0x00, 0x00}};

// Item properties (IInArchive::GetProperty).
enum : PROPID {
    kpidPath = 3,
    kpidName = 4,
    kpidIsDir = 6,
    kpidSize = 7,
    kpidPackSize = 8,
    kpidAttrib = 9,
    kpidMTime = 12,
    kpidEncrypted = 15,
};

// Handler properties (GetHandlerProperty) and module properties (GetModuleProp).
enum : PROPID { kHandlerName = 0, kHandlerClassID = 1 };
enum : PROPID { kModuleInterfaceType = 0, kModuleVersion = 1 };
// kModuleInterfaceType: whether the library's IUnknown has a virtual destructor.
enum : std::uint32_t { kIUnknownVirtDestructorNo = 0, kIUnknownVirtDestructorYes = 1 };

enum : std::uint32_t { kSeekSet = 0, kSeekCur = 1, kSeekEnd = 2 };

// IArchiveExtractCallback: the ask modes and the per-item operation results.
enum : std::int32_t { kAskExtract = 0, kAskTest = 1, kAskSkip = 2 };
enum : std::int32_t {
    kOpOK = 0,
    kOpUnsupportedMethod = 1,
    kOpDataError = 2,
    kOpCRCError = 3,
    kOpUnavailable = 4,
    kOpUnexpectedEnd = 5,
    kOpDataAfterEnd = 6,
    kOpIsNotArc = 7,
    kOpHeadersError = 8,
    kOpWrongPassword = 9,
};

// All items of an archive in IInArchive::Extract.
constexpr std::uint32_t kAllItems = 0xFFFFFFFFu;

// The destructor is protected and not virtual: the library's IUnknown has
// none, so its vtable holds exactly these three slots before the methods of
// each derived interface. Objects are freed by Release only.
struct IUnknown {
    virtual HRESULT QueryInterface(const GUID &iid, void **object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

struct ISequentialInStream : IUnknown {
    virtual HRESULT Read(void *data, std::uint32_t size, std::uint32_t *processedSize) = 0;

protected:
    ~ISequentialInStream() = default;
};

struct ISequentialOutStream : IUnknown {
    virtual HRESULT Write(const void *data, std::uint32_t size, std::uint32_t *processedSize) = 0;

protected:
    ~ISequentialOutStream() = default;
};

struct IInStream : ISequentialInStream {
    virtual HRESULT Seek(std::int64_t offset, std::uint32_t seekOrigin, std::uint64_t *newPosition) = 0;

protected:
    ~IInStream() = default;
};

struct IOutStream : ISequentialOutStream {
    virtual HRESULT Seek(std::int64_t offset, std::uint32_t seekOrigin, std::uint64_t *newPosition) = 0;
    virtual HRESULT SetSize(std::uint64_t newSize) = 0;

protected:
    ~IOutStream() = default;
};

struct IStreamGetSize : IUnknown {
    virtual HRESULT GetSize(std::uint64_t *size) = 0;

protected:
    ~IStreamGetSize() = default;
};

struct IOutStreamFinish : IUnknown {
    virtual HRESULT OutStreamFinish() = 0;

protected:
    ~IOutStreamFinish() = default;
};

struct IProgress : IUnknown {
    virtual HRESULT SetTotal(std::uint64_t total) = 0;
    virtual HRESULT SetCompleted(const std::uint64_t *completeValue) = 0;

protected:
    ~IProgress() = default;
};

struct IArchiveOpenCallback : IUnknown {
    virtual HRESULT SetTotal(const std::uint64_t *files, const std::uint64_t *bytes) = 0;
    virtual HRESULT SetCompleted(const std::uint64_t *files, const std::uint64_t *bytes) = 0;

protected:
    ~IArchiveOpenCallback() = default;
};

struct IArchiveExtractCallback : IProgress {
    virtual HRESULT GetStream(std::uint32_t index, ISequentialOutStream **outStream, std::int32_t askExtractMode) = 0;
    virtual HRESULT PrepareOperation(std::int32_t askExtractMode) = 0;
    virtual HRESULT SetOperationResult(std::int32_t opRes) = 0;

protected:
    ~IArchiveExtractCallback() = default;
};

struct ICryptoGetTextPassword : IUnknown {
    virtual HRESULT CryptoGetTextPassword(BSTR *password) = 0;

protected:
    ~ICryptoGetTextPassword() = default;
};

struct IArchiveOpenVolumeCallback : IUnknown {
    virtual HRESULT GetProperty(PROPID propID, PROPVARIANT *value) = 0;
    virtual HRESULT GetStream(const wchar_t *name, IInStream **inStream) = 0;

protected:
    ~IArchiveOpenVolumeCallback() = default;
};

struct IArchiveOpenSetSubArchiveName : IUnknown {
    virtual HRESULT SetSubArchiveName(const wchar_t *name) = 0;

protected:
    ~IArchiveOpenSetSubArchiveName() = default;
};

struct IInArchive : IUnknown {
    virtual HRESULT Open(IInStream *stream, const std::uint64_t *maxCheckStartPosition,
                         IArchiveOpenCallback *openCallback) = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT GetNumberOfItems(std::uint32_t *numItems) = 0;
    virtual HRESULT GetProperty(std::uint32_t index, PROPID propID, PROPVARIANT *value) = 0;
    virtual HRESULT Extract(const std::uint32_t *indices, std::uint32_t numItems, std::int32_t testMode,
                            IArchiveExtractCallback *extractCallback) = 0;
    virtual HRESULT GetArchiveProperty(PROPID propID, PROPVARIANT *value) = 0;
    virtual HRESULT GetNumberOfProperties(std::uint32_t *numProps) = 0;
    virtual HRESULT GetPropertyInfo(std::uint32_t index, BSTR *name, PROPID *propID, VARTYPE *varType) = 0;
    virtual HRESULT GetNumberOfArchiveProperties(std::uint32_t *numProps) = 0;
    virtual HRESULT GetArchivePropertyInfo(std::uint32_t index, BSTR *name, PROPID *propID, VARTYPE *varType) = 0;

protected:
    ~IInArchive() = default;
};

// The library's exports.
extern "C" {
using CreateObjectFunc = HRESULT (*)(const GUID *clsid, const GUID *iid, void **outObject);
using GetHandlerPropertyFunc = HRESULT (*)(PROPID propID, PROPVARIANT *value);
using GetModulePropFunc = HRESULT (*)(PROPID propID, PROPVARIANT *value);
using SysAllocStringLenFunc = BSTR (*)(const OLECHAR *s, std::uint32_t len);
using SysFreeStringFunc = void (*)(BSTR s);
using SysStringLenFunc = std::uint32_t (*)(BSTR s);
using SysStringByteLenFunc = std::uint32_t (*)(BSTR s);
using VariantClearFunc = HRESULT (*)(PROPVARIANT *value);
}

} // namespace sevenzip
