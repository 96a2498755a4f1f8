#pragma once

#include "MvPath.h"
#include "TRcCalibratorSampEffA.h"

#include <cstdint>

class TRcCalDescKX823A;
class UTlTimer;
struct TRcChanConf;

// The duty-cycle sampling-efficiency calibration of the sync-bus-1 boards:
// per path and ADC on the board an 8-bit DAC code that brings the ADC's
// deviation on the calibration signal, over a reference measurement, to
// that of the channel's ADC with the lowest one, without going past the
// code where the deviation stops falling.
class TRcCalibratorSampEffDtCycle : public TRcCalibratorSampEffA
{
public:
    static constexpr double Tolerance = 0.003;

    // The description says whether failures on the sync bus are hidden;
    // the two counts are not used.
    TRcCalibratorSampEffDtCycle(const Id& calId, const TRcCalDescKX823A& calDesc, UTlTimer* timer,
                                int32_t adcsPerChannel, int32_t digChannels);
    ~TRcCalibratorSampEffDtCycle() override;

    // A configuration without ADC, or outside the board's paths and ADCs,
    // is not supported. A cancel or a time-out ends the run with the values
    // in progress.
    TRcCalStatus Calibrate(const TRcCalFlags& flags, const TRcCalSeqSetup& setup,
                           TRcCalibratorMeasuresA& measures, UTlLogFile& logFile, int32_t stepIndex,
                           double temperature, DDrCalProgress& progress) override;
    // The values of the path in force, calibrated or cleared.
    void CalCsvOutput(const TRcLUVSetup& setup, UTlLogFile& logFile) override;
    // Every path and ADC in order, ten bytes each.
    DDrStatus CalSaveTo(TRcCalBinFileBufferOut& buffer) const override;
    DDrStatus CalLoadFrom(TRcCalBinFileBufferIn& buffer) override;

    // 0 for a path or ADC the board does not have.
    int32_t GetCorrADCSampEff(const MvPath& path, int32_t adc) const;

private:
    bool m_hideErrors;
};
