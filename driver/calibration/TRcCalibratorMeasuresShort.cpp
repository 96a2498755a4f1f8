#include "TRcCalibratorMeasuresShort.h"

#include "MvStatusCodes.h"
#include "TRcBoardConfA.h"
#include "TRcChanConf.h"
#include "TRcInstr.h"
#include "TRcTbSetup.h"
#include "TRcVcoSetting.h"

#include <cstdint>

namespace {

constexpr int32_t measuresShortFitCapacity = 4000;
constexpr int32_t measuresShortFitMinPeakToPeak = 3000;
constexpr double measuresShortFullScale = 65536.0;
constexpr int32_t measuresShortBits = 16;

} // namespace

TRcCalibratorMeasuresShort::TRcCalibratorMeasuresShort(TRcBoard* measuredBoard,
                                                       const TRcDescBoardA& boardDesc,
                                                       const MvCalStyle& style)
    : TRcCalibratorMeasuresA(measuredBoard, style, boardDesc),
      sineFit(measuresShortFitCapacity, measuresShortFitMinPeakToPeak),
      buffer(static_cast<size_t>(MaxNominalSamples + SkippedSamples)),
      sampleShift(dataBits <= measuresShortBits ? measuresShortBits - dataBits : 0)
{}

TRcCalibratorMeasuresShort::~TRcCalibratorMeasuresShort() = default;

DDrStatus TRcCalibratorMeasuresShort::ReadTraceAsShort(const TRcChanDesc& chanDesc, const short*& samples)
{
    samples = buffer.data() + SkippedSamples;
    if (instr == nullptr)
        return MVG4_ERROR_NOT_INITIALIZED;
    if (IsCalibrateCancel())
        return MORVANE_ERROR_OPERATION_CANCELLED;
    return instr->ReadDataCalShort(chanDesc, buffer.data(), static_cast<uint32_t>(GetArraySize()));
}

DDrStatus TRcCalibratorMeasuresShort::ReadTraceSamples(const TRcChanDesc& chanDesc, const void*& samples)
{
    const short* trace = nullptr;
    const DDrStatus status = ReadTraceAsShort(chanDesc, trace);
    samples = trace;
    return status;
}

TRcCalStatus TRcCalibratorMeasuresShort::ReadTraceAverage(const TRcChanConf& conf, double* mean, double* sdev,
                                                          ADCAverageTraceType position, const char* name,
                                                          const TRcCalFlags& flags, int32_t acqNbr,
                                                          UTlLogFile* log)
{
    return ReadAverage<short>(conf, mean, sdev, position, conf.nbrTor, sampleShift, name, flags, acqNbr, log);
}

TRcCalStatus TRcCalibratorMeasuresShort::ReadTraceMultiAverage(const TRcChanConf& conf, double* means,
                                                               const char* name, int32_t acqNbr,
                                                               const TRcCalFlags& flags, UTlLogFile* log)
{
    return ReadMultiAverage<short>(conf, means, sampleShift, name, acqNbr, flags, log);
}

TRcCalStatus TRcCalibratorMeasuresShort::ReadTraceMultiSigma(const TRcChanConf& conf, double* means,
                                                             double* sdevs, const char* name, int32_t acqNbr,
                                                             const TRcCalFlags& flags, UTlLogFile* log)
{
    return ReadMultiSigma<short>(conf, means, sdevs, sampleShift, name, acqNbr, flags, log);
}

TRcCalStatus TRcCalibratorMeasuresShort::ReadTraceMultiDelay(const TRcChanConf& conf, double* delays,
                                                             int32_t shifts, const TRcCalFlags& flags,
                                                             int32_t acqNbr, UTlLogFile* log)
{
    const short* samples = nullptr;
    TRcCalStatus result = ReadDelayTrace(conf, shifts, sampleShift, flags, acqNbr, log, samples);
    for (int32_t window = 0; samples != nullptr && window <= shifts; ++window) {
        if (!PhaseDelay(conf, samples + window, delays + window * conf.nbrTor))
            result |= TRcCalStatus::CalWrongMeasure;
    }
    return result;
}

TRcCalStatus TRcCalibratorMeasuresShort::ReadTraceMultiDelaySineFit(const TRcChanConf& conf, double* delays,
                                                                    const TRcCalFlags& flags, int32_t acqNbr,
                                                                    UTlLogFile* log)
{
    const short* samples = nullptr;
    TRcCalStatus result = ReadDelayTrace(conf, 0, sampleShift, flags, acqNbr, log, samples);
    if (samples != nullptr && sineFit.Fit(GetNominalSamples() - SkippedSamples, conf.nbrTor, conf.sampleRate,
                                          measuresShortFullScale, samples, delays) != 0)
        result |= TRcCalStatus::CalWrongMeasure;
    return result;
}

bool TRcCalibratorMeasuresShort::PhaseDelay(const TRcChanConf& conf, const short* samples, double* out) const
{
    return PhaseDelayOfTrace(samples, GetNominalSamples(), conf.nbrTor, 0, sampleShift, out);
}

void TRcCalibratorMeasuresShort::SetTimeBaseWithCalibrationVCOSettings(const TRcVcoSetting& setting) const
{
    if (tbSetup == nullptr)
        return;
    TRcVcoSetting withoutSparsers = setting;
    withoutSparsers.scale.sparserBin = 0;
    withoutSparsers.scale.sparserFive = 0;
    withoutSparsers.scale.sparserDec = 0;
    tbSetup->SetPLLFreqAndSparsers(withoutSparsers);
    const double interval = tbSetup->GetSampInterval(UTlVar::Status::Coherent);
    TRcBoardConfA* conf = GetBoardConf();
    if (conf != nullptr)
        conf->RemoveCalFlag(MvCalUseOwnVCOSettings);
    tbSetup->SetIntCkSampInterval(interval);
    tbSetup->Update(false);
    if (conf != nullptr)
        conf->AddCalFlag(MvCalUseOwnVCOSettings);
    tbSetup->SetPLLFreqAndSparsers(withoutSparsers);
}
