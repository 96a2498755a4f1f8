#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "GEnBoard.h"
#include "GEnTimebaseSetup.h"
#include "TRcInstrSetup.h"
#include "TRcMezzIOSetup.h"
#include "TestG4BoardRig.h"
#include "UTlAttrList.h"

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

// A setup in FPGA output mode, which keeps the mezzanine clock away from the
// FPGAs' clock managers, starts them in the normal mode: a later start in
// another output mode with the mezzanine's doubled clock sets them for that
// clock again.
TEST(GEnBoardOutputModes, AStartAfterTheFpgaModeSetsTheClockManagersForTheDoubledMezzanineClockAgain)
{
    // The processing FPGA's clock-manager words: the reset that begins a
    // set-up and the delay shift of the doubled clock's mode.
    constexpr uint32_t DcmReset = 0x11E0000;
    constexpr uint32_t DcmShift = 0x21E0000;
    TestG4BoardRig rig("ZNT8966");
    ASSERT_LE(rig.created.GetSeverity(), 1);
    UTlAttrList published{1};
    TRcMezzIOSetup mezzIO(published, rig.board->GetBoardDesc(), rig.board->GetBoardId(),
                          UTlSetupBase::Visibility::Publish);
    bool changed = false;
    mezzIO.Update(true, &changed);
    published.SetAttrLong(static_cast<int32_t>(rig.board->GetBoardId().GetValue()), "mezzIOClock",
                          TRcMezzIOSetup::ClockForcedx2, false);
    mezzIO.Update(true, &changed);
    ASSERT_EQ(mezzIO.GetClock(), TRcMezzIOSetup::ClockForcedx2);
    rig.setup->GetMezzIOSetup(rig.board->GetBoardId())->Copy(mezzIO);
    rig.Timebase().SetFpgaMode(GEnTimebaseSetup::FpgaRepeat);
    // Whether the last set-up of the clock managers in a start was the
    // doubled clock's.
    const auto startShifted = [&](int32_t output) {
        rig.Timebase().SetOutputMode(output);
        rig.sim->ClearRecords();
        EXPECT_LT(
            rig.board->GenerationStart(*rig.setup, &rig.conf, GEnBoard::GenStartRun, true).GetSeverity(), 3);
        const auto writes = rig.sim->Writes();
        EXPECT_LT(rig.board->GenerationStop(*rig.setup).GetSeverity(), 3);
        bool shifted = false;
        for (const auto& write : writes) {
            shifted = write.value == DcmShift || (shifted && write.value != DcmReset);
        }
        return shifted;
    };
    EXPECT_TRUE(startShifted(GEnTimebaseSetup::OutputStandard));
    EXPECT_FALSE(startShifted(GEnTimebaseSetup::OutputFpga));
    EXPECT_EQ(rig.board->GetDcmMode(), TRcBoardGLT9066::DcmNormal);
    EXPECT_TRUE(startShifted(GEnTimebaseSetup::OutputStandard)) << "set for the doubled clock again";
    EXPECT_EQ(rig.board->GetDcmMode(), TRcBoardGLT9066::DcmMezzIOClock);
}

} // namespace gen_board_output_modes_test
