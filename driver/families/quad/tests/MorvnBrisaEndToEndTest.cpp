#include "DDrAlmaNode.h"
#include "DDrIOInterface.h"
#include "DDrModelList.h"
#include "KernelModule.h"
#include "MvDrvA0Devices.h"
#include "MvDrvA0Eeprom.h"
#include "MvDrvGeneric.h"
#include "MvDrvLibrary.h"
#include "MvDrvSafetyLock.h"
#include "MvStatusCodes.h"
#include "TRcDescBrisa.h"
#include "TestKmodPort.h"
#include "TestKmodRig.h"
#include "TestModuleImage.h"
#include "TestVmeRig.h"
#include "TestWaitClock.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace brisa_end_to_end_test {

// Two Brisa modules behind the kernel module's stand-in, their EEPROMs
// holding the images of an R3659E663 and an R3629E, found and described
// through the service functions.
class MorvnBrisaEndToEndTest : public testing::Test
{
protected:
    void SetUp() override
    {
        MvDrvLibrary::Register();
        ASSERT_EQ(DDrIOInterface::Delete(false).GetCode(), 0);
        Store(1, TRcDescBrisa::ModelR3659E663, 4, {26, 70, 89});
        Store(3, TRcDescBrisa::ModelR3629E, 5, {26});
        kernel.AddModule(modules[0]);
        kernel.AddModule(modules[1]);
        UsePorts();
    }
    void TearDown() override
    {
        DDrIOInterface::Delete(false);
        DDrAlmaNode::SetProcessPort(nullptr);
    }
    void UsePorts()
    {
        DDrIOInterface::Get()->SetVmeBridgePort(vme.port);
        DDrIOInterface::Get()->SetKernelModulePort(kernelPort);
    }
    void Store(size_t index, uint32_t modelId, int32_t serial, std::initializer_list<uint32_t> options)
    {
        TRcDescBrisa desc(MvIface{}, MvDevTypeDigitizer);
        desc.BuildConfiguration("C06", serial, 0, DDrModelList::GetModel(modelId), nullptr, nullptr);
        for (const uint32_t option : options) {
            desc.AddOption(DDrModelList::GetOption(option));
        }
        TestModuleImage::Image image{};
        desc.CodeIntoRaw(image.data());
        modules.push_back(TestKmodRig::MakeModule(index));
        TestModuleImage::Store(*modules.back(), image);
    }
    std::string Info(int32_t device, int32_t type)
    {
        char text[2000] = {};
        EXPECT_EQ(MorvnA0_deviceGetInfo(device, type, 0, text, sizeof text), VI_SUCCESS);
        return text;
    }

    const TestWaitClock clock;
    TestVmeRig vme{{}};
    kmod::KernelModule kernel{kmod::KernelModule::Layout::SingleNode};
    TestKmodPort kernelPort{kernel};
    std::vector<std::shared_ptr<pcimodel::PciModule>> modules;
};

TEST_F(MorvnBrisaEndToEndTest, ASearchFindsBothModulesAndDescribesThemAsBrisaBoards)
{
    for (int32_t round = 0; round < 2; ++round) {
        ViInt32 count = 0;
        ASSERT_EQ(MorvnA0_findDevices(0, &count), VI_SUCCESS);
        ASSERT_EQ(count, 2);
        const std::string first = Info(0, 7);
        EXPECT_EQ(first.rfind("FeType  0x13 NbrChannels   2   DgType 0x0a     DxType 0x02  DxFactor 0x08\n"
                              "NbrBits 08   NbrADCsPerCh  2   NbrSamplesPerCh 8192\n"
                              "TbType  0x0b TrType 0x03       Eeprom 'D04'\n"
                              "Options: M256M, Avg, PeakTDC",
                              0),
                  0u)
            << first;
        EXPECT_NE(Info(1, 7).find("Options: M256M"), std::string::npos);
        EXPECT_EQ(Info(1, 7).find("Avg"), std::string::npos);
        ASSERT_EQ(MorvnA0_deviceCloseAll(), 0);
        UsePorts();
    }
}

// An image built by the library and written through it turns the second
// module into an R3659E663 that the next search finds and reads back.
TEST_F(MorvnBrisaEndToEndTest, AnImageBuiltAndWrittenThroughTheLibraryIsFoundAfterANewSearch)
{
    ViInt32 count = 0;
    ASSERT_EQ(MorvnA0_findDevices(0, &count), VI_SUCCESS);
    ASSERT_EQ(count, 2);
    ViInt32 key = 0;
    const auto toggleLock = [&key] {
        Morvn_getVersion(MV_SAFETY_LOCK_DEFAULT_HANDLE, MV_SAFETY_LOCK_DEFAULT_ITEM, &key);
    };
    const ViUInt8 corrections[13] = {};
    std::array<ViInt32, 128> image{};
    ViInt32 serialAddress = 0;
    toggleLock();
    ASSERT_EQ(MorvnA0_eepromBuildEx(TRcDescBrisa::ModelR3659E663, "BQ", 812, 0, "M256M", corrections, nullptr,
                                    image.data(), 512, &serialAddress),
              VI_SUCCESS);
    ASSERT_EQ(MorvnA0_deviceEepromWrite(1, 0, 0, image.data(), 512), VI_SUCCESS);
    ASSERT_EQ(MorvnA0_deviceCloseAll(), 0);
    UsePorts();
    // The device layer made anew engages the lock again; a re-read needs it released.
    toggleLock();

    ASSERT_EQ(MorvnA0_findDevices(0, &count), VI_SUCCESS);
    ASSERT_EQ(count, 2);
    EXPECT_NE(Info(1, 7).find("Options: M256M"), std::string::npos) << Info(1, 7);
    std::array<ViInt32, 128> read{};
    ASSERT_EQ(MorvnA0_deviceEepromRead(1, 0, 1, read.data(), 512), VI_SUCCESS);
    ViInt32 model = 0;
    ViInt32 serialNumber = 0;
    ViInt32 cpld = 0;
    char serial[8] = {};
    char options[64] = {};
    char tdc[13] = {};
    char version[16] = {};
    ASSERT_EQ(MorvnA0_eepromInterpretEx(read.data(), 512, &model, serial, sizeof serial, &serialNumber, &cpld,
                                        options, sizeof options, tdc, sizeof tdc, nullptr, 0, version,
                                        sizeof version),
              VI_SUCCESS);
    EXPECT_EQ(model, static_cast<ViInt32>(TRcDescBrisa::ModelR3659E663));
    EXPECT_STREQ(serial, "BQ");
    EXPECT_EQ(serialNumber, 812);
    EXPECT_STREQ(options, "M256M");
    EXPECT_STREQ(version, "C06-D04");
}

} // namespace brisa_end_to_end_test
