#pragma once

#include "TRcAveragerCntrlCommon.h"

#include <array>
#include <cstdint>

// The averager controller of the ping-pong design: averaging into
// alternating buffers, and peak detection whose lists it reads back as
// peak records (interpolated for process types 9 and 10).
class TRcAveragerCntrlPingPong : public TRcAveragerCntrlCommon
{
public:
    TRcAveragerCntrlPingPong(TRcBoardZkbus1* board, const TRcDesc& desc, HW_Control* control);

    DDrStatus LoadNewSetup(const TRcAveragerSetupHQxxx& avg, const TRcLUVSetup& luv,
                           const TRcTbSetupDiscrete& tb, const TRcAcqSetup& acq) override;
    // Process types 3 and 4 are run as 9 and 10; types 2 and 10 take the
    // peak parameters. Mode 1 leaves the run as it is.
    DDrStatus SetProcessType(const TRcAveragerSetupHQxxx& avg, int32_t type, int32_t mode) override;
    // Reads count bytes; 0 or a failed transfer's status.
    int32_t ReadAvgWform(const TRcAcqSetup& acq, const TRcChanDesc& chanDesc, int32_t segment,
                         int32_t firstSample, int32_t count, void* data, TRcReadDataTimer& timer,
                         signed char kind) override;
    int32_t ReadAvgWform(const MvReadParameters* params, MvSegmentDescriptorAvg* records,
                         void* data) override;
    // count / 4 peak records into `data` (count words when raw); 0 or a
    // failed transfer's status.
    int32_t ReadProcessData(int32_t count, void* data, bool raw) override;
    int32_t ReadSegDesc(const TRcChanDesc& chanDesc, int32_t firstSegment, int32_t nbrSegments,
                        MvSegmentDescriptorAvg* records) override;

    int32_t GetProcessType() const { return processType; }
    uint32_t GetPeakParams() const { return peakParams; }

private:
    // Writes each FPGA's word with the strobe bit set, then cleared; 0 or the
    // status of a refused write.
    int32_t Strobe(const std::array<uint32_t, MaxFpgas>& words);
    int32_t StrobeControl(uint32_t command);

    uint32_t peakParams = 0;
    int32_t processType = 0;
};
