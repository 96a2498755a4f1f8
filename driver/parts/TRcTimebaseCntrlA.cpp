#include "TRcTimebaseCntrlA.h"

#include "DDrBoardId.h"
#include "HW_Control.h"
#include "HW_Reg32BitRO.h"
#include "HW_Reg32BitWO.h"
#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcBoardConfA.h"
#include "TRcInstrSetup.h"
#include "TRcSupportSetup.h"
#include "TRcTbSetup.h"
#include "TRcZkbusSetup.h"

namespace {

constexpr int32_t TimebaseMainControl3Address = 0x308;
constexpr uint32_t TimebaseAcqStart = 0x00010000;
constexpr uint32_t TimebaseAcqStop = 0x00800000;
constexpr uint32_t TimebaseAutoSwitch = 0x20000000;
constexpr uint32_t TimebaseProcStart = 0x10000000;
constexpr uint32_t TimebaseProcStop = 0x08000000;
constexpr uint32_t TimebaseDefaultBit22 = 0x00400000;
constexpr uint32_t TimebaseZkbusInUse = 0x00200000;
constexpr uint32_t TimebaseNotTrigMaster = 0x00100000;
constexpr uint32_t TimebaseClockSlave = 0x00080000;
constexpr uint32_t TimebaseStartOnTrig = 0x02000000;
constexpr uint32_t TimebaseClkMasterFen363 = 0x04000000;
constexpr uint32_t TimebaseClockBit17 = 0x00020000;
constexpr uint32_t TimebaseClockBit18 = 0x00040000;
constexpr uint32_t TimebaseCalBit21 = 0x00200000;
constexpr uint32_t TimebaseCalBit27 = 0x08000000;
constexpr uint32_t TimebaseSelectorMask = 0x30000000;
constexpr uint32_t TimebaseCodedBit25 = 0x02000000;
constexpr uint32_t TimebaseAnalogPower = 0x40000000;
// The clock input and the power: a change of any asks settling.
constexpr uint32_t TimebaseSettlingBits = 0x44060000;
constexpr uint32_t TimebaseSettling = 100000;
constexpr uint32_t TimebasePowerWait = 1000;
constexpr int32_t TimebasePowerWaits = 9;
constexpr int32_t TimebaseAcqModeRepeat = 1;
constexpr int32_t TimebaseAcqModePeakTDC = 5;
constexpr int32_t TimebaseFlagsAutoRestart = 7;
constexpr int32_t TimebaseZkbusClkMasterFen363 = 1;
constexpr int32_t TimebaseZkbusTrigMaster = 2;
constexpr int32_t TimebaseFenOutputMode3 = 3;

// The module's setups the coding reads, absent ones as not used.
struct TimebaseModuleSetups
{
    MvCkState clockState = MvCkInternal;
    bool startOnTrig = false;
    int32_t zkbusClock = 0;
    int32_t zkbusTrigger = 0;
    bool clockSlave = false;
    bool systemBus10MHz = false;
};

TimebaseModuleSetups TimebaseSetupsOf(const TRcInstrSetup& setup, const HW_Control& control)
{
    TimebaseModuleSetups values;
    const DDrBoardId board(static_cast<uint32_t>(control.GetBoardId()));
    if (const TRcTbSetup* tb = setup.GetTbSetup(); tb != nullptr) {
        values.clockState = tb->GetClockState(UTlVar::Status::Coherent);
    }
    values.startOnTrig = setup.GetAcqSetup().GetStartOnTrig(UTlVar::Status::Coherent);
    if (const TRcZkbusSetup* zkbus = setup.GetZkbusSetup(board); zkbus != nullptr) {
        values.zkbusClock = zkbus->GetZKBusClock();
        values.zkbusTrigger = zkbus->GetZKBusTrigger();
        values.clockSlave = zkbus->IsAClockSlave();
    }
    if (const TRcSupportSetup* support = setup.GetSupportSetup(board); support != nullptr) {
        values.systemBus10MHz = support->GetSystemBus10MHz();
    }
    return values;
}

} // namespace

TRcTimebaseCntrlA::TRcTimebaseCntrlA(const TRcDescBoardA& desc, HW_Control* control, const UTlIniFile& ini)
    : TRcBaseCntrl(control, desc.GetTimebaseType(), ini), m_descBoard(&desc), m_statusList("Status"),
      m_listControl(control), m_mainControl3(std::make_unique<HW_Reg32BitWO>(
                                  control, "Main Control Register 3", TimebaseMainControl3Address)),
      m_readoutList("PrepareForDataReadout")
{
    ::Read(m_statusList, *m_mainStatus1, nullptr);
}

TRcTimebaseCntrlA::~TRcTimebaseCntrlA() = default;

