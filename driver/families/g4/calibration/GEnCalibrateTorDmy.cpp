#include "DDrCalProgress.h"
#include "DDrLog.h"
#include "GEnBoard.h"
#include "GEnBoardExerciser.h"
#include "GEnCaliber.h"
#include "GEnCalibrate.h"
#include "AddChannels.h"
#include "GEnChannelCntrl.h"
#include "GEnDacSelfTests.h"
#include "MvStatusCodes.h"
#include "UTlLogFile.h"

#include <array>
#include <cstdio>
#include <optional>

namespace {

// The DMY values 6 to 19 time the DAC data bits 0 to 13.
constexpr int32_t FirstDataBitIndex = 6;
constexpr int32_t Trials = 16;
constexpr int32_t TrialOffset = 8;

} // namespace

namespace {

int32_t SearchTorDmy(UTlLogFile& log, DDrCalProgress& progress, GEnCaliber* result, GEnBoard& board,
                     TRcInstrSetup& setup, GEnBoardExerciser& exerciser)
{
    GEnCaliber::DMYRecords working = exerciser.Caliber().GetDMYRecords();
    for (const unsigned channel : exerciser.Channels()) {
        working.try_emplace(channel);
    }
    int32_t code = 0;
    const auto cancelled = [&progress] { return progress.IsCalibrateCancel(); };
    for (int32_t index = FirstDataBitIndex; index < TRcTor866CaliberDMY::NbrValues && !cancelled(); ++index) {
        const int32_t bit = index - FirstDataBitIndex;
        std::array<std::map<unsigned, GEnDac973xTestBist>, Trials> passed;
        for (auto& trial : passed) {
            AddChannels(trial, exerciser.Channels());
        }
        for (int32_t j = 0; j < Trials && !cancelled(); ++j) {
            const int32_t value = j - TrialOffset;
            TRcTor866CaliberDMY trial;
            trial.SetValue(index, static_cast<int8_t>(value));
            GEnCaliber::DMYRecords trialRecords = working;
            for (auto& [channel, record] : trialRecords) {
                record = trial;
            }
            exerciser.Caliber().GetDMYRecords() = trialRecords;
            exerciser.UpdateCaliber();
            char label[16];
            std::snprintf(label, sizeof label, "dmy:%+d", value);
            GEnCheckDacBist(setup, &passed[static_cast<size_t>(j)], exerciser, bit, label);
        }
        for (auto& [channel, record] : working) {
            if (cancelled()) {
                break;
            }
            std::optional<int32_t> low;
            std::optional<int32_t> high;
            for (int32_t j = 0; j < Trials; ++j) {
                const auto found = passed[static_cast<size_t>(j)].find(channel);
                if (found != passed[static_cast<size_t>(j)].end() && found->second.passed == 1) {
                    low = low.value_or(j - TrialOffset);
                    high = j - TrialOffset;
                }
            }
            int32_t middle = 0;
            if (!low) {
                if (!board.GetIsSimulated()) {
                    char message[128];
                    std::snprintf(message, sizeof message,
                                  "FAILED, Ch%d bit%02d - DAC AD973x BIST failed for all TOR DMY values.\n",
                                  static_cast<int>(channel), index);
                    log.Append(message);
                    DDrLogErr(exerciser.Device(), "%s", message);
                    code = MORVANE_ERROR_CALIBRATION_FAILED;
                }
                low = 0;
                high = 0;
            } else {
                middle = (*low + *high) / 2;
            }
            if (channel < static_cast<unsigned>(board.GetNbrOfGenChannels())) {
                board.GetChannelControl(static_cast<int32_t>(channel))->SetDmyMinMax(index, *low, *high);
            }
            DDrLogCal(exerciser.Device(), "Ch%d bit%02d - TOR866 DMY %d (valid min/max: %+d/%+d)\n",
                      static_cast<int>(channel), index, middle, *low, *high);
            record.SetValue(index, static_cast<int8_t>(middle));
        }
    }
    if (result != nullptr) {
        result->GetDMYRecords() = working;
    }
    return code;
}

} // namespace

int32_t GEnCalibrateTorDmy(UTlLogFile& log, DDrCalProgress& progress, GEnCaliber* result, GEnBoard& board,
                           TRcInstrSetup& setup, TRcBoardConfA* boardConf)
{
    GEnBoardExerciser exerciser(setup, board, boardConf);
    // The trials go to the board one by one; an exception part-way (out of
    // memory) must not leave the last trial as the board's caliber, or the
    // next generation and a saved calibration file would use it.
    const GEnCaliber before = exerciser.Caliber();
    try {
        return SearchTorDmy(log, progress, result, board, setup, exerciser);
    } catch (...) {
        board.SetCaliber(before);
        throw;
    }
}
