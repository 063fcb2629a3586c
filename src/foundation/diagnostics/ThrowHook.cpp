// Every C++ throw in the process passes here first, so that the global
// exception handler can show where an exception was raised, not only where
// it was caught. The real __cxa_throw of the C++ runtime does the rest.
#include <dlfcn.h>

// AddressSanitizer has its own __cxa_throw, which forgets the poisoned stack
// of the frames the exception unwinds; this definition replaces it (when the
// runtime is linked statically, as clang does) or comes before it, so it
// does that itself, else later calls read as stack overflows.
#include "foundation/diagnostics/Sanitizers.h"
#if VARNOK_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace std {
class type_info;
}

void RecordThrowStack(const void *exceptionObject); // StackTrace.cpp
extern const bool g_throwHookLinked = true; // read by StackTrace.cpp

extern "C" {
using CxaThrowFn = void (*)(void *, std::type_info *, void (*)(void *));

[[noreturn]] void __cxa_throw(void *obj, std::type_info *tinfo, void (*dest)(void *))
{
    static const CxaThrowFn real = reinterpret_cast<CxaThrowFn>(dlsym(RTLD_NEXT, "__cxa_throw"));
    RecordThrowStack(obj);
#if VARNOK_ASAN
    __asan_handle_no_return();
#endif
    real(obj, tinfo, dest);
    __builtin_unreachable();
}
}
