#include "GEnTimebaseCntrl.h"

#include "DDrBoardId.h"
#include "GEnDesc.h"
#include "GEnTimebaseSetup.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "HW_Reg32Bit.h"
#include "HW_Reg32BitRO.h"
#include "HW_Reg32BitWO.h"
#include "TRcAcqSetup.h"
#include "TRcInstrSetup.h"

namespace {

constexpr uint32_t GEnTorRepeater = 0x90000;
constexpr uint32_t GEnTorOther = 0xA0000;
constexpr uint32_t GEnTorNewSetupRepeater = 0x10000;
constexpr uint32_t GEnMainControl4Base = 0x40080000;
constexpr uint32_t GEnMainControl4Internal = 0x20000;
constexpr uint32_t GEnMainControl4ExternalClock = 0x40000;
constexpr uint32_t GEnMainControl4Init = 0x400A0000;
constexpr uint32_t GEnMixedModeStart = 0x10000;
constexpr uint32_t GEnMixedModeStop = 0x800000;
constexpr uint32_t GEnClockOn = 0x10000000;
constexpr uint32_t GEnPreStop = 0x800000;
constexpr uint32_t GEnPreStopWait = 10;
constexpr uint32_t GEnResetValue11 = 0x20000;
constexpr uint32_t GEnTacOffset = 0x8000000;
constexpr uint32_t GEnTrigSyncTac = 0x40620000;
constexpr uint32_t GEnStatusRunning = 1u << 16;
constexpr uint32_t GEnStatusPreTrigger = 1u << 17;
constexpr uint32_t GEnTorRunning = 1u << 19;
constexpr uint32_t GEnClockRunning = 1u << 28;
constexpr uint32_t GEnProbe1 = 0x107C;
constexpr uint32_t GEnProbe2 = 0x117C;
constexpr int32_t GEnClockDistribOutput = 6;
constexpr int32_t GEnClockDistribMezzIO = 7;
constexpr int32_t GEnAcqModeMezzIOClocks = 10;
constexpr TRcBaseCntrl::ResetType GEnResetBoth = 1;

constexpr int32_t RefClkExternal = GEnTimebaseSetup::RefClkExternal;
constexpr int32_t RefClkExternalClock = GEnTimebaseSetup::RefClkExternalClock;
constexpr int32_t RefClkStartStopClock = GEnTimebaseSetup::RefClkStartStopClock;

} // namespace

GEnTimebaseCntrl::GEnTimebaseCntrl(DDrPartList& parts, TRcCalPartList& calParts, const TRcCalTimers& timers,
                                   const TRcCalDescKX858& calDesc, TRcCalDelayMap& delayMap,
                                   UTlAttrList& attrList, const GEnDesc& desc, HW_Control* control,
                                   const UTlIniFile& ini)
    : TRcTimebaseCntrlLikeGLT(parts, calParts, timers, calDesc, delayMap, attrList, desc, control, ini),
      m_genDesc(desc), m_mainControl11(std::make_unique<HW_Reg32BitWO>(control, "Main Control Register 11",
                                                                       MainControl11Address)),
      m_mainStatus11(
          std::make_unique<HW_Reg32BitRO>(control, "Main Status Register 11", MainControl11Address)),
      m_specialCommand14(
          std::make_unique<HW_Reg32BitWO>(control, "Special Command Register 14", SpecialCommand14Address)),
      m_holdOffCounter15(
          std::make_unique<HW_Reg32BitWO>(control, "Hold-Off Counter Register 15", HoldOffCounter15Address))
{}

GEnTimebaseCntrl::~GEnTimebaseCntrl() = default;

std::unique_ptr<TRcTimebaseCntrlLikeGLT>
GEnTimebaseCntrl::Make(DDrPartList& parts, TRcCalPartList& calParts, const TRcCalTimers& timers,
                       const TRcCalDescKX858& calDesc, TRcCalDelayMap& delayMap, UTlAttrList& attrList,
                       const TRcDesc& desc, HW_Control* control, const UTlIniFile& ini)
{
    const auto* generator = dynamic_cast<const GEnDesc*>(&desc);
    if (generator == nullptr) {
        return nullptr;
    }
    return std::make_unique<GEnTimebaseCntrl>(parts, calParts, timers, calDesc, delayMap, attrList,
                                              *generator, control, ini);
}

bool GEnTimebaseCntrl::IsRepeater() const
{
    return m_genDesc.IsRepeater();
}

bool GEnTimebaseCntrl::IsProcessor() const
{
    return m_genDesc.IsProcessor();
}

uint32_t GEnTimebaseCntrl::TorOperatingWord() const
{
    return IsRepeater() ? GEnTorRepeater : GEnTorOther;
}

