#include <gtest/gtest.h>

#include "CpldTestRig.h"
#include "DDrLogicDevCPLDFe.h"
#include "DDrLogicDevCPLDMain.h"
#include "DDrLogicDevCPLDProgVme1.h"
#include "DeadStreamChild.h"
#include "FailingAllocationsScope.h"
#include "FileReadsAtTheirEnd.h"
#include "MvStatusCodes.h"
#include "PciModule.h"
#include "UTlFile.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using M = pcimodel::PciModule;

uint32_t BridgeWord(CpldTestRig& rig)
{
    uint32_t value = 0;
    rig.rig.modules[0]->ReadControl(M::EepromControlRegister, value);
    return value & ~M::EepromDataOutBit;
}

uint32_t MezzanineWord(CpldTestRig& rig)
{
    uint32_t value = 0;
    rig.rig.modules[0]->ReadDirect(0xB10, value);
    return value;
}

// A player whose Program only opens the port: the base operations are what
// the test drives.
class OpenOnly : public DDrLogicDevCPLDProg
{
public:
    using DDrLogicDevCPLDProg::DDrLogicDevCPLDProg;
    DDrStatus Program(int32_t device, UTlFile&) override { return Open(device); }
};

TEST(DDrLogicDevCPLDTest, PinsDriveTheirBitsOfEachCpldsRegister)
{
    CpldTestRig rig;
    DDrLogicDevCPLDMain main(&rig.control);
    EXPECT_EQ(main.GetType(), DDrLogicDevCPLDA::CPLDMain);
    EXPECT_EQ(main.Open(7).GetCode(), VI_SUCCESS);
    EXPECT_EQ(main.GetControlWord(), 0x000C0000u);
    const struct
    {
        int32_t pin;
        uint32_t mainBits;
        uint32_t frontEndBits;
    } pins[] = {{0x01, 1u << 26, 1u << 17}, {0x02, 1u << 24, 1u << 19}, {0x04, 1u << 16, 1u << 18},
                {0x08, 3u << 18, 0},        {0x10, 1u << 31, 1u << 31}, {0x40, 1u << 17, 1u << 16}};
    DDrLogicDevCPLDFe frontEnd(&rig.control);
    EXPECT_EQ(frontEnd.GetType(), DDrLogicDevCPLDA::CPLDFrontEnd);
    for (const int32_t device : {0, 10, -1}) {
        EXPECT_EQ(frontEnd.Open(device).GetCode(), MORVANE_ERROR_PARAM_STRING_INVALID);
        EXPECT_EQ(frontEnd.GetOpenDevice(), -1);
    }
    EXPECT_EQ(frontEnd.Open(9).GetCode(), VI_SUCCESS);
    EXPECT_EQ(frontEnd.GetControlWord(), 0x00900000u);
    for (const auto& pin : pins) {
        main.WritePort(pin.pin, 1);
        frontEnd.WritePort(pin.pin, 1);
        EXPECT_EQ(main.GetControlWord(), 0x000C0000u | pin.mainBits) << pin.pin;
        EXPECT_EQ(frontEnd.GetControlWord(), 0x00900000u | pin.frontEndBits) << pin.pin;
        main.WritePort(pin.pin, 0);
        frontEnd.WritePort(pin.pin, 0);
        main.WritePort(DDrLogicDevCPLDA::PinEnable, 1);
    }
    // Nothing went to the module before the list was sent.
    EXPECT_EQ(BridgeWord(rig), 0u);
    EXPECT_EQ(main.Flush().GetCode(), VI_SUCCESS);
    EXPECT_EQ(BridgeWord(rig), 0x000C0000u | M::MainJtagTdoBit);

    // TDO of the selected chain: device 9 is shifting out a zero.
    frontEnd.WritePort(DDrLogicDevCPLDA::PinTMS, 1);
    for (int i = 0; i < 5; ++i) {
        frontEnd.WritePort(DDrLogicDevCPLDA::PinTCK, 1);
        frontEnd.WritePort(DDrLogicDevCPLDA::PinTCK, 0);
    }
    for (const int tms : {0, 1, 1, 0, 0}) {
        frontEnd.WritePort(DDrLogicDevCPLDA::PinTMS, static_cast<uint8_t>(tms));
        frontEnd.WritePort(DDrLogicDevCPLDA::PinTCK, 1);
        frontEnd.WritePort(DDrLogicDevCPLDA::PinTCK, 0);
    }
    EXPECT_EQ(frontEnd.ReadPort(), 1);
    EXPECT_EQ(rig.FrontEndChain(9).taps[0].GetState(), pcimodel::JtagTap::State::ShiftIR);
    frontEnd.WritePort(DDrLogicDevCPLDA::PinTCK, 1);
    frontEnd.WritePort(DDrLogicDevCPLDA::PinTCK, 0);
    EXPECT_EQ(frontEnd.ReadPort(), 0);
    EXPECT_EQ(rig.FrontEndChain(8).Clocks(), 0u);
    EXPECT_EQ(frontEnd.Close().GetCode(), VI_SUCCESS);
    EXPECT_EQ(frontEnd.GetOpenDevice(), -1);
    EXPECT_EQ(MezzanineWord(rig) >> 20, 0u);
    EXPECT_EQ(frontEnd.Close().GetCode(), VI_SUCCESS);
}

