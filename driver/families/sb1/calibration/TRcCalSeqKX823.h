#pragma once

#include "MvPath.h"
#include "TRcCalSeqSetup.h"
#include "TRcCalSeqSteps.h"

#include <cstdint>
#include <set>

class TRcCalDescA;
class TRcCalibratorMeasuresA;
class TRcChanDesc;

// The calibration sequences of the KX823 family, on the builders the
// sync-bus families share.
class TRcCalSeqKX823 : public TRcCalSeqSteps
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
    // What the full, path and fast sequences build before their body: the
    // DDR memory when there is one, the TDC unless the board takes its
    // clock from another on the sync bus.
    void AddDDRAndTdc(bool ddrPresent, TRcCalibratorMeasuresA& measures, const TRcCalDescA& calDesc);
    // The sampling-efficiency step when it is listed, then the delay steps
    // unless the description skips them.
    void AddSampEffAndDelay(const std::set<double>& delayFrequencies, const TRcCalSeqSetup& setup,
                            TRcCalibratorMeasuresA& measures, const TRcChanDesc& chanDesc,
                            const TRcCalDescA& calDesc);
};
