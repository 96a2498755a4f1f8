#include "BrisaModule.h"

#include <gtest/gtest.h>

#include <chrono>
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

namespace {

// The module with the logic attached to it, so that the logic reaches its
// configuration space and interrupts.
class BrisaModuleAttachedTest : public testing::Test
{
protected:
    BrisaModuleAttachedTest() : module(AttachedSetup()) { logic.Attach(module); }

    static pcimodel::PciModule::Setup AttachedSetup()
    {
        pcimodel::PciModule::Setup setup;
        setup.bus = pcimodel::PciModule::Bus::Pcie;
        return setup;
    }
    uint32_t Direct(uint32_t address)
    {
        uint32_t value = 0;
        EXPECT_EQ(module.ReadDirect(address, value), pcimodel::PciModule::Access::Done);
        return value;
    }
    uint32_t Config(uint32_t offset)
    {
        uint32_t value = 0;
        EXPECT_EQ(module.ReadConfig(offset, value), pcimodel::PciModule::Access::Done);
        return value;
    }

    pcimodel::BrisaModule logic;
    pcimodel::PciModule module;
};

TEST_F(BrisaModuleAttachedTest, TheLockReadsBackWhatWasWrittenUnlessStuck)
{
    EXPECT_NE(pcimodel::BrisaModule::AcqLockPattern, 0u);
    module.WriteDirect(pcimodel::BrisaModule::AcqLock, pcimodel::BrisaModule::AcqLockPattern);
    EXPECT_EQ(Direct(pcimodel::BrisaModule::AcqLock), pcimodel::BrisaModule::AcqLockPattern);
    EXPECT_TRUE(logic.IsAcqLocked());
    module.WriteDirect(pcimodel::BrisaModule::AcqLock, 0);
    EXPECT_EQ(Direct(pcimodel::BrisaModule::AcqLock), 0u);
    EXPECT_FALSE(logic.IsAcqLocked());
    logic.acqLockStuckAt = 0x12345678;
    module.WriteDirect(pcimodel::BrisaModule::AcqLock, pcimodel::BrisaModule::AcqLockPattern);
    EXPECT_EQ(Direct(pcimodel::BrisaModule::AcqLock), 0x12345678u);
    EXPECT_TRUE(logic.IsAcqLocked()) << "the write itself still reached the firmware";
}

TEST_F(BrisaModuleAttachedTest, VersionWordAndPcieStatus)
{
    EXPECT_EQ(Direct(pcimodel::BrisaModule::MainControlVersion), 0x00071A00u);
    logic.mainControlVersion = 0xFFFFFFFF;
    EXPECT_EQ(Direct(pcimodel::BrisaModule::MainControlVersion), 0xFFFFFFFFu);

    const uint32_t device = Config(pcimodel::BrisaModule::DeviceControlStatus);
    const uint32_t link = Config(pcimodel::BrisaModule::LinkControlStatus);
    EXPECT_EQ(device & pcimodel::BrisaModule::FatalErrorDetectedBit, 0u);
    EXPECT_EQ(link & pcimodel::BrisaModule::LinkTrainingErrorBit, 0u);
    logic.SetFatalErrorDetected(true);
    logic.SetLinkTrainingError(true);
    EXPECT_EQ(Config(pcimodel::BrisaModule::DeviceControlStatus),
              device | pcimodel::BrisaModule::FatalErrorDetectedBit);
    EXPECT_EQ(Config(pcimodel::BrisaModule::LinkControlStatus),
              link | pcimodel::BrisaModule::LinkTrainingErrorBit);
    logic.SetFatalErrorDetected(false);
    logic.SetLinkTrainingError(false);
    EXPECT_EQ(Config(pcimodel::BrisaModule::DeviceControlStatus), device);
    EXPECT_EQ(Config(pcimodel::BrisaModule::LinkControlStatus), link);
}

// The interrupt status of the wait: the acquisition's end, the time-out bit
// when it never ends, all ones from a module off the bus.
TEST_F(BrisaModuleAttachedTest, InterruptStatusOfTheWait)
{
    logic.EndAcquisition();
    EXPECT_EQ(module.WaitForAcquisitionEnd(std::chrono::milliseconds(0)),
              pcimodel::PciModule::AcquisitionEndBit);
    logic.acquisitionNeverEnds = true;
    logic.EndAcquisition();
    EXPECT_NE(module.WaitForAcquisitionEnd(std::chrono::milliseconds(0)) & pcimodel::PciModule::TimeOutBit,
              0u);
    module.SetPresent(false);
    EXPECT_EQ(module.WaitForAcquisitionEnd(std::chrono::milliseconds(0)), 0xFFFFFFFFu);
}

} // namespace
