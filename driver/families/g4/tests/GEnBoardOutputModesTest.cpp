#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "GEnBoard.h"
#include "GEnTimebaseSetup.h"
#include "TestG4BoardRig.h"

namespace gen_board_output_modes_test {

// Every output of the generator and every FPGA mode starts and stops on a
// two-channel module, both outputs on or both off, without a critical
// status (the sanitizers watch the sequences).
TEST(GEnBoardOutputModes, EveryOutputAndFpgaModeStartsAndStops)
{
    struct Mode
    {
        int32_t output;
        int32_t fpga;
    };
    const Mode modes[] = {
        {GEnTimebaseSetup::OutputStandard, GEnTimebaseSetup::FpgaRepeat},
        {GEnTimebaseSetup::OutputArbitrary, GEnTimebaseSetup::FpgaRepeat},
        {GEnTimebaseSetup::OutputSequence, GEnTimebaseSetup::FpgaRepeat},
        {GEnTimebaseSetup::OutputFpga, GEnTimebaseSetup::FpgaRepeat},
        {GEnTimebaseSetup::OutputFpga, 2},
        {GEnTimebaseSetup::OutputFpga, GEnTimebaseSetup::FpgaVornellDds},
        {GEnTimebaseSetup::OutputFpga, GEnTimebaseSetup::FpgaVornellDualTone},
    };
    for (const Mode& mode : modes) {
        for (const bool enabled : {true, false}) {
            SCOPED_TRACE(std::to_string(mode.output) + "/" + std::to_string(mode.fpga) +
                         (enabled ? " on" : " off"));
            TestG4BoardRig rig("ZNT8966");
            rig.Timebase().SetOutputMode(mode.output);
            rig.Timebase().SetFpgaMode(mode.fpga);
            rig.Channel(0).SetOutputEnabled(enabled);
            rig.Channel(1).SetOutputEnabled(enabled);
            rig.Channel(1).SetInterpolated(true);
            const DDrStatus started =
                rig.board->GenerationStart(*rig.setup, &rig.conf, GEnBoard::GenStartRun, true);
            EXPECT_LT(started.GetSeverity(), 3) << started.GetString();
            EXPECT_LT(rig.board->GenerationStop(*rig.setup).GetSeverity(), 3);
        }
    }
}

} // namespace gen_board_output_modes_test
