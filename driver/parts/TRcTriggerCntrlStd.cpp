#include "TRcTriggerCntrlStd.h"

#include "DDrBoardId.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcCalIntTrigIndex.h"
#include "TRcCalibratorA.h"
#include "TRcCalibratorTrigger.h"
#include "TRcChanConf.h"
#include "TRcChannelSetup.h"
#include "TRcInstrSetup.h"
#include "TRcLUVSetup.h"
#include "TRcRegisterCoding.h"
#include "TRcSupportSetup.h"
#include "TRcTbSetup.h"
#include "TRcTriggerSetup.h"
#include "TRcTriggerSource.h"
#include "TRcZkbusSetup.h"
#include "UTlFunc.h"

#include <algorithm>

namespace {

constexpr uint32_t StdBit16 = 0x10000;
constexpr uint32_t StdResync = 0x200000;
constexpr uint32_t StdCodeShift = 20;
constexpr uint32_t StdThresholdAC = 0x30000000;
constexpr uint32_t StdThresholdTV = 0x0A600000;
constexpr uint32_t StdThreshold12Middle = 0x80000000;
constexpr uint32_t StdTrigInRepeat = 0x40000;
constexpr double StdDefaultGain = 1.75;
constexpr double StdDefaultOffset = 128.0;
constexpr double StdExtCombinedGain = 0.0277;
constexpr double StdExtGain = 0.03413;
constexpr TRcDescBoardA::TrigType StdTrigType12Bits = 3;
constexpr TRcDescBoardA::TrigType StdTrigTypeCalibrated = 1;
constexpr int32_t StdMemoryUsageTrigIn = 4;
constexpr int32_t StdAcqModeRepeat = 1;

bool StdIsACCoupling(TRcDescTrigA::TrgCouplAndImp coupling)
{
    return coupling == 1 || coupling == 4;
}

// The impedance class an internal input takes for a coupling code, as its
// trigger source does: an input that offers both impedances is at 50 Ohm for
// the codes 3 and 4 and at 1 MOhm for the others; one without a coupling
// mask has 1 MOhm only, and any other 50 Ohm only, whatever the code.
MvCalImpIndex StdInternalImpIndex(int32_t couplings, int32_t couplAndImp)
{
    const bool both = ((couplings & 0x1) != 0 && (couplings & 0x8) != 0) ||
                      ((couplings & 0x2) != 0 && (couplings & 0x10) != 0);
    if (both) {
        return couplAndImp == 3 || couplAndImp == 4 ? 0 : 1;
    }
    return couplings == 0 ? 1 : 0;
}

// The class's "HoldOff" by time.
bool StdIsHoldOffClass(const TRcTriggerSetup& trigger)
{
    return trigger.GetTrigClass() == TRcTriggerSetup::ClassHoldOff;
}

} // namespace

TRcTriggerCntrlStd::TRcTriggerCntrlStd(DDrPartList& partList, TRcCalPartList& calPartList,
                                       TRcCalTimers& timers, TRcCalDescA& calDesc,
                                       const TRcDescBoardA& boardDesc, const TRcDescTrigA& trigDesc,
                                       const TRcChanDesc& trigIn, const TRcChanDesc& trigIn2,
                                       HW_Control* control)
    : TRcTriggerCntrlA(partList, calPartList, boardDesc, trigIn, trigIn2, TRcPart::IdGeneric),
      m_control(control), m_intTrigCal(calPartList, timers, calDesc, TRcCal::IdTrigger_CalTrigger),
      m_combinedChannels(boardDesc.GetChanCombination() == 7 || boardDesc.GetChanCombination() == 8),
      m_hasTV((trigDesc.GetTrigClasses() & 0x2) != 0), m_hasHoldOff((trigDesc.GetTrigClasses() & 0x4) != 0),
      m_extTrigRange(trigDesc.GetTrigExternalRange()), m_intTrigCouplings(trigDesc.GetTrigCouplingInternal())
{
    m_sourceSetting = std::make_unique<HW_Reg32BitWO>(control, "Trigger Source Setting", 0xA00);
    m_trigInUsage = std::make_unique<HW_Reg32BitWO>(control, "TrigIn Usage", 0xA08);
    m_threshold = std::make_unique<HW_Reg32BitWO>(control, "Trigger Threshold", 0xA10);
    if (m_hasTV) {
        m_tvTrigger = std::make_unique<HW_Reg32BitWO>(control, "TV Trigger Register", 0xA1C);
    }
    if (m_hasHoldOff) {
        m_holdOff = std::make_unique<HW_Reg32BitWO>(control, "HoldOff Time", 0xA0C);
    }
}

TRcTriggerCntrlStd::~TRcTriggerCntrlStd() = default;

