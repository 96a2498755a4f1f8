#include <gtest/gtest.h>

#include "JtagChain.h"
#include "PciModule.h"

#include <cstdint>
#include <vector>

namespace {

using pcimodel::JtagChain;
using pcimodel::JtagTap;
using State = JtagTap::State;

// Bit-bangs a chain as a host would: lines set with TCK low, then TCK high.
class Lines
{
public:
    explicit Lines(JtagChain& chain) : m_chain(chain) {}

    bool Pulse(bool tms, bool tdi = false)
    {
        const bool tdo = m_chain.Tdo();
        m_chain.Drive(false, tms, tdi);
        m_chain.Drive(true, tms, tdi);
        return tdo;
    }
    void Tms(std::initializer_list<int> sequence)
    {
        for (const int tms : sequence) {
            Pulse(tms != 0);
        }
    }
    // From Run-Test/Idle through a whole shift back to Run-Test/Idle.
    uint64_t Shift(bool instruction, uint32_t bits, uint64_t value)
    {
        Tms({1});
        if (instruction) {
            Tms({1});
        }
        Tms({0, 0});
        uint64_t out = 0;
        for (uint32_t i = 0; i < bits; ++i) {
            out |= static_cast<uint64_t>(Pulse(i + 1 == bits, ((value >> i) & 1) != 0)) << i;
        }
        Tms({1, 0});
        return out;
    }

private:
    JtagChain& m_chain;
};

TEST(JtagTapTest, TheStateGraphIsTheStandardOne)
{
    struct Walk
    {
        State from;
        std::vector<int> tms;
        State to;
    };
    const std::vector<Walk> walks = {
        {State::TestLogicReset, {0, 1, 0, 1, 0}, State::PauseDR},
        {State::TestLogicReset, {0, 1, 1, 0, 1, 0}, State::PauseIR},
        {State::PauseIR, {1, 1, 1, 0, 0}, State::ShiftDR},
        {State::PauseDR, {1, 1, 1, 1, 0, 1, 0}, State::PauseIR},
        {State::ShiftIR, {1, 1, 0}, State::RunTestIdle},
        {State::Exit2DR, {0}, State::ShiftDR},
        {State::SelectIR, {1}, State::TestLogicReset},
    };
    for (const Walk& walk : walks) {
        State state = walk.from;
        for (const int tms : walk.tms) {
            state = JtagTap::Next(state, tms != 0);
        }
        EXPECT_EQ(state, walk.to);
    }
    for (int s = 0; s < 16; ++s) {
        State state = static_cast<State>(s);
        for (int i = 0; i < 5; ++i) {
            state = JtagTap::Next(state, true);
        }
        EXPECT_EQ(state, State::TestLogicReset) << s;
    }
}

TEST(JtagTapTest, ScansReadTheIdentityAndProgramAndVerifyRows)
{
    JtagChain chain;
    Lines lines(chain);
    lines.Tms({1, 1, 1, 1, 1, 0});
    EXPECT_EQ(lines.Shift(false, 32, 0), 0x0CB2D043u);
    EXPECT_EQ(lines.Shift(true, 8, JtagTap::Erase), JtagTap::IrCapture);
    lines.Shift(true, 8, JtagTap::Address);
    lines.Shift(false, 8, 3);
    lines.Shift(true, 8, JtagTap::Program);
    lines.Shift(false, 64, 0x1234);
    EXPECT_EQ(chain.taps[0].Row(3), 0x1234u);
    // Programming clears cells only.
    lines.Shift(false, 64, 0xFF00);
    EXPECT_EQ(chain.taps[0].Row(3), 0x1200u);
    EXPECT_EQ(lines.Shift(true, 8, JtagTap::Verify), JtagTap::IrCapture | JtagTap::IrCaptureProgrammed);
    lines.Tms({0, 0, 0});
    EXPECT_EQ(lines.Shift(false, 64, 0), 0x1200u);

    const auto& scans = chain.taps[0].Scans();
    ASSERT_EQ(scans.size(), 9u);
    EXPECT_FALSE(scans[0].instruction);
    EXPECT_EQ(scans[0].in.size(), 32u);
    EXPECT_TRUE(scans[1].instruction);
    EXPECT_EQ(scans[8].idleClocks, 3u);
}

TEST(JtagTapTest, AChainPassesBitsThroughEveryDevice)
{
    JtagChain chain;
    chain.taps.resize(2);
    Lines lines(chain);
    lines.Tms({1, 1, 1, 1, 1, 0});
    // Both devices in bypass: two one-bit registers in series.
    lines.Shift(true, 16, 0xFFFF);
    EXPECT_EQ(lines.Shift(false, 6, 0b101101), 0b110100u);
    EXPECT_EQ(chain.taps[0].GetInstruction(), JtagTap::Bypass);
}

TEST(JtagTapTest, TheModuleDrivesItsChainsFromTheBridgeAndTheMezzanineRegister)
{
    pcimodel::PciModule module(pcimodel::PciModule::Setup{});
    using M = pcimodel::PciModule;
    const auto bridge = [&module](uint32_t value) { module.WriteControl(M::EepromControlRegister, value); };
    // Without the enable bits the line drivers are off.
    bridge(M::MainJtagTckBit | M::MainJtagTmsBit);
    bridge(0);
    EXPECT_EQ(module.MainJtag().Clocks(), 0u);
    bridge(M::MainJtagEnableBits | M::MainJtagTmsBit);
    bridge(M::MainJtagEnableBits | M::MainJtagTmsBit | M::MainJtagTckBit);
    EXPECT_EQ(module.MainJtag().Clocks(), 1u);
    uint32_t value = 0;
    module.ReadControl(M::EepromControlRegister, value);
    EXPECT_NE(value & M::MainJtagTdoBit, 0u);

    const uint32_t select7 = 7u << M::FrontEndJtagSelectShift;
    module.WriteDirect(0xB10, select7);
    module.WriteDirect(0xB10, select7 | M::FrontEndJtagTckBit);
    EXPECT_EQ(module.FrontEndJtag(7).Clocks(), 1u);
    EXPECT_EQ(module.FrontEndJtag(6).Clocks(), 0u);
    module.ReadDirect(0xB10, value);
    EXPECT_EQ(value, select7 | M::FrontEndJtagTckBit | M::FrontEndJtagTdoBit);
}

TEST(JtagTapTest, TheMezzanineRegisterSelectsItsChainWhateverTrstDrives)
{
    using M = pcimodel::PciModule;
    for (const uint32_t trst : {0u, M::FrontEndJtagTrstBit}) {
        M module(M::Setup{});
        const uint32_t select = 7u << M::FrontEndJtagSelectShift | trst;
        const auto clock = [&module, select](bool tms) {
            const uint32_t lines = select | (tms ? M::FrontEndJtagTmsBit : 0);
            module.WriteDirect(0xB10, lines);
            module.WriteDirect(0xB10, lines | M::FrontEndJtagTckBit);
        };
        // To Shift-IR, then one bit out: the second bit of the captured 0b01.
        for (const bool tms : {false, true, true, false, false, false}) {
            clock(tms);
        }
        EXPECT_EQ(module.FrontEndJtag(7).Clocks(), 6u) << std::hex << trst;
        uint32_t value = 0;
        module.ReadDirect(0xB10, value);
        EXPECT_EQ(value & M::FrontEndJtagTdoBit, 0u) << std::hex << trst;
    }
}

} // namespace
