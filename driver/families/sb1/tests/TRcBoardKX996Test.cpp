#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DDrBoardList.h"
#include "DDrCalProgress.h"
#include "DDrGeoMap.h"
#include "DDrIOCtl.h"
#include "DDrIOInterface.h"
#include "DDrIOWire.h"
#include "DDrModelList.h"
#include "DDrSimOptions.h"
#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcBoardConfKX996.h"
#include "TRcBoardDelay.h"
#include "TRcBoardKX996.h"
#include "TRcCalibratorLikeKX996.h"
#include "DDrSettlingTime.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcCalFlags.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcDesc.h"
#include "TRcDigitizerCntrlA.h"
#include "TRcFamilySb1.h"
#include "TRcTimebaseCntrlLikeKX996.h"
#include "TestIniFile.h"
#include "TestRcSetups.h"
#include "TestSimBoard.h"
#include "UTlAttrList.h"
#include "UTlLogFile.h"

namespace {

using Trace = std::vector<std::string>;

// A simulated module that writes down every register write and can refuse
// its initialisation or the register list of a request it counts.
class Kx996RecordingModule : public TestSimBoard
{
public:
    using TestSimBoard::TestSimBoard;

    uint32_t ReadWriteRegs(const uint32_t* input, uint32_t inLength, uint32_t* output, uint32_t outLength,
                           uint32_t* returned) override
    {
        for (uint32_t k = 0; k < input[0] && 8 * (1 + static_cast<uint64_t>(k)) < inLength; ++k) {
            const uint32_t operation = input[2 + 2 * k] & DDrIOCtl::OperationMask;
            if (DDrIOCtl::IsWriteOperation(operation)) {
                char line[32];
                std::snprintf(line, sizeof line, "W %04X %08X", input[2 + 2 * k] & DDrIOCtl::AddressMask,
                              input[3 + 2 * k]);
                writes.emplace_back(line);
            }
        }
        return TestSimBoard::ReadWriteRegs(input, inLength, output, outLength, returned);
    }
    DDrStatus DeviceIOControl(uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength,
                              uint32_t* returned) override
    {
        const uint32_t number = requests++;
        if (DDrIOCtl::RequestOf(code) == IOCTL_READ_WRITE && failingList == number) {
            return MORVANE_ERROR_IO_WRITE;
        }
        if (DDrIOCtl::RequestOf(code) == IOCTL_INIT) {
            initValue = in != nullptr ? DDrIOWire::Load32(static_cast<const uint8_t*>(in)) : 0;
            if (initFailure != 0) {
                return initFailure;
            }
        }
        return TestSimBoard::DeviceIOControl(code, in, inLength, out, outLength, returned);
    }
    // The writes to an address since the last call, which forgets them all.
    Trace TakeWrites(uint32_t address)
    {
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "W %04X ", address);
        Trace matching;
        for (const std::string& line : writes) {
            if (line.rfind(prefix, 0) == 0) {
                matching.push_back(line.substr(7));
            }
        }
        writes.clear();
        return matching;
    }

    Trace writes;
    int32_t initFailure = 0;
    uint32_t initValue = 0;
    uint32_t requests = 0;
    std::optional<uint32_t> failingList;
};

// A KX996-family board on a simulated module of the model, with the
// revision and role the test chooses.
class Kx996BoardRig
{
public:
    explicit Kx996BoardRig(const char* model = "KX996", bool notRevA = false,
                           DDrBoard::BoardRole role = DDrBoard::RoleSingleMaster)
    {
        TRcFamilySb1::Register();
        module = std::make_unique<Kx996RecordingModule>(
            DDrIOInterface::Get()->GetLogFile(), DDrModelList::GetModelFromName(model), DDrSimOptions(), ini);
        Desc().SetNamed("isNotRevA", notRevA ? 1 : 0);
        m_role = role;
    }
    ~Kx996BoardRig()
    {
        if (board) {
            board->Clean();
        }
    }
    TRcDesc& Desc() { return dynamic_cast<TRcDesc&>(*module->GetDDrDescP()); }
    DDrStatus Create(int32_t visibility = 0)
    {
        module->Open();
        board = std::make_unique<TRcBoardKX996>(*module, ini, geoMap);
        return board->Create(list, log, progress, m_role, m_role == DDrBoard::RoleSlave ? 1 : 0,
                             DDrBoard::Visibility{visibility}, 1, -1);
    }

