#include "TRcCalibratorOffsetRelative.h"

#include "MvCalFullScales.h"
#include "TRcBoardConfA.h"
#include "TRcCalFlags.h"
#include "TRcCalPutBack.h"
#include "TRcCalValueLoop.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "UTlCrt.h"
#include "UTlFunc.h"
#include "UTlLogFile.h"
#include "UTlTimer.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double SmallestRangeLsb = 1.0;
constexpr double RangeOfFlatDacLsb = 10.0;
constexpr double SmallestVariance = 1e-10;
constexpr const char* OffsetRelTraceName = "OffsetRel";
constexpr const char* OffsetRelLabel = "Relative offset";
// The measured range is widened a little so corrections do not overshoot.
constexpr double RangeMargin = 1.05;
constexpr double GenOnDelayAboveVolts = 0.5;
constexpr MvCalStyle GenOnDelayOffStyle = 1;
constexpr int32_t RangePasses = 3;
constexpr int32_t RangeHighAcqNbr = 2000000;
constexpr int32_t RangeLowAcqNbr = 4000000;

// The means of master and slave of one acquisition.
struct MasterAndSlave
{
    double master = 0.0;
    double slave = 0.0;
    double masterSdev = 0.0;
    double slaveSdev = 0.0;
};

MasterAndSlave ReadMasterAndSlave(TRcCalibratorMeasuresA& measures, const TRcChanConf& conf, int32_t master,
                                  int32_t adc, const TRcCalFlags& flags, int32_t acqNbr, UTlLogFile* log,
                                  TRcCalStatus& status)
{
    MasterAndSlave read;
    status |= measures.ReadTraceAverage(conf, &read.master, &read.masterSdev, master, OffsetRelTraceName,
                                        flags, acqNbr, log);
    status |= measures.ReadTraceAverage(conf, &read.slave, &read.slaveSdev, adc, OffsetRelTraceName, flags,
                                        acqNbr, log);
    return read;
}

// The relative-offset run: the slave's mean against the master's of the
// same acquisition.
class OffsetRelLoop : public TRcCalValueLoop
{
public:
    OffsetRelLoop(TRcCalibratorOffsetRelative& calibrator, TRcCalibratorMeasuresA& measures,
                  const TRcChanConf& conf, const TRcChanDesc& chanDesc, int32_t master, int32_t adc,
                  double rate, const TRcCalibratorOffsetRelative::CalConstantsValue& set, UTlLogFile& log,
                  const TRcCalFlags& flags)
        : TRcCalValueLoop(calibrator, measures, flags, log, "OffsetRelTemp", "OffsetRelTempAlias"),
          calibrator(calibrator), conf(conf), chanDesc(chanDesc), master(master), adc(adc), rate(rate),
          set(set)
    {}

protected:
    std::string Heading() const override
    {
        std::string line;
        value.GetProgressInfoTitle(line, set.name, conf, -1, &measures, rate);
        char text[128];
        UTlCrt::snprintf(text, sizeof text, "        ,sigma [LSB]: %.3f, dac range [LSB]: %.3f\n",
                         calibrator.GetSigma(), calibrator.GetDacRange());
        return line + text;
    }
    int32_t Code() const override { return calibrator.GetDeltaOffset(rate); }
    void MakeCodeExplicit() override { calibrator.SetDeltaOffset(rate, Code()); }
    std::optional<Reading> Measure(int32_t base, int32_t iteration, TRcCalStatus& status) override
    {
        measures.AcquireNormal_ForceTrig_WaitEnd(status);
        if (status.IsInterrupted())
            return std::nullopt;
        const MasterAndSlave read = ReadMasterAndSlave(measures, conf, master, adc, flags,
                                                       IterationAcqNbr(base, iteration), &log, status);
        return Reading{read.master - read.slave, read.masterSdev, read.slaveSdev};
    }
    void Correct(double deviation) override
    {
        calibrator.CorrectOffset(RangeMargin * calibrator.GetDacRange(), set.dacCodes, deviation, rate);
    }
    double Tolerance() const override { return set.tolerance; }
    double FailFactor() const override { return set.failFactor; }
    int32_t DacCodes() const override { return set.dacCodes; }
    const char* ProgressLabel() const override { return OffsetRelLabel; }
    std::string FailureLine(int32_t dac, double deviation) const override
    {
        std::string line;
        return value.GetFailedCalInfo(line, OffsetRelLabel, conf.userChan, -1,
                                      measures.GetChannelFullScale(chanDesc), conf.sampleRate, dac,
                                      set.dacCodes, deviation, set.tolerance, "LSB", set.failFactor);
    }
    void ReadFailingTrace(const TRcCalFlags& dumpFlags, int32_t acqNbr, UTlLogFile& tempLog,
                          TRcCalStatus& status) override
    {
        double mean = 0.0;
        double sdev = 0.0;
        status |= measures.ReadTraceAverage(conf, &mean, &sdev, master, OffsetRelTraceName, dumpFlags, acqNbr,
                                            &tempLog);
    }
    void Record(double temperature) override
    {
        calibrator.GetInterpolator().AddCalInfo(
            rate,
            TRcCalibratorValueA::GetCalInfos(temperature, value, conf.intChan, conf.adcPosOnBoard[adc]));
    }

private:
    TRcCalibratorOffsetRelative& calibrator;
    const TRcChanConf& conf;
    const TRcChanDesc& chanDesc;
    int32_t master;
    int32_t adc;
    double rate;
    const TRcCalibratorOffsetRelative::CalConstantsValue& set;
};

} // namespace

