#include "TRcExtTriggerCntrlJIB368.h"

#include "DDrBoardId.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcCalExtTrigIndex.h"
#include "TRcCalPartList.h"
#include "TRcCalibratorTrigger.h"
#include "TRcChannelSetup.h"
#include "TRcFCounterSetup.h"
#include "TRcInstrSetup.h"
#include "TRcRegisterCoding.h"
#include "TRcSupportSetup.h"
#include "TRcTbSetup.h"
#include "TRcTriggerSetup.h"
#include "TRcTriggerSource.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr uint32_t ExtCPLDWait = 30;
constexpr uint32_t ExtModeAlways = 0x10000000;
constexpr uint32_t ExtModeWindow = 0x03000000;
constexpr uint32_t ExtModeHFDiv4 = 0x02000000;
constexpr uint32_t ExtModeSpike = 0x42000000;
constexpr uint32_t ExtModeNegativePattern = 0x04000000;
constexpr uint32_t ExtPatternFirstInput = 0x80000000;
constexpr uint32_t ExtPatternSecondInput = 0x40000000;
constexpr uint32_t ExtAmpACBit = 0x02000000;
constexpr uint32_t ExtCalibrating = 0x01000000;
constexpr uint32_t ExtZeroOffset = 768;
constexpr uint32_t ExtSettling = 30000;
constexpr int32_t ExtAcqModeRepeat = 1;
constexpr int32_t ExtAcqModeFreqCounter = 6;
constexpr int32_t ExtMemoryUsageTrigIn = 4;

uint32_t ExtAmplifierWord(MvFixedFS fullScale, MvBandWidthLimit bwLimit,
                          TRcDescTrigA::TrgCouplAndImp coupling)
{
    uint32_t word = fullScale == 22 ? 0x10000 : fullScale == 24 ? 0x20000 : fullScale == 27 ? 0x40000 : 0;
    if (bwLimit == 2) {
        word |= 0x80000;
    } else if (bwLimit == 3) {
        word |= 0x100000;
    } else if (bwLimit == 1 || bwLimit == 4) {
        word |= 0x180000;
    }
    if (coupling == 1) {
        word |= ExtAmpACBit;
    } else if (coupling == 2) {
        word |= 0x01000000;
    }
    return word;
}

} // namespace

TRcExtTriggerCntrlJIB368::TRcExtTriggerCntrlJIB368(DDrPartList& partList, TRcCalPartList& calPartList,
                                                   TRcCalTimers& timers, TRcCalDescA& calDesc,
                                                   const TRcDescBoardA& boardDesc,
                                                   const TRcDescTrigA& trigDesc, const TRcChanDesc& trigIn,
                                                   const TRcChanDesc& trigIn2, HW_Control* control)
    : TRcTriggerCntrlA(partList, calPartList, boardDesc, trigIn, trigIn2, TRcPart::IdGeneric),
      TRcCal(IdTrigExt1_CalTrigger), m_calPartList(calPartList),
      m_extTrigCal(IdTrigExt1_CalTrigger, timers, calDesc, boardDesc), m_control(control),
      m_hasHoldOff((trigDesc.GetTrigClasses() & 0x4) != 0)
{
    auto writeOnly = [control](const char* name, int32_t address) {
        return std::make_unique<HW_Reg32BitWO>(control, name, address);
    };
    m_amplifier = writeOnly("Ext Trig Amplifier Control", 0xA20);
    m_levels = writeOnly("Ext Trig Trig Comparator Levels", 0xA24);
    m_mode = writeOnly("Ext Trig Trig Mode/Hysteresis", 0xA28);
    m_attenuation = std::make_unique<HW_Reg32BitRO>(control, "Ext Trig Attenuation Factors", 0xA2C);
    m_coupling = writeOnly("Ext Trig Coupling Control", 0xA2C);
    m_offsetDac = writeOnly("Ext Trig Cal/Offset DAC", 0xA30);
    m_inputSetting = writeOnly("External Input Setting", 0xA00);
    if (m_hasHoldOff) {
        m_holdOffCount1 = writeOnly("HoldOff Count1 (MSbits)", 0x350);
        m_holdOffCount2 = writeOnly("HoldOff Count2 (Center)", 0x354);
        m_holdOffCount3 = writeOnly("HoldOff Count3 (LSbits)", 0x358);
    }
    m_usage = writeOnly("Trigger Usage", 0xA08);
    m_interruptStatus = std::make_unique<HW_Reg32BitRO>(control, "Ext Trig Interrupt Status Register", 0xA3C);
    m_interruptEnable = writeOnly("Ext Trig Interrupt Enable Register", 0xA3C);
    // Listed last: no destructor runs for a controller whose making throws
    // (runs out of memory), and the list would keep pointing at a part that
    // is gone.
    m_calPartList.Add(this);
}

