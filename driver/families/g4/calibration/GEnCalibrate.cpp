#include "GEnCalibrate.h"

#include "DDrLog.h"
#include "GEnBoard.h"
#include "GEnBoardExerciser.h"
#include "GEnCaliber.h"
#include "GEnCalibrationOptions.h"
#include "GEnChannelSetup.h"
#include "GEnTimebaseSetup.h"
#include "TRcInstrSetup.h"

namespace {

constexpr int32_t CalibrationWaveformSize = 1024;
constexpr int32_t ArbitraryHandle = 1;

} // namespace

DDrStatus GEnCalibrate(UTlLogFile& log, DDrCalProgress& progress, GEnCaliber* result, GEnBoard& board,
                       TRcInstrSetup& setup, TRcBoardConfA* boardConf, const GEnCalibrationOptions& options)
{
    DDrStatus status;
    if (GEnTimebaseSetup* timebase = setup.GetGEnTimebaseSetup()) {
        timebase->SetRefClockSource(options.UsesStartStopClock() ? GEnTimebaseSetup::RefClkStartStopClock
                                                                 : GEnTimebaseSetup::RefClkInternal);
        timebase->SetOutputMode(GEnTimebaseSetup::OutputArbitrary);
        timebase->SetArbWaveformSize(CalibrationWaveformSize);
    }
    for (int32_t index = 0; index < board.GetNbrOfGenChannels(); ++index) {
        if (GEnChannelSetup* channel = setup.GetSetupOfGEnChannel_IntNb(board.GetBoardId(), index)) {
            channel->SetOutputEnabled(true);
            channel->SetInterpolated(false);
            channel->SetOperationMode(GEnBoardExerciser::OpModeArbitrary);
            channel->SetArbWaveformHandle(ArbitraryHandle);
        }
    }
    TRcInstrSetup::ApplyType apply = TRcInstrSetup::ApplyAtStart;
    setup.Update(false, false, false, apply);
    GEnCaliber working = board.GetCaliber();
    if (options.RunsDmySearch()) {
        const int32_t code = GEnCalibrateTorDmy(log, progress, &working, board, setup, boardConf);
        if (static_cast<uint32_t>(code) > static_cast<uint32_t>(status.GetCode())) {
            status = DDrStatus(code);
        }
    }
    board.SetCaliber(working);
    if (result != nullptr) {
        *result = working;
    }
    return status;
}

int32_t GEnCalibrateDacSd(UTlLogFile&, GEnCaliber*, GEnBoard&, TRcInstrSetup&, TRcBoardConfA*)
{
    return 0;
}

int32_t GEnCalibrateDacFifo(TRcInstrSetup& setup, TRcBoardConfA* boardConf, GEnCaliber*, GEnBoard& board)
{
    GEnBoardExerciser exerciser(setup, board, boardConf);
    std::map<unsigned, GEnDac973xTestFifo> fifo;
    // As in the self-test: the read's generation is stopped also when an
    // exception (out of memory) ends its start or the read.
    try {
        exerciser.StartGeneration();
        exerciser.ReadDacFifo(&fifo);
    } catch (...) {
        exerciser.StopGeneration();
        throw;
    }
    exerciser.StopGeneration();
    for (const auto& [channel, state] : fifo) {
        DDrLogCal(exerciser.Device(), "Ch%d DAC AD973x FIFO value: %d (%d,%d).\n", static_cast<int>(channel),
                  state.level, state.bit23, state.bit19);
    }
    return 0;
}
