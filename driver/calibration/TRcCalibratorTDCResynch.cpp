#include "TRcCalibratorTDCResynch.h"

#include "TRcCalFlags.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcChanConf.h"
#include "UTlCrt.h"
#include "UTlLogFile.h"
#include "UTlTimer.h"

namespace {

constexpr double ResynchNoisyDeviation = 10.0;
constexpr double ResynchWarnDeviation = 50.0;
constexpr double ResynchPickDelay = 2e-10;
constexpr std::size_t ResynchLineSize = 512;
constexpr const char* ResynchName = "TDC Resynch";

} // namespace

const TRcCalibratorTDCResynch::CalConstantsValue TRcCalibratorTDCResynch::allConstants[NbrConstantSets] = {
    {false, true},
    {true, true},
    {false, false},
    {false, true},
};

TRcCalibratorTDCResynch::TRcCalibratorTDCResynch(UTlTimer* calTimer, const CalConstants& set)
    : TRcCalibratorValueA(TypeTrigTdc), constants(set), timer(calTimer)
{}

TRcCalibratorTDCResynch::TRcCalibratorTDCResynch() : TRcCalibratorTDCResynch(nullptr, NbrConstantSets - 1) {}

const TRcCalibratorTDCResynch::CalConstantsValue&
TRcCalibratorTDCResynch::GetCalConstantsValue(const CalConstants& set)
{
    // A negative index reads as a large one: the last set.
    const auto index = static_cast<uint32_t>(set);
    return allConstants[index < NbrConstantSets ? index : NbrConstantSets - 1];
}

void TRcCalibratorTDCResynch::Clear()
{
    invert.Clear();
    deltaInverted.Clear();
    deltaNormal.Clear();
}

bool TRcCalibratorTDCResynch::GetInvert(double sampleRate) const
{
    return invert.GetY_AsLong(sampleRate) == 1;
}

double TRcCalibratorTDCResynch::GetDelta(double sampleRate) const
{
    return GetInvert(sampleRate) ? deltaInverted.GetY(sampleRate) : deltaNormal.GetY(sampleRate);
}

TRcCalStatus& TRcCalibratorTDCResynch::Measure(bool verbose, TRcCalibratorMeasuresA* measures,
                                               UTlLogFile& log, double* avg, double* sdev,
                                               TRcCalStatus& status)
{
    if (status.IsInterrupted()) {
        return status;
    }
    measures->ReadTDCAverage(avg, sdev, status);
    if (verbose) {
        char line[ResynchLineSize] = "";
        UTlCrt::snprintf(line, sizeof line, "            TDC '%s' Measure: %.1f, sdev: %.2f.\n",
                         measures->CalFlagString().c_str(), *avg, *sdev);
        log.Append(line);
    }
    return status;
}

TRcCalStatus& TRcCalibratorTDCResynch::Measure(const MvCalControls& flag, bool verbose,
                                               TRcCalibratorMeasuresA* measures, UTlLogFile& log, double* avg,
                                               double* sdev, TRcCalStatus& status)
{
    measures->AddCalFlag(flag);
    Measure(verbose, measures, log, avg, sdev, status);
    measures->RemoveCalFlag(flag);
    return status;
}

TRcCalStatus& TRcCalibratorTDCResynch::Measure(const MvCalControls& flag1, const MvCalControls& flag2,
                                               bool verbose, TRcCalibratorMeasuresA* measures,
                                               UTlLogFile& log, double* avg, double* sdev,
                                               TRcCalStatus& status)
{
    measures->AddCalFlag(flag1);
    Measure(flag2, verbose, measures, log, avg, sdev, status);
    measures->RemoveCalFlag(flag1);
    return status;
}

