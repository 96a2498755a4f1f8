#include "TRcCalibratorOffsetRelative.h"

#include "MvCalFullScales.h"
#include "UTlFunc.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double SmallestRangeLsb = 1.0;
constexpr double RangeOfFlatDacLsb = 10.0;
constexpr double SmallestVariance = 1e-10;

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
