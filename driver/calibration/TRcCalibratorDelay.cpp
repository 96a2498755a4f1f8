#include "TRcCalibratorDelay.h"

#include <array>

#include "MvStatusCodes.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcCalFlags.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcChannelSetup.h"
#include "TRcTbSetup.h"
#include "UTlAttrList.h"
#include "UTlCrt.h"
#include "UTlFunc.h"
#include "UTlLogFile.h"
#include "UTlOnException.h"
#include "UTlTimer.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double DelayFailFactor = 5.0;
constexpr double DelayRangeMargin = 1.05;
constexpr double DelayFastRate = 55e6;
constexpr int32_t DelayRangeHighAcq = 2000000;
constexpr int32_t DelayRangeLowAcq = 4000000;
constexpr int32_t DelaySineFitFirstAcq = 10000;
constexpr int32_t DelaySineFitLastAcq = 1999999;
constexpr int32_t DelayFailureDumpAcq = 1000;
constexpr int32_t DelayAcqPerStep = 10000;
constexpr int32_t DelayAcqPerIteration = 100;
constexpr int32_t DelayMaxResults = 16;
constexpr int32_t DelayMaxStreams = 4;
constexpr MvFixedFS DelayTestFullScale = 20;
constexpr double DelayOutOfRange = 1e6;
constexpr double DelayMinVariance = 1e-10;
constexpr std::size_t DelayLineSize = 256;

} // namespace

const TRcCalibratorDelay::CalConstantsValue TRcCalibratorDelay::allDelayConstants[NbrConstantSets] = {
    {900, 4096, 1700, 2048, true, 0.2, 10000, true, true, 20, true, false, 0, MvCalGenOnDelay,
     "Delay (+/-200fs, 12bits DAC, 500mV signal)"},
    {900, 4096, 2048, 1700, true, 0.2, 40000, true, true, 22, true, false, 0, MvCalGenOnDelay,
     "Delay (+/-200fs, 12bits DAC, 1V signal)"},
    {900, 4096, 2048, 2048, true, 0.2, 40000, true, true, 22, false, false, 0, MvCalGenOnDelay,
     "Delay (+/-200fs, RevD)"},
    {900, 4096, 2048, 2048, true, 0.2, 40000, true, true, 22, true, false, 0, MvCalGenOnDelay,
     "Delay (+/-200fs, RevD)"},
    {900, 4096, 2048, 2048, false, 1000.0, 0, false, false, 0, true, false, 0, MvCalGenOnDelay,
     "Delay (single ADC not calibrated, default value of DAC 2048)"},
    {900, 4096, 2048, 2048, false, 0.2, 1000, true, true, 20, false, false, 0, MvCalGenOnDelay,
     "UV828 Master"},
    {-1000, 256, 128, 128, false, 3.0, 10000, false, true, 20, false, false, 0, MvCalGenOnDelay,
     "Delay (+/-3ps, 8bits DAC, 500mV signal)"},
    {-1000, 256, 128, 128, false, 3.0, 10000, false, true, 20, false, false, 0, MvCalGenOnDelay,
     "Delay (+/-3ps, 8bits DAC, 500mV signal)"},
    {-1000, 256, 128, 128, false, 3.0, 130000, false, true, 20, false, false, 0, MvCalGenOnDelay,
     "Delay (+/-3ps, 500mv signal, 130000 points)"},
    {-1000, 32, 16, 16, false, 3.0, 10000, true, true, 20, false, false, 0, MvCalGenOnDelay,
     "Delay For Dual ADC"},
    {950, 16384, 8192, 5664, true, 1.0, 20000, false, true, 20, false, true, 0, MvCalGenOnDelay,
     "Delay (+/-500fs, FEN863 2 x 8bits DACs, 500mV signal)"},
    {950, 16384, 8192, 5664, true, 1.0, 20000, false, true, 20, true, true, 0, MvCalGenOnDelay,
     "Delay (+/-500fs, FEN863 2 x 8bits DACs, 500mV signal)"},
    {950, 16384, 8192, 5664, true, 1.0, 3500, false, true, 20, true, true, 1, MvCalGenOnDelay_High,
     "Delay (+/-500fs, FEN863, SineFit, 500mV signal)"},
    {-250, 23, 5, 5, false, 6.0, 10000, false, true, 20, false, true, 0, MvCalGenOnDelay,
     "Delay For KV3966 RevA"},
    {-250, 32, 16, 16, false, 6.0, 10000, false, true, 20, false, true, 0, MvCalGenOnDelay,
     "Delay For KV3966 RevB"},
    // The only set of the sine fit for four converters within a run.
    {40, 256, 128, 128, true, 5.0, 3500, false, true, 20, false, true, 2, MvCalGenOnDelay,
     "Delay for Brisaian"},
};

