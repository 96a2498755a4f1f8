#pragma once

#include <exception>

// Runs each step once, in order, also those after one that throws, then lets
// the first exception go on.
template <typename... Steps> void UTlRunEachStep(Steps&&... steps)
{
    std::exception_ptr first;
    const auto run = [&first](auto& step) {
        try {
            step();
        } catch (...) {
            if (!first) {
                first = std::current_exception();
            }
        }
    };
    (run(steps), ...);
    if (first) {
        std::rethrow_exception(first);
    }
}
