#include "TRcCalibratorIBias.h"

#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcCalFlags.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcCalibratorOffset.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcChannelSetup.h"
#include "UTlFunc.h"
#include "UTlInterpolator.h"
#include "UTlLogFile.h"
#include "UTlTimer.h"
#include "Z_Exception.h"

#include <algorithm>

namespace {

// Severities from an error on end the reading and writing of records.
bool IBiasIsError(const DDrStatus& status)
{
    return status.GetSeverity() >= 2;
}

// Impedance codes of a 50 Ohm calibration input: 50 Ohm, and 50 Ohm on the
// 1 MOhm entry.
constexpr int32_t ibiasImpedance50 = 2;
constexpr int32_t ibiasImpedance50On1M = 4;
// The input's state while the bias current is measured.
constexpr DDrChanSetupA::CalState ibiasMeasureState = 2;
constexpr double ibiasFailFactor = 5.0;
constexpr int32_t ibiasOutputCalWaves = 0x4;
constexpr const char* ibiasTraceName = "IBias";

// Progress goes to the caller's log when verbose, and to the failure dump's
// log when there may be one.
void IBiasProgress(const TRcCalFlags& flags, UTlLogFile& log, UTlLogFile& tempLog, const std::string& text)
{
    if (flags.IsVerbose())
        log.Append(text.c_str());
    if (flags.IsOutputCalWavesOnCalFailure())
        tempLog.Append(text.c_str());
}

} // namespace

const TRcCalibratorIBias::CalConstantsValue TRcCalibratorIBias::allConstants[NbrConstantSets] = {
    {110.0, 4096, 0.5, "IBias (Leakage) offset channel", false},
    {-0.0125, 4096, 5.0, "IBias (Leakage) offset channel Proto RevA", true},
    {-0.009, 4096, 2.0, "IBias (Leakage) offset channel", true},
    {-0.015, 4096, 0.5, "IBias (Leakage) offset channel", true},
};

TRcCalibratorIBias::TRcCalibratorIBias(UTlTimer* timer, const CalConstants& constants, int32_t adcCodes)
    : TRcCalibratorValueA(TypeDac), calConstants(constants), configured(true), adcCodes(adcCodes),
      timer(timer)
{}

TRcCalibratorIBias::TRcCalibratorIBias()
    : TRcCalibratorValueA(TypeDac), calConstants(NbrConstantSets - 1), configured(false), adcCodes(-1),
      timer(nullptr)
{}

TRcCalibratorIBias::~TRcCalibratorIBias() = default;

const TRcCalibratorIBias::CalConstantsValue&
TRcCalibratorIBias::GetCalConstantsValue(const CalConstants& constants)
{
    // A negative index reads as a large one: the last set.
    const auto index = static_cast<uint32_t>(constants);
    return allConstants[index < NbrConstantSets ? index : NbrConstantSets - 1];
}

void TRcCalibratorIBias::Clear()
{
    for (const auto& table : ibiasTables)
        if (table)
            table->Clear();
}

void TRcCalibratorIBias::ClearFast(const TRcChanConf& conf)
{
    if (conf.intChan >= 0 && conf.intChan < NbrChannels && ibiasTables[conf.intChan])
        ibiasTables[conf.intChan]->Clear();
}

UTlInterpolator* TRcCalibratorIBias::GetCalValues(int32_t intChan) const
{
    if (intChan < 0 || intChan >= NbrChannels)
        return nullptr;
    std::unique_ptr<UTlInterpolator>& table = ibiasTables[intChan];
    if (!table)
        table = std::make_unique<UTlInterpolator>(DefaultCode);
    return table.get();
}

int32_t TRcCalibratorIBias::GetIBiasCorrDac(const TRcChanDesc& chanDesc, double adcRate) const
{
    const UTlInterpolator* table = GetCalValues(chanDesc.GetIntChanNbr());
    return table != nullptr ? table->GetY_AsLong(adcRate) : DefaultCode;
}

