#include "TRcTimebaseCntrlLikeKX996.h"

#include "DDrBoardId.h"
#include "HW_Control.h"
#include "HW_Reg32BitWO.h"
#include "TRcAcqSetup.h"
#include "TRcBoardConfA.h"
#include "TRcCalibratorA.h"
#include "TRcDesc.h"
#include "TRcInstrSetup.h"
#include "TRcTbSetupFine.h"
#include "TRcTriggerSetup.h"
#include "TRcZkbusSetup.h"
#include "UTlFunc.h"

#include <algorithm>

namespace {

constexpr UTlVar::Status Kx996TbCurrent = UTlVar::Status::Coherent;
constexpr int32_t Kx996TbLevelNearTrigger = 0xA14;
constexpr int32_t Kx996TbLevel = 0xA38;
constexpr int32_t Kx996TbMainControl6 = 0x314;
constexpr int32_t Kx996TbClockDelay = 0xA90;
constexpr int32_t Kx996TbFenA = 0xA40;
constexpr int32_t Kx996TbFenB = 0xA44;
constexpr int32_t Kx996TbPllReference = 0xB20;
constexpr int32_t Kx996TbPllN = 0xB24;
constexpr int32_t Kx996TbPllFunction = 0xB28;
constexpr int32_t Kx996TbPllInit = 0xB2C;

constexpr uint32_t Kx996TbLevelMax = 255;
constexpr int32_t Kx996TbLevelShift = 20;
constexpr double Kx996TbLevelSlope = -0.03672;
constexpr double Kx996TbLevelZero = 129.6;

constexpr int32_t Kx996TbTdcShift = 16;
constexpr int32_t Kx996TbAdcClockShift = 20;
constexpr uint32_t Kx996TbAdcClockMask = 0x3u << Kx996TbAdcClockShift;
constexpr uint32_t Kx996TbAdcClockExternal = 3;
constexpr uint32_t Kx996TbRef10MHzBit = 0x01000000;
constexpr uint32_t Kx996TbBit25 = 0x02000000;
constexpr uint32_t Kx996TbResetBit = 0x04000000;
constexpr uint32_t Kx996TbClocksOffBit = 0x08000000;

constexpr int32_t Kx996TbSlotStep = 47;
constexpr int32_t Kx996TbDelayMax = 1023;
constexpr int32_t Kx996TbDelayQLead = 448;
constexpr uint32_t Kx996TbDelayOneChannel = 0x4B0000;
constexpr uint32_t Kx996TbDelayOffBus = 0x4000000;

constexpr uint32_t Kx996TbClockBit17 = 0x00020000;
constexpr uint32_t Kx996TbMasterTrigBit = 0x01000000;
constexpr uint32_t Kx996TbSlopeField = 0x06000000;
constexpr uint32_t Kx996TbSlopeLow = 0x02000000;
constexpr uint32_t Kx996TbBit27 = 0x08000000;
constexpr uint32_t Kx996TbBit28 = 0x10000000;
constexpr uint32_t Kx996TbBit29 = 0x20000000;
constexpr uint32_t Kx996TbBit30 = 0x40000000;
constexpr uint32_t Kx996TbBBit18 = 0x00040000;
constexpr uint32_t Kx996TbBBits1819 = 0x000C0000;
constexpr uint32_t Kx996TbBBits2022 = 0x00700000;
constexpr uint32_t Kx996TbBBit23 = 0x00800000;
constexpr int32_t Kx996TbBOutputShift = 24;
constexpr uint32_t Kx996TbOutputMode0 = 0xF0;
constexpr uint32_t Kx996TbOutputMode1 = 0xA0;

constexpr uint32_t Kx996TbPllReferenceWord = 0x2800;
constexpr uint32_t Kx996TbPllInitWord = 0x1DFE0000;
constexpr uint32_t Kx996TbPllNFlag = 0x20000000;
constexpr uint32_t Kx996TbPllBMask = 0x1FFF0000;
constexpr double Kx996TbPllMHz = 1e6;

constexpr uint32_t Kx996TbSettleMc4Bits = 0x04060000;
constexpr uint32_t Kx996TbSettlePllBits = 0x1FFFFC00;
constexpr uint32_t Kx996TbSettleFenBBits = 0x008D0000;
constexpr uint32_t Kx996TbSettleClockChange = 200000;
constexpr uint32_t Kx996TbSettlePll = 1500;
constexpr uint32_t Kx996TbSettleFenB = 10000;
constexpr uint32_t Kx996TbSettleClockMode = 5000;
constexpr int32_t Kx996TbRequiredLoad = 1;
constexpr double Kx996TbZkbusDelay = 3.4;

constexpr uint32_t Kx996TbTdcCodes[] = {0x0, 0x1, 0x3, 0x7};

// What the coding reads of the module's sync-bus setup; a module out of
// the instrument is off the bus.
struct Kx996TbBus
{
    bool onBus = false;
    int32_t clock = 0;
    int32_t trigger = 0;
    bool clockSlave = false;
    int32_t slots = 0;
};

Kx996TbBus Kx996TbBusOf(const TRcInstrSetup& setup, const HW_Control& control)
{
    Kx996TbBus bus;
    const TRcZkbusSetup* zkbus = setup.GetZkbusSetup(DDrBoardId(static_cast<uint32_t>(control.GetBoardId())));
    if (zkbus != nullptr) {
        bus.onBus = zkbus->IsAnZKBUS();
        bus.clock = zkbus->GetZKBusClock();
        bus.trigger = zkbus->GetZKBusTrigger();
        bus.clockSlave = zkbus->IsAClockSlave();
        bus.slots = zkbus->GetZKBus2CkDelay();
    }
    return bus;
}

// Once a setup has been coded, a register whose last list failed may hold
// anything: the word loaded may never have reached the module.
bool Kx996TbChanged(const HW_RegisterA& reg, uint32_t mask, bool coded)
{
    return ((reg.RequestedVal() ^ reg.GetLoadedVal()) & mask) != 0 || (coded && !reg.HasKnownState());
}

uint32_t Kx996TbAdcClock(uint32_t word)
{
    return (word & Kx996TbAdcClockMask) >> Kx996TbAdcClockShift;
}

} // namespace