// The list must not keep a part that is gone; an entry of this identity
// that another part holds stays.
TRcExtTriggerCntrlJIB368::~TRcExtTriggerCntrlJIB368()
{
    if (m_calPartList.Get(id) == this) {
        m_calPartList.Remove(this);
    }
}

void TRcExtTriggerCntrlJIB368::AddToLoadLists(HW_Control* control)
{
    m_loadListsAdded = true;
    for (HW_Reg32BitWO* reg : {m_amplifier.get(), m_levels.get(), m_mode.get(), m_coupling.get(),
                               m_offsetDac.get(), m_inputSetting.get(), m_usage.get(), m_holdOffCount1.get(),
                               m_holdOffCount2.get(), m_holdOffCount3.get()}) {
        if (reg != nullptr) {
            control->AddToList(reg, "FullSetup");
        }
    }
    control->AddToList(m_levels.get(), "TrigLevel");
}

uint32_t TRcExtTriggerCntrlJIB368::TriggerUsage(const TRcInstrSetup& setup) const
{
    const TRcAcqSetup& acq = setup.GetAcqSetup();
    const TRcTriggerSetup& trigger = setup.GetTrigSetup();
    const int32_t mode = acq.GetAcqMode(UTlVar::Status::Coherent);
    const TRcTbSetup* tb = setup.GetTbSetup();
    if (acq.GetStartOnTrig(UTlVar::Status::Coherent)) {
        TRcTriggerSource* current = nullptr;
        trigger.GetCurrentTrigSrc(nullptr, &current);
        return current != nullptr && current->GetTrigSlope() == 1 ? 0x20000 : 0x10000;
    }
    if (tb != nullptr && tb->GetMemUsage(UTlVar::Status::Coherent) == ExtMemoryUsageTrigIn) {
        return mode == ExtAcqModeRepeat ? 0x40000 : 0x10000;
    }
    if (mode == ExtAcqModeRepeat) {
        return 0x40000;
    }
    if (mode == ExtAcqModeFreqCounter && setup.GetFCounterSetup() != nullptr) {
        switch (setup.GetFCounterSetup()->GetMeasureType()) {
        case 0:
        case 1:
            return 0x2000000;
        case 2:
            return 0x3000000;
        case 3:
            return 0x7000000;
        default:
            return 0;
        }
    }
    if (m_hasHoldOff && trigger.GetTrigClass() == TRcTriggerSetup::ClassHoldOff) {
        return 0x1000000;
    }
    return 0;
}

