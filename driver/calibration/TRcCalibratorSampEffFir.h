#pragma once

#include "MvPath.h"
#include "TRcCalibratorSampEffA.h"

#include <cstdint>

class TRcCalDescA;
class UTlTimer;

// The sampling-efficiency calibration with an 11-bit DAC per path and ADC
// on the board: every ADC of a channel is brought to the deviation ratio
// (measured over a reference acquisition) of the channel's ADC with the
// lowest one. The codes apply only above the description's calibration
// frequency.
class TRcCalibratorSampEffFir : public TRcCalibratorSampEffA
{
public:
    static constexpr int32_t DacCodes = 2048;
    static constexpr double Tolerance = 0.001;
    // Codes moved per unit of deviation, truncated.
    static constexpr double CodesPerDeviation = 2560.0;
    // An ADC number byte and a value record per path and ADC.
    static constexpr uint32_t RecordBytes = 1 + TRcCalibratorSampEffValue::RecordBytes;

    // The two counts are not used.
    TRcCalibratorSampEffFir(const Id& calId, UTlTimer* timer, int32_t adcsPerChannel, int32_t digChannels,
                            const TRcCalDescA& calDesc);
    ~TRcCalibratorSampEffFir() override;

    // A configuration without ADC, or outside the paths and ADCs, is not
    // supported. A cancel or a time-out ends the run with the values in
    // progress; a reference without signal judges the values in progress
    // as wrong measures and corrects nothing.
    TRcCalStatus Calibrate(const TRcCalFlags& flags, const TRcCalSeqSetup& setup,
                           TRcCalibratorMeasuresA& measures, UTlLogFile& logFile, int32_t stepIndex,
                           double temperature, DDrCalProgress& progress) override;
    // The values of every path, calibrated or cleared.
    void CalCsvOutput(const TRcLUVSetup& setup, UTlLogFile& logFile) override;
    // Every path and ADC in order: the ADC number, then the value's record.
    DDrStatus CalSaveTo(TRcCalBinFileBufferOut& buffer) const override;
    // An ADC number out of its place is a corrupted file and ends the load.
    DDrStatus CalLoadFrom(TRcCalBinFileBufferIn& buffer) override;

    // The code above the calibration frequency less 1 Hz, else 0.
    int32_t GetCorrADCSampEff(const MvPath& path, int32_t adc, double adcFrequency) const;

private:
    const TRcCalDescA& m_calDesc;
};
