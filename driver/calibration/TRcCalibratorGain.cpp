#include "TRcCalibratorGain.h"

#include "MvCalFullScales.h"
#include "TRcCalFlags.h"
#include "TRcCalPutBack.h"
#include "TRcCalValueLoop.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcCalibratorOffsetRelative.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "UTlCrt.h"
#include "UTlLogFile.h"
#include "UTlTimer.h"

#include <cmath>
#include <string>

namespace {

constexpr MvCalStyle GainAcStyle = 0;
constexpr MvCalStyle GainAnyFullScaleStyle = 1;
constexpr double GainAcSmallestFullScale = 1.0;
constexpr double GainAcSmallestAdcRate = 55e6;
constexpr std::size_t GainInfoSize = 256;
constexpr double GainFailFactor = 5.0;
// The two levels of the two-level method, as fractions of the full scale.
constexpr double GainLevel = 0.375;
// The alternating signal's deviation over its swing (2 x sqrt(2) x 1.6).
constexpr double GainAcDeviationScale = 2.0 * 1.41 * 1.6;
constexpr double GainRangeMargin = 1.05;
constexpr int32_t GainRangePasses = 3;
constexpr int32_t GainRangeHighAcqNbr = 2000000;
constexpr int32_t GainRangeLowAcqNbr = 4000000;
constexpr TRcCalibratorMeasuresA::ADCAverageTraceType GainReferencePosition = 0;

// The gain run on the alternating signal or on two levels.
class GainLoop : public TRcCalValueLoop
{
public:
    GainLoop(TRcCalibratorGain& calibrator, TRcCalibratorMeasuresA& measures, const TRcChanConf& conf,
             const TRcChanDesc& chanDesc, int32_t position, bool isMaster, bool alternating, double rate,
             double adcFullScaleLsb, double& lastDeviation, UTlLogFile& log, const TRcCalFlags& flags)
        : TRcCalValueLoop(calibrator, measures, flags, log, "GainTemp", "GainTempAlias"),
          calibrator(calibrator), conf(conf), chanDesc(chanDesc), position(position), isMaster(isMaster),
          alternating(alternating), rate(rate), adcFullScaleLsb(adcFullScaleLsb),
          lastDeviation(lastDeviation),
          set(TRcCalibratorGain::GetCalConstantsValue(calibrator.GetCalConstants())),
          name(alternating ? "GainSlaveADC_AC" : (isMaster ? "GainMasterADC_DC" : "GainSlaveADC_DC"))
    {}

protected:
    std::string Heading() const override
    {
        std::string line;
        value.GetProgressInfoTitle(line, calibrator.GetCalInfoString(name, set.tolerance, set).c_str(), conf,
                                   position, &measures, rate);
        char text[128];
        UTlCrt::snprintf(text, sizeof text, "        , sigma %.3f[LSB], dac range %.3f[LSB]\n",
                         alternating ? calibrator.GetAcRangeSigma() : calibrator.GetDcRangeSigma(),
                         alternating ? calibrator.GetAcRange() : calibrator.GetDcRange());
        return line + text;
    }
    int32_t Code() const override { return calibrator.GetGain(calibrator.GetAdc(), rate); }
    void MakeCodeExplicit() override { calibrator.SetGain(calibrator.GetAdc(), rate, Code()); }
    std::optional<Reading> Measure(int32_t base, int32_t iteration, TRcCalStatus& status) override
    {
        return alternating ? MeasureAlternating(IterationAcqNbr(base, iteration), status)
                           : MeasureLevels(IterationAcqNbr(base, iteration), status);
    }
    void Correct(double deviation) override
    {
        calibrator.CorrectGain(
            calibrator.GetAdc(), rate, alternating ? correctionError : deviation,
            GainRangeMargin * (alternating ? calibrator.GetAcRange() : calibrator.GetDcRange()), set);
    }
    double Tolerance() const override { return set.tolerance; }
    double FailFactor() const override { return GainFailFactor; }
    int32_t DacCodes() const override { return set.dacCodes; }
    const char* ProgressLabel() const override { return "Gain ADC"; }
    std::string FailureLine(int32_t dac, double) const override
    {
        std::string line;
        return value.GetFailedCalInfo(line, name, conf.userChan, position, calibrator.GetFullScale(), rate,
                                      dac, set.dacCodes, lastDeviation, set.tolerance, "LSB", GainFailFactor);
    }
    void ReadFailingTrace(const TRcCalFlags& dumpFlags, int32_t acqNbr, UTlLogFile& tempLog,
                          TRcCalStatus& status) override
    {
        double mean = 0.0;
        double sdev = 0.0;
        const std::string traceName = alternating ? std::string(name) : std::string(name) + "_Neg";
        status |= measures.ReadTraceAverage(conf, &mean, &sdev, GainReferencePosition, traceName.c_str(),
                                            dumpFlags, acqNbr, &tempLog);
    }
    void Record(double temperature) override
    {
        calibrator.GetInterpolator().AddCalInfo(
            conf.adcSampleRate,
            TRcCalibratorValueA::GetCalInfos(temperature, value, conf.intChan, calibrator.GetAdc()));
    }

private:
    std::optional<Reading> MeasureAlternating(int32_t acqNbr, TRcCalStatus& status)
    {
        measures.AddCalFlag(MvCalGenOnDelay);
        measures.SetChannelOffset(0.0, chanDesc);
        measures.AcquireNormal_ForceTrig_WaitEnd(status);
        std::optional<Reading> reading;
        if (!status.IsInterrupted()) {
            double mean = 0.0;
            reading.emplace();
            status |=
                measures.ReadTraceAverage(conf, &mean, &reading->sdev1, position, name, flags, acqNbr, &log);
            status |= measures.ReadTraceAverage(conf, &mean, &reading->sdev2, GainReferencePosition, name,
                                                flags, acqNbr, &log);
            correctionError = reading->sdev2 - reading->sdev1;
            reading->deviation = correctionError * GainAcDeviationScale;
            lastDeviation = reading->deviation;
        }
        measures.RemoveCalFlag(MvCalGenOnDelay);
        return reading;
    }

