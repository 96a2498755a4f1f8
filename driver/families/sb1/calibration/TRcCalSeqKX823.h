#pragma once

#include "MvCalImpIndex.h"
#include "MvChannelCodes.h"
#include "MvPath.h"
#include "TRcCalSeq.h"
#include "TRcCalSeqSetup.h"

#include <cstdint>
#include <set>

class TRcCalDescA;
class TRcCalibratorMeasuresA;
class TRcChanDesc;
class TRcDescBoardA;

// The calibration sequences of the KX823 family: the steps are built once,
// while a sequence is constructed, by the builders below, each appending
// steps at the end. Every frequency and full-scale set is walked from its
// highest value down. A builder copies the setup it receives and adds to the
// copy, so no stored step shares settings with another.
class TRcCalSeqKX823 : public TRcCalSeq
{
public:
    ~TRcCalSeqKX823() override;

protected:
    TRcCalSeqKX823(const TRcCalPartList& parts, const char* serial);

    void AddDDR();
    // Per TDC frequency, the resynchronisation step (on channel 0) before
    // the TDC step.
    void AddTdc(TRcCalibratorMeasuresA& measures, const TRcCalDescA& calDesc);
    // Every channel of the path's combination, every input, impedance, full
    // scale and bandwidth limit, then the path's sampling-efficiency and
    // delay steps.
    void AddPath(int32_t inputs, int32_t impedances, TRcCalibratorMeasuresA& measures,
                 const TRcCalDescA& calDesc, const MvPath& path);
    void AddResync(const std::set<double>& frequencies, const TRcCalSeqSetup& setup);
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
    // board's common trigger step on the others.
    void AddTrigger(const TRcCalSeqSetup& setup, TRcCalibratorMeasuresA& measures,
                    const TRcChanDesc& chanDesc, int32_t input, const MvFixedFS& fullScale,
                    const MvCalImpIndex& impIndex);
    void AddExtTrig();
    // What the full, path and fast sequences build before their body: the
    // DDR memory when there is one, the TDC unless the board takes its
    // clock from another on the sync bus.
    void AddDDRAndTdc(bool ddrPresent, TRcCalibratorMeasuresA& measures, const TRcCalDescA& calDesc);
    // And after it: the external trigger, unless the board's trigger type is
    // 1 or 3.
    void AddExtTrigOfBoard(const TRcDescBoardA& boardDesc);
    // The sampling-efficiency step, when the description's converter
    // frequency times the channel's memory controllers is exactly one of
    // the delay frequencies (the calibration time base is reset to its
    // shortest interval to learn them), then the delay steps.
    void AddSampEffAndDelay(const std::set<double>& delayFrequencies, const TRcCalSeqSetup& setup,
                            TRcCalibratorMeasuresA& measures, const TRcChanDesc& chanDesc,
                            const TRcCalDescA& calDesc);
};
