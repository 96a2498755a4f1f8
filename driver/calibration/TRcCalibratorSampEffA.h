#pragma once

#include "MvCalControls.h"
#include "MvChannelCodes.h"
#include "MvPath.h"
#include "TRcCal.h"
#include "TRcCalibratorSampEffValue.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>

class TRcChanDesc;
class UTlTimer;
struct TRcChanConf;

// What the sampling-efficiency calibrations share: one DAC code per path
// and ADC on the board, cleared, judged and kept per configuration, and the
// frame of a run around the calibrator's own search.
class TRcCalibratorSampEffA : public TRcCal
{
public:
    static constexpr int32_t NbrPaths = 11;
    static constexpr int32_t NbrAdcs = 8;

    TRcCalibratorSampEffA(const Id& calId, UTlTimer* timer);
    ~TRcCalibratorSampEffA() override;

    // A fast calibration clears the step channel's codes, any other all.
    void CalClear(TRcCalibratorMeasuresA& measures, const TRcCalFlags& flags,
                  const TRcCalSeqSetup& setup) override;

    virtual void Clear();
    virtual void ClearFast(const TRcChanConf& conf);

    void SetStatus(const TRcChanConf& conf, const TRcCalStatus& status, int32_t iterations);
    bool ContinueCal(const TRcChanConf& conf) const;
    // A path or ADC the board does not have reads a value never calibrated.
    const TRcCalibratorSampEffValue& GetValue(const MvPath& path, int32_t adc) const;

    static constexpr const char* Label = "Sampling efficiency";
    static constexpr const char* TraceName = "SampEff";
    // A progress line to the log when verbose and to the failure dump's log
    // when there may be one.
    static void Progress(const TRcCalFlags& flags, UTlLogFile& log, UTlLogFile& tempLog,
                         const std::string& text);

protected:
    // Whether the configuration's path and ADC positions lie within the
    // values and a run's data.
    static bool IsInRange(const TRcChanConf& conf);
    TRcCalibratorSampEffValue& ValueOf(const TRcChanConf& conf, int32_t i);
    TRcCalibratorSampEffValue& ValueAt(const MvPath& path, int32_t adc);

    // The start of a run: the step's channel and its configuration, the
    // timer started, every value of the configuration in progress, the
    // channel at 0.5 V full scale and 0 V offset, its full scale kept. Null
    // when the step names no channel or a configuration without ADC, or one
    // outside the values: not supported.
    const TRcChanDesc* BeginRun(const TRcCalFlags& flags, const TRcCalSeqSetup& setup,
                                TRcCalibratorMeasuresA& measures, TRcChanConf& conf,
                                MvFixedFS& keptFullScale);
    // The end of a run: every value's verdict merged into the result and a
    // failure line for each one to display (deviations by position in the
    // configuration), the full scale back, the signal flag removed, the
    // channel recorded, the last acquisition dumped when a failure was
    // written and the flags ask for it, the timer stopped.
    void EndRun(const TRcCalFlags& flags, const TRcChanConf& conf, const TRcChanDesc& chanDesc,
                TRcCalibratorMeasuresA& measures, UTlLogFile& log, UTlLogFile& tempLog,
                MvFixedFS keptFullScale, MvCalControls signal, double tolerance, int32_t dacCodes,
                const double* deviations, double* means, double* sdevs, TRcCalStatus& result);
    // What a run that throws (out of memory) puts back, as EndRun does: the
    // full scale, and the signals it may have left on.
    static void PutBackRun(const TRcChanDesc& chanDesc, TRcCalibratorMeasuresA& measures,
                           MvFixedFS keptFullScale, std::initializer_list<MvCalControls> signals);
    UTlTimer* m_timer;

private:
    std::array<std::array<TRcCalibratorSampEffValue, NbrAdcs>, NbrPaths> m_values;
};