    // The mean at the position and the reference of one level.
    bool ReadLevel(double sign, const char* suffix, int32_t acqNbr, double& mean, double& reference,
                   double& sdev, TRcCalStatus& status)
    {
        measures.SetChannelOffset(sign * GainLevel * calibrator.GetFullScale(), chanDesc);
        measures.AcquireNormal_ForceTrig_WaitEnd(status);
        if (status.IsInterrupted())
            return false;
        const std::string traceName = std::string(name) + suffix;
        status |=
            measures.ReadTraceAverage(conf, &mean, &sdev, position, traceName.c_str(), flags, acqNbr, &log);
        reference = sign * GainLevel * adcFullScaleLsb;
        if (!isMaster) {
            double referenceSdev = 0.0;
            status |= measures.ReadTraceAverage(conf, &reference, &referenceSdev, GainReferencePosition,
                                                traceName.c_str(), flags, acqNbr, &log);
        }
        return true;
    }

    std::optional<Reading> MeasureLevels(int32_t acqNbr, TRcCalStatus& status)
    {
        double meanPos = 0.0;
        double refPos = 0.0;
        double meanNeg = 0.0;
        double refNeg = 0.0;
        Reading reading;
        if (!ReadLevel(1.0, "_Pos", acqNbr, meanPos, refPos, reading.sdev1, status) ||
            !ReadLevel(-1.0, "_Neg", acqNbr, meanNeg, refNeg, reading.sdev2, status))
            return std::nullopt;
        reading.deviation = (refPos - refNeg) - std::fabs(meanPos - meanNeg);
        lastDeviation = reading.deviation;
        return reading;
    }

