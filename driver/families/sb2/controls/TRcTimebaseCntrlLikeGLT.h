#pragma once

#include "TRcClkDist_AD9512.h"
#include "TRcTimebaseCntrlLikeKX858.h"

#include <cstdint>
#include <memory>

class HW_Reg32Bit;
class HW_Reg32BitRO;
class HW_Reg32BitWO;
class TRcMezzIOSetup;

// The timebase of the GLT9066 boards: the KX858 timebase with the board's
// own reset sequence at initialisation, an AD9512 clock distributor that
// feeds the front ends a divided clock, and the clock re-programming the
// mezzanine I/O needs when it forces the clocks. The generator timebase
// derives from it.
class TRcTimebaseCntrlLikeGLT : public TRcTimebaseCntrlLikeKX858
{
public:
    static constexpr uint32_t ClkDistBase = 0xB80;
    static constexpr uint32_t Qem57723Address = 0xB34;
    static constexpr uint32_t MixedModeAddress = 0x360;
    static constexpr uint32_t TorOperatingModeAddress = 0x368;

    // Makes the generator timebase control; null when the descriptor is not
    // a generator's.
    using GeneratorMaker = std::unique_ptr<TRcTimebaseCntrlLikeGLT> (*)(
        DDrPartList& parts, TRcCalPartList& calParts, const TRcCalTimers& timers,
        const TRcCalDescKX858& calDesc, TRcCalDelayMap& delayMap, UTlAttrList& attrList, const TRcDesc& desc,
        HW_Control* control, const UTlIniFile& ini);

    // The generator family enters its maker when the library loads; returns
    // the one it replaces.
    static GeneratorMaker SetGeneratorMaker(GeneratorMaker maker);

    // The timebase control a GLT9066 board gets for its timebase type (7, 9,
    // 10, 12; none for any other): the generator's for a board that
    // generates or processes, when one is entered, else this class.
    static std::unique_ptr<TRcTimebaseCntrlLikeGLT>
    Make(DDrPartList& parts, TRcCalPartList& calParts, const TRcCalTimers& timers,
         const TRcCalDescKX858& calDesc, TRcCalDelayMap& delayMap, UTlAttrList& attrList, const TRcDesc& desc,
         HW_Control* control, const UTlIniFile& ini);

    TRcTimebaseCntrlLikeGLT(DDrPartList& parts, TRcCalPartList& calParts, const TRcCalTimers& timers,
                            const TRcCalDescKX858& calDesc, TRcCalDelayMap& delayMap, UTlAttrList& attrList,
                            const TRcDesc& desc, HW_Control* control, const UTlIniFile& ini);
    ~TRcTimebaseCntrlLikeGLT() override;

    // The board's reset sequence, the KX858 initialisation, then the clock
    // distributor's.
    DDrSettlingTime ConfigureForInit(HW_ListExec& list, const TRcInstrSetup& setup) override;
    // A board whose divider is 2 re-programs its clock divider first, at
    // once, on its own list; that list's settling time and status stay out.
    DDrSettlingTime ConfigureForNewSetup(HW_ListExec* list, const TRcInstrSetup& setup,
                                         const TRcBoardConfA& conf, const TRcCalibratorA* calibrator,
                                         RequiredOperation* required) override;
    DDrSettlingTime ConfigureForMezzIOForcedClocks(const TRcMezzIOSetup& mezzIO, HW_ListExec& list);
    // The clock divider of the last new setup, sent again at once when the
    // module refused it and nothing programmed the distributor since: a
    // start that only reloads part of the setup would otherwise run the
    // front ends on the divider of the setup before. Its status stays out
    // as the new setup's does.
    void SendRefusedClockDivider();

    TRcClkDist_AD9512::DivideType GetClockDivider() const { return m_divider; }

protected:
    HW_Reg32Bit& GetQem57723() const { return *m_qem57723; }
    HW_Reg32BitWO& GetMixedModeControl() const { return *m_mixedModeControl; }
    HW_Reg32BitRO& GetMixedModeStatus() const { return *m_mixedModeStatus; }
    HW_Reg32Bit& GetTorOperatingMode() const { return *m_torOperatingMode; }

private:
    static TRcClkDist_AD9512::DivideType DividerOf(const TRcDesc& desc);
    void CodeQem57723(HW_ListExec& list);
    void SendClockDivider(TRcClkDist_AD9512::DivideType divider);

    std::unique_ptr<TRcClkDist_AD9512> m_clkDist;
    std::unique_ptr<HW_Reg32Bit> m_qem57723;
    std::unique_ptr<HW_Reg32BitWO> m_mixedModeControl;
    std::unique_ptr<HW_Reg32BitRO> m_mixedModeStatus;
    std::unique_ptr<HW_Reg32Bit> m_torOperatingMode;
    TRcClkDist_AD9512::DivideType m_divider;
    // The divider the last new setup sent, and whether the module refused it.
    TRcClkDist_AD9512::DivideType m_setupDivider;
    bool m_setupDividerRefused = false;
};