TRcCalStatus& TRcCalibratorTDCResynch::Calibrate(TRcCalibratorMeasuresA* measures, const TRcChanConf& conf,
                                                 double timePerBin, UTlLogFile& log, const TRcCalFlags& flags,
                                                 TRcCalStatus& status)
{
    if (status.IsInterrupted() || measures == nullptr) {
        return status;
    }
    const CalConstantsValue& set = GetCalConstantsValue(constants);
    if (set.skip) {
        SetStatus(TRcCalStatus(TRcCalStatus::CalSkipped), 0);
        return status;
    }
    if (flags.IsDoTimeMeasures() && timer != nullptr) {
        timer->Start();
    }
    SetStatus(TRcCalStatus(TRcCalStatus::CalInProgress), 0);
    const bool verbose = flags.IsVerbose();
    const double key = conf.sampleRate;
    const double F = conf.adcSampleRate;
    if (verbose) {
        std::string title;
        GetProgressInfoTitle(title, ResynchName, conf, -1, measures, F);
        log.Append(title.c_str());
    }
    // The measures of an interrupted run are cut short or never taken:
    // the rate keeps what it had.
    const UTlInterpolator keptInvert = invert;
    const UTlInterpolator keptInverted = deltaInverted;
    const UTlInterpolator keptNormal = deltaNormal;
    bool doublePeak = false;
    // A read that throws (out of memory) ends the run as well: the normal
    // clock put in force for the measures must not stay.
    try {
        invert.Replace(key, 0.0);
        measures->AddCalFlag(MvCalSyncOverride);
        measures->AddCalFlag(MvCalTrigOnFADC2);
        if (set.invertClk0) {
            measures->AddCalFlag(MvCalInvertClk0OutforCalTDC);
        }
        double a2 = 0.0;
        double s2 = 0.0;
        double a1 = 0.0;
        double s1 = 0.0;
        Measure(verbose, measures, log, &a2, &s2, status);
        Measure(MvCalResyncTDCOn, verbose, measures, log, &a1, &s1, status);
        if ((s2 > ResynchNoisyDeviation || s1 > ResynchNoisyDeviation) && !status.IsInterrupted()) {
            if (verbose) {
                char line[ResynchLineSize] = "";
                UTlCrt::snprintf(
                    line, sizeof line,
                    "            One of the sdev > %d -> DOUBLE PEAK FOUND, enable 'MvCalDelaySelectOn' for "
                    "the rest of the calibration, and perform again 'Sync2' measures.\n",
                    static_cast<int32_t>(ResynchNoisyDeviation));
                log.Append(line);
            }
            measures->AddCalFlag(MvCalDelaySelectOn);
            doublePeak = true;
            Measure(verbose, measures, log, &a2, &s2, status);
            Measure(MvCalResyncTDCOn, verbose, measures, log, &a1, &s1, status);
        }
        const double h = (a1 - a2) * timePerBin - ResynchPickDelay;
        bool inverted = h < 0.5 / F || h > 1.5 / F;
        if (inverted && verbose) {
            log.Append(
                "            The difference between the 'Sync2' and 'Sync2 + ResyncOn' situation is outside "
                "expected boundaries => INVERT Chosen.\n");
        }
        if (s1 > ResynchNoisyDeviation) {
            inverted = true;
            if (verbose) {
                char line[ResynchLineSize] = "";
                UTlCrt::snprintf(
                    line, sizeof line,
                    "            The sdev of the 'Sync2 + ResyncOn' situation is > %d => INVERT Chosen.\n",
                    static_cast<int32_t>(ResynchNoisyDeviation));
                log.Append(line);
            }
        }
        if (inverted && !status.IsInterrupted()) {
            Measure(MvCalResyncTDCOn, MvCalInvertTDCResync, verbose, measures, log, &a1, &s1, status);
            if (s1 > ResynchNoisyDeviation && !doublePeak && !status.IsInterrupted()) {
                if (verbose) {
                    char line[ResynchLineSize] = "";
                    UTlCrt::snprintf(
                        line, sizeof line,
                        "            The 'Sync2 + ResyncOn + Invert' sdev > %d -> DOUBLE PEAK FOUND, enable "
                        "'MvCalDelaySelectOn', and perform again 'Sync2' measures.\n",
                        static_cast<int32_t>(ResynchNoisyDeviation));
                    log.Append(line);
                }
                measures->AddCalFlag(MvCalDelaySelectOn);
                doublePeak = true;
                Measure(verbose, measures, log, &a2, &s2, status);
                Measure(MvCalResyncTDCOn, MvCalInvertTDCResync, verbose, measures, log, &a1, &s1, status);
            }
        }
        const double deltaT = -(a1 - a2) * timePerBin;
        if (verbose) {
            char line[ResynchLineSize] = "";
            UTlCrt::snprintf(line, sizeof line, "            Additionnal delay 'deltaT' [ns]: %.2f.\n",
                             deltaT * 1e9);
            log.Append(line);
        }
        if (status.IsInterrupted()) {
            invert = keptInvert;
            deltaInverted = keptInverted;
            deltaNormal = keptNormal;
            SetStatus(TRcCalStatus(status.Get()), 0);
        } else {
            if (s2 > ResynchWarnDeviation || s1 > ResynchWarnDeviation) {
                SetStatus(TRcCalStatus(TRcCalStatus::CalWarningSuccess), 0);
                char line[ResynchLineSize] = "";
                UTlCrt::snprintf(
                    line, sizeof line,
                    "Warning %s: Measure 'sdevNoSync = %.2f' or 'sdevSync = %.2f' is greater than %.0f. This "
                    "may cause a double trace, or a wrong T0 delay.\n",
                    ResynchName, s2, s1, ResynchWarnDeviation);
                log.Append(line);
            } else {
                SetStatus(TRcCalStatus(TRcCalStatus::CalSucceed), 0);
            }
            const TRcCalInfo record = GetCalInfos(0.0, *this, conf.intChan, -1);
            invert.Replace(key, inverted ? 1.0 : 0.0);
            invert.AddCalInfo(key, record);
            UTlInterpolator& delta = GetInvert(key) ? deltaInverted : deltaNormal;
            delta.Replace(key, deltaT);
            delta.AddCalInfo(key, record);
        }
    } catch (...) {
        invert = keptInvert;
        deltaInverted = keptInverted;
        deltaNormal = keptNormal;
        // The flags live in the board configuration: left on, the next
        // measures would be taken with them.
        for (const MvCalControls flag :
             {MvCalResyncTDCOn, MvCalInvertTDCResync, MvCalTrigOnFADC2, MvCalSyncOverride}) {
            measures->RemoveCalFlag(flag);
        }
        if (doublePeak) {
            measures->RemoveCalFlag(MvCalDelaySelectOn);
        }
        if (set.invertClk0) {
            measures->RemoveCalFlag(MvCalInvertClk0OutforCalTDC);
        }
        throw;
    }
    measures->RemoveCalFlag(MvCalTrigOnFADC2);
    measures->RemoveCalFlag(MvCalSyncOverride);
    if (doublePeak) {
        measures->RemoveCalFlag(MvCalDelaySelectOn);
    }
    if (set.invertClk0) {
        measures->RemoveCalFlag(MvCalInvertClk0OutforCalTDC);
    }
    status |= GetStatus();
    if (flags.IsDoTimeMeasures() && timer != nullptr) {
        timer->Stop();
    }
    return status;
}

