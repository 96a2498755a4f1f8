#include "DDrLogicDevFPGAWithDDr.h"
#include "DDrLogicDevFpgaGltComm.h"
#include "DDrPartList.h"
#include "HW_Reg32Bit.h"
#include "MvStatusCodes.h"
#include "TRcCalPartList.h"
#include "TestPartsDesc.h"
#include "TestTempFolder.h"
#include "TestTraceDevice.h"
#include "UTlAttrList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ddr_device_test {

// A bit stream the load accepts: 1000 bytes that begin with the sync run.
std::string BitFile(const TestTempFolder& folder)
{
    std::vector<uint8_t> stream(1000, 0x12);
    std::fill(stream.begin(), stream.begin() + 4, 0xFF);
    return folder.Write("ddr.bit", stream);
}

class DDrMemoryDeviceRig : public ::testing::Test
{
protected:
    TestTempFolder folder;
    TestPartsDesc desc;
    DDrPartList parts;
    TRcCalPartList calParts;
    UTlAttrList attributes{1};
};

TEST_F(DDrMemoryDeviceRig, TheFpgaWithDDrMemoryChecksItAfterEveryLoad)
{
    TestTraceDevice device;
    DDrLogicDevFPGAWithDDr fpga(parts, calParts, attributes, &device.GetControl(), 2, MvFPGATypeXC2VP70, 1,
                                0);
    const std::string path = BitFile(folder);
    device.Script(0xC20, {DDrLogicDevFpgaA::DoneBit});
    auto userReg = [&](int32_t number) {
        return static_cast<uint32_t>(fpga.GetFirmwareP()->GetUserRegP(number)->GetAddress());
    };
    device.Script(userReg(44), {1});
    device.Script(userReg(52), {1});
    device.Script(userReg(6), {1u << 17});
    EXPECT_EQ(fpga.Program(path.c_str(), 0).GetCode(), VI_SUCCESS);
    EXPECT_EQ(fpga.GetDDrMemory().GetSelfCheckStatus(), TRcDDrMemoryA::SelfCheckSuccess);
    EXPECT_EQ(calParts.Get(TRcCal::IdDDrMemory00), static_cast<TRcCal*>(&fpga.GetDDrMemory()));

    device.Script(userReg(52), {0});
    EXPECT_EQ(fpga.Program(path.c_str(), 0).GetCode(), MORVANE_WARN_SELFCHECK_MEMORY);
    EXPECT_EQ(fpga.GetDDrMemory().GetSelfCheckStatus(), TRcDDrMemoryA::SelfCheckFailed);
    int32_t errorsA = 0;
    EXPECT_EQ(fpga.TestDDrMemory(0, 3, 4, &errorsA, nullptr).GetCode(), VI_SUCCESS);
    EXPECT_EQ(fpga.GetDDrMemory().GetX(), 3);
}

TEST_F(DDrMemoryDeviceRig, TheCommunicationFpgaHandsCalibersToItsTwoControllers)
{
    TestTraceDevice device(DDrDevice::BusSimulated);
    DDrLogicDevFpgaGltComm comm(parts, calParts, desc, attributes, &device.GetControl(), MvFPGATypeXC4VSX55,
                                0);
    EXPECT_EQ(comm.GetMemoryA().GetPosition(), TRcDDrMemoryA::PositionAB);
    EXPECT_EQ(comm.GetMemoryB().GetPosition(), TRcDDrMemoryA::PositionCD);
    EXPECT_EQ(comm.Program(BitFile(folder).c_str(), 0).GetSeverity(), 0);

    // Without a map each controller applies the delays it keeps.
    EXPECT_EQ(comm.ConfigureDDr2(nullptr).GetCode(), VI_SUCCESS);
    EXPECT_EQ(comm.GetMemoryA().GetX(), 4);
    EXPECT_EQ(comm.GetMemoryB().GetY(), 6);

    GEnCaliber::DDR2Calibers calibers{{1, GEnMemoryDDR2Caliber(9, 2)}};
    EXPECT_EQ(comm.ConfigureDDr2(&calibers).GetCode(), VI_SUCCESS);
    EXPECT_EQ(comm.GetMemoryA().GetX(), 4);
    EXPECT_EQ(comm.GetMemoryB().GetX(), 9);

    EXPECT_EQ(comm.SetCaliber({{0, GEnMemoryDDR2Caliber(1, 3)}}).GetCode(), VI_SUCCESS);
    GEnCaliber::DDR2Calibers kept{{0, GEnMemoryDDR2Caliber()}, {5, GEnMemoryDDR2Caliber(7, 7)}};
    comm.GetDDr2Caliber(kept);
    EXPECT_EQ(kept.at(0), GEnMemoryDDR2Caliber(1, 3));
    EXPECT_EQ(kept.at(1), GEnMemoryDDR2Caliber(9, 2));
    EXPECT_EQ(kept.at(5), GEnMemoryDDR2Caliber(7, 7));

    // Only the controllers asked for are tested.
    int32_t resultB = 99;
    EXPECT_EQ(comm.TestDDrMemory(0, 12, 13, nullptr, &resultB).GetCode(), VI_SUCCESS);
    EXPECT_EQ(resultB, 0);
    EXPECT_EQ(comm.GetMemoryB().GetX(), 12);
    EXPECT_EQ(comm.GetMemoryA().GetX(), 1);
}

} // namespace ddr_device_test
