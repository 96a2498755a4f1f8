#include "TRcJib368.h"

#include "HW_Control.h"
#include "HW_ListExec.h"
#include "MvCalControls.h"
#include "MvStatusCodes.h"
#include "TRcBoardConfA.h"
#include "TRcCalIntTrigIndex.h"
#include "TRcCalibratorTrigger.h"
#include "TRcChanConf.h"
#include "TRcChannelCntrlA.h"
#include "TRcChanDesc.h"
#include "TRcChannelSetup.h"
#include "TRcLUVSetup.h"
#include "TRcRegisterCoding.h"
#include "TRcTriggerSetup.h"
#include "TRcTriggerSource.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr uint32_t JibInitialLevels = 0x80800000;
constexpr uint32_t JibAmpHFReject = 0x01000000;
constexpr uint32_t JibAmpAC = 0x02000000;
constexpr uint32_t JibAmpSettling = 30000;
constexpr uint32_t JibModeAlways = 0x10000000;
constexpr uint32_t JibModeEnabled = 0x04000000;
constexpr uint32_t JibModeSpike = 0x40000000;
constexpr uint32_t JibCalibrating = 0x01000000;
constexpr uint32_t JibAttenuation10 = 0x02000000;
constexpr uint32_t JibDCCoupling = 0x04000000;
constexpr uint32_t JibAttenuation100 = 0x08000000;
constexpr uint32_t JibImpedanceMask = 0x30000000;
constexpr uint32_t JibCalSignal = 0x40000000;
constexpr uint32_t JibCalState2 = 0x80000000;
constexpr uint32_t JibShortSettling = 5000;
constexpr uint32_t JibLongSettling = 100000;
constexpr double JibDefaultGain = 1.75;
constexpr double JibDefaultOffset = 128.0;
constexpr MvFixedFS JibFirstAttenuatedFullScale = 22;

uint32_t JibGainBits(MvFixedFS fullScale)
{
    switch (fullScale) {
    case 13:
        return 0;
    case 15:
    case 22:
    case 29:
        return 0x10000;
    case 17:
    case 24:
    case 31:
        return 0x20000;
    default:
        return 0x40000;
    }
}

uint32_t JibBandwidthCode(MvBandWidthLimit bwLimit)
{
    switch (bwLimit) {
    case 2:
        return 1;
    case 3:
        return 2;
    case 1:
    case 4:
        return 3;
    default:
        return 0;
    }
}

bool JibIsWindow(TRcDescTrigA::TrgSlope slope)
{
    return slope == 2 || slope == 3;
}

} // namespace

TRcJib368::TRcJib368(DDrPartList&, TRcCalPartList& calPartList, TRcCalTimers& timers,
                     const TRcCalDescA& calDesc, const std::string&, int32_t, int32_t, int32_t, int32_t,
                     int32_t, const TRcCal::Id& calId, const std::string& prefix, int32_t base,
                     HW_Control* control, TRcCalIntTrigMap* sharedCalibration)
    : m_intTrigMap(calPartList, timers, calDesc, calId),
      m_calibration(sharedCalibration != nullptr ? sharedCalibration : &m_intTrigMap), m_control(control)
{
    const char* name = prefix.c_str();
    m_ampReg = std::make_unique<HW_Reg32BitWO>(control, name, "Amplifier Control", base);
    m_trigLevelsReg = std::make_unique<HW_Reg32BitWO>(control, name, "Trig Comparator Levels", base + 4);
    m_trigModeReg = std::make_unique<HW_Reg32BitWO>(control, name, "Trig Mode/Hysteresis", base + 8);
    m_couplingReg = std::make_unique<HW_Reg32BitWO>(control, name, "Channel Coupling", base + 12);
    m_offsetDacReg = std::make_unique<HW_Reg32BitWO>(control, name, "Cal/Offset DAC", base + 16);
    m_trigLevelsReg->SetVal(JibInitialLevels);
}

TRcJib368::~TRcJib368() = default;

void TRcJib368::Write(HW_ListExec* list, HW_RegisterA* reg, uint32_t value) const
{
    TRcRegisterCoding::Write(list, reg, value);
}

