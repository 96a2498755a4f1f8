#include "TRcCalibratorOffset.h"

#include "MvCalFullScales.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcChannelSetup.h"
#include "TRcCalFlags.h"
#include "TRcCalPutBack.h"
#include "TRcCalValueLoop.h"
#include "UTlFunc.h"
#include "UTlLogFile.h"
#include "UTlTimer.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double OffsetFailFactor = 5.0;
constexpr const char* OffsetTraceName = "Offset";

// The offset run: the mean over all streams is the deviation from
// mid-scale.
class OffsetLoop : public TRcCalValueLoop
{
public:
    OffsetLoop(TRcCalibratorOffset& calibrator, TRcCalibratorMeasuresA& measures, const TRcChanConf& conf,
               const TRcChanDesc& chanDesc, UTlLogFile& log, const TRcCalFlags& flags)
        : TRcCalValueLoop(calibrator, measures, flags, log, "OffsetTemp", "OffsetTempAlias"),
          calibrator(calibrator), conf(conf), chanDesc(chanDesc),
          set(TRcCalibratorOffset::GetCalConstantsValue(calibrator.GetCalConstants()))
    {}

protected:
    std::string Heading() const override
    {
        std::string line;
        return value.GetProgressInfoTitle(line, set.name, conf, -1, &measures, conf.adcSampleRate);
    }
    int32_t Code() const override { return calibrator.GetDeltaOffset(conf.adcSampleRate); }
    void MakeCodeExplicit() override { calibrator.SetDeltaOffset(conf.adcSampleRate, Code()); }
    std::optional<Reading> Measure(int32_t base, int32_t iteration, TRcCalStatus& status) override
    {
        measures.AcquireNormal_ForceTrig_WaitEnd(status);
        if (status.IsInterrupted())
            return std::nullopt;
        Reading reading;
        status |= measures.ReadTraceAverage(conf, &reading.deviation, &reading.sdev1,
                                            TRcCalibratorMeasuresA::AllPositions, OffsetTraceName, flags,
                                            IterationAcqNbr(base, iteration), &log);
        return reading;
    }
    void Correct(double deviation) override
    {
        calibrator.CorrectOffset(&measures, chanDesc, deviation, conf.adcSampleRate);
    }
    double Tolerance() const override { return set.tolerance; }
    double FailFactor() const override { return OffsetFailFactor; }
    int32_t DacCodes() const override { return set.dacCodes; }
    const char* ProgressLabel() const override { return set.name; }
    std::string FailureLine(int32_t dac, double deviation) const override
    {
        std::string line;
        return value.GetFailedCalInfo(line, set.name, conf.userChan, -1,
                                      measures.GetChannelFullScale(chanDesc), conf.adcSampleRate, dac,
                                      set.dacCodes, deviation, set.tolerance, "LSB", OffsetFailFactor);
    }
    void ReadFailingTrace(const TRcCalFlags& dumpFlags, int32_t acqNbr, UTlLogFile& tempLog,
                          TRcCalStatus& status) override
    {
        double mean = 0.0;
        double sdev = 0.0;
        status |= measures.ReadTraceAverage(conf, &mean, &sdev, TRcCalibratorMeasuresA::AllPositions,
                                            OffsetTraceName, dumpFlags, acqNbr, &tempLog);
    }
    void Record(double temperature) override
    {
        calibrator.GetInterpolator().AddCalInfo(
            conf.adcSampleRate, TRcCalibratorValueA::GetCalInfos(temperature, value, conf.intChan, -1));
    }

private:
    TRcCalibratorOffset& calibrator;
    const TRcChanConf& conf;
    const TRcChanDesc& chanDesc;
    const TRcCalibratorOffset::CalConstantsValue& set;
};

} // namespace

const TRcCalibratorOffset::CalConstantsValue TRcCalibratorOffset::allConstants[NbrConstantSets] = {
    {2.5, 65536, 1.0, "Absolute offset channel"},
    {2.5, 65536, 2.0, "Absolute offset channel"},
    {-1.0, -1, 0.5, "Absolute offset channel"},
    {-1.0, -1, 1.0, "Abs offset channel 1MOhm 100mV"},
    {-1.0, -1, 2.0, "Abs offset channel 1MOhm 50mv"},
    {-1.0, -1, 2.0, "Absolute offset channel"},
    {-1.0, -1, 4.0, "Absolute offset channel 1MOhm 100mV"},
    {-1.0, -1, 8.0, "Absolute offset channel 1MOhm 50mv"},
    {-1.0, -1, 0.5, "Absolute offset channel"},
    {-1.0, -1, 1.0, "Abs offset channel 1MOhm 100mV"},
    {-1.0, -1, 2.0, "Abs offset channel 1MOhm 50mv"},
    {-1.0, -1, 0.5, "Absolute offset channel"},
    {-1.0, -1, 1.0, "Absolute offset channel 1MOhm 100mV"},
    {-1.0, -1, 2.0, "Absolute offset channel 1MOhm 50mv"},
};

TRcCalibratorOffset::TRcCalibratorOffset(UTlTimer* timer, const CalConstants& constants, int32_t adcCodes)
    : TRcCalibratorRateTable(TypeDacSigned, 0, "", "Chan Offset"), calConstants(constants), configured(true),
      adcCodes(adcCodes), timer(timer)
{}

