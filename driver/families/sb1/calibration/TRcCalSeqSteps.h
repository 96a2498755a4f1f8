#pragma once

#include "MvCalImpIndex.h"
#include "MvChannelCodes.h"
#include "MvPath.h"
#include "TRcCalSeq.h"
#include "TRcCalSeqSetup.h"

#include <cstdint>
#include <set>
#include <vector>

class TRcCalDescA;
class TRcCalFlags;
class TRcCalibratorMeasuresA;
class TRcChanDesc;
class TRcDescBoardA;

// The step builders the calibration sequences of the sync-bus families
// share. The steps are built once, while a sequence is constructed, each
// builder appending at the end. Every frequency and full-scale set is
// walked from its highest value down. A builder copies the setup it
// receives and adds to the copy, so no stored step shares settings with
// another.
class TRcCalSeqSteps : public TRcCalSeq
{
public:
    ~TRcCalSeqSteps() override;

protected:
    // The user's settings of a channel that a fast calibration starts from.
    struct FastChannel
    {
        MvPath path;
        int32_t input;
        MvFixedFS fullScale;
        MvCalImpIndex impIndex;
        MvBandWidthLimit bandwidth;
    };

    TRcCalSeqSteps(const TRcCalPartList& parts, const char* serial);

    // Per TDC frequency of the description, on path 0: the resynchronisation
    // step (on channel 0) when asked for, then the TDC step.
    void AddTdcSteps(TRcCalibratorMeasuresA& measures, const TRcCalDescA& calDesc, bool withResync);
    // A gain and offset step per frequency, each followed by an input-bias
    // step when the description asks for one.
    void AddBoard(const std::set<double>& frequencies, const TRcCalSeqSetup& setup,
                  const TRcCalDescA& calDesc);
    void AddBoard_AllBw(const std::set<double>& frequencies, TRcCalibratorMeasuresA& measures,
                        const TRcCalSeqSetup& setup, const TRcChanDesc& chanDesc, const TRcCalDescA& calDesc);
    void AddSampEff(const TRcCalSeqSetup& setup, double frequency);
    void AddDelay(const std::set<double>& frequencies, const TRcCalSeqSetup& setup);
    // The channel's trigger at the bandwidth of trigger calibration: a
    // per-channel step on the boards whose trigger type is 2, 3 or 4, the
    // board's common trigger step on the others. A family whose boards
    // may have no trigger to calibrate overrides it.
    virtual void AddTrigger(const TRcCalSeqSetup& setup, TRcCalibratorMeasuresA& measures,
                            const TRcChanDesc& chanDesc, int32_t input, const MvFixedFS& fullScale,
                            const MvCalImpIndex& impIndex);
    void AddExtTrig();
    // The external trigger, unless the board's trigger type is 1 or 3.
    void AddExtTrigOfBoard(const TRcDescBoardA& boardDesc);

    // The channel a fast calibration names, or every digitizer channel when
    // it names none.
    static std::vector<const TRcChanDesc*> ChannelsToCalibrate(const TRcCalFlags& flags,
                                                               TRcCalibratorMeasuresA& measures,
                                                               const TRcDescBoardA& boardDesc);
    // The channels of the calibration combination, ascending; the path must
    // be set on the measures first.
    static std::vector<const TRcChanDesc*> ChannelsInUse(TRcCalibratorMeasuresA& measures);
    // Every input, impedance and full scale of a channel: the gain and
    // offset steps at every bandwidth, and the trigger at the full scales
    // that calibrate it.
    void AddFullScales(int32_t inputs, int32_t impedances, TRcCalibratorMeasuresA& measures,
                       const TRcCalDescA& calDesc, const TRcChanDesc& chanDesc,
                       const TRcCalSeqSetup& channelSetup, const std::set<double>& gainFrequencies);
    // The sampling-efficiency step, when the description's converter
    // frequency times the channel's memory controllers is exactly one of
    // the delay frequencies (the calibration time base is reset to its
    // shortest interval to learn them) and the description does not skip it.
    void AddSampEffIfListed(const std::set<double>& delayFrequencies, const TRcCalSeqSetup& setup,
                            TRcCalibratorMeasuresA& measures, const TRcChanDesc& chanDesc,
                            const TRcCalDescA& calDesc);
    // The user's settings of the channel applied on the measures and put in
    // the setup (path, input, full scale, impedance, channel, bandwidth);
    // without the user's input the setup names input 0. False when the
    // user's combination does not use the channel or the channel has no
    // setups.
    static bool StartFastChannel(const TRcChanDesc& chanDesc, TRcCalibratorMeasuresA& measures,
                                 TRcCalSeqSetup& setup, FastChannel& channel, bool withUserInput = true);
};
