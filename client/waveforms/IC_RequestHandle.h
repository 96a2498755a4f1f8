#pragma once

#include <cstdint>

// The handle of one request of a waveform group, the same in the group's
// maps, the reply signal and the forwarded reply event: 1, 2, 3 ... within a
// group, 0 for requests sent without one.
using IC_RequestHandle = uint32_t;
