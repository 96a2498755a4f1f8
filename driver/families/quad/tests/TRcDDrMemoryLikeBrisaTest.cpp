#include "DDr2MemoryTestRig.h"
#include "HW_ListExec.h"
#include "HW_Reg32Bit.h"
#include "MvStatusCodes.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcDDrMemoryLikeBrisa.h"
#include "TRcFpgaFirmwareBrisa.h"
#include "TestCalPayload.h"

#include <cstdlib>
#include <functional>
#include <map>

namespace brisa_ddr2_test {

// Bank A or B of a Brisa board behind the firmware's registers.
class BrisaDDr2Rig : public DDr2MemoryTestRig
{
protected:
    explicit BrisaDDr2Rig(DDrDevice::BusType bus = DDrDevice::BusPCI,
                          TRcDDrMemoryA::ControllerPosition position = TRcDDrMemoryA::PositionAB)
        : DDr2MemoryTestRig(bus), firmware(&device.GetControl(), 3, 0),
          memory(parts, calParts, attributes, &device.GetControl(), &firmware, position)
    {
        const bool bankA = position == TRcDDrMemoryA::PositionAB;
        const std::pair<TRcFpgaFirmwareBrisa::Register, pcimodel::Ddr2Controller::Role> roles[] = {
            {bankA ? TRcFpgaFirmwareBrisa::DDrCtrlA : TRcFpgaFirmwareBrisa::DDrCtrlB,
             pcimodel::Ddr2Controller::Control},
            {bankA ? TRcFpgaFirmwareBrisa::DDrStatusA : TRcFpgaFirmwareBrisa::DDrStatusB,
             pcimodel::Ddr2Controller::Status},
            {bankA ? TRcFpgaFirmwareBrisa::DDrMemCfgA : TRcFpgaFirmwareBrisa::DDrMemCfgB,
             pcimodel::Ddr2Controller::Configuration},
            {bankA ? TRcFpgaFirmwareBrisa::DDrErrCountA : TRcFpgaFirmwareBrisa::DDrErrCountB,
             pcimodel::Ddr2Controller::ErrorCount}};
        for (const auto& [reg, role] : roles) {
            places[static_cast<uint32_t>(firmware.GetRegP(reg)->GetAddress())] = role;
        }
        device.written = [this](uint32_t address, uint32_t value) {
            if (const auto role = places.find(address); role != places.end()) {
                controller.Write(role->second, value, device.requests);
            }
        };
        device.answer = [this](uint32_t address) -> std::optional<uint32_t> {
            if (const auto role = places.find(address); role != places.end()) {
                return controller.Read(role->second);
            }
            return std::nullopt;
        };
    }

    GEnMemoryDDR2Caliber Caliber() const { return CaliberOf(memory); }

