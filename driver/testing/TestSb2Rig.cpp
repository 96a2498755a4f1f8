#include "TestSb2Rig.h"

#include "DDrIOInterface.h"
#include "DDrInstrId.h"
#include "DDrModelList.h"
#include "DDrSettlingTime.h"
#include "DDrSimOptions.h"
#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "TRcBoardDelay.h"
#include "TRcSimBoardKXxxx.h"
#include "TestCreateRcBoard.h"
#include "TRcSimChanDig.h"
#include "TestSb2Board.h"

namespace {

int NoNoise()
{
    return TRcSimChanDig::NoNoise;
}

} // namespace

TestSb2Rig::TestSb2Rig()
{
    TRcSimChanDig::SetRandomSource(&NoNoise);
    options.m_calSimulated = true;
    options.m_noSleep = true;
}

TestSb2Rig::~TestSb2Rig()
{
    if (board != nullptr) {
        board->Clean();
        boards.Destroy(board);
    }
    DDrIOInterface::Delete(false);
    TRcSimChanDig::SetRandomSource(nullptr);
}

DDrStatus TestSb2Rig::Open()
{
    DDrDevice* device = nullptr;
    DDrBoard* made = nullptr;
    DDrStatus status = TestMakeRcBoard(TestSb2Family::Model, ini, geoMap, boards, device, made);
    sim = dynamic_cast<TRcSimBoardKXxxx*>(device);
    board = dynamic_cast<TestSb2Board*>(made);
    if (status.GetSeverity() > 1 || sim == nullptr || board == nullptr) {
        return status.GetSeverity() > 1 ? status : DDrStatus(MORVANE_ERROR_UNSUPPORTED_DEVICE);
    }
    status = TestCreateRcBoard(*board, list, log, progress, options, nullptr);
    if (status.GetSeverity() > 2) {
        return status;
    }
    setup = std::make_unique<TestRcInstrSetup>(setupList, board->GetTRcDesc());
    for (int32_t channel = 0; channel < board->GetTRcDesc().GetNbrOfDigChannels(); ++channel) {
        setup->AddChannel(board->GetChanDesc(channel));
    }
    setup->Update();
    status = board->Init_Child(*setup, true);
    if (status.GetSeverity() > 1) {
        return status;
    }
    DDrSettlingTime settling;
    TRcBoard::AfterLoadType after = TRcBoard::AfterLoadStart;
    const TRcBoardDelay delay;
    return board->LoadFull(setup.get(), &setup->conf, &settling, &delay, &after);
}