void TRcTriggerCntrlStd::AddToLoadLists(HW_Control* control)
{
    m_loadListsAdded = true;
    for (HW_Reg32BitWO* reg : {m_sourceSetting.get(), m_threshold.get(), m_trigInUsage.get(),
                               m_tvTrigger.get(), m_holdOff.get()}) {
        if (reg != nullptr) {
            control->AddToList(reg, "FullSetup");
        }
    }
    control->AddToList(m_threshold.get(), "TrigLevel");
}

DDrSettlingTime TRcTriggerCntrlStd::ConfigureForNewSetup(HW_ListExec* list, const TRcInstrSetup& setup,
                                                         const TRcCalibratorA* calibrator,
                                                         const TRcBoardConfA&)
{
    const DDrBoardId module(static_cast<uint32_t>(m_control->GetBoardId()));
    const TRcTriggerSetup& trigger = setup.GetTrigSetup();
    const TRcTbSetup* tb = setup.GetTbSetup();
    const TRcZkbusSetup* zkbus = setup.GetZkbusSetup(module);
    const TRcSupportSetup* support = setup.GetSupportSetup(module);
    DDrSettlingTime settling;
    TRcTriggerSource* external = trigger.GetSource(module, -1);
    TRcTriggerSource* source = nullptr;
    int32_t sourceIndex = 0;
    if (external != nullptr && external->GetIsCurrentEnabled()) {
        source = external;
        sourceIndex = SourceExternal;
    } else {
        trigger.GetCurrentTrigSrc(&sourceIndex, &source);
    }
    const int32_t memoryUsage = tb != nullptr ? tb->GetMemUsage(UTlVar::Status::Coherent) : 0;
    uint32_t word = 0;
    if (memoryUsage != 0 && !(zkbus != nullptr && zkbus->IsAClockSlave()) &&
        m_trigType != StdTrigType12Bits) {
        word |= StdBit16;
    } else if (external != nullptr) {
        const TRcDescTrigA::TrgCouplAndImp coupling = external->GetOldCouplAndImp();
        word |= coupling == 3 || coupling == 4 ? StdBit16 : 0;
    }
    if (source != nullptr && source->GetIsTvCapable() && trigger.GetTrigClass() == TRcTriggerSetup::ClassTV) {
        sourceIndex = SourceTV;
    }
    const auto index = static_cast<uint32_t>(sourceIndex);
    if (m_combinedChannels && sourceIndex <= trigger.GetNbrOfInternalTrigSources(module)) {
        word |= (index & 3) << 18;
    } else {
        word |= (index & 7) << 17;
    }
    if (support != nullptr && support->GetTrigOutResync()) {
        word |= StdResync;
    }
    Write(list, m_sourceSetting.get(), word);
    if (source == nullptr) {
        return settling;
    }
    if (m_trigType == StdTrigType12Bits) {
        settling |=
            CodeThresholdExtTrigSimplified_AdvTrig(list, setup, trigger, source, sourceIndex, calibrator);
    } else {
        settling |= CodeThresholdStd(list, setup, trigger, source, sourceIndex, calibrator);
    }
    const TRcAcqSetup& acq = setup.GetAcqSetup();
    uint32_t usage = 0;
    if (acq.GetStartOnTrig(UTlVar::Status::Coherent)) {
        usage = source->GetTrigSlope() == 1 ? 2 : 1;
    }
    if (memoryUsage == StdMemoryUsageTrigIn) {
        usage = 1;
    }
    Write(list, m_trigInUsage.get(),
          acq.GetAcqMode(UTlVar::Status::Coherent) == StdAcqModeRepeat ? StdTrigInRepeat : usage << 16);
    if (m_hasTV && source->GetIsTvCapable()) {
        settling |= CodeTVTrig(list, trigger, source);
    }
    if (m_hasHoldOff) {
        settling |= CodeKobHoldOff(list, trigger, tb);
    }
    if (list != nullptr) {
        list->AddSettling(settling);
    }
    return settling;
}

int32_t TRcTriggerCntrlStd::ModuleFullScale(const TRcInstrSetup& setup, int32_t channel) const
{
    const TRcChannelSetup* channelSetup =
        setup.GetSetupOfChannel_IntNb(DDrBoardId(static_cast<uint32_t>(m_control->GetBoardId())), channel);
    return channelSetup != nullptr ? channelSetup->GetFullScale(UTlVar::Status::Coherent) : 0;
}

