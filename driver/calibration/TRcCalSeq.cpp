#include "TRcCalSeq.h"

#include "DDrCalProgress.h"
#include "MvStatusCodes.h"
#include "TRcCalFlags.h"
#include "TRcCalKeptValues.h"
#include "TRcCalPartList.h"
#include "TRcCalibratorMeasuresA.h"
#include "UTlLogFile.h"

#include <iterator>
#include <set>

namespace {

// The reduced calibration runs inside another one: it neither clears nor
// counts steps.
constexpr int32_t seqTypeAuto = 5;
constexpr int32_t seqTypeReduced = 8;

bool SeqCountsSteps(const TRcCalFlags& flags)
{
    return flags.GetType() != seqTypeAuto && flags.GetType() != seqTypeReduced;
}

} // namespace

TRcCalSeq::TRcCalSeq(const TRcCalPartList& parts, const char* boardSerial)
    : partList(parts), serial(boardSerial != nullptr ? boardSerial : "")
{}

TRcCalSeq::~TRcCalSeq() = default;

void TRcCalSeq::CalClear(const TRcCalFlags& flags, TRcCalibratorMeasuresA& measures,
                         const TRcCalDescA& calDesc)
{
    for (const Step& step : steps) {
        TRcCal* part = partList.Get(step.first);
        if (part == nullptr)
            continue;
        step.second.Execute(measures, calDesc);
        part->CalClear(measures, flags, step.second);
    }
}

TRcCalStatus TRcCalSeq::Execute(const TRcCalFlags& flags, TRcCalibratorMeasuresA& measures, UTlLogFile& log,
                                const TRcCalDescA& calDesc, double temperature, DDrCalProgress& progress)
{
    TRcCalStatus result(TRcCalStatus::CalSucceed);
    TRcCalKeptValues kept;
    // Values that could not be kept for want of memory could not be put back
    // after an interruption: the run then changes nothing. A part whose
    // values its block cannot hold at all (a table too long) is calibrated as
    // before, or no run could ever replace them.
    const DDrStatus keep = KeepValues(kept);
    if (keep.GetSeverity() >= 2)
        return result |= keep;
    int32_t stepIndex = 0;
    auto step = steps.begin();
    // Taken from each step's own verdict: merged into the result, a cancel
    // gives way to a worse verdict met before (a part that could not
    // calibrate) and would let the run go on past it.
    bool interrupted = false;
    try {
        if (!flags.IsKeepPreviousValues() && flags.GetType() != seqTypeReduced)
            CalClear(flags, measures, calDesc);
        if (SeqCountsSteps(flags)) {
            progress.InitStep(static_cast<uint32_t>(steps.size()));
            log.Printf("Found %d steps to calibrate.\n", static_cast<int>(steps.size()));
        }
        for (; step != steps.end() && !interrupted; ++step) {
            TRcCal* part = partList.Get(step->first);
            if (part != nullptr) {
                // A part may stop on a cancel asked during its step without
                // reporting it (the generator's DMY search returns what it
                // has): the step is no more finished than a cancelled one,
                // and the values it was cleared of come back. A cancel
                // already pending is left to the parts, as before.
                const bool pending = progress.IsCalibrateCancel();
                result |= step->second.Execute(measures, calDesc);
                TRcCalStatus stepResult =
                    part->Calibrate(flags, step->second, measures, log, stepIndex, temperature, progress);
                const bool cancelledQuietly = !pending && progress.IsCalibrateCancel();
                if (cancelledQuietly)
                    stepResult |= TRcCalStatus::CalCancelled;
                interrupted = stepResult.IsInterrupted() || cancelledQuietly;
                result |= stepResult;
            }
            if (SeqCountsSteps(flags))
                progress.NextStep();
            ++stepIndex;
        }
    } catch (...) {
        // An exception (out of memory) ends the step it came from as a
        // cancel would: the parts cleared and not finished keep the values
        // of the last good calibration, not zeros or half-made ones.
        PutBackValues(kept, step);
        throw;
    }
    if (interrupted)
        result |= PutBackValues(kept, std::prev(step));
    if (flags.IsCorrLogFileEnabled()) {
        const TRcLUVSetup* luvSetup = measures.GetLUVSetup();
        if (luvSetup == nullptr)
            result |= DDrStatus(MVG4_ERROR_NOT_INITIALIZED);
        else
            result |= CalOutputCsv(*luvSetup, GetCsvPath(measures.GetCalibrationPath()).c_str());
    }
    return result;
}

DDrStatus TRcCalSeq::KeepValues(TRcCalKeptValues& kept) const
{
    for (const Step& step : steps) {
        const TRcCal* part = partList.Get(step.first);
        if (part == nullptr || kept.IsKept(part->GetId()))
            continue;
        const DDrStatus keep = kept.Keep(
            part->GetId(), [part](TRcCalBinFileBufferOut& buffer) { return part->CalSaveTo(buffer); });
        if (keep.GetCode() == MORVANE_ERROR_OUT_OF_MEMORY)
            return keep;
    }
    return DDrStatus();
}

DDrStatus TRcCalSeq::PutBackValues(const TRcCalKeptValues& kept,
                                   std::list<Step>::const_iterator unfinished) const
{
    DDrStatus status;
    std::set<TRcCal::Id> putBack;
    for (; unfinished != steps.end(); ++unfinished) {
        TRcCal* part = partList.Get(unfinished->first);
        if (part != nullptr && putBack.insert(part->GetId()).second)
            status.KeepWorse(kept.PutBack(
                part->GetId(), [part](TRcCalBinFileBufferIn& buffer) { return part->CalLoadFrom(buffer); }));
    }
    return status;
}

DDrStatus TRcCalSeq::CalOutputCsv(const TRcLUVSetup& luvSetup, const char* path)
{
    UTlLogFile logFile("logFileStats", "logCalStats", 0, 0);
    logFile.Append(CsvHeader);
    for (const auto& [id, part] : partList.GetParts())
        part->CalCsvOutput(luvSetup, logFile);
    // A failed save is recorded, so that the status's text names this table
    // and not a file an earlier call failed on.
    return logFile.Save(path, true);
}

std::string TRcCalSeq::GetCsvPath(const std::string& calibrationPath) const
{
    return GetCsvPath(calibrationPath, serial);
}

std::string TRcCalSeq::GetCsvPath(const std::string& calibrationPath, const std::string& serial)
{
    return calibrationPath + "/sn" + TRcCalibratorMeasuresA::GetPathComponent(serial) + "_calCorrections.csv";
}
