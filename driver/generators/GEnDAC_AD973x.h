#pragma once

#include "DDrSettlingTime.h"

#include <array>
#include <cstdint>
#include <memory>

class GEnCaliber;
class GEnCommonCntrl;
class HW_Control;
class HW_ListExec;
class HW_Reg32Bit;
class TRcInstrSetup;

// The register words of the AD973x converter, as the front-end window of
// the board presents them: the converter's 8-bit register in bits 16-23.
class GEnDAC_AD973xRegisters
{
public:
    // The used registers, in the order they are made.
    enum Register : int32_t
    {
        Mode,
        Irq,
        FullScaleCurrent1,
        FullScaleCurrent2,
        LvdsControl1,
        LvdsControl2,
        LvdsControl3,
        SynchControl1,
        SynchControl2,
        CrossControl1,
        CrossControl2,
        AnalogControl1,
        AnalogControl2,
        BuiltInSelfTestControl,
        BuiltInSelfTest0_7,
        BuiltInSelfTest8_15,
        BuiltInSelfTest16_23,
        BuiltInSelfTest24_31,
        ControlClockPrediv,
        NbrRegisters
    };

    virtual ~GEnDAC_AD973xRegisters() = default;
};

// The AD973x converter of one generator channel: its register set and the
// register operations of initialisation, setup, start, check and stop,
// put into its channel control's lists.
class GEnDAC_AD973x : public GEnDAC_AD973xRegisters
{
public:
    static constexpr uint32_t BlockStride = 1024;

    // The block of the converter at the physical position; no device access.
    GEnDAC_AD973x(HW_Control* control, int32_t base, int32_t channel, int32_t position);
    ~GEnDAC_AD973x() override;

    DDrSettlingTime ConfigureForInit(HW_ListExec* list);
    // Records the channel's setup for the next start; writes nothing.
    DDrSettlingTime ConfigureForGenSetup(HW_ListExec* list, const TRcInstrSetup& setup,
                                         const GEnCommonCntrl& common, const GEnCaliber& caliber);
    int32_t ConfigureForGenStart(HW_ListExec* list, const TRcInstrSetup& setup);
    int32_t ConfigureForGenCheck(HW_ListExec* list, const TRcInstrSetup& setup);
    int32_t ConfigureForGenStop(HW_ListExec* list, const TRcInstrSetup& setup);
    void AddToLoadLists(HW_Control* control);

    HW_Reg32Bit& Reg(Register reg) const { return *m_registers[static_cast<size_t>(reg)]; }
    bool GetOutputEnabled() const { return m_outputEnabled; }
    bool GetInterpolated() const { return m_interpolated; }

private:
    void PulseMode(HW_ListExec& list);

    HW_Control* m_control;
    int32_t m_channel;
    bool m_outputEnabled = false;
    bool m_interpolated = false;
    uint8_t m_sampleDelay = 0;
    std::array<std::unique_ptr<HW_Reg32Bit>, NbrRegisters> m_registers;
};
