#include "TRcCalibratorIBias.h"

#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcCalFlags.h"
#include "TRcCalValueLoop.h"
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
constexpr const char* ibiasTraceName = "IBias";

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

namespace {

// The input-bias run: a reference measure in the channel's own state, then
// the loop in calibration state 2 against it.
class IBiasLoop : public TRcCalValueLoop
{
public:
    IBiasLoop(TRcCalibratorIBias& calibrator, TRcCalibratorMeasuresA& measures, const TRcChanConf& conf,
              const TRcChanDesc& chanDesc, TRcChannelSetup& channel, UTlLogFile& log,
              const TRcCalFlags& flags)
        : TRcCalValueLoop(calibrator, measures, flags, log, "IBiasTemp", "IBiasTempAlias"),
          calibrator(calibrator), conf(conf), chanDesc(chanDesc), channel(channel),
          set(TRcCalibratorIBias::GetCalConstantsValue(calibrator.GetCalConstants())),
          table(*calibrator.GetCalValues(chanDesc.GetIntChanNbr()))
    {}

protected:
    std::string Heading() const override
    {
        std::string line;
        return value.GetProgressInfoTitle(line, set.name, conf, -1, &measures, conf.adcSampleRate);
    }
    int32_t Code() const override { return table.GetY_AsLong(conf.adcSampleRate); }
    void MakeCodeExplicit() override { table.Replace(conf.adcSampleRate, Code()); }
    void BeforeLoop(int32_t base, TRcCalStatus& status) override
    {
        double sdev = 0.0;
        measures.AcquireNormal_ForceTrig_WaitEnd(status);
        if (!status.IsInterrupted())
            status |= measures.ReadTraceAverage(conf, &reference, &sdev, TRcCalibratorMeasuresA::AllPositions,
                                                ibiasTraceName, flags, base + 100, &log);
        std::string line;
        Progress(value.GetProgressInfo(line, (std::string(set.name) + " (reference measure)").c_str(), 0,
                                       Code(), reference, "LSB", sdev, 0.0));
        keptState = channel.GetCalState();
        channel.SetCalState(ibiasMeasureState);
    }
    void AfterLoop() override { channel.SetCalState(keptState); }
    std::optional<Reading> Measure(int32_t base, int32_t iteration, TRcCalStatus& status) override
    {
        measures.AcquireNormal_ForceTrig_WaitEnd(status);
        if (status.IsInterrupted())
            return std::nullopt;
        double mean = 0.0;
        Reading reading;
        status |= measures.ReadTraceAverage(conf, &mean, &reading.sdev1, TRcCalibratorMeasuresA::AllPositions,
                                            ibiasTraceName, flags, base + 101 + iteration, &log);
        reading.deviation = mean - reference;
        return reading;
    }
    void Correct(double deviation) override
    {
        calibrator.CorrectIBias(&measures, chanDesc, deviation, conf.adcSampleRate);
    }
    double Tolerance() const override { return set.tolerance; }
    double FailFactor() const override { return ibiasFailFactor; }
    int32_t DacCodes() const override { return set.dacCodes; }
    const char* ProgressLabel() const override { return set.name; }
    std::string FailureLine(int32_t dac, double deviation) const override
    {
        std::string line;
        return value.GetFailedCalInfoExt(line, set.name, conf, -1, &measures, dac, set.dacCodes, deviation,
                                         set.tolerance, "%2.2f", "LSB", ibiasFailFactor);
    }
    void ReadFailingTrace(const TRcCalFlags& dumpFlags, int32_t acqNbr, UTlLogFile& tempLog,
                          TRcCalStatus& status) override
    {
        double mean = 0.0;
        double sdev = 0.0;
        status |= measures.ReadTraceAverage(conf, &mean, &sdev, TRcCalibratorMeasuresA::AllPositions,
                                            ibiasTraceName, dumpFlags, acqNbr, &tempLog);
    }
    void Record(double temperature) override
    {
        table.AddCalInfo(conf.adcSampleRate,
                         TRcCalibratorValueA::GetCalInfos(temperature, value, chanDesc.GetIntChanNbr(), -1));
    }

private:
    TRcCalibratorIBias& calibrator;
    const TRcChanConf& conf;
    const TRcChanDesc& chanDesc;
    TRcChannelSetup& channel;
    const TRcCalibratorIBias::CalConstantsValue& set;
    UTlInterpolator& table;
    double reference = 0.0;
    DDrChanSetupA::CalState keptState = 0;
};

} // namespace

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
    if (GetCalValues(chanDesc->GetIntChanNbr()) == nullptr)
        return status;
    if (flags.IsDoTimeMeasures() && timer != nullptr)
        timer->Start();
    IBiasLoop(*this, measures, conf, *chanDesc, *channel, log, flags).Run(temperature, stepIndex, status);
    if (timer != nullptr)
        timer->Stop();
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
    table->Replace(adcRate, std::max(0.0, std::min(code, values.dacCodes - 1.0)));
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
