#include "BrisaModule.h"
#include "DDrCalProgress.h"
#include "DDrDevicePcie.h"
#include "DDrGeoMap.h"
#include "DDrIOInterface.h"
#include "DDrModelList.h"
#include "MvModelOption.h"
#include "MvStatusCodes.h"
#include "TRcBoardReadPCIe.h"
#include "TRcDescBrisa.h"
#include "TRcFamilyQuad.h"
#include "TestIniFile.h"
#include "TestKmodRig.h"
#include "TestModuleImage.h"
#include "TestRcReadout.h"
#include "TestZkbus3Board.h"
#include "UTlAttrList.h"
#include "UTlLogFile.h"

#include <gtest/gtest.h>

#include <memory>

namespace zkbus3_module_test {

static_assert(TRcBoardZkbus3::AcqLockPattern == pcimodel::BrisaModule::AcqLockPattern,
              "the driver and the modelled firmware share the lock pattern");

// A sync-bus-3 board on a modelled Brisa module (module 1, PCIe) behind the
// kernel module's stand-in: a real device, whose lock read-back counts.
class TRcBoardZkbus3Module : public testing::Test
{
protected:
    TRcBoardZkbus3Module() : rig(kmod::KernelModule::Layout::PerDeviceNodes, 2)
    {
        TRcFamilyQuad::Register();
        logic.Attach(*rig.modules[1]);
        TRcDescBrisa written(MvIface{}, MvDevTypeDigitizer);
        written.BuildConfiguration("C06", 4, 0, DDrModelList::GetModel(TRcDescBrisa::ModelR3659E663), nullptr,
                                   nullptr);
        TestModuleImage::Image image{};
        written.CodeIntoRaw(image.data());
        TestModuleImage::Store(*rig.modules[1], image);
        EXPECT_EQ(rig.Find().GetCode(), VI_SUCCESS);
        device = std::make_unique<DDrDevicePcie>(&rig.driver, 1, rig.sink.found[1].name,
                                                 DDrIOInterface::Get()->GetLogFile());
        device->SetNoSleep(true);
        // Opened once for its descriptor; the board's creation opens it again.
        EXPECT_EQ(device->Open().GetCode(), VI_SUCCESS);
        device->Close();
        board = std::make_unique<TestZkbus3Board>(*device, ini, geoMap);
        const DDrStatus created =
            board->Create(list, log, progress, DDrBoard::RoleSingleMaster, 0, {}, 1, -1);
        EXPECT_LE(created.GetSeverity(), 1) << std::hex << created.GetCode();
    }
    ~TRcBoardZkbus3Module() override
    {
        board.reset();
        device->Close();
    }

