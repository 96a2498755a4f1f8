#pragma once

#include "TRcTempCntrlA.h"

#include <memory>

class HW_Reg32BitRO;

// A MAXIM662X digital sensor whose reading the board logic mirrors in a
// read-only register (bits 31..19, in steps of 0.0625 degrees). Positions 6
// to 9 have no register and read as missing.
class TRcTempMAXIM662XCntrl : public TRcTempCntrlA
{
public:
    TRcTempMAXIM662XCntrl(UTlAttrList& attrList, const TRcDescBoardA& boardDesc, HW_Control* control,
                          const Position& position);
    ~TRcTempMAXIM662XCntrl() override;

    // Reads the register twice, 30 us apart, and takes the second reading.
    long double GetMainBoardTemperature(DDrDevice* device) override;
    void AddToLoadLists(HW_Control* control) override;

    bool HasRegister() const { return m_levelRegister != nullptr; }

private:
    HW_Control* m_control;
    std::unique_ptr<HW_Reg32BitRO> m_levelRegister;
};