const TRcCalibratorOffsetRelative::CalConstantsValue
    TRcCalibratorOffsetRelative::allOffsetRelativeConstants[NbrConstantSets] = {
        {80.0, 256, 0.15, 10.0, 1, "Relative offset (Dac Range 256, LSB Tolerance 0.15)"},
        {20.0, 256, 0.15, 10.0, 1, "Relative offset (Dac Range 256, LSB Tolerance 0.15)"},
        {35.0, 256, 0.2, 5.0, 1, "Relative offset (Dac Range 256, LSB Tolerance 0.2)"},
        {35.0, 256, 0.2, 5.0, 1, "Relative offset 1MOhm 50mv or 100mV (Dac Range 256, LSB Tolerance 0.2)"},
        {35.0, 256, 0.2, 5.0, 1, "Relative offset 1MOhm 50mv or 100mV (Dac Range 256, LSB Tolerance 0.2)"},
        {-63.0, 256, 0.2, 5.0, 1, "Relative offset (Dac Range 256, LSB Tolerance 0.2)"},
        {140.0, 256, 0.8, 5.0, 1, "Relative offset (Dac Range 256, LSB Tolerance 0.8)"},
        {140.0, 256, 0.8, 5.0, 1, "Relative offset (Dac Range 256, LSB Tolerance 0.8)"},
        {140.0, 256, 0.8, 5.0, 1, "Relative offset (Dac Range 256, LSB Tolerance 0.8)"},
        {-35.0, 256, 0.2, 5.0, 0, "Relative offset (Dac Range 256, LSB Tolerance 0.2)"},
        {63.0, 256, 0.2, 5.0, 1, "Relative offset (Dac Range 256, LSB Tolerance 0.2)"},
        {55.0, 256, 0.2, 5.0, 1, "Relative offset (Dac Range 256, LSB Tolerance 0.20)"},
};

TRcCalibratorOffsetRelative::TRcCalibratorOffsetRelative()
    : TRcCalibratorRateTable(TypeDac, DefaultCode, "ADC", "ADC Offset")
{}

const TRcCalibratorOffsetRelative::CalConstantsValue&
TRcCalibratorOffsetRelative::GetCalConstantsValue(const CalConstants& constants)
{
    // A negative index reads as a large one: the last set.
    const auto index = static_cast<uint32_t>(constants);
    return allOffsetRelativeConstants[index < NbrConstantSets ? index : NbrConstantSets - 1];
}

void TRcCalibratorOffsetRelative::Clear()
{
    GetInterpolator().Clear();
    dacRange = -1.0;
    sigma = -1.0;
}

void TRcCalibratorOffsetRelative::CorrectOffset(double rangeLsb, double dacCodes, double deviation,
                                                double adcRate)
{
    SetDeltaOffset(adcRate,
                   StepDownWithinDac(GetDeltaOffset(adcRate), deviation * dacCodes / rangeLsb, dacCodes));
}

TRcCalStatus& TRcCalibratorOffsetRelative::Calibrate(UTlTimer* timer, TRcCalibratorMeasuresA& measures,
                                                     int32_t master, int32_t adc, const TRcChanDesc& chanDesc,
                                                     UTlLogFile& log, const TRcCalFlags& flags,
                                                     double temperature, int32_t stepIndex,
                                                     const CalConstants& constants, TRcCalStatus& status)
{
    const TRcChanConf conf = measures.GetChanConfCal(chanDesc);
    // Positions index the configuration's converters.
    if (status.IsInterrupted() || master < 0 || master >= TRcChanConf::MaxAdcs || adc < 0 ||
        adc >= TRcChanConf::MaxAdcs)
        return status;
    if (timer != nullptr)
        timer->Start();
    const CalConstantsValue& set = GetCalConstantsValue(constants);
    intChan = conf.intChan;
    measures.AddCalFlag(MvCalCalibrateOffsetOrGain);
    bool genOnDelay = false;
    // The flags are the board's, which later calibrations and acquisitions
    // start from. The offset's update and the full scale's conversion (its
    // table is made at its first use) may run out of memory after the first
    // flag is on.
    const auto putBack = [&] {
        if (genOnDelay)
            measures.RemoveCalFlag(MvCalGenOnDelay);
        measures.RemoveCalFlag(MvCalCalibrateOffsetOrGain);
    };
    PuttingBackOnThrow(
        [&] {
            measures.SetChannelOffset(0.0, chanDesc);
            genOnDelay = measures.GetChannelFullScale(chanDesc) > GenOnDelayAboveVolts &&
                         measures.GetCalibrationStyle() != GenOnDelayOffStyle;
            if (genOnDelay)
                measures.AddCalFlag(MvCalGenOnDelay);
            const TRcBoardConfA* boardConf = measures.GetBoardConf();
            const double rate = boardConf != nullptr ? boardConf->GetADCSampleRate() : conf.adcSampleRate;
            if (dacRange == -1.0)
                MeasureSigmaAndDacRange(flags, master, adc, chanDesc, measures, rate, constants, status);
            OffsetRelLoop(*this, measures, conf, chanDesc, master, adc, rate, set, log, flags)
                .Run(temperature, stepIndex, status);
        },
        putBack);
    putBack();
    if (timer != nullptr)
        timer->Stop();
    return status;
}

