#pragma once

#include <cstdint>

// The kind of full-scale sequence a descriptor's full-scale range stands for
// (1: the 1-2-5 steps of the full-scale codes).
using MvFixedFSSeq = int32_t;