TRcTimebaseCntrlLikeKX996::TRcTimebaseCntrlLikeKX996(DDrPartList&, const TRcDesc& desc, HW_Control* control,
                                                     const UTlIniFile& ini)
    : TRcTimebaseCntrlA(desc, control, ini), m_desc(desc)
{
    const TRcDescBoardA::TrigType trigger = desc.GetTriggerType();
    m_extClockLevel = std::make_unique<HW_Reg32BitWO>(control, "External Clock Level",
                                                      trigger == 1 || trigger == 3 ? Kx996TbLevelNearTrigger
                                                                                   : Kx996TbLevel);
    m_mainControl6 = std::make_unique<HW_Reg32BitWO>(control, "Main Control 6 VCO+TDC", Kx996TbMainControl6);
    if (IsNotRevA()) {
        m_clockDelay = std::make_unique<HW_Reg32BitWO>(control, "ZKBus Clock Delay I", Kx996TbClockDelay);
        m_clockDelayQ = std::make_unique<HW_Reg32BitWO>(control, "ZKBus Clock Delay Q", Kx996TbClockDelay);
    } else {
        m_clockDelay = std::make_unique<HW_Reg32BitWO>(control, "ZKBus Clock Delay", Kx996TbClockDelay);
    }
    m_fenA = std::make_unique<HW_Reg32BitWO>(control, "FEN363 Register A", Kx996TbFenA);
    m_fenB = std::make_unique<HW_Reg32BitWO>(control, "FEN363 Register B", Kx996TbFenB);
    m_pllReference =
        std::make_unique<HW_Reg32BitWO>(control, "PLL Reference Counter/Reg", Kx996TbPllReference);
    m_pllN = std::make_unique<HW_Reg32BitWO>(control, "PLL N Register", Kx996TbPllN);
    m_pllFunction = std::make_unique<HW_Reg32BitWO>(control, "PLL Function Latch/Reg", Kx996TbPllFunction);
    m_pllInit = std::make_unique<HW_Reg32BitWO>(control, "PLL Init Latch/Reg", Kx996TbPllInit);
}

