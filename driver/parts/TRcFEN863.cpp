#include "TRcFEN863.h"

#include <array>

#include "DDrStatus.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "HW_Reg32BitWO.h"
#include "MvCalControls.h"
#include "MvStatusCodes.h"
#include "TRcBoardConfA.h"
#include "TRcZkbusSetup.h"
#include "UTlAttrList.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr uint32_t Fen863MainControlInit = 0x1E330000;
constexpr uint32_t Fen863MainControlBits = 0x1E000000;
constexpr uint32_t Fen863MainSettling = 1000;
constexpr uint32_t Fen863ClockSettling = 5000;
constexpr uint32_t Fen863PowerWait = 250;
constexpr uint32_t Fen863TacOffsetOffset = 256;
constexpr int32_t Fen863ZkbusTrigMaster = 2;

// The OR values of the sync-bus clock modes 8 to 28.
constexpr uint32_t Fen863ZkbusModes[] = {
    0x08080000, 0x10400000, 0x18480000, 0x10430000, 0x08090000, 0x187B0000, 0x19490000,
    0x184B0000, 0x18490000, 0x80030000, 0x40010000, 0x897B0000, 0x51790000, 0x896B0000,
    0x89F90000, 0x89FB0000, 0x51690000, 0x883B0000, 0x51410000, 0x81C30000, 0x40030000,
};

int32_t Fen863AttrNumber(const HW_Control* control)
{
    const uint32_t board = control != nullptr ? static_cast<uint32_t>(control->GetBoardId()) : 0;
    return static_cast<int32_t>(board << 24);
}

std::unique_ptr<HW_Reg32BitWO> Fen863Register(HW_Control* control, const char* prefix, const char* name,
                                              uint32_t address)
{
    return std::make_unique<HW_Reg32BitWO>(control, prefix, name, static_cast<int32_t>(address));
}

} // namespace

TRcFEN863::TRcFEN863(UTlAttrList& attrList, DDrPartList& parts, const TRcPart::Id& id, HW_Control* control,
                     const DelayRegisterNaming& naming, const char* prefix, uint32_t base,
                     uint32_t nbrConverters, bool hasTdc, bool extraClockOut)
    : TRcPart(parts, "FEN863", 0, 0, 0, 0, 0, id), m_attrList(&attrList),
      m_tdcOffset("m_tdcOffset", MvAttrAccessReadWrite, MvAttrCategoryInternal, Fen863AttrNumber(control),
                  "m_tdcOffset"),
      m_tdcRefCurrent("m_tdcRefCurrent", MvAttrAccessReadWrite, MvAttrCategoryInternal,
                      Fen863AttrNumber(control), "m_tdcRefCurrent"),
      m_control(control), m_mainControl(Fen863Register(control, prefix, "Main Control", base)),
      m_clockSelection(Fen863Register(control, prefix, "Clock Selection", base + 4)),
      m_zkbusRegister(Fen863Register(control, prefix, "ZKBus Register", base + 8)),
      m_clockDelay(Fen863Register(control, prefix, "Clock Delay", base + 12)),
      m_clockDistribution(Fen863Register(control, prefix, "Clock Distribution", base + 16)),
      m_adcDutyCycle01(Fen863Register(control, prefix, "ADC0+1 Duty Cycle", base + 36)),
      m_adcDutyCycle23(Fen863Register(control, prefix, "ADC2+3 Duty Cycle", base + 40)),
      m_tacOffset(hasTdc ? Fen863Register(control, prefix, "TAC Offset 0", base + Fen863TacOffsetOffset)
                         : nullptr),
      m_triggerSource(Fen863Register(control, prefix, "Trigger Source", base + 44)),
      m_triggerFunction(Fen863Register(control, prefix, "Trigger Function", base + 48)),
      m_triggerSyncTac(Fen863Register(control, prefix, "Trigger Sync + TAC", base + 52)),
      m_powerEnable(Fen863Register(control, prefix, "Power Enable", base + 56)),
      m_ckCntDiv16("m_ckCntDiv16", MvAttrAccessReadWrite, MvAttrCategoryInternal, Fen863AttrNumber(control),
                   "m_ckCntDiv16"),
      m_nbrConverters(nbrConverters), m_extraClockOut(extraClockOut)
{
    for (int32_t i = 0; i < NbrAdcDelays; ++i) {
        char name[32];
        const uint32_t address = base + 20 + 4 * static_cast<uint32_t>(i);
        if (naming == 0) {
            std::snprintf(name, sizeof name, "ADC%d Delay DAC", i);
            m_adcDelay[i] = std::make_unique<HW_Reg32BitWO>(control, name, static_cast<int32_t>(address));
        } else {
            std::snprintf(name, sizeof name, "ADC%d Ck Delay", i);
            m_adcDelay[i] = Fen863Register(control, prefix, name, address);
        }
    }
    m_adcDutyCycle01->SetVal(0);
    m_adcDutyCycle23->SetVal(0);
    m_tdcOffset.Init(2048, 0, 4095, 1);
    m_tdcRefCurrent.Init(0, 0, 63, 1);
    m_ckCntDiv16.Init(0, 0, 1, 1);
    if (hasTdc) {
        // All or nothing: no destructor runs for a part whose construction
        // threw.
        m_attrList->AddAttributes(std::array<UTlAttrA*, 3>{&m_tdcOffset, &m_tdcRefCurrent, &m_ckCntDiv16});
    }
}