TRcCalStatus& TRcCalibratorIBias::Calibrate(TRcCalibratorMeasuresA& measures, const TRcChanConf& conf,
                                            UTlLogFile& log, const TRcCalFlags& flags, double temperature,
                                            int32_t stepIndex, TRcCalStatus& status)
{
    const CalConstantsValue& set = GetCalConstantsValue(calConstants);
    const TRcChanDesc* chanDesc = measures.GetDigChanDesc(conf.intChan);
    TRcChannelSetup* channel = chanDesc != nullptr ? chanDesc->GetDigSetupCalP() : nullptr;
    if (status.IsInterrupted() || !set.enabled || channel == nullptr ||
        (channel->GetImpedance() != ibiasImpedance50 && channel->GetImpedance() != ibiasImpedance50On1M))
        return status;
    // Looking the table up makes it: only a run that goes on may.
    UTlInterpolator* table = GetCalValues(chanDesc->GetIntChanNbr());
    if (table == nullptr)
        return status;
    const bool timed = flags.IsDoTimeMeasures() && timer != nullptr;
    if (timed)
        timer->Start();
    const double rate = conf.adcSampleRate;
    int32_t code = table->GetY_AsLong(rate);
    table->Remove(rate);
    table->Add(rate, code);
    UTlLogFile tempLog("IBiasTemp", "IBiasTempAlias", 0, 0);
    std::string line;
    if (flags.IsVerbose() || flags.IsOutputCalWavesOnCalFailure())
        IBiasProgress(flags, log, tempLog, GetProgressInfoTitle(line, set.name, conf, -1, &measures, rate));
    SetStatus(TRcCalStatus::CalInProgress, 0);
    const int32_t base = stepIndex * 10000;

    double reference = 0.0;
    double referenceSdev = 0.0;
    measures.AcquireNormal_ForceTrig_WaitEnd(status);
    if (!status.IsInterrupted())
        status |=
            measures.ReadTraceAverage(conf, &reference, &referenceSdev, TRcCalibratorMeasuresA::AllPositions,
                                      ibiasTraceName, flags, base + 100, &log);
    line.clear();
    IBiasProgress(flags, log, tempLog,
                  GetProgressInfo(line, (std::string(set.name) + " (reference measure)").c_str(), 0, code,
                                  reference, "LSB", referenceSdev, 0.0));

    const DDrChanSetupA::CalState keptState = channel->GetCalState();
    channel->SetCalState(ibiasMeasureState);
    double deviation = 0.0;
    for (int32_t iteration = 0; IsCalInProgress() && !status.IsInterrupted(); ++iteration) {
        measures.AcquireNormal_ForceTrig_WaitEnd(status);
        // An acquisition cut short leaves nothing new to judge.
        if (status.IsInterrupted())
            break;
        double mean = 0.0;
        double sdev = 0.0;
        status |= measures.ReadTraceAverage(conf, &mean, &sdev, TRcCalibratorMeasuresA::AllPositions,
                                            ibiasTraceName, flags, base + 101 + iteration, &log);
        code = table->GetY_AsLong(rate);
        deviation = mean - reference;
        SetStatus(deviation, set.tolerance, iteration, code, set.dacCodes, ibiasFailFactor);
        if (IsCalInProgress())
            CorrectIBias(&measures, *chanDesc, deviation, rate);
        line.clear();
        IBiasProgress(flags, log, tempLog,
                      GetProgressInfo(line, set.name, iteration, code, deviation, "LSB", sdev, 0.0));
    }
    channel->SetCalState(keptState);

    if (GetStatus().IsDisplay()) {
        line.clear();
        GetFailedCalInfoExt(line, set.name, conf, -1, &measures, code, set.dacCodes, deviation, set.tolerance,
                            "%2.2f", "LSB", ibiasFailFactor);
        log.Append(line.c_str());
        if (flags.IsOutputCalWavesOnCalFailure()) {
            tempLog.Append(line.c_str());
            const TRcCalFlags dumpFlags(flags.GetType(), flags.GetChannelNbr(),
                                        flags.GetFlags() | ibiasOutputCalWaves, flags.GetChanDesc());
            double mean = 0.0;
            double sdev = 0.0;
            status |= measures.ReadTraceAverage(conf, &mean, &sdev, TRcCalibratorMeasuresA::AllPositions,
                                                ibiasTraceName, dumpFlags, base + 1000, &tempLog);
        }
    }
    table->AddCalInfo(rate, GetCalInfos(temperature, *this, chanDesc->GetIntChanNbr(), -1));
    if (timer != nullptr)
        timer->Stop();
    status |= GetStatus();
    return status;
}

void TRcCalibratorIBias::CorrectIBias(TRcCalibratorMeasuresA* measures, const TRcChanDesc& chanDesc,
                                      double deviation, double adcRate)
{
    UTlInterpolator* table = GetCalValues(chanDesc.GetIntChanNbr());
    if (table == nullptr)
        return;
    const CalConstantsValue& values = GetCalConstantsValue(calConstants);
    const double voltsPerLsb = TRcCalibratorOffset::GetVoltsPerLsb(measures, chanDesc, adcCodes);
    const int32_t step = UTlFunc::RoundClip_f64Tos32_ForDacCorr(values.dacCodes * (voltsPerLsb * deviation) /
                                                                values.dacFullScale);
    const double code = static_cast<double>(table->GetY_AsLong(adcRate)) + step;
    table->Remove(adcRate);
    table->Add(adcRate, std::max(0.0, std::min(code, values.dacCodes - 1.0)));
}

DDrStatus TRcCalibratorIBias::CalSaveTo(TRcCalBinFileBufferOut& out) const
{
    DDrStatus status;
    try {
        for (int32_t channel = 0; channel < NbrChannels && !IBiasIsError(status); ++channel) {
            if (!ibiasTables[channel])
                continue;
            out.PutChar(RecordTag);
            out.PutLong(channel);
            status.KeepWorse(ibiasTables[channel]->CalSaveTo(out));
            out.PutChar(RecordTag);
        }
    } catch (const Z_Exception& exception) {
        status.KeepWorse(static_cast<int32_t>(exception.ErrorCode()));
    }
    return status;
}

DDrStatus TRcCalibratorIBias::CalLoadFrom(TRcCalBinFileBufferIn& in)
{
    DDrStatus status;
    unsigned char next = 0;
    while (!IBiasIsError(status) && in.Get_u8(&next, TRcCalBinFileBufferIn::Peek).GetCode() == VI_SUCCESS &&
           next == static_cast<unsigned char>(RecordTag)) {
        status.KeepWorse(in.Get_u8(&next, TRcCalBinFileBufferIn::Advance));
        int32_t channel = -1;
        status.KeepWorse(in.Get_s32(&channel));
        if (IBiasIsError(status))
            break;
        UTlInterpolator* table = GetCalValues(channel);
        if (table == nullptr) {
            status.KeepWorse(MORVANE_ERROR_CAL_FILE_CORRUPTED);
            break;
        }
        status.KeepWorse(table->CalLoadFrom(in));
        in.Get_u8(&next, TRcCalBinFileBufferIn::Advance);
    }
    return status;
}

std::string& TRcCalibratorIBias::GetCSVInfo(const std::string& lead, std::string& out) const
{
    // A missing table has no lines: listing creates none.
    for (const auto& table : ibiasTables)
        if (table)
            table->GetCSVInfo(lead, "", "Chan IBias", "DAC", out, 1.0, false);
    return out;
}
