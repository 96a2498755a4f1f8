#include "TestKX823Rig.h"

#include "DDrIOInterface.h"
#include "DDrInstrId.h"
#include "DDrModelList.h"
#include "DDrSettlingTime.h"
#include "DDrSimOptions.h"
#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "TRcBoardDelay.h"
#include "TRcChanConf.h"
#include "TRcSimBoardKXxxx.h"
#include "TestCreateRcBoard.h"
#include "TestKX823Board.h"

TestKX823Rig::TestKX823Rig()
{
    log.SetIsForSave(true);
    options.m_calSimulated = true;
    options.m_noSleep = true;
}

TestKX823Rig::~TestKX823Rig()
{
    if (board != nullptr) {
        board->Clean();
        boards.Destroy(board);
    }
    DDrIOInterface::Delete(false);
}

DDrStatus TestKX823Rig::Open(const std::string& iniLines)
{
    ini = std::make_unique<TestIniFile>(iniLines);
    geoMap = std::make_unique<DDrGeoMap>(*ini);
    DDrDevice* device = nullptr;
    DDrBoard* made = nullptr;
    DDrStatus status = TestMakeRcBoard(TestSb1Family::Model, *ini, *geoMap, boards, device, made);
    sim = dynamic_cast<TRcSimBoardKXxxx*>(device);
    board = dynamic_cast<TestKX823Board*>(made);
    if (status.GetSeverity() > 1 || sim == nullptr || board == nullptr) {
        return status.GetSeverity() > 1 ? status : DDrStatus(MORVANE_ERROR_UNSUPPORTED_DEVICE);
    }
    status = TestCreateRcBoard(*board, list, log, progress, options, &nbrChannelsAdded);
    if (status.GetSeverity() > 1) {
        return status;
    }
    setup = std::make_unique<TestRcInstrSetup>(setupList, board->GetTRcDesc());
    for (int32_t channel = 0; channel < board->GetTRcDesc().GetNbrOfDigChannels(); ++channel) {
        setup->AddChannel(*board->GetDigChanDesc(channel));
    }
    setup->Update();
    return board->Init_Child(*setup, true);
}

DDrStatus TestKX823Rig::LoadFull()
{
    DDrSettlingTime settling;
    TRcBoard::AfterLoadType after = TRcBoard::AfterLoadStart;
    const TRcBoardDelay delay;
    return board->LoadFull(setup.get(), &setup->conf, &settling, &delay, &after);
}

DDrStatus TestKX823Rig::ReadArray(int32_t channel, int32_t samples, void* buffer, int8_t** start)
{
    const TRcChanConf conf;
    return board->ReadArray(0, 0, *board->GetDigChanDesc(channel), conf, 0, 0, samples, 8, buffer, 0, start,
                            nullptr);
}
