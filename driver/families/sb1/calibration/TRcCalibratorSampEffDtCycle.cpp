#include "TRcCalibratorSampEffDtCycle.h"

#include "MvCalControls.h"
#include "MvStatusCodes.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcCalDescKX823A.h"
#include "TRcCalFlags.h"
#include "TRcCalPutBack.h"
#include "TRcCalSeqSetup.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcCalibratorSampEffDtCycleAdcMeas.h"
#include "TRcCalibratorSampEffDtCycleAdcMeasData.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcChannelSetup.h"
#include "TRcLUVSetup.h"
#include "UTlCrt.h"
#include "UTlFunc.h"
#include "UTlLogFile.h"
#include "UTlTimer.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int32_t dtCycleScanRounds = 4;
constexpr int32_t dtCycleScanStep = 85;
constexpr int32_t dtCycleFinalIteration = 10;
constexpr double dtCycleFailFactor = 5.0;
constexpr double dtCycleNoFit = 1e20;

using AdcMeas = TRcCalibratorSampEffDtCycleAdcMeas;

// One run over the ADCs of a configuration: what every step of it reads and
// merges into.
struct DtCycleRun
{
    const TRcCalFlags& flags;
    const TRcChanConf& conf;
    TRcCalibratorMeasuresA& measures;
    UTlLogFile& log;
    UTlLogFile& tempLog;
    TRcCalibratorSampEffDtCycleAdcMeasData& data;
    std::vector<AdcMeas>& adcs;
    TRcCalStatus& result;

    // Progress goes to the log when verbose, and to the failure dump's log
    // when there may be one.
    void Progress(const std::string& text) const
    {
        TRcCalibratorSampEffA::Progress(flags, log, tempLog, text);
    }

    void Measure(int32_t acqNbr) const
    {
        measures.AcquireNormal_ForceTrig_WaitEnd(result);
        if (result.IsInterrupted())
            return;
        result |= measures.ReadTraceMultiSigma(conf, data.GetMeanP(), data.GetSdevP(),
                                               TRcCalibratorSampEffA::TraceName, acqNbr, flags, &log);
        for (AdcMeas& adc : adcs)
            adc.ComputeSigma();
    }

    // The codes and a measure of every ADC, by position on the board.
    void ProgressLine(int32_t iteration, bool sigmas) const
    {
        int32_t dacs[TRcCalibratorSampEffDtCycleAdcMeasData::NbrAdcs] = {};
        double values[TRcCalibratorSampEffDtCycleAdcMeasData::NbrAdcs] = {};
        const TRcCalibratorValueA* owners[TRcCalibratorSampEffDtCycleAdcMeasData::NbrAdcs] = {};
        for (size_t i = 0; i < adcs.size(); ++i) {
            const int32_t board = conf.adcPosOnBoard[i];
            dacs[board] = adcs[i].GetValue().corr;
            values[board] = sigmas ? adcs[i].GetSigma() : adcs[i].GainDeviation();
            owners[board] = &adcs[i].GetValue();
        }
        std::string line;
        Progress(TRcCalibratorValueA::GetProgressMultiInfo(line, "", iteration, conf, dacs, values, owners,
                                                           "-", false));
    }

    void SetCodes(int32_t code) const
    {
        for (AdcMeas& adc : adcs)
            adc.GetValue().corr = code;
    }

