#include "TestKX858BoardRig.h"

#include "DDrIOInterface.h"
#include "DDrSettlingTime.h"
#include "TRcBoardConfA.h"
#include "TRcBoardKX858.h"
#include "TRcChanDesc.h"
#include "TRcDesc.h"
#include "TRcFamilySb2.h"
#include "TRcInstrKX858.h"

TestKX858BoardRig::TestKX858BoardRig(const char* model, const Build& build, int32_t visibility,
                                     const std::string& iniLines)
    : ini(iniLines), geoMap(ini)
{
    TRcFamilySb2::Register();
    sim = std::make_unique<TestKX823Module>(model, ini);
    if (build) {
        build(dynamic_cast<TRcDesc&>(*sim->GetDDrDescP()));
    }
    sim->SetNoSleep(true);
    sim->Open();
    board = std::make_unique<TRcBoardKX858>(*sim, ini, geoMap);
    created = board->Create(list, log, progress, DDrBoard::RoleSingleMaster, 0, {visibility}, 1, -1);
    if (created.GetSeverity() > 2) {
        return;
    }
    setup = std::make_unique<TestRcInstrSetup>(setupList, board->GetTRcDesc());
    for (int32_t channel = 0; channel < board->GetTRcDesc().GetNbrOfDigChannels(); ++channel) {
        setup->AddChannel(*board->GetDigChanDesc(channel));
    }
    setup->Update();
    conf = TRcInstrKX858::new_TRcBoardConf(board->GetTRcDesc(), ini, board->GetCalTdc(), list);
}

TestKX858BoardRig::~TestKX858BoardRig()
{
    conf.reset();
    board->Clean();
    board.reset();
    sim.reset();
    DDrIOInterface::Delete(false);
}

DDrStatus TestKX858BoardRig::LoadFull()
{
    DDrSettlingTime time;
    TRcBoard::AfterLoadType afterLoad = TRcBoard::AfterLoadNothing;
    TRcBoardConfA* used = conf ? conf.get() : &setup->conf;
    return board->LoadFull(setup.get(), used, &time, nullptr, &afterLoad);
}
