#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <random>

#include "GEnBoard.h"
#include "GEnChannelCntrl.h"
#include "GEnChannelSetup.h"
#include "GEnFamily.h"
#include "GEnTimebaseSetup.h"
#include "TRcAcqSetup.h"
#include "TRcInstrSetup.h"
#include "TRcTbSetup.h"
#include "FailingAllocationsScope.h"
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

// One update of the instrument setup takes the acquisition into the mode the
// generation asks for, and its sampling interval with it: the generator's
// timebase asked for them after the acquisition and the timebase had been
// updated, so they came only at a later, unrelated update, and the FPGAs and
// a start that followed the configuration ran the former mode.
TEST(GEnInstrSetups, OneUpdateGivesTheAcquisitionModeTheGenerationAsks)
{
    TestG4BoardRig rig("XNT9966");
    ASSERT_LE(rig.created.GetSeverity(), 2) << rig.created.GetString();
    const std::unique_ptr<TRcInstrSetup> setup = FamilySetup(rig);
    ASSERT_NE(setup, nullptr);
    GEnTimebaseSetup& timebase = *setup->GetGEnTimebaseSetup();
    TRcAcqSetup& acq = setup->GetAcqSetup();
    ASSERT_NE(setup->GetTbSetup(), nullptr);
    const TRcTbSetup& tb = *setup->GetTbSetup();
    const auto update = [&setup] {
        TRcInstrSetup::ApplyType apply{};
        setup->Update(false, false, true, apply);
    };
    const auto repeat = TRcAcqSetup::AcqMode::AcqRepeat;
    const auto digitizer = TRcAcqSetup::AcqMode::AcqDigitizer;
    const auto coherent = UTlVar::Status::Coherent;
    update();
    ASSERT_EQ(acq.GetAcqMode(coherent), digitizer);
    ASSERT_NE(tb.GetIntCkSampInterval(coherent), 2.5e-9);

    struct Step
    {
        int32_t output;
        int32_t fpga;
        TRcAcqSetup::AcqMode mode;
    };
    const Step steps[] = {
        {GEnTimebaseSetup::OutputFpga, GEnTimebaseSetup::FpgaRepeat, repeat},
        {GEnTimebaseSetup::OutputFpga, 0, digitizer},
        {GEnTimebaseSetup::OutputStandard, GEnTimebaseSetup::FpgaRepeat, digitizer},
        {GEnTimebaseSetup::OutputFpga, GEnTimebaseSetup::FpgaRepeat, repeat},
        {GEnTimebaseSetup::OutputArbitrary, GEnTimebaseSetup::FpgaRepeat, digitizer},
        {GEnTimebaseSetup::OutputFpga, GEnTimebaseSetup::FpgaRepeat, repeat},
        {GEnTimebaseSetup::OutputFpga, GEnTimebaseSetup::FpgaRepeat, repeat},
    };
    for (size_t index = 0; index < std::size(steps); ++index) {
        const Step& step = steps[index];
        timebase.SetOutputMode(step.output);
        timebase.SetFpgaMode(step.fpga);
        update();
        EXPECT_EQ(acq.GetAcqMode(coherent), step.mode) << index;
        const double interval = tb.GetIntCkSampInterval(coherent);
        update();
        EXPECT_EQ(acq.GetAcqMode(coherent), step.mode) << index;
        EXPECT_EQ(tb.GetIntCkSampInterval(coherent), interval) << index;
    }

    // Whatever the generation asks, a second update changes nothing.
    std::mt19937 random(9966);
    const int32_t outputs[] = {GEnTimebaseSetup::OutputStandard, GEnTimebaseSetup::OutputArbitrary,
                               GEnTimebaseSetup::OutputFpga};
    std::uniform_int_distribution<size_t> output(0, std::size(outputs) - 1);
    std::uniform_int_distribution<int32_t> fpga(0, 3);
    for (int32_t trial = 0; trial < 60; ++trial) {
        const int32_t asked = outputs[output(random)];
        const int32_t fpgaMode = fpga(random);
        timebase.SetOutputMode(asked);
        timebase.SetFpgaMode(fpgaMode);
        update();
        const TRcAcqSetup::AcqMode once = acq.GetAcqMode(coherent);
        const double interval = tb.GetIntCkSampInterval(coherent);
        const bool repeating =
            asked == GEnTimebaseSetup::OutputFpga && fpgaMode == GEnTimebaseSetup::FpgaRepeat;
        EXPECT_EQ(once, repeating ? repeat : digitizer) << asked << " " << fpgaMode;
        update();
        EXPECT_EQ(acq.GetAcqMode(coherent), once) << asked << " " << fpgaMode;
        EXPECT_EQ(tb.GetIntCkSampInterval(coherent), interval) << asked << " " << fpgaMode;
    }
}

} // namespace gen_instr_setups_test