void TRcTimebaseCntrlA::AddToLoadLists(HW_Control* control)
{
    TRcBaseCntrl::AddToLoadLists(control);
    control->AddToList(m_mainControl4.get(), "FullSetup");
    control->AddToList(m_mainControl1.get(), "FullSetup", "ReloadSetup", "Start");
    control->AddToList(m_mainControl1.get(), "Stop");
}

DDrStatus TRcTimebaseCntrlA::AcqDataReady(bool*)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcTimebaseCntrlA::GoToNextBank()
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

void TRcTimebaseCntrlA::RequestCommand(uint32_t bit)
{
    m_mainControl1->SetVal(static_cast<uint32_t>(m_mainControl1Value) | bit);
}

void TRcTimebaseCntrlA::SetAcqStartBit()
{
    RequestCommand(TimebaseAcqStart);
}

void TRcTimebaseCntrlA::SetAcqStopBit()
{
    RequestCommand(TimebaseAcqStop);
}

void TRcTimebaseCntrlA::SetAutoSwitchBit()
{
    RequestCommand(TimebaseAutoSwitch);
}

void TRcTimebaseCntrlA::SetProcStartBit()
{
    RequestCommand(TimebaseProcStart);
}

void TRcTimebaseCntrlA::SetProcStopBit()
{
    RequestCommand(TimebaseProcStop);
}

DDrStatus TRcTimebaseCntrlA::Start(HW_ListExec& list)
{
    ::Write(list, *m_mainControl1, static_cast<uint32_t>(m_mainControl1Value) | TimebaseAcqStart);
    return DDrStatus();
}

DDrStatus TRcTimebaseCntrlA::Stop(HW_ListExec& list)
{
    ::Write(list, *m_mainControl1, static_cast<uint32_t>(m_mainControl1Value) | TimebaseAcqStop);
    return DDrStatus();
}

DDrStatus TRcTimebaseCntrlA::AutoSwitch(HW_ListExec& list)
{
    ::Write(list, *m_mainControl1, static_cast<uint32_t>(m_mainControl1Value) | TimebaseAutoSwitch);
    return DDrStatus();
}

DDrStatus TRcTimebaseCntrlA::ReadAcqStatus()
{
    return m_statusList.Execute(m_listControl->GetDevice());
}

DDrStatus TRcTimebaseCntrlA::Query(bool* answer, bool value) const
{
    if (answer == nullptr) {
        return VI_ERROR_PARAMETER1;
    }
    *answer = value;
    return m_mainStatus1->GetReadVal() == NotAnswering ? DDrStatus(MORVANE_ERROR_IO_READ) : DDrStatus();
}

DDrStatus TRcTimebaseCntrlA::IsAcquisitionRunning(bool* running) const
{
    return Query(running, (m_mainStatus1->GetReadVal() & 0x00010000) != 0);
}

DDrStatus TRcTimebaseCntrlA::IsPreTriggerRunning(bool* running) const
{
    return Query(running, (m_mainStatus1->GetReadVal() & 0x00030000) == 0x00010000);
}

DDrStatus TRcTimebaseCntrlA::IsPostTriggerRunning(bool* running) const
{
    return Query(running, (m_mainStatus1->GetReadVal() & 0x02040000) == 0x02000000);
}

DDrStatus TRcTimebaseCntrlA::IsAutoswitchPending(bool* pending) const
{
    return Query(pending, (m_mainStatus1->GetReadVal() & 0x20000000) != 0);
}

DDrStatus TRcTimebaseCntrlA::IsProcessingRunning(bool* running) const
{
    return Query(running, (m_mainStatus1->GetReadVal() & 0x30000000) != 0);
}

bool TRcTimebaseCntrlA::IsTriggerToggled() const
{
    return (m_mainStatus1->GetReadVal() & 0x04000000) != 0;
}

uint32_t TRcTimebaseCntrlA::ReadoutWord(int32_t pattern)
{
    return (static_cast<uint32_t>(pattern) & 0xFF) << 16;
}

DDrStatus TRcTimebaseCntrlA::DataReadout(HW_ListExec& list, int32_t pattern)
{
    ::Write(list, *m_mainControl3, ReadoutWord(pattern));
    return DDrStatus();
}

DDrStatus TRcTimebaseCntrlA::PrepareForDataReadout(int32_t pattern)
{
    // Built on the first readout; the later ones change only the word.
    if (!m_readoutList.RenewLastValue(ReadoutWord(pattern))) {
        ::Write(m_readoutList, *m_mainControl3, ReadoutWord(pattern));
    }
    return m_readoutList.Execute(m_listControl->GetDevice());
}

