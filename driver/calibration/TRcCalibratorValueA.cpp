#include "TRcCalibratorValueA.h"

#include "MvStatusCodes.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcBoard.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcChanConf.h"
#include "UTlCrt.h"
#include "UTlFunc.h"
#include "Z_Exception.h"

#include <cmath>
#include <cstdarg>

namespace {

constexpr unsigned calibratorValueTimeTextSize = 256;
constexpr unsigned calibratorValueLineSize = 256;
constexpr double calibratorValueMarginShare = 0.025;
constexpr double calibratorValueMegaHertz = 1e6;
constexpr double calibratorValueGigaHertz = 1e9;
constexpr unsigned calibratorValueNumberSize = 10;
// "itération" with its é as the single Latin-1 byte the logs have always had.
#define CAL_VALUE_ITERATION "\t\tit\xE9ration %ld %s"

std::string CalValueLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string CalValueLine(const char* format, ...)
{
    char line[calibratorValueLineSize] = "";
    va_list arguments;
    va_start(arguments, format);
    UTlCrt::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    return line;
}

std::string CalValueNumber(const char* format, double value)
{
    char number[calibratorValueNumberSize] = "";
    UTlCrt::snprintf(number, sizeof number, format, value);
    return number;
}

} // namespace

TRcCalibratorValueA::TRcCalibratorValueA(const Type& type) : m_status(TRcCalStatus::CalInvalid), m_type(type)
{}

TRcCalibratorValueA::~TRcCalibratorValueA() = default;

const TRcCalStatus& TRcCalibratorValueA::GetStatus() const
{
    return m_status;
}

std::string TRcCalibratorValueA::GetStatusString() const
{
    return m_status.GetString();
}

int32_t TRcCalibratorValueA::GetIterationsNbr() const
{
    return m_iterationsNbr;
}

void TRcCalibratorValueA::SetStatus(const TRcCalStatus& status, int32_t iterations)
{
    m_status = status;
    m_iterationsNbr = iterations;
}

void TRcCalibratorValueA::SetStatus(double deviation, double tolerance, int32_t iteration, int32_t dac,
                                    int32_t dacCodes, double failFactor)
{
    int32_t lowest = 0;
    int32_t highest = 0;
    GetDacWindow(m_type, dacCodes, true, &lowest, &highest);
    const bool dacInside = dac >= lowest && dac <= highest;
    TRcCalStatus::MvCalStatus verdict = TRcCalStatus::CalSucceed;
    if (iteration <= LastIterationInProgress) {
        if (std::fabs(deviation) >= tolerance)
            verdict = TRcCalStatus::CalInProgress;
        else if (!dacInside)
            verdict = TRcCalStatus::CalWarningDacLimits;
    } else {
        if (std::fabs(deviation) >= tolerance * failFactor)
            verdict = TRcCalStatus::CalFailed;
        else if (!dacInside)
            verdict = TRcCalStatus::CalWarningDacLimits;
        else
            verdict = TRcCalStatus::CalWarningSuccess;
    }
    SetStatus(TRcCalStatus(verdict), iteration);
}

const TRcCalStatus& TRcCalibratorValueA::SetStatus(double deviation, double tolerance, int32_t iteration,
                                                   int32_t dac, int32_t dacCodes, const TRcCalStatus& status,
                                                   double failFactor)
{
    if (status.Get() == TRcCalStatus::CalSucceed)
        SetStatus(deviation, tolerance, iteration, dac, dacCodes, failFactor);
    else
        SetStatus(status, iteration);
    return m_status;
}

DDrStatus TRcCalibratorValueA::CalSaveInfoToFile(TRcCalBinFileBufferOut& buffer) const
{
    try {
        buffer.PutChar(static_cast<signed char>(m_iterationsNbr));
        buffer.PutChar(static_cast<signed char>(m_status.Get()));
    } catch (const Z_Exception& exception) {
        return DDrStatus(static_cast<int32_t>(exception.ErrorCode()));
    }
    return DDrStatus();
}

DDrStatus TRcCalibratorValueA::CalLoadInfoFromFile(TRcCalBinFileBufferIn& buffer)
{
    signed char iterations = 0;
    signed char verdict = 0;
    DDrStatus result;
    result.KeepWorse(buffer.Get_s8(&iterations));
    result.KeepWorse(buffer.Get_s8(&verdict));
    if (result.GetSeverity() >= 2)
        return result;
    if (static_cast<unsigned char>(verdict) > TRcCalStatus::CalNotSupported)
        return MORVANE_ERROR_CAL_FILE_CORRUPTED;
    SetStatus(TRcCalStatus(static_cast<TRcCalStatus::MvCalStatus>(verdict)), iterations);
    return result;
}