    // Every ADC tried at four codes across the DAC; the one whose deviation
    // extrapolates lowest at code 0 is the reference.
    size_t FindReference() const
    {
        Progress(
            "    Measure for the RefADC (the lowest 'sdev' give the RefADC, non degressive values limit the "
            "MaxDAC)\n");
        for (int32_t round = 0; round < dtCycleScanRounds && !result.IsInterrupted(); ++round) {
            SetCodes(dtCycleScanStep * round);
            Measure(100 * (200 + round));
            for (AdcMeas& adc : adcs)
                adc.ComputeMaxDac();
            ProgressLine(round, true);
        }
        size_t reference = 0;
        double lowest = dtCycleNoFit;
        for (size_t i = 0; i < adcs.size(); ++i) {
            if (adcs[i].GetSigmaAtDac0() < lowest) {
                lowest = adcs[i].GetSigmaAtDac0();
                reference = i;
            }
        }
        SetCodes(0);
        char text[64];
        UTlCrt::snprintf(text, sizeof text, "    Results: RefADC is ADC%d", conf.adcPosOnBoard[reference]);
        std::string line = text;
        for (size_t i = 0; i < adcs.size(); ++i) {
            UTlCrt::snprintf(text, sizeof text, ", ADC%d MaxDAC: 0x%02lX", conf.adcPosOnBoard[i],
                             static_cast<unsigned long>(adcs[i].GetMaxDac()));
            line += text;
        }
        Progress(line + "\n");
        Progress(
            "    Calibration, until goal is reach or until all MaxDAC are reach or until 10 iterations.\n");
        return reference;
    }

    // Judges every ADC against the reference and moves the codes of those
    // still in progress; false when no ADC had room left to move.
    bool Iterate(const AdcMeas& reference, int32_t iteration) const
    {
        bool correctable = false;
        for (AdcMeas& adc : adcs) {
            if (adc.isReference)
                continue;
            TRcCalibratorSampEffValue& value = adc.GetValue();
            const bool room = value.corr < adc.GetMaxDac();
            correctable = correctable || room;
            adc.GainDeviation() = adc.GetSigma() / reference.GetSigma() - 1.0;
            // No signal on the reference gives no deviation to correct by.
            if (!std::isfinite(adc.GainDeviation())) {
                value.SetStatus(TRcCalStatus::CalWrongMeasure, iteration);
                continue;
            }
            value.SetStatus(adc.GainDeviation(), TRcCalibratorSampEffDtCycle::Tolerance,
                            room ? iteration : dtCycleFinalIteration, value.corr, AdcMeas::DacCodes,
                            dtCycleFailFactor);
        }
        ProgressLine(iteration, false);
        for (AdcMeas& adc : adcs) {
            TRcCalibratorSampEffValue& value = adc.GetValue();
            if (adc.isReference || !value.IsCalInProgress())
                continue;
            value.corr += UTlFunc::RoundClip_f64Tos32_ForDacCorr(AdcMeas::DacCodes / AdcMeas::GainDivisor *
                                                                 adc.GainDeviation());
            value.corr = std::clamp(value.corr, 0, adc.GetMaxDac());
        }
        return correctable;
    }
};

} // namespace

TRcCalibratorSampEffDtCycle::TRcCalibratorSampEffDtCycle(const Id& calId, const TRcCalDescKX823A& calDesc,
                                                         UTlTimer* timer, int32_t, int32_t)
    : TRcCalibratorSampEffA(calId, timer), m_hideErrors(calDesc.GetHideZKBUSSampligEfficiencyErrors())
{}

TRcCalibratorSampEffDtCycle::~TRcCalibratorSampEffDtCycle() = default;

int32_t TRcCalibratorSampEffDtCycle::GetCorrADCSampEff(const MvPath& path, int32_t adc) const
{
    return GetValue(path, adc).corr;
}

