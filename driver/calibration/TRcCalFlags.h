#pragma once

#include "DDrCalFlags.h"

class TRcChanDesc;

// One calibration request of a digitizer board: the request's type, channel
// and option bits, and the channel to calibrate when the request names one.
class TRcCalFlags : public DDrCalFlags
{
public:
    TRcCalFlags(int32_t type, int32_t channelNbr, int32_t flagBits, const TRcChanDesc* chanDesc);

    // Null when the request names no channel.
    const TRcChanDesc* GetChanDesc() const { return m_chanDesc; }

private:
    const TRcChanDesc* m_chanDesc;
};
