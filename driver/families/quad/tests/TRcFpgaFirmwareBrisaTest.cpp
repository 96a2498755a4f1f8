#include "BrisaRig.h"
#include "HW_ListExec.h"
#include "HW_Reg32Bit.h"
#include "MvStatusCodes.h"
#include "TRcBoardConfA.h"
#include "TRcDDrMemoryLikeBrisa.h"
#include "TRcSramBrisa.h"

#include <array>

namespace brisa_firmware_test {

class TRcFpgaFirmwareBrisaTest : public BrisaRig
{
};

TEST_F(TRcFpgaFirmwareBrisaTest, RegistersAreNamedAndPlacedByFpga)
{
    const TRcFpgaFirmwareBrisa second(&device.GetControl(), 3, 1);
    EXPECT_EQ(second.GetUserRegP(0)->GetAddress(), 0x9000);
    EXPECT_EQ(second.GetUserRegP(0)->GetName(), "F01-IndData");
    EXPECT_EQ(second.GetUserRegP(4)->GetName(), "F01-R0004");
    EXPECT_EQ(firmware.GetRegP(TRcFpgaFirmwareBrisa::FirmwareVersion)->GetAddress(), 0x8014);
    EXPECT_EQ(firmware.GetRegP(TRcFpgaFirmwareBrisa::SysMonValue7)->GetName(), "F00-SysMonValue7");
    EXPECT_EQ(firmware.GetRegP(TRcFpgaFirmwareBrisa::DDrCtrlB)->GetAddress(), 0x8000 + 0x6A4);
    EXPECT_EQ(firmware.GetRegP(TRcFpgaFirmwareBrisa::DDrErrCountB)->GetAddress(), 0x8000 + 0x6C4);
    EXPECT_EQ(firmware.GetUserRegP(1024), nullptr);
    EXPECT_EQ(firmware.GetUserRegP(-1), nullptr);
    EXPECT_EQ(firmware.GetNbrUserRegs(), 1024);
}

TEST_F(TRcFpgaFirmwareBrisaTest, SupportDependsOnTypeAndVersion)
{
    struct Case
    {
        uint32_t version;
        bool supported;
    };
    const Case cases[] = {
        {Version(21, 1, 19), false}, {Version(21, 1, 20), true}, {Version(21, 2, 0), true},
        {Version(17, 1, 15), false}, {Version(17, 1, 16), true}, {Version(17, 2, 0), true},
        {Version(20, 9, 9), false},  {0xFFFFFFFF, false},
    };
    for (const Case& c : cases) {
        Create(c.version);
        EXPECT_EQ(firmware.IsSupported(), c.supported) << std::hex << c.version;
    }
    BrisaTraceDevice simulated(DDrDevice::BusSimulated);
    TRcFpgaFirmwareBrisa unread(&simulated.GetControl(), 3, 0);
    EXPECT_TRUE(unread.IsSupported());
}

TEST_F(TRcFpgaFirmwareBrisaTest, DdrBanksFollowTheFirmwareTypeAndTheMemoryOption)
{
    struct Case
    {
        uint32_t type;
        bool memory;
        bool failedRead;
        bool bankA;
        bool bankB;
    };
    const Case cases[] = {
        {20, true, false, true, false},  {24, true, false, true, true},    {21, true, false, true, true},
        {17, true, false, false, false}, {24, false, false, false, false}, {24, true, true, false, false},
    };
    for (const Case& c : cases) {
        BrisaTraceDevice board;
        DDrPartList partList;
        TRcCalPartList calList;
        TRcFpgaFirmwareBrisa model(&board.GetControl(), 3, 0);
        TRcDescBrisa descriptor(MvIface{}, MvDevTypeDigitizer);
        if (c.memory) {
            descriptor.AddOption(DDrModelList::GetOption(TRcDescBrisa::OptionM256M));
        }
        board.Script(Address(TRcFpgaFirmwareBrisa::FirmwareVersion, model), {Version(c.type, 1, 0)});
        if (c.failedRead) {
            board.FailRequest(0, MORVANE_ERROR_IO_READ);
        }
        model.CreateComponents(descriptor, partList, calList, attributes);
        EXPECT_NE(model.GetSram(), nullptr);
        EXPECT_EQ(model.GetHasControllerForDdrBank(TRcFpgaFirmwareBrisa::BankA), c.bankA) << c.type;
        EXPECT_EQ(model.GetHasControllerForDdrBank(TRcFpgaFirmwareBrisa::BankB), c.bankB) << c.type;
    }
    EXPECT_EQ(TRcFpgaFirmwareBrisa::NbrDdrControllersInFirmware(Version(25, 0, 0)), 2);
}

TEST_F(TRcFpgaFirmwareBrisaTest, IndirectReadsOfTheDdrBuffersTakeTheBankAroundTheRead)
{
    device.Script(0x8000, {11, 22, 33});
    std::array<uint32_t, 3> words{};
    ASSERT_EQ(
        firmware
            .ReadIndirectBuffer(TRcFpgaFirmwareBrisa::BufferDDrBankA, 0x40, 3, words.data(), nullptr, nullptr)
            .GetCode(),
        VI_SUCCESS);
    EXPECT_EQ(words, (std::array<uint32_t, 3>{11, 22, 33}));
    EXPECT_EQ(device.TakeTrace(),
              (std::vector<std::string>{"W 8680 00000400", "W 8008 000000FF", "W 8004 00000040",
                                        "read 8000 3", "W 8008 00000000", "W 8680 00000800"}));
    firmware.ReadIndirectBuffer(TRcFpgaFirmwareBrisa::BufferDDrBankB, 0, 1, words.data(), nullptr, nullptr);
    EXPECT_EQ(device.TakeTrace().front(), "W 86A4 00000400");
    firmware.ReadIndirectBuffer(3, 0, 1, words.data(), nullptr, nullptr);
    EXPECT_EQ(device.TakeTrace(), (std::vector<std::string>{"W 8008 00000003", "W 8004 00000000",
                                                            "read 8000 1", "W 8008 00000000"}));
}

TEST_F(TRcFpgaFirmwareBrisaTest, LogicDeviceIOGoesToTheUserRegisterAndKeepsDmaForIndDataOnly)
{
    std::array<int32_t, 64> data{};
    ASSERT_EQ(firmware.LogicDeviceIO(0, 64, data.data(), 0, 0, false).GetCode(), VI_SUCCESS);
    ASSERT_EQ(firmware.LogicDeviceIO(1, 64, data.data(), 0, 0, false).GetCode(), VI_SUCCESS);
    EXPECT_EQ(device.readsWithDma, (std::vector<bool>{true, false}));
    EXPECT_EQ(device.TakeTrace(), (std::vector<std::string>{"read 8000 64", "read 8004 64"}));
    for (const int32_t index : {1024, -1, -1024}) {
        EXPECT_EQ(firmware.LogicDeviceIO(index, 1, data.data(), 0, 0, false).GetCode(),
                  MORVANE_ERROR_NOT_SUPPORTED)
            << index;
    }
    EXPECT_TRUE(device.trace.empty());
}

TEST_F(TRcFpgaFirmwareBrisaTest, InitReadsTheVersionAndClearsTheSramOnceItExists)
{
    HW_ListExec list("init");
    firmware.Init(list);
    EXPECT_EQ(list.Size(), 4u);
    AddMemory();
    Create(Version(24, 1, 0));
    HW_ListExec again("init");
    firmware.Init(again);
    EXPECT_EQ(again.Size(), 8u);
    EXPECT_EQ(again.GetSettling().Get(), 17778u);
    HW_ListExec dcm("dcm");
    EXPECT_EQ(firmware.ConfigureDCM(dcm).Get(), 50000u);
    EXPECT_EQ(dcm.Size(), 2u);
}

TEST_F(TRcFpgaFirmwareBrisaTest, TestsOfAbsentBanksAnswerMinusFour)
{
    int32_t resultA = 0;
    int32_t resultB = 0;
    EXPECT_EQ(firmware.TestDDrMemory(0, 1, 1, &resultA, &resultB).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(resultA, -4);
    EXPECT_EQ(resultB, -4);
    EXPECT_EQ(firmware.TestSRAM(0, 0, nullptr, nullptr).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    HW_ListExec list("sram");
    EXPECT_EQ(firmware.ConfigureForReadSRAM(list).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(firmware.ReleaseSRAM(list).GetCode(), VI_SUCCESS);
    EXPECT_EQ(list.Size(), 0u);
}

TEST_F(TRcFpgaFirmwareBrisaTest, RequestAndReleaseWriteBothBanks)
{
    HW_ListExec list("access");
    firmware.RequestDdrAccess(list);
    firmware.ReleaseDdrAccess(list);
    ASSERT_EQ(list.Execute(device).GetCode(), VI_SUCCESS);
    EXPECT_EQ(device.TakeTrace(), (std::vector<std::string>{"W 8680 00000400", "W 86A4 00000400",
                                                            "W 8680 00000800", "W 86A4 00000800"}));
}

} // namespace brisa_firmware_test
