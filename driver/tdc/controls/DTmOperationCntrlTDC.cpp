#include "DTmOperationCntrlTDC.h"

#include "DDrStatus.h"
#include "DTmDesc.h"
#include "DTmParametersTDC.h"
#include "HW_Control.h"
#include "HW_Reg32BitRO.h"
#include "HW_Reg32BitWO.h"
#include "MvStatusCodes.h"

#include <algorithm>

namespace {

constexpr uint32_t ControlRun = 1u << 0;
constexpr uint32_t ControlStartCount = 1u << 8;
constexpr uint32_t ControlAuxArm = 1u << 11;
constexpr uint32_t ControlAuxEnd = 1u << 12;
constexpr uint32_t ControlLedMask = 3u << 30;
constexpr uint32_t ClockSettlingMicroseconds = 20000;
constexpr int64_t TimeoutCountMax = 0x1FFFFFFE;
constexpr uint32_t StatusReadFailed = 0xFFFFFFFFu;

std::unique_ptr<HW_Reg32Bit> ReadWrite(HW_Control& control, const char* name, int32_t address)
{
    return std::make_unique<HW_Reg32Bit>(&control, name, address);
}

std::unique_ptr<HW_Reg32Bit> ReadOnly(HW_Control& control, const char* name, int32_t address)
{
    return std::make_unique<HW_Reg32BitRO>(&control, name, address);
}

std::unique_ptr<HW_Reg32Bit> WriteOnly(HW_Control& control, const char* name, int32_t address)
{
    return std::make_unique<HW_Reg32BitWO>(&control, name, address);
}

// The bits one non-JR576 auxiliary connector sets in AuxCtrl, from bit
// `first` on, and in the control shadow.
uint32_t AuxBitsOf(int32_t signal, int32_t config, int32_t first, uint32_t& shadow)
{
    uint32_t bits = 0;
    if (signal == DTmOperationCntrlTDC::SignalARM) {
        bits |= 1u << first;
        shadow |= ControlAuxArm;
    } else if (signal == DTmOperationCntrlTDC::SignalEND) {
        bits |= 1u << (first + 1);
        shadow |= ControlAuxEnd;
    } else if (signal == DTmOperationCntrlTDC::SignalRDY) {
        bits |= 1u << (first + 2);
    }
    return bits | (static_cast<uint32_t>(config) & 1u) << (first + 3);
}

} // namespace

DTmOperationCntrlTDC::DTmOperationCntrlTDC(UTlAttrList& attributes, const DTmDesc& desc, HW_Control& control)
    : m_desc(desc), m_control(control), m_attributes(attributes),
      m_tdcControl(ReadWrite(control, "TdcControl", 0x2110)),
      m_acquireUp(ReadWrite(control, "TdcAcquireUp", 0x2114)),
      m_acquireDn(ReadWrite(control, "TdcAcquireDn", 0x2114)),
      m_status(ReadOnly(control, "TdcStatus", 0x2118)), m_timeout(ReadWrite(control, "TdcTimeout", 0x211C)),
      m_softComEn(ReadWrite(control, "SoftComEn", 0x2194)),
      m_softComUp(ReadWrite(control, "SoftComUp", 0x2194)),
      m_softComDn(ReadWrite(control, "SoftComDn", 0x2194)),
      m_timeBase(ReadWrite(control, "TimeBase", 0x2140)),
      m_calibration(ReadWrite(control, "Calibration", 0x2150)),
      m_acqLockUp(ReadWrite(control, "AcqLockUp", 0x2170)),
      m_acqLockDown(ReadWrite(control, "AcqLockDown", 0x2170)),
      m_phaseControl(WriteOnly(control, "PhaseControl", 0x2178)),
      m_phaseStatus(ReadOnly(control, "PhaseStatus", 0x2178)),
      m_auxCtrl(ReadWrite(control, "AuxCtrl", 0x21C0)),
      m_clockOutput(ReadWrite(control, "ClockOutput", 0x21C4)),
      m_clockOutputOff(ReadWrite(control, "ClockOutputOff", 0x21C4)),
      m_interruptEnable(WriteOnly(control, "Interrupt Enable", 0x304)),
      m_interruptStatus(ReadOnly(control, "Interrupt Status", 0x304)),
      m_interruptClear(WriteOnly(control, "Interrupt Clear", 0x310)),
      m_pllRCounter(WriteOnly(control, "PLL_R_Counter", 0xB20)),
      m_pllNCounter(WriteOnly(control, "PLL_N_Counter", 0xB24)),
      m_pllInit(WriteOnly(control, "PLL_Init", 0xB2C))
{}

