#pragma once

#include <dlfcn.h>

#include <cstddef>
#include <new>

// Replaces operator new and operator new[] of the test executable whose one
// source includes this header (a second source including it fails to link).
// On the thread that armed a failure, the allocation with that number (1 the
// first after the arming) and every later one fail as on a machine out of
// memory; any other allocation goes on to the allocator that would have
// served it. A real failed allocation would end the process under
// AddressSanitizer.
namespace failing_allocations {

inline thread_local long allocationsUntilFailure = 0;
// Whether an allocation failed since the last arming.
inline thread_local bool failed = false;

using New = void* (*)(std::size_t);

inline New Next(const char* symbol)
{
    return reinterpret_cast<New>(dlsym(RTLD_NEXT, symbol));
}

inline void* Allocate(std::size_t size, New next)
{
    if (allocationsUntilFailure > 0 && --allocationsUntilFailure == 0) {
        allocationsUntilFailure = 1;
        failed = true;
        throw std::bad_alloc();
    }
    return next(size);
}

// The allocation failure armed for one scope.
class FailingAllocations
{
public:
    explicit FailingAllocations(long number)
    {
        failed = false;
        allocationsUntilFailure = number;
    }
    ~FailingAllocations() { allocationsUntilFailure = 0; }
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;
};

} // namespace failing_allocations

void* operator new(std::size_t size)
{
    static const failing_allocations::New next = failing_allocations::Next("_Znwm");
    return failing_allocations::Allocate(size, next);
}

void* operator new[](std::size_t size)
{
    static const failing_allocations::New next = failing_allocations::Next("_Znam");
    return failing_allocations::Allocate(size, next);
}
