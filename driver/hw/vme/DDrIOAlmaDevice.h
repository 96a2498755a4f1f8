#pragma once

#include "DDrIOMmapDevice.h"

#include <cstdint>

class DDrIOAlmaLibrary;

// A module behind the Alma bridge: block reads and writes go by the
// bridge's DMA through the module's data window (window 3), the module
// address set in interface register 0xD8 first; the end-of-processing wait
// is the bridge's interrupt wait with a time-out in milliseconds.
//
// A failed DMA chunk answers MORVANE_ERROR_IO_VME_ACCESS (a status, not a
// Windows code): the data did not arrive. A wait whose vector the bridge
// refuses, or whose interrupt level it will not enable, answers
// MORVANE_ERROR_HW_FAILURE at once, with no word returned.
class DDrIOAlmaDevice : public DDrIOMmapDevice
{
public:
    static constexpr uint32_t DataAddressRegister = 0xD8;
    static constexpr uint32_t MaxChunkWords = 0x100000;
    static constexpr int ProcessingVector = 0x10;
    static constexpr int ProcessingLevel = 2;
    static constexpr uint32_t ProcessingEndCause = 0x04000000;

    DDrIOAlmaDevice(int32_t handle, const DDrIOVmeResources& resources, DDrIOAlmaLibrary* library,
                    uint32_t vmeBus, int32_t configSelect);

protected:
    uint32_t ReadDma(const Control& control) override;
    uint32_t WriteDma(const Control& control) override;
    uint32_t WaitProcEnd(const Control& control) override;

private:
    uint32_t Transfer(uint8_t* buffer, uint32_t words, uint32_t mode);

    DDrIOAlmaLibrary* m_alma;
};
