#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "GEnBoard.h"
#include "GEnChannelSetup.h"
#include "GEnFamily.h"
#include "GEnTimebaseSetup.h"
#include "TRcAcqSetup.h"
#include "TRcInstrSetup.h"
#include "TRcTbSetup.h"
#include "TestG4BoardRig.h"

namespace gen_instr_setups_test {

// The instrument setup of the rig's one module as an instrument makes it,
// with the generator setups of the family's factory.
std::unique_ptr<TRcInstrSetup> FamilySetup(TestG4BoardRig& rig)
{
    GEnFamily::Register();
    TRcBoard* boards[] = {rig.board.get()};
    std::unique_ptr<TRcInstrSetup> setup;
    EXPECT_EQ(TRcInstrSetup::Create(rig.setupList, boards, 1, 0, &rig.conf, UTlSetupBase::Visibility::Private,
                                    setup)
                  .GetCode(),
              0);
    return setup;
}

TEST(GEnInstrSetups, EveryGeneratorChannelGetsASetupOnTheOneTimebase)
{
    struct Case
    {
        const char* model;
        int32_t channels;
    };
    for (const Case c : {Case{"ZNT8966", 2}, Case{"XNT9966", 1}, Case{"QNT9066", 0}}) {
        SCOPED_TRACE(c.model);
        TestG4BoardRig rig(c.model);
        ASSERT_LE(rig.created.GetSeverity(), 2) << rig.created.GetString();
        const std::unique_ptr<TRcInstrSetup> setup = FamilySetup(rig);
        ASSERT_NE(setup, nullptr);
        const GEnTimebaseSetup* timebase = setup->GetGEnTimebaseSetup();
        ASSERT_NE(timebase, nullptr);
        for (int32_t channel = 0; channel < 3; ++channel) {
            const GEnChannelSetup* found =
                setup->GetSetupOfGEnChannel_IntNb(rig.board->GetBoardId(), channel);
            EXPECT_EQ(found != nullptr, channel < c.channels) << channel;
            if (found != nullptr) {
                EXPECT_EQ(found->GetTimebaseSetup(), timebase);
            }
        }
    }
}

// The FPGA repeat generation asks the acquisition for its repeat mode at
// 2.5 ns, which the next update of the instrument setup applies; leaving it
// asks for the digitizer mode again.
TEST(GEnInstrSetups, TheRepeatGenerationTakesTheAcquisitionIntoItsRepeatMode)
{
    TestG4BoardRig rig("XNT9966");
    ASSERT_LE(rig.created.GetSeverity(), 2) << rig.created.GetString();
    const std::unique_ptr<TRcInstrSetup> setup = FamilySetup(rig);
    ASSERT_NE(setup, nullptr);
    GEnTimebaseSetup& timebase = *setup->GetGEnTimebaseSetup();
    TRcAcqSetup& acq = setup->GetAcqSetup();
    const auto update = [&setup] {
        TRcInstrSetup::ApplyType apply{};
        setup->Update(false, false, true, apply);
    };
    update();
    ASSERT_EQ(acq.GetAcqMode(UTlVar::Status::Coherent), TRcAcqSetup::AcqMode::AcqDigitizer);
    timebase.SetOutputMode(GEnTimebaseSetup::OutputFpga);
    timebase.SetFpgaMode(GEnTimebaseSetup::FpgaRepeat);
    EXPECT_EQ(timebase.Update().GetCode(), 0);
    EXPECT_EQ(acq.GetAcqMode(UTlVar::Status::Requested), TRcAcqSetup::AcqMode::AcqRepeat);
    ASSERT_NE(setup->GetTbSetup(), nullptr);
    EXPECT_DOUBLE_EQ(setup->GetTbSetup()->GetIntCkSampInterval(UTlVar::Status::Requested), 2.5e-9);
    update();
    EXPECT_EQ(acq.GetAcqMode(UTlVar::Status::Coherent), TRcAcqSetup::AcqMode::AcqRepeat);
    timebase.SetFpgaMode(0);
    update();
    update();
    EXPECT_EQ(acq.GetAcqMode(UTlVar::Status::Coherent), TRcAcqSetup::AcqMode::AcqDigitizer);
}

} // namespace gen_instr_setups_test
