#include <gtest/gtest.h>

#include "DDrDesc.h"
#include "DDrDescManager.h"
#include "DDrDescPCIe.h"
#include "DDrDevicePci.h"
#include "DDrDevicePcie.h"
#include "DDrIOCtl.h"
#include "DDrIOInterface.h"
#include "DDrLogFile.h"
#include "DDrModelList.h"
#include "FailingAllocationsScope.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "HW_Reg32Bit.h"
#include "MvStatusCodes.h"
#include "TestDescKinds.h"
#include "TestKmodRig.h"
#include "TestModuleImage.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

using Layout = kmod::KernelModule::Layout;

constexpr uint32_t DataPort = 0x1000;
constexpr uint32_t ReadPointer = 0x1004;

class DDrDevicePciTest : public ::testing::TestWithParam<Layout>
{
protected:
    DDrDevicePciTest() : rig(GetParam(), 2)
    {
        EXPECT_EQ(rig.Find().GetCode(), VI_SUCCESS);
        DDrLogFile& log = DDrIOInterface::Get()->GetLogFile();
        pci = std::make_unique<DDrDevicePci>(&rig.driver, 0, rig.sink.found[0].name, log);
        pcie = std::make_unique<DDrDevicePcie>(&rig.driver, 1, rig.sink.found[1].name, log);
        pci->SetNoSleep(true);
        pcie->SetNoSleep(true);
        for (size_t m = 0; m < rig.modules.size(); ++m) {
            auto& memory = rig.modules[m]->Memory();
            std::iota(memory.begin(), memory.end(), static_cast<uint32_t>(m) << 24);
        }
    }

    std::vector<uint32_t> Requests(uint32_t code) const
    {
        std::vector<uint32_t> lengths;
        for (const auto& request : rig.kernel.Journal()) {
            if (DDrIOCtl::RequestOf(request.code) == code) {
                lengths.push_back(request.outLength / 4);
            }
        }
        return lengths;
    }

    TestKmodRig rig;
    std::unique_ptr<DDrDevicePci> pci;
    std::unique_ptr<DDrDevicePcie> pcie;
};

TEST_P(DDrDevicePciTest, OpenReadsResourcesAndTheDescriptorFromTheBridgeEeprom)
{
    const DDrModel model = DDrModelList::GetModel(1);
    const std::unique_ptr<DDrDesc> written =
        DDrDescManager::new_DDrDesc("AB123", 4321, 7, model, nullptr, nullptr);
    TestModuleImage::Image image{};
    written->CodeIntoRaw(image.data());
    TestModuleImage::Store(*rig.modules[0], image);

    EXPECT_EQ(pci->Open().GetCode(), VI_SUCCESS);
    EXPECT_TRUE(pci->IsOpen());
    EXPECT_EQ(pci->GetInitState(), 3);
    EXPECT_EQ(pci->GetDirectWindowSize(), 0x10000u);
    ASSERT_NE(pci->GetDesc(), nullptr);
    EXPECT_EQ(pci->GetDesc()->GetIdentifier(), written->GetIdentifier());
    EXPECT_EQ(pci->GetDesc()->GetSerialEnd(), 4321);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), pci->GetEepromImage()));

    rig.kernel.ClearJournal();
    EXPECT_EQ(pci->ReadResourcesAndEEPROM(false, false), VI_SUCCESS);
    EXPECT_TRUE(rig.kernel.Journal().empty()) << "the second read sends nothing";
    EXPECT_EQ(pci->ReadResourcesAndEEPROM(true, false), VI_SUCCESS) << "the same module compares equal";
}

// The descriptor read turns the register log off only for the EEPROM's
// bit-level traffic: one that runs out of memory, wherever, leaves the log
// on for everything after.
TEST_P(DDrDevicePciTest, AnEepromReadThatRunsOutOfMemoryLeavesTheLogOn)
{
    ASSERT_EQ(pci->Open().GetCode(), VI_SUCCESS);
    DDrLogFile& log = pci->GetLogFile();
    for (long number = 1;; ++number) {
        log.SetIsRegLogEnabled(true);
        {
            const failing_allocations::FailingAllocations failing(number);
            try {
                pci->ReadResourcesAndEEPROM(true, false);
            } catch (const std::bad_alloc&) {
            }
        }
        const bool reached = failing_allocations::failed;
        EXPECT_TRUE(log.IsRegistersLogEnabled()) << "allocation " << number;
        if (!reached) {
            break;
        }
    }
    log.SetIsRegLogEnabled(false);
}

