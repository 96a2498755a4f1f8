#include "DTmReadoutTDC.h"

#include "DDrDevice.h"
#include "DDrStatus.h"
#include "DTmRamp.h"
#include "HW_Control.h"
#include "MvStatusCodes.h"

#include <algorithm>
#include <limits>

DDrStatus DTmReadoutTDC::ReadDevice(uint32_t* buffer, uint32_t address, uint32_t available, uint32_t* count,
                                    uint32_t unitSize)
{
    if (count == nullptr || unitSize == 0) {
        return MORVANE_ERROR_NO_DATA;
    }
    // The transfer is counted in 32-bit words that the device takes signed.
    const uint64_t maxUnits = static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) * 4 / unitSize;
    const auto units = static_cast<uint32_t>(std::min<uint64_t>(std::min(available, *count), maxUnits));
    *count = units;
    if (available == 0) {
        return MORVANE_ERROR_NO_DATA;
    }
    if (units == 0) {
        return DDrStatus();
    }
    const auto words = static_cast<int32_t>(static_cast<uint64_t>(units) * unitSize / 4);
    auto* const device = dynamic_cast<DDrDevice*>(&m_control.GetDevice());
    if (device == nullptr) {
        *count = 0;
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    uint64_t bytes = 0;
    const DDrStatus status = device->Read(buffer, address, words, &bytes, 0);
    *count = static_cast<uint32_t>(bytes / unitSize);
    return status;
}

DDrStatus DTmReadoutTDC::CheckSizeWord(uint32_t word, uint32_t* count)
{
    if (word != 0xFFFFFFFFu) {
        return DDrStatus();
    }
    if (count != nullptr) {
        *count = 0;
    }
    return MORVANE_ERROR_IO_READ;
}

int32_t DTmReadoutTDC::SetRampHitFlags(uint32_t mask, DTmRamp* ramps, uint32_t n)
{
    for (uint32_t k = 0; ramps != nullptr && k < n; ++k) {
        if ((mask & 1u << ramps[k].GetChannel()) == 0) {
            ramps[k].flagsAndChannel |= DTmRamp::HitFlag;
        }
    }
    return 0;
}