DDrSettlingTime TRcExtTriggerCntrlJIB368::ConfigureForNewSetup(HW_ListExec* list, const TRcInstrSetup& setup,
                                                               const TRcCalibratorA*, const TRcBoardConfA&)
{
    const DDrBoardId module(static_cast<uint32_t>(m_control->GetBoardId()));
    const TRcChannelSetup* input = setup.GetSetupOfChannel_IntNb(module, -1);
    const TRcTriggerSetup& trigger = setup.GetTrigSetup();
    const TRcTriggerSource* source = trigger.GetSource(module, -1);
    const uint32_t pattern = trigger.GetTrigSourcePattern();
    const MvFixedFS fullScale = input != nullptr ? input->GetFullScale(UTlVar::Status::Coherent) : 0;
    const TRcDescTrigA::TrgCouplAndImp coupling = source != nullptr ? source->GetOldCouplAndImp() : 0;
    const TRcDescTrigA::TrgSlope slope = source != nullptr ? source->GetTrigSlope() : 0;
    const uint32_t amplifier =
        ExtAmplifierWord(fullScale, input != nullptr ? input->GetBandWidthLimit() : 0, coupling);
    Write(list, m_amplifier.get(), amplifier);

    const int32_t hysteresis = source != nullptr ? source->GetTrigHysteresis() : 0;
    uint32_t mode = (static_cast<uint32_t>(hysteresis) & 0xFF) << 16 | ExtModeAlways;
    double levelA = source != nullptr ? source->GetTrigLevel() : 0.0;
    double levelB = source != nullptr ? source->GetTrigLevel2() : 0.0;
    if (slope == 2 || slope == 3) {
        mode |= ExtModeWindow;
        if (levelB > levelA) {
            std::swap(levelA, levelB);
        }
    } else if (slope == 4) {
        mode |= ExtModeHFDiv4;
    } else if (slope == 5) {
        mode |= ExtModeSpike;
    }
    if ((pattern & ExtPatternFirstInput) != 0) {
        mode |= ExtModeNegativePattern;
    }
    Write(list, m_mode.get(), mode);

    // Comparator 1 takes its origin from the comparator-0 calibration.
    const TRcCalibratorTrigger* first = m_extTrigCal.GetExtTrig(TRcCalExtTrigIndex(fullScale, 0, coupling));
    const TRcCalibratorTrigger* second = m_extTrigCal.GetExtTrig(TRcCalExtTrigIndex(fullScale, 1, coupling));
    const int32_t code0 = TRcRegisterCoding::TruncClip(
        first->GetOffset(slope, coupling, 0) + levelA * first->GetGain() / 1000, 255);
    const int32_t code1 = TRcRegisterCoding::TruncClip(
        first->GetOffset(slope, coupling, 1) + levelB * second->GetGain() / 1000, 255);
    Write(list, m_levels.get(), static_cast<uint32_t>(code1) << 24 | static_cast<uint32_t>(code0) << 16);

    Write(list, m_coupling.get(), input != nullptr && input->IsCalibrating() ? ExtCalibrating : 0);
    const double offset = input != nullptr ? input->GetOffset() : 0.0;
    auto dac = static_cast<uint32_t>(TRcRegisterCoding::TruncClip(std::trunc((2.5 - offset) * 256 / 5), 255));
    if (std::fabs(offset) < 1e-9) {
        dac += ExtZeroOffset;
    }
    Write(list, m_offsetDac.get(), dac << 20);

    const TRcSupportSetup* support = setup.GetSupportSetup(module);
    Write(list, m_inputSetting.get(),
          ((pattern & ExtPatternSecondInput) != 0 ? 0x400000u : 0u) |
              (support != nullptr && support->GetTrigOutResync() ? 0x200000u : 0u));
    if (m_hasHoldOff) {
        const TRcTbSetup* tb = setup.GetTbSetup();
        const uint32_t count = trigger.GetTrigClass() == TRcTriggerSetup::ClassHoldOff && tb != nullptr
                                   ? tb->GetTrigHoldByTimeCount()
                                   : 0;
        Write(list, m_holdOffCount3.get(), count << 16);
        Write(list, m_holdOffCount2.get(), count & 0xFFFF0000);
        Write(list, m_holdOffCount1.get(), 0);
    }
    Write(list, m_usage.get(), TriggerUsage(setup));
    // After a failed list the word loaded may never have switched the relay.
    const bool switches = ((amplifier ^ m_amplifier->GetLoadedVal()) & ExtAmpACBit) != 0 ||
                          (m_amplifierCoded && !m_amplifier->HasKnownState());
    m_amplifierCoded = true;
    const DDrSettlingTime settling(switches ? ExtSettling : 0);
    if (list != nullptr) {
        list->AddSettling(settling);
    }
    return settling;
}

bool TRcExtTriggerCntrlJIB368::ReadCPLDReg(HW_RegisterA& reg, uint32_t* value)
{
    m_control->XListAdd(reg, HW_Control::ReadDev, 1);
    m_control->XListAdd(reg, HW_Control::Wait1us, ExtCPLDWait);
    m_control->XListAdd(reg, HW_Control::ReadDev, 1);
    m_control->XListAdd(reg, HW_Control::Wait1us, ExtCPLDWait);
    uint32_t readings[2] = {};
    const int32_t read = m_control->XListExe(readings, true);
    *value = readings[1];
    return read >= 2 && m_control->XListStatus().GetSeverity() <= 1;
}