DTmOperationCntrlTDC::~DTmOperationCntrlTDC() = default;

void DTmOperationCntrlTDC::AddToLoadLists(HW_Control*)
{
    HW_Control& c = m_control;
    c.AddToList(m_status.get(), "Status");
    for (HW_Reg32Bit* reg : {m_timeBase.get(), m_pllInit.get(), m_pllRCounter.get(), m_pllNCounter.get()}) {
        c.AddToList(reg, "Reset");
    }
    for (HW_Reg32Bit* reg :
         {m_calibration.get(), m_tdcControl.get(), m_acquireUp.get(), m_timeout.get(), m_auxCtrl.get(),
          m_clockOutputOff.get(), m_clockOutput.get(), m_timeBase.get()}) {
        c.AddToList(reg, "Setup");
    }
    c.AddToList(m_tdcControl.get(), "Start");
    c.AddToList(m_interruptClear.get(), "Start");
    c.AddToList(m_acquireUp.get(), "Rearm", "Unarm");
    c.AddToList(m_acquireDn.get(), "Rearm", "Unarm");
    c.AddToList(m_tdcControl.get(), "Stop");
    c.AddToList(m_phaseControl.get(), "PhaseControl");
    c.AddToList(m_phaseStatus.get(), "PhaseStatus");
    c.AddToList(m_tdcControl.get(), "LED");
    c.AddToList(m_acqLockUp.get(), "AcqLock", "AcqUnlock");
    c.AddToList(m_acqLockDown.get(), "AcqUnlock");
    c.AddToList(m_status.get(), "AcqStatus");
    for (HW_Reg32Bit* reg : {m_softComEn.get(), m_softComUp.get(), m_softComDn.get()}) {
        c.AddToList(reg, "ForceTrig");
    }
}

DDrStatus DTmOperationCntrlTDC::GetAcqMode(uint32_t* mode)
{
    const uint32_t status = m_status->GetReadVal();
    if (status == StatusReadFailed) {
        return MORVANE_ERROR_IO_READ;
    }
    if (mode != nullptr) {
        if ((status & StatusModeInForce) == 0) {
            *mode = 0;
        } else {
            *mode = (status & StatusCalibration) != 0 ? DTmDesc::AcqCalibration : DTmDesc::AcqStandard;
        }
    }
    return DDrStatus();
}

DDrStatus DTmOperationCntrlTDC::GetAcqState(MvAcqStatus* state, bool* locked)
{
    const uint32_t status = m_status->GetReadVal();
    if (status == StatusReadFailed) {
        return MORVANE_ERROR_IO_READ;
    }
    if (locked != nullptr) {
        *locked = (status & StatusLocked) != 0;
    }
    if (state != nullptr) {
        if ((status & StatusRunning) == 0) {
            *state = (status & StatusDone) != 0 ? MvAcqDone : MvAcqStopped;
        } else {
            *state = (status & StatusArmed) != 0 ? MvAcqArmed : MvAcqTriggered;
        }
    }
    return DDrStatus();
}

bool DTmOperationCntrlTDC::MakeAcqLock()
{
    m_acqLockUp->SetVal(1);
    return true;
}

bool DTmOperationCntrlTDC::MakeAcqUnlock()
{
    m_acqLockDown->SetVal(0);
    m_acqLockUp->SetVal(3);
    return true;
}

void DTmOperationCntrlTDC::MakeLED(int32_t color)
{
    if (color >= 0 && color <= 3) {
        m_controlShadow = (m_controlShadow & ~ControlLedMask) | static_cast<uint32_t>(color) << 30;
    }
    m_tdcControl->SetVal(m_controlShadow);
}

bool DTmOperationCntrlTDC::MakeRearm()
{
    m_acquireDn->SetVal(0);
    m_acquireUp->SetVal(1);
    return true;
}

bool DTmOperationCntrlTDC::MakeRead()
{
    return true;
}

bool DTmOperationCntrlTDC::MakeReset()
{
    // The reset starts the clock synthesizer again on the internal
    // reference: the setup after it waits for the clock as the first one
    // does, whichever reference the setups before the reset chose.
    m_timeBase->SetVal(1);
    m_lastClockReference = -1;
    m_pllInit->SetVal(0x1F808000);
    m_pllRCounter->SetVal(0x400);
    m_pllNCounter->SetVal(0x50000);
    return true;
}