MvCkState GEnTimebaseCntrl::ClockStateOf(int32_t refClockSource)
{
    switch (refClockSource) {
    case RefClkExternal:
        return static_cast<MvCkState>(2);
    case RefClkExternalClock:
        return static_cast<MvCkState>(1);
    case RefClkStartStopClock:
        return static_cast<MvCkState>(4);
    default:
        return static_cast<MvCkState>(0);
    }
}

void GEnTimebaseCntrl::AddToLoadLists(HW_Control* control)
{
    TRcTimebaseCntrlLikeKX858::AddToLoadLists(control);
    control->AddToList(&GetTorOperatingMode(), "FullSetup");
    for (const char* name : {"Start", "ReloadSetup", "Stop"}) {
        control->RemoveFromList(m_mainControl1.get(), name);
        control->AddToList(&GetMixedModeControl(), name);
    }
}

DDrSettlingTime GEnTimebaseCntrl::ConfigureForInit(HW_ListExec& list, const TRcInstrSetup& setup)
{
    TRcTimebaseCntrlLikeGLT::ConfigureForInit(list, setup);
    ::Write(list, GetTorOperatingMode(), TorOperatingWord());
    m_mainControl1Value = 0;
    m_mainControl1->SetVal(0);
    m_mainControl4->SetVal(GEnMainControl4Init);
    return DDrSettlingTime();
}

DDrSettlingTime GEnTimebaseCntrl::ConfigureForNewSetup(HW_ListExec* list, const TRcInstrSetup& setup,
                                                       const TRcBoardConfA& conf,
                                                       const TRcCalibratorA* calibrator,
                                                       RequiredOperation* required)
{
    Write(list, &GetTorOperatingMode(), IsRepeater() ? GEnTorNewSetupRepeater : 0);
    return TRcTimebaseCntrlLikeGLT::ConfigureForNewSetup(list, setup, conf, calibrator, required);
}

void GEnTimebaseCntrl::SetAcqStartBit()
{
    GetMixedModeControl().SetVal(GEnMixedModeStart);
}

void GEnTimebaseCntrl::SetAcqStopBit()
{
    GetMixedModeControl().SetVal(GEnMixedModeStop);
}

DDrSettlingTime GEnTimebaseCntrl::ConfigureForGenPreSetup(HW_ListExec*, const TRcInstrSetup&,
                                                          const GEnCommonCntrl&, const GEnCaliber&)
{
    return DDrSettlingTime();
}

DDrSettlingTime GEnTimebaseCntrl::ConfigureForGenSetup(HW_ListExec* list, const TRcInstrSetup& setup,
                                                       const GEnCommonCntrl& common,
                                                       const GEnCaliber& caliber)
{
    m_mainControl11->SetVal(0);
    m_specialCommand14->SetVal(0);
    m_holdOffCounter15->SetVal(0);
    m_reloadValue = 0;

    const GEnTimebaseSetup* timebase = setup.GetGEnTimebaseSetup();
    const int32_t reference = timebase != nullptr ? timebase->GetRefClockSource() : 0;
    const double frequency = timebase != nullptr ? timebase->GetExtClockFrequency() : 0.0;
    // The LED keeps the colour last given to it; a word never loaded shows
    // the colour of the base word.
    const uint32_t led = m_mainControl4->HasKnownState() ? m_mainControl4->GetLoadedVal() & LedMask
                                                         : GEnMainControl4Base & LedMask;
    uint32_t control4 = (GEnMainControl4Base & ~LedMask) | led;
    if (reference == GEnTimebaseSetup::RefClkInternal) {
        control4 |= GEnMainControl4Internal;
    } else if (reference == RefClkExternalClock || reference == RefClkStartStopClock) {
        control4 |= GEnMainControl4ExternalClock;
    }
    m_mainControl4->SetVal(control4);
    if (list != nullptr) {
        ::Write(*list, *m_mainControl4, control4);
    }

    TRcFEN863KX858& fen863 = GetFEN863();
    const bool mezzIOClocks =
        setup.GetAcqSetup().GetAcqMode(UTlVar::Status::Coherent) == GEnAcqModeMezzIOClocks;
    DDrSettlingTime settling = fen863.CodeDelayCntrl(nullptr, false, 0, false, false);
    settling |=
        fen863.CodeClockDistrib(nullptr, mezzIOClocks ? GEnClockDistribMezzIO : GEnClockDistribOutput, 0);
    settling |= fen863.CodeClockSelCntrl(nullptr, ClockStateOf(reference), false, frequency, false,
                                         !IsProcessor(), false, 0, false);
    const DDrBoardId board(static_cast<uint32_t>(m_control->GetBoardId()));
    if (const TRcZkbusSetup* zkbus = setup.GetZkbusSetup(board)) {
        settling |= fen863.CodeZKBusRegister(nullptr, *zkbus);
    }
    settling |= fen863.CodeTacOffset_Direct(static_cast<int32_t>(GEnTacOffset));
    settling |= fen863.CodeTrigSyncAndTac_Direct(GEnTrigSyncTac);
    if (IsRepeater()) {
        settling |= fen863.CodeTrigSrc_Direct(0);
    }
    settling |= fen863.ConfigureForGenSetup(list, setup, m_genDesc, common, caliber);
    if (list != nullptr) {
        ::Write(*list, GetTorOperatingMode(), TorOperatingWord());
    }
    return settling;
}

