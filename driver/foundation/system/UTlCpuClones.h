#pragma once

// Marks a hot loop to be built twice, for AVX2 and for the baseline
// processor, the loader choosing one by the processor it runs on. Under
// ThreadSanitizer it is built once: the sanitizer instruments the resolver
// that makes the choice, and the loader runs that resolver before the
// sanitizer's runtime is up, which crashes every program at start. Other
// processors than x86 know no AVX2 target and get the one build too.
// GCC names ThreadSanitizer by a macro, clang by a feature.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define UTL_CPU_CLONES_THREAD_SANITIZER
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(UTL_CPU_CLONES_THREAD_SANITIZER) ||                              \
    !(defined(__x86_64__) || defined(__i386__))
#define UTL_CPU_CLONES
#define UTL_CPU_CLONES_WIDE
#else
#define UTL_CPU_CLONES [[gnu::target_clones("avx2", "default")]]
// Built a third time for the processors with AVX-512 (x86-64-v4), for the
// loops measured to run faster in its wider registers (not every loop does).
// The build never fuses multiplies and adds, so every clone gives the same
// values.
#define UTL_CPU_CLONES_WIDE [[gnu::target_clones("arch=x86-64-v4", "avx2", "default")]]
#endif
