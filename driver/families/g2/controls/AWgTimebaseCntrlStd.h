#pragma once

#include <memory>

#include "AWgTimebaseCntrlA.h"

class AWgDesc;
class HW_Reg32Bit;

// The timebase control of the NF866 and NF863. The values are only stored
// in the registers; the board loads the lists. The status queries use the
// value of the last read of "GenStatus".
class AWgTimebaseCntrlStd : public AWgTimebaseCntrlA
{
public:
    // Settling after the clock path changed.
    static constexpr int32_t ClockPathSettling = 1000;

    AWgTimebaseCntrlStd(const AWgDesc& desc, HW_Control& control);
    ~AWgTimebaseCntrlStd() override;

    void AddToLoadLists(HW_Control& control) override;
    int32_t ConfigureForNewSetup(const AWgTimebaseSetupA& timebase, const AWgCommonCntrlStd& boardConf,
                                 const AWgTriggerSetupA& trigger) override;
    void ConfigureForReset() override;
    void ConfigureForSetupReload() override;
    bool IsGenerationRunning() const override;
    bool IsPreTriggerRunning() const override;
    void SetGenStartBit() override;
    void SetGenStopBit() override;

    int32_t GetTbType() const { return m_tbType; }
    uint32_t GetLastMainControl() const { return m_lastMainControl; }
    uint32_t GetLastGenMode() const { return m_lastGenMode; }

private:
    static uint32_t MainControlFor(int32_t mode, const AWgTriggerSetupA& trigger);

    int32_t m_tbType;
    uint32_t m_lastMainControl = 0;
    uint32_t m_lastGenMode = 0;
    bool m_ownVco;
    bool m_extVco;
    std::unique_ptr<HW_Reg32Bit> m_mainControl;
    std::unique_ptr<HW_Reg32Bit> m_mainStatus;
    std::unique_ptr<HW_Reg32Bit> m_specialCommand;
    std::unique_ptr<HW_Reg32Bit> m_genMode;
    std::unique_ptr<HW_Reg32Bit> m_registerA;
    std::unique_ptr<HW_Reg32Bit> m_registerB;
    std::unique_ptr<HW_Reg32Bit> m_dividerA;
    std::unique_ptr<HW_Reg32Bit> m_dividerB;
    // Until register A is coded the clock path is where the board's reset
    // put it; once it is, a list that failed may have left it anywhere.
    bool m_registerACoded = false;
};