uint32_t TRcExtTriggerCntrlJIB368::GetCPLDReg(HW_RegisterA* reg)
{
    uint32_t value = 0;
    if (reg != nullptr) {
        ReadCPLDReg(*reg, &value);
    }
    return value;
}

int32_t TRcExtTriggerCntrlJIB368::GetCPLDInfo(int32_t item)
{
    HW_RegisterA* reg = item == 0 || item == 1   ? static_cast<HW_RegisterA*>(m_interruptStatus.get())
                        : item == 4 || item == 5 ? static_cast<HW_RegisterA*>(m_attenuation.get())
                                                 : nullptr;
    uint32_t value = 0;
    if (reg == nullptr || !ReadCPLDReg(*reg, &value)) {
        return -1;
    }
    if (item == 1) {
        return static_cast<int32_t>((value >> 24) & 0x1F);
    }
    return static_cast<int32_t>((value >> (item == 5 ? 24 : 16)) & 0xFF);
}

DDrStatus TRcExtTriggerCntrlJIB368::RetrieveCPLDValues()
{
    HW_ListExec list("RetrieveTriggerCPLDValues");
    for (int32_t read = 0; read < 2; ++read) {
        ::Read(list, *m_interruptStatus, nullptr);
        ::Wait1us(list, ExtCPLDWait);
    }
    return list.Execute(m_control->GetDevice());
}

HW_RegisterA* TRcExtTriggerCntrlJIB368::SetRawTrigLevel(int32_t level, int32_t comparator)
{
    const auto code = static_cast<uint32_t>(std::clamp(level, 0, 255));
    if (comparator == 0) {
        m_levels->SetVal(code << 16);
    } else if (comparator == 1) {
        m_levels->SetVal(code << 24 | 0xFF0000);
    }
    return m_levels.get();
}

bool TRcExtTriggerCntrlJIB368::IsFSAccepted(const MvFixedFS& fullScale)
{
    return fullScale >= 0 && fullScale <= 27 && ((0x09500000u >> fullScale) & 1) != 0;
}

DDrStatus TRcExtTriggerCntrlJIB368::TestCalParam(const TRcChanConf&, const MvCalParam& param,
                                                 MvFixedFS fullScale, MvBandWidthLimit, int32_t, int32_t,
                                                 int32_t comparators, int32_t couplAndImp, int32_t* outLong,
                                                 double* outDouble)
{
    if (!IsFSAccepted(fullScale)) {
        return MORVANE_ERROR_SETUP_NOT_AVAILABLE;
    }
    return m_extTrigCal.GetExtTrig(TRcCalExtTrigIndex(fullScale, comparators, couplAndImp))
        ->TestCalParam(param, comparators, couplAndImp, outLong, outDouble);
}

TRcCalStatus TRcExtTriggerCntrlJIB368::Calibrate(const TRcCalFlags& flags, const TRcCalSeqSetup& setup,
                                                 TRcCalibratorMeasuresA& measures, UTlLogFile& logFile,
                                                 int32_t stepIndex, double temperature,
                                                 DDrCalProgress& progress)
{
    return m_extTrigCal.Calibrate(flags, setup, measures, logFile, stepIndex, temperature, progress);
}

void TRcExtTriggerCntrlJIB368::CalClear(TRcCalibratorMeasuresA& measures, const TRcCalFlags& flags,
                                        const TRcCalSeqSetup& setup)
{
    m_extTrigCal.CalClear(measures, flags, setup);
}

void TRcExtTriggerCntrlJIB368::CalCsvOutput(const TRcLUVSetup& setup, UTlLogFile& logFile)
{
    m_extTrigCal.CalCsvOutput(setup, logFile);
}

DDrStatus TRcExtTriggerCntrlJIB368::CalSaveTo(TRcCalBinFileBufferOut& buffer) const
{
    return m_extTrigCal.CalSaveTo(buffer);
}

DDrStatus TRcExtTriggerCntrlJIB368::CalLoadFrom(TRcCalBinFileBufferIn& buffer)
{
    return m_extTrigCal.CalLoadFrom(buffer);
}