namespace {

TRcCalibratorDelayValue DelayValueOf(const TRcCalibratorDelay::CalConstantsValue& set, int32_t adc)
{
    const bool even = set.useEvenDefault && (adc == 0 || adc == 2);
    return TRcCalibratorDelayValue(even ? set.defaultCodeEven : set.defaultCode, set.delayScale);
}

// The time scale in picoseconds: the converter period times the streams per
// converter, the two counts divided as integers.
double DelayTimeScale(const TRcChanConf& conf)
{
    return static_cast<double>(conf.nbrTor / conf.nbrAdc) * 1e12 / conf.adcSampleRate;
}

} // namespace

TRcCalibratorDelay::TRcCalibratorDelay(UTlAttrList& list, UTlTimer* calTimer, const CalConstants& constants)
    : attrList(list), m_delayScale("m_delayScale", MvAttrAccessReadOnly, MvAttrCategoryInternal,
                                   MvAttrVisibilityPrivate, 0, "delayScale"),
      m_delayCodes("m_delayCodes", MvAttrAccessReadOnly, MvAttrCategoryInternal, MvAttrVisibilityPrivate, 0,
                   "delayCodes"),
      calConstants(constants), delayValues{DelayValueOf(GetCalConstantsValue(constants), 0),
                                           DelayValueOf(GetCalConstantsValue(constants), 1),
                                           DelayValueOf(GetCalConstantsValue(constants), 2),
                                           DelayValueOf(GetCalConstantsValue(constants), 3),
                                           DelayValueOf(GetCalConstantsValue(constants), 4),
                                           DelayValueOf(GetCalConstantsValue(constants), 5),
                                           DelayValueOf(GetCalConstantsValue(constants), 6),
                                           DelayValueOf(GetCalConstantsValue(constants), 7)},
      timer(calTimer)
{
    const CalConstantsValue& set = GetCalConstantsValue(constants);
    m_delayScale.Set(set.delayScale * 1e-12, UTlAttrA::Consistency::SetOnly);
    m_delayCodes.Set(set.dacCodes, UTlAttrA::Consistency::SetOnly);
    if (!attrList.AttributeExist(&m_delayScale)) {
        // Both or neither: no destructor runs for a calibrator whose
        // construction threw.
        attrList.AddAttributes(std::array<UTlAttrA*, 2>{&m_delayScale, &m_delayCodes});
    }
}

TRcCalibratorDelay::~TRcCalibratorDelay()
{
    attrList.RemoveAttribute(&m_delayScale);
    attrList.RemoveAttribute(&m_delayCodes);
}

const TRcCalibratorDelay::CalConstantsValue&
TRcCalibratorDelay::GetCalConstantsValue(const CalConstants& constants)
{
    // A negative index reads as a large one: the last set.
    const auto index = static_cast<uint32_t>(constants);
    return allDelayConstants[index < NbrConstantSets ? index : NbrConstantSets - 1];
}

bool TRcCalibratorDelay::CalibrateMe(const MvFixedFS& fullScale, const MvCalStyle&) const
{
    const CalConstantsValue& set = GetCalConstantsValue(calConstants);
    return fullScale == set.fullScale && set.enabled;
}

bool TRcCalibratorDelay::CalibrateMe(double adcRate, const MvFixedFS& fullScale, const MvCalStyle& style,
                                     bool, bool partial) const
{
    if (style == 0) {
        if (!CalibrateMe(fullScale, style)) {
            return false;
        }
        return adcRate >= DelayFastRate || partial;
    }
    if (style == 1) {
        return CalibrateMe(fullScale, style) || partial;
    }
    return true;
}

void TRcCalibratorDelay::Clear()
{
    for (TRcCalibratorDelayValue& value : delayValues) {
        value.Clear();
    }
}

void TRcCalibratorDelay::ClearFast(const TRcChanConf& conf)
{
    if (!IsServed(conf)) {
        return;
    }
    for (int32_t j = 0; j < conf.nbrAdc; ++j) {
        delayValues[static_cast<size_t>(conf.adcPosOnBoard[j])].Clear();
    }
}