void TRcCalibratorOffsetRelative::MeasureSigmaAndDacRange(const TRcCalFlags& flags, int32_t master,
                                                          int32_t adc, const TRcChanDesc& chanDesc,
                                                          TRcCalibratorMeasuresA& measures, double adcRate,
                                                          const CalConstants& constants, TRcCalStatus& status)
{
    const TRcChanConf conf = measures.GetChanConfCal(chanDesc);
    const CalConstantsValue& set = GetCalConstantsValue(constants);
    const int32_t kept = GetDeltaOffset(adcRate);
    double ranges[RangePasses] = {};
    // The code parked at an end of the DAC must not stay in the table.
    PuttingBackOnThrow(
        [&] {
            for (int32_t pass = 0; pass < RangePasses; ++pass) {
                SetDeltaOffset(adcRate, set.dacCodes - 1);
                measures.AcquireNormal_ForceTrig_WaitEnd(status);
                const MasterAndSlave high = ReadMasterAndSlave(measures, conf, master, adc, flags,
                                                               RangeHighAcqNbr + 100 * pass, nullptr, status);
                SetDeltaOffset(adcRate, 0);
                measures.AcquireNormal_ForceTrig_WaitEnd(status);
                const MasterAndSlave low = ReadMasterAndSlave(measures, conf, master, adc, flags,
                                                              RangeLowAcqNbr + 100 * pass, nullptr, status);
                SetDeltaOffset(adcRate, kept);
                ranges[pass] = (high.master - high.slave) - (low.master - low.slave);
            }
        },
        [&] { SetDeltaOffset(adcRate, kept); });
    // Reads after an interruption are of stale traces: such a range would
    // steer every later run until Clear.
    if (!status.IsInterrupted())
        SetDacRangeMeasures(ranges, RangePasses);
}

int32_t TRcCalibratorOffsetRelative::StepDownWithinDac(int32_t code, double correction, double dacCodes)
{
    const double moved = static_cast<double>(code) - UTlFunc::RoundClip_f64Tos32_ForDacCorr(correction);
    return static_cast<int32_t>(std::max(0.0, std::min(moved, dacCodes - 1.0)));
}

int32_t TRcCalibratorOffsetRelative::GetDeltaOffset(double adcRate) const
{
    return GetCode(adcRate);
}

void TRcCalibratorOffsetRelative::SetDeltaOffset(double adcRate, int32_t code)
{
    SetCode(adcRate, code);
}

bool TRcCalibratorOffsetRelative::CalibrateMe(const MvFixedFS& fullScale, const MvCalStyle&) const
{
    return IsAdcCalFullScale(fullScale);
}

bool TRcCalibratorOffsetRelative::CalibrateMe(double, const MvFixedFS& fullScale, const MvCalStyle& style,
                                              bool, bool) const
{
    return CalibrateMe(fullScale, style);
}

void TRcCalibratorOffsetRelative::SetDacRangeMeasures(const double* ranges, int32_t count)
{
    ReduceDacRangeMeasures(ranges, count, count, sigma, dacRange);
}

void TRcCalibratorOffsetRelative::ReduceDacRangeMeasures(const double* ranges, int32_t count, int32_t divisor,
                                                         double& sigma, double& range)
{
    double sum = 0.0;
    double squares = 0.0;
    for (int32_t r = 0; r < count; ++r) {
        sum += ranges[r];
        squares += ranges[r] * ranges[r];
    }
    const double mean = divisor > 0 ? sum / divisor : 0.0;
    const double variance = divisor > 0 ? squares / divisor - mean * mean : 0.0;
    sigma = variance > SmallestVariance ? std::sqrt(variance) : 0.0;
    range = std::fabs(mean) < SmallestRangeLsb ? RangeOfFlatDacLsb : mean;
}
