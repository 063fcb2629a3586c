/*
 * Loads the 7-Zip library, refuses it unless its binary conventions match the declared interface,
 * and then makes objects, strings and property values through its exports. Construction follows a
 * fixed order: the module, CreateObject, the convention checks and, for an archive, the format
 * handler's entry. A step that fails throws. Values filled by the library are freed by its own
 * function, so they must be gone before the module is unloaded.
 */
#include "restore/SevenZipLibrary.h"
#include "restore/SevenZipErrors.h"

#include <algorithm>
#include <dlfcn.h>
#include <string>

using namespace sevenzip;

QString TPropVariant::toString() const
{
    // A null string pointer counts as empty text. No length is passed on, so the text ends at the
    // first zero character.
    if (value_.vt != VT_BSTR || !value_.bstrVal)
        return {};
    return QString::fromWCharArray(value_.bstrVal);
}

quint64 TPropVariant::toUInt64() const
{
    // Signed values are widened with their sign: a VT_I4 of -1 comes out as 18446744073709551615.
    switch (value_.vt) {
    case VT_UI1:
        return value_.bVal;
    case VT_UI2:
        return value_.uiVal;
    case VT_UI4:
    case VT_UINT:
        return value_.ulVal;
    case VT_UI8:
        return value_.uhVal;
    case VT_I1:
        return quint64(value_.cVal);
    case VT_I2:
        return quint64(value_.iVal);
    case VT_I4:
    case VT_INT:
        return quint64(value_.lVal);
    case VT_I8:
        return quint64(value_.hVal);
    default:
        return 0;
    }
}

void TPropVariant::reset()
{
    // An empty value needs no call into the library. The assignment below restores VT_EMPTY, so a
    // second reset does nothing.
    if (value_.vt != VT_EMPTY && clear_)
        clear_(&value_);
    value_ = PROPVARIANT{};
}

T7zPlugin::T7zPlugin(const QString &libraryName) : libraryName_(libraryName)
{
    // RTLD_NOW makes an unresolved function fail here instead of at its first call; RTLD_LOCAL
    // keeps the library's symbols from resolving those of modules loaded later.
    module_ = ::dlopen(libraryName.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    // A failed load is only logged. Symbol answers null without a module, so the CreateObject
    // check below raises the error for this case too.
    if (!module_)
        Log7zFailure("T7zPlugin.Create", QString::fromLocal8Bit(::dlerror()) + QStringLiteral("\r\n")
                                             + QStringLiteral("Error loading library %1").arg(libraryName));
    createObject_ = reinterpret_cast<CreateObjectFunc>(Symbol("CreateObject"));
    if (!createObject_) {
        // The destructor does not run when a constructor throws, so the module is closed by hand.
        Unload();
        throw E7zError(QStringLiteral("%1 is not a 7z library").arg(libraryName));
    }
    try {
        CheckConventions();
    } catch (...) {
        Unload(); // after the library's values are freed by the unwinding
        throw;
    }
}

T7zPlugin::~T7zPlugin() { Unload(); }

void *T7zPlugin::Symbol(const char *name) const { return module_ ? ::dlsym(module_, name) : nullptr; }

void T7zPlugin::Unload()
{
    if (module_)
        ::dlclose(module_);
    module_ = nullptr;
}

// The interface is binary: a library built with other conventions would
// call our objects through the wrong slots or read our strings wrongly.
void T7zPlugin::CheckConventions()
{
    const auto mismatch = [this](const QString &why) {
        return E7zError(QStringLiteral("%1 does not match this program's 7z interface: %2").arg(libraryName_, why));
    };

    sysAllocStringLen_ = reinterpret_cast<SysAllocStringLenFunc>(Symbol("SysAllocStringLen"));
    const auto sysFreeString = reinterpret_cast<SysFreeStringFunc>(Symbol("SysFreeString"));
    const auto sysStringByteLen = reinterpret_cast<SysStringByteLenFunc>(Symbol("SysStringByteLen"));
    variantClear_ = reinterpret_cast<VariantClearFunc>(Symbol("VariantClear"));
    if (!sysAllocStringLen_ || !sysFreeString || !sysStringByteLen || !variantClear_)
        throw mismatch(QStringLiteral("it does not export its string and variant functions"));

    // A library without GetModuleProp is of the older kind whose IUnknown
    // has a virtual destructor (two more slots in every vtable).
    const auto getModuleProp = reinterpret_cast<GetModulePropFunc>(Symbol("GetModuleProp"));
    if (!getModuleProp)
        throw mismatch(QStringLiteral("its IUnknown has a virtual destructor"));
    TPropVariant type(variantClear_);
    if (getModuleProp(kModuleInterfaceType, type.put()) != S_OK || type.type() != VT_UI4)
        throw mismatch(QStringLiteral("it does not report its interface type"));
    if (type.value().ulVal != kIUnknownVirtDestructorNo)
        throw mismatch(QStringLiteral("its IUnknown has a virtual destructor"));

    // Two characters of 4 bytes must report 8 bytes; a library with 2-byte characters would report
    // 4.
    const BSTR probe = sysAllocStringLen_(L"7z", 2);
    if (!probe)
        throw mismatch(QStringLiteral("it cannot allocate a string"));
    const std::uint32_t bytes = sysStringByteLen(probe);
    sysFreeString(probe);
    if (bytes != 2 * sizeof(OLECHAR))
        throw mismatch(QStringLiteral("its characters are not 4-byte wide characters"));
}

BSTR T7zPlugin::AllocString(const QString &text) const
{
    // On this platform each code point becomes one wide character, so a surrogate pair in the text
    // counts once in the length passed.
    std::wstring wide = text.toStdWString();
    const BSTR result = sysAllocStringLen_(wide.data(), std::uint32_t(wide.size()));
    // The text may be a password: leave no copy behind.
    std::fill(wide.begin(), wide.end(), L'\0');
    return result;
}

void T7zPlugin::CreateObject(const GUID &clsid, const GUID &iid, void **object) const
{
    const HRESULT code = createObject_(&clsid, &iid, object);
    // Failure codes have the top bit set and are negative as a signed HRESULT; S_FALSE, which is
    // 1, passes.
    if (code < 0)
        throw E7zError(SevenZipResultText(code), code);
}

// A failure here releases the module through the base's destructor.
T7zArchive::T7zArchive(const QString &libraryName) : T7zPlugin(libraryName)
{
    getHandlerProperty_ = reinterpret_cast<GetHandlerPropertyFunc>(Symbol("GetHandlerProperty"));
    if (!getHandlerProperty_)
        throw E7zError(QStringLiteral("%1 is not a Format library").arg(libraryName));
}
