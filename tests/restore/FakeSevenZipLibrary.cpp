// A stand-in for a 7-Zip library of another build, for the load-time
// checks. Each variant is compiled with one of:
//   FAKE_NO_HANDLER_PROPERTY  lacks GetHandlerProperty
//   FAKE_NO_MODULE_PROP       lacks GetModuleProp (the older kind)
//   FAKE_VIRTUAL_DESTRUCTOR   reports an IUnknown with a virtual destructor
//   FAKE_TWO_BYTE_CHARS       has 2-byte string characters
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
struct Variant {
    std::uint16_t vt, r1, r2, r3;
    std::uint64_t value;
};
#ifdef FAKE_TWO_BYTE_CHARS
constexpr std::uint32_t kCharSize = 2;
#else
constexpr std::uint32_t kCharSize = 4;
#endif
} // namespace

extern "C" {
__attribute__((visibility("default"))) std::int32_t CreateObject(const void *, const void *, void **object)
{
    *object = nullptr;
    return std::int32_t(0x80040111u);
}

#ifndef FAKE_NO_HANDLER_PROPERTY
__attribute__((visibility("default"))) std::int32_t GetHandlerProperty(std::uint32_t, Variant *value)
{
    value->vt = 0;
    return 0;
}
#endif

#ifndef FAKE_NO_MODULE_PROP
__attribute__((visibility("default"))) std::int32_t GetModuleProp(std::uint32_t id, Variant *value)
{
    value->vt = 19; // an unsigned 32-bit number
#ifdef FAKE_VIRTUAL_DESTRUCTOR
    value->value = id == 0 ? 1 : 0x170000;
#else
    value->value = id == 0 ? 0 : 0x170000;
#endif
    return 0;
}
#endif

// Strings: a 4-byte length in bytes before the characters.
__attribute__((visibility("default"))) wchar_t *SysAllocStringLen(const wchar_t *, std::uint32_t len)
{
    auto *p = static_cast<std::uint32_t *>(std::calloc(1, sizeof(std::uint32_t) + (len + 1) * kCharSize));
    *p = len * kCharSize;
    return reinterpret_cast<wchar_t *>(p + 1);
}
__attribute__((visibility("default"))) void SysFreeString(wchar_t *s)
{
    if (s)
        std::free(reinterpret_cast<std::uint32_t *>(s) - 1);
}
__attribute__((visibility("default"))) std::uint32_t SysStringByteLen(wchar_t *s)
{
    return s ? reinterpret_cast<std::uint32_t *>(s)[-1] : 0;
}
__attribute__((visibility("default"))) std::int32_t VariantClear(Variant *value)
{
    value->vt = 0;
    return 0;
}
}
