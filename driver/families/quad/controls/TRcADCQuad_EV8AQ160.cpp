#include "TRcADCQuad_EV8AQ160.h"

#include "HW_Control.h"
#include "HW_ListExec.h"
#include "HW_Reg32Bit.h"
#include "HW_Reg32BitRO.h"
#include "HW_RegInd32Bit.h"
#include "MvStatusCodes.h"
#include "TRcADCQuad_EV8AQ160ConfigA.h"
#include "TRcBoardConfA.h"
#include "TRcCalAdcMap.h"
#include "TRcCalDelayIndex.h"
#include "TRcCalDescA.h"
#include "TRcCalPartList.h"
#include "TRcCalTimers.h"
#include "TRcCalibratorDelay.h"
#include "TRcCalibratorOffsetRelAndGain.h"
#include "TRcChannelSetup.h"
#include "TRcInstrSetup.h"
#include "TRcLUVSetup.h"
#include "UTlFunc.h"

#include <cstdio>
#include <string>

namespace {

constexpr TRcCal::Id Ev8aq160DelayId = TRcCal::IdAdc_Delay;
constexpr int32_t Ev8aq160DefaultGain = 128;
constexpr int32_t Ev8aq160DefaultOffset = 80;
constexpr uint32_t Ev8aq160StartCal = 0xA8;
constexpr uint32_t Ev8aq160Settling = 10;
constexpr uint32_t Ev8aq160TestEnable = 1u << 12;

struct Ev8aq160Row
{
    const char* name;
    uint32_t offset;
    bool readOnly;
};

constexpr Ev8aq160Row Ev8aq160ChipRows[TRcADCQuad_EV8AQ160::NbrChipRegisters] = {
    {"Chip ID Register", 0x00, true},         {"Control Register", 0x04, false},
    {"Status Register", 0x08, true},          {"Software Reset Register", 0x10, false},
    {"Test Register", 0x14, false},           {"Sync Register", 0x18, false},
    {"Channel Select Register", 0x3C, false},
};

constexpr Ev8aq160Row Ev8aq160CoreRows[TRcADCQuad_EV8AQ160::NbrCoreRegisters] = {
    {"Cal Control Register", 0x40, false}, {"Cal Mailbox Register", 0x44, true},
    {"Status Register", 0x48, true},       {"Trimmer Register", 0x4C, false},
    {"Ext Offset Register", 0x20, false},  {"Offset Register", 0x24, true},
    {"Ext Gain Register", 0x28, false},    {"Gain Register", 0x2C, true},
    {"Ext Phase Register", 0x30, false},   {"Phase Register", 0x34, true},
    {"Ext INL 1 A Register", 0x60, false}, {"Ext INL 1 B Register", 0x64, false},
    {"Ext INL 1 C Register", 0x68, false}, {"Ext INL 2 A Register", 0x6C, false},
    {"Ext INL 2 B Register", 0x70, false}, {"Ext INL 2 C Register", 0x74, false},
};

void Ev8aq160Warn(DDrStatus& status)
{
    HW_KeepLargerCode(status, DDrStatus(MORVANE_WARN_NOT_CALIBRATED));
}

} // namespace

TRcADCQuad_EV8AQ160::ChannelRegs::~ChannelRegs() = default;

TRcADCQuad_EV8AQ160::TRcADCQuad_EV8AQ160(UTlAttrList& attrList, TRcCalTimers& timers,
                                         const TRcCalDescA& calDesc, const TRcDescBoardA& boardDesc,
                                         const char* name, uint32_t base, HW_Control* control,
                                         DDrPartList& parts, TRcCalPartList& calParts, int32_t value1,
                                         int32_t value2, int32_t value3, const TRcCalAdcMap& adcMap)
    : TRcPart(parts, "TRcADCQuad_EV8AQ160", value1, value2, value3, 30, 30, IdGeneric),
      m_delayMap(attrList, parts, Ev8aq160DelayId, *timers.Get(static_cast<TRcCalTimers::Timer>(0)), calDesc,
                 boardDesc),
      m_calDesc(calDesc), m_adcMap(adcMap)
{
    calParts.Add(&m_delayMap);
    CommonCtor(name, base, control);
}

TRcADCQuad_EV8AQ160::~TRcADCQuad_EV8AQ160() = default;

void TRcADCQuad_EV8AQ160::CommonCtor(const char* name, uint32_t base, HW_Control* control)
{
    for (int32_t reg = 0; reg < NbrChipRegisters; ++reg) {
        const Ev8aq160Row& row = Ev8aq160ChipRows[reg];
        const auto address = static_cast<int32_t>(base + row.offset);
        auto& slot = m_chip[static_cast<size_t>(reg)];
        if (row.readOnly) {
            slot = std::make_unique<HW_Reg32BitRO>(control, name, row.name, address);
        } else {
            slot = std::make_unique<HW_Reg32Bit>(control, name, row.name, address);
        }
    }
    HW_RegisterA* select = m_chip[ChannelSelect].get();
    for (int32_t core = 0; core < NbrCores; ++core) {
        char prefix[96];
        std::snprintf(prefix, sizeof prefix, "%s Ch %i", name, static_cast<int>(core));
        for (int32_t reg = 0; reg < NbrCoreRegisters; ++reg) {
            const Ev8aq160Row& row = Ev8aq160CoreRows[reg];
            m_cores[static_cast<size_t>(core)].registers[static_cast<size_t>(reg)] =
                std::make_unique<HW_RegInd32Bit>(control, select, static_cast<uint32_t>(core + 1), 0, prefix,
                                                 row.name,
                                                 row.readOnly ? MvAttrAccessReadOnly : MvAttrAccessReadWrite,
                                                 static_cast<int32_t>(base + row.offset));
        }
    }
}

