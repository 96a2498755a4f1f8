#pragma once

#include "TRcTimebaseCntrlA.h"

#include <memory>

class DDrPartList;
class TRcDesc;

// The timebase control of the KX996 boards: the external clock threshold,
// the sync-bus clock delay (separate I and Q delays after revision A), the
// two FEN363 clock-chip registers, the sampling-clock PLL coded from the
// fine timebase's synthesizer setting, and "Main Control 6" with the TDC
// range and the converters' clock mode. The board's calibrator owns the
// timing calibration, so this control calibrates nothing.
class TRcTimebaseCntrlLikeKX996 : public TRcTimebaseCntrlA
{
public:
    // The clock-reset steps of the revision-D boards.
    enum SpecialRevD : int32_t
    {
        SpecialRevDResetOn = 0,
        SpecialRevDResetOff = 1,
        SpecialRevDClocksOn = 2,
    };

    static constexpr uint32_t SelectDelayI = 0x20000000;
    static constexpr uint32_t SelectDelayQ = 0x10000000;

    TRcTimebaseCntrlLikeKX996(DDrPartList& parts, const TRcDesc& desc, HW_Control* control,
                              const UTlIniFile& ini);
    ~TRcTimebaseCntrlLikeKX996() override;

    void AddToLoadLists(HW_Control* control) override;
    DDrSettlingTime ConfigureForNewSetup(HW_ListExec* list, const TRcInstrSetup& setup,
                                         const TRcBoardConfA& conf, const TRcCalibratorA* calibrator,
                                         RequiredOperation* required) override;
    // Pulses the trigger slope of register A at once; the status of that
    // list.
    DDrStatus ForceTriggerHWLike(const HWTrigType& type) override;
    double GetBaseTrigDelayOnZKBus() override;
    int32_t GetFENCtrl(int32_t) override { return 0; }

    // Changes the reset and clock bits of the word the last setup left and
    // requests it.
    int32_t ConfigureSpecialD(const SpecialRevD& step);

    uint32_t GetMainControl6Word() const { return m_mainControl6Word; }

private:
    bool IsNotRevA() const;

    const TRcDesc& m_desc;
    uint32_t m_mainControl6Word = 0;
    std::unique_ptr<HW_Reg32BitWO> m_extClockLevel;
    std::unique_ptr<HW_Reg32BitWO> m_mainControl6;
    std::unique_ptr<HW_Reg32BitWO> m_clockDelay;
    std::unique_ptr<HW_Reg32BitWO> m_clockDelayQ;
    std::unique_ptr<HW_Reg32BitWO> m_fenA;
    std::unique_ptr<HW_Reg32BitWO> m_fenB;
    std::unique_ptr<HW_Reg32BitWO> m_pllReference;
    std::unique_ptr<HW_Reg32BitWO> m_pllN;
    std::unique_ptr<HW_Reg32BitWO> m_pllFunction;
    std::unique_ptr<HW_Reg32BitWO> m_pllInit;
    // Until a setup is coded the registers hold what the board's reset put
    // there; once one is, a list that failed may have left them anywhere.
    bool m_newSetupCoded = false;
};