    pcimodel::BrisaModule logic;
    TestKmodRig rig;
    std::unique_ptr<DDrDevicePcie> device;
    TestIniFile ini{""};
    DDrGeoMap geoMap{ini};
    UTlAttrList list{1};
    UTlLogFile log{"m_zkbus3Log", "zkbus3Log", 0, 0};
    DDrCalProgress progress;
    std::unique_ptr<TestZkbus3Board> board;
};

TEST_F(TRcBoardZkbus3Module, TheLockIsConfirmedByItsReadBack)
{
    ASSERT_FALSE(board->GetIsSimulated());
    EXPECT_EQ(board->AcqLock().GetCode(), VI_SUCCESS);
    EXPECT_TRUE(board->AcqIsLocked());
    EXPECT_TRUE(logic.IsAcqLocked());
    EXPECT_EQ(board->AcqUnlock().GetCode(), VI_SUCCESS);
    EXPECT_FALSE(board->AcqIsLocked());
    EXPECT_FALSE(logic.IsAcqLocked());

    logic.acqLockStuckAt = 0;
    EXPECT_EQ(board->AcqLock().GetCode(), MORVANE_ERROR_IO_WRITE);
    EXPECT_FALSE(board->AcqIsLocked());
    logic.acqLockStuckAt = pcimodel::BrisaModule::AcqLockPattern;
    EXPECT_EQ(board->AcqLock().GetCode(), VI_SUCCESS);
    EXPECT_TRUE(board->AcqIsLocked());
    EXPECT_EQ(board->AcqUnlock().GetCode(), MORVANE_ERROR_IO_WRITE);
    EXPECT_TRUE(board->AcqIsLocked()) << "an unconfirmed unlock leaves the board locked";
}

TEST_F(TRcBoardZkbus3Module, VersionWordFromTheMainControl)
{
    logic.mainControlVersion = (7u << 16) | (26u << 8) | 0xFFu;
    int32_t version = 0;
    EXPECT_EQ(board->GetCPLDVersion(&version).GetCode(), VI_SUCCESS);
    EXPECT_EQ(version, 7);
    uint32_t function = 0;
    EXPECT_EQ(board->GetCPLDFunction(&function).GetCode(), VI_SUCCESS);
    EXPECT_EQ(function, 26u);
    logic.mainControlVersion = 0xFFFFFFFF;
    EXPECT_EQ(board->GetCPLDVersion(&version).GetCode(), VI_SUCCESS);
    EXPECT_EQ(version, 0xFFFF) << "what a module gone reads";
}

// On a real module the descriptors come from the board as it reads them,
// once per segment; a failed read leaves the cache to be read again.
TEST_F(TRcBoardZkbus3Module, ThePCIeReaderPassesTheBoardsDescriptorsOn)
{
    TestRcReadout rig(64, 4);
    TRcBoardReadPCIe reader(board.get(), &board->GetBoardDesc(), rig.list, rig.ini);
    TRcWformAddress& address = rig.wform;
    EXPECT_EQ(reader.ReadDescStd(rig.setup, rig.stateMachine, 0, 2, address).GetCode(), VI_SUCCESS);
    EXPECT_TRUE(address.Holds(2));
    EXPECT_EQ(address.m_startIndex, 201);
    EXPECT_EQ(address.m_horPos, 0.5);
    EXPECT_EQ(address.m_timeStampLo, 2u);
    EXPECT_EQ(address.m_timeStampHi, 1002u);
    reader.ReadDescStd(rig.setup, rig.stateMachine, 0, 2, address);
    EXPECT_EQ(board->nbrDescStdReads, 1);

    board->descStatus = MORVANE_ERROR_IO_READ;
    EXPECT_EQ(reader.ReadDescStd(rig.setup, rig.stateMachine, 0, 3, address).GetCode(),
              MORVANE_ERROR_IO_READ);
    EXPECT_FALSE(address.Holds(3));
    TRcSqnceAddress& sequence = rig.sqnce;
    EXPECT_EQ(reader.ReadDescSeq(rig.setup, rig.stateMachine, 0, sequence).GetCode(), MORVANE_ERROR_IO_READ);
    EXPECT_FALSE(sequence.IsValid());
    board->descStatus = DDrStatus();
    EXPECT_EQ(reader.ReadDescSeq(rig.setup, rig.stateMachine, 0, sequence).GetCode(), VI_SUCCESS);
    EXPECT_EQ(sequence.GetStartIndex(3), 301);
    EXPECT_EQ(sequence.GetTimeStampHi(3), 1003u);
    EXPECT_EQ(board->nbrDescSeqReads, 2);
}

// A read that ignores the TDC and one that does not ask for two descriptors
// of a segment: the board corrects the trigger's position and time stamp by
// its TDC for the second only, so neither may be answered from what the
// other left in the cache. Flags that leave the TDC as it was change nothing.
TEST_F(TRcBoardZkbus3Module, ReadsWithAndWithoutTheTdcGetTheirOwnDescriptors)
{
    TestRcReadout rig(64, 4);
    TRcBoardReadPCIe reader(board.get(), &board->GetBoardDesc(), rig.list, rig.ini);
    board->tdcPosition = 0.125;
    board->tdcPicoseconds = 1;
    struct Read
    {
        int32_t flags;
        double horPos;
        uint32_t stampLo;
        int32_t boardReads;
    };
    const Read reads[] = {
        {0, 0.875, 2u, 1},
        {MvIgnoreTDC, 0.75, 3u, 2},
        {MvIgnoreTDC | MvIgnoreLookUp, 0.75, 3u, 2},
        {MvSkipCircular2Linear, 0.875, 2u, 3},
        {0, 0.875, 2u, 3},
    };
    for (const Read& read : reads) {
        SCOPED_TRACE(read.flags);
        TRcWformAddress& address = rig.wform;
        ASSERT_EQ(reader.ReadDescStd(rig.setup, rig.stateMachine, read.flags, 3, address).GetCode(),
                  VI_SUCCESS);
        EXPECT_EQ(address.m_horPos, read.horPos);
        EXPECT_EQ(address.m_timeStampLo, read.stampLo);
        EXPECT_EQ(address.m_timeStampHi, 1003u);
        EXPECT_EQ(board->nbrDescStdReads, read.boardReads);
        TRcSqnceAddress& sequence = rig.sqnce;
        ASSERT_EQ(reader.ReadDescSeq(rig.setup, rig.stateMachine, read.flags, sequence).GetCode(),
                  VI_SUCCESS);
        EXPECT_EQ(sequence.GetHorPos(3), read.horPos);
        EXPECT_EQ(sequence.GetTimeStampLo(3), read.stampLo);
        EXPECT_EQ(board->nbrDescSeqReads, read.boardReads);
    }
}

} // namespace zkbus3_module_test
