#include "BrisaModule.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class BrisaModuleTest : public testing::Test
{
protected:
    BrisaModuleTest() : module(ModuleSetup()) { module.AttachRegisterLogic(&logic); }

    static pcimodel::PciModule::Setup ModuleSetup()
    {
        pcimodel::PciModule::Setup setup;
        setup.bus = pcimodel::PciModule::Bus::Pcie;
        return setup;
    }
    uint32_t Read(uint32_t address)
    {
        uint32_t value = 0;
        EXPECT_EQ(module.ReadDirect(address, value), pcimodel::PciModule::Access::Done);
        return value;
    }
    void Write(uint32_t address, uint32_t value) { module.WriteDirect(address, value); }

    pcimodel::BrisaModule logic;
    pcimodel::PciModule module;
};

TEST_F(BrisaModuleTest, IndirectBuffersStreamFromTheByteAddressAndPadWithZeros)
{
    logic.buffers[255] = {10, 11, 12, 13};
    Write(pcimodel::BrisaModule::IndBufId, 255);
    Write(pcimodel::BrisaModule::IndAddr, 8);
    std::vector<uint32_t> words(4, 7);
    module.ReadFixed(pcimodel::BrisaModule::IndData, words.data(), 4);
    EXPECT_EQ(words, (std::vector<uint32_t>{12, 13, 0, 0}));
    EXPECT_EQ(logic.GetSelectedBuffer(), 255u);
    Write(0x2000, 5);
    EXPECT_EQ(Read(0x2000), 5u) << "the rest of the window stays plain memory";
}

TEST_F(BrisaModuleTest, SramTestPassesOrFailsWhereTheFaultSays)
{
    Write(pcimodel::BrisaModule::SRamTestCS, 0x1B);
    Write(pcimodel::BrisaModule::SRamTestCmd, 1);
    EXPECT_EQ(Read(pcimodel::BrisaModule::SRamTestCS), 0x1C0u);
    logic.sramFails = true;
    logic.sramErrorPosition = 0x42;
    Write(pcimodel::BrisaModule::SRamTestCS, 0x2B);
    Write(pcimodel::BrisaModule::SRamTestCmd, 1);
    EXPECT_EQ(Read(pcimodel::BrisaModule::SRamTestCS), 0x0C0u);
    EXPECT_EQ(Read(pcimodel::BrisaModule::SRamTestErrPos), 0x42u);
}

TEST_F(BrisaModuleTest, Ddr2BanksFollowTheirCommandsAndPassMaps)
{
    logic.bankB.pass = [](uint32_t lane, int32_t, int32_t) { return lane != 2; };
    Write(pcimodel::BrisaModule::DDrBankB, 0x1);
    Write(pcimodel::BrisaModule::DDrBankB, 0x400);
    Write(pcimodel::BrisaModule::DDrBankB, 0x38);
    EXPECT_EQ(Read(pcimodel::BrisaModule::DDrBankB + 4), 1u | (1u << 12) | (4u << 16));
    EXPECT_EQ(Read(pcimodel::BrisaModule::DDrBankB + 8), 0x56u);
    EXPECT_EQ(Read(pcimodel::BrisaModule::DDrBankB + 32), 1u);
    EXPECT_EQ(Read(pcimodel::BrisaModule::DDrBankA + 4), 1u << 9) << "bank A is neither started nor locked";
    Write(pcimodel::BrisaModule::DDrBankA, 0xFF430000);
    EXPECT_EQ(logic.bankA.delays[3].x, 1);
}

TEST_F(BrisaModuleTest, TriggerStatusAnswersTheStartsUnlessStuck)
{
    EXPECT_EQ(Read(pcimodel::BrisaModule::TrigStatus1), 0u);
    logic.tdcValue = 0x123;
    EXPECT_EQ(Read(pcimodel::BrisaModule::TrigStatus1), 0x81230000u);
    Write(pcimodel::BrisaModule::TrigControl2, 0x0202);
    EXPECT_EQ(Read(pcimodel::BrisaModule::TrigStatus2), 2u);
    Write(pcimodel::BrisaModule::TrigControl2, 0x20);
    EXPECT_EQ(Read(pcimodel::BrisaModule::TrigStatus2), 4u);
    logic.resyncStuck = true;
    Write(pcimodel::BrisaModule::TrigControl2, 0x20);
    EXPECT_EQ(Read(pcimodel::BrisaModule::TrigStatus2), 0u);
    logic.sysMonStatus = 0xB680;
    logic.sysMonValues[3] = 9;
    EXPECT_EQ(Read(pcimodel::BrisaModule::SysMonStatus), 0xB680u);
    EXPECT_EQ(Read(pcimodel::BrisaModule::SysMonValue0 + 12), 9u);
    EXPECT_EQ(Read(pcimodel::BrisaModule::FirmwareVersion), 0x01141500u);
}

} // namespace