uint32_t DTmOperationCntrlTDC::TimeoutOf(const DTmParametersTDC& parameters)
{
    if (parameters.timeoutTicks <= 0) {
        return 0;
    }
    uint32_t value = static_cast<uint32_t>(std::min(parameters.timeoutTicks, TimeoutCountMax));
    if (parameters.timeoutMode == 0) {
        value |= 1u << 30;
    } else if (parameters.timeoutMode == 1) {
        value |= 1u << 31;
    }
    return value;
}

uint32_t DTmOperationCntrlTDC::AuxCtrlOf(const DTmParametersTDC& p)
{
    if (m_desc.GetDTmModelId() == DTmDesc::ModelJR576) {
        const auto u = [](int32_t value) { return static_cast<uint32_t>(value); };
        return (u(p.aux1Signal) & 0x3F) | (u(p.aux1Config) & 1) << 7 | (u(p.aux2Signal) & 0x3F) << 8 |
               (u(p.aux2Config) & 1) << 15 | (u(p.vetoMode) & 7) << 16 | (u(p.vetoMode) >> 31) << 19;
    }
    return AuxBitsOf(p.aux1Signal, p.aux1Config, 0, m_controlShadow) |
           AuxBitsOf(p.aux2Signal, p.aux2Config, 16, m_controlShadow);
}

DDrSettlingTime DTmOperationCntrlTDC::MakeSetup(const DTmParametersTDC& p)
{
    DDrSettlingTime settling;
    m_calibration->SetVal((p.testTrigger != 0 ? 1u : 0u) |
                          (static_cast<uint32_t>(p.acqMode) == DTmDesc::AcqCalibration ? 4u : 0u));
    // A setup starts the control word afresh, but the LED keeps the colour
    // it was given: the word also drives the LED.
    m_controlShadow = (m_controlShadow & ControlLedMask) | (p.startCountFlag != 0 ? ControlStartCount : 0);
    m_tdcControl->SetVal(m_controlShadow);
    m_acquireUp->SetVal(0);
    m_timeBase->SetVal(p.clockReference != 0 ? 1 : 0);
    if (p.clockReference != m_lastClockReference) {
        settling |= ClockSettlingMicroseconds;
        m_lastClockReference = p.clockReference;
    }
    m_timeout->SetVal(TimeoutOf(p));
    m_auxCtrl->SetVal(AuxCtrlOf(p));
    uint32_t clock = 0;
    if (p.aux2Signal == SignalClock) {
        clock = (static_cast<uint32_t>(p.aux2Config) >> 8) & 0xFFFF;
    } else if (p.aux1Signal == SignalClock) {
        clock = (static_cast<uint32_t>(p.aux1Config) >> 8) & 0xFFFF;
    }
    const bool clockOut = p.aux1Signal == SignalClock || p.aux2Signal == SignalClock;
    m_clockOutputOff->SetVal(clockOut ? clock : 0);
    m_clockOutput->SetVal(clockOut ? clock | 1u << 16 : 0);
    return settling;
}

bool DTmOperationCntrlTDC::MakeStart()
{
    m_controlShadow |= ControlRun;
    m_tdcControl->SetVal(m_controlShadow);
    m_interruptClear->SetVal(0x2000000);
    return true;
}

bool DTmOperationCntrlTDC::MakeStop()
{
    m_controlShadow &= ~ControlRun;
    m_tdcControl->SetVal(m_controlShadow);
    return true;
}

bool DTmOperationCntrlTDC::MakeUnarm()
{
    m_acquireDn->SetVal(0);
    m_acquireUp->SetVal(2);
    return true;
}

bool DTmOperationCntrlTDC::MakeUnread()
{
    return true;
}

bool DTmOperationCntrlTDC::IsRunning(uint32_t* status) const
{
    const uint32_t value = m_status->GetReadVal();
    if (status != nullptr) {
        *status = value;
    }
    return (value & StatusRunning) != 0;
}

DDrStatus DTmOperationCntrlTDC::CheckPhaseLocked(bool* locked) const
{
    if (locked != nullptr) {
        *locked = (m_phaseStatus->GetReadVal() & 1u) != 0;
    }
    return DDrStatus();
}

DDrStatus DTmOperationCntrlTDC::MakeForceTrigger()
{
    m_softComEn->SetVal(1);
    m_softComUp->SetVal(3);
    m_softComDn->SetVal(0);
    return DDrStatus();
}
