#include "HostMemory.h"
#include "PciModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

using pcimodel::PciModule;

namespace {

// Host memory of a few separate ranges, by bus address.
class TestHostMemory : public pcimodel::HostMemory
{
public:
    uint8_t* Add(uint64_t address, uint32_t length)
    {
        m_ranges[address].assign(length, 0xEE);
        return m_ranges[address].data();
    }
    bool Read(uint64_t address, void* bytes, uint32_t length) override
    {
        uint8_t* host = Find(address, length);
        return host != nullptr && (std::memcpy(bytes, host, length), true);
    }
    bool Write(uint64_t address, const void* bytes, uint32_t length) override
    {
        largestWrite = std::max(largestWrite, length);
        uint8_t* host = Find(address, length);
        return host != nullptr && (std::memcpy(host, bytes, length), true);
    }

private:
    uint8_t* Find(uint64_t address, uint32_t length)
    {
        for (auto& [start, bytes] : m_ranges) {
            if (address >= start && address + length <= start + bytes.size()) {
                return bytes.data() + (address - start);
            }
        }
        return nullptr;
    }
    std::map<uint64_t, std::vector<uint8_t>> m_ranges;

public:
    uint32_t largestWrite = 0;
};

void Put(uint8_t* bytes, std::initializer_list<uint32_t> words)
{
    for (uint32_t word : words) {
        for (int i = 0; i < 4; ++i) {
            *bytes++ = static_cast<uint8_t>(word >> (8 * i));
        }
    }
}

PciModule::Setup DmaModule(uint16_t deviceId)
{
    PciModule::Setup setup;
    setup.deviceId = deviceId;
    setup.memoryWords = 64;
    setup.interruptBlockAddress = 0x2000;
    return setup;
}

// The module's memory streams bytes 0, 1, 2 ... 255 and again.
void FillCountingBytes(PciModule& module)
{
    for (uint32_t i = 0; i < 64; ++i) {
        module.Memory()[i] = 0x03020100u + 0x04040404u * i;
    }
}

} // namespace

