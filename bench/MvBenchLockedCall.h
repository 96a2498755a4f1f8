#pragma once

#include "DDrInstr.h"

#include <benchmark/benchmark.h>

#include <mutex>
#include <type_traits>

// The reference the exported call frame is judged by: an uncontended lock
// and unlock of the given kind around the instrument's virtual operation,
// called through a pointer the compiler cannot see through.
template <typename Mutex> void MvBenchLockedCall(Mutex& mutex, DDrInstr* instrument)
{
    DDrInstr* volatile target = instrument;
    const std::lock_guard lock(mutex);
    benchmark::DoNotOptimize(target->MvDrv_getNumberOfChannels());
}

// What each row of a frame benchmark is set beside.
template <typename Mutex> constexpr const char* MvBenchLockedCallLabel()
{
    if constexpr (std::is_same_v<Mutex, std::recursive_mutex>) {
        return "reference: std::recursive_mutex + virtual call";
    } else {
        return "reference: std::mutex + virtual call";
    }
}
