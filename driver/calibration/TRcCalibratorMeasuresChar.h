#pragma once

#include "TRcCalibratorMeasuresA.h"
#include "UTlSineFit.h"

#include <vector>

// The measurement service of boards whose acquisition memory holds 8-bit
// samples.
class TRcCalibratorMeasuresChar : public TRcCalibratorMeasuresA
{
public:
    static constexpr int32_t MaxNominalSamples = 520000;

    TRcCalibratorMeasuresChar(TRcBoard* board, const TRcDescBoardA& boardDesc);
    ~TRcCalibratorMeasuresChar() override;

    // Streams: the board configuration's interleave factor.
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
    // The 8-bit boards keep their own synthesizer settings.
    void SetTimeBaseWithCalibrationVCOSettings(const TRcVcoSetting&) const override {}
    int32_t GetMaxNominalSamples() const override { return MaxNominalSamples; }
    int32_t GetArraySize() const override { return MaxNominalSamples + SkippedSamples; }

    DDrStatus ReadTraceAsChar(const TRcChanDesc& chanDesc, const signed char*& samples);
    // Stream 0 is the reference of the others; on a two-converter channel
    // whose first converter sits second in the trace, the reference swaps.
    bool PhaseDelay(const TRcChanConf& conf, const signed char* samples, double* out) const;

protected:
    DDrStatus ReadTraceSamples(const TRcChanDesc& chanDesc, const void*& samples) override;

private:
    UTlSineFit sineFit;
    std::vector<signed char> buffer;
};
