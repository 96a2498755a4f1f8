#pragma once

#include "TRcAveragerCntrlCommon.h"

#include <cstdint>
#include <vector>

// The averager controller of the standard averaging design: accumulates the
// triggered waveforms of every segment, keeps a descriptor per segment and
// reads both back.
class TRcAveragerCntrlStd : public TRcAveragerCntrlCommon
{
public:
    TRcAveragerCntrlStd(TRcBoardZkbus1* board, const TRcDesc& desc, HW_Control* control);

    DDrStatus LoadNewSetup(const TRcAveragerSetupHQxxx& avg, const TRcLUVSetup& luv,
                           const TRcTbSetupDiscrete& tb, const TRcAcqSetup& acq) override;
    // Strobes the processing start; type and mode are not used.
    DDrStatus SetProcessType(const TRcAveragerSetupHQxxx& avg, int32_t type, int32_t mode) override;
    // The number of waveforms averaged, or a failed transfer's status.
    int32_t ReadAvgWform(const TRcAcqSetup& acq, const TRcChanDesc& chanDesc, int32_t segment,
                         int32_t firstSample, int32_t count, void* data, TRcReadDataTimer& timer,
                         signed char kind) override;
    int32_t ReadAvgWform(const MvReadParameters* params, MvSegmentDescriptorAvg* records,
                         void* data) override;
    int32_t ReadProcessData(int32_t count, void* data, bool raw) override;
    // Time stamps and status words of the segments' descriptors.
    int32_t ReadSegDesc(const TRcChanDesc& chanDesc, int32_t firstSegment, int32_t nbrSegments,
                        MvSegmentDescriptorAvg* records) override;

    int32_t GetNbrWaveforms() const { return nbrWaveforms; }
    int32_t GetNbrSampleWords() const { return nbrSampleWords; }
    bool IsFastClock() const { return fastClock; }

private:
    // Descriptor words per segment.
    int32_t DescriptorStride() const { return nbrFpga == 2 ? 16 : 32; }
    HW_Reg32Bit& DataPort() const { return Reg(nbrFpga == 2 ? 1 : 0, RegData); }
    // The descriptor words of the segments into `words`; 0 or a failed
    // transfer's status.
    int32_t ReadDescriptors(int32_t firstSegment, int32_t nbrSegments, std::vector<uint32_t>& words);

    int32_t nbrWaveforms = 0;
    int32_t nbrSampleWords = 0;
};