TRcTriggerCntrlStd::GainAndOffset
TRcTriggerCntrlStd::InternalGainAndOffset(const TRcInstrSetup& setup, const TRcTriggerSource& source,
                                          int32_t sourceIndex, const TRcCalibratorA* calibrator) const
{
    GainAndOffset values{StdDefaultGain, StdDefaultOffset};
    const TRcChanDesc* chanDesc = source.GetChanDesc();
    if (chanDesc == nullptr) {
        return values;
    }
    const MvFixedFS fullScale = ModuleFullScale(setup, sourceIndex);
    const TRcDescTrigA::TrgSlope slope = source.GetTrigSlope();
    if (m_combinedChannels) {
        if (calibrator != nullptr) {
            const TRcChannelSetup* channel = setup.GetSetupOfChannel_IntNb(
                DDrBoardId(static_cast<uint32_t>(m_control->GetBoardId())), sourceIndex);
            const int32_t input = channel != nullptr ? channel->GetMultiInput() : 0;
            const int32_t impedance = channel != nullptr ? channel->GetImpedance() : 0;
            const MvPath path = setup.GetLUVSetup().GetPath();
            values.gain = calibrator->GetCorrTrigGain(*chanDesc, input, impedance, path, fullScale, 0, 0);
            values.offset =
                calibrator->GetCorrTrigOffset(*chanDesc, input, impedance, path, fullScale, 0, 0, slope);
        }
        return values;
    }
    const TRcDescTrigA::TrgCouplAndImp coupling = source.GetOldCouplAndImp();
    const TRcCalIntTrigIndex index(0, source.GetCalImpIndex(), fullScale, 0, chanDesc->GetIntChanNbr(), 0,
                                   coupling);
    if (const TRcCalibratorTrigger* calibration = m_intTrigCal.Get(index); calibration != nullptr) {
        values.gain = calibration->GetGain();
        values.offset = calibration->GetOffset(slope, coupling, 0);
    }
    return values;
}

DDrSettlingTime TRcTriggerCntrlStd::CodeThresholdStd(HW_ListExec* list, const TRcInstrSetup& setup,
                                                     const TRcTriggerSetup&, const TRcTriggerSource* source,
                                                     int32_t sourceIndex, const TRcCalibratorA* calibrator)
{
    if (source == nullptr) {
        return DDrSettlingTime();
    }
    if (StdIsACCoupling(source->GetOldCouplAndImp())) {
        Write(list, m_threshold.get(), StdThresholdAC);
        return DDrSettlingTime();
    }
    if (sourceIndex == SourceTV) {
        Write(list, m_threshold.get(), StdThresholdTV);
        return DDrSettlingTime();
    }
    const double level = source->GetTrigLevel();
    double code = 0.0;
    if (sourceIndex == SourceExternal) {
        if (m_combinedChannels) {
            const double offset =
                calibrator != nullptr
                    ? calibrator->GetCorrTrigOffset(m_trigInDesc, 0, 0, 0, ModuleFullScale(setup, -1), 0, 0,
                                                    source->GetTrigSlope())
                    : StdDefaultOffset;
            code = level * StdExtCombinedGain + offset;
        } else {
            code = level * StdExtGain + StdDefaultOffset;
        }
    } else {
        const GainAndOffset values = InternalGainAndOffset(setup, *source, sourceIndex, calibrator);
        code = values.gain * level + values.offset;
    }
    const auto value = static_cast<uint32_t>(TRcRegisterCoding::TruncClip(code, 255)) << StdCodeShift;
    Write(list, m_threshold.get(), value);
    return DDrSettlingTime();
}

DDrSettlingTime TRcTriggerCntrlStd::CodeThresholdExtTrigSimplified_AdvTrig(
    HW_ListExec* list, const TRcInstrSetup& setup, const TRcTriggerSetup&, const TRcTriggerSource* source,
    int32_t sourceIndex, const TRcCalibratorA* calibrator)
{
    if (source == nullptr) {
        return DDrSettlingTime();
    }
    if (StdIsACCoupling(source->GetOldCouplAndImp()) || sourceIndex == SourceTV) {
        Write(list, m_threshold.get(), StdThreshold12Middle);
        return DDrSettlingTime();
    }
    const double level = source->GetTrigLevel();
    double code = 2048.0;
    if (sourceIndex == SourceExternal) {
        // A board without a range has no scale for the level.
        if (m_extTrigRange > 0) {
            code = 4096.0 / m_extTrigRange * level + 2048.0;
        }
    } else {
        const GainAndOffset values = InternalGainAndOffset(setup, *source, sourceIndex, calibrator);
        code = values.gain * level + values.offset;
    }
    const int32_t rounded = std::clamp(UTlFunc::RoundClip_f64Tos32(code), 0, 4095);
    Write(list, m_threshold.get(), static_cast<uint32_t>(rounded) << StdCodeShift);
    return DDrSettlingTime();
}

