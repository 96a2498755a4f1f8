#pragma once

#include <cstdint>

// The process-wide count of generated setup names, under its own mutex:
// each call gives the next number, 1 first; never reset.
int32_t IS_NextSetupNumber();
