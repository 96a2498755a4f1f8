#pragma once

#include <cstddef>

// The sanitizers' allocator runs these hooks on every allocation (malloc,
// and operator new, which ends there); a build without a sanitizer's
// allocator has none, and the weak symbol stays null.
extern "C" int
__sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, std::size_t),
                                          void (*freeHook)(const volatile void*)) __attribute__((weak));

// Counts the allocations one thread makes in a scope. Qt's strings and
// containers allocate with malloc, which the failing operator new of
// FailingAllocations.h never sees; a malloc that finds no memory there is
// thrown as std::bad_alloc all the same. Counting them shows code that must
// not allocate (a step that gives a held resource back) doing so.
namespace counted_allocations {

inline thread_local bool counting = false;
inline thread_local long count = 0;

inline void CountAllocation(const volatile void*, std::size_t)
{
    if (counting) {
        ++count;
    }
}

inline void IgnoreFree(const volatile void*) {}

// Installed as the executable loads, before any thread starts: the hooks
// cannot be installed safely beside other threads.
inline const bool available = __sanitizer_install_malloc_and_free_hooks != nullptr &&
                              __sanitizer_install_malloc_and_free_hooks(&CountAllocation, &IgnoreFree) != 0;

// Whether the allocations can be counted (the build has a sanitizer's
// allocator).
inline bool Available()
{
    return available;
}

// Counts the allocations of this thread while it lives.
class CountedAllocations
{
public:
    CountedAllocations()
    {
        count = 0;
        counting = true;
    }
    ~CountedAllocations() { counting = false; }
    CountedAllocations(const CountedAllocations&) = delete;
    CountedAllocations& operator=(const CountedAllocations&) = delete;

    long Count() const { return count; }
};

} // namespace counted_allocations