DDrSettlingTime TRcJib368::CodeAmpRegister(HW_ListExec* list, const MvBandWidthLimit& bwLimit,
                                           const MvFixedFS& fullScale,
                                           const TRcDescTrigA::TrgCouplAndImp& trigCoupling,
                                           const TRcChanDesc& chanDesc, const TRcBoardConfA& conf)
{
    const bool calibrationPath = (conf.HasCalFlag(MvCalGenOnDelay) || conf.HasCalFlag(MvCalGenOnDelay_Low) ||
                                  conf.HasCalFlag(MvCalGenOnDelay_High)) &&
                                 chanDesc.GetHasCalSignalInFe();
    uint32_t word = JibGainBits(fullScale) | (calibrationPath ? 4u : JibBandwidthCode(bwLimit)) << 19;
    if (trigCoupling == 2) {
        word |= JibAmpHFReject;
    } else if (trigCoupling == 1) {
        word |= JibAmpAC;
    }
    Write(list, m_ampReg.get(), word);
    // After a failed list the word loaded may never have switched the relay.
    const bool switches =
        ((word ^ m_ampReg->GetLoadedVal()) & JibAmpAC) != 0 || (m_ampCoded && !m_ampReg->HasKnownState());
    m_ampCoded = true;
    const DDrSettlingTime settling(switches ? JibAmpSettling : 0);
    if (list != nullptr) {
        list->AddSettling(settling);
    }
    return settling;
}

DDrSettlingTime TRcJib368::CodeAmpAndTrigger(const TRcLUVSetup& luv, const TRcChannelSetup& channel,
                                             const TRcTriggerSetup& trigger, const TRcBoardConfA& conf,
                                             const TRcChanDesc& chanDesc, double levelCorrection,
                                             HW_ListExec* list, DDrStatus* levelStatus)
{
    const MvFixedFS fullScale = channel.GetFullScale(UTlVar::Status::Coherent);
    const int32_t input = channel.GetMultiInput();
    TRcDescTrigA::TrgCouplAndImp trigCoupling = 0;
    TRcDescTrigA::TrgSlope slope = 0;
    int32_t hysteresis = 0;
    double level1 = 0.0;
    double level2 = 0.0;
    bool inUse = false;
    if (const TRcTriggerSource* source = trigger.GetSetupOfTrigSource(chanDesc); source != nullptr) {
        inUse = source->GetTrigEnabled() == 1;
        if (chanDesc.GetDualInput() &&
            ((chanDesc.GetEntry() == 1 && input == 0) || (chanDesc.GetEntry() == 0 && input == 1))) {
            inUse = false;
        }
        trigCoupling = source->GetOldCouplAndImp();
        slope = source->GetTrigSlope();
        hysteresis = source->GetTrigHysteresis();
        level1 = source->GetTrigLevel();
        level2 = source->GetTrigLevel2();
    }
    const MvCalImpIndex impIndex = channel.GetCalImpIndex();
    const DDrSettlingTime settling = CodeAmpRegister(
        list, TRcChannelCntrlA::RestrictBw(channel.GetBandWidthLimit(), impIndex, fullScale, chanDesc),
        fullScale, trigCoupling, chanDesc, conf);
    CodeTrigMode(list, slope, hysteresis, inUse);
    if (inUse) {
        const MvPath path = luv.GetPath();
        const int32_t intChan = chanDesc.GetIntChanNbr();
        const DDrStatus status = CodeTrigLevel(
            list, TRcCalIntTrigIndex(input, impIndex, fullScale, path, intChan, 0, trigCoupling),
            TRcCalIntTrigIndex(input, impIndex, fullScale, path, intChan, 1, trigCoupling), slope, level1,
            level2, levelCorrection);
        if (levelStatus != nullptr) {
            levelStatus->KeepWorse(status);
        }
    }
    return settling;
}