TEST(BridgeDmaEngine, WalksAType0ChainFromTheDataPortAndRaisesTheDoneInterrupt)
{
    PciModule module(DmaModule(0x9054));
    FillCountingBytes(module);
    TestHostMemory host;
    uint8_t* chain = host.Add(0x1000, 32);
    uint8_t* first = host.Add(0x8000, 6);
    uint8_t* second = host.Add(0x9002, 10);
    Put(chain, {0x8000, 0x1000, 6, 0x1010 + 9, 0x9002, 0x1000, 10, 0xF});
    module.AttachHost(&host);
    int raised = 0;
    module.SetInterruptLine([&raised] { ++raised; });
    module.WriteControl(PciModule::InterruptControlRegister, 0x40900);
    module.WriteControl(PciModule::DmaModeRegister, 0x20FC0);
    module.WriteControl(PciModule::DmaDescriptorRegister, 0x1000 + 9);
    module.WriteControl(PciModule::DmaCommandRegister, 9);
    module.WriteControl(PciModule::DmaCommandRegister, 3);
    EXPECT_EQ(std::vector<uint8_t>(first, first + 6), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(std::vector<uint8_t>(second, second + 10),
              (std::vector<uint8_t>{6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(raised, 1);
    uint32_t value = 0;
    module.ReadControl(PciModule::InterruptControlRegister, value);
    EXPECT_NE(value & PciModule::DmaInterruptActiveBit, 0u);
    module.ReadControl(PciModule::DmaCommandRegister, value);
    EXPECT_NE(value & pcimodel::BridgeDmaEngine::DoneBit, 0u);
    module.WriteControl(PciModule::DmaCommandRegister, 8);
    module.ReadControl(PciModule::InterruptControlRegister, value);
    EXPECT_EQ(value & PciModule::DmaInterruptActiveBit, 0u);
}

TEST(BridgeDmaEngine, WalksAType2ChainWithSixtyFourBitAddresses)
{
    PciModule module(DmaModule(0x0002));
    module.Memory()[0] = 0x11111111;
    module.Memory()[1] = 0x22222222;
    TestHostMemory host;
    uint8_t* chain = host.Add(0x100000000ull, 48);
    uint8_t* data = host.Add(0x200000010ull, 8);
    Put(chain, {0x10, 0x2, 4, 0x18, 0x1, 0, 0x14, 0x2, 4, 1, 0, 0});
    module.AttachHost(&host);
    module.WriteControl(PciModule::DmaModeRegister, 0x20FC0);
    module.WriteControl(PciModule::DmaLocalAddressRegister, 0x1000);
    module.WriteControl(PciModule::DmaDescriptorRegister, 9);
    module.WriteControl(PciModule::DmaDescriptorHighRegister, 1);
    module.WriteControl(PciModule::DmaCommandRegister, 3);
    EXPECT_EQ(std::vector<uint8_t>(data, data + 8),
              (std::vector<uint8_t>{0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 0x22, 0x22}));
    EXPECT_EQ(module.DmaTransfers(), 1u);
}

// The descriptor's count comes from host memory: a count past the buffer it
// names is taken from the module and written a page at a time, up to the
// first byte the bus cannot reach, never held whole.
TEST(BridgeDmaEngine, ACountPastItsHostBufferStopsAtTheBufferEndAPageAtATime)
{
    PciModule module(DmaModule(0x9054));
    FillCountingBytes(module);
    TestHostMemory host;
    uint8_t* chain = host.Add(0x1000, 16);
    uint8_t* buffer = host.Add(0x10000, 0x2000);
    Put(chain, {0x10000, 0x1000, 0x100000, 0xF});
    module.AttachHost(&host);
    module.WriteControl(PciModule::DmaModeRegister, 0x20FC0);
    module.WriteControl(PciModule::DmaDescriptorRegister, 0x1000 + 9);
    module.WriteControl(PciModule::DmaCommandRegister, 3);
    EXPECT_EQ(module.DmaTransfers(), 1u);
    EXPECT_LE(host.largestWrite, 0x1000u);
    for (uint32_t k = 0; k < 0x2000; ++k) {
        ASSERT_EQ(buffer[k], static_cast<uint8_t>(k)) << k;
    }
}

TEST(BridgeDmaEngine, AStalledTransferIsAbortedByTheHost)
{
    PciModule module(DmaModule(0x9054));
    module.StallDma(true);
    module.WriteControl(PciModule::DmaCommandRegister, 3);
    uint32_t status = 0;
    module.ReadControl(PciModule::DmaCommandRegister, status);
    EXPECT_EQ(status & pcimodel::BridgeDmaEngine::DoneBit, 0u);
    module.WriteControl(PciModule::DmaCommandRegister, 12);
    EXPECT_TRUE(module.DmaAborted());
}

TEST(PciModuleBoardBlock, CausesPendUntilAcknowledgedAndInterruptWhenEnabled)
{
    PciModule module(DmaModule(0x9054));
    int raised = 0;
    module.SetInterruptLine([&raised] { ++raised; });
    module.WriteControl(PciModule::InterruptControlRegister, 0x40900);
    module.SignalAcquisitionEnd();
    uint32_t pending = 0;
    module.ReadDirect(0x2000, pending);
    EXPECT_EQ(pending, PciModule::AcquisitionEndCause);
    EXPECT_EQ(raised, 0) << "not enabled";
    module.WriteDirect(0x2000, PciModule::AcquisitionEndCause);
    EXPECT_EQ(raised, 1);
    uint32_t intcsr = 0;
    module.ReadControl(PciModule::InterruptControlRegister, intcsr);
    EXPECT_NE(intcsr & PciModule::LocalInterruptActiveBit, 0u);
    module.WriteDirect(0x200C, 0x82000000);
    module.ReadDirect(0x2000, pending);
    EXPECT_EQ(pending, 0u);
    module.SignalProcessingEnd();
    EXPECT_EQ(raised, 1) << "processing end is not enabled";
}

TEST(PciModulePower, D3LosesTheConfigurationAndTheWindowsAnswerAllOnes)
{
    PciModule plx(DmaModule(0x9054));
    plx.WriteDirect(0x10, 5);
    ASSERT_EQ(plx.WriteConfig(0x44, 3), PciModule::Access::Done);
    uint32_t value = 0;
    plx.ReadConfig(0x10, value);
    EXPECT_EQ(value, 0u);
    plx.ReadDirect(0x10, value);
    EXPECT_EQ(value, 0xFFFFFFFFu);
    plx.WriteConfig(0x44, 0);
    plx.ReadDirect(0x10, value);
    EXPECT_EQ(value, 5u);

    PciModule type1(DmaModule(0x0001));
    EXPECT_EQ(type1.PowerControlOffset(), 0x7Cu);
    type1.WriteConfig(0x7C, 3);
    EXPECT_EQ(type1.PowerState(), 3u);
    type1.SetPresent(false);
    type1.ReadConfig(0x00, value);
    EXPECT_EQ(value, 0xFFFFFFFFu);
}
