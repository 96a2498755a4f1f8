#pragma once

#include <memory>

#include "DTmOperationCntrlA.h"

class DTmDesc;
class HW_Reg32Bit;
class UTlAttrList;

// The acquisition-control registers of a time-to-digital module: control
// word, arm and disarm, status, time-out, forced trigger, clock reference and
// synthesizer, calibration bits, acquisition lock, auxiliary connectors,
// clock output and interrupts. Register objects that share an address are
// separate steps of a list.
class DTmOperationCntrlTDC : public DTmOperationCntrlA
{
public:
    // The running, armed, done, hardware time-out, calibration, locked and
    // mode-in-force bits of the status word.
    static constexpr uint32_t StatusRunning = 1u << 0;
    static constexpr uint32_t StatusArmed = 1u << 1;
    static constexpr uint32_t StatusDone = 1u << 2;
    static constexpr uint32_t StatusHardwareTimeout = 1u << 3;
    static constexpr uint32_t StatusCalibration = 1u << 5;
    static constexpr uint32_t StatusLocked = 1u << 6;
    static constexpr uint32_t StatusModeInForce = 1u << 8;

    // The auxiliary signal codes the control word and AuxCtrl know.
    static constexpr int32_t SignalARM = 0x10;
    static constexpr int32_t SignalEND = 0x11;
    static constexpr int32_t SignalClock = 0x22;
    static constexpr int32_t SignalRDY = 0x30;

    DTmOperationCntrlTDC(UTlAttrList& attributes, const DTmDesc& desc, HW_Control& control);
    ~DTmOperationCntrlTDC() override;

    void AddToLoadLists(HW_Control* control) override;
    DDrStatus GetAcqMode(uint32_t* mode) override;
    DDrStatus GetAcqState(MvAcqStatus* state, bool* locked) override;
    bool MakeAcqLock() override;
    bool MakeAcqUnlock() override;
    void MakeLED(int32_t color) override;
    bool MakeRearm() override;
    bool MakeRead() override;
    bool MakeReset() override;
    DDrSettlingTime MakeSetup(const DTmParametersTDC& parameters) override;
    bool MakeStart() override;
    bool MakeStop() override;
    bool MakeUnarm() override;
    bool MakeUnread() override;
    bool IsRunning(uint32_t* status) const override;
    DDrStatus CheckPhaseLocked(bool* locked) const override;

    DDrStatus MakeForceTrigger();
    // A setup whose load the module refused may have left it on either
    // clock reference: the next setup waits for the clock as the first one
    // does.
    void SetupNotLoaded() { m_lastClockReference = -1; }

    // The control word register, which the internal-memory readout shares.
    HW_Reg32Bit& GetControlRegister() const { return *m_tdcControl; }
    uint32_t GetControlShadow() const { return m_controlShadow; }

private:
    uint32_t AuxCtrlOf(const DTmParametersTDC& parameters);
    static uint32_t TimeoutOf(const DTmParametersTDC& parameters);

    const DTmDesc& m_desc;
    HW_Control& m_control;
    UTlAttrList& m_attributes;
    uint32_t m_controlShadow = 0;
    std::unique_ptr<HW_Reg32Bit> m_tdcControl;
    std::unique_ptr<HW_Reg32Bit> m_acquireUp;
    std::unique_ptr<HW_Reg32Bit> m_acquireDn;
    std::unique_ptr<HW_Reg32Bit> m_status;
    std::unique_ptr<HW_Reg32Bit> m_timeout;
    std::unique_ptr<HW_Reg32Bit> m_softComEn;
    std::unique_ptr<HW_Reg32Bit> m_softComUp;
    std::unique_ptr<HW_Reg32Bit> m_softComDn;
    std::unique_ptr<HW_Reg32Bit> m_timeBase;
    std::unique_ptr<HW_Reg32Bit> m_calibration;
    std::unique_ptr<HW_Reg32Bit> m_acqLockUp;
    std::unique_ptr<HW_Reg32Bit> m_acqLockDown;
    std::unique_ptr<HW_Reg32Bit> m_phaseControl;
    std::unique_ptr<HW_Reg32Bit> m_phaseStatus;
    std::unique_ptr<HW_Reg32Bit> m_auxCtrl;
    std::unique_ptr<HW_Reg32Bit> m_clockOutput;
    std::unique_ptr<HW_Reg32Bit> m_clockOutputOff;
    std::unique_ptr<HW_Reg32Bit> m_interruptEnable;
    std::unique_ptr<HW_Reg32Bit> m_interruptStatus;
    std::unique_ptr<HW_Reg32Bit> m_interruptClear;
    std::unique_ptr<HW_Reg32Bit> m_pllRCounter;
    std::unique_ptr<HW_Reg32Bit> m_pllNCounter;
    std::unique_ptr<HW_Reg32Bit> m_pllInit;
    int32_t m_lastClockReference = -1;
};
