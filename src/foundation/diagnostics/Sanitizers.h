#pragma once
// VARNOK_ASAN is 1 in a build with AddressSanitizer (scripts/sanitize), for
// the few places that work around the sanitizer's runtime: GCC and clang
// announce it differently.
#if defined(__SANITIZE_ADDRESS__)
#define VARNOK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARNOK_ASAN 1
#endif
#endif
#ifndef VARNOK_ASAN
#define VARNOK_ASAN 0
#endif