bool TRcCalibratorValueA::IsCalInProgress() const
{
    return GetStatus().Get() == TRcCalStatus::CalInProgress;
}

bool TRcCalibratorValueA::IsCalInvalid() const
{
    return GetStatus().Get() == TRcCalStatus::CalInvalid;
}

bool TRcCalibratorValueA::IsCalFailed() const
{
    return GetStatus().Get() < TRcCalStatus::CalWarning;
}

void TRcCalibratorValueA::GetDacWindow(const Type& type, int32_t dacCodes, bool withMargin, int32_t* lowest,
                                       int32_t* highest)
{
    int32_t margin = 0;
    if (withMargin) {
        margin = static_cast<int32_t>(dacCodes * calibratorValueMarginShare);
        if (margin < 1)
            margin = 1;
    }
    switch (type) {
    case TypeDacFromZero:
        *lowest = 0;
        *highest = dacCodes - 1 - 2 * margin;
        break;
    case TypeDacSigned:
        *lowest = margin - dacCodes / 2;
        *highest = (dacCodes - 1) / 2 - margin;
        break;
    case TypeDac:
    case TypeTrigTdc:
    default:
        *lowest = margin;
        *highest = dacCodes - 1 - margin;
        break;
    }
}

std::string& TRcCalibratorValueA::GetProgressInfo(std::string& out, const char* label, int32_t iteration,
                                                  int32_t dac, double measure, const char* unit,
                                                  double stdev1, double stdev2) const
{
    out += CalValueLine(CAL_VALUE_ITERATION ", %s: DAC value 0x%2lX measure %2.6f [%s]",
                        static_cast<long>(iteration), label, GetStatusString().c_str(),
                        static_cast<unsigned long>(static_cast<uint32_t>(dac)), measure, unit);
    if (stdev2 != 0.0)
        out += CalValueLine("stdev1 %2.3f [-], stdev2 %2.3f [-]", stdev1, stdev2);
    else if (stdev1 != 0.0)
        out += CalValueLine("stdev %2.3f [-]", stdev1);
    out += "\r\n";
    return out;
}

std::string& TRcCalibratorValueA::GetFailedCalInfo(std::string& out, const char* label, int32_t channel,
                                                   int32_t adc, double fullScaleVolts, double sampleRate,
                                                   int32_t dac, int32_t dacCodes, double measure,
                                                   double tolerance, const char* unit,
                                                   double failFactor) const
{
    int32_t lowest = 0;
    int32_t highest = 0;
    GetDacWindow(m_type, dacCodes, false, &lowest, &highest);
    const std::string verdict = GetStatusString();
    const double megaSamples = sampleRate / calibratorValueMegaHertz;
    const double widened = tolerance * failFactor;
    if (adc < 0 && channel < 0) {
        out += CalValueLine(
            "%s Main board, %s, %2.2f [V], %2.f [MS/s]: DAC %ld (min %ld max %ld), measure %2.2f [%s] "
            "(must be inside +/-%2.2f)\n",
            verdict.c_str(), label, fullScaleVolts, megaSamples, static_cast<long>(dac),
            static_cast<long>(lowest), static_cast<long>(highest), measure, unit, widened);
    } else if (adc < 0) {
        out += CalValueLine(
            "%s Channel %ld, %s, %2.2f [V], %2.f [MS/s]: DAC %ld (min %ld max %ld), measure %2.2f "
            "[%s] (must be inside +/-%2.2f)\n",
            verdict.c_str(), static_cast<long>(channel), label, fullScaleVolts, megaSamples,
            static_cast<long>(dac), static_cast<long>(lowest), static_cast<long>(highest), measure, unit,
            widened);
    } else {
        out += CalValueLine(
            "%s Channel %ld, ADC %ld, %s, %2.2f [V], %2.f [MS/s]: DAC %ld (min %ld max %ld), measure "
            "%2.2f [%s] (must be inside +/-%2.2f)\n",
            verdict.c_str(), static_cast<long>(channel), static_cast<long>(adc), label, fullScaleVolts,
            megaSamples, static_cast<long>(dac), static_cast<long>(lowest), static_cast<long>(highest),
            measure, unit, widened);
    }
    return out;
}

