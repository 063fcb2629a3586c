// Every C++ throw in the process passes here first, so that the global
// exception handler can show where an exception was raised, not only where
// it was caught. The real __cxa_throw of the C++ runtime does the rest.
#include <dlfcn.h>

namespace std {
class type_info;
}

void RecordThrowStack(const void *exceptionObject); // StackTrace.cpp

extern "C" {
using CxaThrowFn = void (*)(void *, std::type_info *, void (*)(void *));

[[noreturn]] void __cxa_throw(void *obj, std::type_info *tinfo, void (*dest)(void *))
{
    static const CxaThrowFn real = reinterpret_cast<CxaThrowFn>(dlsym(RTLD_NEXT, "__cxa_throw"));
    RecordThrowStack(obj);
    real(obj, tinfo, dest);
    __builtin_unreachable();
}
}