namespace gen_instr_setups_test {

// A mode the user writes together with the generation's output, as a
// configuration writes them with the updates suspended, is judged by the
// generation as the acquisition takes it: judged by the mode in force
// before, the repeat mode the FPGA repeat generation had asked for made
// leaving that generation put the digitizer mode in place of the one
// written, and a mode written while the repeat generation stays went in
// force for one update before the generation took it back.
TEST(GEnInstrSetups, AModeWrittenWithTheGenerationIsJudgedAsTheAcquisitionTakesIt)
{
    const auto repeat = TRcAcqSetup::AcqMode::AcqRepeat;
    const auto digitizer = TRcAcqSetup::AcqMode::AcqDigitizer;
    const auto internal = TRcAcqSetup::AcqMode::AcqFpgaInternal;
    const auto mezzClocks = TRcAcqSetup::AcqMode::AcqMezzIOClocks;
    const auto coherent = UTlVar::Status::Coherent;
    struct Case
    {
        bool fromRepeat;
        int32_t output;
        TRcAcqSetup::AcqMode asked;
        TRcAcqSetup::AcqMode expected;
    };
    const Case cases[] = {
        {true, GEnTimebaseSetup::OutputStandard, internal, internal},
        {true, GEnTimebaseSetup::OutputArbitrary, mezzClocks, mezzClocks},
        {true, GEnTimebaseSetup::OutputStandard, digitizer, digitizer},
        {true, GEnTimebaseSetup::OutputStandard, repeat, digitizer},
        {true, GEnTimebaseSetup::OutputFpga, digitizer, repeat},
        {true, GEnTimebaseSetup::OutputFpga, internal, repeat},
        {false, GEnTimebaseSetup::OutputFpga, internal, repeat},
        {false, GEnTimebaseSetup::OutputStandard, internal, internal},
        {false, GEnTimebaseSetup::OutputStandard, repeat, digitizer},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(testing::Message()
                     << row.fromRepeat << " output " << row.output << " asked " << row.asked);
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
        timebase.SetOutputMode(row.fromRepeat ? GEnTimebaseSetup::OutputFpga
                                              : GEnTimebaseSetup::OutputStandard);
        timebase.SetFpgaMode(GEnTimebaseSetup::FpgaRepeat);
        update();
        update();
        ASSERT_EQ(acq.GetAcqMode(coherent), row.fromRepeat ? repeat : digitizer);

        timebase.SetOutputMode(row.output);
        ASSERT_EQ(acq.SetAcqMode(row.asked).GetCode(), 0);
        update();
        EXPECT_EQ(acq.GetAcqMode(coherent), row.expected);
        update();
        EXPECT_EQ(acq.GetAcqMode(coherent), row.expected);
    }
}

} // namespace gen_instr_setups_test

namespace gen_instr_setups_descriptor_test {

// The setup the descriptor of generator channel 0 holds for a visibility.
const GEnChannelSetup* Entered(const TestG4BoardRig& rig, const UTlSetupBase::Visibility& visibility)
{
    const TRcChanDesc& descriptor = rig.board->GetChannelControl(0)->GetChanDesc();
    return visibility.GetLevel() == UTlSetupBase::Visibility::Publish ? descriptor.GetGenSetupUserP()
                                                                      : descriptor.GetGenSetupCalP();
}

// The instrument functions reach a channel's generator setup through its
// descriptor: one the instrument setup took with it, or one a making that
// ran out of memory took back, is not left there to be written freed.
TEST(GEnInstrSetups, AChannelSetupThatGoesLeavesItsDescriptor)
{
    GEnFamily::Register();
    for (const UTlSetupBase::Visibility visibility :
         {UTlSetupBase::Visibility(UTlSetupBase::Visibility::Publish),
          UTlSetupBase::Visibility(UTlSetupBase::Visibility::Private)}) {
        SCOPED_TRACE(visibility.GetLevel());
        TestG4BoardRig rig("ZNT8966");
        ASSERT_LE(rig.created.GetSeverity(), 2) << rig.created.GetString();
        TRcBoard* boards[] = {rig.board.get()};
        UTlAttrList list(1);
        std::unique_ptr<TRcInstrSetup> setup;
        ASSERT_EQ(TRcInstrSetup::Create(list, boards, 1, 0, &rig.conf, visibility, setup).GetCode(), 0);
        ASSERT_NE(setup, nullptr);
        EXPECT_EQ(Entered(rig, visibility), setup->GetSetupOfGEnChannel_IntNb(rig.board->GetBoardId(), 0));
        setup.reset();
        EXPECT_EQ(Entered(rig, visibility), nullptr);

        const long failures = failing_allocations::EachAllocationFailing(
            [&] {
                UTlAttrList failingList(1);
                std::unique_ptr<TRcInstrSetup> made;
                TRcInstrSetup::Create(failingList, boards, 1, 0, &rig.conf, visibility, made);
            },
            [&](long number) { EXPECT_EQ(Entered(rig, visibility), nullptr) << "allocation " << number; });
        EXPECT_GT(failures, 10);
    }
}

} // namespace gen_instr_setups_descriptor_test
