#pragma once

#include "JtagChain.h"

#include <cstdint>

// The line functions the kit calls, on a modelled JTAG chain the test
// plugs in; they count what the kit asked for.
struct KitLines
{
    static pcimodel::JtagChain* chain;
    static unsigned char levels;
    static uint64_t writes;
    static uint64_t waitedMicroseconds;
    static uint64_t progressCalls;

    static void Attach(pcimodel::JtagChain& attached);
};
