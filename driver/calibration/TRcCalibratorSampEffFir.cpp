#include "TRcCalibratorSampEffFir.h"

#include "MvStatusCodes.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcCalDescA.h"
#include "TRcCalFlags.h"
#include "TRcCalPutBack.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcChanConf.h"
#include "TRcLUVSetup.h"
#include "UTlCrt.h"
#include "UTlLogFile.h"
#include "Z_Exception.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr double FirFailFactor = 5.0;
constexpr double FirNoReference = 1e-15;
constexpr int32_t FirReferenceAcqNbr = -1;
constexpr int32_t FirAcqNbrPerPass = 100;

bool FirGoesOn(const DDrStatus& status)
{
    return status.GetSeverity() < 2;
}

} // namespace

TRcCalibratorSampEffFir::TRcCalibratorSampEffFir(const Id& calId, UTlTimer* timer, int32_t, int32_t,
                                                 const TRcCalDescA& calDesc)
    : TRcCalibratorSampEffA(calId, timer), m_calDesc(calDesc)
{}

TRcCalibratorSampEffFir::~TRcCalibratorSampEffFir() = default;

int32_t TRcCalibratorSampEffFir::GetCorrADCSampEff(const MvPath& path, int32_t adc, double adcFrequency) const
{
    return adcFrequency > m_calDesc.GetAdcFreqForSampEffCal() - 1.0 ? GetValue(path, adc).corr : 0;
}

TRcCalStatus TRcCalibratorSampEffFir::Calibrate(const TRcCalFlags& flags, const TRcCalSeqSetup& setup,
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
            UTlLogFile tempLog("SampEffFirTemp", "SampEffFirTempAlias", 0, 0);
            double means[NbrAdcs] = {};
            double refSdevs[NbrAdcs] = {};
            double sdevs[NbrAdcs] = {};
            // By position in the configuration, and by ADC on the board for the
            // progress lines.
            double deviations[TRcChanConf::MaxAdcs] = {};
            double boardDeviations[NbrAdcs] = {};

            measures.AddCalFlag(MvCalGenOnDelay_Low);
            measures.AcquireNormal_ForceTrig_WaitEnd(result);
            measures.RemoveCalFlag(MvCalGenOnDelay_Low);
            measures.AddCalFlag(MvCalGenOnDelay_SampEffFir);
            std::string title;
            Progress(
                flags, logFile, tempLog,
                ValueOf(conf, 0).GetProgressInfoTitle(title, Label, conf, -1, &measures, conf.adcSampleRate));
            measures.AcquireNormal_ForceTrig_WaitEnd(result);
            if (!result.IsInterrupted())
                result |= measures.ReadTraceMultiSigma(conf, means, refSdevs, TraceName, FirReferenceAcqNbr,
                                                       flags, &logFile);
            measures.RemoveCalFlag(MvCalGenOnDelay_SampEffFir);
            measures.AddCalFlag(MvCalGenOnSampEff);

            int32_t reference = -1;
            for (int32_t k = 0; ContinueCal(conf) && !result.IsInterrupted(); ++k) {
                measures.AcquireNormal_ForceTrig_WaitEnd(result);
                if (result.IsInterrupted())
                    break;
                result |= measures.ReadTraceMultiSigma(conf, means, sdevs, TraceName, FirAcqNbrPerPass * k,
                                                       flags, &logFile);
                if (result.IsInterrupted())
                    break;
                double ratios[NbrAdcs] = {};
                for (int32_t i = 0; i < conf.nbrAdc; ++i) {
                    const int32_t p = conf.adcPosInTrace[i];
                    ratios[p] = refSdevs[p] < FirNoReference ? 1.0 : sdevs[p] / refSdevs[p];
                    if (k == 0 && (reference < 0 || ratios[p] < ratios[reference]))
                        reference = p;
                }
                int32_t dacs[NbrAdcs] = {};
                const TRcCalibratorValueA* values[NbrAdcs] = {};
                for (int32_t i = 0; i < conf.nbrAdc; ++i) {
                    const int32_t p = conf.adcPosInTrace[i];
                    const int32_t a = conf.adcPosOnBoard[i];
                    TRcCalibratorSampEffValue& value = ValueOf(conf, i);
                    deviations[i] = p == reference ? 0.0 : ratios[p] / ratios[reference] - 1.0;
                    boardDeviations[a] = deviations[i];
                    dacs[a] = value.corr;
                    values[a] = &value;
                    if (p == reference) {
                        value.SetStatus(TRcCalStatus::CalSucceed, k);
                        continue;
                    }
                    // A reference without signal gives no deviation to correct by.
                    if (!std::isfinite(deviations[i])) {
                        if (value.IsCalInProgress())
                            value.SetStatus(TRcCalStatus::CalWrongMeasure, k);
                        continue;
                    }
                    value.SetStatus(deviations[i], Tolerance, k, value.corr, DacCodes, FirFailFactor);
                    if (value.IsCalInProgress())
                        value.corr = std::clamp(
                            value.corr + static_cast<int32_t>(std::trunc(CodesPerDeviation * deviations[i])),
                            0, DacCodes - 1);
                }
                std::string line;
                Progress(flags, logFile, tempLog,
                         TRcCalibratorValueA::GetProgressMultiInfo(line, "", k, conf, dacs, boardDeviations,
                                                                   values, "-", false));
            }
            EndRun(flags, conf, *chanDesc, measures, logFile, tempLog, keptFullScale, MvCalGenOnSampEff,
                   Tolerance, DacCodes, deviations, means, sdevs, result);
        },
        [&] {
            PutBackRun(*chanDesc, measures, keptFullScale,
                       {MvCalGenOnDelay_Low, MvCalGenOnDelay_SampEffFir, MvCalGenOnSampEff});
        });
    return result;
}