    TestIniFile ini;
    DDrGeoMap geoMap{ini};
    UTlAttrList list{1};
    UTlLogFile log{"m_kx996Log", "kx996Log", 0, 0};
    DDrCalProgress progress;
    std::unique_ptr<Kx996RecordingModule> module;
    std::unique_ptr<TRcBoardKX996> board;

private:
    DDrBoard::BoardRole m_role;
};

constexpr uint32_t Kx996MainControl6 = 0x314;

TEST(TRcBoardKX996, ComposesTheFamilysFixedPartsAndInitialisesTheModule)
{
    Kx996BoardRig rig;
    ASSERT_EQ(0, rig.Create().GetCode());
    TRcBoardKX996& board = *rig.board;
    EXPECT_NE(nullptr, board.GetChannelCntrl(1));
    EXPECT_EQ(nullptr, board.GetChannelCntrl(2));
    EXPECT_EQ(board.GetDigChanDesc(1), &board.GetDigCntrl(1)->GetChanDesc());
    EXPECT_NE(nullptr, board.GetDigCntrl(0));
    EXPECT_NE(nullptr, board.GetDigCntrl(1));
    EXPECT_EQ(nullptr, board.GetDigCntrl(2));
    EXPECT_NE(nullptr, dynamic_cast<TRcTimebaseCntrlLikeKX996*>(board.GetTimebaseCntrl()));
    EXPECT_NE(nullptr, board.GetTrigCntrl());
    EXPECT_NE(nullptr, board.GetLUVCntrl());
    EXPECT_NE(nullptr, board.GetSupportCntrl());
    EXPECT_NE(nullptr, board.GetBoardReadP(nullptr));
    EXPECT_NE(nullptr, board.GetCalibrator());
    EXPECT_EQ(0x304u, rig.module->initValue);
}

TEST(TRcBoardKX996, AFailedInitialisationIsReportedWithItsCode)
{
    Kx996BoardRig rig;
    rig.module->initFailure = MORVANE_ERROR_IO_WRITE;
    EXPECT_EQ(MORVANE_ERROR_IO_WRITE, rig.Create().GetCode());
}

TEST(TRcBoardKX996, MoreChannelsOrConvertersThanTheTablesHoldAreRefused)
{
    struct Case
    {
        int32_t channels;
        int32_t adcs;
        int32_t code;
    };
    for (const Case& c : {Case{9, 1, MORVANE_ERROR_UNSUPPORTED_DEVICE},
                          Case{5, 2, MORVANE_ERROR_UNSUPPORTED_DEVICE}, Case{4, 2, VI_SUCCESS}}) {
        Kx996BoardRig rig;
        rig.Desc().SetNamed("nbrDigChan", c.channels);
        rig.Desc().SetNamed("nADCsCh", c.adcs);
        EXPECT_EQ(c.code, rig.Create().GetCode()) << c.channels << " x " << c.adcs;
    }
}

TEST(TRcBoardKX996, AHiddenBoardHasNoCalibratorAndRefusesCalibrationRequests)
{
    Kx996BoardRig rig;
    ASSERT_EQ(0, rig.Create(1).GetCode());
    EXPECT_EQ(nullptr, rig.board->GetCalibrator());
    bool changed = false;
    EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED,
              rig.board->Calibrate_Child(TRcCalFlags(0, 0, 0, nullptr), nullptr, changed).GetCode());
    const TRcChanDesc channel(rig.Desc(), rig.Desc(), rig.board.get(), 0, 1, -1);
    double x = 0.0;
    double y = 0.0;
    EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED,
              rig.board->TestCalCurve(channel, 0, 0, 0.0, 0, 0, 0, 0, 1, 1e-9, 0, 0, 1, 0.0, 1.0, &x, &y)
                  .GetCode());
}