TEST_P(DDrDevicePciTest, OpenTwiceFromTwoObjectsIsRefusedAndCloseOfANeverOpenedDeviceSendsNothing)
{
    ASSERT_EQ(pci->Open().GetCode(), VI_SUCCESS);
    DDrDevicePci second(&rig.driver, 0, "second", pci->GetLogFile());
    EXPECT_EQ(second.Open().GetCode(), MORVANE_ERROR_DEVICE_ALREADY_OPEN);
    EXPECT_EQ(second.GetInitState(), 0) << "resources are not read";

    rig.kernel.ClearJournal();
    EXPECT_EQ(pcie->Close().GetCode(), VI_SUCCESS);
    EXPECT_TRUE(rig.kernel.Journal().empty());
    EXPECT_EQ(pci->Close().GetCode(), VI_SUCCESS);
    EXPECT_FALSE(pci->IsOpen());

    // With a node per device, a close the kernel fails is reported, and the
    // device is closed all the same, as the system has released its
    // descriptor (the single node is not closed per device).
    if (GetParam() == Layout::PerDeviceNodes) {
        ASSERT_EQ(pci->Open().GetCode(), VI_SUCCESS);
        rig.kernel.FailClose(EIO);
        EXPECT_NE(pci->Close().GetCode(), VI_SUCCESS);
        EXPECT_FALSE(pci->IsOpen());
        EXPECT_EQ(pci->Close().GetCode(), VI_SUCCESS);
        EXPECT_EQ(pci->Open().GetCode(), VI_SUCCESS) << "opens again";
    }
}