TRcFEN863::~TRcFEN863()
{
    m_attrList->RemoveAttribute(&m_tdcOffset);
    m_attrList->RemoveAttribute(&m_tdcRefCurrent);
    m_attrList->RemoveAttribute(&m_ckCntDiv16);
}

DDrStatus TRcFEN863::Power(HW_ListExec&, const PowerState&)
{
    return DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
}

DDrStatus TRcFEN863::Reset(HW_ListExec&)
{
    return DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
}

DDrStatus TRcFEN863::DeviceIO(DDrPartIO&)
{
    return DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
}

DDrStatus TRcFEN863::GetRegisters(std::list<HW_RegisterA*>&)
{
    return DDrStatus();
}

DDrStatus TRcFEN863::ConfFull(HW_ListExec&, const TRcInstrSetup&, const TRcBoardConfA&)
{
    return DDrStatus();
}

DDrStatus TRcFEN863::ConfReload(HW_ListExec&)
{
    return DDrStatus();
}

void TRcFEN863::Write(HW_ListExec* list, HW_RegisterA* reg, uint32_t value) const
{
    if (list != nullptr) {
        ::Write(*list, *reg, value);
    } else {
        reg->SetVal(value);
    }
}

DDrSettlingTime TRcFEN863::WriteSettling(HW_ListExec* list, HW_RegisterA* reg, uint32_t value,
                                         uint32_t settling) const
{
    // A register whose last list failed holds a word nobody knows: the
    // module may never have taken the one loaded, which a retry sends again.
    const bool changes = value != reg->GetLoadedVal() || !reg->HasKnownState();
    const DDrSettlingTime time(changes ? settling : 0);
    Write(list, reg, value);
    if (list != nullptr) {
        list->AddSettling(time);
    }
    return time;
}

void TRcFEN863::AddToLoadLists(HW_Control* control)
{
    m_loadListsAdded = true;
    control->AddToList(m_mainControl.get(), "FullSetup");
    control->AddToList(m_clockSelection.get(), "FullSetup");
    control->AddToList(m_zkbusRegister.get(), "FullSetup", "ZKBUS2Setup");
    control->AddToList(m_clockDelay.get(), "FullSetup");
    control->AddToList(m_clockDistribution.get(), "FullSetup");
    control->AddToList(m_adcDutyCycle01.get(), "FullSetup");
    control->AddToList(m_adcDutyCycle23.get(), "FullSetup");
    if (m_tacOffset) {
        control->AddToList(m_tacOffset.get(), "FullSetup");
    }
    control->AddToList(m_triggerSource.get(), "FullSetup");
    control->AddToList(m_triggerFunction.get(), "FullSetup");
    control->AddToList(m_triggerSyncTac.get(), "FullSetup");
    control->AddToList(m_powerEnable.get(), "FullSetup");
    for (const std::unique_ptr<HW_Reg32BitWO>& delay : m_adcDelay) {
        control->AddToList(delay.get(), "FullSetup");
    }
    control->AddToList(m_zkbusRegister.get(), "ZKBUSToggle");
}

DDrStatus TRcFEN863::Init(HW_ListExec& list)
{
    m_mainControl->SetVal(Fen863MainControlInit);
    uint32_t outputs = 0x83;
    switch (m_nbrConverters) {
    case 0:
        outputs |= m_extraClockOut ? 0x40 : 0;
        break;
    case 1:
        outputs |= 0x10;
        break;
    case 2:
        outputs |= 0x30 | (m_extraClockOut ? 0x40 : 0);
        break;
    default:
        outputs |= 0x70;
        break;
    }
    m_powerEnableValue = (0x06u << 24) | (outputs << 16);
    m_powerEnable->SetVal(m_powerEnableValue);
    ::Write(list, *m_mainControl, Fen863MainControlInit);
    ::Write(list, *m_powerEnable, m_powerEnableValue);
    Wait1us(list, Fen863PowerWait, " -> Wait for FEN863 power supply stabilization");
    return DDrStatus();
}

