#include "DDrIOCtl.h"
#include "DDrIOInterface.h"
#include "DDrIOWire.h"
#include "MvStatusCodes.h"
#include "TestKmodRig.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

using Layout = kmod::KernelModule::Layout;
using Driver = TestKmodRig::Driver;

TEST(DDrIOKMoDriver, ClassifiesPciAndPcieModulesByTheirNames)
{
    struct Row
    {
        const char* name;
        bool pci;
    };
    const Row rows[] = {
        {"/dev/morvnPCI[3]", true},
        {"/dev/morvn0[4d560000]", true},
        {"/dev/morvn1[4d560001]", true},
        {"/dev/morvn2[4d560002]", false},
        {"/dev/morvn2[12340001]", false},
        {"\\\\?\\pci#ven_4d56&dev_9054#4&1", true},
        {"\\\\?\\pci#ven_4d56&dev_9080#4&1", true},
        {"\\\\?\\pci#ven_4d56&dev_0001#4&1", true},
        {"\\\\?\\pci#ven_4d56&dev_0002#4&1", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Driver::IsPciDeviceName(row.name), row.pci) << row.name;
    }
}

TEST(DDrIOKMoDriver, TheBaseDriverSupportsNothing)
{
    DDrIODriver driver;
    TestDeviceSink sink;
    EXPECT_EQ(driver.FindDevices(0, sink).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(driver.OpenDevice(0).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(driver.CloseDevice(0).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(driver.DeviceControl(0, IOCTL_NOP, nullptr, 0, nullptr, 0, nullptr).GetCode(),
              MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_FALSE(driver.IsOpen(0));
    EXPECT_EQ(driver.NbrDevices(), 0);
}

class DDrIOKMoDriverLayout : public ::testing::TestWithParam<Layout>
{
protected:
    static uint32_t Word(const std::vector<uint8_t>& bytes, size_t index)
    {
        return DDrIOWire::Load32(bytes.data() + 4 * index);
    }
};

TEST_P(DDrIOKMoDriverLayout, HandsEveryFoundModuleToTheSinkAsPciOrPcie)
{
    TestKmodRig rig(GetParam(), 3);
    EXPECT_EQ(rig.Find().GetCode(), VI_SUCCESS);
    EXPECT_EQ(rig.driver.NbrDevices(), 3);
    ASSERT_EQ(rig.sink.found.size(), 3u);
    const bool single = GetParam() == Layout::SingleNode;
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rig.sink.found[i].driver, &rig.driver);
        EXPECT_EQ(rig.sink.found[i].index, i);
        // The single node names no identity, so its devices all count as PCI.
        const int32_t bus = single || i % 2 == 0 ? DDrIODeviceSink::BusPCI : DDrIODeviceSink::BusPCIe;
        EXPECT_EQ(rig.sink.found[i].busType, bus) << rig.sink.found[i].name;
    }
    rig.sink.answer = DDrStatus(MORVANE_ERROR_OUT_OF_MEMORY);
    EXPECT_EQ(rig.Find().GetCode(), MORVANE_ERROR_OUT_OF_MEMORY) << "the sink's answers are merged";
}

TEST_P(DDrIOKMoDriverLayout, DevicesBeyondThe32RecordedOnesAreStillCreated)
{
    TestKmodRig rig(GetParam(), 40);
    EXPECT_EQ(rig.Find().GetCode(), VI_SUCCESS);
    EXPECT_EQ(rig.sink.found.size(), 40u);
    EXPECT_EQ(rig.driver.NbrDevices(), 40);
    TestKmodDevice& last = rig.OpenDevice(39);
    EXPECT_EQ(last.GetInitState(), 3);
}

TEST_P(DDrIOKMoDriverLayout, TooManyDeclaredDevicesCreateNone)
{
    TestKmodRig rig(GetParam(), 2);
    rig.kernel.DeclareModules(300);
    const DDrStatus status = rig.Find();
    EXPECT_EQ(status.GetCode(), MORVANE_ERROR_TOO_MANY_DEVICES);
    EXPECT_EQ(status.GetSeverity(), 3);
    EXPECT_TRUE(rig.sink.found.empty());
    EXPECT_EQ(rig.driver.NbrDevices(), 0);
    EXPECT_EQ(rig.driver.OpenDevice(0).GetCode(), MORVANE_ERROR_INVALID_HANDLE);
}

TEST_P(DDrIOKMoDriverLayout, AnIndexOpensOnceAndClosesQuietlyWhenNotOpen)
{
    TestKmodRig rig(GetParam(), 2);
    ASSERT_EQ(rig.Find().GetCode(), VI_SUCCESS);
    rig.kernel.ClearJournal();
    EXPECT_EQ(rig.driver.CloseDevice(1).GetCode(), VI_SUCCESS);
    EXPECT_TRUE(rig.kernel.Journal().empty());
    EXPECT_EQ(rig.driver.DeviceControl(1, IOCTL_NOP, nullptr, 0, nullptr, 0, nullptr).GetCode(),
              MORVANE_ERROR_INVALID_HANDLE);

    EXPECT_EQ(rig.driver.OpenDevice(1).GetCode(), VI_SUCCESS);
    EXPECT_TRUE(rig.driver.IsOpen(1));
    EXPECT_EQ(rig.driver.OpenDevice(1).GetCode(), MORVANE_ERROR_DEVICE_ALREADY_OPEN);
    EXPECT_EQ(rig.driver.CloseDevice(1).GetCode(), VI_SUCCESS);
    EXPECT_FALSE(rig.driver.IsOpen(1));
    EXPECT_EQ(rig.driver.OpenDevice(1).GetCode(), VI_SUCCESS) << "open again after closing";

    for (int32_t index : {-1, 2}) {
        EXPECT_EQ(rig.driver.OpenDevice(index).GetCode(), MORVANE_ERROR_INVALID_HANDLE);
        EXPECT_EQ(rig.driver.CloseDevice(index).GetCode(), MORVANE_ERROR_INVALID_HANDLE);
        EXPECT_FALSE(rig.driver.IsOpen(index));
    }
}

// The host program starts other programs (a script, a viewer) while a
// module is open: closed, the module is this process's to open again, and
// no other process may take it, while those programs still run.
TEST_P(DDrIOKMoDriverLayout, AModuleClosedWhileAProgramStartedMeanwhileRunsOpensAgain)
{
    TestKmodRig rig(GetParam(), 2);
    ASSERT_EQ(rig.Find().GetCode(), VI_SUCCESS);
    ASSERT_EQ(rig.driver.OpenDevice(1).GetCode(), VI_SUCCESS);
    rig.kernel.StartProgram();
    EXPECT_EQ(rig.driver.CloseDevice(1).GetCode(), VI_SUCCESS);
    EXPECT_EQ(rig.driver.OpenDevice(1).GetCode(), VI_SUCCESS);
    EXPECT_EQ(rig.driver.DeviceControl(1, IOCTL_NOP, nullptr, 0, nullptr, 0, nullptr).GetCode(), VI_SUCCESS);
    EXPECT_EQ(rig.driver.CloseDevice(1).GetCode(), VI_SUCCESS);
    rig.kernel.EndPrograms();
}

TEST_P(DDrIOKMoDriverLayout, BlockAndDmaReadsOfSeveralSizesReturnTheMemory)
{
    TestKmodRig rig(GetParam(), 2);
    ASSERT_EQ(rig.Find().GetCode(), VI_SUCCESS);
    TestKmodDevice& device = rig.OpenDevice(1);
    pcimodel::PciModule& module = *rig.modules[1];
    std::iota(module.Memory().begin(), module.Memory().end(), 0x100u);
    const uint32_t port = module.GetSetup().dataPortAddress;
    const uint32_t pointer = module.GetSetup().readPointerAddress;
    for (uint32_t code : {IOCTL_READ_FIXED, IOCTL_READ_DMA}) {
        for (uint32_t words : {1u, 5u, 1024u, DDrIOCtl::MaxDmaBytes / 4}) {
            if (code == IOCTL_READ_FIXED && words > 1024) {
                continue;
            }
            module.WriteDirect(pointer, 3);
            const uint32_t in[2] = {port, words};
            std::vector<uint8_t> out(4 * words);
            uint32_t returned = 0;
            const DDrStatus status =
                device.Control(code, in, sizeof in, out.data(), static_cast<uint32_t>(out.size()), &returned);
            ASSERT_EQ(status.GetCode(), VI_SUCCESS) << std::hex << code << " " << words;
            EXPECT_EQ(returned, 4 * words);
            const uint32_t size = static_cast<uint32_t>(module.Memory().size());
            EXPECT_EQ(Word(out, 0), 0x103u);
            EXPECT_EQ(Word(out, words - 1), 0x100u + (3 + words - 1) % size);
        }
    }
    const uint32_t tooLong[2] = {port, DDrIOCtl::MaxDmaBytes / 4 + 1};
    std::vector<uint8_t> out(DDrIOCtl::MaxDmaBytes + 4);
    EXPECT_EQ(
        device.Control(IOCTL_READ_DMA, tooLong, 8, out.data(), static_cast<uint32_t>(out.size()), nullptr)
            .GetCode(),
        MORVANE_ERROR_INVALID_WINDOWS_PARAM);
    const uint32_t outside[2] = {device.GetDirectWindowSize(), 1};
    EXPECT_EQ(device.Control(IOCTL_READ_FIXED, outside, 8, out.data(), 4, nullptr).GetCode(),
              MORVANE_ERROR_INVALID_WINDOWS_PARAM);
    const uint32_t twoWords[2] = {port, 2};
    EXPECT_EQ(device.Control(IOCTL_READ_FIXED, twoWords, 8, out.data(), 4, nullptr).GetCode(),
              MORVANE_ERROR_BUFFER_OVERFLOW);
}

TEST_P(DDrIOKMoDriverLayout, WaitsEndAtTheEventOrReportTheTimeOutInBit15)
{
    TestKmodRig rig(GetParam(), 1);
    ASSERT_EQ(rig.Find().GetCode(), VI_SUCCESS);
    TestKmodDevice& device = rig.OpenDevice(0);
    const uint32_t interruptRegister = 0x300;
    ASSERT_EQ(device.Control(IOCTL_INIT, &interruptRegister, 4, nullptr, 0, nullptr).GetCode(), VI_SUCCESS);

    const int32_t shortTimeOut = 2;
    uint32_t result = 0;
    ASSERT_EQ(device.Control(IOCTL_ACQEND_WAITFOR, &shortTimeOut, 4, &result, 4, nullptr).GetCode(),
              VI_SUCCESS);
    EXPECT_EQ(result & DDrIOCtl::WaitTimeOutBit, DDrIOCtl::WaitTimeOutBit);

    rig.modules[0]->SignalAcquisitionEnd();
    ASSERT_EQ(device.Control(IOCTL_ACQEND_WAITFOR, &shortTimeOut, 4, &result, 4, nullptr).GetCode(),
              VI_SUCCESS);
    EXPECT_EQ(result, pcimodel::PciModule::AcquisitionEndBit);

    const int32_t longTimeOut = 60000;
    std::thread signaller([&rig] { rig.modules[0]->SignalProcessingEnd(); });
    ASSERT_EQ(device.Control(IOCTL_PROCESS_WAITFOR, &longTimeOut, 4, &result, 4, nullptr).GetCode(),
              VI_SUCCESS);
    signaller.join();
    EXPECT_EQ(result & (DDrIOCtl::WaitTimeOutBit | pcimodel::PciModule::ProcessingEndBit),
              pcimodel::PciModule::ProcessingEndBit);
}

TEST_P(DDrIOKMoDriverLayout, InjectedFaultsBecomeTheirStatuses)
{
    TestKmodRig rig(GetParam(), 1);
    ASSERT_EQ(rig.Find().GetCode(), VI_SUCCESS);
    TestKmodDevice& device = rig.OpenDevice(0);
    struct Row
    {
        int error;
        int32_t code;
    };
    for (const Row& row :
         {Row{EIO, MORVANE_ERROR_IO_DEVICE_OFF}, Row{ETIME, MORVANE_ERROR_READ_TIMEOUT},
          Row{ENODEV, MORVANE_ERROR_INVALID_HANDLE}, Row{EINTR, MORVANE_ERROR_INTERRUPTED}}) {
        rig.kernel.InjectFault({IOCTL_INTRPT_STATUS, row.error});
        uint32_t status = 0;
        EXPECT_EQ(device.Control(IOCTL_INTRPT_STATUS, nullptr, 0, &status, 4, nullptr).GetCode(), row.code);
    }
    EXPECT_EQ(device.Control(0x80002998, nullptr, 0, nullptr, 0, nullptr).GetCode(),
              MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(device.Control(IOCTL_NOP, nullptr, 0, nullptr, 0, nullptr).GetCode(), VI_SUCCESS);
}

TEST(DDrIOKMoDriver, AFailedOpenOfADeviceNodeIsReportedAsBusy)
{
    TestKmodRig rig(Layout::PerDeviceNodes, 1);
    ASSERT_EQ(rig.Find().GetCode(), VI_SUCCESS);
    rig.kernel.FailOpen("/dev/morvn0", EACCES);
    EXPECT_EQ(rig.driver.OpenDevice(0).GetCode(), MORVANE_ERROR_DEVICE_ALREADY_OPEN);
    EXPECT_FALSE(rig.driver.IsOpen(0));
}

// Numbers descriptors as the system does, the lowest free one first, and
// frees a number at every close, even one that fails.
class SystemNumberedPort : public TestKmodPort
{
public:
    using TestKmodPort::TestKmodPort;

    int Open(const char* path, int flags) override
    {
        const int descriptor = TestKmodPort::Open(path, flags);
        if (descriptor < 0) {
            return descriptor;
        }
        int number = 3;
        while (m_numbers.count(number) != 0) {
            ++number;
        }
        m_numbers[number] = descriptor;
        return number;
    }
    int Close(int number) override
    {
        const auto found = m_numbers.find(number);
        if (found == m_numbers.end()) {
            errno = EBADF;
            return -1;
        }
        const int descriptor = found->second;
        m_numbers.erase(found);
        return TestKmodPort::Close(descriptor);
    }
    int Ioctl(int number, unsigned long request, void* argument) override
    {
        const auto found = m_numbers.find(number);
        if (found == m_numbers.end()) {
            errno = EBADF;
            return -1;
        }
        return TestKmodPort::Ioctl(found->second, request, argument);
    }

private:
    std::map<int, int> m_numbers;
};

// A close a signal interrupts has released the descriptor all the same, and
// the next open may be given its number: the closed device reaches no other
// device's node, and closing it again closes nothing another holds.
TEST(DDrIOKMoDriver, ACloseThatFailsForgetsTheDescriptorTheSystemReleased)
{
    TestKmodRig rig(Layout::PerDeviceNodes, 2);
    SystemNumberedPort port(rig.kernel);
    Driver driver(port, nullptr);
    TestDeviceSink sink;
    ASSERT_EQ(driver.FindDevices(0, sink).GetCode(), VI_SUCCESS);
    for (uint32_t m = 0; m < 2; ++m) {
        rig.modules[m]->WriteDirect(0x20, 0x100 + m);
    }
    const auto readRegister = [&driver](int32_t index, uint32_t& value) {
        const uint32_t list[] = {1, 1, DDR_READ_DEV_FIXED | 0x20, 1};
        value = 0;
        return driver.DeviceControl(index, IOCTL_READ_WRITE, list, sizeof list, &value, 4, nullptr).GetCode();
    };

    ASSERT_EQ(driver.OpenDevice(0).GetCode(), VI_SUCCESS);
    rig.kernel.FailClose(EINTR);
    EXPECT_EQ(driver.CloseDevice(0).GetCode(), MORVANE_ERROR_INTERRUPTED) << "the failure is reported";
    EXPECT_FALSE(driver.IsOpen(0));
    ASSERT_EQ(driver.OpenDevice(1).GetCode(), VI_SUCCESS) << "given the number the failed close released";

    uint32_t value = 0;
    EXPECT_EQ(readRegister(0, value), MORVANE_ERROR_INVALID_HANDLE);
    EXPECT_NE(value, 0x101u) << "the closed device read the other module";
    EXPECT_EQ(driver.CloseDevice(0).GetCode(), VI_SUCCESS);
    EXPECT_EQ(readRegister(1, value), VI_SUCCESS) << "the other device's descriptor was closed under it";
    EXPECT_EQ(value, 0x101u);
    EXPECT_EQ(driver.OpenDevice(0).GetCode(), VI_SUCCESS) << "opens again";
    EXPECT_EQ(readRegister(0, value), VI_SUCCESS);
    EXPECT_EQ(value, 0x100u);
}

namespace kmo_driver_request_log {

std::vector<std::string> g_lines;

ViInt32 CollectLine(const MvAttrDescStruct*, void*, ViConstString line)
{
    g_lines.emplace_back(line);
    return 0;
}

} // namespace kmo_driver_request_log

// The request log goes to the I/O-control category of the driver log; the
// driver asks its log sink first so that nothing is formatted while it is off.
TEST_P(DDrIOKMoDriverLayout, RequestsAreLoggedUnderTheDeviceIndexWhenTheLogIsOn)
{
    using kmo_driver_request_log::g_lines;
    ASSERT_EQ(DDrIOInterface::Delete(false).GetCode(), VI_SUCCESS);
    DDrIOInterface* io = DDrIOInterface::Get();
    ASSERT_EQ(io->SetAttrLong(0, "logMvDrv4FileEnabled", 0, false).GetCode(), VI_SUCCESS);
    ASSERT_EQ(io->SetAttrLong(0, "logMvDrv4StdOutEnabled", 0, false).GetCode(), VI_SUCCESS);
    ASSERT_EQ(io->SetAttrLong(0, "logMvDrv4CallBackEnabled", 1, false).GetCode(), VI_SUCCESS);
    ASSERT_EQ(io->SetAttrLong(0, "logIOControlEnabled", 1, false).GetCode(), VI_SUCCESS);
    ASSERT_EQ(
        io->SetAttrCallBackString(0, "logMvDrv4File", kmo_driver_request_log::CollectLine, nullptr).GetCode(),
        VI_SUCCESS);

    TestKmodRig rig(GetParam(), 2);
    ASSERT_EQ(rig.Find().GetCode(), VI_SUCCESS);
    TestKmodDevice& device = rig.OpenDevice(1);
    g_lines.clear();
    device.Control(IOCTL_NOP, nullptr, 0, nullptr, 0, nullptr);
    EXPECT_TRUE(g_lines.empty());

    rig.log.enabled = true;
    const uint32_t list[] = {1, 1, DDR_READ_DEV_FIXED | 0x20, 1};
    uint32_t result = 0;
    rig.modules[1]->WriteDirect(0x20, 0x77);
    device.Control(IOCTL_READ_WRITE, list, sizeof list, &result, 4, nullptr);
    ASSERT_EQ(g_lines.size(), 2u);
    EXPECT_NE(g_lines[0].find("0x1"), std::string::npos) << g_lines[0];
    EXPECT_TRUE(g_lines[0].ends_with("IOCTL_READ_WRITE\n")) << g_lines[0];
    EXPECT_TRUE(g_lines[1].ends_with("  DDR_READ_DEV_FIXED 0x77 <= 0x0020[1]\n")) << g_lines[1];

    // A list the kernel ends part-way shows only the words it stored: the
    // rest of the output is still the caller's.
    g_lines.clear();
    rig.kernel.InjectFault({IOCTL_READ_WRITE, EIO, 0, 1, 1});
    const uint32_t pair[] = {2, 2, DDR_READ_DEV_FIXED | 0x20, 1, DDR_READ_DEV_FIXED | 0x24, 1};
    uint32_t results[2] = {0x5A5A, 0x5A5A};
    uint32_t returned = 0;
    EXPECT_EQ(
        device.Control(IOCTL_READ_WRITE, pair, sizeof pair, results, sizeof results, &returned).GetCode(),
        MORVANE_ERROR_IO_DEVICE_OFF);
    EXPECT_EQ(returned, 4u);
    ASSERT_EQ(g_lines.size(), 3u);
    EXPECT_TRUE(g_lines[1].ends_with("  DDR_READ_DEV_FIXED 0x77 <= 0x0020[1]\n")) << g_lines[1];
    EXPECT_TRUE(g_lines[2].ends_with("  DDR_READ_DEV_FIXED <= 0x0024[1]\n")) << g_lines[2];
    g_lines.clear();
    ASSERT_EQ(DDrIOInterface::Delete(false).GetCode(), VI_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, DDrIOKMoDriverLayout,
                         ::testing::Values(Layout::SingleNode, Layout::PerDeviceNodes));
