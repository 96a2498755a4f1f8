#include "TestSb2Rig.h"

#include "TestSb2Board.h"

TestSb2Rig::TestSb2Rig() : TestZkbus2Rig(TestSb2Family::Model) {}

const TRcChanDesc& TestSb2Rig::GetChanDesc(int32_t channel) const
{
    return board->GetChanDesc(channel);
}

bool TestSb2Rig::KeepFamilyBoard()
{
    board = dynamic_cast<TestSb2Board*>(zkbus);
    return board != nullptr;
}