TEST(DDrLogicDevCPLDTest, PlayersBatchUpTo101OperationsAndCloseWithEveryPinLow)
{
    CpldTestRig rig;
    DDrLogicDevCPLDMain main(&rig.control);
    OpenOnly player(&main);
    UTlFile unused(false);
    EXPECT_EQ(player.GetCounter(), -1);
    ASSERT_EQ(player.Program(0, unused).GetCode(), VI_SUCCESS);
    EXPECT_EQ(player.GetCounter(), 0);
    const size_t before = rig.ListRequests();
    for (int i = 0; i < 100; ++i) {
        player.WritePort(DDrLogicDevCPLDA::PinTDI, static_cast<uint8_t>(i % 2));
    }
    EXPECT_EQ(rig.ListRequests(), before);
    player.Wait1us(3);
    EXPECT_EQ(rig.ListRequests(), before + 1);
    EXPECT_EQ(player.GetCounter(), 0);
    player.WritePort(DDrLogicDevCPLDA::PinTMS | DDrLogicDevCPLDA::PinTRST, 1);
    EXPECT_EQ(player.Close().GetCode(), VI_SUCCESS);
    EXPECT_EQ(rig.ListRequests(), before + 2);
    EXPECT_EQ(BridgeWord(rig), 0u);
}

TEST(DDrLogicDevCPLDTest, TheExtensionChoosesThePlayer)
{
    CpldTestRig rig;
    DDrLogicDevCPLDMain main(&rig.control);
    const std::vector<uint8_t> empty = OwnVme().Byte(0x00).bytes;
    std::vector<uint8_t> mixed = empty;
    mixed[2] = 'v';
    struct Case
    {
        std::string name;
        std::vector<uint8_t> bytes;
        int32_t expected;
    };
    const Case cases[] = {
        {"own.vme", empty, VI_SUCCESS},
        {"own.vmeX", empty, VI_SUCCESS},
        {"own.svf.vme", empty, VI_SUCCESS},
        {"own.VME", empty, MORVANE_ERROR_VM_FILE_EXTENSION},
        {"own.txt", empty, MORVANE_ERROR_VM_FILE_EXTENSION},
        // The own player wants the header exactly.
        {"mixed.vme", mixed, MORVANE_ERROR_VM_FILE_INVALID},
        // Not the own header: the kit's player, which knows no such file.
        {"short.vme", {'_', '_', 'V', 'M', 'E'}, MORVANE_ERROR_VM_FILE_VERSION},
        {"empty.svf", {}, VI_SUCCESS},
    };
    for (const Case& c : cases) {
        const std::string path = rig.Write(c.name, c.bytes);
        EXPECT_EQ(main.Program(0, path, 0).GetCode(), c.expected) << c.name;
        EXPECT_EQ(BridgeWord(rig), 0u) << c.name;
    }
    EXPECT_EQ(main.Program(0, (rig.folder / "missing.vme").string(), 0).GetCode(),
              MORVANE_ERROR_FILE_NOT_FOUND);
    std::filesystem::remove_all(rig.folder / "empty.svf");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(rig.folder), {}), 7);
}

