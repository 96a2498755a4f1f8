#include "TRcCalibratorGain.h"

#include "MvCalFullScales.h"
#include "TRcCalibratorOffsetRelative.h"
#include "UTlCrt.h"

namespace {

constexpr MvCalStyle GainAcStyle = 0;
constexpr MvCalStyle GainAnyFullScaleStyle = 1;
constexpr double GainAcSmallestFullScale = 1.0;
constexpr double GainAcSmallestAdcRate = 55e6;
constexpr std::size_t GainInfoSize = 256;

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
