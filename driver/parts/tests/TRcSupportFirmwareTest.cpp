#include <gtest/gtest.h>

#include "DDrLogicDevFpgaA.h"
#include "DDrLogicDevId.h"
#include "DDrStatus.h"
#include "FailingAllocationsScope.h"
#include "HW_Control.h"
#include "MvStatusCodes.h"
#include "SupportTestRig.h"
#include "Z_String.h"

#include <algorithm>
#include <filesystem>

namespace support_firmware_test {

using Trace = std::vector<std::string>;
using Mode = TRcDescBoardA::AcqMode;

long CountOf(const Trace& trace, const std::string& line)
{
    return std::count(trace.begin(), trace.end(), line);
}

TEST(TRcSupportCntrl, FirmwareFileNamesFollowTheModelsRules)
{
    SupportTestRig rig(DDrDevice::BusPCI, "KX858=/opt/fw/kx858.bit\nKX996=\n");
    TRcSupportCntrl& cntrl = rig.Cntrl();
    struct Case
    {
        const char* model;
        Mode mode;
        int32_t position;
        const char* name;
    };
    for (const Case& c : {
             Case{"KX858", TRcDescBoardA::AcqDigitizer, 1, "/opt/fw/kx858.bit"},
             Case{"KX858", TRcDescBoardA::AcqAverager, 4, "/opt/fw/kx858.bit"},
             Case{"HQ896", TRcDescBoardA::AcqAverager, 1, "HQ896_HQ810_HQ836_HQ860_Averager.bit"},
             Case{"HQ860", TRcDescBoardA::AcqRepeat, 2, "HQ896_HQ810_HQ836_HQ860.bit"},
             Case{"HQ810", TRcDescBoardA::AcqSSR, 1, "HQ896_HQ810_HQ836_HQ860_SSR.bit"},
             Case{"HQ836", TRcDescBoardA::AcqPingPong, 1, "HQ896_HQ810_HQ836_HQ860_SSR.bit"},
             Case{"HQ896", TRcDescBoardA::AcqPeakTDC, 1, "HQ896_HQ810_HQ836_HQ860_AdvTDC.bit"},
             Case{"HQ366", TRcDescBoardA::AcqDigitizer, 3, "HQ366FPGA1_HQ866FPGA1and3.bit"},
             Case{"HQ866", TRcDescBoardA::AcqDigitizer, 4, "HQ366FPGA2_HQ866FPGA2and4.bit"},
             Case{"HQ366", TRcDescBoardA::AcqDigitizer, 5, ".bit"},
             Case{"HQ863", TRcDescBoardA::AcqDigitizer, 2, "HQ363FPGA2_HQ863FPGA2and4.bit"},
             Case{"NF863", TRcDescBoardA::AcqDigitizer, 12, "NF863DefaultFPGA12.bit"},
             Case{"KX996", TRcDescBoardA::AcqDigitizer, 1, "KX996_KX915_KX914.bit"},
             Case{"KV165", TRcDescBoardA::AcqDigitizer, 1, "KV136_KV165_KV164.bit"},
             Case{"QNT8677", TRcDescBoardA::AcqDigitizer, 1, "QNT8677FPGA1.bit"},
             Case{"FRT1066", TRcDescBoardA::AcqDigitizer, 3, "FRT3066_FRT1066_FRT9566FPGA3.bit"},
             Case{"HZ836", TRcDescBoardA::AcqDigitizer, 1, "HZ836.bit"},
             Case{"kx858", TRcDescBoardA::AcqDigitizer, 3, "kx858FPGA3.bit"},
             Case{"XY123", TRcDescBoardA::AcqDigitizer, 3, "XY123FPGA3.bit"},
         }) {
        EXPECT_EQ(cntrl.BuildFPGAFileName(c.model, c.mode, c.position), c.name)
            << c.model << "/" << c.position;
    }

    // Revisions, the 1M FPGA, the second FPGA's kind and link speed, the
    // FPGA memory of each family.
    rig.desc.values.isNotRevA = true;
    rig.desc.values.hasFPGA1M = true;
    EXPECT_EQ(cntrl.BuildFPGAFileName("KX914", TRcDescBoardA::AcqDigitizer, 1),
              "KX996_KX915_KX914_RevD_F1M.bit");
    EXPECT_EQ(cntrl.BuildKV136FamilyFileName(), "KV136_KV165_KV164_RevD_F1M");
    rig.desc.values.linkSpeed25 = true;
    EXPECT_EQ(cntrl.BuildFPGAFileName("QNT8677", TRcDescBoardA::AcqDigitizer, 2), "QNT8677FPGA2L25.bit");
    EXPECT_EQ(cntrl.BuildFPGAFileName("QNT8677", TRcDescBoardA::AcqDigitizer, 1), "QNT8677FPGA1.bit");
    EXPECT_EQ(cntrl.BuildFPGAFileName("FRT9566", TRcDescBoardA::AcqDigitizer, 2),
              "FRT3066_FRT1066_FRT9566FPGA2L25.bit");
    rig.desc.values.logDevType[1] = MvFPGATypeXC4VFX140;
    EXPECT_EQ(cntrl.BuildFPGAFileName("XNT9966", TRcDescBoardA::AcqDigitizer, 2), "XNT9966FPGA2EnhDPU.bit");
    EXPECT_EQ(cntrl.BuildFPGAFileName("FRT3066", TRcDescBoardA::AcqDigitizer, 2),
              "FRT3066_FRT1066_FRT9566FPGA2EnhDPU.bit");
    rig.desc.values.fpgaMemory = 1;
    EXPECT_EQ(cntrl.BuildFPGAFileName("WZ896", TRcDescBoardA::AcqDigitizer, 1), "WZ896MEM.bit");
    rig.desc.values.hasFrqDet = true;
    EXPECT_EQ(cntrl.BuildFPGAFileName("WZ896", TRcDescBoardA::AcqDigitizer, 1), "WZ896FrqDet.bit");
}

// Two FPGAs in block 1 and one in block 2 on a simulated module, with their
// bit files in the ini file's "FPGAPATH=" folder.
class FirmwareRig : public SupportTestRig
{
public:
    explicit FirmwareRig(const std::string& modelName = "TST100",
                         DDrDevice::BusType bus = DDrDevice::BusSimulated)
        : SupportTestRig(bus, "", modelName), folder(std::filesystem::path(ini.Path()) / "fw")
    {
        std::filesystem::create_directories(folder);
        desc.values.nbrLogDevs = {2, 1, 0, 0};
        desc.values.logDevRegs = {0, 0, 0, 0};
        desc.values.logDevType = {MvFPGATypeXC2VP70, MvFPGATypeXC2VP70, MvFPGATypeXC2VP7, MvFPGATypeXC2VP7};
        desc.values.supportType = 1;
    }