    std::map<uint32_t, pcimodel::Ddr2Controller::Role> places;
    TRcFpgaFirmwareBrisa firmware;
    TRcDDrMemoryLikeBrisa memory;
};

class BrisaDDr2Simulated : public BrisaDDr2Rig
{
protected:
    BrisaDDr2Simulated() : BrisaDDr2Rig(DDrDevice::BusSimulated) {}
};

class BrisaDDr2BankB : public BrisaDDr2Rig
{
protected:
    BrisaDDr2BankB() : BrisaDDr2Rig(DDrDevice::BusPCI, TRcDDrMemoryA::PositionCD) {}
};

TEST_F(BrisaDDr2Simulated, TheSimulatedSquarePlacesEveryLaneAtSixteen)
{
    EXPECT_EQ(Caliber(), GEnMemoryDDR2Caliber());
    EXPECT_EQ(Calibrate(memory).Get(), TRcCalStatus::CalSucceed) << Log();
    EXPECT_EQ(Caliber(), GEnMemoryDDR2Caliber(16, 16));
    EXPECT_TRUE(HardwareAt(GEnMemoryDDR2Caliber(16, 16)));
    EXPECT_EQ(memory.GetXCalWindow(), 4);
    EXPECT_EQ(memory.GetYCalWindow(), 4);
    EXPECT_EQ(controller.selfTests, 1025);
    EXPECT_TRUE(Logged("DDR2 Bank A\n\tCheck memory configuration\n\tStart scan\n"));
    // Moves of all lanes go out every 150 step words: a new column's 264
    // words in two requests.
    int32_t largest = 0;
    for (const auto& [request, steps] : controller.stepsPerRequest) {
        largest = std::max(largest, steps);
    }
    EXPECT_LT(largest, 150 + 33);
    EXPECT_GE(largest, 150);
}

TEST_F(BrisaDDr2Rig, EachLaneIsCentredInItsZoneAndTheWindowsArePublished)
{
    Delays centres{};
    for (int32_t lane = 0; lane < 8; ++lane) {
        centres[lane] = {static_cast<int8_t>(9 + lane), static_cast<int8_t>(21 - lane)};
    }
    PassAround(centres, 6);
    EXPECT_EQ(Calibrate(memory, false).Get(), TRcCalStatus::CalSucceed) << Log();
    const GEnMemoryDDR2Caliber caliber = Caliber();
    for (int32_t lane = 0; lane < 8; ++lane) {
        EXPECT_EQ(caliber[lane], (GEnMemoryDDR2DelayPerByte{centres[lane].x, centres[lane].y})) << lane;
        EXPECT_EQ(memory.GetXCalWindowOfByte(static_cast<uint32_t>(lane)), 6) << lane;
    }
    int32_t window = 0;
    EXPECT_EQ(attributes.GetAttrLong(0, "ddrMemA_B X CalWindow Byte 7", &window).GetCode(), VI_SUCCESS);
    EXPECT_EQ(window, 6);
    EXPECT_FALSE(controller.locked);
}

// A zone of one row of four cells already counts 1 + 2 + 3 + 4 = 10 and is
// kept; one of seven or less is dropped and the search goes on in the row.
TEST_F(BrisaDDr2Rig, SmallZonesAreDroppedAndTiesGoToTheSmallerPosition)
{
    struct Case
    {
        const char* name;
        std::function<bool(uint32_t, int32_t, int32_t)> pass;
        GEnMemoryDDR2Caliber expected;
    };
    const Case cases[] = {
        {"small zone first",
         [](uint32_t, int32_t x, int32_t y) {
             return (x >= 1 && x <= 2 && y == 3) || (std::abs(x - 15) <= 6 && std::abs(y - 12) <= 6);
         },
         GEnMemoryDDR2Caliber(15, 12)},
        {"four cells in the first row",
         [](uint32_t, int32_t x, int32_t y) { return x == 0 && y >= 20 && y <= 23; },
         GEnMemoryDDR2Caliber(0, 20)},
        {"everything passes", [](uint32_t, int32_t, int32_t) { return true; }, GEnMemoryDDR2Caliber(12, 12)},
    };
    for (const Case& c : cases) {
        controller.pass = c.pass;
        Calibrate(memory, false);
        EXPECT_EQ(Caliber(), c.expected) << c.name << Log();
    }
}

// The mend: only a succeeding calibration replaces the stored set; a dead
// lane or a cancel puts the lanes back on the stored set.
TEST_F(BrisaDDr2Rig, ADeadLaneOrACancelKeepsTheStoredSet)
{
    const GEnMemoryDDR2Caliber stored(5, 9);
    HW_ListExec unused("unused");
    ASSERT_EQ(memory.Reset(unused).GetCode(), VI_SUCCESS);
    ASSERT_EQ(memory.SetCaliber(stored).GetCode(), VI_SUCCESS);
    ExpectStoredCaliberKept(
        memory, stored,
        {{"dead lane", DeadLane(3), TRcCalStatus::CalFailed,
          "FAILED, DDR2 Bank A, Couldn't find valid delay values for byte 3 of DDR2.\n"},
         {"cancel", CancelDuringScan(), TRcCalStatus::CalCancelled, "\tFound caliber: {{0, 0}, {0, 0}"},
         // The step up, the next column in two parts, the delay reset, then
         // the final move.
         {"final move cannot run", FailAfterScan(4), TRcCalStatus::CalFailed,
          "FAILED, DDR2 Bank A, DDR2 final self test returned 0xbffa48a0.\n"}});
}

// A move of all lanes by (20, 20) goes out in two parts of four lanes. A
// part the module refused moves none of its lanes; the lanes of the part
// that went out have moved all the same, and a caliber applied later puts
// every lane on it.
TEST_F(BrisaDDr2Rig, APartOfAMoveThatFailedLeavesTheOtherPartBooked)
{
    HW_ListExec unused("unused");
    for (const uint32_t failing : {0u, 1u}) {
        SCOPED_TRACE(failing);
        ASSERT_EQ(memory.Reset(unused).GetCode(), VI_SUCCESS);
        device.FailRequest(failing, MORVANE_ERROR_IO_WRITE);
        EXPECT_FALSE(memory.Move(20, 20));
        for (uint32_t lane = 0; lane < 8; ++lane) {
            GEnMemoryDDR2DelayPerByte tracked;
            memory.GetByteDelay(lane, &tracked);
            EXPECT_EQ(tracked.x, controller.delays[lane].x) << lane;
            EXPECT_EQ(tracked.y, controller.delays[lane].y) << lane;
        }
        const GEnMemoryDDR2Caliber applied(11, 13);
        EXPECT_EQ(memory.ApplyCaliber(applied).GetCode(), VI_SUCCESS);
        EXPECT_TRUE(HardwareAt(applied));
    }
}

TEST_F(BrisaDDr2Rig, NoLockOrNoControllerFailsWithItsLine)
{
    controller.grantLock = false;
    EXPECT_EQ(Calibrate(memory, false).Get(), TRcCalStatus::CalFailed);
    EXPECT_EQ(Log(), "FAILED, DDR2 Bank A, Failed to obtain local bus access (0xbffa4808).\n");
    EXPECT_EQ(controller.selfTests, 0);
    EXPECT_FALSE(controller.locked);
}

TEST_F(BrisaDDr2BankB, BankBUsesItsOwnRegistersAndAliases)
{
    PassAround(Delays{}, 2);
    int32_t errors = 0;
    int32_t second = 7;
    EXPECT_EQ(memory.TestDDrMemory(1, 1, 1, &errors, &second).GetCode(), VI_SUCCESS);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(second, -4);
    EXPECT_STREQ(memory.GetBankName(), "DDR2 Bank B");
    int32_t value = 0;
    EXPECT_EQ(attributes.GetAttrLong(0, "ddrMemC_D X Shift Byte 1", &value).GetCode(), VI_SUCCESS);
    EXPECT_EQ(memory.TRcCal::GetId(), TRcCal::IdDDrMemory01);
}

TEST_F(BrisaDDr2Rig, ALoadedSetIsAppliedOnceAndSavedAsSixteenBytes)
{
    GEnMemoryDDR2Caliber loaded(3, -2);
    TRcCalBinFileBufferOut out;
    ASSERT_EQ(memory.SetCaliber(loaded).GetCode(), VI_SUCCESS);
    ASSERT_EQ(memory.CalSaveTo(out).GetCode(), VI_SUCCESS);
    EXPECT_EQ(out.GetLength(), 16u);
    TestCalPayload payload;
    ASSERT_EQ(payload.Open(out).GetCode(), VI_SUCCESS);
    ASSERT_EQ(memory.SetCaliber(GEnMemoryDDR2Caliber()).GetCode(), VI_SUCCESS);
    const uint32_t before = device.requests;
    EXPECT_EQ(memory.CalLoadFrom(payload.in).GetCode(), VI_SUCCESS);
    EXPECT_EQ(Caliber(), loaded);
    EXPECT_TRUE(HardwareAt(loaded));
    EXPECT_EQ(device.requests, before + 1);
    EXPECT_EQ(memory.ApplyCaliber(loaded).GetCode(), VI_SUCCESS);
    EXPECT_TRUE(HardwareAt(loaded));
}

} // namespace brisa_ddr2_test