int32_t GEnTimebaseCntrl::ConfigureForGenStart(HW_ListExec* list, const TRcInstrSetup& setup)
{
    if (IsProcessor()) {
        return ConfigureForGenClockOn(list, setup);
    }
    if (list != nullptr) {
        ::Write(*list, GetMixedModeControl(), GEnMixedModeStart);
    }
    return 0;
}

int32_t GEnTimebaseCntrl::ConfigureForGenClockOn(HW_ListExec* list, const TRcInstrSetup&) const
{
    if (list != nullptr) {
        ::Write(*list, GetMainControl13(), GEnClockOn);
    }
    return 0;
}

int32_t GEnTimebaseCntrl::ConfigureForGenClockOff(HW_ListExec* list, const TRcInstrSetup&) const
{
    if (list != nullptr) {
        ::Write(*list, GetMainControl13(), 0);
    }
    return 0;
}

int32_t GEnTimebaseCntrl::ConfigureForGenStop(HW_ListExec* list, const TRcInstrSetup& setup)
{
    if (IsProcessor()) {
        return ConfigureForGenClockOff(list, setup);
    }
    int32_t code = 0;
    if (IsRepeater()) {
        HW_ListExec preStop("PreStopGen");
        uint32_t first = 0;
        uint32_t second = 0;
        ::Write(preStop, *m_mainControl11, GEnPreStop);
        Wait1us(preStop, GEnPreStopWait);
        Read(preStop, *m_mainStatus11, &first);
        Wait1us(preStop, GEnPreStopWait);
        Read(preStop, *m_mainStatus11, &second);
        // Statuses the module refused to give were never read: the status
        // kept stays the one read last.
        if (preStop.Execute(m_control->GetDevice()).GetSeverity() < 2) {
            m_status11 = second;
        }
        if ((second & GEnStatusRunning) != 0) {
            code = HardwareTimeout;
        }
    }
    if (list != nullptr) {
        ::Write(*list, GetMixedModeControl(), GEnMixedModeStop);
    }
    return code;
}

int32_t GEnTimebaseCntrl::ConfigureForGenCheck(HW_ListExec*, const TRcInstrSetup&)
{
    return 0;
}

DDrSettlingTime GEnTimebaseCntrl::ConfigureForGenReload(HW_ListExec* list, const TRcInstrSetup&)
{
    if (list != nullptr) {
        ::Write(*list, *m_mainControl11, m_reloadValue);
    }
    return DDrSettlingTime();
}

DDrStatus GEnTimebaseCntrl::IsGenerationRunning(bool* running)
{
    HW_ListExec list("GEnTimebaseCntrl::IsGenerationRunning");
    if (IsProcessor()) {
        uint32_t control13 = 0;
        Read(list, GetMainControl13(), &control13);
        const DDrStatus status = list.Execute(m_control->GetDevice());
        if (status.GetSeverity() < 2) {
            *running = (control13 & GEnClockRunning) != 0;
        }
        return status;
    }
    uint32_t tor = 0;
    uint32_t status1 = 0;
    uint32_t probe1 = 0;
    uint32_t probe2 = 0;
    Read(list, GetTorOperatingMode(), &tor);
    Read(list, *m_mainStatus11, &m_status11);
    Read(list, *m_mainStatus1, &status1);
    Read(list, GEnProbe1, &probe1);
    Read(list, GEnProbe2, &probe2);
    const DDrStatus status = list.Execute(m_control->GetDevice());
    if (status.GetSeverity() < 2) {
        *running = (m_status11 & GEnStatusRunning) != 0 && (tor & GEnTorRunning) != 0;
    }
    return status;
}

bool GEnTimebaseCntrl::IsPreTriggerRunning() const
{
    return (m_status11 & GEnStatusRunning) != 0 && (m_status11 & GEnStatusPreTrigger) == 0;
}

void GEnTimebaseCntrl::ConfigureForReset()
{
    TRcTimebaseCntrlLikeKX858::ConfigureForReset(GEnResetBoth);
    m_mainControl11->SetVal(GEnResetValue11);
}
