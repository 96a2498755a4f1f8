#include "TestRcBoardZkbus2.h"

TestRcBoardZkbus2::TestRcBoardZkbus2(const Build& build, const char* model, const std::string& iniLines)
    : TestRcModule(model, build, iniLines), TestRcBoardSlots<TRcBoardZkbus2>(*m_simBoard, m_ini, m_geoMap)
{}

TestRcBoardZkbus2::~TestRcBoardZkbus2()
{
    Clean();
}

DDrStatus TestRcBoardZkbus2::Init_Child(bool)
{
    return DDrStatus();
}