bool TRcCalibratorDelay::IsServed(const TRcChanConf& conf)
{
    if (conf.nbrAdc < 1 || conf.nbrAdc > TRcChanConf::MaxAdcs) {
        return false;
    }
    for (int32_t j = 0; j < conf.nbrAdc; ++j) {
        if (conf.adcPosOnBoard[j] < 0 || conf.adcPosOnBoard[j] >= NbrAdcs || conf.adcPosInTrace[j] < 0 ||
            conf.adcPosInTrace[j] >= DelayMaxResults) {
            return false;
        }
    }
    return true;
}

int32_t TRcCalibratorDelay::GetCorrDelay(int32_t adc, double adcRate) const
{
    if (adc < 0 || adc >= NbrAdcs) {
        return GetCalConstantsValue(calConstants).defaultCode;
    }
    return delayValues[static_cast<size_t>(adc)].delays.GetY_AsLong(adcRate);
}

void TRcCalibratorDelay::SetCorrDelay(int32_t adc, double adcRate, int32_t code)
{
    if (adc < 0 || adc >= NbrAdcs) {
        return;
    }
    delayValues[static_cast<size_t>(adc)].delays.Replace(adcRate, code);
}

bool TRcCalibratorDelay::IsEmpty() const
{
    return std::all_of(delayValues.begin(), delayValues.end(),
                       [](const TRcCalibratorDelayValue& value) { return value.delays.IsEmpty(); });
}

bool TRcCalibratorDelay::ContinueCal(const TRcChanConf& conf) const
{
    for (int32_t j = 0; j < conf.nbrAdc; ++j) {
        if (delayValues[static_cast<size_t>(conf.adcPosOnBoard[j])].IsCalInProgress()) {
            return true;
        }
    }
    return false;
}

void TRcCalibratorDelay::SetStatus(const TRcCalStatus& status, const TRcChanConf& conf, int32_t iteration)
{
    for (int32_t j = 0; j < conf.nbrAdc; ++j) {
        delayValues[static_cast<size_t>(conf.adcPosOnBoard[j])].SetStatus(status, iteration);
    }
}

void TRcCalibratorDelay::CorrectSlaveTime(int32_t adc, double adcRate, double errorPs, int32_t dacCodes)
{
    if (adc < 0 || adc >= NbrAdcs) {
        return;
    }
    const double range = delayValues[static_cast<size_t>(adc)].dacRange;
    const int32_t step =
        range != 0.0 ? UTlFunc::RoundClip_f64Tos32_ForDacCorr(errorPs * dacCodes / (range * DelayRangeMargin))
                     : 1;
    const int64_t code = static_cast<int64_t>(GetCorrDelay(adc, adcRate)) - step;
    SetCorrDelay(adc, adcRate, static_cast<int32_t>(std::clamp<int64_t>(code, 0, dacCodes - 1)));
}

TRcCalStatus TRcCalibratorDelay::ReadTraceDelay(const CalConstantsValue& set, const TRcChanConf& conf,
                                                double T, double* results, const TRcCalFlags& flags,
                                                int32_t acqNbr, TRcCalibratorMeasuresA* measures,
                                                UTlLogFile* log)
{
    TRcCalStatus st(TRcCalStatus::CalSucceed);
    const int32_t n = conf.nbrAdc;
    const bool sineFit =
        set.readMode == 1 || (set.readMode == 2 && n == DelayMaxStreams && acqNbr >= DelaySineFitFirstAcq &&
                              acqNbr <= DelaySineFitLastAcq);
    if (!sineFit) {
        st |= measures->ReadTraceMultiDelay(conf, results, 0, flags, acqNbr, log);
        return st;
    }
    st |= measures->ReadTraceMultiDelaySineFit(conf, results, flags, acqNbr, log);
    for (int32_t j = 0; j < n; ++j) {
        double& result = results[conf.adcPosInTrace[j]];
        const double nominal = static_cast<double>(j) / n;
        result = st.Get() == TRcCalStatus::CalSucceed ? nominal + result / (T * 1e-12) : nominal;
    }
    return st;
}

