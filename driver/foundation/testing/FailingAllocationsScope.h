#pragma once

#include <dlfcn.h>

#include <cstddef>
#include <new>

// The arming of the failing allocations that FailingAllocations.h puts in
// place of operator new: a test source of an executable whose other source
// replaces the operator includes this header alone.
namespace failing_allocations {

inline thread_local long allocationsUntilFailure = 0;
// Whether an allocation failed since the last arming.
inline thread_local bool failed = false;
// Whether the armed allocation fails alone, the later ones served again.
inline thread_local bool failsAlone = false;

using New = void* (*)(std::size_t);

inline New Next(const char* symbol)
{
    return reinterpret_cast<New>(dlsym(RTLD_NEXT, symbol));
}

inline void* Allocate(std::size_t size, New next)
{
    if (allocationsUntilFailure > 0 && --allocationsUntilFailure == 0) {
        allocationsUntilFailure = failsAlone ? 0 : 1;
        failed = true;
        throw std::bad_alloc();
    }
    return next(size);
}

// The allocation failure armed for one scope: with `alone`, the allocation
// with that number fails and the later ones are served, as when memory
// comes back at once.
class FailingAllocations
{
public:
    explicit FailingAllocations(long number, bool alone = false)
    {
        failed = false;
        failsAlone = alone;
        allocationsUntilFailure = number;
    }
    ~FailingAllocations()
    {
        allocationsUntilFailure = 0;
        failsAlone = false;
    }
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;
};

} // namespace failing_allocations