TRcCalibratorOffset::TRcCalibratorOffset()
    : TRcCalibratorRateTable(TypeDacSigned, 0, "", "Chan Offset"), calConstants(NbrConstantSets - 1),
      configured(false), adcCodes(-1), timer(nullptr)
{}

const TRcCalibratorOffset::CalConstantsValue&
TRcCalibratorOffset::GetCalConstantsValue(const CalConstants& constants)
{
    // A negative index reads as a large one: the last set.
    const auto index = static_cast<uint32_t>(constants);
    return allConstants[index < NbrConstantSets ? index : NbrConstantSets - 1];
}

void TRcCalibratorOffset::Clear()
{
    GetInterpolator().Clear();
}

void TRcCalibratorOffset::SetStatus(double deviation, double tolerance, int32_t iteration, int32_t dac,
                                    int32_t dacCodes)
{
    TRcCalibratorValueA::SetStatus(deviation, tolerance, iteration, dac, dacCodes, OffsetFailFactor);
}

TRcCalStatus& TRcCalibratorOffset::Calibrate(TRcCalibratorMeasuresA& measures, const TRcChanConf& conf,
                                             UTlLogFile& log, const TRcCalFlags& flags, double temperature,
                                             int32_t stepIndex, TRcCalStatus& status)
{
    const TRcChanDesc* chanDesc = measures.GetDigChanDesc(conf.intChan);
    if (status.IsInterrupted() || chanDesc == nullptr)
        return status;
    if (flags.IsDoTimeMeasures() && timer != nullptr)
        timer->Start();
    measures.AddCalFlag(MvCalCalibrateOffsetOrGain);
    // The flag is the board's, which later calibrations and acquisitions
    // start from.
    const auto putBack = [&] { measures.RemoveCalFlag(MvCalCalibrateOffsetOrGain); };
    PuttingBackOnThrow(
        [&] { OffsetLoop(*this, measures, conf, *chanDesc, log, flags).Run(temperature, stepIndex, status); },
        putBack);
    putBack();
    if (timer != nullptr)
        timer->Stop();
    return status;
}

double TRcCalibratorOffset::GetVoltsPerLsb(const TRcCalibratorMeasuresA* measures,
                                           const TRcChanDesc& chanDesc, int32_t adcCodes)
{
    const TRcChannelSetup* setup = chanDesc.GetDigSetupCalP();
    if (measures == nullptr || setup == nullptr)
        return 0.0;
    const double attenuation = chanDesc.GetAttenuation(setup->GetFullScale(UTlVar::Status::Coherent));
    return (measures->GetChannelFullScale(chanDesc) / attenuation) / adcCodes;
}

void TRcCalibratorOffset::MoveCode(double adcRate, double mean, double voltsPerLsb, int32_t dacCodes,
                                   double dacFullScale)
{
    const double step = std::trunc(dacCodes * (voltsPerLsb * mean) / dacFullScale);
    // A DAC described by nothing (zero scale, no channel) gives no finite step: the code stays.
    if (!std::isfinite(step))
        return;
    SetDeltaOffset(adcRate, UTlFunc::RoundClip_f64Tos32(GetDeltaOffset(adcRate) + step));
}

void TRcCalibratorOffset::CorrectOffset(TRcCalibratorMeasuresA* measures, const TRcChanDesc& chanDesc,
                                        double mean, double adcRate)
{
    const CalConstantsValue& values = GetCalConstantsValue(calConstants);
    MoveCode(adcRate, mean, GetVoltsPerLsb(measures, chanDesc, adcCodes), values.dacCodes,
             values.dacFullScale);
}

void TRcCalibratorOffset::CorrectOffset(TRcCalibratorMeasuresA* measures, const TRcChanConf& conf,
                                        double mean)
{
    const TRcChanDesc* chanDesc = measures != nullptr ? measures->GetDigChanDesc(conf.intChan) : nullptr;
    if (chanDesc == nullptr)
        return;
    MoveCode(conf.adcSampleRate, mean, GetVoltsPerLsb(measures, *chanDesc, adcCodes),
             chanDesc->GetOffDACCodes(), chanDesc->GetOffDACScale());
}

int32_t TRcCalibratorOffset::GetDeltaOffset(double adcRate) const
{
    return GetCode(adcRate);
}

int32_t TRcCalibratorOffset::GetDeltaOffset(double offsetVolts, double adcRate) const
{
    const CalConstantsValue& values = GetCalConstantsValue(calConstants);
    const double nominal = std::trunc(values.dacCodes * (0.5 - offsetVolts / values.dacFullScale));
    const double code = nominal + GetDeltaOffset(adcRate);
    // An empty range (a set with no DAC of its own) yields its lower bound.
    const double highest = std::max(0.0, values.dacCodes - 1.0);
    if (!(code >= 0.0))
        return 0;
    return static_cast<int32_t>(std::min(code, highest));
}

void TRcCalibratorOffset::SetDeltaOffset(double adcRate, int32_t code)
{
    SetCode(adcRate, code);
}

bool TRcCalibratorOffset::CalibrateMe(const MvFixedFS& fullScale, const MvCalStyle& style) const
{
    return style != 0 || IsAdcCalFullScale(fullScale);
}

bool TRcCalibratorOffset::CalibrateMe(double, const MvFixedFS& fullScale, const MvCalStyle& style, bool,
                                      bool) const
{
    return CalibrateMe(fullScale, style);
}