    std::string Put(const std::string& name, const std::string& subfolder = "fw") const
    {
        return ini.Write(subfolder + "/" + name, BitStream());
    }
    std::string InFolder(const std::string& name) const { return (folder / name).string(); }
    // The three bit files in the folder, which the control is told.
    TRcSupportCntrl& CntrlWithTheFiles()
    {
        PutTheFiles();
        TRcSupportCntrl& control = Cntrl();
        control.SetFpgaPath(folder.string().c_str(), UTlAttrA::Consistency::SetOnly);
        return control;
    }
    void PutTheFiles() const
    {
        for (const char* name : {"TST100FPGA1.bit", "TST100FPGA2.bit", "TST100FPGA3.bit"}) {
            Put(name);
        }
    }
    std::vector<std::string> Loaded() const
    {
        return {cntrl->GetLoadedName(0, 0), cntrl->GetLoadedName(0, 1), cntrl->GetLoadedName(1, 0)};
    }
    int32_t Update(Mode mode, int32_t flashIndex, bool force, bool* changed)
    {
        device.TakeTrace();
        return Cntrl().UpdateFPGAs(mode, flashIndex, force, true, changed);
    }

    std::filesystem::path folder;
};

TEST(TRcSupportCntrl, FirmwareNotFoundIsSoughtInTheIniFolderAndUnchangedNamesAreNotLoadedAgain)
{
    FirmwareRig rig;
    rig.PutTheFiles();
    const TestIniFile withPath("FPGAPATH=" + rig.folder.string() + "\n");
    rig.cntrl = std::make_unique<TRcSupportCntrl>(rig.parts, rig.calParts, rig.list, rig.desc, rig.desc,
                                                  &rig.device.GetControl(), withPath, rig.model);
    bool changed = false;
    EXPECT_EQ(rig.Update(TRcDescBoardA::AcqDigitizer, 0, false, &changed), VI_SUCCESS);
    EXPECT_TRUE(changed);
    EXPECT_EQ(rig.cntrl->GetFpgaPath(), rig.folder.string());
    EXPECT_EQ(rig.Loaded(),
              (std::vector<std::string>{rig.InFolder("TST100FPGA1.bit"), rig.InFolder("TST100FPGA2.bit"),
                                        rig.InFolder("TST100FPGA3.bit")}));
    // Each block is cleared as a whole before its devices load; a
    // simulated module takes no bit stream and counts as configured.
    EXPECT_EQ(
        rig.device.TakeTrace(),
        (Trace{"W 0C00 00020000", "W 0C00 00000000", "sleep 10000", "R 0C00 = 00000000", "W 0C80 00020000",
               "W 0C80 00000000", "sleep 10000", "R 0C80 = 00000000", "wait 100", "R 0C00 = 00000000",
               "wait 100", "R 0C80 = 00000000", "W 0D00 00020000", "W 0D00 00000000", "sleep 10000",
               "R 0D00 = 00000000", "wait 100", "R 0D00 = 00000000"}));

    EXPECT_EQ(rig.Update(TRcDescBoardA::AcqAverager, -1, false, &changed), VI_SUCCESS);
    EXPECT_FALSE(changed);
    EXPECT_TRUE(rig.device.TakeTrace().empty());
    EXPECT_EQ(rig.Update(TRcDescBoardA::AcqDigitizer, 0, true, &changed), VI_SUCCESS);
    EXPECT_TRUE(changed);
    EXPECT_EQ(CountOf(rig.device.TakeTrace(), "W 0D00 00020000"), 1);
}

// A folder in the current folder that bears a bit file's name is no bit
// file: the device is loaded from the ini file's folder as when nothing of
// the name is there.
TEST(TRcSupportCntrl, AFolderOfABitFilesNameDoesNotHideTheFileInTheIniFolder)
{
    FirmwareRig rig;
    rig.PutTheFiles();
    const std::filesystem::path current = std::filesystem::path(rig.ini.Path()) / "current";
    std::filesystem::create_directories(current / "TST100FPGA1.bit");
    const TestIniFile withPath("FPGAPATH=" + rig.folder.string() + "\n");
    rig.cntrl = std::make_unique<TRcSupportCntrl>(rig.parts, rig.calParts, rig.list, rig.desc, rig.desc,
                                                  &rig.device.GetControl(), withPath, rig.model);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(current);
    bool changed = false;
    const int32_t updated = rig.Update(TRcDescBoardA::AcqDigitizer, 0, false, &changed);
    std::filesystem::current_path(previous);
    EXPECT_EQ(updated, VI_SUCCESS);
    EXPECT_EQ(rig.Loaded(),
              (std::vector<std::string>{rig.InFolder("TST100FPGA1.bit"), rig.InFolder("TST100FPGA2.bit"),
                                        rig.InFolder("TST100FPGA3.bit")}));
}

TEST(TRcSupportCntrl, ADeviceFoundInTheIniFolderDoesNotHideAnEarlierDeviceThatFoundNoFile)
{
    // The first FPGA of block 1 has no file anywhere; the second and the
    // block 2 FPGA are found only in the ini file's folder. The status's
    // message names the missing file, though the files read after it left
    // the process's record of file failures at success.
    FirmwareRig rig;
    rig.Put("TST100FPGA2.bit");
    rig.Put("TST100FPGA3.bit");
    const TestIniFile withPath("FPGAPATH=" + rig.folder.string() + "\n");
    rig.cntrl = std::make_unique<TRcSupportCntrl>(rig.parts, rig.calParts, rig.list, rig.desc, rig.desc,
                                                  &rig.device.GetControl(), withPath, rig.model);
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool changed = false;
        EXPECT_EQ(rig.Update(TRcDescBoardA::AcqDigitizer, 0, false, &changed), MORVANE_ERROR_FILE_NOT_FOUND)
            << attempt;
        EXPECT_TRUE(changed) << attempt;
        EXPECT_EQ(rig.Loaded(), (std::vector<std::string>{"", rig.InFolder("TST100FPGA2.bit"),
                                                          rig.InFolder("TST100FPGA3.bit")}))
            << attempt;
        char description[512] = {};
        DDrStatus::GetStatusDescription(MORVANE_ERROR_FILE_NOT_FOUND, description, sizeof description);
        EXPECT_NE(std::string(description).find("'" + rig.InFolder("TST100FPGA1.bit") + "'"),
                  std::string::npos)
            << attempt << ": " << description;
    }
}