std::string& TRcCalibratorValueA::GetProgressInfoTitle(std::string& out, const char* label,
                                                       const TRcChanConf& conf, int32_t adc,
                                                       const TRcCalibratorMeasuresA* measures,
                                                       double adcRate) const
{
    const std::string path = measures != nullptr ? measures->GetPathString() : std::string();
    const std::string settings = measures != nullptr ? measures->GetChannelSettingsInfo(conf) : std::string();
    const double interval = measures != nullptr ? measures->GetSampInterval() : 0.0;
    const double gigaSamples = interval > 0.0 ? 1.0 / (interval * calibratorValueGigaHertz) : 0.0;
    const double adcMegaSamples = adcRate / calibratorValueMegaHertz;
    if (adc < 0) {
        out += CalValueLine("Channel %ld, %s, %s, @%.2f [GS/s], %s, ADC rate %2.f [MS/s]\r\n",
                            static_cast<long>(conf.userChan), path.c_str(), settings.c_str(), gigaSamples,
                            label, adcMegaSamples);
    } else {
        out += CalValueLine("Channel %ld, %s, %s, @%.2f [GS/s], ADC %ld, %s, ADC rate %2.f [MS/s]\r\n",
                            static_cast<long>(conf.userChan), path.c_str(), settings.c_str(), gigaSamples,
                            static_cast<long>(adc), label, adcMegaSamples);
    }
    return out;
}

std::string& TRcCalibratorValueA::GetFailedCalInfoExt(std::string& out, const char* label,
                                                      const TRcChanConf& conf, int32_t adc,
                                                      const TRcCalibratorMeasuresA* measures, int32_t dac,
                                                      int32_t dacCodes, double measure, double tolerance,
                                                      const char* numberFormat, const char* unit,
                                                      double failFactor) const
{
    int32_t lowest = 0;
    int32_t highest = 0;
    GetDacWindow(m_type, dacCodes, false, &lowest, &highest);
    const std::string path = measures != nullptr ? measures->GetPathString() : std::string();
    const std::string settings = measures != nullptr ? measures->GetChannelSettingsInfo(conf) : std::string();
    std::string line = CalValueLine("%s, %s, %s, Channel %ld, %s, ", GetStatusString().c_str(), label,
                                    path.c_str(), static_cast<long>(conf.userChan), settings.c_str());
    if (adc >= 0)
        line += CalValueLine("ADC %ld at %2.f [MS/s], ", static_cast<long>(adc),
                             conf.adcSampleRate / calibratorValueMegaHertz);
    line += CalValueLine(
        "SRate %2.f [MS/s]: DAC %ld (min %ld max %ld), measure %s [%s] (must be inside +/-%s)\n",
        conf.sampleRate / calibratorValueMegaHertz, static_cast<long>(dac), static_cast<long>(lowest),
        static_cast<long>(highest), CalValueNumber(numberFormat, measure).c_str(), unit,
        CalValueNumber(numberFormat, tolerance * failFactor).c_str());
    out += line;
    return out;
}

TRcCalInfo TRcCalibratorValueA::GetCalInfos(double temperature, const TRcCalibratorValueA& value,
                                            int32_t channel, int32_t adc)
{
    TRcCalInfo info;
    // The record keeps the low 32 bits (TRcCalInfo::Seconds reads them back).
    info.time = static_cast<int32_t>(static_cast<uint32_t>(TRcBoard::Now()));
    info.boardTemp = static_cast<float>(temperature);
    info.status = value.GetStatus();
    info.iterNb = UTlFunc::Clip_s32Tos8(value.GetIterationsNbr());
    info.intChan = UTlFunc::Clip_s32Tos16(channel);
    info.nbr = UTlFunc::Clip_s32Tos8(adc);
    return info;
}

std::string TRcCalibratorValueA::GetTimeString(const int32_t& t)
{
    if (t == 0)
        return "Not calibrated";
    char text[calibratorValueTimeTextSize] = "";
    UTlCrt::ctime(text, sizeof text, &t);
    std::string result = text;
    if (!result.empty())
        result.pop_back();
    return result;
}

std::string& TRcCalibratorValueA::GetProgressMultiInfo(std::string& out, const char* label, int32_t iteration,
                                                       const TRcChanConf& conf, const int32_t* dacs,
                                                       const double* measures,
                                                       const TRcCalibratorValueA* const* values,
                                                       const char* unit, bool skipFirstAdc)
{
    if (skipFirstAdc && conf.nbrAdc == 1)
        return out;
    out += CalValueLine(CAL_VALUE_ITERATION, static_cast<long>(iteration), label);
    const int32_t positions = conf.nbrAdc < TRcChanConf::MaxAdcs ? conf.nbrAdc : TRcChanConf::MaxAdcs;
    for (int32_t position = skipFirstAdc ? 1 : 0; position < positions; ++position) {
        const int32_t adc = conf.adcPosOnBoard[position];
        if (adc < 0 || values[adc] == nullptr)
            continue;
        out +=
            CalValueLine(", ADC %ld %s: DAC 0x%02lX measure %2.6f [%s]", static_cast<long>(adc),
                         values[adc]->GetStatusString().c_str(),
                         static_cast<unsigned long>(static_cast<uint32_t>(dacs[adc])), measures[adc], unit);
    }
    out += "\n";
    return out;
}
