#pragma once

#include "MvCalImpIndex.h"
#include "MvChannelCodes.h"
#include "MvPath.h"
#include "TRcCalSeq.h"
#include "TRcCalSeqSetup.h"

#include <cstdint>
#include <functional>
#include <vector>

class TRcCalDescBrisa;
class TRcCalFlags;
class TRcCalibratorMeasuresA;
class TRcChanDesc;
class TRcDescBoardA;

// The calibration sequences of a Brisa board: which parts calibrate, in
// which order and under which acquisition conditions. The variants build
// their steps in their constructors from these blocks, each appending at
// the end; the measurement service is set as the blocks go, since what is
// added next depends on it. Frequencies and full scales are walked
// ascending.
class TRcCalSeqBrisa : public TRcCalSeq
{
public:
    // 0 no DDR2 bank, 1 bank A, 2 banks A and B.
    using CalibrateWhichDDR = int32_t;

    TRcCalSeqBrisa(const char* name, const TRcCalPartList& parts);
    ~TRcCalSeqBrisa() override;

protected:
    void AddDDR(const CalibrateWhichDDR& which);
    void AddPath(int32_t nbrImpedances, TRcCalibratorMeasuresA& measures, const TRcCalDescBrisa& calDesc,
                 MvPath path);
    void AddTdc(const TRcCalSeqSetup& setup, TRcCalibratorMeasuresA& measures, const TRcDescBoardA& boardDesc,
                const TRcCalDescBrisa& calDesc);
    void AddTrigger(const TRcCalSeqSetup& setup, TRcCalibratorMeasuresA& measures, const TRcChanDesc& channel,
                    MvFixedFS fullScale, MvCalImpIndex impIndex);
    void AddDelay(MvPath path, const TRcCalSeqSetup& setup, TRcCalibratorMeasuresA& measures,
                  const TRcCalDescBrisa& calDesc, const TRcChanDesc& channel);
    void AddMezzanineCal(MvPath path, TRcCalibratorMeasuresA& measures, const TRcCalSeqSetup& setup,
                         const TRcChanDesc& channel, const TRcCalDescBrisa& calDesc);
    void AddMezzanineCal_AllBw(MvPath path, TRcCalibratorMeasuresA& measures, const TRcCalSeqSetup& setup,
                               const TRcChanDesc& channel, const TRcCalDescBrisa& calDesc);

    // The user's settings of a channel a fast calibration starts from, put
    // on the measures and into the setup; false without the channel's
    // setups.
    struct UserChannel
    {
        MvPath path;
        MvFixedFS fullScale;
        MvCalImpIndex impIndex;
        MvBandWidthLimit bandwidth;
    };
    static bool StartUserChannel(const TRcChanDesc& channel, TRcCalibratorMeasuresA& measures,
                                 TRcCalSeqSetup& setup, UserChannel& user);
    // Sets the trigger-calibration bandwidth limit on the channel and puts
    // it in the setup when it differs from the user's; true when it does.
    static bool UseTriggerBandwidth(const TRcChanDesc& channel, const UserChannel& user,
                                    TRcCalSeqSetup& setup);
    // The channel the flags name, or every digitizer channel.
    // The DDR2 banks, then the builder on the channel the flags name or on
    // every digitizer channel.
    void AddBanksAndChannels(const CalibrateWhichDDR& which, const TRcCalFlags& flags,
                             TRcCalibratorMeasuresA& measures, const TRcDescBoardA& boardDesc,
                             const std::function<void(const TRcChanDesc&)>& addChannel);
    static std::vector<const TRcChanDesc*> ChannelsToCalibrate(const TRcCalFlags& flags,
                                                               TRcCalibratorMeasuresA& measures,
                                                               const TRcDescBoardA& boardDesc);
};