TEST(TRcBoardKX996, ACancelledCalibrationStopsAtOnceAndBuffersAreNotSupported)
{
    Kx996BoardRig rig;
    ASSERT_EQ(0, rig.Create().GetCode());
    rig.progress.Start();
    rig.progress.Cancel();
    bool changed = false;
    EXPECT_EQ(MORVANE_ERROR_OPERATION_CANCELLED,
              rig.board->Calibrate_Child(TRcCalFlags(0, 0, 0, nullptr), nullptr, changed).GetCode());
    rig.progress.End();
    TRcCalBinFileBufferOut out;
    EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED, rig.board->CalSaveToBuffer(out).GetCode());
    TRcCalBinFileBufferIn in;
    EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED, rig.board->CalLoadFromBuffer(in).GetCode());
    EXPECT_EQ(0, rig.board->GetLastCalTimeStamp({}));
    EXPECT_EQ("", rig.board->GetLastCalTimeStampString({}));
}

// The Main Control 6 words of the clock-reset sequence before and during a
// full load, by revision and role.
TEST(TRcBoardKX996, RevisionDClockResetOrder)
{
    struct Case
    {
        bool notRevA;
        DDrBoard::BoardRole role;
        Trace before;
        Trace during;
    };
    const Case cases[] = {
        {false, DDrBoard::RoleSingleMaster, {}, {}},
        {false, DDrBoard::RoleSlave, {}, {}},
        // Not a slave: the reset before the load, the release during it.
        {true, DDrBoard::RoleSingleMaster, {"04000000"}, {"00000000"}},
        // A slave: reset with clocks off, release, clocks on.
        {true, DDrBoard::RoleSlave, {"04000000"}, {"04000000", "00000000", "08000000"}},
    };
    for (const Case& c : cases) {
        Kx996BoardRig rig("KX996", c.notRevA, c.role);
        ASSERT_EQ(0, rig.Create().GetCode());
        rig.module->TakeWrites(Kx996MainControl6);
        EXPECT_EQ(0, rig.board->LoadFullBefore().GetCode());
        EXPECT_EQ(c.before, rig.module->TakeWrites(Kx996MainControl6)) << c.notRevA << " " << c.role;
        if (c.notRevA) {
            EXPECT_EQ(0, rig.board->Config996RevD().GetCode());
        }
        EXPECT_EQ(c.during, rig.module->TakeWrites(Kx996MainControl6)) << c.notRevA << " " << c.role;
    }
}

// A full load of a later-revision board: the clock release, then every
// part's words with the digitizers' FPGA words read back first.
TEST(TRcBoardKX996, FullLoadReleasesTheClocksThenLoadsEveryPart)
{
    Kx996BoardRig rig("KX996", true);
    ASSERT_EQ(0, rig.Create().GetCode());
    TRcBoardKX996& board = *rig.board;
    TestRcInstrSetup setup(rig.list, rig.Desc(), true);
    setup.AddChannel(*board.GetDigChanDesc(0));
    setup.AddChannel(*board.GetDigChanDesc(1));
    ASSERT_LE(setup.Update().GetSeverity(), 1);
    TRcBoardConfKX996 conf(rig.Desc(), board.GetCalibrator(), rig.list);
    rig.module->writes.clear();
    DDrSettlingTime settling;
    TRcBoard::AfterLoadType afterLoad = TRcBoard::AfterLoadNothing;
    EXPECT_EQ(0, board.LoadFull(&setup, &conf, &settling, nullptr, &afterLoad).GetCode());
    EXPECT_EQ(TRcBoard::AfterLoadStart, afterLoad);
    const Trace writes = rig.module->writes;
    const auto first = [&writes](const char* prefix) {
        for (size_t i = 0; i < writes.size(); ++i) {
            if (writes[i].rfind(prefix, 0) == 0) {
                return static_cast<int64_t>(i);
            }
        }
        return static_cast<int64_t>(-1);
    };
    ASSERT_EQ(0, first("W 0314 00"));
    const int64_t fpga0 = first("W 0C08");
    const int64_t fpga1 = first("W 0C88");
    const int64_t fullSetup = first("W 0900");
    ASSERT_GT(fpga0, 0);
    EXPECT_LT(fpga0, fpga1);
    EXPECT_LT(fpga1, fullSetup);
    EXPECT_GE(first("W 0B24"), 0);
    EXPECT_GE(first("W 0A90"), 0);
    EXPECT_EQ(VI_ERROR_PARAMETER1, board.LoadFull(nullptr, &conf, &settling, nullptr, &afterLoad).GetCode());
}