TEST(TRcSupportCntrl, AFailedLoadLoadsThePreviousFileAgainAndReturnsTheError)
{
    FirmwareRig rig;
    rig.PutTheFiles();
    rig.Put("TST100FPGA1.bit", "other");
    rig.Put("TST100FPGA2.bit", "other");
    TRcSupportCntrl& cntrl = rig.Cntrl();
    cntrl.SetFpgaPath(rig.folder.string().c_str(), UTlAttrA::Consistency::SetOnly);
    bool changed = false;
    ASSERT_EQ(rig.Update(TRcDescBoardA::AcqDigitizer, 0, false, &changed), VI_SUCCESS);
    const std::vector<std::string> before = rig.Loaded();

    // Another folder lacks the third file: the first block loads from it,
    // the second keeps the file it had.
    const std::string other = (std::filesystem::path(rig.ini.Path()) / "other").string();
    cntrl.SetFpgaPath(other.c_str(), UTlAttrA::Consistency::SetOnly);
    EXPECT_EQ(rig.Update(TRcDescBoardA::AcqDigitizer, 0, false, &changed), MORVANE_ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(changed);
    EXPECT_EQ(rig.Loaded(),
              (std::vector<std::string>{other + "/TST100FPGA1.bit", other + "/TST100FPGA2.bit", before[2]}));
    char path[DDrLogicDevFpgaA::HdrInfoSize] = {};
    EXPECT_EQ(cntrl.GetFPGA(1, 0)->GetHdrInfo("Path", path).GetCode(), VI_SUCCESS);
    EXPECT_EQ(std::string(path), before[2]);

    // A first load that fails has nothing to go back to and records
    // nothing: every later update tries again and reports, until the files
    // are there.
    FirmwareRig empty;
    empty.Cntrl().SetFpgaPath(empty.folder.string().c_str(), UTlAttrA::Consistency::SetOnly);
    for (int attempt = 0; attempt < 2; ++attempt) {
        changed = false;
        EXPECT_EQ(empty.Update(TRcDescBoardA::AcqDigitizer, 0, false, &changed), MORVANE_ERROR_FILE_NOT_FOUND)
            << attempt;
        EXPECT_TRUE(changed) << attempt;
        EXPECT_EQ(empty.Loaded(), (std::vector<std::string>{"", "", ""})) << attempt;
    }
    empty.Put("TST100FPGA2.bit");
    EXPECT_EQ(empty.Update(TRcDescBoardA::AcqDigitizer, -1, false, &changed), MORVANE_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(empty.Loaded(), (std::vector<std::string>{"", empty.InFolder("TST100FPGA2.bit"), ""}));
    empty.Put("TST100FPGA1.bit");
    empty.Put("TST100FPGA3.bit");
    EXPECT_EQ(empty.Update(TRcDescBoardA::AcqDigitizer, -1, false, &changed), VI_SUCCESS);
    EXPECT_EQ(empty.Loaded(),
              (std::vector<std::string>{empty.InFolder("TST100FPGA1.bit"), empty.InFolder("TST100FPGA2.bit"),
                                        empty.InFolder("TST100FPGA3.bit")}));
    EXPECT_EQ(empty.Update(TRcDescBoardA::AcqDigitizer, -1, false, &changed), VI_SUCCESS);
    EXPECT_FALSE(changed);
}

TEST(TRcSupportCntrl, ADeviceClearedByHandIsLoadedAgainByTheNextUpdate)
{
    using Id = DDrLogicDevId;
    struct Case
    {
        const char* what;
        Id cleared;
        long block1Loads;
        long block2Loads;
    };
    // A block is loaded whole: one cleared device reloads its block.
    const Case cases[] = {
        {"block 1", Id(Id::PROTOCOL_FPGA, 1, 0, 0), 1, 0},
        {"device 2 of block 1", Id(Id::PROTOCOL_FPGA, 1, 2, 0), 1, 0},
        {"block 2", Id(Id::PROTOCOL_FPGA, 2, 0, 0), 0, 1},
    };
    for (const Case& c : cases) {
        FirmwareRig rig;
        TRcSupportCntrl& cntrl = rig.CntrlWithTheFiles();
        bool changed = false;
        ASSERT_EQ(rig.Update(TRcDescBoardA::AcqDigitizer, 0, false, &changed), VI_SUCCESS) << c.what;
        const std::vector<std::string> loaded = rig.Loaded();

        ASSERT_EQ(cntrl.ConfigLogicDevice(c.cleared, nullptr, 1).GetCode(), VI_SUCCESS) << c.what;
        EXPECT_EQ(rig.Update(TRcDescBoardA::AcqDigitizer, 0, false, &changed), VI_SUCCESS) << c.what;
        EXPECT_TRUE(changed) << c.what;
        const Trace trace = rig.device.TakeTrace();
        EXPECT_EQ(CountOf(trace, "W 0C80 00020000"), c.block1Loads) << c.what;
        EXPECT_EQ(CountOf(trace, "W 0D00 00020000"), c.block2Loads) << c.what;
        EXPECT_EQ(rig.Loaded(), loaded) << c.what;
        EXPECT_EQ(rig.Update(TRcDescBoardA::AcqDigitizer, 0, false, &changed), VI_SUCCESS) << c.what;
        EXPECT_FALSE(changed) << c.what;
    }
}

// A load through the logic-device call that fails leaves the device without
// the file it held (a module whose DONE never came is powered off): the next
// update loads its block again, as after a clear by hand. A load that takes
// leaves the update's record as it was.
TEST(TRcSupportCntrl, ADeviceWhoseLoadByHandFailedIsLoadedAgainByTheNextUpdate)
{
    using Id = DDrLogicDevId;
    struct Case
    {
        const char* what;
        uint32_t status;
        bool fails;
    };
    const Case cases[] = {
        {"no DONE", 0, true},
        {"DONE", DDrLogicDevFpgaA::DoneBit, false},
    };
    for (const Case& c : cases) {
        FirmwareRig rig("TST100", DDrDevice::BusPCI);
        for (const uint32_t address : {0x0C00u, 0x0C80u, 0x0D00u}) {
            rig.device.Script(address, {DDrLogicDevFpgaA::DoneBit});
        }
        TRcSupportCntrl& cntrl = rig.CntrlWithTheFiles();
        bool changed = false;
        ASSERT_EQ(rig.Update(TRcDescBoardA::AcqDigitizer, 0, false, &changed), VI_SUCCESS) << c.what;
        const std::vector<std::string> loaded = rig.Loaded();

        rig.device.Script(0x0C80, {c.status});
        const int32_t code =
            cntrl
                .ConfigLogicDevice(Id(Id::PROTOCOL_FPGA, 1, 2, 0), rig.InFolder("TST100FPGA2.bit").c_str(), 0)
                .GetCode();
        EXPECT_EQ(code != VI_SUCCESS, c.fails) << c.what << ": " << code;
        rig.device.Script(0x0C80, {DDrLogicDevFpgaA::DoneBit});
        EXPECT_EQ(rig.Update(TRcDescBoardA::AcqDigitizer, 0, false, &changed), VI_SUCCESS) << c.what;
        EXPECT_EQ(changed, c.fails) << c.what;
        const Trace trace = rig.device.TakeTrace();
        EXPECT_EQ(CountOf(trace, "W 0C80 00020000"), c.fails ? 1 : 0) << c.what;
        EXPECT_EQ(CountOf(trace, "W 0D00 00020000"), 0) << c.what;
        EXPECT_EQ(rig.Loaded(), loaded) << c.what;
    }
}

// A load by hand that runs out of memory, whichever of its allocations
// fails, may have left the device loaded in part: as after a load that
// fails, the next update loads its block again.
TEST(TRcSupportCntrl, ADeviceWhoseLoadByHandRanOutOfMemoryIsLoadedAgainByTheNextUpdate)
{
    using Id = DDrLogicDevId;
    long failures = 0;
    for (long number = 1;; ++number) {
        FirmwareRig rig("TST100", DDrDevice::BusPCI);
        for (const uint32_t address : {0x0C00u, 0x0C80u, 0x0D00u}) {
            rig.device.Script(address, {DDrLogicDevFpgaA::DoneBit});
        }
        TRcSupportCntrl& cntrl = rig.CntrlWithTheFiles();
        bool changed = false;
        ASSERT_EQ(rig.Update(TRcDescBoardA::AcqDigitizer, 0, false, &changed), VI_SUCCESS);
        const std::string file = rig.InFolder("TST100FPGA2.bit");
        {
            const failing_allocations::FailingAllocations failing(number, true);
            try {
                cntrl.ConfigLogicDevice(Id(Id::PROTOCOL_FPGA, 1, 2, 0), file.c_str(), 0);
            } catch (const std::bad_alloc&) {
            }
        }
        if (!failing_allocations::failed) {
            break;
        }
        ++failures;
        rig.device.TakeTrace();
        EXPECT_EQ(rig.Update(TRcDescBoardA::AcqDigitizer, 0, false, &changed), VI_SUCCESS)
            << "allocation " << number;
        EXPECT_TRUE(changed) << "allocation " << number;
        EXPECT_EQ(CountOf(rig.device.TakeTrace(), "W 0C80 00020000"), 1) << "allocation " << number;
    }
    EXPECT_GT(failures, 3);
}

TEST(TRcSupportCntrl, ADeviceProgrammedFromTheFlashAndClearedByHandIsLoadedAgainByTheNextUpdate)
{
    using Id = DDrLogicDevId;
    struct Case
    {
        const char* what;
        Id cleared;
        bool block1Loaded;
        bool block2Loaded;
    };
    // A block is loaded whole: one cleared device reloads its block.
    const Case cases[] = {
        {"block 1", Id(Id::PROTOCOL_FPGA, 1, 0, 0), true, false},
        {"device 2 of block 1", Id(Id::PROTOCOL_FPGA, 1, 2, 0), true, false},
        {"block 2", Id(Id::PROTOCOL_FPGA, 2, 0, 0), false, true},
    };
    for (const Case& c : cases) {
        FirmwareRig rig;
        for (const char* name : {"TST100FPGA1.bit", "TST100FPGA2.bit", "TST100FPGA3.bit"}) {
            rig.Put(name);
        }
        TRcSupportCntrl& cntrl = rig.Cntrl();
        cntrl.SetFpgaPath(rig.folder.string().c_str(), UTlAttrA::Consistency::SetOnly);
        // The flash configured every device at start-up.
        for (const auto& [block, device] : {std::pair{0, 0}, std::pair{0, 1}, std::pair{1, 0}}) {
            cntrl.GetFPGA(block, device)->SetProgrammedFromFlash(block, -1);
        }
        bool changed = true;
        ASSERT_EQ(rig.Update(TRcDescBoardA::AcqDigitizer, -1, false, &changed), VI_SUCCESS) << c.what;
        ASSERT_FALSE(changed) << c.what;

        ASSERT_EQ(cntrl.ConfigLogicDevice(c.cleared, nullptr, 1).GetCode(), VI_SUCCESS) << c.what;
        EXPECT_EQ(rig.Update(TRcDescBoardA::AcqDigitizer, -1, false, &changed), VI_SUCCESS) << c.what;
        EXPECT_TRUE(changed) << c.what;
        const auto expected = [&rig](bool loaded, const char* name) {
            return loaded ? rig.InFolder(name) : std::string();
        };
        EXPECT_EQ(rig.Loaded(), (std::vector<std::string>{expected(c.block1Loaded, "TST100FPGA1.bit"),
                                                          expected(c.block1Loaded, "TST100FPGA2.bit"),
                                                          expected(c.block2Loaded, "TST100FPGA3.bit")}))
            << c.what;
        EXPECT_EQ(cntrl.GetFPGA(0, 0)->IsProgrammedFromFlash(), !c.block1Loaded) << c.what;
        EXPECT_EQ(cntrl.GetFPGA(1, 0)->IsProgrammedFromFlash(), !c.block2Loaded) << c.what;
        EXPECT_EQ(rig.Update(TRcDescBoardA::AcqDigitizer, -1, false, &changed), VI_SUCCESS) << c.what;
        EXPECT_FALSE(changed) << c.what;
    }
}

TEST(TRcSupportCntrl, AFailedFlashLoadIsNotRecordedAndADeviceProgrammedFromTheFlashIsKept)
{
    FirmwareRig rig;
    TRcSupportCntrl& cntrl = rig.CntrlWithTheFiles();
    bool changed = false;
    // The devices take no image from the flash without a file: nothing is
    // recorded as loaded from it, and the next update loads the files.
    EXPECT_EQ(rig.Update(TRcDescBoardA::AcqDigitizer, 2, false, &changed), MORVANE_ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(changed);
    EXPECT_EQ(rig.Loaded(), (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(rig.Update(TRcDescBoardA::AcqDigitizer, -1, false, &changed), VI_SUCCESS);
    EXPECT_TRUE(changed);
    EXPECT_EQ(rig.Loaded()[2], rig.InFolder("TST100FPGA3.bit"));
    EXPECT_EQ(rig.Update(TRcDescBoardA::AcqDigitizer, 0, false, &changed), VI_SUCCESS);
    EXPECT_FALSE(changed);

    // A device marked as programmed from the flash is not loaded from a file.
    cntrl.GetFPGA(1, 0)->SetProgrammedFromFlash(1, 2);
    cntrl.SetFpgaPath("", UTlAttrA::Consistency::SetOnly);
    EXPECT_EQ(rig.Update(TRcDescBoardA::AcqDigitizer, -1, false, &changed), MORVANE_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(rig.Loaded()[2], rig.InFolder("TST100FPGA3.bit"));
    EXPECT_EQ(CountOf(rig.device.TakeTrace(), "W 0D00 00020000"), 0);
}

TEST(TRcSupportCntrl, TheHQ896FamilyStartsItsRegistersAfterANewLoad)
{
    FirmwareRig rig("HQ896");
    rig.desc.values.nbrLogDevs = {2, 0, 0, 0};
    rig.desc.values.logDevRegs = {1, 0, 0, 0};
    rig.Put("HQ896_HQ810_HQ836_HQ860.bit");
    rig.Cntrl().SetFpgaPath(rig.folder.string().c_str(), UTlAttrA::Consistency::SetOnly);
    bool changed = false;
    EXPECT_EQ(rig.Update(TRcDescBoardA::AcqDigitizer, 0, false, &changed), VI_SUCCESS);
    Trace trace = rig.device.TakeTrace();
    ASSERT_GE(trace.size(), 3u);
    EXPECT_EQ(Trace(trace.end() - 3, trace.end()),
              (Trace{"W 2028 00020000", "W 2428 00420000", "R 0304 = 00000000"}));
    EXPECT_EQ(rig.Update(TRcDescBoardA::AcqDigitizer, 0, false, &changed), VI_SUCCESS);
    EXPECT_TRUE(rig.device.TakeTrace().empty());
    // The averager's file is missing: the family's file is loaded again.
    EXPECT_EQ(rig.Update(TRcDescBoardA::AcqAverager, 0, false, &changed), MORVANE_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(rig.Loaded()[0], rig.InFolder("HQ896_HQ810_HQ836_HQ860.bit"));
    trace = rig.device.TakeTrace();
    EXPECT_EQ(trace.back(), "R 0304 = 00000000");

    // A board of support type 2 has no firmware to choose.
    rig.desc.values.supportType = 2;
    changed = true;
    EXPECT_EQ(rig.Update(TRcDescBoardA::AcqDigitizer, 0, true, &changed), VI_SUCCESS);
    EXPECT_TRUE(changed);
    EXPECT_TRUE(rig.device.TakeTrace().empty());
}

TEST(TRcSupportCntrl, ConfigLogicDeviceProgramsOrClearsOneOrEveryDeviceOfABlock)
{
    FirmwareRig rig;
    rig.Put("given.bit");
    const TestIniFile withPath("FPGAPATH=" + rig.folder.string() + "\n");
    rig.cntrl = std::make_unique<TRcSupportCntrl>(rig.parts, rig.calParts, rig.list, rig.desc, rig.desc,
                                                  &rig.device.GetControl(), withPath, rig.model);
    TRcSupportCntrl& cntrl = *rig.cntrl;
    using Id = DDrLogicDevId;
    for (const Id& wrong :
         {Id(Id::PROTOCOL_FLASH, 1, 1, 0), Id(Id::PROTOCOL_FPGA, 0, 1, 0), Id(Id::PROTOCOL_FPGA, 5, 1, 0),
          Id(Id::PROTOCOL_FPGA, 1, 3, 0), Id(Id::PROTOCOL_FPGA, 2, -1, 0)}) {
        EXPECT_EQ(cntrl.ConfigLogicDevice(wrong, "given.bit", 1).GetCode(),
                  MORVANE_ERROR_PARAM_STRING_INVALID);
    }
    EXPECT_EQ(cntrl.ConfigLogicDevice(Id(Id::PROTOCOL_FPGA, 1, 1, 0), "given.bit", 2).GetCode(),
              VI_ERROR_PARAMETER4);
    EXPECT_TRUE(rig.device.TakeTrace().empty());

    EXPECT_EQ(cntrl.ConfigLogicDevice(Id(Id::PROTOCOL_FPGA, 1, 0, 0), nullptr, 1).GetCode(), VI_SUCCESS);
    const Trace cleared = rig.device.TakeTrace();
    EXPECT_EQ(CountOf(cleared, "W 0C00 00020000"), 1);
    EXPECT_EQ(CountOf(cleared, "W 0C80 00020000"), 1);
    // A file the current folder lacks is sought in the ini's folder with
    // option 3 only.
    EXPECT_EQ(cntrl.ConfigLogicDevice(Id(Id::PROTOCOL_FPGA, 2, 1, 0), "given.bit", 0).GetCode(),
              MORVANE_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(cntrl.ConfigLogicDevice(Id(Id::PROTOCOL_FPGA, 2, 1, 0), "given.bit", 3).GetCode(), VI_SUCCESS);
    EXPECT_EQ(cntrl.ConfigLogicDevice(Id(Id::PROTOCOL_FPGA, 1, 0, 0), "given.bit", 3).GetCode(), VI_SUCCESS);
    EXPECT_EQ(cntrl.ProgramFPGA(3, 0, "given.bit", 3).GetCode(), MORVANE_ERROR_PARAM_STRING_INVALID);
    EXPECT_EQ(cntrl.ProgramFPGA(1, 0, nullptr, 3).GetCode(), MORVANE_ERROR_FILE_NOT_FOUND);

    // The header of the file a device holds, by its name.
    char text[DDrLogicDevFpgaA::HdrInfoSize] = {};
    rig.ini.Write("fw/with.bit",
                  SupportTestRig::BitStream("MORVANE_HDR_BEGIN\n[version=\"2.5\"]\nMORVANE_HDR_END\n"));
    ASSERT_EQ(cntrl.ConfigLogicDevice(Id(Id::PROTOCOL_FPGA, 1, 2, 0), rig.InFolder("with.bit").c_str(), 0)
                  .GetCode(),
              VI_SUCCESS);
    EXPECT_EQ(cntrl.GetInfo("LOGDEVHDRBlock1Dev2S version", text), VI_SUCCESS);
    EXPECT_STREQ(text, "2.5");
    EXPECT_EQ(cntrl.GetInfo("logdevhdrBLOCK1DEV2Path", text), VI_SUCCESS);
    EXPECT_EQ(std::string(text), rig.InFolder("with.bit"));
    EXPECT_EQ(cntrl.GetInfo("LOGDEVHDRBlock1Dev2", text), MORVANE_ERROR_PARAM_STRING_INVALID);
    EXPECT_EQ(cntrl.GetInfo("LOGDEVHDRBlock1Dev3S version", text), MORVANE_ERROR_PARAM_STRING_INVALID);
    EXPECT_EQ(cntrl.GetInfo("LOGDEVHDRCPLD1Dev1S version", text), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(cntrl.GetInfo("LOGDEVHDRnothing", text), MORVANE_ERROR_PARAM_STRING_INVALID);
    EXPECT_EQ(cntrl.GetInfo("LOGDEVHDR", text), MORVANE_ERROR_PARAM_STRING_INVALID);

    const std::string infos = cntrl.GetFPGAInfos();
    EXPECT_NE(infos.find("FPGA Block0Dev1: 2.5 (not found,'" + rig.InFolder("with.bit") + "') \n"),
              std::string::npos)
        << infos;
    EXPECT_NE(infos.find("FPGA Block1Dev0: "), std::string::npos);
}

TEST(TRcSupportCntrl, TheFpgaPathIsAnAttributeOfTheModuleWhileTheControllerLives)
{
    SupportTestRig rig;
    rig.Cntrl();
    char value[64] = "unset";
    EXPECT_EQ(rig.list.GetAttrString(0, "fpgaPath", value, sizeof value).GetCode(), VI_SUCCESS);
    EXPECT_STREQ(value, "");
    EXPECT_EQ(rig.Cntrl().SetFpgaPath("/srv/fw", UTlAttrA::Consistency::UpdateAttribute).GetCode(),
              VI_SUCCESS);
    EXPECT_EQ(rig.Cntrl().GetFpgaPath(), "/srv/fw");
    EXPECT_EQ(rig.Cntrl().RetrieveFilePathFromIniFile(), "");
    rig.cntrl.reset();
    EXPECT_EQ(rig.list.GetAttrString(0, "fpgaPath", value, sizeof value).GetCode(),
              MORVANE_ERROR_ATTR_NOT_FOUND);
}

} // namespace support_firmware_test
