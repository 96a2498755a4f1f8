#include "TestKX858SimRig.h"

#include "TRcBoardConfA.h"
#include "TRcBoardKX858.h"
#include "TRcBoardModel.h"
#include "TRcFamilySb2.h"
#include "TRcInstrKX858.h"

TestKX858SimRig::TestKX858SimRig(const char* model) : TestZkbus2Rig(model)
{
    TRcBoardModel::Register();
    TRcFamilySb2::Register();
}

TestKX858SimRig::~TestKX858SimRig() = default;

const TRcChanDesc& TestKX858SimRig::GetChanDesc(int32_t channel) const
{
    return *board->GetDigChanDesc(channel);
}

bool TestKX858SimRig::KeepFamilyBoard()
{
    board = dynamic_cast<TRcBoardKX858*>(zkbus);
    return board != nullptr;
}

TRcBoardConfA* TestKX858SimRig::LoadConf()
{
    m_conf = TRcInstrKX858::new_TRcBoardConf(board->GetTRcDesc(), ini, board->GetCalTdc(), list);
    return m_conf.get();
}