TEST(TRcBoardKX996, WaitForTheEndReadsOnlyTheTimeOutAndTheReadFailure)
{
    struct Case
    {
        uint32_t interrupt;
        int32_t code;
    };
    Kx996BoardRig rig;
    ASSERT_EQ(0, rig.Create().GetCode());
    TRcAcqSetup acq(rig.list, rig.Desc(), true, false, UTlSetupBase::Visibility::Private);
    for (const Case& c : {Case{0, VI_SUCCESS}, Case{0x100000, VI_SUCCESS}, Case{0x1F0000, VI_SUCCESS},
                          Case{0x8000, MORVANE_ERROR_ACQ_TIMEOUT}, Case{0x108000, MORVANE_ERROR_ACQ_TIMEOUT},
                          Case{0xFFFFFFFF, MORVANE_ERROR_IO_READ}}) {
        rig.module->waitAnswer = c.interrupt;
        EXPECT_EQ(c.code, rig.board->WaitForAcquisitionEnd(acq, 100).GetCode()) << std::hex << c.interrupt;
    }
}

TEST(TRcBoardKX996, CombinationsSevenAndEightJoinOnlyBoardsOfTheSameRevision)
{
    struct Case
    {
        int32_t combination;
        bool otherNotRevA;
        bool compatible;
    };
    for (const Case& c :
         {Case{7, false, true}, Case{7, true, false}, Case{8, true, false}, Case{8, false, true}}) {
        Kx996BoardRig first("KX996", false);
        first.Desc().SetNamed("chIleave", c.combination);
        Kx996BoardRig second("KX996", c.otherNotRevA);
        second.Desc().SetNamed("chIleave", c.combination);
        ASSERT_EQ(0, first.Create().GetCode());
        ASSERT_EQ(0, second.Create().GetCode());
        EXPECT_EQ(c.compatible, first.board->IsZKBUSCompatibleWith(second.board.get()))
            << c.combination << " " << c.otherNotRevA;
    }
}

// When a register list sent before the block read fails, the port serves
// other data: the read must not answer success.
TEST(TRcBoardKX996, AReadoutWhoseRegisterListFailedReportsIt)
{
    for (const char* model : {"KX996", "KX914", "KX915"}) {
        SCOPED_TRACE(model);
        Kx996BoardRig rig(model);
        ASSERT_EQ(0, rig.Create().GetCode());
        TRcBoardKX996& board = *rig.board;
        TestRcInstrSetup setup(rig.list, rig.Desc(), true);
        setup.AddChannel(*board.GetDigChanDesc(0));
        ASSERT_LE(setup.Update().GetSeverity(), 1);
        TRcBoardConfKX996 conf(rig.Desc(), board.GetCalibrator(), rig.list);
        DDrSettlingTime settling;
        TRcBoard::AfterLoadType afterLoad = TRcBoard::AfterLoadNothing;
        ASSERT_LE(board.LoadFull(&setup, &conf, &settling, nullptr, &afterLoad).GetSeverity(), 1);
        const TRcChanConf chanConf;
        std::vector<uint64_t> buffer(64);
        const auto read = [&] {
            int8_t* start = nullptr;
            return board
                .ReadArray(0, 0, *board.GetDigChanDesc(0), chanConf, 0, 0, 256, 8, buffer.data(), 0, &start,
                           nullptr)
                .GetCode();
        };
        const uint32_t first = rig.module->requests;
        ASSERT_EQ(VI_SUCCESS, read());
        const uint32_t count = rig.module->requests - first;
        ASSERT_GE(count, 2u) << "the readout registers and the block read";
        for (uint32_t failing = 0; failing + 1 < count; ++failing) {
            rig.module->failingList = rig.module->requests + failing;
            EXPECT_EQ(MORVANE_ERROR_IO_WRITE, read()) << "request " << failing;
        }
        rig.module->failingList.reset();
        EXPECT_EQ(VI_SUCCESS, read());
    }
}

TEST(TRcBoardKX996, TheFamilyEntersTheBoardForBothBoardTypes)
{
    TRcFamilySb1::Register();
    for (const int32_t type : {TRcFamilySb1::BoardTypeKX996, TRcFamilySb1::BoardTypeKX996B}) {
        const DDrBoardList::BoardFactory entered = DDrBoardList::RegisterBoardFactory(type, nullptr);
        EXPECT_EQ(&TRcBoardKX996::Make, entered) << type;
        DDrBoardList::RegisterBoardFactory(type, entered);
    }
}

} // namespace
