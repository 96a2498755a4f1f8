#include "DDrLogicDevEEPROM.h"

#include "DeadStreamChild.h"
#include "HW_Control.h"
#include "MvStatusCodes.h"
#include "RegisterRig.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <string>

#include <unistd.h>

namespace {

using Fault = kmod::KernelModule::Fault;

// The rig's module under a device that answers every list with one word less
// than it read, and no error.
class ShortReadsDevice : public HW_DeviceA
{
public:
    explicit ShortReadsDevice(HW_DeviceA& inner) : m_inner(inner) {}

    DDrStatus ReadWrite(const uint32_t* list, uint32_t* results, uint32_t* returnedBytes) override
    {
        const DDrStatus status = m_inner.ReadWrite(list, results, returnedBytes);
        if (*returnedBytes >= 4) {
            *returnedBytes -= 4;
        }
        return status;
    }
    int32_t Write(const uint32_t* buffer, uint32_t address, int32_t words, int32_t flags) override
    {
        return m_inner.Write(buffer, address, words, flags);
    }
    void SleepAWhile(int32_t microseconds) override { m_inner.SleepAWhile(microseconds); }
    int32_t GetInitState() const override { return m_inner.GetInitState(); }
    uint32_t GetDirectWindowSize() const override { return m_inner.GetDirectWindowSize(); }
    bool IsRegLogEnabled() const override { return false; }
    void LogReg(const std::string&) override {}

private:
    HW_DeviceA& m_inner;
};

// The bridge's serial EEPROM of the rig's first module, whose first value
// is the identity word of its descriptor image.
class DDrLogicDevEEPROMTest : public ::testing::Test
{
protected:
    uint32_t EepromValue(uint32_t index)
    {
        return static_cast<uint32_t>(rig.Module().Eeprom().Word(2 * index)) << 16 |
               rig.Module().Eeprom().Word(2 * index + 1);
    }

    RegisterRig rig;
    HW_Control control{*rig.device};
    DDrLogicDevEEPROM eeprom{&control, DDrLogicDevEEPROM::BridgeEeprom};
};

TEST_F(DDrLogicDevEEPROMTest, ValuesAreWrittenAndReadBackThroughTheBridgeLines)
{
    const std::array<int32_t, 3> values{0x12345678, -2, 0};
    ASSERT_EQ(eeprom.PutConf(values.data(), 3), VI_SUCCESS);
    EXPECT_EQ(EepromValue(1), 0xFFFFFFFEu);
    EXPECT_FALSE(rig.Module().Eeprom().IsWriteEnabled());
    std::array<int32_t, 3> back{};
    ASSERT_EQ(eeprom.GetConf(back.data(), 3), VI_SUCCESS);
    EXPECT_EQ(back, values);
}

// A host whose standard output is a pipe nobody reads any more ("| head"
// that has gone) keeps programming when a progress dot is printed: a
// SIGPIPE there would end it with the EEPROM half written.
TEST_F(DDrLogicDevEEPROMTest, ADeadStandardOutputDoesNotStopTheProgrammingHalfWay)
{
    std::array<int32_t, 25> values{};
    for (size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<int32_t>(0x01010101u * (i + 1));
    }
    EXPECT_EQ(DeadStreamChild::Run(
                  STDOUT_FILENO,
                  [&] {
                      if (eeprom.PutConf(values.data(), static_cast<uint32_t>(values.size())) != VI_SUCCESS) {
                          return 1;
                      }
                      for (size_t i = 0; i < values.size(); ++i) {
                          if (EepromValue(static_cast<uint32_t>(i)) != static_cast<uint32_t>(values[i])) {
                              return 2;
                          }
                      }
                      return 0;
                  }),
              "exit code 0");
}

// A read that fails, or returns fewer words than its list reads, is an error:
// the bits the module never sent would otherwise read as 0 and a dead bus
// would give an all-zero image. Values from the failure on are not written.
TEST_F(DDrLogicDevEEPROMTest, AFailedOrShortReadIsReported)
{
    struct Case
    {
        const char* what;
        Fault fault;
        size_t valuesRead;
    };
    // Two lists prepare the lines; then one list reads each value.
    const Case cases[] = {
        {"the first request fails", {IOCTL_READ_WRITE, EIO, 0, 1}, 0},
        {"the second value's list fails", {IOCTL_READ_WRITE, EIO, 3, 1}, 1},
        {"a list stops after some operations", {IOCTL_READ_WRITE, EIO, 2, 1, 40}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.rig.kernel.InjectFault(c.fault);
        std::array<int32_t, 3> values;
        values.fill(0x5A5A5A5A);
        EXPECT_EQ(eeprom.GetConf(values.data(), 3), MORVANE_ERROR_IO_DEVICE_OFF);
        for (size_t i = 0; i < values.size(); ++i) {
            EXPECT_EQ(static_cast<uint32_t>(values[i]), i < c.valuesRead ? EepromValue(i) : 0x5A5A5A5Au) << i;
        }
    }

    ShortReadsDevice shortReads(*rig.device);
    HW_Control shortControl(shortReads);
    DDrLogicDevEEPROM shortEeprom(&shortControl, DDrLogicDevEEPROM::BridgeEeprom);
    int32_t value = 0x5A5A5A5A;
    EXPECT_EQ(shortEeprom.GetConf(&value, 1), MORVANE_ERROR_IO_READ);
    EXPECT_EQ(value, 0x5A5A5A5A);
}

TEST_F(DDrLogicDevEEPROMTest, AFailedWriteIsReportedAndProgrammingIsDisabledAgain)
{
    const uint32_t before = EepromValue(0);
    // Two lists prepare the lines; the next one writes the first half.
    rig.rig.kernel.InjectFault({IOCTL_READ_WRITE, EIO, 2, 1});
    const std::array<int32_t, 2> values{0x11112222, 0x33334444};
    EXPECT_EQ(eeprom.PutConf(values.data(), 2), MORVANE_ERROR_IO_DEVICE_OFF);
    EXPECT_EQ(EepromValue(0), before);
    EXPECT_NE(EepromValue(1), 0x33334444u) << "nothing is written after the failure";
    EXPECT_FALSE(rig.Module().Eeprom().IsWriteEnabled());
}

} // namespace