TRcTimebaseCntrlLikeKX996::~TRcTimebaseCntrlLikeKX996() = default;

bool TRcTimebaseCntrlLikeKX996::IsNotRevA() const
{
    return m_desc.GetIsNotRevA();
}

void TRcTimebaseCntrlLikeKX996::AddToLoadLists(HW_Control* control)
{
    for (HW_Reg32BitWO* reg :
         {m_extClockLevel.get(), m_clockDelay.get(), m_clockDelayQ.get(), m_fenA.get(), m_fenB.get(),
          m_pllInit.get(), m_pllReference.get(), m_pllN.get(), m_mainControl6.get()}) {
        if (reg != nullptr) {
            control->AddToList(reg, "FullSetup");
        }
    }
    control->AddToList(m_mainControl6.get(), "ResetFenON_ADCClocksOFF", "ResetFenOFF", "ADCClocksON");
    TRcTimebaseCntrlA::AddToLoadLists(control);
}

int32_t TRcTimebaseCntrlLikeKX996::ConfigureSpecialD(const SpecialRevD& step)
{
    switch (step) {
    case SpecialRevDResetOff:
        m_mainControl6Word &= ~Kx996TbResetBit;
        break;
    case SpecialRevDClocksOn:
        m_mainControl6Word |= Kx996TbClocksOffBit;
        break;
    case SpecialRevDResetOn:
        m_mainControl6Word = (m_mainControl6Word | Kx996TbResetBit) & ~Kx996TbClocksOffBit;
        break;
    }
    m_mainControl6->SetVal(m_mainControl6Word);
    return 0;
}

