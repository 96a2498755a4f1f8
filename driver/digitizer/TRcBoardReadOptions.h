#pragma once

#include "DDrDevice.h"

#include <cstdint>

// The options of one readout that the readers hand to the memory controllers
// and to the board's reads: the caller's read flags, the device's DMA
// permission, the data port the words come from, and whether the first
// point is compensated.
class TRcBoardReadOptions
{
public:
    // Bit 1 of the read flags asks for read format 4 with a loaded look-up
    // table.
    static constexpr int32_t LookUpTableFormat = 0x2;

    int32_t readFlags = 0;
    DDrDevice::DMALimitType dmaLimit = DDrDevice::DMANever;
    DDrDevice::DMATransferSize dmaTransferSize = 0;
    uint32_t portAddress = 0;
    // Set, the first point is not compensated.
    bool noFirstPointCompensation = false;

    bool UsesLookUpTable() const { return (readFlags & LookUpTableFormat) != 0; }
};
