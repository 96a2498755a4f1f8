#pragma once

#include <exception>

// Runs a step and keeps the first exception of a series of steps in first.
template <typename Step> void UTlRunKeepingFirstException(std::exception_ptr& first, Step& step)
{
    try {
        step();
    } catch (...) {
        if (!first) {
            first = std::current_exception();
        }
    }
}

// Runs each step once, in order, also those after one that throws, then lets
// the first exception go on.
template <typename... Steps> void UTlRunEachStep(Steps&&... steps)
{
    std::exception_ptr first;
    (UTlRunKeepingFirstException(first, steps), ...);
    if (first) {
        std::rethrow_exception(first);
    }
}

// The same for one step run on each item of a range, in order.
template <typename Items, typename Step> void UTlRunEachStepOn(const Items& items, Step step)
{
    std::exception_ptr first;
    for (const auto& item : items) {
        auto onItem = [&step, &item] { step(item); };
        UTlRunKeepingFirstException(first, onItem);
    }
    if (first) {
        std::rethrow_exception(first);
    }
}