// A programming file that cannot be opened answers its own failure, never
// the process's last file error, which another thread's read at a file's
// end sets to success meanwhile.
TEST(DDrLogicDevCPLDTest, AFileThatCannotBeOpenedAnswersItsOwnErrorWhileOtherFilesAreRead)
{
    CpldTestRig rig;
    DDrLogicDevCPLDMain main(&rig.control);
    DDrLogicDevCPLDFe frontEnd(&rig.control);
    const std::string missing = (rig.folder / "missing.vme").string();
    const std::string notAFolder = rig.Write("plain.svf", std::string()) + "/inside.svf";
    const struct
    {
        DDrLogicDevCPLDA* cpld;
        int32_t device;
        std::string path;
        int32_t expected;
    } cases[] = {
        {&main, 0, missing, MORVANE_ERROR_FILE_NOT_FOUND},
        {&frontEnd, 1, missing, MORVANE_ERROR_FILE_NOT_FOUND},
        {&main, 0, notAFolder, MORVANE_ERROR_OTHER_WINDOWS_ERROR},
    };
    const FileReadsAtTheirEnd reads((rig.folder / "other.txt").string());
    for (const auto& c : cases) {
        int wrong = 0;
        for (int i = 0; i < 2000; ++i) {
            wrong += c.cpld->Program(c.device, c.path, 0).GetCode() != c.expected ? 1 : 0;
        }
        EXPECT_EQ(wrong, 0) << c.path;
    }
}

// A name that is no regular file is no programming file: a folder was
// played as a file that reads nothing, and a pipe held the load until a
// writer came. Each fails at its open with the reason the system gives and
// plays nothing. The alarm ends a run that hangs.
TEST(DDrLogicDevCPLDTest, ANameThatIsNoRegularFileFailsAtItsOpen)
{
    CpldTestRig rig;
    DDrLogicDevCPLDMain main(&rig.control);
    std::filesystem::create_directory(rig.folder / "folder.vme");
    std::filesystem::create_directory(rig.folder / "folder.svf");
    ASSERT_EQ(::mkfifo((rig.folder / "pipe.vme").c_str(), 0600), 0);
    ::alarm(120);
    for (const char* name : {"folder.vme", "folder.svf", "pipe.vme"}) {
        const std::string path = (rig.folder / name).string();
        EXPECT_EQ(main.Program(0, path, 0).GetCode(), MORVANE_ERROR_OTHER_WINDOWS_ERROR) << name;
        std::string text;
        EXPECT_NE(UTlFile::GetLastErrorAsString(text).find(path), std::string::npos) << text;
        EXPECT_EQ(BridgeWord(rig), 0u) << name;
    }
    ::alarm(0);
}

TEST(DDrLogicDevCPLDTest, AFailedListExecutionFailsThePlayOfEveryPlayer)
{
    CpldTestRig rig;
    DDrLogicDevCPLDMain main(&rig.control);
    DDrLogicDevCPLDFe frontEnd(&rig.control);
    const std::string own = rig.Write("own.vme", OwnVme().Bytes({0x07}).Word(200).Byte(0x00).bytes);
    const std::string svf = rig.Write("prog.svf", "SIR 8 TDI(16); SDR 32 TDI(0) TDO(0CB2D043);");
    for (DDrLogicDevCPLDA* cpld :
         {static_cast<DDrLogicDevCPLDA*>(&main), static_cast<DDrLogicDevCPLDA*>(&frontEnd)}) {
        for (const std::string& file : {own, svf}) {
            EXPECT_EQ(cpld->Program(3, file, 0).GetCode(), VI_SUCCESS) << file;
            rig.FailListRequest(1);
            EXPECT_GT(cpld->Program(3, file, 0).GetSeverity(), 1) << file;
            EXPECT_EQ(cpld->GetFailure().GetCode(), MORVANE_ERROR_IO_DEVICE_OFF) << file;
            EXPECT_EQ(cpld->Program(3, file, 0).GetCode(), VI_SUCCESS) << file;
        }
    }
}

// The temporary folder of the process, pointed at a folder of the test's.
class TemporaryFolderAt
{
public:
    explicit TemporaryFolderAt(const std::filesystem::path& folder)
    {
        if (const char* kept = std::getenv("TMPDIR"); kept != nullptr) {
            m_kept = kept;
        }
        setenv("TMPDIR", folder.c_str(), 1);
    }
    TemporaryFolderAt(const TemporaryFolderAt&) = delete;
    TemporaryFolderAt& operator=(const TemporaryFolderAt&) = delete;
    ~TemporaryFolderAt()
    {
        if (m_kept) {
            setenv("TMPDIR", m_kept->c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }

private:
    std::optional<std::string> m_kept;
};

// Removes the converted files a play left in the folder, and counts them.
size_t TakeConvertedFiles(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with("MvDrv4Converted.")) {
            left.push_back(entry.path());
        }
    }
    for (const auto& path : left) {
        std::filesystem::remove(path);
    }
    return left.size();
}