DDrSettlingTime TRcFEN863::CodeMainCntrl(HW_ListExec* list, const TRcBoardConfA& conf)
{
    uint32_t word = 0x00330000;
    if (conf.HasCalFlag(MvCalGenOnDelay_SampEffFir) || conf.HasCalFlag(MvCalGenOnDelay)) {
        word = 0x017F0000;
    } else if (conf.HasCalFlag(MvCalGenOnDelay_High)) {
        word = 0x01FF0000;
    } else if (conf.HasCalFlag(MvCalGenOnSampEff)) {
        word = 0x01FB0000;
    } else if (conf.HasCalFlag(MvCalGenOnInput)) {
        word = 0x00370000;
    } else if (conf.HasCalFlag(MvCalGenOnDelay_Low)) {
        word = 0x003B0000;
    }
    return WriteSettling(list, m_mainControl.get(), word | Fen863MainControlBits, Fen863MainSettling);
}

DDrSettlingTime TRcFEN863::CodeClockSelCntrl(HW_ListExec* list, const MvCkState& clockState,
                                             bool systemBus10MHz, double clockFrequency, bool startOnTrig,
                                             bool vcoDiv4, bool clockOption, const VcoInputFreq& vcoInputFreq,
                                             bool)
{
    uint32_t word = 0x00800000;
    switch (clockState) {
    case MvCkInternal:
        word = systemBus10MHz ? 0x00810000 : 0x00800000;
        break;
    case MvCkExtContinuous:
        word = (clockOption ? 0x000C0000 : 0x00080000) | (clockFrequency >= 2.0e8 ? 0x00800000 : 0);
        break;
    case MvCkExtRef10MHz:
        word = 0x00820000;
        break;
    case MvCkExtStartStop:
        word = 0x00900000;
        break;
    default:
        break;
    }
    if (startOnTrig) {
        word |= 0x0D400000;
    } else {
        word = vcoInputFreq != 0 ? word | 0x0C000000 : word & ~0x0C000000u;
        word |= 0x03000000;
    }
    if (vcoDiv4) {
        word = startOnTrig ? word | 0x00200000 : (word & ~0x60000000u) | 0x20000000;
    }
    word = (word & 0x7FFFFFFF) | (m_ckCntDiv16.Get() != 0 ? 0x80000000 : 0);
    return WriteSettling(list, m_clockSelection.get(), word, Fen863ClockSettling);
}

DDrSettlingTime TRcFEN863::CodeZKBusRegister(HW_ListExec* list, const TRcZkbusSetup& zkbus)
{
    const int32_t mode = zkbus.GetZKBusClock();
    uint32_t word = 0;
    switch (mode) {
    case 0:
        word = 0x02000000;
        break;
    case 4:
        word = 0x50000000;
        break;
    case 5:
        word = 0x88000000;
        break;
    case 6:
        word = 0x40000000;
        break;
    case 7:
        word = 0x80000000;
        break;
    default:
        word = zkbus.GetZKBusTrigger() == Fen863ZkbusTrigMaster ? 0x02000000 : 0;
        break;
    }
    word = (word & ~(1u << 18)) | ((static_cast<uint32_t>(zkbus.GetZKBus2CkInvert()) & 1) << 18);
    if (mode >= 8 && mode <= 28) {
        word |= Fen863ZkbusModes[mode - 8];
    } else {
        word &= 0xFE04FFFF;
    }
    return WriteSettling(list, m_zkbusRegister.get(), word, Fen863ClockSettling);
}

DDrSettlingTime TRcFEN863::CodeClockDistrib(HW_ListExec* list, const FENOutputModes& outputMode,
                                            const TRcDescBoardA::Combination& combination)
{
    const bool kv3966 = combination == 11;
    uint32_t word = kv3966 ? 0x00010000 : 0x000F0000;
    switch (outputMode) {
    case 0:
        word = kv3966 ? 0x00F10000 : 0x00FF0000;
        break;
    case 1:
        word = kv3966 ? 0x00510000 : 0x005F0000;
        break;
    case 2:
    case 3:
        word = kv3966 ? 0x00310000 : 0x003F0000;
        break;
    case 6:
        word = kv3966 ? 0x00010000 : 0x00070000;
        break;
    case 7:
        word = kv3966 ? 0x00000000 : 0x00040000;
        break;
    default:
        break;
    }
    Write(list, m_clockDistribution.get(), word);
    return DDrSettlingTime();
}

