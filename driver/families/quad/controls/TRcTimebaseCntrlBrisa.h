#pragma once

#include "TRcFEN863Brisa.h"
#include "TRcTimebaseCntrlA.h"

#include <cstdint>
#include <memory>

class HW_Reg32Bit;
class HW_Reg32BitRO;
class HW_Reg32BitWO;
class TRcCalDescBrisa;
class TRcCalPartList;
class TRcCalTimers;
class TRcPLL_ADF4106;

// The timebase control of a Brisa board: the main control and status
// registers of its base, the sampling clock chain (an ADF4106 PLL and the
// FEN863 part, whose TDC answers its width and time per bin), the
// external-clock threshold, the sequential-recording bank registers and main
// control register 13 (clock start/stop, ADC reset). The configuration of a
// new setup belongs to the board's timebase work and stays the base's.
class TRcTimebaseCntrlBrisa : public TRcTimebaseCntrlA
{
public:
    TRcTimebaseCntrlBrisa(DDrPartList& parts, TRcCalPartList& calParts, const TRcCalTimers& timers,
                          const TRcCalDescBrisa& calDesc, UTlAttrList& attrList, const TRcDescBoardA& desc,
                          HW_Control* control, const UTlIniFile& ini);
    ~TRcTimebaseCntrlBrisa() override;

    // The Brisa registers are never loaded by list.
    void AddToLoadLists(HW_Control* control) override;
    DDrStatus ForceTriggerHWLike(const HWTrigType& type) override;
    double GetBaseTrigDelayOnZKBus() override { return 0.0; }
    int32_t GetFENCtrl(int32_t) override { return 0; }

    double GetTDCTimePerBin(double frequency) const { return m_fen863.GetTDCTimePerBin(frequency); }
    int32_t GetTDCWidth(double frequency) const { return m_fen863.GetTDCWidth(frequency); }

    TRcFEN863Brisa& GetFEN863() { return m_fen863; }
    HW_Reg32BitWO& GetExtClockLevel() const { return *m_extClockLevel; }

protected:
    TRcFEN863Brisa m_fen863;
    std::unique_ptr<TRcPLL_ADF4106> m_pll;
    std::unique_ptr<HW_Reg32BitWO> m_extClockLevel;
    std::unique_ptr<HW_Reg32Bit> m_ssrNumBank;
    std::unique_ptr<HW_Reg32Bit> m_ssrNSegPerBank;
    std::unique_ptr<HW_Reg32BitRO> m_ssrWrBNum;
    std::unique_ptr<HW_Reg32Bit> m_ssrRdBNum;
    std::unique_ptr<HW_Reg32Bit> m_mainControl13;
    std::unique_ptr<HW_Reg32Bit> m_mainControl13StopClock;
};