TRcCalStatus TRcCalibratorSampEffDtCycle::Calibrate(const TRcCalFlags& flags, const TRcCalSeqSetup& setup,
                                                    TRcCalibratorMeasuresA& measures, UTlLogFile& logFile,
                                                    int32_t, double, DDrCalProgress&)
{
    TRcCalStatus result(TRcCalStatus::CalNotSupported);
    TRcChanConf conf;
    MvFixedFS keptFullScale = 0;
    const TRcChanDesc* chanDesc = BeginRun(flags, setup, measures, conf, keptFullScale);
    if (chanDesc == nullptr)
        return result;

    // The signals and the full scale are the board's, which later
    // calibrations and acquisitions start from.
    PuttingBackOnThrow(
        [&] {
            UTlLogFile tempLog("SampEffTemp", "SampEffTempAlias", 0, 0);
            TRcCalibratorSampEffDtCycleAdcMeasData data;
            std::vector<AdcMeas> adcs;
            adcs.reserve(static_cast<size_t>(conf.nbrAdc));
            for (int32_t i = 0; i < conf.nbrAdc; ++i)
                adcs.emplace_back(ValueOf(conf, i), data, conf.adcPosInTrace[i], conf.adcPosOnBoard[i]);
            const DtCycleRun run{flags, conf, measures, logFile, tempLog, data, adcs, result};
            std::string title;
            run.Progress(ValueOf(conf, 0).GetProgressInfoTitle(title, TRcCalibratorSampEffA::Label, conf, -1,
                                                               &measures, conf.adcSampleRate));

            measures.AddCalFlag(MvCalGenOnDelay);
            measures.AcquireNormal_ForceTrig_WaitEnd(result);
            if (!result.IsInterrupted())
                result |= measures.ReadTraceMultiSigma(conf, data.GetMeanP(), data.GetSdevRefP(),
                                                       TRcCalibratorSampEffA::TraceName, -1, flags, &logFile);
            measures.RemoveCalFlag(MvCalGenOnDelay);
            measures.AddCalFlag(MvCalGenOnSampEff);

            AdcMeas& reference = adcs[run.FindReference()];
            reference.isReference = true;
            reference.GetValue().SetStatus(TRcCalStatus::CalSucceed, 0);
            int32_t iteration = 0;
            bool correctable = true;
            while (ContinueCal(conf) && correctable && !result.IsInterrupted()) {
                run.Measure(100 * (100 + iteration));
                if (result.IsInterrupted())
                    break;
                correctable = run.Iterate(reference, iteration);
                ++iteration;
            }
            for (AdcMeas& adc : adcs) {
                if (m_hideErrors && adc.GetValue().IsCalFailed())
                    adc.GetValue().SetStatus(TRcCalStatus::CalWarning, iteration);
            }

            double deviations[TRcChanConf::MaxAdcs] = {};
            for (size_t i = 0; i < adcs.size(); ++i)
                deviations[i] = adcs[i].GainDeviation();
            EndRun(flags, conf, *chanDesc, measures, logFile, tempLog, keptFullScale, MvCalGenOnSampEff,
                   Tolerance, AdcMeas::DacCodes, deviations, data.GetMeanP(), data.GetSdevP(), result);
        },
        [&] {
            PutBackRun(*chanDesc, measures, keptFullScale, {MvCalGenOnDelay, MvCalGenOnSampEff});
        });
    return result;
}

void TRcCalibratorSampEffDtCycle::CalCsvOutput(const TRcLUVSetup& setup, UTlLogFile& logFile)
{
    const MvPath path = setup.GetPath();
    if (path < 0 || path >= NbrPaths)
        return;
    char line[256];
    for (int32_t adc = 0; adc < NbrAdcs; ++adc) {
        const TRcCalibratorSampEffValue& value = GetValue(path, adc);
        if (value.IsCalInvalid())
            continue;
        UTlCrt::snprintf(line, sizeof line, ",,%s,,,,,%ld,ADC %ld,Samp Eff,DAC,,,%ld,%s,1000000000,%ld\n",
                         setup.GetString(), static_cast<long>(value.intChan), static_cast<long>(adc),
                         static_cast<long>(value.GetIterationsNbr()), value.GetStatusString().c_str(),
                         static_cast<long>(value.corr));
        logFile.Append(line);
    }
}

DDrStatus TRcCalibratorSampEffDtCycle::CalSaveTo(TRcCalBinFileBufferOut& buffer) const
{
    DDrStatus result;
    for (MvPath path = 0; path < NbrPaths; ++path) {
        for (int32_t adc = 0; adc < NbrAdcs; ++adc)
            result.KeepWorse(GetValue(path, adc).CalSaveTo(buffer));
    }
    return result;
}

DDrStatus TRcCalibratorSampEffDtCycle::CalLoadFrom(TRcCalBinFileBufferIn& buffer)
{
    DDrStatus result;
    for (MvPath path = 0; path < NbrPaths; ++path) {
        for (int32_t adc = 0; adc < NbrAdcs; ++adc)
            result.KeepWorse(ValueAt(path, adc).CalLoadFrom(buffer));
    }
    return result;
}