void TRcCalibratorSampEffFir::CalCsvOutput(const TRcLUVSetup& setup, UTlLogFile& logFile)
{
    char line[256];
    for (MvPath path = 0; path < NbrPaths; ++path) {
        const char* pathText = setup.GetStringFromPath(path);
        for (int32_t adc = 0; adc < NbrAdcs; ++adc) {
            const TRcCalibratorSampEffValue& value = GetValue(path, adc);
            if (value.IsCalInvalid())
                continue;
            UTlCrt::snprintf(line, sizeof line, ",,%s,,,,,%ld,ADC %ld,Samp Eff,DAC,,,%ld,%s,1000000000,%ld\n",
                             pathText != nullptr ? pathText : "", static_cast<long>(value.intChan),
                             static_cast<long>(adc), static_cast<long>(value.GetIterationsNbr()),
                             value.GetStatusString().c_str(), static_cast<long>(value.corr));
            logFile.Append(line);
        }
    }
}

DDrStatus TRcCalibratorSampEffFir::CalSaveTo(TRcCalBinFileBufferOut& buffer) const
{
    DDrStatus result;
    try {
        for (MvPath path = 0; path < NbrPaths; ++path) {
            for (int32_t adc = 0; adc < NbrAdcs; ++adc) {
                buffer.PutUChar(static_cast<unsigned char>(adc));
                result.KeepWorse(GetValue(path, adc).CalSaveTo(buffer));
            }
        }
    } catch (const Z_Exception& exception) {
        result.KeepWorse(DDrStatus(static_cast<int32_t>(exception.ErrorCode())));
    }
    return result;
}

DDrStatus TRcCalibratorSampEffFir::CalLoadFrom(TRcCalBinFileBufferIn& buffer)
{
    DDrStatus result;
    for (MvPath path = 0; path < NbrPaths && FirGoesOn(result); ++path) {
        for (int32_t adc = 0; adc < NbrAdcs && FirGoesOn(result); ++adc) {
            unsigned char number = 0;
            result.KeepWorse(buffer.Get_u8(&number, TRcCalBinFileBufferIn::Advance));
            if (!FirGoesOn(result))
                break;
            if (number != adc) {
                result.KeepWorse(DDrStatus(MORVANE_ERROR_CAL_FILE_CORRUPTED));
                break;
            }
            result.KeepWorse(ValueAt(path, adc).CalLoadFrom(buffer));
        }
    }
    return result;
}