void TRcCalibratorDelay::MeasureSigmaAndDacRange(TRcCalibratorMeasuresA* measures, const TRcChanConf& conf,
                                                 const TRcCalFlags& flags, TRcCalStatus& status)
{
    const CalConstantsValue& set = GetCalConstantsValue(calConstants);
    const double T = DelayTimeScale(conf);
    const double k = conf.adcSampleRate;
    const int32_t b = (set.dacCodes - 1) / 3;
    for (int32_t j = 1; j < conf.nbrAdc; ++j) {
        const int32_t a = conf.adcPosOnBoard[j];
        const int32_t x = conf.adcPosInTrace[j];
        double results[DelayMaxResults] = {};
        double hi = 0.0;
        double lo = 0.0;
        double errors[3] = {};
        const int32_t kept = GetCorrDelay(a, k);
        // A measure that throws (out of memory) must not leave the code it
        // parked in the table; a put-back that fails in turn leaves that
        // exception to go on.
        try {
            for (int32_t pass = 0; pass < 3; ++pass) {
                SetCorrDelay(a, k, 2 * b);
                measures->AcquireNormal_ForceTrig_WaitEnd(status);
                status |= ReadTraceDelay(set, conf, T, results, flags,
                                         DelayRangeHighAcq + DelayAcqPerIteration * pass, measures, nullptr);
                hi += T * results[x];
                SetCorrDelay(a, k, b);
                measures->AcquireNormal_ForceTrig_WaitEnd(status);
                status |= ReadTraceDelay(set, conf, T, results, flags,
                                         DelayRangeLowAcq + DelayAcqPerIteration * pass, measures, nullptr);
                lo += T * results[x];
                SetCorrDelay(a, k, kept);
                errors[pass] = (results[x] - 0.5) * T;
            }
        } catch (...) {
            try {
                SetCorrDelay(a, k, kept);
            } catch (...) {
            }
            throw;
        }
        // Reads after an interruption are of stale traces: keep the range
        // and sigma measured before.
        if (status.IsInterrupted()) {
            continue;
        }
        const double mean = (errors[0] + errors[1] + errors[2]) / 3;
        const double variance =
            (errors[0] * errors[0] + errors[1] * errors[1] + errors[2] * errors[2]) / 3 - mean * mean;
        TRcCalibratorDelayValue& value = delayValues[static_cast<size_t>(a)];
        value.sigma = variance > DelayMinVariance ? std::sqrt(variance) : 0.0;
        value.dacRange = ((set.dacCodes - 1) / b) * (hi - lo) / 3;
    }
}

