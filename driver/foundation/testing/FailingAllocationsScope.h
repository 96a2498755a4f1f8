#pragma once

#include <dlfcn.h>
#include <execinfo.h>

#include <cstddef>
#include <cstring>
#include <limits>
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
// The largest allocation served on this thread; a larger one fails.
inline thread_local std::size_t ceiling = std::numeric_limits<std::size_t>::max();
// A part of the file name of a shared object (a driver library, a
// stand-in) whose own allocations an armed failure leaves uncounted on this
// thread, so that it counts those of the code under test alone.
inline thread_local const char* uncountedObject = nullptr;

using New = void* (*)(std::size_t);

#if defined(__SANITIZE_THREAD__)
#define MV_FAILING_ALLOCATIONS_THREAD_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MV_FAILING_ALLOCATIONS_THREAD_CHECKED 1
#endif
#endif

#ifdef MV_FAILING_ALLOCATIONS_THREAD_CHECKED
extern "C" void AnnotateIgnoreWritesBegin(const char* file, int line);
extern "C" void AnnotateIgnoreWritesEnd(const char* file, int line);

// The replaced operator takes the place of ThreadSanitizer's own, which
// takes an allocation that Qt's libraries make (they are not instrumented,
// and the suppressions name them) as theirs: the fresh block counts as
// untouched. Served from here, it would count as written by the allocating
// thread, and a block Qt hands to another thread through its event queue,
// whose locks the checker cannot see, would show as a race. The block is
// served with this thread's writes ignored, as for those libraries; what
// the program then writes into it is checked as before.
class ServedUnwritten
{
public:
    ServedUnwritten() { AnnotateIgnoreWritesBegin(__FILE__, __LINE__); }
    ~ServedUnwritten() { AnnotateIgnoreWritesEnd(__FILE__, __LINE__); }
    ServedUnwritten(const ServedUnwritten&) = delete;
    ServedUnwritten& operator=(const ServedUnwritten&) = delete;
};
#endif

inline New Next(const char* symbol)
{
    return reinterpret_cast<New>(dlsym(RTLD_NEXT, symbol));
}

// Whether the allocation is made inside the uncounted shared object: a
// caller near the allocation lies in it.
inline bool FromUncountedObject()
{
    constexpr int Depth = 24;
    void* frames[Depth];
    const int depth = backtrace(frames, Depth);
    for (int frame = 2; frame < depth; ++frame) {
        Dl_info object = {};
        if (dladdr(frames[frame], &object) != 0 && object.dli_fname != nullptr &&
            std::strstr(object.dli_fname, uncountedObject) != nullptr) {
            return true;
        }
    }
    return false;
}

inline void* Allocate(std::size_t size, New next)
{
    if (size > ceiling) {
        failed = true;
        throw std::bad_alloc();
    }
    if (allocationsUntilFailure > 0 && (uncountedObject == nullptr || !FromUncountedObject()) &&
        --allocationsUntilFailure == 0) {
        allocationsUntilFailure = failsAlone ? 0 : 1;
        failed = true;
        throw std::bad_alloc();
    }
#ifdef MV_FAILING_ALLOCATIONS_THREAD_CHECKED
    const ServedUnwritten served;
#endif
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

// A ceiling on the size of one allocation for one scope, as on a machine
// with no more memory than that to spare: smaller allocations are served.
class AllocationCeiling
{
public:
    explicit AllocationCeiling(std::size_t bytes)
    {
        failed = false;
        ceiling = bytes;
    }
    ~AllocationCeiling() { ceiling = std::numeric_limits<std::size_t>::max(); }
    AllocationCeiling(const AllocationCeiling&) = delete;
    AllocationCeiling& operator=(const AllocationCeiling&) = delete;
};

// Runs call once with each allocation in turn failing alone (1, 2, 3, ...)
// until a run meets no failure, and after each run that met one calls
// check with the number that failed; an out-of-memory exception call lets
// through counts as its end. Answers how many runs met a failure.
template <typename Call, typename Check> long EachAllocationFailing(Call call, Check check)
{
    long number = 1;
    for (;; ++number) {
        {
            const FailingAllocations failing(number, true);
            try {
                call();
            } catch (const std::bad_alloc&) {
            }
        }
        if (!failed) {
            return number - 1;
        }
        check(number);
    }
}

} // namespace failing_allocations
