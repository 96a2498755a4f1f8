#pragma once

#include "TRcDescBoardA.h"

#include <cstdint>

class DDrDevice;
class HW_Control;
class UTlAttrList;

// A temperature sensor of a board, at one of its locations. A sensor that
// cannot be read answers -1 degrees, as a missing one does.
class TRcTempCntrlA
{
public:
    // 0 the main board, 1 the clock/trigger/TDC chip, 2 to 9 ADCs 0 to 7,
    // 10 the FPGA bus.
    using Position = int32_t;
    static constexpr Position MainBoard = 0;
    static constexpr Position Fen = 1;
    static constexpr Position Adc0 = 2;
    static constexpr Position FpgaBus = 10;
    static constexpr long double NoTemperature = -1.0L;

    // A temperature configuration past 6 is taken as 0.
    TRcTempCntrlA(UTlAttrList& attrList, const TRcDescBoardA& boardDesc, const Position& position);
    TRcTempCntrlA(const TRcTempCntrlA&) = delete;
    TRcTempCntrlA& operator=(const TRcTempCntrlA&) = delete;
    virtual ~TRcTempCntrlA();

    // Degrees Celsius.
    virtual long double GetMainBoardTemperature(DDrDevice* device) = 0;
    virtual void AddToLoadLists(HW_Control* control) = 0;

    TRcDescBoardA::TemperatureConfig GetTempConf() const { return m_tempConf; }
    Position GetPosition() const { return m_position; }

private:
    TRcDescBoardA::TemperatureConfig m_tempConf;
    Position m_position;
};