TRcCalStatus& TRcCalibratorDelay::Calibrate(TRcCalibratorMeasuresA* measures, const TRcChanConf& conf,
                                            UTlLogFile& log, const TRcCalFlags& flags, double temperature,
                                            int32_t stepIndex, TRcCalStatus& status)
{
    // T divides by the converter count; a configuration that names no
    // converter, or one the board does not have, has nothing to calibrate.
    if (status.IsInterrupted() || measures == nullptr || !IsServed(conf)) {
        return status;
    }
    const TRcChanDesc* chanDesc = measures->GetDigChanDesc(conf.intChan);
    TRcTbSetup* tbSetup = measures->GetTimeBaseSetup();
    const TRcChannelSetup* calSetup = chanDesc != nullptr ? chanDesc->GetDigSetupCalP() : nullptr;
    if (chanDesc == nullptr || tbSetup == nullptr || calSetup == nullptr) {
        return status;
    }
    if (flags.IsDoTimeMeasures() && timer != nullptr) {
        timer->Start();
    }
    const CalConstantsValue& set = GetCalConstantsValue(calConstants);
    const int32_t keptSamples = tbSetup->GetMemSamples(UTlVar::Status::Requested);
    const MvFixedFS keptFullScale = calSetup->GetFullScale(UTlVar::Status::Requested);
    const auto putBack = [&] {
        measures->RemoveCalFlag(set.calFlag);
        if (flags.IsUseExternalCalSignal()) {
            measures->SetUseExternalCalSignal(*chanDesc, false);
        }
        measures->SetChannelFullScale(keptFullScale, *chanDesc);
        tbSetup->SetMemSamples(keptSamples);
        tbSetup->Update(false);
    };
    // The setups are the service's, which later calibrations start from: a
    // run that leaves by an exception (out of memory) puts them back as its
    // end does. A put-back that fails then leaves that exception to go on.
    const UTlOnException onThrow([&] {
        try {
            measures->RemoveCalFlag(MvCalGenOnDelay_Low);
            putBack();
        } catch (...) {
        }
    });
    if (set.preAcquireLow) {
        measures->AddCalFlag(MvCalGenOnDelay_Low);
        measures->AcquireNormal_ForceTrig_WaitEnd(status);
        measures->RemoveCalFlag(MvCalGenOnDelay_Low);
    }
    measures->AddCalFlag(set.calFlag);
    measures->SetChannelFullScale(set.fullScale, *chanDesc);
    measures->SetChannelOffset(0.0, *chanDesc);
    tbSetup->SetMemSamples(set.nbrSamples);
    tbSetup->Update(false);
    if (set.measureRange) {
        MeasureSigmaAndDacRange(measures, conf, flags, status);
    }

    const int32_t n = conf.nbrAdc;
    const double k = conf.adcSampleRate;
    UTlLogFile tempLog("DelayTemp", "DelayTempAlias", 0, 0, nullptr);
    const bool progressLines = flags.IsVerbose() || flags.IsOutputCalWavesOnCalFailure();
    const auto writeLines = [&](const std::string& text) {
        if (flags.IsVerbose()) {
            log.Append(text.c_str());
        }
        if (flags.IsOutputCalWavesOnCalFailure()) {
            tempLog.Append(text.c_str());
        }
    };
    if (progressLines) {
        std::string text;
        delayValues[0].GetProgressInfoTitle(text, set.name, conf, -1, measures, k);
        if (set.measureRange) {
            for (int32_t j = 1; j < n; ++j) {
                const TRcCalibratorDelayValue& value =
                    delayValues[static_cast<size_t>(conf.adcPosOnBoard[j])];
                char line[DelayLineSize] = "";
                UTlCrt::snprintf(
                    line, sizeof line,
                    "\t\tADC: %d, sigma [ps]: %.3f, tolerance [ps]: %.3f, dac range [ps]: %.3f\n",
                    conf.adcPosOnBoard[j], value.sigma, set.tolerance, value.dacRange);
                text += line;
            }
        }
        writeLines(text);
    }
    for (int32_t j = 0; j < n; ++j) {
        SetCorrDelay(conf.adcPosOnBoard[j], k, GetCorrDelay(conf.adcPosOnBoard[j], k));
    }
    if (flags.IsUseExternalCalSignal()) {
        measures->SetUseExternalCalSignal(*chanDesc, true);
    }

    const double T = DelayTimeScale(conf);
    SetStatus(TRcCalStatus(TRcCalStatus::CalInProgress), conf, 0);
    int32_t iteration = 0;
    int32_t acqNbr = stepIndex * DelayAcqPerStep;
    double results[DelayMaxResults] = {};
    double errors[NbrAdcs] = {};
    int32_t codes[NbrAdcs] = {};
    while (ContinueCal(conf) && !status.IsInterrupted()) {
        measures->AcquireNormal_ForceTrig_WaitEnd(status);
        // An interrupted acquisition took no trace: the one in memory was
        // corrected for already.
        if (status.IsInterrupted()) {
            break;
        }
        const TRcCalStatus st = ReadTraceDelay(set, conf, T, results, flags, acqNbr, measures, &log);
        // The read's verdict reaches the run through the values it is stored
        // on; a read the module refused keeps the verdict of success, and its
        // device error would reach nothing.
        status |= st.GetDriverStatus();
        delayValues[static_cast<size_t>(conf.adcPosOnBoard[0])].SetStatus(
            TRcCalStatus(TRcCalStatus::CalSkipped), iteration);
        for (int32_t j = 1; j < n; ++j) {
            const int32_t a = conf.adcPosOnBoard[j];
            TRcCalibratorDelayValue& value = delayValues[static_cast<size_t>(a)];
            errors[a] = (results[conf.adcPosInTrace[j]] - static_cast<double>(j) / n) * T;
            codes[a] = GetCorrDelay(a, k);
            value.SetStatus(errors[a], set.tolerance, iteration, codes[a], set.dacCodes, st, DelayFailFactor);
            if (value.IsCalInProgress()) {
                CorrectSlaveTime(a, k, errors[a], set.dacCodes);
            }
        }
        if (progressLines) {
            const TRcCalibratorValueA* values[NbrAdcs] = {};
            for (int32_t a = 0; a < NbrAdcs; ++a) {
                values[a] = &delayValues[static_cast<size_t>(a)];
            }
            std::string text;
            TRcCalibratorValueA::GetProgressMultiInfo(text, "", iteration, conf, codes, errors, values, "ps",
                                                      true);
            writeLines(text);
        }
        ++iteration;
        acqNbr += DelayAcqPerIteration;
    }

    bool failureWritten = false;
    for (int32_t j = 0; j < n; ++j) {
        const int32_t a = conf.adcPosOnBoard[j];
        TRcCalibratorDelayValue& value = delayValues[static_cast<size_t>(a)];
        const TRcCalStatus::MvCalStatus verdict = value.GetStatus().Get();
        if (set.failureIsWarning && verdict <= TRcCalStatus::CalFailed &&
            verdict != TRcCalStatus::CalWrongMeasure) {
            value.SetStatus(TRcCalStatus(TRcCalStatus::CalWarning), value.GetIterationsNbr());
        }
        status |= value.GetStatus();
        if (value.GetStatus().IsDisplay()) {
            std::string text;
            value.GetFailedCalInfoExt(text, set.name, conf, a, measures, GetCorrDelay(a, k), set.dacCodes,
                                      errors[a], set.tolerance, "%2.2f", "ps", DelayFailFactor);
            log.Append(text.c_str());
            if (flags.IsOutputCalWavesOnCalFailure()) {
                tempLog.Append(text.c_str());
            }
            failureWritten = true;
        }
    }
    putBack();
    if (flags.IsDoTimeMeasures() && timer != nullptr) {
        timer->Stop();
    }
    for (int32_t j = 0; j < n; ++j) {
        const int32_t a = conf.adcPosOnBoard[j];
        TRcCalibratorDelayValue& value = delayValues[static_cast<size_t>(a)];
        value.delays.AddCalInfo(k, TRcCalibratorValueA::GetCalInfos(temperature, value, conf.intChan, a));
    }
    if (failureWritten && flags.IsOutputCalWavesOnCalFailure()) {
        const TRcCalFlags dumpFlags(flags.GetType(), flags.GetChannelNbr(),
                                    flags.GetFlags() | DDrCalFlags::OutputCalWaves, flags.GetChanDesc());
        ReadTraceDelay(set, conf, T, results, dumpFlags, stepIndex * DelayAcqPerStep + DelayFailureDumpAcq,
                       measures, &tempLog);
    }
    return status;
}

