#include "TestZkbus2Rig.h"

#include "DDrIOInterface.h"
#include "DDrSettlingTime.h"
#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "TRcBoardDelay.h"
#include "TRcBoardZkbus2.h"
#include "TRcSimBoardKXxxx.h"
#include "TRcSimChanDig.h"
#include "TestCreateRcBoard.h"

namespace {

int NoNoise()
{
    return TRcSimChanDig::NoNoise;
}

} // namespace

TestZkbus2Rig::TestZkbus2Rig(const char* model) : m_model(model)
{
    TRcSimChanDig::SetRandomSource(&NoNoise);
    options.m_calSimulated = true;
    options.m_noSleep = true;
}

TestZkbus2Rig::~TestZkbus2Rig()
{
    if (zkbus != nullptr) {
        zkbus->Clean();
        boards.Destroy(zkbus);
    }
    DDrIOInterface::Delete(false);
    TRcSimChanDig::SetRandomSource(nullptr);
}

TRcBoardConfA* TestZkbus2Rig::LoadConf()
{
    return &setup->conf;
}

DDrStatus TestZkbus2Rig::Open()
{
    DDrDevice* device = nullptr;
    DDrBoard* made = nullptr;
    DDrStatus status = TestMakeRcBoard(m_model, ini, geoMap, boards, device, made);
    sim = dynamic_cast<TRcSimBoardKXxxx*>(device);
    zkbus = dynamic_cast<TRcBoardZkbus2*>(made);
    if (status.GetSeverity() > 1 || sim == nullptr || zkbus == nullptr || !KeepFamilyBoard()) {
        return status.GetSeverity() > 1 ? status : DDrStatus(MORVANE_ERROR_UNSUPPORTED_DEVICE);
    }
    status = TestCreateRcBoard(*zkbus, list, log, progress, options, nullptr);
    if (status.GetSeverity() > 2) {
        return status;
    }
    setup = std::make_unique<TestRcInstrSetup>(setupList, zkbus->GetTRcDesc());
    for (int32_t channel = 0; channel < zkbus->GetTRcDesc().GetNbrOfDigChannels(); ++channel) {
        setup->AddChannel(GetChanDesc(channel));
    }
    setup->Update();
    status = zkbus->Init_Child(*setup, true);
    if (status.GetSeverity() > 1) {
        return status;
    }
    DDrSettlingTime settling;
    TRcBoard::AfterLoadType after = TRcBoard::AfterLoadStart;
    const TRcBoardDelay delay;
    return zkbus->LoadFull(setup.get(), LoadConf(), &settling, &delay, &after);
}
