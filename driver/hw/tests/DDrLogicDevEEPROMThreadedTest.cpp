#include "DDrLogicDevEEPROM.h"

#include "HW_Control.h"
#include "MvStatusCodes.h"
#include "RegisterRig.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>

namespace {

// Two modules' descriptor EEPROMs rewritten at once, each from its own
// thread under its own device, as a service program may do: the progress
// dots they share must not be a data race.
TEST(DDrLogicDevEEPROMThreadedTest, TwoModulesAreWrittenAtOnce)
{
    RegisterRig rig;
    HW_Control first{*rig.device};
    HW_Control second{rig.rig.OpenDevice(1)};
    DDrLogicDevEEPROM firstEeprom{&first, DDrLogicDevEEPROM::BridgeEeprom};
    DDrLogicDevEEPROM secondEeprom{&second, DDrLogicDevEEPROM::BridgeEeprom};
    std::array<int32_t, 24> firstValues{};
    std::array<int32_t, 24> secondValues{};
    for (size_t i = 0; i < firstValues.size(); ++i) {
        firstValues[i] = static_cast<int32_t>(0x01010101u * static_cast<uint32_t>(i));
        secondValues[i] = static_cast<int32_t>(~(0x01010101u * static_cast<uint32_t>(i)));
    }
    int32_t firstCode = -1;
    int32_t secondCode = -1;
    std::thread other([&] { secondCode = secondEeprom.PutConf(secondValues.data(), secondValues.size()); });
    firstCode = firstEeprom.PutConf(firstValues.data(), firstValues.size());
    other.join();
    EXPECT_EQ(firstCode, VI_SUCCESS);
    EXPECT_EQ(secondCode, VI_SUCCESS);
    std::array<int32_t, 24> back{};
    ASSERT_EQ(firstEeprom.GetConf(back.data(), back.size()), VI_SUCCESS);
    EXPECT_EQ(back, firstValues);
    ASSERT_EQ(secondEeprom.GetConf(back.data(), back.size()), VI_SUCCESS);
    EXPECT_EQ(back, secondValues);
}

} // namespace