    TRcCalibratorGain& calibrator;
    const TRcChanConf& conf;
    const TRcChanDesc& chanDesc;
    int32_t position;
    bool isMaster;
    bool alternating;
    double rate;
    double adcFullScaleLsb;
    double& lastDeviation;
    const TRcCalibratorGain::CalConstantsValue& set;
    const char* name;
    // The alternating method corrects on the spreads' difference, not on
    // the scaled deviation it judges.
    double correctionError = 0.0;
};

} // namespace

const TRcCalibratorGain::CalConstantsValue TRcCalibratorGain::allGainConstants[NbrConstantSets] = {
    {4096, 0.08, 0.3},   {4096, 0.08, 1.0},   {4096, 0.08, 0.15},  {4096, 0.08, 2.0},   {4096, 0.08, 0.3},
    {256, -80.0, 0.5},   {256, -80.0, 1.0},   {256, -80.0, 2.0},   {256, -70.0, 0.5},   {256, -70.0, 0.5},
    {256, -70.0, 0.5},   {256, -320.0, 2.0},  {256, -320.0, 4.0},  {256, -320.0, 8.0},  {256, -280.0, 2.0},
    {256, -280.0, 2.0},  {256, -280.0, 2.0},  {256, 70.0, 0.5},    {256, 70.0, 1.0},    {256, 70.0, 2.0},
    {256, 70.0, 0.5},    {256, 70.0, 0.5},    {256, 70.0, 0.5},    {4096, -160.0, 2.0}, {4096, -160.0, 4.0},
    {4096, -160.0, 8.0}, {4096, -140.0, 2.0}, {4096, -140.0, 2.0}, {4096, -140.0, 2.0}, {256, 70.0, 0.5},
    {256, 70.0, 1.0},    {256, 70.0, 2.0},    {256, 70.0, 0.5},    {256, 70.0, 0.5},    {256, 70.0, 0.5},
    {256, -70.0, 0.5},   {256, -70.0, 1.0},   {256, -70.0, 2.0},   {256, -70.0, 0.5},   {256, -70.0, 0.5},
    {256, -70.0, 0.5},
};

TRcCalibratorGain::TRcCalibratorGain(UTlTimer* timer, const CalConstants& constants)
    : TRcCalibratorRateTable(TypeDac, GetCalConstantsValue(constants).dacCodes / 2, "ADC", "ADC Gain"),
      configured(true), calConstants(constants), timer(timer)
{}

TRcCalibratorGain::TRcCalibratorGain()
    : TRcCalibratorRateTable(TypeDac, GetCalConstantsValue(NbrConstantSets - 1).dacCodes / 2, "ADC",
                             "ADC Gain"),
      configured(false), calConstants(NbrConstantSets - 1), timer(nullptr)
{}

const TRcCalibratorGain::CalConstantsValue&
TRcCalibratorGain::GetCalConstantsValue(const CalConstants& constants)
{
    // A negative index reads as a large one: the last set.
    const auto index = static_cast<uint32_t>(constants);
    return allGainConstants[index < NbrConstantSets ? index : NbrConstantSets - 1];
}

void TRcCalibratorGain::Clear()
{
    GetInterpolator().Clear();
    dcRange = -1.0;
    dcRangeSigma = -1.0;
    acRange = -1.0;
    acRangeSigma = -1.0;
}