void TRcTimebaseCntrlA::CodeMainControl1(HW_ListExec* list, const TRcInstrSetup& setup,
                                         const TRcBoardConfA& conf)
{
    const TimebaseModuleSetups module = TimebaseSetupsOf(setup, *m_control);
    const TRcAcqSetup& acq = setup.GetAcqSetup();
    uint32_t word = TimebaseDefaultBit22;
    if (acq.GetAcqMode(UTlVar::Status::Coherent) == TimebaseAcqModeRepeat) {
        word = acq.GetAcqModeFlags(UTlVar::Status::Coherent) == TimebaseFlagsAutoRestart
                   ? 0
                   : TimebaseDefaultBit22;
    }
    const bool startOnTrig = module.clockState == MvCkExtStartStop || module.startOnTrig;
    if (startOnTrig) {
        word &= ~TimebaseDefaultBit22;
    }
    if (module.zkbusClock != 0) {
        word |= TimebaseZkbusInUse;
        if (module.zkbusTrigger != TimebaseZkbusTrigMaster) {
            word |= TimebaseNotTrigMaster;
        }
        if (module.clockSlave) {
            word |= TimebaseClockSlave;
        }
        if (conf.GetFenOutputMode() == TimebaseFenOutputMode3 &&
            module.zkbusClock == TimebaseZkbusClkMasterFen363) {
            word |= TimebaseClkMasterFen363;
        }
    }
    if (startOnTrig) {
        word |= TimebaseStartOnTrig;
    }
    m_mainControl1Value = static_cast<int32_t>(word);
    Write(list, m_mainControl1.get(), word);
}

DDrSettlingTime TRcTimebaseCntrlA::CodeMainControl4(HW_ListExec* list, const TRcInstrSetup& setup,
                                                    const TRcBoardConfA& conf, int32_t selector)
{
    const TimebaseModuleSetups module = TimebaseSetupsOf(setup, *m_control);
    uint32_t word = 0;
    switch (module.clockState) {
    case MvCkExtContinuous:
        word = 0x04040000;
        break;
    case MvCkInternal:
        word = TimebaseClockBit17;
        break;
    case MvCkExtRef10MHz:
        word = setup.GetAcqSetup().GetAcqMode(UTlVar::Status::Coherent) == TimebaseAcqModePeakTDC
                   ? TimebaseClockBit17
                   : 0;
        break;
    case MvCkExtStartStop:
        word = TimebaseClockBit18;
        break;
    default:
        break;
    }
    word |= TimebaseAnalogPower;
    if (module.systemBus10MHz || module.clockSlave) {
        word &= ~TimebaseClockBit17;
    }
    if (module.clockSlave) {
        word |= TimebaseClockBit18;
    }
    if (conf.HasCalFlag(MvCalGenOnDelay) || conf.HasCalFlag(MvCalGenOnSampEff) ||
        conf.HasCalFlag(MvCalGenOnDelay_SampEffFir) || conf.HasCalFlag(MvCalGenOnDelay_High)) {
        word |= TimebaseCalBit21;
    }
    if (conf.HasCalFlag(MvCalGenOnSampEff) || conf.HasCalFlag(MvCalGenOnDelay_SampEffFir)) {
        word |= TimebaseCalBit27;
    }
    word =
        (word & ~TimebaseSelectorMask) | ((static_cast<uint32_t>(selector) & 3) << 28) | TimebaseCodedBit25;
    word |= m_mainControl4->GetLoadedVal() & LedMask;
    Write(list, m_mainControl4.get(), word);
    // After a failed list the word loaded may never have reached the module.
    const bool changes = ((word ^ m_mainControl4->GetLoadedVal()) & TimebaseSettlingBits) != 0 ||
                         !m_mainControl4->HasKnownState();
    const DDrSettlingTime settling(changes ? TimebaseSettling : 0);
    if (list != nullptr) {
        list->AddSettling(settling);
    }
    return settling;
}

DDrSettlingTime TRcTimebaseCntrlA::ConfigureForInit(HW_ListExec& list, const TRcInstrSetup&)
{
    ::Write(list, *m_mainControl4, m_mainControl4->GetLoadedVal() | TimebaseAnalogPower,
            " -> Analog power On");
    ::Wait1us(list, TimebasePowerWait,
              " -> Wait for Power stabilisation (Split to avoid potential kernel issues)");
    for (int32_t wait = 1; wait < TimebasePowerWaits; ++wait) {
        ::Wait1us(list, TimebasePowerWait);
    }
    return DDrSettlingTime();
}

void TRcTimebaseCntrlA::ConfigureForSettingOfZKBusAfterReset(const TRcZkbusSetup& zkbus)
{
    uint32_t word = 0;
    if (zkbus.GetZKBusClock() != 0) {
        word = zkbus.GetZKBusTrigger() == TimebaseZkbusTrigMaster
                   ? TimebaseZkbusInUse
                   : TimebaseZkbusInUse | TimebaseNotTrigMaster;
        if (zkbus.IsAClockSlave()) {
            word |= TimebaseClockSlave;
        }
    }
    m_mainControl1->SetVal(word);
}