TRcCalStatus TRcCalibratorDelay::PrepareDelaySignal(TRcCalibratorMeasuresA& measures, const TRcChanConf& conf)
{
    TRcCalStatus status(TRcCalStatus::CalSucceed);
    const TRcChanDesc* chanDesc = measures.GetDigChanDesc(conf.intChan);
    if (chanDesc != nullptr) {
        measures.SetChannelBwLimit(*chanDesc, 0);
        measures.SetChannelFullScale(DelayTestFullScale, *chanDesc);
        measures.SetChannelOffset(0.0, *chanDesc);
    }
    measures.AddCalFlag(MvCalGenOnDelay_Low);
    // An exception (out of memory) must not leave the signal on the low
    // delay line for every later acquisition.
    try {
        measures.AcquireNormal_ForceTrig_WaitEnd(status);
    } catch (...) {
        measures.RemoveCalFlag(MvCalGenOnDelay_Low);
        throw;
    }
    measures.RemoveCalFlag(MvCalGenOnDelay_Low);
    measures.AddCalFlag(MvCalGenOnDelay);
    return status;
}

DDrStatus TRcCalibratorDelay::TestDelayCurve(TRcCalibratorMeasuresA& measures, const TRcChanConf& conf,
                                             int32_t relAdc, double, int32_t nPoints, double codeStart,
                                             double codeEnd, double* codes, double* delays)
{
    // The arrays come from a service program through the C interface.
    if (codes == nullptr || delays == nullptr || !IsServed(conf)) {
        return MORVANE_ERROR_SETUP_NOT_AVAILABLE;
    }
    int32_t i = 0;
    while (i < conf.nbrAdc && conf.adcPosOnBoard[i] - conf.adcPosOnBoard[0] != relAdc) {
        ++i;
    }
    if (i == conf.nbrAdc) {
        return MORVANE_ERROR_SETUP_NOT_AVAILABLE;
    }
    const CalConstantsValue& set = GetCalConstantsValue(calConstants);
    TRcCalStatus status = PrepareDelaySignal(measures, conf);
    const int32_t n = conf.nbrAdc;
    const double k = conf.adcSampleRate;
    const double scale = static_cast<double>(conf.nbrTor / n) * 1e9 / k;
    const int32_t highest = std::max(set.dacCodes - 1, 0);
    const auto truncated = [](double code, int32_t low, int32_t high) {
        const double whole = std::trunc(code);
        return whole >= high ? high : whole <= low ? low : static_cast<int32_t>(whole);
    };
    const int32_t start = truncated(codeStart, 0, highest);
    const int32_t end = truncated(codeEnd, start, highest);
    const int32_t a = conf.adcPosOnBoard[i];
    // The sweep sets its codes as points at the rate; the table is put back
    // whole, so that a rate never calibrated gets no point of its own, whose
    // rounded code would move the codes of the rates around it.
    std::optional<TRcCalibratorDelayValue> kept;
    // Put back also when an exception (out of memory) ends the sweep: the
    // signal must not stay on the delay line, nor a swept code in the table.
    const auto putBack = [&] {
        measures.RemoveCalFlag(MvCalGenOnDelay);
        if (kept) {
            PutBackValue(a, *kept);
        }
    };
    try {
        kept = KeepValue(a);
        const TRcCalFlags noFlags(0, 0, 0, nullptr);
        for (int32_t j = 0; j < nPoints; ++j) {
            const int32_t code =
                start + static_cast<int32_t>((static_cast<int64_t>(j) * (end - start)) / nPoints);
            SetCorrDelay(a, k, code);
            codes[j] = code;
            measures.AcquireNormal_ForceTrig_WaitEnd(status);
            double results[DelayMaxResults] = {};
            measures.ReadTraceMultiDelay(conf, results, 0, noFlags, 0, nullptr);
            delays[j] =
                (results[conf.adcPosInTrace[i]] - static_cast<double>(conf.adcPosInTrace[i]) / n) * scale;
        }
    } catch (...) {
        putBack();
        throw;
    }
    putBack();
    return status.GetDDrStatus();
}