TRcCalStatus& TRcCalibratorGain::Calibrate(TRcCalibratorMeasuresA& measures, int32_t master, int32_t position,
                                           const TRcChanDesc& chanDesc, double adcRate, double temperature,
                                           double adcFullScaleLsb, UTlLogFile& log, const TRcCalFlags& flags,
                                           int32_t stepIndex, TRcCalStatus& status)
{
    // Positions index the configuration's converters.
    if (status.IsInterrupted() || position < 0 || position >= TRcChanConf::MaxAdcs)
        return status;
    if (flags.IsDoTimeMeasures() && timer != nullptr)
        timer->Start();
    measures.AddCalFlag(MvCalCalibrateOffsetOrGain);
    // The flags and the offset are the board's, which later calibrations
    // and acquisitions start from.
    const auto putBack = [&] {
        measures.SetChannelOffset(0.0, chanDesc);
        measures.RemoveCalFlag(MvCalCalibrateOffsetOrGain);
    };
    PuttingBackOnThrow(
        [&] {
            const TRcChanConf conf = measures.GetChanConfCal(chanDesc);
            if (adc == -1) {
                firstSampleRate = adcRate;
                adc = conf.adcPosOnBoard[position];
            }
            fullScale = measures.GetChannelFullScale(chanDesc);
            const bool isMaster = position == master;
            const bool alternating =
                DoACSlaveCal(measures.GetCalibrationStyle(), isMaster, fullScale, adcRate);
            if (alternating && acRange == -1.0) {
                measures.SetChannelOffset(0.0, chanDesc);
                MeasureSigmaAndDacRange_Alternative(flags, chanDesc, measures, adcRate, position, status);
            } else if (!alternating && dcRange == -1.0) {
                measures.SetChannelOffset(GainLevel * fullScale, chanDesc);
                MeasureSigmaAndDacRange_Continous(flags, chanDesc, measures, adcRate, position, status);
            }
            GainLoop(*this, measures, conf, chanDesc, position, isMaster, alternating, adcRate,
                     adcFullScaleLsb, lastDeviation, log, flags)
                .Run(temperature, stepIndex, status);
        },
        [&] {
            // An iteration on the alternating signal switches it on for its
            // acquisition alone.
            measures.RemoveCalFlag(MvCalGenOnDelay);
            putBack();
        });
    putBack();
    if (timer != nullptr)
        timer->Stop();
    return status;
}

void TRcCalibratorGain::MeasureSigmaAndDacRange_Alternative(const TRcCalFlags& flags,
                                                            const TRcChanDesc& chanDesc,
                                                            TRcCalibratorMeasuresA& measures, double adcRate,
                                                            int32_t position, TRcCalStatus& status)
{
    const TRcChanConf conf = measures.GetChanConfCal(chanDesc);
    const int32_t dacCodes = GetCalConstantsValue(calConstants).dacCodes;
    const int32_t kept = GetGain(adc, adcRate);
    measures.AddCalFlag(MvCalGenOnDelay);
    double ranges[GainRangePasses] = {};
    // The code parked at an end of the DAC must not stay in the table, nor
    // the signal on.
    PuttingBackOnThrow(
        [&] {
            for (int32_t pass = 0; pass < GainRangePasses; ++pass) {
                double mean = 0.0;
                double high = 0.0;
                double low = 0.0;
                SetGain(adc, adcRate, dacCodes - 1);
                measures.AcquireNormal_ForceTrig_WaitEnd(status);
                status |=
                    measures.ReadTraceAverage(conf, &mean, &high, position, "Gain (AC DAC range measure)",
                                              flags, GainRangeHighAcqNbr + 100 * pass, nullptr);
                SetGain(adc, adcRate, 0);
                measures.AcquireNormal_ForceTrig_WaitEnd(status);
                status |=
                    measures.ReadTraceAverage(conf, &mean, &low, position, "Gain (AC DAC range measure)",
                                              flags, GainRangeLowAcqNbr + 100 * pass, nullptr);
                SetGain(adc, adcRate, kept);
                ranges[pass] = low - high;
            }
        },
        [&] {
            measures.RemoveCalFlag(MvCalGenOnDelay);
            SetGain(adc, adcRate, kept);
        });
    measures.RemoveCalFlag(MvCalGenOnDelay);
    // Reads after an interruption are of stale traces: such a range would
    // steer every later run until Clear.
    if (!status.IsInterrupted())
        TRcCalibratorOffsetRelative::ReduceDacRangeMeasures(ranges, GainRangePasses, GainRangePasses,
                                                            acRangeSigma, acRange);
}

