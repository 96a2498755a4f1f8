#pragma once

#include <map>
#include <vector>

// Gives every listed channel an entry of a value-initialised record (a pass
// flag of 0, a FIFO state of zeros); entries already there are kept.
template <typename T> void AddChannels(std::map<unsigned, T>& results, const std::vector<unsigned>& channels)
{
    for (const unsigned channel : channels) {
        results.try_emplace(channel);
    }
}