DDrSettlingTime TRcJib368::CodeOffset(HW_ListExec* list, const TRcChannelSetup& setup,
                                      const TRcChanDesc& chanDesc, const TRcBoardConfA&, double attenuation,
                                      int32_t deltaOffset)
{
    const double scale = chanDesc.GetOffDACScale();
    const int32_t codes = chanDesc.GetOffDACCodes();
    int32_t code = 0;
    if (scale != 0.0 && codes > 0) {
        const double raw = std::trunc((scale * 0.5 - setup.GetOffset() / attenuation) * codes / scale);
        code = TRcRegisterCoding::TruncClip(raw + deltaOffset, codes - 1);
    }
    Write(list, m_offsetDacReg.get(), static_cast<uint32_t>(code) << 16);
    // After a failed list the DAC may still hold its former code.
    m_offsetUnknown = m_offsetCoded && !m_offsetDacReg->HasKnownState();
    m_offsetCoded = true;
    return DDrSettlingTime();
}

DDrSettlingTime TRcJib368::CodeChanCoupl(HW_ListExec* list, double attenuation, const TRcChannelSetup& setup,
                                         const TRcBoardConfA& conf, const TRcChanDesc& chanDesc)
{
    const int32_t impedance = setup.GetImpedance();
    const int32_t coupling = setup.GetCoupling();
    uint32_t word = setup.IsCalibrating() ? JibCalibrating : 0;
    if (attenuation > 5.0 && attenuation <= 50.0) {
        word |= JibAttenuation10;
    }
    if (coupling == 1) {
        word |= JibDCCoupling;
    }
    if (attenuation > 50.0) {
        word |= JibAttenuation100;
    }
    word |= (static_cast<uint32_t>(impedance - 1) & 3) << 28;
    if ((conf.HasCalFlag(MvCalGenOnDelay) || conf.HasCalFlag(MvCalGenOnDelay_Low)) &&
        chanDesc.GetHasCalSignalInFe()) {
        word |= JibCalSignal;
    }
    if (setup.GetCalState() == 2) {
        word |= JibCalState2;
    }
    if (impedance == 0 || coupling == 0) {
        word = (word & ~(JibImpedanceMask | JibDCCoupling)) | JibCalibrating | JibAttenuation10 | 0x10000000;
    }
    Write(list, m_couplingReg.get(), word);
    // After a failed list any relay may be where the word loaded did not
    // put it: each is taken as switching.
    const bool unknown = m_couplingCoded && !m_couplingReg->HasKnownState();
    m_couplingCoded = true;
    const uint32_t changed = unknown ? ~0u : word ^ m_couplingReg->GetLoadedVal();
    DDrSettlingTime settling;
    if ((changed & (JibCalibrating | JibAttenuation10)) != 0) {
        settling |= JibShortSettling;
    }
    if ((changed & JibAttenuation100) != 0) {
        settling |= JibLongSettling;
    }
    if ((changed & JibDCCoupling) != 0) {
        settling |= (word & JibDCCoupling) != 0 ? JibShortSettling : JibLongSettling;
    }
    if ((changed & JibImpedanceMask) != 0) {
        settling |= JibLongSettling;
    }
    if (list != nullptr) {
        list->AddSettling(settling);
    }
    return settling;
}

DDrSettlingTime TRcJib368::CodeTrigMode(HW_ListExec* list, const TRcDescTrigA::TrgSlope& slope,
                                        int32_t hysteresis, bool enabled)
{
    uint32_t word = (static_cast<uint32_t>(hysteresis) & 0xFF) << 16 | JibModeAlways;
    if (JibIsWindow(slope)) {
        word |= 3u << 24;
    } else if (slope == 4 || slope == 5) {
        word |= 2u << 24;
    }
    if (slope == 5) {
        word |= JibModeSpike;
    }
    if (enabled) {
        word |= JibModeEnabled;
    }
    Write(list, m_trigModeReg.get(), word);
    return DDrSettlingTime();
}

