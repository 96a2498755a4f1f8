#pragma once

#include "TRcAveragerCntrlLikeHQ896Base.h"

#include <array>
#include <cstdint>
#include <vector>

// The averager control of the HQ896 averaging design: codes the averager
// setup into the FPGAs' registers and reads the accumulated sums, the
// segments' time stamps and the trigger counters back.
class TRcAveragerCntrlLikeHQ896 : public TRcAveragerCntrlLikeHQ896Base
{
public:
    TRcAveragerCntrlLikeHQ896(TRcBoardZkbus1* board, const TRcDesc& desc, HW_Control* control);

    DDrStatus LoadNewSetup(const TRcAveragerSetupHQxxx& avg, const TRcLUVSetup& luv,
                           const TRcTbSetupDiscrete& tb, const TRcAcqSetup& acq) override;
    // Nothing to write: the design has no process type.
    DDrStatus SetProcessType(const TRcAveragerSetupHQxxx& avg, int32_t type, int32_t mode) override;
    // The waveforms summed per segment (at most 2^31 - 1), or a failed
    // transfer's status.
    int32_t ReadAvgWform(const TRcAcqSetup& acq, const TRcChanDesc& chanDesc, int32_t segment,
                         int32_t firstSample, int32_t count, void* data, TRcReadDataTimer& timer,
                         signed char kind) override;
    int32_t ReadAvgWform(const MvReadParameters* params, MvSegmentDescriptorAvg* records,
                         void* data) override;
    // 1 with the count and position, or a failed transfer's status.
    int32_t ReadAvgTriggers(const TRcAveragerSetupHQxxx& avg, const TRcChanDesc& chanDesc, int64_t* triggers,
                            CurAvgPos* position) override;
    int32_t ReadProcessData(int32_t count, void* data, bool raw) override;
    int32_t ReadSegDesc(const TRcChanDesc& chanDesc, int32_t firstSegment, int32_t nbrSegments,
                        MvSegmentDescriptorAvg* records) override;

    int64_t GetAccumulatedTriggers() const { return accumulatedTriggers; }
    int64_t GetTimeStampPeriod() const { return timeStampPeriod; }

private:
    // The marker-output code of one output for a "P1Control"/"P2Control"
    // value, into byte `shift` / 8 of the FPGAs' words.
    void CodeMarker(int32_t value, int32_t shift, std::array<uint32_t, MaxFpgas>& words) const;
    int32_t Triggers() const;
    // Reads the blocks of the segments' descriptors from `port`; 0 or a
    // failed transfer's status.
    int32_t ReadDescriptorBlocks(HW_Reg32Bit& port, int64_t words, std::vector<uint32_t>& blocks);

    int32_t nbrWaveforms = 0;
    int64_t accumulatedTriggers = 0;
    int32_t nbrSegments = 0;
    int32_t nbrSamples = 0;
    int64_t timeStampPeriod = TimeStampUnits;
};