DDrStatus TRcCalibratorDelay::TestCurrentDelays(TRcCalibratorMeasuresA& measures, const TRcChanConf& conf,
                                                double sampInterval, int32_t, double*, double* out)
{
    const int32_t t = conf.nbrTor;
    // The read gives t² positions into a buffer of sixteen.
    if (out == nullptr || conf.delayCase <= 0 || t < 1 || t > DelayMaxStreams) {
        return MORVANE_ERROR_SETUP_NOT_AVAILABLE;
    }
    TRcCalStatus status = PrepareDelaySignal(measures, conf);
    out[0] = t;
    out[1] = sampInterval * 1e9 * t;
    // The signal comes off the delay line also when an exception (out of
    // memory) ends the read.
    try {
        measures.AcquireNormal_ForceTrig_WaitEnd(status);
        double results[DelayMaxResults] = {};
        const TRcCalFlags noFlags(0, 0, 0, nullptr);
        measures.ReadTraceMultiDelay(conf, results, t - 1, noFlags, -1, nullptr);
        for (int32_t i = 0; i < t * t; ++i) {
            out[2 + i] = std::fabs(results[i]) > DelayOutOfRange ? 0.0 : results[i];
        }
    } catch (...) {
        measures.RemoveCalFlag(MvCalGenOnDelay);
        throw;
    }
    measures.RemoveCalFlag(MvCalGenOnDelay);
    return status.GetDDrStatus();
}

DDrStatus TRcCalibratorDelay::CalSaveTo(TRcCalBinFileBufferOut& buffer) const
{
    DDrStatus result;
    for (const TRcCalibratorDelayValue& value : delayValues) {
        result.KeepWorse(value.delays.CalSaveTo(buffer));
    }
    return result;
}

DDrStatus TRcCalibratorDelay::CalLoadFrom(TRcCalBinFileBufferIn& buffer)
{
    DDrStatus result;
    for (TRcCalibratorDelayValue& value : delayValues) {
        if (result.GetSeverity() >= 2) {
            break;
        }
        result.KeepWorse(value.delays.CalLoadFrom(buffer));
    }
    return result;
}

std::string& TRcCalibratorDelay::GetCSVInfo(const std::string& lead, std::string& out) const
{
    for (const TRcCalibratorDelayValue& value : delayValues) {
        value.delays.GetCSVInfo(lead, "ADC", "Delay", "DAC", out, 1.0, false);
    }
    return out;
}