DDrStatus TRcJib368::CodeTrigLevel(HW_ListExec* list, const TRcCalIntTrigIndex& comp0,
                                   const TRcCalIntTrigIndex& comp1, const TRcDescTrigA::TrgSlope& slope,
                                   double level0, double level1, double attenuationCorrection)
{
    if (JibIsWindow(slope) && level1 > level0) {
        std::swap(level0, level1);
    }
    if (comp0.GetImpIndex() != 1 && comp0.GetFullScale() >= JibFirstAttenuatedFullScale) {
        level0 /= attenuationCorrection;
        level1 /= attenuationCorrection;
    }
    double gain0 = JibDefaultGain;
    double offset0 = JibDefaultOffset;
    if (const TRcCalibratorTrigger* calibration = m_calibration->Get(comp0); calibration != nullptr) {
        gain0 = calibration->GetGain();
        offset0 = calibration->GetOffset(slope, comp0.GetCoupling(), 0);
    }
    double gain1 = JibDefaultGain;
    double offset1 = JibDefaultOffset;
    if (const TRcCalibratorTrigger* calibration = m_calibration->Get(comp1); calibration != nullptr) {
        gain1 = calibration->GetGain();
        offset1 = calibration->GetOffset(slope, comp1.GetCoupling(), JibIsWindow(slope) ? 1 : 0);
    }
    const auto code0 = static_cast<uint32_t>(TRcRegisterCoding::TruncClip(offset0 + gain0 * level0, 255));
    const auto code1 = static_cast<uint32_t>(TRcRegisterCoding::TruncClip(offset1 + gain1 * level1, 255));
    Write(list, m_trigLevelsReg.get(), code1 << 24 | code0 << 16);
    return DDrStatus();
}

HW_RegisterA* TRcJib368::SetRawTrigLevel(int32_t level, int32_t comparator)
{
    const auto code = static_cast<uint32_t>(std::clamp(level, 0, 255));
    if (comparator == 0) {
        m_trigLevelsReg->SetVal(code << 16);
    } else if (comparator == 1) {
        m_trigLevelsReg->SetVal(code << 24 | 0x00FF0000);
    }
    return m_trigLevelsReg.get();
}

bool TRcJib368::GetIsOffsetChanged() const
{
    return m_offsetUnknown || m_offsetDacReg->RequestedVal() != m_offsetDacReg->GetLoadedVal();
}

void TRcJib368::AddToLoadLists(HW_Control* control)
{
    for (HW_Reg32BitWO* reg : {m_ampReg.get(), m_trigLevelsReg.get(), m_trigModeReg.get(),
                               m_couplingReg.get(), m_offsetDacReg.get()}) {
        control->AddToList(reg, "FullSetup");
    }
    control->AddToList(m_trigLevelsReg.get(), "TrigLevel");
}

DDrStatus TRcJib368::SwitchToSafe1MOhm()
{
    HW_ListExec list("TRcJib368::SwitchToSafe1MOhm");
    ::Write(list, *m_couplingReg, m_couplingReg->GetLoadedVal() & ~JibImpedanceMask);
    return list.Execute(m_control->GetDevice());
}

bool TRcJib368::IsFSAcceptedForTrigCal(const MvCalImpIndex& impIndex, const MvFixedFS& fullScale)
{
    if (impIndex == 0) {
        return fullScale == 20;
    }
    return impIndex == 1 && (fullScale == 20 || fullScale == 27 || fullScale == 34);
}

DDrStatus TRcJib368::TestCalParam(const TRcChanConf& conf, const MvCalParam& param, MvFixedFS fullScale,
                                  MvBandWidthLimit, int32_t, int32_t, int32_t comparator,
                                  int32_t trigCoupling, int32_t* outLong, double* outDouble,
                                  const TRcChannelSetup* userSetup)
{
    if (userSetup == nullptr) {
        return MORVANE_ERROR_SETUP_NOT_AVAILABLE;
    }
    if (fullScale == 0) {
        fullScale = 20;
    }
    const MvCalImpIndex impIndex = userSetup->GetCalImpIndex();
    if (!IsFSAcceptedForTrigCal(impIndex, fullScale)) {
        return MORVANE_ERROR_SETUP_NOT_AVAILABLE;
    }
    const TRcCalIntTrigIndex index(userSetup->GetMultiInput(), impIndex, fullScale, conf.path, conf.intChan,
                                   comparator, trigCoupling);
    return m_calibration->GetIntTrig(index)->TestCalParam(param, comparator, trigCoupling, outLong,
                                                          outDouble);
}
