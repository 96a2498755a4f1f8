#include "TRcTempCntrlA.h"

namespace {

constexpr TRcDescBoardA::TemperatureConfig TempLastConfig = 6;

} // namespace

TRcTempCntrlA::TRcTempCntrlA(UTlAttrList&, const TRcDescBoardA& boardDesc, const Position& position)
    : m_tempConf(boardDesc.GetTemperatureConf()), m_position(position)
{
    if (m_tempConf < 0 || m_tempConf > TempLastConfig) {
        m_tempConf = 0;
    }
}

TRcTempCntrlA::~TRcTempCntrlA() = default;