DDrStatus TRcADCQuad_EV8AQ160::Power(HW_ListExec&, const PowerState&)
{
    return DDrStatus();
}

DDrStatus TRcADCQuad_EV8AQ160::Init(HW_ListExec&)
{
    return DDrStatus();
}

DDrStatus TRcADCQuad_EV8AQ160::Reset(HW_ListExec& list)
{
    Write(list, *m_chip[SoftwareReset], 1, "Software Reset");
    return DDrStatus();
}

DDrStatus TRcADCQuad_EV8AQ160::DeviceIO(DDrPartIO&)
{
    return DDrStatus();
}

DDrStatus TRcADCQuad_EV8AQ160::GetRegisters(std::list<HW_RegisterA*>& registers)
{
    for (const auto& reg : m_chip) {
        registers.push_back(reg.get());
    }
    for (const ChannelRegs& core : m_cores) {
        for (const auto& reg : core.registers) {
            registers.push_back(reg.get());
        }
    }
    return DDrStatus();
}

DDrStatus TRcADCQuad_EV8AQ160::ConfFull(HW_ListExec& list, const TRcInstrSetup& setup,
                                        const TRcBoardConfA& conf)
{
    DDrStatus status;
    if (m_config == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    const MvPath path = setup.GetLUVSetup().GetPath();
    const int32_t interleave = conf.GetInterleaveFactor();
    const double rate = conf.GetADCSampleRate();
    Write(list, *m_chip[Control], m_config->CodeCtrlReg(path, interleave));
    const TRcCalibratorDelay* delays = m_delayMap.Get(TRcCalDelayIndex(path, conf.GetDelayCase()));
    // A missing delay entry counts as empty: it warns the same way and
    // takes the set's default code, as an empty entry answers.
    if (!m_calDesc.GetSkipDelay() && (delays == nullptr || delays->IsEmpty()) && conf.GetDelayCase() != 0) {
        Ev8aq160Warn(status);
    }
    const int32_t defaultPhase = TRcCalibratorDelay::GetCalConstantsValue(m_calDesc.GetDelay()).defaultCode;
    for (int32_t core = 0; core < NbrCores; ++core) {
        const TRcChannelSetup* channel = m_config->GetChanSetupForAdc(core, path, interleave, setup);
        const TRcCalibratorOffsetRelAndGain* calibration =
            channel != nullptr
                ? m_adcMap.Get(TRcCalAdcIndex(
                      channel->GetMultiInput(), channel->GetCalImpIndex(), path, channel->GetBandWidthLimit(),
                      channel->GetFullScale(UTlVar::Status::Coherent), conf.GetDelayCase()))
                : nullptr;
        int32_t gain = Ev8aq160DefaultGain;
        int32_t offset = Ev8aq160DefaultOffset;
        if (calibration != nullptr) {
            gain = calibration->GetADCGain(core, rate);
            offset = calibration->GetADCRelativeOffset(core, rate);
        } else {
            Ev8aq160Warn(status);
        }
        const int32_t phase = delays != nullptr ? delays->GetCorrDelay(core, rate) : defaultPhase;
        Write(list, GetCoreRegister(core, ExtGain), UTlFunc::Clip_s32Tou8(gain));
        Write(list, GetCoreRegister(core, ExtOffset), UTlFunc::Clip_s32Tou8(offset));
        Write(list, GetCoreRegister(core, ExtPhase), UTlFunc::Clip_s32Tou8(phase));
        Write(list, GetCoreRegister(core, CalControl), Ev8aq160StartCal);
    }
    list.AddSettling(DDrSettlingTime(Ev8aq160Settling));
    return status;
}

DDrStatus TRcADCQuad_EV8AQ160::ConfReload(HW_ListExec&)
{
    return DDrStatus();
}

void TRcADCQuad_EV8AQ160::SetTestSignal(HW_ListExec& list, TestSignal signal)
{
    HW_RegisterA& control = *m_chip[Control];
    const uint32_t held = control.RequestedVal() & 0xFFFF;
    switch (signal) {
    case TestSignalRamp:
        Write(list, *m_chip[Test], 0, " -> Select Ramp Test Signal");
        Write(list, control, held | Ev8aq160TestEnable, " -> Enable Test Signal");
        break;
    case TestSignalFlashing:
        Write(list, *m_chip[Test], 1, " -> Select Flashing Test Signal");
        Write(list, control, held | Ev8aq160TestEnable, " -> Enable Test Signal");
        break;
    case TestSignalNone:
        Write(list, control, held & ~Ev8aq160TestEnable, " -> Disable Test Signal");
        break;
    default:
        break;
    }
}

DDrStatus TRcADCQuad_EV8AQ160::TestCurrentDelays(TRcCalibratorMeasuresA& measures,
                                                 const TRcChanDesc& chanDesc, MvPath path,
                                                 double sampInterval, int32_t n, double* out1, double* out2)
{
    return m_delayMap.TestCurrentDelays(measures, chanDesc, path, sampInterval, n, out1, out2);
}

DDrStatus TRcADCQuad_EV8AQ160::TestDelayCurve(TRcCalibratorMeasuresA& measures, const TRcChanDesc& chanDesc,
                                              MvPath path, int32_t relAdc, double sampInterval,
                                              int32_t nPoints, double codeStart, double codeEnd,
                                              double* codes, double* delays)
{
    return m_delayMap.TestDelayCurve(measures, chanDesc, path, relAdc, sampInterval, nPoints, codeStart,
                                     codeEnd, codes, delays);
}

DDrStatus TRcADCQuad_EV8AQ160::TestCalParam(const TRcChanConf& conf, const MvCalParam& param, int32_t adc,
                                            int32_t* value) const
{
    return m_delayMap.TestCalParam(conf, param, adc, value);
}