DDrSettlingTime TRcTriggerCntrlStd::CodeTVTrig(HW_ListExec* list, const TRcTriggerSetup& trigger,
                                               const TRcTriggerSource* source)
{
    if (m_tvTrigger == nullptr) {
        return DDrSettlingTime();
    }
    if (source == nullptr || trigger.GetTrigClass() != TRcTriggerSetup::ClassTV) {
        Write(list, m_tvTrigger.get(), 0);
        return DDrSettlingTime();
    }
    const auto standard = static_cast<uint32_t>(source->GetTVStd());
    const int32_t field = source->GetTVField();
    const int32_t line = source->GetTVLine();
    const uint32_t base = 0x80000000u | (standard & 7) << 27 | (static_cast<uint32_t>(field) & 1) << 30;
    const auto lineCode = [](int32_t value) { return (static_cast<uint32_t>(value) & 0x3FF) << 16; };
    constexpr uint32_t fieldBit = 0x40000000;
    uint32_t word = base;
    if (standard == 0 && field == 1) {
        static constexpr uint32_t first[] = {0x30000, 0x50000, 0x70000, 0x90000};
        if (line == 1) {
            word = (base | 0x01410000) & ~fieldBit;
        } else if (line >= 2 && line <= 5) {
            word = base | first[line - 2];
        } else if (line == 312 || line == 313) {
            word = base | (line == 312 ? 0x013E0000 : 0x01400000);
        } else {
            word = base | lineCode(line + 5);
        }
    } else if (standard == 0) {
        static constexpr uint32_t second[] = {0x20000, 0x40000, 0x60000, 0x80000};
        if (line >= 314 && line <= 317) {
            word = base | second[line - 314];
        } else if (line == 624 || line == 625) {
            word = base | (line == 624 ? 0x013D0000 : 0x013F0000);
        } else {
            word = base | lineCode(line - 308);
        }
    } else if (standard == 2 && field == 1) {
        static constexpr uint32_t vertical[] = {0x010A0000, 0x010C0000, 0x010E0000, 0x01100000};
        static constexpr uint32_t first[] = {0x30000, 0x50000, 0x70000, 0x90000, 0xB0000};
        if (line >= 1 && line <= 4) {
            word = (base | vertical[line - 1]) & ~fieldBit;
        } else if (line >= 5 && line <= 9) {
            word = base | first[line - 5];
        } else {
            word = base | lineCode(line + 3);
        }
    } else if (standard == 2) {
        static constexpr uint32_t vertical[] = {0x410C0000, 0x410E0000, 0x41100000};
        static constexpr uint32_t second[] = {0x20000, 0x40000, 0x60000, 0x80000, 0xA0000};
        if (line >= 1 && line <= 3) {
            word = base | vertical[line - 1];
        } else if (line >= 4 && line <= 8) {
            word = base | second[line - 4];
        } else {
            word = base | lineCode(line + 3);
        }
    }
    Write(list, m_tvTrigger.get(), word);
    return DDrSettlingTime();
}

DDrSettlingTime TRcTriggerCntrlStd::CodeKobHoldOff(HW_ListExec* list, const TRcTriggerSetup& trigger,
                                                   const TRcTbSetup* tb)
{
    if (m_holdOff == nullptr) {
        return DDrSettlingTime();
    }
    const uint32_t count = StdIsHoldOffClass(trigger) && tb != nullptr ? tb->GetTrigHoldByTimeCount() : 0;
    Write(list, m_holdOff.get(), count << 16);
    return DDrSettlingTime();
}

int32_t TRcTriggerCntrlStd::GetCPLDInfo(int32_t)
{
    return -1;
}

DDrStatus TRcTriggerCntrlStd::RetrieveCPLDValues()
{
    return DDrStatus();
}

HW_RegisterA* TRcTriggerCntrlStd::SetRawTrigLevel(int32_t level, int32_t)
{
    m_threshold->SetVal(static_cast<uint32_t>(std::clamp(level, 0, 255)) << StdCodeShift);
    return m_threshold.get();
}

// The internal trigger of a board of trigger type 1 is calibrated on single
// inputs, in the impedance class the input takes for the coupling asked for,
// the one its threshold is coded from.
DDrStatus TRcTriggerCntrlStd::TestCalParam(const TRcChanConf& conf, const MvCalParam& param,
                                           MvFixedFS fullScale, MvBandWidthLimit, int32_t, int32_t,
                                           int32_t comparators, int32_t couplAndImp, int32_t* outLong,
                                           double* outDouble)
{
    if (m_trigType != StdTrigTypeCalibrated || conf.intChan < 0) {
        return MORVANE_ERROR_SETUP_NOT_AVAILABLE;
    }
    const MvCalImpIndex impIndex = StdInternalImpIndex(m_intTrigCouplings, couplAndImp);
    const TRcCalIntTrigIndex index(0, impIndex, fullScale, conf.path, conf.intChan, comparators, couplAndImp);
    return m_intTrigCal.GetIntTrig(index)->TestCalParam(param, comparators, couplAndImp, outLong, outDouble);
}