void TRcCalibratorGain::MeasureSigmaAndDacRange_Continous(const TRcCalFlags& flags,
                                                          const TRcChanDesc& chanDesc,
                                                          TRcCalibratorMeasuresA& measures, double adcRate,
                                                          int32_t position, TRcCalStatus& status)
{
    const TRcChanConf conf = measures.GetChanConfCal(chanDesc);
    const int32_t dacCodes = GetCalConstantsValue(calConstants).dacCodes;
    const int32_t kept = GetGain(adc, adcRate);
    double ranges[GainRangePasses] = {};
    // The code parked at an end of the DAC must not stay in the table.
    PuttingBackOnThrow(
        [&] {
            for (int32_t pass = 0; pass < GainRangePasses && !status.IsInterrupted(); ++pass) {
                double sdev = 0.0;
                double high = 0.0;
                double low = 0.0;
                SetGain(adc, adcRate, dacCodes - 1);
                measures.AcquireNormal_ForceTrig_WaitEnd(status);
                status |=
                    measures.ReadTraceAverage(conf, &high, &sdev, position, "Gain (DC DAC range measure)",
                                              flags, GainRangeHighAcqNbr + 100 * pass, nullptr);
                if (!status.IsInterrupted()) {
                    SetGain(adc, adcRate, 0);
                    measures.AcquireNormal_ForceTrig_WaitEnd(status);
                    status |=
                        measures.ReadTraceAverage(conf, &low, &sdev, position, "Gain (DC DAC range measure)",
                                                  flags, GainRangeLowAcqNbr + 100 * pass, nullptr);
                }
                SetGain(adc, adcRate, kept);
                ranges[pass] = (low - high) * 2.0;
            }
        },
        [&] { SetGain(adc, adcRate, kept); });
    if (!status.IsInterrupted())
        TRcCalibratorOffsetRelative::ReduceDacRangeMeasures(ranges, GainRangePasses, GainRangePasses,
                                                            dcRangeSigma, dcRange);
}

bool TRcCalibratorGain::DoACSlaveCal(const MvCalStyle& style, bool isMaster, double fullScaleVolts,
                                     double adcRate) const
{
    return style == GainAcStyle && !isMaster && fullScaleVolts >= GainAcSmallestFullScale &&
           adcRate >= GainAcSmallestAdcRate;
}

void TRcCalibratorGain::CorrectGain(int32_t adc, double adcRate, double error, double divisor,
                                    const CalConstantsValue& values)
{
    const double correction = error * (values.dacCodes / divisor);
    SetGain(
        adc, adcRate,
        TRcCalibratorOffsetRelative::StepDownWithinDac(GetGain(adc, adcRate), correction, values.dacCodes));
}

int32_t TRcCalibratorGain::GetGain(int32_t, double adcRate) const
{
    return GetCode(adcRate);
}

void TRcCalibratorGain::SetGain(int32_t, double adcRate, int32_t code)
{
    SetCode(adcRate, code);
}

std::string TRcCalibratorGain::GetCalInfoString(const char* name, double tolerance,
                                                const CalConstantsValue& values) const
{
    char text[GainInfoSize] = "";
    UTlCrt::snprintf(text, sizeof text, "%s (DAC Range %d[-], DAC Full scale %.0f[mV], Tolerance %.2f[LSB])",
                     name != nullptr ? name : "", values.dacCodes, values.dacRange * 1000.0, tolerance);
    return text;
}

bool TRcCalibratorGain::CalibrateMe(const MvFixedFS& fullScale, const MvCalStyle& style) const
{
    return IsAdcCalFullScale(fullScale) || style == GainAnyFullScaleStyle;
}

bool TRcCalibratorGain::CalibrateMe(double, const MvFixedFS& fullScale, const MvCalStyle& style, bool,
                                    bool) const
{
    return CalibrateMe(fullScale, style);
}