// A play that runs out of memory, wherever, leaves none of its pin changes
// in the board's direct list: the next list, however unrelated, would send
// them first, to the bridge's control register or the mezzanine's JTAG
// register. Nor does it leave the file an SVF play converts to behind.
TEST(DDrLogicDevCPLDTest, APlayThatRunsOutOfMemoryLeavesNothingQueued)
{
    CpldTestRig rig;
    const TemporaryFolderAt temporary(rig.folder);
    DDrLogicDevCPLDMain main(&rig.control);
    DDrLogicDevCPLDFe frontEnd(&rig.control);
    // Moves between states, clocks in Run-Test/Idle, and moves back.
    const std::string own = rig.Write(
        "own.vme",
        OwnVme().Bytes({0x06, 0x01, 0x07}).Word(20).Bytes({0x06, 0x05, 0x06, 0x01}).Byte(0x00).bytes);
    const std::string svf = rig.Write("prog.svf", "SIR 8 TDI(16); SDR 32 TDI(0) TDO(0CB2D043);");
    for (DDrLogicDevCPLDA* cpld :
         {static_cast<DDrLogicDevCPLDA*>(&main), static_cast<DDrLogicDevCPLDA*>(&frontEnd)}) {
        for (const std::string& file : {own, svf}) {
            failing_allocations::EachAllocationFailing([&] { cpld->Program(3, file, 0); },
                                                       [&](long number) {
                                                           EXPECT_EQ(rig.control.XListSize(), 0u)
                                                               << file << ", allocation " << number;
                                                           EXPECT_EQ(TakeConvertedFiles(rig.folder), 0u)
                                                               << file << ", allocation " << number;
                                                           rig.control.XListClr();
                                                       });
        }
    }
}

TEST(DDrLogicDevCPLDTest, EveryTenThousandthByteReadPrintsOneDot)
{
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 3 * DDrLogicDevCPLDProg::BytesPerDot; ++i) {
        DDrLogicDevCPLDProg::Progress();
    }
    const std::string dots = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(dots.find_first_not_of('.'), std::string::npos);
    EXPECT_GE(dots.size(), 2u);
    EXPECT_LE(dots.size(), 3u);
}

// A dot for a host whose standard output is a pipe nobody reads any more
// is lost; a SIGPIPE would end the host with the CPLD half programmed.
TEST(DDrLogicDevCPLDTest, ADotForADeadStandardOutputDoesNotEndTheProgram)
{
    EXPECT_EQ(DeadStreamChild::Run(STDOUT_FILENO,
                                   [] {
                                       for (int i = 0; i < 2 * DDrLogicDevCPLDProg::BytesPerDot; ++i) {
                                           DDrLogicDevCPLDProg::Progress();
                                       }
                                       return 0;
                                   }),
              "exit code 0");
}

TEST(DDrLogicDevCPLDTest, KitResultCodesBecomeDriverStatuses)
{
    const struct
    {
        int8_t code;
        int32_t status;
    } rows[] = {{0, VI_SUCCESS},
                {-1, MORVANE_ERROR_VM_VERIFICATION},
                {-2, MORVANE_ERROR_VM_FILE_READ},
                {-3, MORVANE_ERROR_VM_FILE_VERSION},
                {-4, MORVANE_ERROR_VM_FILE_INVALID},
                {-9, MORVANE_ERROR_VM_FILE_INVALID},
                {-18, MORVANE_ERROR_VM_FILE_INVALID},
                {-6, MORVANE_ERROR_VM_CRC},
                {-8, MORVANE_ERROR_FILE_NOT_FOUND},
                {-20, MORVANE_ERROR_INTERNAL_DEVICENO_INVALID},
                {-5, MORVANE_ERROR_UNKNOWN_ERROR},
                {1, MORVANE_ERROR_UNKNOWN_ERROR}};
    for (const auto& row : rows) {
        EXPECT_EQ(DDrLogicDevCPLDProg::ConvertVMErrorToDDrStatus(row.code).GetCode(), row.status)
            << int(row.code);
    }
}

} // namespace