DDrSettlingTime TRcFEN863::CodeDelayCntrl(HW_ListExec* list, bool delayOff, int32_t delayStep, bool delayOn,
                                          bool fineStep)
{
    uint32_t word = 0;
    if (delayOff) {
        word = 0x01FF0000;
    } else if (delayOn) {
        const int64_t c = (fineStep ? 127 : 125) - 12 * static_cast<int64_t>(delayStep);
        word = (static_cast<uint32_t>(std::clamp<int64_t>(c, 0, 127)) << 17) | 0x00010000;
    }
    Write(list, m_clockDelay.get(), word);
    return DDrSettlingTime();
}

DDrSettlingTime TRcFEN863::CodeAdcDelay(HW_ListExec* list, const int32_t* delays, int32_t nbrDelays)
{
    for (int32_t i = 0; i < std::min(nbrDelays, NbrAdcDelays); ++i) {
        const auto v = static_cast<uint32_t>(delays[i]);
        Write(list, m_adcDelay[i].get(), ((v & 0x3F) | ((v & 0x3FC0) << 2)) << 16);
    }
    return DDrSettlingTime();
}

DDrSettlingTime TRcFEN863::CodePowerCntrl(HW_ListExec* list, bool enableBoth, bool enableBit18,
                                          bool enableBit24)
{
    uint32_t value = m_powerEnableValue & ~((1u << 18) | (1u << 19) | (1u << 24));
    if (enableBoth) {
        value |= (1u << 18) | (1u << 19);
    } else if (enableBit18) {
        value |= 1u << 18;
    }
    if (enableBit24) {
        value |= 1u << 24;
    }
    m_powerEnableValue = value;
    Write(list, m_powerEnable.get(), value);
    return DDrSettlingTime();
}

DDrSettlingTime TRcFEN863::CodeTrigSrc_Direct(const FEN863TriggerSource& word)
{
    m_triggerSource->SetVal(word);
    return DDrSettlingTime();
}

DDrSettlingTime TRcFEN863::CodeTrigSyncAndTac_Direct(const FEN863TriggerSynchAndTAC& word)
{
    m_triggerSyncTac->SetVal(word);
    return DDrSettlingTime();
}

DDrSettlingTime TRcFEN863::CodeTacOffset_Direct(int32_t word)
{
    if (m_tacOffset) {
        m_tacOffset->SetVal(static_cast<uint32_t>(word));
    }
    return DDrSettlingTime();
}

DDrStatus TRcFEN863::ForceTriggerHWLike(const TRcBaseCntrl::HWTrigType& type)
{
    if (type == 0) {
        const uint32_t value = m_triggerSource->GetLoadedVal();
        HW_ListExec pulse("FEN863 ForceTrigger");
        ::Write(pulse, *m_triggerSource, value ^ (1u << 29));
        ::Write(pulse, *m_triggerSource, value);
        // A pulse the module did not take triggered nothing: the caller is
        // told, as it is of a failed sync-bus toggle.
        return pulse.Execute(m_control->GetDevice());
    }
    if (type == 1) {
        m_zkbusRegister->SetVal(m_zkbusRegister->GetLoadedVal() ^ (1u << 26));
        return DDrStatus(m_control->Load("ZKBUSToggle"));
    }
    return DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
}

int32_t TRcFEN863::GetCrc() const
{
    const int32_t words[16] = {
        0,
        static_cast<int32_t>(m_clockSelection->RequestedVal()),
        static_cast<int32_t>(m_zkbusRegister->RequestedVal()),
        static_cast<int32_t>(m_clockDelay->RequestedVal()),
        static_cast<int32_t>(m_clockDistribution->RequestedVal()),
        static_cast<int32_t>(m_adcDutyCycle01->RequestedVal()),
        static_cast<int32_t>(m_adcDutyCycle23->RequestedVal()),
        m_tacOffset ? static_cast<int32_t>(m_tacOffset->RequestedVal()) : 0,
        0,
        static_cast<int32_t>(m_triggerFunction->RequestedVal()),
        static_cast<int32_t>(m_powerEnable->RequestedVal()),
        static_cast<int32_t>(m_triggerSyncTac->RequestedVal()),
        0,
        0,
        0,
        0,
    };
    // Each word least significant byte first, whatever the host.
    signed char bytes[sizeof words];
    for (size_t k = 0; k < sizeof words; ++k) {
        bytes[k] = static_cast<signed char>(static_cast<uint32_t>(words[k / 4]) >> (8 * (k % 4)));
    }
    return static_cast<int32_t>(m_crc.Calculate(bytes, sizeof bytes));
}

double TRcFEN863::GetHoldoffRes(bool halve, bool useFirst, double firstFreq, double secondFreq, bool quarter)
{
    double f = (useFirst ? firstFreq : secondFreq) * 0.25;
    if (halve) {
        f *= 0.5;
    }
    if (quarter) {
        f *= 0.25;
    }
    return f == 0.0 ? -1.0 : 1.0 / f;
}
