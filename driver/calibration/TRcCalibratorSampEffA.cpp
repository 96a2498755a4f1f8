#include "TRcCalibratorSampEffA.h"

#include "TRcCalFlags.h"
#include "TRcCalSeqSetup.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcChannelSetup.h"
#include "UTlLogFile.h"
#include "UTlTimer.h"

namespace {

constexpr int32_t SampEffFastType = 4;
constexpr MvFixedFS SampEffFullScale = 20;
constexpr double SampEffFailFactor = 5.0;
constexpr int32_t SampEffOutputCalWaves = 0x4;

} // namespace

TRcCalibratorSampEffA::TRcCalibratorSampEffA(const Id& calId, UTlTimer* timer) : TRcCal(calId), m_timer(timer)
{
    Clear();
}

TRcCalibratorSampEffA::~TRcCalibratorSampEffA() = default;

bool TRcCalibratorSampEffA::IsInRange(const TRcChanConf& conf)
{
    if (conf.path < 0 || conf.path >= NbrPaths || conf.nbrAdc > TRcChanConf::MaxAdcs)
        return false;
    for (int32_t i = 0; i < conf.nbrAdc; ++i) {
        if (conf.adcPosOnBoard[i] < 0 || conf.adcPosOnBoard[i] >= NbrAdcs || conf.adcPosInTrace[i] < 0 ||
            conf.adcPosInTrace[i] >= NbrAdcs)
            return false;
    }
    return true;
}

TRcCalibratorSampEffValue& TRcCalibratorSampEffA::ValueOf(const TRcChanConf& conf, int32_t i)
{
    return ValueAt(conf.path, conf.adcPosOnBoard[i]);
}

TRcCalibratorSampEffValue& TRcCalibratorSampEffA::ValueAt(const MvPath& path, int32_t adc)
{
    return m_values[static_cast<size_t>(path)][static_cast<size_t>(adc)];
}

void TRcCalibratorSampEffA::Clear()
{
    for (auto& path : m_values) {
        for (TRcCalibratorSampEffValue& value : path)
            value.Clear();
    }
}

void TRcCalibratorSampEffA::ClearFast(const TRcChanConf& conf)
{
    if (!IsInRange(conf))
        return;
    for (int32_t i = 0; i < conf.nbrAdc; ++i)
        ValueOf(conf, i).Clear();
}

void TRcCalibratorSampEffA::CalClear(TRcCalibratorMeasuresA& measures, const TRcCalFlags& flags,
                                     const TRcCalSeqSetup& setup)
{
    if (flags.GetType() != SampEffFastType) {
        Clear();
        return;
    }
    if (const TRcChanDesc* chanDesc = measures.GetDigChanDesc(setup.Get_s32(TRcCalSeqSetupItem::AttrChannel)))
        ClearFast(measures.GetChanConfCal(*chanDesc));
}

void TRcCalibratorSampEffA::SetStatus(const TRcChanConf& conf, const TRcCalStatus& status, int32_t iterations)
{
    if (!IsInRange(conf))
        return;
    for (int32_t i = 0; i < conf.nbrAdc; ++i)
        ValueOf(conf, i).SetStatus(status, iterations);
}

bool TRcCalibratorSampEffA::ContinueCal(const TRcChanConf& conf) const
{
    if (!IsInRange(conf))
        return false;
    for (int32_t i = 0; i < conf.nbrAdc; ++i) {
        if (GetValue(conf.path, conf.adcPosOnBoard[i]).IsCalInProgress())
            return true;
    }
    return false;
}

const TRcCalibratorSampEffValue& TRcCalibratorSampEffA::GetValue(const MvPath& path, int32_t adc) const
{
    static const TRcCalibratorSampEffValue none;
    if (path < 0 || path >= NbrPaths || adc < 0 || adc >= NbrAdcs)
        return none;
    return m_values[static_cast<size_t>(path)][static_cast<size_t>(adc)];
}

