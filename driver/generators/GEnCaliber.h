#pragma once

#include "TRcTor866CaliberDMY.h"

#include <cstdint>
#include <map>

// The calibration values of a third-generation generator board; for now the
// DMY timing records of the channels' memory-controller chips, by internal
// channel number. A channel without a record has none.
class GEnCaliber
{
public:
    // Null when the channel has no record.
    const TRcTor866CaliberDMY* GetDMY(uint32_t channel) const;
    void SetDMY(uint32_t channel, const TRcTor866CaliberDMY& record);

private:
    std::map<uint32_t, TRcTor866CaliberDMY> m_dmy;
};