DDrSettlingTime TRcTimebaseCntrlLikeKX996::ConfigureForNewSetup(HW_ListExec* list, const TRcInstrSetup& setup,
                                                                const TRcBoardConfA& conf,
                                                                const TRcCalibratorA* calibrator,
                                                                RequiredOperation* required)
{
    DDrSettlingTime settling = GetMinimalSettlingTime();
    const bool coded = m_newSetupCoded;
    m_newSetupCoded = true;
    const TRcTbSetup* tb = setup.GetTbSetup();
    const MvCkState clockType = tb != nullptr ? tb->GetClockState(Kx996TbCurrent) : MvCkInternal;
    const Kx996TbBus bus = Kx996TbBusOf(setup, *m_control);
    const bool laterOnBus = IsNotRevA() && bus.onBus;

    uint32_t level = Kx996TbLevelMax << Kx996TbLevelShift;
    if (!(laterOnBus && (bus.clock != 1 || clockType == MvCkInternal)) && tb != nullptr) {
        const auto code = static_cast<int32_t>(
            tb->GetExtClkThreshold(Kx996TbCurrent) * 1000.0 * Kx996TbLevelSlope + Kx996TbLevelZero);
        level = code < 0
                    ? 0u
                    : static_cast<uint32_t>(std::min<int32_t>(code, Kx996TbLevelMax)) << Kx996TbLevelShift;
    }
    Write(list, m_extClockLevel.get(), level);

    CodeMainControl1(nullptr, setup, conf);
    settling |= CodeMainControl4(nullptr, setup, conf, 1);

    uint32_t word = 0;
    if (calibrator != nullptr) {
        const int32_t range = calibrator->GetTDCRangeToUse(conf.GetADCSampleRate());
        if (range >= 0 && range <= 3) {
            word |= Kx996TbTdcCodes[range] << Kx996TbTdcShift;
        }
    }
    const auto* fine = dynamic_cast<const TRcTbSetupFine*>(tb);
    const TRcVcoSetting vco = fine != nullptr ? fine->GetVCOSettings() : TRcVcoSetting{};
    uint32_t adcClock = 0;
    if (IsNotRevA() && bus.clockSlave) {
        adcClock = Kx996TbAdcClockExternal;
    } else if (vco.scale.adcClockMode >= 0 && vco.scale.adcClockMode <= 2) {
        adcClock = static_cast<uint32_t>(vco.scale.adcClockMode);
    }
    if (clockType == MvCkExtContinuous) {
        adcClock = Kx996TbAdcClockExternal;
    }
    word |= adcClock << Kx996TbAdcClockShift;
    if (clockType == MvCkExtRef10MHz) {
        word |= Kx996TbRef10MHzBit;
    }
    word = ((word & ~Kx996TbBit25) | Kx996TbClocksOffBit) & ~Kx996TbResetBit;
    const uint32_t previousMode = Kx996TbAdcClock(m_mainControl6->GetLoadedVal());
    // The clocks may still run in a mode the word loaded never reached.
    const bool modeUnknown = coded && !m_mainControl6->HasKnownState();
    m_mainControl6Word = word;
    Write(list, m_mainControl6.get(), word);

    if (IsNotRevA()) {
        uint32_t delayI = Kx996TbDelayOneChannel;
        uint32_t delayQ = Kx996TbDelayOneChannel;
        if (m_desc.GetNbrOfDigChannels() != 1) {
            if (bus.onBus) {
                const int32_t steps = std::clamp(bus.slots * Kx996TbSlotStep, 0, Kx996TbDelayMax);
                delayI = (static_cast<uint32_t>(steps) + 0x2000) << 16;
                delayQ =
                    (static_cast<uint32_t>(std::min(steps + Kx996TbDelayQLead, Kx996TbDelayMax)) + 0x1000)
                    << 16;
            } else {
                delayI = SelectDelayI;
                delayQ = SelectDelayQ;
            }
        }
        Write(list, m_clockDelay.get(), delayI);
        Write(list, m_clockDelayQ.get(), delayQ);
    } else {
        Write(list, m_clockDelay.get(),
              bus.onBus
                  ? static_cast<uint32_t>(std::clamp(bus.slots * Kx996TbSlotStep, 0, Kx996TbDelayMax)) << 16
                  : Kx996TbDelayOffBus);
    }

    uint32_t fenA = 0;
    if (clockType != MvCkInternal && !(clockType == MvCkExtContinuous && m_desc.GetExtCkViaVCO())) {
        fenA |= Kx996TbClockBit17;
    }
    const bool masterTrigger = bus.clock == 1 && bus.trigger != 2;
    if (masterTrigger) {
        fenA |= Kx996TbMasterTrigBit;
    }
    const TRcTriggerSetup& trigger = setup.GetTrigSetup();
    const int32_t slope = trigger.GetTrigSlope();
    if (!masterTrigger && (slope == 1 || slope == 3) && trigger.GetTrigClass() != 1) {
        fenA |= Kx996TbSlopeLow;
    }
    if (conf.HasCalFlag(MvCalTrigOnFADC2)) {
        fenA |= Kx996TbSlopeField;
    }
    if (setup.GetAcqSetup().GetStartOnTrig(Kx996TbCurrent)) {
        fenA |= Kx996TbSlopeField | Kx996TbBit27;
    }
    if (conf.HasCalFlag(MvCalSyncOverride)) {
        fenA |= conf.HasCalFlag(MvCalDelaySelectOn) ? Kx996TbBit27 : 0;
        fenA |= conf.HasCalFlag(MvCalResyncTDCOn) ? Kx996TbBit28 : 0;
        fenA |= conf.HasCalFlag(MvCalInvertTDCResync) ? Kx996TbBit29 : 0;
    } else {
        fenA &= ~(Kx996TbBit28 | Kx996TbBit29);
    }
    if (laterOnBus) {
        fenA |= Kx996TbBit30;
    }
    Write(list, m_fenA.get(), fenA);

    uint32_t fenB = Kx996TbBBits2022;
    if ((conf.GetVco_div4() & 1) != 0) {
        fenB |= Kx996TbClockBit17;
    }
    if (IsNotRevA()) {
        fenB |= bus.onBus ? Kx996TbBBit18 : 0;
    } else if (bus.clock == 1) {
        fenB |= Kx996TbBBits1819;
    } else if (bus.clockSlave) {
        fenB |= Kx996TbBBit18;
    }
    if (clockType == MvCkExtStartStop || laterOnBus) {
        fenB |= Kx996TbBBit23;
    }
    const int32_t outputMode = conf.GetFenOutputMode();
    if (outputMode == 0) {
        fenB |= Kx996TbOutputMode0 << Kx996TbBOutputShift;
    } else if (outputMode == 1) {
        fenB |= Kx996TbOutputMode1 << Kx996TbBOutputShift;
    }
    Write(list, m_fenB.get(), fenB);

    Write(list, m_pllReference.get(), Kx996TbPllReferenceWord);
    const int32_t pll = UTlFunc::RoundClip_f64Tos32(
        (4.0 * vco.scale.pllFreq - 4.0 * vco.vcoSteps * vco.vcoStep) / Kx996TbPllMHz);
    const uint32_t pllN = ((static_cast<uint32_t>(pll % 8) << 10) +
                           ((static_cast<uint32_t>(pll / 8) << 16) & Kx996TbPllBMask) + Kx996TbPllNFlag);
    Write(list, m_pllN.get(), pllN);
    Write(list, m_pllInit.get(), Kx996TbPllInitWord);

    if (Kx996TbChanged(*m_mainControl4, Kx996TbSettleMc4Bits, coded)) {
        settling |= Kx996TbSettleClockChange;
    }
    if (Kx996TbChanged(*m_pllN, Kx996TbSettlePllBits, coded) ||
        Kx996TbChanged(*m_fenA, Kx996TbClockBit17, coded)) {
        settling |= Kx996TbSettlePll;
    }
    if (Kx996TbChanged(*m_fenB, Kx996TbSettleFenBBits, coded)) {
        settling |= Kx996TbSettleFenB;
    }
    if (previousMode != adcClock || modeUnknown) {
        const bool oneExternal =
            modeUnknown || (previousMode == Kx996TbAdcClockExternal) != (adcClock == Kx996TbAdcClockExternal);
        settling |= oneExternal ? Kx996TbSettleClockChange : Kx996TbSettleClockMode;
    }
    if (required != nullptr) {
        *required = Kx996TbRequiredLoad;
    }
    return settling;
}

DDrStatus TRcTimebaseCntrlLikeKX996::ForceTriggerHWLike(const HWTrigType&)
{
    const uint32_t loaded = m_fenA->GetLoadedVal();
    uint32_t pulse = loaded;
    const uint32_t slope = loaded & Kx996TbSlopeField;
    if (slope == 0) {
        pulse = loaded | Kx996TbSlopeLow;
    } else if (slope == Kx996TbSlopeLow) {
        pulse = loaded & ~Kx996TbSlopeField;
    }
    m_control->XListClr();
    m_control->XListAdd(*m_fenA, HW_Control::WriteDev, pulse);
    m_control->XListAdd(*m_fenA, HW_Control::WriteDev, loaded);
    m_control->XListExe(nullptr, true);
    return m_control->XListStatus();
}

double TRcTimebaseCntrlLikeKX996::GetBaseTrigDelayOnZKBus()
{
    return Kx996TbZkbusDelay;
}
