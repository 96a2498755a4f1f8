#include "PciModule.h"

#include <gtest/gtest.h>

#include <numeric>
#include <thread>

using pcimodel::PciModule;

namespace {

PciModule::Setup SmallModule(PciModule::Bus bus)
{
    PciModule::Setup setup;
    setup.bus = bus;
    setup.vendorId = 0x4D56;
    setup.deviceId = bus == PciModule::Bus::Pci ? 0x0001 : 0x0002;
    setup.directWindowSize = 0x2000;
    setup.memoryWords = 16;
    setup.serialNumber = 0x1122334455667788;
    return setup;
}

uint32_t Config(const PciModule& module, uint32_t offset)
{
    uint32_t value = 0;
    EXPECT_EQ(module.ReadConfig(offset, value), PciModule::Access::Done);
    return value;
}

} // namespace

TEST(PciModule, ConfigurationSpaceCarriesIdentifiersAndCapabilityChain)
{
    const PciModule pci(SmallModule(PciModule::Bus::Pci));
    EXPECT_EQ(Config(pci, 0x00), 0x00014D56u);
    EXPECT_EQ(pci.Identity(), 0x4D560001u);
    EXPECT_EQ(Config(pci, 0x34) & 0xFF, 0x40u);
    EXPECT_EQ(Config(pci, 0x40) & 0xFFFF, 0x0001u) << "power management, last capability";
    uint32_t value = 0;
    EXPECT_EQ(pci.ReadConfig(0x100, value), PciModule::Access::BadAddress);

    const PciModule pcie(SmallModule(PciModule::Bus::Pcie));
    EXPECT_EQ(Config(pcie, 0x00), 0x00024D56u);
    EXPECT_EQ(Config(pcie, 0x40) >> 8 & 0xFF, 0x48u);
    EXPECT_EQ(Config(pcie, 0x48) >> 8 & 0xFF, 0x60u);
    EXPECT_EQ(Config(pcie, 0x60) & 0xFF, 0x10u);
    EXPECT_EQ(Config(pcie, 0x104), 0x55667788u);
    EXPECT_EQ(Config(pcie, 0x108), 0x11223344u);
    EXPECT_EQ(pcie.ReadConfig(0x1000, value), PciModule::Access::BadAddress);
}

TEST(PciModule, ConfigurationIdentifiersAreWired)
{
    PciModule module(SmallModule(PciModule::Bus::Pci));
    EXPECT_EQ(module.WriteConfig(0x00, 0xFFFFFFFF), PciModule::Access::Done);
    EXPECT_EQ(module.WriteConfig(0x04, 0x00000006), PciModule::Access::Done);
    EXPECT_EQ(Config(module, 0x00), 0x00014D56u);
    EXPECT_EQ(Config(module, 0x04), 0x00000006u);
}

TEST(PciModule, AccessesStayInsideTheirWindowAndAreAligned)
{
    PciModule module(SmallModule(PciModule::Bus::Pci));
    uint32_t value = 0;
    uint32_t block[4] = {};
    EXPECT_EQ(module.WriteControl(0xFC, 7), PciModule::Access::Done);
    EXPECT_EQ(module.ReadControl(0xFC, value), PciModule::Access::Done);
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(module.WriteControl(0x100, 1), PciModule::Access::BadAddress);
    EXPECT_EQ(module.ReadControl(0x6E, value), PciModule::Access::BadAddress);
    EXPECT_EQ(module.WriteDirect(0x1FFC, 9), PciModule::Access::Done);
    EXPECT_EQ(module.ReadDirect(0x1FFC, value), PciModule::Access::Done);
    EXPECT_EQ(value, 9u);
    EXPECT_EQ(module.ReadDirect(0x2000, value), PciModule::Access::BadAddress);
    EXPECT_EQ(module.ReadDirect(0x0002, value), PciModule::Access::BadAddress);
    EXPECT_EQ(module.ReadAdvancing(0x1FF0, block, 4), PciModule::Access::Done);
    EXPECT_EQ(block[3], 9u);
    EXPECT_EQ(module.ReadAdvancing(0x1FF4, block, 4), PciModule::Access::BadAddress);
    EXPECT_EQ(module.WriteAdvancing(0x1FF4, block, 4), PciModule::Access::BadAddress);
}

TEST(PciModule, DataPortStreamsTheMemoryFromTheReadPointer)
{
    PciModule module(SmallModule(PciModule::Bus::Pcie));
    std::iota(module.Memory().begin(), module.Memory().end(), 100u);
    const uint32_t port = module.GetSetup().dataPortAddress;
    ASSERT_EQ(module.WriteDirect(module.GetSetup().readPointerAddress, 14), PciModule::Access::Done);
    uint32_t words[5] = {};
    ASSERT_EQ(module.ReadFixed(port, words, 5), PciModule::Access::Done);
    EXPECT_EQ(words[0], 114u);
    EXPECT_EQ(words[1], 115u);
    EXPECT_EQ(words[2], 100u) << "the pointer wraps at the end of the memory";
    EXPECT_EQ(words[4], 102u);
    uint32_t next = 0;
    ASSERT_EQ(module.ReadDirect(port, next), PciModule::Access::Done);
    EXPECT_EQ(next, 103u);
}

TEST(PciModule, WaitsAnswerTheInterruptRegisterAndFlagATimeOut)
{
    PciModule module(SmallModule(PciModule::Bus::Pci));
    ASSERT_EQ(module.ArmInterrupts(0x20), PciModule::Access::Done);
    EXPECT_EQ(module.WaitForAcquisitionEnd(std::chrono::milliseconds(1)), PciModule::TimeOutBit);

    module.SignalAcquisitionEnd();
    EXPECT_EQ(module.WaitForAcquisitionEnd(std::chrono::milliseconds(0)), PciModule::AcquisitionEndBit);
    EXPECT_EQ(module.WaitForAcquisitionEnd(std::chrono::milliseconds(0)),
              PciModule::AcquisitionEndBit | PciModule::TimeOutBit)
        << "an event is consumed by one wait";
    uint32_t status = 0;
    ASSERT_EQ(module.ReadDirect(0x20, status), PciModule::Access::Done);
    EXPECT_EQ(status, PciModule::AcquisitionEndBit);

    ASSERT_EQ(module.ArmInterrupts(0x20), PciModule::Access::Done);
    EXPECT_EQ(module.InterruptStatus(), 0u);
    EXPECT_EQ(module.ArmInterrupts(0x2000), PciModule::Access::BadAddress);
}

TEST(PciModule, AWaitEndsWhenAnotherThreadSignals)
{
    PciModule module(SmallModule(PciModule::Bus::Pcie));
    module.ArmInterrupts(0);
    std::thread signaller([&module] { module.SignalProcessingEnd(); });
    const uint32_t result = module.WaitForProcessingEnd(std::chrono::minutes(1));
    signaller.join();
    EXPECT_EQ(result, PciModule::ProcessingEndBit);
}
