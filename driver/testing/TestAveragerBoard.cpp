#include "TestAveragerBoard.h"

TestAveragerBoard::TestAveragerBoard()
    : TestRcModule("KX996", &TestRcBoard::DefaultBuild), TestRcBoardSlots<TRcBoardZkbus1>(*m_simBoard, m_ini,
                                                                                            m_geoMap)
{}

TestAveragerBoard::~TestAveragerBoard() = default;
