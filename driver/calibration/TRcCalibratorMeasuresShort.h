#pragma once

#include "TRcCalibratorMeasuresA.h"
#include "UTlSineFit.h"

#include <vector>

// The measurement service of boards whose acquisition memory holds 16-bit
// samples: ADC codes of up to 16 bits, left-aligned.
class TRcCalibratorMeasuresShort : public TRcCalibratorMeasuresA
{
public:
    static constexpr int32_t MaxNominalSamples = 1048576;

    TRcCalibratorMeasuresShort(TRcBoard* board, const TRcDescBoardA& boardDesc, const MvCalStyle& style);
    ~TRcCalibratorMeasuresShort() override;

    // Streams: the configuration's memory-controller streams.
    TRcCalStatus ReadTraceAverage(const TRcChanConf& conf, double* mean, double* sdev,
                                  ADCAverageTraceType position, const char* name, const TRcCalFlags& flags,
                                  int32_t acqNbr, UTlLogFile* log) override;
    TRcCalStatus ReadTraceMultiAverage(const TRcChanConf& conf, double* means, const char* name,
                                       int32_t acqNbr, const TRcCalFlags& flags, UTlLogFile* log) override;
    TRcCalStatus ReadTraceMultiDelay(const TRcChanConf& conf, double* delays, int32_t shifts,
                                     const TRcCalFlags& flags, int32_t acqNbr, UTlLogFile* log) override;
    TRcCalStatus ReadTraceMultiDelaySineFit(const TRcChanConf& conf, double* delays, const TRcCalFlags& flags,
                                            int32_t acqNbr, UTlLogFile* log) override;
    TRcCalStatus ReadTraceMultiSigma(const TRcChanConf& conf, double* means, double* sdevs, const char* name,
                                     int32_t acqNbr, const TRcCalFlags& flags, UTlLogFile* log) override;
    // Applies the setting with its sparsers cleared, takes the interval it
    // gives as the internal clock's, then applies it again under the board's
    // own synthesizer settings.
    void SetTimeBaseWithCalibrationVCOSettings(const TRcVcoSetting& setting) const override;
    int32_t GetMaxNominalSamples() const override { return MaxNominalSamples; }
    // In bytes.
    int32_t GetArraySize() const override { return 2 * MaxNominalSamples + 2 * SkippedSamples; }

    DDrStatus ReadTraceAsShort(const TRcChanDesc& chanDesc, const short*& samples);
    bool PhaseDelay(const TRcChanConf& conf, const short* samples, double* out) const;
    int32_t GetSampleShift() const { return sampleShift; }

protected:
    DDrStatus ReadTraceSamples(const TRcChanDesc& chanDesc, const void*& samples) override;

private:
    UTlSineFit sineFit;
    std::vector<short> buffer;
    int32_t sampleShift;
};
