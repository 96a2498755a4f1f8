#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "MorvnFailingSimFixture.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Service.h"
#include "MvStatusCodes.h"
#include "TRcSimBoardKXxxx.h"

namespace morvn_link_rate_device_failure_test {

// The one-command request that writes the serial link's PLL reference.
std::vector<uint32_t> ReferenceWrite(uint32_t value)
{
    return {1, 0, 0xB30, value};
}

// Whether a request the module served wrote the reference, alone or among
// other commands.
bool Wrote(uint32_t value)
{
    for (const std::vector<uint32_t>& made : TestFailingDeviceRequests::requests) {
        for (size_t i = 2; i + 1 < made.size(); i += 2) {
            if (made[i] == 0xB30 && made[i + 1] == value) {
                return true;
            }
        }
    }
    return false;
}

// The reference the module holds from the requests it served: the last one
// written, none when none was.
std::optional<uint32_t> HeldReference()
{
    std::optional<uint32_t> held;
    for (const std::vector<uint32_t>& made : TestFailingDeviceRequests::requests) {
        for (size_t i = 2; i + 1 < made.size(); i += 2) {
            if (made[i] == 0xB30) {
                held = made[i + 1];
            }
        }
    }
    return held;
}

bool Made(const std::vector<uint32_t>& request)
{
    for (const std::vector<uint32_t>& made : TestFailingDeviceRequests::requests) {
        if (made == request) {
            return true;
        }
    }
    return false;
}

class MorvnLinkRateDeviceFailure : public MorvnFailingSimFixture<TRcSimBoardKXxxx>
{
protected:
    void SetUp() override
    {
        Enter(DDrDeviceSim::OtherFamilies, {"FRT3066_FRT1066_FRT9566FPGA1", "FRT3066_FRT1066_FRT9566FPGA2",
                                            "FRT3066_FRT1066_FRT9566FPGA3"});
    }
};

// The rate is the setup's as soon as it is set, while the module holds the
// reference last written: a write the module refused must go out again,
// or a retry of the same rate answers success over a link whose PLL
// reference never changed.
TEST_F(MorvnLinkRateDeviceFailure, ARateWhoseReferenceTheModuleRefusedIsWrittenByTheNextUpdate)
{
    ViSession handle = 0;
    // Without the kernel module the search finds no access: the simulated
    // module opens all the same.
    const ViStatus open =
        Morvn_InitWithOptions("PCI::FRT3066", 0, 0, "simulate=1,CalSim=1,Cal=0,NoSleep=1", &handle);
    ASSERT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) << std::hex << open;
    ViInt32 rate = -1;
    ASSERT_EQ(Morvn_getAttributeLong(handle, 0, "odlTxBitRate", &rate), VI_SUCCESS);
    ASSERT_EQ(rate, 6);
    TestFailingDeviceRequests::requests.clear();
    ASSERT_EQ(Morvn_setAttributeLong(handle, 0, "odlTxBitRate", 0), VI_SUCCESS);
    ASSERT_TRUE(Made(ReferenceWrite(0))) << "the reference off was never written";

    // The refused write is kept first, then every request made after it.
    TestFailingDeviceRequests::requestCounted = ReferenceWrite(0x82200000);
    TestFailingDeviceRequests::requestsToFail = 1;
    EXPECT_EQ(Morvn_setAttributeLong(handle, 0, "odlTxBitRate", 6), MORVANE_ERROR_IO_DEVICE_OFF);
    ASSERT_EQ(TestFailingDeviceRequests::requestsToFail, 0) << "the reference was never written";
    TestFailingDeviceRequests::requestCounted.clear();
    EXPECT_EQ(Morvn_setAttributeLong(handle, 0, "odlTxBitRate", 6), VI_SUCCESS);
    ASSERT_FALSE(TestFailingDeviceRequests::requests.empty());
    TestFailingDeviceRequests::requests.erase(TestFailingDeviceRequests::requests.begin());
    EXPECT_TRUE(Made(ReferenceWrite(0x82200000))) << "the refused reference was not written again";

