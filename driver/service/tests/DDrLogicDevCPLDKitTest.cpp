#include <gtest/gtest.h>

#include "CpldTestRig.h"
#include "DDrCPLDWrapper.h"
#include "DDrDevicePci.h"
#include "DDrIOInterface.h"
#include "DDrLogicDevCPLDFe.h"
#include "DDrLogicDevCPLDMain.h"
#include "DDrLogicDevCPLDProgVme2.h"
#include "DDrServiceHooks.h"
#include "MvStatusCodes.h"
#include "PciModule.h"
#include "SettingHold.h"
#include "UTlFile.h"

#include <fstream>
#include <string>

#include <unistd.h>

namespace {

using pcimodel::JtagTap;

const char* const Program = "SIR 8 TDI(0E);\n"
                            "SIR 8 TDI(01); SDR 8 TDI(06);\n"
                            "SIR 8 TDI(07); SDR 64 TDI(00000000CAFE0000);\n"
                            "SIR 8 TDI(0A); SDR 64 TDI(0) TDO(00000000CAFE0000);\n";

TEST(DDrLogicDevCPLDKitTest, SvfFilesProgramBothCpldKindsThroughAPrivateConvertedFile)
{
    CpldTestRig rig;
    const std::string svf = rig.Write("cpld.svf", Program);
    DDrLogicDevCPLDMain main(&rig.control);
    DDrLogicDevCPLDFe frontEnd(&rig.control);
    EXPECT_EQ(main.Program(0, svf, 0).GetCode(), VI_SUCCESS);
    EXPECT_EQ(rig.MainChain().taps[0].Row(6), 0xCAFE0000u);
    EXPECT_EQ(frontEnd.Program(4, svf, 0).GetCode(), VI_SUCCESS);
    EXPECT_EQ(rig.FrontEndChain(4).taps[0].Row(6), 0xCAFE0000u);
    EXPECT_EQ(frontEnd.Program(0, svf, 0).GetCode(), MORVANE_ERROR_PARAM_STRING_INVALID);
    // Nothing was written beside the SVF file, and the binding is free.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(rig.folder), {}), 1);
    EXPECT_EQ(BoundPlayer(), nullptr);

    const std::string failing =
        rig.Write("verify.svf", "SIR 8 TDI(0A); SDR 64 TDI(0) TDO(00000000CAFE0001);");
    EXPECT_EQ(main.Program(0, failing, 0).GetCode(), MORVANE_ERROR_VM_VERIFICATION);
    EXPECT_EQ(main.Program(0, rig.Write("bad.svf", "PIO (HL);"), 0).GetCode(), MORVANE_ERROR_VM_FILE_INVALID);
    // A name longer than 499 characters reaches the kit whole.
    const std::string longName =
        std::string(240, 'a') + "/" + std::string(240, 'b') + "/" + std::string(40, 'c');
    std::filesystem::create_directories(rig.folder / longName);
    const std::string deep = rig.Write(longName + "/deep.svf", Program);
    ASSERT_GT(deep.size(), 499u);
    EXPECT_EQ(main.Program(0, deep, 0).GetCode(), VI_SUCCESS);
    std::filesystem::remove(deep);
    EXPECT_TRUE(std::filesystem::is_empty(rig.folder / longName));
}

// An SVF file as the chip makers' tools write it starts by releasing TRST,
// which the front-end register carries in its top bit beside the select.
TEST(DDrLogicDevCPLDKitTest, AFrontEndSvfThatReleasesTrstProgramsItsCpld)
{
    CpldTestRig rig;
    const std::string svf = rig.Write("trst.svf", std::string("TRST OFF;\n") + Program);
    DDrLogicDevCPLDFe frontEnd(&rig.control);
    EXPECT_EQ(frontEnd.Program(4, svf, 0).GetCode(), VI_SUCCESS);
    EXPECT_EQ(rig.FrontEndChain(4).taps[0].Row(6), 0xCAFE0000u);
}

TEST(DDrLogicDevCPLDKitTest, OnlyOneKitPlayRunsAtATime)
{
    CpldTestRig rig;
    DDrLogicDevCPLDMain main(&rig.control);
    DDrLogicDevCPLDFe frontEnd(&rig.control);
    DDrLogicDevCPLDProgVme2 holder(&main);
    ASSERT_TRUE(OpenWrapper(&holder));
    EXPECT_FALSE(OpenWrapper(&holder));
    EXPECT_EQ(main.Program(0, rig.Write("cpld.svf", Program), 0).GetCode(), MORVANE_ERROR_ALREADY_OPEN);
    CloseWrapper(&holder);
    // A play that fails to open its port leaves the binding free.
    UTlFile file(true);
    const std::string converted = rig.Write("any.vme", "x");
    ASSERT_TRUE(file.fopen(converted, "rb"));
    EXPECT_EQ(DDrLogicDevCPLDProgVme2(&frontEnd).Program(12, file).GetCode(),
              MORVANE_ERROR_PARAM_STRING_INVALID);
    EXPECT_EQ(BoundPlayer(), nullptr);
    EXPECT_EQ(DDrLogicDevCPLDProgVme2(&main).Program(0, file).GetCode(), MORVANE_ERROR_VM_FILE_VERSION);
    file.fclose();
}

TEST(DDrLogicDevCPLDKitTest, TheDeviceProgramsItsMainCpldThroughTheInstalledHook)
{
    const SettingHold noMaker(&DDrDevice::InstallMainCPLDMaker, nullptr);
    TestKmodRig rig(kmod::KernelModule::Layout::PerDeviceNodes, 1);
    ASSERT_EQ(rig.Find().GetCode(), VI_SUCCESS);
    DDrDevicePci pci(&rig.driver, 0, rig.sink.found[0].name, DDrIOInterface::Get()->GetLogFile());
    pci.SetNoSleep(true);
    ASSERT_EQ(pci.Open().GetCode(), VI_SUCCESS);
    // Named by the process: two test runs at once (two clones, or the
    // checked and the thread-checked build) would otherwise share the file,
    // and one run's removal fail the other's second play.
    const std::filesystem::path svf =
        std::filesystem::temp_directory_path() / ("hook_main_cpld_" + std::to_string(::getpid()) + ".svf");
    {
        std::ofstream(svf) << Program;
    }
    EXPECT_EQ(pci.ProgramMainCPLD(svf.c_str(), 0).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    DDrServiceHooks::Install();
    EXPECT_EQ(pci.ProgramMainCPLD(svf.c_str(), 0).GetCode(), VI_SUCCESS);
    EXPECT_EQ(rig.modules[0]->MainJtag().taps[0].Row(6), 0xCAFE0000u);
    EXPECT_EQ(pci.ProgramMainCPLD(nullptr, 0).GetCode(), MORVANE_ERROR_FILE_NOT_FOUND);
    // The bridge was reset after the play.
    uint32_t bridge = 0;
    rig.modules[0]->ReadControl(0x6C, bridge);
    EXPECT_EQ(bridge & ~pcimodel::PciModule::EepromDataOutBit, 0x0001767Eu);
    std::filesystem::remove(svf);
}

} // namespace