void TRcCalibratorSampEffA::Progress(const TRcCalFlags& flags, UTlLogFile& log, UTlLogFile& tempLog,
                                     const std::string& text)
{
    if (flags.IsVerbose())
        log.Append(text.c_str());
    if (flags.IsOutputCalWavesOnCalFailure())
        tempLog.Append(text.c_str());
}

const TRcChanDesc* TRcCalibratorSampEffA::BeginRun(const TRcCalFlags& flags, const TRcCalSeqSetup& setup,
                                                   TRcCalibratorMeasuresA& measures, TRcChanConf& conf,
                                                   MvFixedFS& keptFullScale)
{
    const TRcChanDesc* chanDesc = measures.GetDigChanDesc(setup.Get_s32(TRcCalSeqSetupItem::AttrChannel));
    if (chanDesc == nullptr)
        return nullptr;
    conf = measures.GetChanConfCal(*chanDesc);
    if (conf.nbrAdc <= 0 || !IsInRange(conf))
        return nullptr;
    if (flags.IsDoTimeMeasures() && m_timer != nullptr)
        m_timer->Start();
    SetStatus(conf, TRcCalStatus::CalInProgress, 0);
    const TRcChannelSetup* calChannel = chanDesc->GetDigSetupCalP();
    keptFullScale = calChannel != nullptr ? calChannel->GetFullScale(UTlVar::Status::Coherent) : 0;
    measures.SetChannelFullScale(SampEffFullScale, *chanDesc);
    measures.SetChannelOffset(0.0, *chanDesc);
    return chanDesc;
}

void TRcCalibratorSampEffA::PutBackRun(const TRcChanDesc& chanDesc, TRcCalibratorMeasuresA& measures,
                                       MvFixedFS keptFullScale, std::initializer_list<MvCalControls> signals)
{
    measures.SetChannelFullScale(keptFullScale, chanDesc);
    for (const MvCalControls signal : signals)
        measures.RemoveCalFlag(signal);
}

void TRcCalibratorSampEffA::EndRun(const TRcCalFlags& flags, const TRcChanConf& conf,
                                   const TRcChanDesc& chanDesc, TRcCalibratorMeasuresA& measures,
                                   UTlLogFile& log, UTlLogFile& tempLog, MvFixedFS keptFullScale,
                                   MvCalControls signal, double tolerance, int32_t dacCodes,
                                   const double* deviations, double* means, double* sdevs,
                                   TRcCalStatus& result)
{
    bool failureReported = false;
    for (int32_t i = 0; i < conf.nbrAdc; ++i) {
        const TRcCalibratorSampEffValue& value = ValueOf(conf, i);
        result |= value.GetStatus();
        if (!value.GetStatus().IsDisplay())
            continue;
        std::string line;
        value.GetFailedCalInfoExt(line, Label, conf, conf.adcPosOnBoard[i], &measures, value.corr, dacCodes,
                                  deviations[i], tolerance, "%2.4f", "-", SampEffFailFactor);
        log.Append(line.c_str());
        if (flags.IsOutputCalWavesOnCalFailure())
            tempLog.Append(line.c_str());
        failureReported = true;
    }
    measures.SetChannelFullScale(keptFullScale, chanDesc);
    measures.RemoveCalFlag(signal);
    for (int32_t i = 0; i < conf.nbrAdc; ++i)
        ValueOf(conf, i).intChan = conf.intChan;
    if (failureReported && flags.IsOutputCalWavesOnCalFailure()) {
        const TRcCalFlags dumpFlags(flags.GetType(), flags.GetChannelNbr(),
                                    flags.GetFlags() | SampEffOutputCalWaves, flags.GetChanDesc());
        measures.ReadTraceMultiSigma(conf, means, sdevs, TraceName, 0, dumpFlags, &tempLog);
    }
    if (flags.IsDoTimeMeasures() && m_timer != nullptr)
        m_timer->Stop();
}