    // Once the module took it, an update of the same rate writes nothing.
    TestFailingDeviceRequests::requests.clear();
    EXPECT_EQ(Morvn_setAttributeLong(handle, 0, "odlTxBitRate", 6), VI_SUCCESS);
    EXPECT_FALSE(Made(ReferenceWrite(0x82200000)));
}

// A resumed or reset module starts its link's PLL on the reference of its
// initialisation, whatever rate the setup holds: the setup's rate is
// written again by the next update at the latest, or the link stays on a
// reference nobody asked for.
TEST_F(MorvnLinkRateDeviceFailure, AResumedOrResetModuleTakesTheSetupsRateAgain)
{
    ViSession handle = 0;
    const ViStatus open =
        Morvn_InitWithOptions("PCI::FRT3066", 0, 0, "simulate=1,CalSim=1,Cal=0,NoSleep=1", &handle);
    ASSERT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) << std::hex << open;
    ASSERT_EQ(Morvn_setAttributeLong(handle, 0, "odlTxBitRate", 0), VI_SUCCESS);
    for (const char* what : {"resume", "reset"}) {
        SCOPED_TRACE(what);
        TestFailingDeviceRequests::requests.clear();
        if (std::string(what) == "resume") {
            ASSERT_EQ(Morvn_suspendControl(handle), VI_SUCCESS);
            ASSERT_EQ(Morvn_resumeControl(handle), VI_SUCCESS);
        } else {
            ASSERT_EQ(Morvn_reset(handle), VI_SUCCESS);
        }
        ASSERT_TRUE(Wrote(0x82200000)) << "the initialisation left the reference as it was";
        EXPECT_EQ(Morvn_setAttributeLong(handle, 0, "odlTxBitRate", 0), VI_SUCCESS);
        EXPECT_EQ(HeldReference(), std::optional<uint32_t>(0)) << "the setup's rate was not written again";
    }
}

// A module switched on again, or resumed, is initialised again, and its
// initialisation puts the link's PLL on its default reference, whatever
// rate the setup holds: the power-up or the resume writes the setup's rate
// again, so the acquisition after it, and a later update of the same rate,
// find the link as the setup says.
TEST_F(MorvnLinkRateDeviceFailure, APoweredUpModuleHoldsTheSetupsRateAgain)
{
    using Power = std::function<ViStatus(ViSession, bool)>;
    const std::pair<const char*, Power> cycles[] = {
        {"Morvn_powerInstr", [](ViSession h, bool on) { return Morvn_powerInstr(h, on ? 1 : 0, 0); }},
        {"Morvn_restoreAfterPowerOff",
         [](ViSession h, bool on) { return Morvn_restoreAfterPowerOff(h, on ? 1 : 0); }},
        {"MorvnD1_restoreAfterPowerOff",
         [](ViSession h, bool on) { return MorvnD1_restoreAfterPowerOff(h, on ? 1 : 0); }},
        {"Morvn_resumeControl",
         [](ViSession h, bool on) { return on ? Morvn_resumeControl(h) : Morvn_suspendControl(h); }},
        {"Morvn_powerSystem", [](ViSession, bool on) { return Morvn_powerSystem(on ? 1 : 0, 0); }},
    };
    ViSession handle = 0;
    const ViStatus open =
        Morvn_InitWithOptions("PCI::FRT3066", 0, 0, "simulate=1,CalSim=1,Cal=0,NoSleep=1", &handle);
    ASSERT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) << std::hex << open;
    ASSERT_EQ(Morvn_setAttributeLong(handle, 0, "odlTxBitRate", 0), VI_SUCCESS);
    for (const auto& [name, power] : cycles) {
        SCOPED_TRACE(name);
        TestFailingDeviceRequests::requests.clear();
        ASSERT_EQ(power(handle, false), VI_SUCCESS);
        ASSERT_EQ(power(handle, true), VI_SUCCESS);
        ASSERT_TRUE(Wrote(0x82200000)) << "the initialisation left the reference as it was";
        ASSERT_EQ(MorvnD1_acquire(handle), VI_SUCCESS);
        ASSERT_EQ(MorvnD1_waitForEndOfAcquisition(handle, 1000), VI_SUCCESS);
        EXPECT_EQ(HeldReference(), std::optional<uint32_t>(0)) << "the acquisition ran with the PLL on";
        EXPECT_EQ(Morvn_setAttributeLong(handle, 0, "odlTxBitRate", 0), VI_SUCCESS);
        EXPECT_EQ(HeldReference(), std::optional<uint32_t>(0));
    }
}

