#pragma once

#include <new>
#include <optional>

#include "DDrBoard.h"
#include "DDrStatus.h"
#include "FailingAllocationsScope.h"

// Cleans a board while every allocation fails, as a creation that ran out
// of memory cleans it, and answers the clean's status; none when the clean
// threw. The executable replaces its allocation operator
// (FailingAllocations.h).
inline std::optional<DDrStatus> TestCleanWithoutMemory(DDrBoard& board)
{
    const failing_allocations::FailingAllocations failing(1);
    try {
        return board.Clean();
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}
