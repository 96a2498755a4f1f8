#include <gtest/gtest.h>

#include "DDrDeviceSim.h"
#include "DDrIOCtl.h"
#include "DDrIOInterface.h"
#include "DDrModelList.h"
#include "DDrSimOptions.h"
#include "MvStatusCodes.h"
#include "TestNullDevice.h"
#include "UTlIniFile.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>

namespace {

// A module whose server answers every block read in full without touching
// the caller's buffer, so that a read of several gigabytes costs nothing but
// its requests.
class AnsweringDevice : public TestNullDevice
{
public:
    AnsweringDevice() : TestNullDevice(BusPCI) {}

    DDrStatus DeviceIOControl(uint32_t code, const void* in, uint32_t inLength, void*, uint32_t outLength,
                              uint32_t* returned) override
    {
        if ((code == IOCTL_READ_DMA || code == IOCTL_READ_FIXED) && inLength >= 8) {
            uint32_t words = 0;
            std::memcpy(&words, static_cast<const uint8_t*>(in) + 4, sizeof words);
            *returned = 4 * words <= outLength ? 4 * words : 0;
            ++reads;
            return DDrStatus();
        }
        return MORVANE_ERROR_NOT_SUPPORTED;
    }

    uint32_t reads = 0;
};

// A simulated module that answers every read in full, when the output holds
// it, without touching the caller's buffer.
class AnsweringSimulatedDevice : public DDrDeviceSim
{
public:
    AnsweringSimulatedDevice(const DDrModel& model, const UTlIniFile& ini)
        : DDrDeviceSim(DDrIOInterface::Get()->GetLogFile(), model, DDrSimOptions(), ini)
    {}

    uint32_t ReadData(const uint32_t* input, uint32_t inLength, uint32_t*, uint32_t outLength,
                      uint32_t* returned) override
    {
        if (inLength < 8) {
            return WinInvalidParameter;
        }
        ++reads;
        if (outLength / 4 < input[1]) {
            return WinBufferTooSmall;
        }
        *returned = 4 * input[1];
        return WinSuccess;
    }
    uint32_t ReadWriteRegs(const uint32_t*, uint32_t, uint32_t*, uint32_t, uint32_t*) override
    {
        return WinNotSupported;
    }
    uint32_t WaitForAcqEnd(uint32_t) override { return 0; }
    uint32_t WaitForProcEnd(uint32_t) override { return 0; }

    uint32_t reads = 0;
};

// Room for `bytes` that the system gives only where it is written.
class ReservedBuffer
{
public:
    explicit ReservedBuffer(uint64_t bytes)
        : m_bytes(bytes), m_address(mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0))
    {}
    ~ReservedBuffer()
    {
        if (m_address != MAP_FAILED) {
            munmap(m_address, m_bytes);
        }
    }
    ReservedBuffer(const ReservedBuffer&) = delete;
    ReservedBuffer& operator=(const ReservedBuffer&) = delete;

    uint32_t* Words() const { return m_address != MAP_FAILED ? static_cast<uint32_t*>(m_address) : nullptr; }

private:
    uint64_t m_bytes;
    void* m_address;
};

class DDrDeviceTest : public ::testing::Test
{
protected:
    ~DDrDeviceTest() override { DDrIOInterface::Delete(false); }
};

// A module with gigabytes of memory is read in one call: the bytes read are
// counted past 4 GB, where a 32-bit count started again from 0.
TEST_F(DDrDeviceTest, ABlockReadOfMoreThanFourGigabytesCountsEveryByte)
{
    constexpr int32_t Words = 0x40000001;
    constexpr uint64_t Bytes = 4ull * Words;
    const ReservedBuffer buffer(Bytes);
    ASSERT_NE(buffer.Words(), nullptr);
    AnsweringDevice device;
    uint64_t returned = 0;
    EXPECT_EQ(device.Read(buffer.Words(), 0x1000, Words, &returned, 0), VI_SUCCESS);
    EXPECT_EQ(device.reads, (Words + DDrDevice::DefaultDMAChunk - 1) / DDrDevice::DefaultDMAChunk);
    EXPECT_EQ(returned, Bytes);
}

// The request's output length is a 32-bit byte count: a simulated read of
// more than 4 GB cannot go as one request, whose length would start again
// from 0 and refuse the caller's buffer as too small.
TEST_F(DDrDeviceTest, ASimulatedReadOfMoreThanFourGigabytesIsServedWhole)
{
    constexpr int32_t Words = 0x40000001;
    constexpr uint64_t Bytes = 4ull * Words;
    const ReservedBuffer buffer(Bytes);
    ASSERT_NE(buffer.Words(), nullptr);
    const UTlIniFile ini("simboard.ini", nullptr);
    AnsweringSimulatedDevice device(DDrModelList::GetModel(1), ini);
    ASSERT_LE(device.Open().GetSeverity(), 1);
    uint64_t returned = 0;
    EXPECT_EQ(device.Read(buffer.Words(), 0x1000, Words, &returned, 0), VI_SUCCESS);
    EXPECT_EQ(returned, Bytes);
    EXPECT_EQ(device.reads, 2u);
    returned = 0;
    EXPECT_EQ(device.Read(buffer.Words(), 0x1000, 1000, &returned, 0), VI_SUCCESS);
    EXPECT_EQ(returned, 4000u);
    EXPECT_EQ(device.reads, 3u) << "a read that fits one request stays one request";
}

} // namespace