TEST_P(DDrDevicePciTest, BlockReadsOfSeveralSizesStreamTheDataPortInPlainOrDmaChunks)
{
    ASSERT_EQ(pcie->Open().GetCode(), VI_SUCCESS);
    struct Case
    {
        int32_t words;
        int32_t flags;
        DDrDevice::DMALimitType limit;
        uint32_t code;
        std::vector<uint32_t> chunks;
    };
    const std::vector<Case> cases = {
        {0, 0, DDrDevice::DMAAlways, IOCTL_READ_DMA, {}},
        {1, 0, DDrDevice::DMAAlways, IOCTL_READ_DMA, {1}},
        {3000, -1, DDrDevice::DMAAlways, IOCTL_READ_FIXED, {1024, 1024, 952}},
        {49, 0, DDrDevice::DMAFrom50Words, IOCTL_READ_FIXED, {49}},
        {50, 0, DDrDevice::DMAFrom50Words, IOCTL_READ_DMA, {50}},
        {0x40000, 0, DDrDevice::DMAAlways, IOCTL_READ_DMA, {0x3FC00, 0x400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        pcie->SetDMAPermission(c.limit, 0);
        ASSERT_EQ(pcie->WriteBar1Zone(ReadPointer, 0).GetCode(), VI_SUCCESS);
        rig.kernel.ClearJournal();
        std::vector<uint32_t> buffer(static_cast<size_t>(c.words) + 1, 0xDEADBEEF);
        uint64_t bytes = 99;
        EXPECT_EQ(pcie->Read(buffer.data(), DataPort, c.words, &bytes, c.flags), VI_SUCCESS);
        EXPECT_EQ(bytes, 4u * static_cast<uint32_t>(c.words));
        EXPECT_EQ(Requests(c.code), c.chunks);
        for (int32_t i = 0; i < c.words; ++i) {
            ASSERT_EQ(buffer[static_cast<size_t>(i)], (1u << 24) + static_cast<uint32_t>(i) % 0x10000);
        }
        EXPECT_EQ(buffer.back(), 0xDEADBEEF);
    }
}

TEST_P(DDrDevicePciTest, AFailedChunkStopsTheReadAndReportsTheBytesBeforeIt)
{
    ASSERT_EQ(pci->Open().GetCode(), VI_SUCCESS);
    rig.kernel.InjectFault({IOCTL_READ_FIXED, EIO, 1, 1});
    std::vector<uint32_t> buffer(3000);
    uint64_t bytes = 0;
    EXPECT_EQ(pci->Read(buffer.data(), DataPort, 3000, &bytes, -1), MORVANE_ERROR_IO_DEVICE_OFF) << "EIO";
    EXPECT_EQ(bytes, 4096u);
    EXPECT_EQ(Requests(IOCTL_READ_FIXED).size(), 2u);
}

std::vector<std::string> g_registerLines;

ViInt32 CollectRegisterLine(const MvAttrDescStruct*, void*, ViConstString line)
{
    g_registerLines.emplace_back(line);
    return 0;
}

// The register log's data sample: eight words a line, in pairs.
std::vector<std::string> SampleLines(const uint32_t* words, uint32_t count)
{
    std::vector<std::string> lines;
    for (uint32_t line = 0; line < count; line += 8) {
        std::string text = "   ";
        for (uint32_t pair = line; pair < line + 8; pair += 2) {
            char field[32] = "";
            if (pair + 1 < count) {
                std::snprintf(field, sizeof field, "0x%08X 0x%08X", words[pair], words[pair + 1]);
            } else if (pair < count) {
                std::snprintf(field, sizeof field, "0x%08X", words[pair]);
            }
            text += std::string(" ") + field;
        }
        lines.push_back(text + "\n");
    }
    return lines;
}

// A block read logs the last words it read (at most 256), the words the
// read ended with; a block write logs the first words it wrote.
TEST_P(DDrDevicePciTest, TheRegisterLogSamplesTheLastWordsReadAndTheFirstWordsWritten)
{
    ASSERT_EQ(pcie->Open().GetCode(), VI_SUCCESS);
    DDrIOInterface* io = DDrIOInterface::Get();
    ASSERT_EQ(io->SetAttrCallBackString(0, "logMvDrv4File", CollectRegisterLine, nullptr).GetCode(),
              VI_SUCCESS);
    ASSERT_EQ(io->SetAttrLong(0, "logMvDrv4CallBackEnabled", 1, false).GetCode(), VI_SUCCESS);
    const auto delivered = [] {
        std::vector<std::string> lines;
        for (const std::string& line : g_registerLines) {
            const size_t text = line.find(": ");
            lines.push_back(text == std::string::npos ? line : line.substr(text + 2));
        }
        g_registerLines.clear();
        return lines;
    };
    struct Case
    {
        int32_t words;
        int32_t flags;
        const char* header;
        bool dmaLength;
    };
    const Case cases[] = {
        {3, -1, "--- DDrDevice::Read NoDMA: at addr: 0x1000, nbr longs: 3 ---\n", false},
        {300, -1, "--- DDrDevice::Read NoDMA: at addr: 0x1000, nbr longs: 300 ---\n", false},
        {1500, 0, "--- DDrDevice::Read DMA: at addr: 0x1000, nbr longs: 1500 ---\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        ASSERT_EQ(pcie->WriteBar1Zone(ReadPointer, 0).GetCode(), VI_SUCCESS);
        std::vector<uint32_t> buffer(static_cast<size_t>(c.words));
        uint64_t bytes = 0;
        ASSERT_EQ(io->SetAttrLong(0, "logRegistersEnabled", 1, false).GetCode(), VI_SUCCESS);
        g_registerLines.clear();
        EXPECT_EQ(pcie->Read(buffer.data(), DataPort, c.words, &bytes, c.flags), VI_SUCCESS);
        ASSERT_EQ(io->SetAttrLong(0, "logRegistersEnabled", 0, false).GetCode(), VI_SUCCESS);
        const auto sampled = static_cast<uint32_t>(std::min(c.words, 256));
        std::vector<std::string> expected = {c.header};
        if (c.dmaLength) {
            // The module takes the length of its one DMA chunk before it and 1 after it.
            expected.insert(expected.end(), {"XListAdd WriteDevAddr: 0x800C: 0x000005DC\n",
                                             "XListExe, Nbr read registers:0 \n",
                                             "XListAdd WriteDevAddr: 0x800C: 0x00000001\n",
                                             "XListExe, Nbr read registers:0 \n"});
        }
        for (const std::string& line : SampleLines(buffer.data() + c.words - sampled, sampled)) {
            expected.push_back(line);
        }
        expected.emplace_back("-------------------------------------------------\n");
        EXPECT_EQ(delivered(), expected);
    }

    std::vector<uint32_t> data(300);
    std::iota(data.begin(), data.end(), 7u);
    pcie->SetDMAPermission(DDrDevice::DMANever, 0);
    ASSERT_EQ(io->SetAttrLong(0, "logRegistersEnabled", 1, false).GetCode(), VI_SUCCESS);
    g_registerLines.clear();
    EXPECT_EQ(pcie->Write(data.data(), 0x20, 300, 0), VI_SUCCESS);
    ASSERT_EQ(io->SetAttrLong(0, "logRegistersEnabled", 0, false).GetCode(), VI_SUCCESS);
    std::vector<std::string> expected = {"--- DDrDevice::Write NoDMA: at addr: 0x0020, nbr longs: 300 ---\n"};
    for (const std::string& line : SampleLines(data.data(), 256)) {
        expected.push_back(line);
    }
    expected.emplace_back("-------------------------------------------------\n");
    EXPECT_EQ(delivered(), expected);
    ASSERT_EQ(io->SetAttrLong(0, "logMvDrv4CallBackEnabled", 0, false).GetCode(), VI_SUCCESS);
    EXPECT_EQ(io->SetAttrCallBackString(0, "logMvDrv4File", nullptr, nullptr).GetCode(), VI_SUCCESS);
}

TEST_P(DDrDevicePciTest, NegativeBlockCountsAreBufferOverflows)
{
    ASSERT_EQ(pci->Open().GetCode(), VI_SUCCESS);
    uint32_t buffer[4] = {};
    uint64_t bytes = 7;
    EXPECT_EQ(pci->Write(buffer, DataPort, -1, 0), MORVANE_ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(pci->Read(buffer, DataPort, -1, &bytes, 0), MORVANE_ERROR_BUFFER_OVERFLOW);
}

TEST_P(DDrDevicePciTest, CompanionReadWithoutCompanionSlotIsNotSupported)
{
    ASSERT_EQ(pci->Open().GetCode(), VI_SUCCESS);
    uint32_t buffer[4] = {};
    uint64_t bytes = 7;
    EXPECT_EQ(pci->Read(buffer, DataPort, 4, &bytes, DDrDevice::ReadThroughCompanion),
              MORVANE_ERROR_NOT_SUPPORTED)
        << "no companion slot behind a PCI module";
    EXPECT_EQ(bytes, 0u);
}

// The bridge reset sets the reload bit (29) of the control register and
// clears it again; the low bits keep what the reset wrote (the bridge itself
// reports status in the upper bits).
TEST_P(DDrDevicePciTest, TheBridgeResetLeavesTheReloadBitClear)
{
    ASSERT_EQ(pci->Open().GetCode(), VI_SUCCESS);
    ASSERT_EQ(pci->ResetPLX().GetCode(), VI_SUCCESS);
    uint32_t control = 0;
    rig.modules[0]->ReadControl(0x6C, control);
    EXPECT_EQ(control & 0x20000000u, 0u);
    EXPECT_EQ(control & 0x000FFFFFu, 0x0001767Eu);
}

// The bridge's DMA mode keeps bit 2 of what it held; a read of the mode that
// fails gives no bit to keep, and the mode is not rewritten from nothing.
TEST_P(DDrDevicePciTest, TheBridgeDmaModeKeepsItsBit2AndIsNotRewrittenAfterAFailedRead)
{
    ASSERT_EQ(pci->Open().GetCode(), VI_SUCCESS);
    struct Case
    {
        uint32_t held;
        DDrDevice::DMATransferSize transferSize;
        bool readFails;
        uint32_t expected;
    };
    const Case cases[] = {
        {0xFFFFFFFF, 1, false, 0x7}, {0xFFFFFFFF, 0, false, 0x6}, {0xFFFFFFF8, 1, false, 0x3},
        {0x00000004, 0, false, 0x6}, {0x00000007, 1, true, 0x7},  {0x00000006, 0, true, 0x6},
        {0x00000001, 1, true, 0x1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.held << " " << c.readFails);
        ASSERT_EQ(rig.modules[0]->WriteControl(0x80, c.held), pcimodel::PciModule::Access::Done);
        if (c.readFails) {
            rig.kernel.InjectFault({IOCTL_READ_WRITE, EIO, 0, 1});
        }
        EXPECT_EQ(pci->SetDMAPermission(DDrDevice::DMAFrom2WordsSetBridge, c.transferSize), 0);
        uint32_t mode = 0;
        rig.modules[0]->ReadControl(0x80, mode);
        EXPECT_EQ(mode, c.expected);
        DDrDevice::DMALimitType limit = DDrDevice::DMANever;
        DDrDevice::DMATransferSize size = 5;
        pci->GetDMAPermission(&limit, &size);
        EXPECT_EQ(limit, DDrDevice::DMAFrom2WordsSetBridge);
        EXPECT_EQ(size, c.transferSize);
    }
}

TEST_P(DDrDevicePciTest, FailedZoneWriteIsNoSuccess)
{
    ASSERT_EQ(pci->Open().GetCode(), VI_SUCCESS);
    rig.kernel.InjectFault({IOCTL_READ_WRITE, EIO, 0, 1});
    EXPECT_NE(pci->WriteBar1Zone(0x20, 1).GetCode(), VI_SUCCESS);
}

TEST_P(DDrDevicePciTest, FailedConfigurationZoneAccessIsNoSuccess)
{
    ASSERT_EQ(pci->Open().GetCode(), VI_SUCCESS);
    rig.kernel.InjectFault({IOCTL_READ_WRITE, EIO, 0, 2});
    uint32_t value = 5;
    EXPECT_NE(pci->ReadConfigZone(0, &value).GetCode(), VI_SUCCESS);
    EXPECT_NE(pci->WriteConfigZone(4, 1).GetCode(), VI_SUCCESS);
    EXPECT_EQ(pci->ReadConfigZone(0, &value).GetCode(), VI_SUCCESS) << "the next access works again";
    EXPECT_EQ(value, rig.modules[0]->Identity() >> 16 | rig.modules[0]->Identity() << 16);
}

TEST_P(DDrDevicePciTest, BlockWritesGoInPlainAndDmaChunks)
{
    ASSERT_EQ(pci->Open().GetCode(), VI_SUCCESS);
    std::vector<uint32_t> data(1500);
    std::iota(data.begin(), data.end(), 1u);
    pci->SetDMAPermission(DDrDevice::DMANever, 0);
    rig.kernel.ClearJournal();
    EXPECT_EQ(pci->Write(data.data(), 0x20, 1500, 0), VI_SUCCESS);
    EXPECT_EQ(Requests(IOCTL_WRITE_BLK_FIXED).size(), 2u);
    uint32_t value = 0;
    EXPECT_EQ(pci->GetRegisterByAddr(1, 0x20, 0, &value).GetCode(), VI_SUCCESS);
    EXPECT_EQ(value, 1500u);
}

TEST_P(DDrDevicePciTest, RegistersByAddressCheckSpaceAddressAndCount)
{
    ASSERT_EQ(pci->Open().GetCode(), VI_SUCCESS);
    uint32_t values[3] = {9, 9, 9};
    rig.kernel.ClearJournal();
    EXPECT_EQ(pci->GetRegisterByAddr(1, 0x10000, 0, values).GetCode(), VI_ERROR_PARAMETER4);
    EXPECT_EQ(pci->GetRegisterByAddr(3, 0, 0, values).GetCode(), VI_ERROR_PARAMETER3);
    EXPECT_EQ(pci->GetRegisterByAddr(0, 0, 0, nullptr).GetCode(), VI_ERROR_PARAMETER6);
    EXPECT_EQ(pci->GetRegisterByAddrMulti(2, 0, 0, 2, values).GetCode(), VI_ERROR_PARAMETER6);
    EXPECT_EQ(pci->GetRegisterByAddrMulti(1, 0, 0, 0, values).GetCode(), VI_ERROR_PARAMETER6);
    EXPECT_EQ(pci->GetRegisterByAddrMulti(1, 0, 0, 1, nullptr).GetCode(), VI_ERROR_PARAMETER7);
    EXPECT_EQ(pci->GetRegisterByAddrMulti(0, 256, 0, 1, values).GetCode(), VI_ERROR_PARAMETER4);
    EXPECT_EQ(pci->SetRegisterByAddr(0, 256, 0, 1).GetCode(), VI_ERROR_PARAMETER4);
    EXPECT_EQ(pci->SetRegisterByAddr(1, 0x10000, 0, 1).GetCode(), VI_ERROR_PARAMETER4);
    EXPECT_EQ(pci->SetRegisterByAddr(4, 0, 0, 1).GetCode(), VI_ERROR_PARAMETER3);
    EXPECT_TRUE(rig.kernel.Journal().empty());

    EXPECT_EQ(pci->SetRegisterByAddr(0, 0x40, 0, 0x1234).GetCode(), VI_SUCCESS);
    EXPECT_EQ(pci->GetRegisterByAddrMulti(0, 0x40, 0, 3, values).GetCode(), VI_SUCCESS);
    EXPECT_EQ(values[0], 0x1234u);
    EXPECT_EQ(values[1], 0u) << "interface reads return one word";
}

// A configuration offset past the 28 bits of a list operation lost its top
// bits on the way: 0x10000004 wrote the command register at offset 4.
TEST_P(DDrDevicePciTest, ConfigurationOffsetsPastTheListFieldAreRefused)
{
    ASSERT_EQ(pci->Open().GetCode(), VI_SUCCESS);
    uint32_t command = 0;
    rig.modules[0]->ReadConfig(0x04, command);
    uint32_t value = 9;
    rig.kernel.ClearJournal();
    for (const uint32_t offset : {0x10000004u, 0x80000004u, 0xFFFFFFFCu}) {
        EXPECT_EQ(pci->SetRegisterByAddr(2, offset, 0, 0).GetCode(), VI_ERROR_PARAMETER4)
            << std::hex << offset;
        EXPECT_EQ(pci->GetRegisterByAddr(2, offset, 0, &value).GetCode(), VI_ERROR_PARAMETER4)
            << std::hex << offset;
    }
    EXPECT_TRUE(rig.kernel.Journal().empty());
    EXPECT_EQ(value, 9u);
    uint32_t after = 0;
    rig.modules[0]->ReadConfig(0x04, after);
    EXPECT_EQ(after, command);

    EXPECT_EQ(pci->GetRegisterByAddr(2, 0x04, 0, &value).GetCode(), VI_SUCCESS);
    EXPECT_EQ(value, command) << "the offsets within the field still reach the module";
}

TEST_P(DDrDevicePciTest, WaitsReturnTheEventOrTheTimeOutBit)
{
    ASSERT_EQ(pci->Open().GetCode(), VI_SUCCESS);
    ASSERT_EQ(pci->Initialize(0x40).GetCode(), VI_SUCCESS);
    uint32_t result = 0;
    EXPECT_EQ(pci->WaitForAcquisitionEnd(1, &result).GetCode(), VI_SUCCESS);
    EXPECT_NE(result & DDrIOCtl::WaitTimeOutBit, 0u);
    rig.modules[0]->SignalAcquisitionEnd();
    EXPECT_EQ(pci->WaitForAcquisitionEnd(1000, &result).GetCode(), VI_SUCCESS);
    EXPECT_EQ(result & DDrIOCtl::WaitTimeOutBit, 0u);
    rig.modules[0]->SignalProcessingEnd();
    EXPECT_EQ(pci->WaitForProcessingEnd(1000, &result).GetCode(), VI_SUCCESS);
    EXPECT_EQ(result & DDrIOCtl::WaitTimeOutBit, 0u);
    EXPECT_EQ(pci->PowerDevice(false).GetCode(), VI_SUCCESS);
    uint32_t version = 0;
    EXPECT_EQ(pci->GetVersion(&version).GetCode(), VI_SUCCESS);
    EXPECT_NE(version, 0u);
}

TEST_P(DDrDevicePciTest, ConfigurationDumpPrintsOneLinePerOffset)
{
    ASSERT_EQ(pci->Open().GetCode(), VI_SUCCESS);
    ASSERT_EQ(pcie->Open().GetCode(), VI_SUCCESS);
    std::string const text = pci->GetConfigString();
    EXPECT_EQ(text.rfind("0x000: Device Id: 0x0000, Vendor Id: 0x4D56\n", 0), 0u) << text;
    EXPECT_NE(text.find("\n0x044: Data: 0x"), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 18);

    std::string const express = pcie->GetConfigString();
    EXPECT_EQ(express.rfind("0x000: Device Id: 0x0002", 0), 0u);
    EXPECT_NE(express.find("\n0x108: PCI Exp. Device Serial Nbr 2: 0x"), std::string::npos);

    DDrDevicePcie wrong(&rig.driver, 0, "pci module", pci->GetLogFile());
    std::string const warned = wrong.GetConfigString();
    EXPECT_EQ(warned.rfind("Warning: Unrecognised device type (expected 0x0002, got 0x0)\n0x000: ", 0), 0u);
}

// A configuration word that cannot be read ends the dump with the failure's
// message, as the driver's error-message function words it, not with the
// status's name: alone when the first word fails, after the lines read
// before it otherwise.
TEST_P(DDrDevicePciTest, AConfigurationDumpThatCannotReadAWordEndsWithTheFailuresMessage)
{
    EXPECT_EQ(pci->GetConfigString(), "ERROR: Invalid Handle") << "never opened";
    ASSERT_EQ(pci->Open().GetCode(), VI_SUCCESS);
    rig.kernel.InjectFault({IOCTL_READ_WRITE, EIO, 2, 1});
    const std::string text = pci->GetConfigString();
    const std::string end = "\n0x004: ERROR: System put the device Off.";
    ASSERT_GE(text.size(), end.size()) << text;
    EXPECT_EQ(text.substr(text.size() - end.size()), end)
        << "word 0 was read for the identifier and for its line, the one at 0x004 failed: " << text;
}

TEST_P(DDrDevicePciTest, ConfEepromRewriteIsVerifiedAndGuardedByTheSafetyLock)
{
    ASSERT_EQ(pci->Open().GetCode(), VI_SUCCESS);
    std::array<int32_t, 4> words{0x12345678, -2, 0, 0x7FFF0001};
    EXPECT_EQ(pci->ReadWriteConfEEPROM(words.data(), 4, 1, false), MORVANE_ERROR_NO_ACCESS);
    DDrIOInterface::Get()->ToggleSafetyLock();
    EXPECT_EQ(pci->ReadWriteConfEEPROM(words.data(), 4, 1, false), VI_SUCCESS);
    DDrIOInterface::Get()->ToggleSafetyLock();
    EXPECT_EQ(rig.modules[0]->Eeprom().Word(0), 0x1234);
    EXPECT_EQ(rig.modules[0]->Eeprom().Word(3), 0xFFFE);
    std::array<int32_t, 4> back{};
    EXPECT_EQ(pci->ReadWriteConfEEPROM(back.data(), 4, 1, true), VI_SUCCESS);
    EXPECT_EQ(back, words);
    EXPECT_EQ(pci->ProgramMainCPLD("main.vme", 0).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
}

// A bridge-PCI module loads word 0 of its descriptor image into its
// configuration space: the vendor identifier its descriptor carries is the
// one the classification must take for a PCI module.
TEST_P(DDrDevicePciTest, ABridgePciModuleIsClassifiedByTheIdentityItsDescriptorGivesIt)
{
    ASSERT_EQ(pci->Open().GetCode(), VI_SUCCESS);
    ASSERT_NE(pci->GetDesc(), nullptr);
    EXPECT_TRUE(pci->GetDesc()->IsValid());
    EXPECT_EQ(pci->GetDesc()->GetVendorID(), rig.modules[0]->GetSetup().vendorId);
    char name[32];
    std::snprintf(name, sizeof name, "/dev/morvn0[%08x]", rig.modules[0]->Identity());
    EXPECT_TRUE(TestKmodRig::Driver::IsPciDeviceName(name)) << name;
    EXPECT_EQ(rig.sink.found[0].busType, DDrIODeviceSink::BusPCI);
}

// A descriptor EEPROM that cannot be read leaves the device short of the
// state from which discovery makes a board of it.
TEST_P(DDrDevicePciTest, ADeadDescriptorEepromFailsTheOpen)
{
    rig.kernel.InjectFault({IOCTL_READ_WRITE, EIO, 0, 1000});
    EXPECT_EQ(pci->Open().GetCode(), MORVANE_ERROR_IO_DEVICE_OFF);
    EXPECT_EQ(pci->GetInitState(), 2);
}

TEST_P(DDrDevicePciTest, ARewriteWhoseWriteOrReadBackFailsIsNoSuccess)
{
    ASSERT_EQ(pci->Open().GetCode(), VI_SUCCESS);
    DDrIOInterface::Get()->ToggleSafetyLock();
    std::array<int32_t, 4> words{0x12345678, -2, 0, 0x7FFF0001};
    rig.kernel.ClearJournal();
    EXPECT_EQ(pci->ReadWriteConfEEPROM(words.data(), 4, 1, false), VI_SUCCESS);
    const auto lists = static_cast<uint32_t>(Requests(IOCTL_READ_WRITE).size());

    // Two lists prepare the lines; the next writes the first half.
    rig.kernel.InjectFault({IOCTL_READ_WRITE, EIO, 2, 1});
    EXPECT_EQ(pci->ReadWriteConfEEPROM(words.data(), 4, 1, false), MORVANE_ERROR_IO_DEVICE_OFF);
    // The read-back's last value, before its reset and the bridge reload.
    rig.kernel.InjectFault({IOCTL_READ_WRITE, EIO, lists - 4, 1});
    EXPECT_EQ(pci->ReadWriteConfEEPROM(words.data(), 4, 1, false), MORVANE_ERROR_IO_READ);
    DDrIOInterface::Get()->ToggleSafetyLock();
}

// A device that reads its EEPROM again judges the new image against the
// descriptor it has; the descriptors here carry a CRC.
TEST_P(DDrDevicePciTest, AReReadImageIsJudgedAgainstTheDescriptor)
{
    const TestDescKinds kinds(&TestDescKinds::Make<DDrDescPCIe>);
    TestModuleImage::Store(*rig.modules[1], TestModuleImage::Of("KX858", 1));
    ASSERT_EQ(pcie->Open().GetCode(), VI_SUCCESS);

    struct Case
    {
        const char* what;
        TestModuleImage::Image image;
        int32_t verdict;
    };
    TestModuleImage::Image foreign = TestModuleImage::Of("KX858", 1);
    foreign[0] = static_cast<int32_t>((static_cast<uint32_t>(foreign[0]) & 0xFFFF0000u) | 0x1234u);
    TestModuleImage::Image flipped = TestModuleImage::Of("KX858", 1);
    flipped[120] ^= 1;
    const Case cases[] = {
        {"the same module", TestModuleImage::Of("KX858", 1), VI_SUCCESS},
        {"another serial number", TestModuleImage::Of("KX858", 2), VI_SUCCESS},
        {"a foreign vendor", foreign, MORVANE_ERROR_EEPROM_DATA_INVALID},
        {"a bit changed", flipped, MORVANE_ERROR_EEPROM_CRC_FAILED},
        {"another interface", TestModuleImage::Of("KV3966", 1), MORVANE_ERROR_NOT_SUPPORTED},
        {"another model of the same kind", TestModuleImage::Of("KX808", 1), MORVANE_WARN_SETUP_ADAPTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestModuleImage::Store(*rig.modules[1], c.image);
        EXPECT_EQ(pcie->ReadResourcesAndEEPROM(true, false), c.verdict);
        EXPECT_EQ(pcie->GetDesc()->GetIdentifier(), "KX858") << "the descriptor itself is kept";
    }
    rig.kernel.InjectFault({IOCTL_READ_WRITE, EIO, 0, 1000});
    EXPECT_EQ(pcie->ReadResourcesAndEEPROM(true, false), MORVANE_ERROR_IO_DEVICE_OFF)
        << "an image that cannot be read is not judged";
}

// A re-read of the EEPROM that fails part-way has read the first words of the
// module's new image only: the device keeps the image and the descriptor of
// its last whole read rather than a mix of the two.
TEST_P(DDrDevicePciTest, AReReadThatFailsPartWayKeepsTheLastWholeImageAndDescriptor)
{
    const DDrModel model = DDrModelList::GetModel(1);
    TestModuleImage::Image before{};
    DDrDescManager::new_DDrDesc("AB123", 4321, 7, model, nullptr, nullptr)->CodeIntoRaw(before.data());
    TestModuleImage::Image after{};
    DDrDescManager::new_DDrDesc("CD456", 8765, 9, model, nullptr, nullptr)->CodeIntoRaw(after.data());
    ASSERT_NE(before, after);
    TestModuleImage::Store(*rig.modules[0], before);
    ASSERT_EQ(pci->Open().GetCode(), VI_SUCCESS);
    ASSERT_NE(pci->GetDesc(), nullptr);

    // Two lists prepare the lines; then one list reads each word.
    constexpr uint32_t PreparingLists = 2;
    for (const uint32_t failedWord : {1u, 20u, 64u, 127u}) {
        SCOPED_TRACE(failedWord);
        TestModuleImage::Store(*rig.modules[0], after);
        rig.kernel.InjectFault({IOCTL_READ_WRITE, EIO, PreparingLists + failedWord, 1});
        EXPECT_EQ(pci->ReadResourcesAndEEPROM(false, true), MORVANE_ERROR_IO_DEVICE_OFF);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), pci->GetEepromImage()));
        TestModuleImage::Image decoded{};
        pci->GetDesc()->CodeIntoRaw(decoded.data());
        EXPECT_EQ(decoded, before);
        EXPECT_EQ(pci->GetDesc()->GetSerialEnd(), 4321);
        EXPECT_TRUE(pci->GetDesc()->IsValid());
        TestModuleImage::Store(*rig.modules[0], before);
    }

    TestModuleImage::Store(*rig.modules[0], after);
    EXPECT_EQ(pci->ReadResourcesAndEEPROM(false, true), VI_SUCCESS);
    EXPECT_TRUE(std::equal(after.begin(), after.end(), pci->GetEepromImage()));
    EXPECT_EQ(pci->GetDesc()->GetSerialEnd(), 8765) << "a whole read takes the new image";
}

// Every way of writing a register of the direct window and every way of
// reading it back give the same words: list writes, writes by address,
// direct-list writes and named-list loads of register objects, read back as
// one advancing block, word by word by address, as a named list and through
// each register's own read. The last register of the window is among them.
TEST_P(DDrDevicePciTest, EveryWritePathAndEveryReadPathAgreeOnRandomRegisters)
{
    ASSERT_EQ(pci->Open().GetCode(), VI_SUCCESS);
    constexpr uint32_t First = 0x2000;
    constexpr uint32_t Count = 40;
    constexpr uint32_t Last = 0x10000 - 4;
    HW_Control& control = pci->GetControl();
    std::vector<std::unique_ptr<HW_Reg32Bit>> registers;
    std::vector<uint32_t> addresses;
    for (uint32_t i = 0; i <= Count; ++i) {
        addresses.push_back(i < Count ? First + 4 * i : Last);
        registers.push_back(std::make_unique<HW_Reg32Bit>(&control, ("R" + std::to_string(i)).c_str(),
                                                          static_cast<int32_t>(addresses.back())));
        control.AddToList(registers.back().get(), "all");
    }
    std::mt19937 random(20270102);
    for (int round = 0; round < 8; ++round) {
        std::vector<uint32_t> expected(addresses.size());
        HW_ListExec writes("writes");
        for (size_t i = 0; i < addresses.size(); ++i) {
            expected[i] = static_cast<uint32_t>(random());
            switch (random() % 4) {
            case 0:
                Write(writes, addresses[i], expected[i]);
                break;
            case 1:
                ASSERT_EQ(pci->SetRegisterByAddr(1, addresses[i], 0, expected[i]).GetCode(), VI_SUCCESS);
                break;
            case 2:
                control.XListAdd(addresses[i], HW_Control::WriteDevAddr, expected[i]);
                control.XListExe(nullptr, true);
                break;
            default:
                registers[i]->SetVal(expected[i]);
                control.AddToList(registers[i].get(), "load");
                break;
            }
        }
        ASSERT_EQ(writes.Execute(*pci).GetCode(), VI_SUCCESS);
        ASSERT_EQ(control.Load("load"), VI_SUCCESS);
        control.ClearList("load");

        std::vector<uint32_t> block(Count, 0);
        HW_ListExec blockRead("block");
        ReadInc(blockRead, First, Count, block.data());
        ASSERT_EQ(blockRead.Execute(*pci).GetCode(), VI_SUCCESS);
        ASSERT_EQ(control.Read("all"), VI_SUCCESS);
        std::vector<uint32_t> listed(addresses.size(), 0);
        HW_ListExec listRead("by register");
        for (size_t i = 0; i < addresses.size(); ++i) {
            Read(listRead, *registers[i], &listed[i]);
        }
        ASSERT_EQ(listRead.Execute(*pci).GetCode(), VI_SUCCESS);
        for (size_t i = 0; i < addresses.size(); ++i) {
            uint32_t single = 0;
            ASSERT_EQ(pci->GetRegisterByAddr(1, addresses[i], 0, &single).GetCode(), VI_SUCCESS);
            EXPECT_EQ(single, expected[i]) << std::hex << addresses[i];
            EXPECT_EQ(listed[i], expected[i]) << std::hex << addresses[i];
            EXPECT_EQ(registers[i]->GetReadVal(), expected[i]) << std::hex << addresses[i];
            EXPECT_EQ(static_cast<uint32_t>(registers[i]->Get()), expected[i]) << std::hex << addresses[i];
            if (i < Count) {
                EXPECT_EQ(block[i], expected[i]) << std::hex << addresses[i];
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothNodeLayouts, DDrDevicePciTest,
                         ::testing::Values(Layout::SingleNode, Layout::PerDeviceNodes));

} // namespace
