#include "TRcTimebaseCntrlLikeGLT.h"

#include "HW_Control.h"
#include "HW_ListExec.h"
#include "HW_Reg32Bit.h"
#include "HW_Reg32BitRO.h"
#include "HW_Reg32BitWO.h"
#include "TRcDesc.h"
#include "TRcInstrSetup.h"
#include "TRcMezzIOSetup.h"
#include "TRcTbSetup.h"

#include <atomic>

namespace {

constexpr uint32_t GltResetControlFpga = 0x20000;
constexpr uint32_t GltResetFrontEnds = 0x40000;
constexpr uint32_t GltResetTor866 = 0x2000000;
constexpr uint32_t GltQem57723Run = 0x100000;
constexpr uint32_t GltResetPulse = 30;
constexpr uint32_t GltResetRecovery = 500;
constexpr uint32_t GltTorRecovery = 1000;
constexpr TRcClkDist_AD9512::DivideType GltDivideBy2 = 2;
constexpr TRcClkDist_AD9512::DivideType GltDivideBy3 = 3;
constexpr TRcClkDist_AD9512::DivideType GltDivideBy4 = 4;
constexpr TRcClkDist_AD9512::DivideType GltDivideForced = 1;
constexpr MvCkState GltInternalClock = static_cast<MvCkState>(0);
constexpr int32_t GltTimebaseTypes[] = {7, 9, 10, 12};

std::atomic<TRcTimebaseCntrlLikeGLT::GeneratorMaker>& GeneratorMakerSlot()
{
    static std::atomic<TRcTimebaseCntrlLikeGLT::GeneratorMaker> maker{nullptr};
    return maker;
}

} // namespace

TRcTimebaseCntrlLikeGLT::GeneratorMaker TRcTimebaseCntrlLikeGLT::SetGeneratorMaker(GeneratorMaker maker)
{
    return GeneratorMakerSlot().exchange(maker);
}

std::unique_ptr<TRcTimebaseCntrlLikeGLT>
TRcTimebaseCntrlLikeGLT::Make(DDrPartList& parts, TRcCalPartList& calParts, const TRcCalTimers& timers,
                              const TRcCalDescKX858& calDesc, TRcCalDelayMap& delayMap, UTlAttrList& attrList,
                              const TRcDesc& desc, HW_Control* control, const UTlIniFile& ini)
{
    bool known = false;
    for (const int32_t type : GltTimebaseTypes) {
        known = known || desc.GetTimebaseType() == type;
    }
    if (!known) {
        return nullptr;
    }
    if (desc.GetNbrOfGenChannels() > 0 || desc.IsProcessor()) {
        if (const GeneratorMaker maker = GeneratorMakerSlot().load()) {
            return maker(parts, calParts, timers, calDesc, delayMap, attrList, desc, control, ini);
        }
    }
    return std::make_unique<TRcTimebaseCntrlLikeGLT>(parts, calParts, timers, calDesc, delayMap, attrList,
                                                     desc, control, ini);
}

TRcTimebaseCntrlLikeGLT::TRcTimebaseCntrlLikeGLT(DDrPartList& parts, TRcCalPartList& calParts,
                                                 const TRcCalTimers& timers, const TRcCalDescKX858& calDesc,
                                                 TRcCalDelayMap& delayMap, UTlAttrList& attrList,
                                                 const TRcDesc& desc, HW_Control* control,
                                                 const UTlIniFile& ini)
    : TRcTimebaseCntrlLikeKX858(parts, calParts, timers, calDesc, delayMap, attrList, desc, control, ini),
      m_clkDist(std::make_unique<TRcClkDist_AD9512>(control, desc, ClkDistBase)),
      m_qem57723(std::make_unique<HW_Reg32Bit>(control, "QEM57723 Register", Qem57723Address)),
      m_mixedModeControl(
          std::make_unique<HW_Reg32BitWO>(control, "Mixed Mode Control Register", MixedModeAddress)),
      m_mixedModeStatus(
          std::make_unique<HW_Reg32BitRO>(control, "Mixed Mode Status Register", MixedModeAddress)),
      m_torOperatingMode(
          std::make_unique<HW_Reg32Bit>(control, "TOR Operating Mode Register", TorOperatingModeAddress)),
      m_divider(DividerOf(desc)), m_setupDivider(m_divider)
{}

