#pragma once

#include "DDrStatus.h"

#include <cstdint>

class DDrIOInterface;

// The search for modules reached through VISA. There is no VISA library on
// this platform: the search finds nothing and reports success.
class DDrVISA
{
public:
    DDrVISA() = default;

    int32_t Init() { return 0; }
    void CleanUp() {}
    // Whether an RQ962C carrier answers at the address: never here.
    int32_t DetectRQ962CCard(uint32_t address, uint16_t slot, bool log) const;
    DDrStatus FindOnVXI(DDrIOInterface& io);
    DDrStatus FindOnPXI(DDrIOInterface& io);
    DDrStatus FindDevices(int32_t what, DDrIOInterface& io);
};
