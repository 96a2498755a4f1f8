#pragma once

// MV_TEST_LEAK_CHECK is defined when the test is built under
// AddressSanitizer, whose leak checker a test may then run itself. GCC and
// clang name such a build differently.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MV_TEST_LEAK_CHECK 1
#endif
#endif
#if !defined(MV_TEST_LEAK_CHECK) && defined(__SANITIZE_ADDRESS__)
#define MV_TEST_LEAK_CHECK 1
#endif
#if defined(MV_TEST_LEAK_CHECK)
#include <sanitizer/lsan_interface.h>
#endif
