#pragma once

#include "DDrSettlingTime.h"
#include "TRcTimebaseCntrlLikeGLT.h"

#include <cstdint>
#include <memory>

class GEnCaliber;
class GEnCommonCntrl;
class GEnDesc;
class HW_Reg32Bit;
class HW_Reg32BitRO;
class HW_Reg32BitWO;

// The private register holder of the generator timebase.
class GEnTimebaseRegisters
{
protected:
    ~GEnTimebaseRegisters() = default;
};

// The timebase of a third-generation generator board: the GLT timebase
// that also codes the clock selection of the board's FEN863 for a
// generation, starts and stops generation through the mixed-mode control
// register, stops a repeater board cleanly and tells whether generation
// runs.
class GEnTimebaseCntrl : public TRcTimebaseCntrlLikeGLT, private GEnTimebaseRegisters
{
public:
    static constexpr uint32_t MainControl11Address = 0x340;
    static constexpr uint32_t SpecialCommand14Address = 0x34C;
    static constexpr uint32_t HoldOffCounter15Address = 0x350;
    static constexpr int32_t HardwareTimeout = static_cast<int32_t>(0x3FFA4E60);

    GEnTimebaseCntrl(DDrPartList& parts, TRcCalPartList& calParts, const TRcCalTimers& timers,
                     const TRcCalDescKX858& calDesc, TRcCalDelayMap& delayMap, UTlAttrList& attrList,
                     const GEnDesc& desc, HW_Control* control, const UTlIniFile& ini);
    ~GEnTimebaseCntrl() override;

    // The maker the family enters as the GLT timebase's generator maker;
    // none for a descriptor that is not a generator's.
    static std::unique_ptr<TRcTimebaseCntrlLikeGLT>
    Make(DDrPartList& parts, TRcCalPartList& calParts, const TRcCalTimers& timers,
         const TRcCalDescKX858& calDesc, TRcCalDelayMap& delayMap, UTlAttrList& attrList, const TRcDesc& desc,
         HW_Control* control, const UTlIniFile& ini);

    void AddToLoadLists(HW_Control* control) override;
    DDrSettlingTime ConfigureForInit(HW_ListExec& list, const TRcInstrSetup& setup) override;
    DDrSettlingTime ConfigureForNewSetup(HW_ListExec* list, const TRcInstrSetup& setup,
                                         const TRcBoardConfA& conf, const TRcCalibratorA* calibrator,
                                         RequiredOperation* required) override;
    void SetAcqStartBit() override;
    void SetAcqStopBit() override;

    DDrSettlingTime ConfigureForGenPreSetup(HW_ListExec* list, const TRcInstrSetup& setup,
                                            const GEnCommonCntrl& common, const GEnCaliber& caliber);
    DDrSettlingTime ConfigureForGenSetup(HW_ListExec* list, const TRcInstrSetup& setup,
                                         const GEnCommonCntrl& common, const GEnCaliber& caliber);
    int32_t ConfigureForGenStart(HW_ListExec* list, const TRcInstrSetup& setup);
    // A repeater whose second status read still sees generation running
    // answers the hardware time-out warning; the stop is written all the same.
    int32_t ConfigureForGenStop(HW_ListExec* list, const TRcInstrSetup& setup);
    int32_t ConfigureForGenCheck(HW_ListExec* list, const TRcInstrSetup& setup);
    DDrSettlingTime ConfigureForGenReload(HW_ListExec* list, const TRcInstrSetup& setup);
    int32_t ConfigureForGenClockOn(HW_ListExec* list, const TRcInstrSetup& setup) const;
    int32_t ConfigureForGenClockOff(HW_ListExec* list, const TRcInstrSetup& setup) const;
    // Reads at once and answers the read's status: a read that failed
    // leaves the answer as it was, telling nothing of the generation.
    DDrStatus IsGenerationRunning(bool* running);
    // From the last value read from "Main Status Register 11".
    bool IsPreTriggerRunning() const;
    HW_Reg32Bit& GetRegControl13() const { return GetMainControl13(); }
    // The base reset of type 1, then "Main Control Register 11" 0x20000.
    void ConfigureForReset();
    using TRcTimebaseCntrlLikeKX858::ConfigureForReset;

    // The clock state of the FEN863 clock selection for a reference clock.
    static MvCkState ClockStateOf(int32_t refClockSource);

private:
    bool IsRepeater() const;
    bool IsProcessor() const;
    uint32_t TorOperatingWord() const;

    const GEnDesc& m_genDesc;
    uint32_t m_reloadValue = 0;
    uint32_t m_status11 = 0;
    std::unique_ptr<HW_Reg32BitWO> m_mainControl11;
    std::unique_ptr<HW_Reg32BitRO> m_mainStatus11;
    std::unique_ptr<HW_Reg32BitWO> m_specialCommand14;
    std::unique_ptr<HW_Reg32BitWO> m_holdOffCounter15;
};
