#pragma once

#include "DDrSettlingTime.h"

#include <array>
#include <cstdint>
#include <memory>

class HW_Control;
class HW_ListExec;
class HW_Reg32Bit;
class TRcDesc;

// The AD9512 clock distribution chip of a timebase: fifteen registers that
// each forward one or two chip register bytes (bits 23..16, then 31..24);
// the update register has two objects on its address so that one list can
// write it twice.
class TRcClkDist_AD9512
{
public:
    // The ratio of the four dividers in use: 2 divides by 2, 4 by 8, any
    // other by 4.
    using DivideType = int32_t;

    TRcClkDist_AD9512(HW_Control* control, const TRcDesc& desc, uint32_t base);
    virtual ~TRcClkDist_AD9512();

    virtual DDrSettlingTime ConfigureForInit(HW_ListExec& list, const DivideType& type);
    virtual DDrSettlingTime ConfigureForNewSetup(HW_ListExec& list, const DivideType& type);

    static uint32_t DividerWord(const DivideType& type);

private:
    enum Index : int32_t
    {
        ConfigControl,
        DelayFullScale,
        DelayFineAdjust,
        LvpeclOut0,
        LvpeclOut12,
        LvdsCmosOut34,
        ClockSelect,
        Divider0,
        Divider1,
        Divider2,
        Divider3,
        Divider4,
        FunctionPin,
        Update,
        UpdateSecond,
        NbrRegisters
    };

    void QueueDividersAndUpdate(HW_ListExec& list, uint32_t divider, bool withDivider2);

    HW_Control* m_control;
    const TRcDesc* m_desc;
    std::array<std::unique_ptr<HW_Reg32Bit>, NbrRegisters> m_registers;
};
