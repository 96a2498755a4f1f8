#pragma once

// Whether the test is built under ThreadSanitizer, for the few checks its
// run time cannot take part in. GCC and clang name such a build
// differently. The macro is for what must not even be compiled there, such
// as a stand-in for a call that ThreadSanitizer intercepts itself.
#if defined(__SANITIZE_THREAD__)
#define MV_UNDER_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MV_UNDER_THREAD_SANITIZER 1
#endif
#endif
#ifndef MV_UNDER_THREAD_SANITIZER
#define MV_UNDER_THREAD_SANITIZER 0
#endif

inline constexpr bool underThreadSanitizer = MV_UNDER_THREAD_SANITIZER != 0;