// The digitizer's own attribute function runs no update after its store,
// and neither does anything else before an acquisition: a rate whose write
// the module refused there, or in the update that lifts "disableUpdate",
// answers the refusal while the setup holds it, and must still be the
// link's when the next acquisition runs, or the acquisition runs over a
// PLL reference the setup no longer names.
TEST_F(MorvnLinkRateDeviceFailure, ARateRefusedWithoutALaterUpdateIsWrittenBeforeTheNextAcquisition)
{
    using Store = std::function<ViStatus(ViSession)>;
    const std::pair<const char*, Store> stores[] = {
        {"MorvnD1_setAttrLong", [](ViSession h) { return MorvnD1_setAttrLong(h, 0, "odlTxBitRate", 0, 0); }},
        {"Morvn_setAttrOption",
         [](ViSession h) {
             EXPECT_EQ(Morvn_setAttrOption(h, "disableUpdate", 1), VI_SUCCESS);
             EXPECT_EQ(MorvnD1_setAttrLong(h, 0, "odlTxBitRate", 0, 0), VI_SUCCESS);
             return Morvn_setAttrOption(h, "disableUpdate", 0);
         }},
    };
    for (const auto& [name, store] : stores) {
        SCOPED_TRACE(name);
        ViSession handle = 0;
        const ViStatus open =
            Morvn_InitWithOptions("PCI::FRT3066", 0, 0, "simulate=1,CalSim=1,Cal=0,NoSleep=1", &handle);
        ASSERT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) << std::hex << open;
        TestFailingDeviceRequests::requests.clear();
        TestFailingDeviceRequests::requestCounted = ReferenceWrite(0);
        TestFailingDeviceRequests::requestsToFail = 1;
        EXPECT_EQ(store(handle), MORVANE_ERROR_IO_DEVICE_OFF);
        ASSERT_EQ(TestFailingDeviceRequests::requestsToFail, 0) << "the reference was never written";
        TestFailingDeviceRequests::requestCounted.clear();
        ViInt32 rate = -1;
        EXPECT_EQ(Morvn_getAttributeLong(handle, 0, "odlTxBitRate", &rate), VI_SUCCESS);
        EXPECT_EQ(rate, 0);

        // Refused again, the rate starts nothing.
        TestFailingDeviceRequests::requestCounted = ReferenceWrite(0);
        TestFailingDeviceRequests::requestsToFail = 1;
        EXPECT_EQ(MorvnD1_acquire(handle), MORVANE_ERROR_IO_DEVICE_OFF);
        EXPECT_EQ(TestFailingDeviceRequests::requests.size(), 1u) << "more went out than the rate";
        TestFailingDeviceRequests::requestCounted.clear();
        EXPECT_EQ(MorvnD1_waitForEndOfAcquisition(handle, 1000), MORVANE_ERROR_INSTRUMENT_STOPPED);

        ASSERT_EQ(MorvnD1_acquire(handle), VI_SUCCESS);
        ASSERT_EQ(MorvnD1_waitForEndOfAcquisition(handle, 1000), VI_SUCCESS);
        TestFailingDeviceRequests::requests.erase(TestFailingDeviceRequests::requests.begin());
        EXPECT_EQ(HeldReference(), std::optional<uint32_t>(0)) << "the acquisition ran with the PLL on";
        EXPECT_EQ(Morvn_close(handle), VI_SUCCESS);
    }
}

} // namespace morvn_link_rate_device_failure_test
