#include "IC_ProcessEnd.h"

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<bool> s_processEnds{false};

void MarkProcessEnd()
{
    s_processEnds.store(true);
}
} // namespace

void IC_ProcessEnd::Watch()
{
    [[maybe_unused]] static const bool entered = std::atexit(&MarkProcessEnd) == 0;
}

bool IC_ProcessEnd::Reached()
{
    return s_processEnds.load();
}
