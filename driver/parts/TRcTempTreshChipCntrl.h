#pragma once

#include "DDrStatus.h"
#include "HW_Reg32BitWO.h"
#include "TRcTempCntrlA.h"

#include <cstdint>

// A threshold chip: the board compares the temperature with a programmed
// threshold (bits 27..20 of "Temperature Level") and reports in the
// interrupt status whether it is above it (bit 21) and whether the upper
// limit of the window is reached (bit 22); the temperature is found by a
// search over thresholds.
class TRcTempTreshChipCntrl : public TRcTempCntrlA
{
public:
    static constexpr uint32_t AboveBit = 0x00200000;
    static constexpr uint32_t WindowBit = 0x00400000;

    TRcTempTreshChipCntrl(UTlAttrList& attrList, const TRcDescBoardA& boardDesc, HW_Control* control,
                          const Position& position);
    ~TRcTempTreshChipCntrl() override;

    // A coarse search in steps of 8 degrees, a fine one in steps of 1, then
    // the window; -1 when a threshold cannot be set or the status read.
    long double GetMainBoardTemperature(DDrDevice* device) override;
    // The threshold register goes to the list "Temperature".
    void AddToLoadLists(HW_Control* control) override;
    // Loads the threshold of that many degrees and reads the interrupt
    // status after the comparator settled.
    DDrStatus SetTemperatureThreshold(DDrDevice* device, int32_t degrees, uint32_t* interruptStatus);

private:
    HW_Control* m_control;
    HW_Reg32BitWO m_thresholdRegister;
};
