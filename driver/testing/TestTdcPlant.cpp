#include "TestTdcPlant.h"

#include "MvCalControls.h"
#include "TRcBoardConfA.h"

#include <utility>

TestTdcPlant::TestTdcPlant(const TRcBoardConfA& conf, std::function<int32_t()> range)
    : m_conf(conf), m_range(std::move(range))
{}

int32_t TestTdcPlant::Read(int32_t segment)
{
    const Codes& range = codes[m_range()];
    int32_t code = range.sync2;
    int32_t spread = range.spread2;
    if (m_conf.HasCalFlag(MvCalGenOnDelay)) {
        code = segment % 2 == 0 ? range.sync2 : range.sync3;
        spread = 0;
    } else if (m_conf.HasCalFlag(MvCalSync3)) {
        code = range.sync3;
        spread = range.spread3;
    } else if (m_conf.HasCalFlag(MvCalResyncTDCOn) && !m_conf.HasCalFlag(MvCalCalibrateTDC)) {
        const bool inverted = m_conf.HasCalFlag(MvCalInvertTDCResync);
        code = inverted ? resync.inverted : resync.normal;
        spread = inverted ? resync.spreadInverted : resync.spreadNormal;
    }
    if (delaySelectCures && m_conf.HasCalFlag(MvCalDelaySelectOn)) {
        spread = 0;
    }
    ++reads;
    const int32_t value = reads % 2 == 0 ? code - spread : code + spread;
    if (afterRead) {
        afterRead(reads);
    }
    return value;
}