DDrStatus TRcCalibratorTDCResynch::CalSaveTo(TRcCalBinFileBufferOut& buffer) const
{
    DDrStatus result = invert.CalSaveTo(buffer);
    result.KeepWorse(deltaInverted.CalSaveTo(buffer));
    result.KeepWorse(deltaNormal.CalSaveTo(buffer));
    return result;
}

DDrStatus TRcCalibratorTDCResynch::CalLoadFrom(TRcCalBinFileBufferIn& buffer)
{
    DDrStatus result;
    for (UTlInterpolator* table : {&invert, &deltaInverted, &deltaNormal}) {
        if (result.GetSeverity() >= 2) {
            break;
        }
        result.KeepWorse(table->CalLoadFrom(buffer));
    }
    return result;
}

std::string& TRcCalibratorTDCResynch::GetCSVInfo(const std::string& prefix, std::string& out) const
{
    invert.GetCSVInfo(prefix, "", "TDC Resync", "Invert [Off-On]", out, 1.0, false);
    deltaNormal.GetCSVInfo(prefix, "", "TDC Resync", "Delta delay normal [s]", out, 1.0, false);
    deltaInverted.GetCSVInfo(prefix, "", "TDC Resync", "Delta delay inverted [s]", out, 1.0, false);
    return out;
}