TRcTimebaseCntrlLikeGLT::~TRcTimebaseCntrlLikeGLT() = default;

TRcClkDist_AD9512::DivideType TRcTimebaseCntrlLikeGLT::DividerOf(const TRcDesc& desc)
{
    if (desc.IsProcessor()) {
        return GltDivideBy4;
    }
    if (desc.GetNbrOfGenChannels() > 0) {
        return GltDivideBy3;
    }
    switch (desc.GetNbrOfDigChannels()) {
    case 2:
        return GltDivideBy4;
    case 4:
    case 8:
        return GltDivideBy2;
    default:
        return GltDivideBy3;
    }
}

void TRcTimebaseCntrlLikeGLT::CodeQem57723(HW_ListExec& list)
{
    ::Write(list, *m_qem57723, 0);
    ::Write(list, *m_qem57723, GltQem57723Run);
}

DDrSettlingTime TRcTimebaseCntrlLikeGLT::ConfigureForInit(HW_ListExec& list, const TRcInstrSetup& setup)
{
    ::Write(list, *m_mainControl1, GltResetControlFpga, " -> Reset Control FPGA");
    Wait1us(list, GltResetPulse);
    ::Write(list, *m_mainControl1, 0);
    Wait1us(list, GltResetRecovery);
    ::Write(list, *m_mainControl1, GltResetFrontEnds, " -> Reset All Fronts Ends");
    Wait1us(list, GltResetPulse);
    ::Write(list, *m_mainControl1, 0);
    Wait1us(list, GltResetRecovery);
    ::Write(list, GetMainControl13(), GltResetTor866, " -> Reset All TOR866");
    ::Write(list, GetMainControl13(), 0);
    Wait1us(list, GltTorRecovery);
    DDrSettlingTime settling = TRcTimebaseCntrlLikeKX858::ConfigureForInit(list, setup);
    CodeQem57723(list);
    settling |= m_clkDist->ConfigureForInit(list, m_divider);
    m_setupDividerRefused = false;
    return settling;
}

DDrSettlingTime TRcTimebaseCntrlLikeGLT::ConfigureForNewSetup(HW_ListExec* list, const TRcInstrSetup& setup,
                                                              const TRcBoardConfA& conf,
                                                              const TRcCalibratorA* calibrator,
                                                              RequiredOperation* required)
{
    if (m_divider == GltDivideBy2) {
        const TRcTbSetup* tb = setup.GetTbSetup();
        const bool internal =
            tb != nullptr && tb->GetClockState(UTlVar::Status::Coherent) == GltInternalClock;
        SendClockDivider(internal ? GltDivideBy4 : m_divider);
    }
    return TRcTimebaseCntrlLikeKX858::ConfigureForNewSetup(list, setup, conf, calibrator, required);
}

void TRcTimebaseCntrlLikeGLT::SendRefusedClockDivider()
{
    if (m_setupDividerRefused) {
        SendClockDivider(m_setupDivider);
    }
}

void TRcTimebaseCntrlLikeGLT::SendClockDivider(TRcClkDist_AD9512::DivideType divider)
{
    HW_ListExec clockDiv("ClockDiv");
    m_clkDist->ConfigureForNewSetup(clockDiv, divider);
    m_setupDivider = divider;
    m_setupDividerRefused = clockDiv.Execute(m_control->GetDevice()).GetSeverity() > 1;
}

DDrSettlingTime TRcTimebaseCntrlLikeGLT::ConfigureForMezzIOForcedClocks(const TRcMezzIOSetup& mezzIO,
                                                                        HW_ListExec& list)
{
    const TRcClkDist_AD9512::DivideType divider =
        mezzIO.GetClock() == TRcMezzIOSetup::ClockForcedx2 ? GltDivideForced : m_divider;
    CodeQem57723(list);
    m_setupDividerRefused = false;
    return m_clkDist->ConfigureForInit(list, divider);
}
