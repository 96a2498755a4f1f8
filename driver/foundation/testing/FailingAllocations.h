#pragma once

#include "FailingAllocationsScope.h"

#include <cstddef>
#include <new>

// Replaces operator new and operator new[] of the test executable whose one
// source includes this header (a second source including it fails to link).
// On the thread that armed a failure, the allocation with that number (1 the
// first after the arming) and every later one fail as on a machine out of
// memory; any other allocation goes on to the allocator that would have
// served it. A real failed allocation would end the process under
// AddressSanitizer.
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
