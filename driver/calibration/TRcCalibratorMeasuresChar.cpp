#include "TRcCalibratorMeasuresChar.h"

#include "MvStatusCodes.h"
#include "TRcBoardConfA.h"
#include "TRcChanConf.h"
#include "TRcInstr.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr MvCalStyle measuresCharStyle = 1;
constexpr int32_t measuresCharFitCapacity = 4000;
constexpr int32_t measuresCharFitMinPeakToPeak = 30;
constexpr double measuresCharFullScale = 255.0;

} // namespace

TRcCalibratorMeasuresChar::TRcCalibratorMeasuresChar(TRcBoard* measuredBoard, const TRcDescBoardA& boardDesc)
    : TRcCalibratorMeasuresA(measuredBoard, measuresCharStyle, boardDesc),
      sineFit(measuresCharFitCapacity, measuresCharFitMinPeakToPeak),
      buffer(static_cast<size_t>(MaxNominalSamples + SkippedSamples))
{}

TRcCalibratorMeasuresChar::~TRcCalibratorMeasuresChar() = default;

DDrStatus TRcCalibratorMeasuresChar::ReadTraceAsChar(const TRcChanDesc& chanDesc, const signed char*& samples)
{
    samples = buffer.data() + SkippedSamples;
    if (instr == nullptr)
        return MVG4_ERROR_NOT_INITIALIZED;
    if (IsCalibrateCancel())
        return MORVANE_ERROR_OPERATION_CANCELLED;
    return instr->ReadDataCalChar(chanDesc, buffer.data(), static_cast<uint32_t>(GetArraySize()));
}

DDrStatus TRcCalibratorMeasuresChar::ReadTraceSamples(const TRcChanDesc& chanDesc, const void*& samples)
{
    const signed char* trace = nullptr;
    const DDrStatus status = ReadTraceAsChar(chanDesc, trace);
    samples = trace;
    return status;
}

TRcCalStatus TRcCalibratorMeasuresChar::ReadTraceAverage(const TRcChanConf& conf, double* mean, double* sdev,
                                                         ADCAverageTraceType position, const char* name,
                                                         const TRcCalFlags& flags, int32_t acqNbr,
                                                         UTlLogFile* log)
{
    const TRcBoardConfA* boardConf = GetBoardConf();
    const int32_t streams = boardConf != nullptr ? boardConf->GetInterleaveFactor() : 0;
    return ReadAverage<signed char>(conf, mean, sdev, position, streams, 0, name, flags, acqNbr, log);
}

TRcCalStatus TRcCalibratorMeasuresChar::ReadTraceMultiAverage(const TRcChanConf& conf, double* means,
                                                              const char* name, int32_t acqNbr,
                                                              const TRcCalFlags& flags, UTlLogFile* log)
{
    return ReadMultiAverage<signed char>(conf, means, 0, name, acqNbr, flags, log);
}

TRcCalStatus TRcCalibratorMeasuresChar::ReadTraceMultiSigma(const TRcChanConf& conf, double* means,
                                                            double* sdevs, const char* name, int32_t acqNbr,
                                                            const TRcCalFlags& flags, UTlLogFile* log)
{
    return ReadMultiSigma<signed char>(conf, means, sdevs, 0, name, acqNbr, flags, log);
}

TRcCalStatus TRcCalibratorMeasuresChar::ReadTraceMultiDelay(const TRcChanConf& conf, double* delays,
                                                            int32_t shifts, const TRcCalFlags& flags,
                                                            int32_t acqNbr, UTlLogFile* log)
{
    const signed char* samples = nullptr;
    TRcCalStatus result = ReadDelayTrace(conf, shifts, 0, flags, acqNbr, log, samples);
    for (int32_t window = 0; samples != nullptr && window <= shifts; ++window) {
        if (!PhaseDelay(conf, samples + window, delays + window * conf.nbrTor))
            result |= TRcCalStatus::CalWrongMeasure;
    }
    return result;
}

TRcCalStatus TRcCalibratorMeasuresChar::ReadTraceMultiDelaySineFit(const TRcChanConf& conf, double* delays,
                                                                   const TRcCalFlags& flags, int32_t acqNbr,
                                                                   UTlLogFile* log)
{
    const signed char* samples = nullptr;
    TRcCalStatus result = ReadDelayTrace(conf, 0, 0, flags, acqNbr, log, samples);
    if (samples == nullptr)
        return result;
    const int32_t count = GetNominalSamples() - SkippedSamples;
    std::vector<int16_t> widened(samples, samples + std::max(count, 0));
    if (sineFit.Fit(count, conf.nbrTor, conf.sampleRate, measuresCharFullScale, widened.data(), delays) != 0)
        result |= TRcCalStatus::CalWrongMeasure;
    return result;
}

bool TRcCalibratorMeasuresChar::PhaseDelay(const TRcChanConf& conf, const signed char* samples,
                                           double* out) const
{
    if (conf.nbrTor <= 0)
        return false;
    out[0] = 0.0;
    const bool measured = PhaseDelayOfTrace(samples, GetNominalSamples(), conf.nbrTor, 1, 0, out);
    if (conf.adcPosInTrace[0] == 1 && conf.adcPosInTrace[1] == 0 && conf.nbrAdc == 2 && conf.nbrTor == 2) {
        out[0] = 1.0 - out[1];
        out[1] = 0.0;
    }
    return measured;
}
