#include "TRcTimebaseCntrlStd.h"

#include "DDrBoardId.h"
#include "HW_Control.h"
#include "HW_Reg32BitWO.h"
#include "MvCalControls.h"
#include "TRcAcqSetup.h"
#include "TRcAveragerSetupHQxxx.h"
#include "TRcBoardConfDiscreteTB.h"
#include "TRcCalDescKX823A.h"
#include "TRcCalPartList.h"
#include "TRcCalResyncIndex.h"
#include "TRcCalTimers.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcChanConf.h"
#include "TRcDesc.h"
#include "TRcInstrSetup.h"
#include "TRcLUVSetup.h"
#include "TRcTbSetupDiscrete.h"
#include "TRcTriggerSetup.h"
#include "TRcZkbusSetup.h"
#include "UTlLogFile.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr int32_t TbStdControlIOVariant = 518;
constexpr uint32_t TbStdBit16 = 1U << 16;
constexpr uint32_t TbStdBit17 = 1U << 17;
constexpr uint32_t TbStdBit18 = 1U << 18;
constexpr uint32_t TbStdBit19 = 1U << 19;
constexpr uint32_t TbStdBit23 = 1U << 23;
constexpr uint32_t TbStdBit24 = 1U << 24;
constexpr uint32_t TbStdBit26 = 1U << 26;
constexpr uint32_t TbStdBit27 = 1U << 27;
constexpr uint32_t TbStdBit28 = 1U << 28;
constexpr uint32_t TbStdBit29 = 1U << 29;
// Register A: the trigger slope field and the VCO field.
constexpr int32_t TbStdSlopeShift = 25;
constexpr uint32_t TbStdSlopeMask = 3U << TbStdSlopeShift;
// Register B: the clock chip's fixed bits and its output-mode byte.
constexpr uint32_t TbStdFixedBits = 7U << 20;
constexpr int32_t TbStdOutputShift = 24;
// Main Control Register 4: the clock bits whose change asks settling.
constexpr uint32_t TbStdMc4SettlingBits = TbStdBit17 | TbStdBit18 | TbStdBit26;
constexpr uint32_t TbStdASettlingBits = 0xFFU << 16;
constexpr uint32_t TbStdBSettlingBits = TbStdBit16 | TbStdBit18 | TbStdBit19 | TbStdBit23;
constexpr uint32_t TbStdClockSettling = 5000;
constexpr uint32_t TbStdVcoSettling = 1000;
constexpr int32_t TbStdZkbusClkMaster = 1;
constexpr int32_t TbStdZkbusTrigMaster = 2;
constexpr int32_t TbStdTrigClassTV = 1;
constexpr int32_t TbStdTrigResyncOff = 2;
constexpr uint32_t TbStdNotOnBus = 0x800000;
constexpr uint32_t TbStdKobDelayStep = 75;
constexpr uint32_t TbStdDelayStep = 20;
constexpr uint32_t TbStdDelayMask = 0x7F0000;
constexpr int32_t TbStdThresholdShift = 20;
constexpr double TbStdMaxThresholdCode = 255.0;
constexpr MvSampRate TbStdLowestResyncRate = 101;
constexpr MvSampRate TbStdResyncRateVco = 103;
constexpr MvSampRate TbStdResyncRate = 102;
constexpr double TbStdLuvTrigDelayNs = 3.4;
constexpr double TbStdTrigDelayNs = 3.8;

bool IsAveragingMode(int32_t mode)
{
    return mode == 2 || mode == 3 || mode == 4 || mode == 5 || mode == 7;
}

// Bits 18 to 23 of chip register A by the configuration's VCO setting.
uint32_t VcoBits(int32_t vcoFrequency)
{
    switch (vcoFrequency) {
    case 0:
        return 0x23U << 18;
    case 2:
        return 0x11U << 18;
    default:
        return 0;
    }
}

int32_t VcoFrequencyOf(const TRcBoardConfA& conf)
{
    const auto* discrete = dynamic_cast<const TRcBoardConfDiscreteTB*>(&conf);
    return discrete != nullptr ? discrete->GetVcoFrequency() : -1;
}

} // namespace

TRcTimebaseCntrlStd::TRcTimebaseCntrlStd(UTlAttrList& attrList, DDrPartList&, TRcCalPartList& calParts,
                                         TRcCalTimers& timers, const TRcCalDescKX823A& calDesc,
                                         const TRcDesc& desc, HW_Control* control, const UTlIniFile& ini,
                                         bool isMaster)
    : TRcTimebaseCntrlA(desc, control, ini), TRcCal(IdFEN863_BaseBoard_CalTDC),
      m_calTdc(timers.Get(TRcCalTimers::TimerTDC), attrList,
               DDrBoardId(static_cast<uint32_t>(control->GetBoardId())), calDesc.GetTDC()),
      m_resyncMap(attrList, IdFEN863_BaseBoard_CalResync, *timers.Get(TRcCalTimers::TimerTDCResynch),
                  calDesc.GetTDCResynch(), desc, m_calTdc, isMaster),
      m_desc(desc),
      m_controlIOVariant(desc.GetControlIOs() == TbStdControlIOVariant && desc.GetTriggerType() == 1),
      m_extClockLevel(std::make_unique<HW_Reg32BitWO>(control, "External Clock Level",
                                                      desc.GetTriggerType() == 1 || desc.GetTriggerType() == 3
                                                          ? ExtClockLevelAddress
                                                          : ExtClockLevelAltAddress)),
      m_zkbusClockDelay(
          std::make_unique<HW_Reg32BitWO>(control, "ZKBus Clock Delay", ZkbusClockDelayAddress)),
      m_fen363A(std::make_unique<HW_Reg32BitWO>(control, "FEN363 Register A", Fen363RegisterAAddress)),
      m_fen363B(std::make_unique<HW_Reg32BitWO>(control, "FEN363 Register B", Fen363RegisterBAddress))
{
    calParts.Add(this);
    calParts.Add(&m_resyncMap);
}

TRcTimebaseCntrlStd::~TRcTimebaseCntrlStd() = default;

void TRcTimebaseCntrlStd::AddToLoadLists(HW_Control* control)
{
    control->AddToList(m_extClockLevel.get(), "FullSetup");
    control->AddToList(m_zkbusClockDelay.get(), "FullSetup");
    control->AddToList(m_fen363A.get(), "FullSetup");
    control->AddToList(m_fen363B.get(), "FullSetup");
    TRcTimebaseCntrlA::AddToLoadLists(control);
}

uint32_t TRcTimebaseCntrlStd::CodeThreshold(const TRcInstrSetup& setup) const
{
    const TRcTbSetup* tb = setup.GetTbSetup();
    const double volts = tb != nullptr ? tb->GetExtClkThreshold(UTlVar::Status::Coherent) : 0.0;
    double slope = 0.02525;
    double origin = 135.4;
    if (m_desc.GetExtCkViaVCO()) {
        slope = 0.042667;
        origin = 128.0;
    } else if (m_controlIOVariant) {
        slope = -0.03672;
        origin = 129.6;
    }
    const double code = std::clamp(std::trunc(volts * 1000.0 * slope + origin), 0.0, TbStdMaxThresholdCode);
    return static_cast<uint32_t>(code) << TbStdThresholdShift;
}

uint32_t TRcTimebaseCntrlStd::CodeZkbusDelay(const TRcInstrSetup& setup) const
{
    const TRcZkbusSetup* zkbus =
        setup.GetZkbusSetup(DDrBoardId(static_cast<uint32_t>(m_control->GetBoardId())));
    if (zkbus == nullptr || !zkbus->IsAnZKBUS()) {
        return TbStdNotOnBus;
    }
    const auto slots = static_cast<uint32_t>(zkbus->GetZKBus2CkDelay());
    return m_desc.GetKobRegistersPresent() ? slots * TbStdKobDelayStep << 16
                                           : (slots * TbStdDelayStep << 16) & TbStdDelayMask;
}

bool TRcTimebaseCntrlStd::ResyncInverts(const TRcInstrSetup& setup, const TRcBoardConfA& conf)
{
    const auto* discrete = dynamic_cast<const TRcTbSetupDiscrete*>(setup.GetTbSetup());
    if (discrete == nullptr) {
        return false;
    }
    MvSampRate rate = discrete->GetSampRate(UTlVar::Status::Coherent);
    if (rate <= TbStdLowestResyncRate) {
        rate = VcoFrequencyOf(conf) != 0 ? TbStdResyncRateVco : TbStdResyncRate;
    }
    const TRcCalResyncIndex index(setup.GetLUVSetup().GetPath(), conf.GetDelayCase());
    return m_resyncMap.GetInvert(index, 1.0 / TRcTbSetupDiscrete::ConvertSRateToTime(rate));
}

uint32_t TRcTimebaseCntrlStd::CodeRegisterA(const TRcInstrSetup& setup, const TRcBoardConfA& conf)
{
    const TRcTbSetup* tb = setup.GetTbSetup();
    const MvCkState clock = tb != nullptr ? tb->GetClockState(UTlVar::Status::Coherent) : MvCkInternal;
    const TRcZkbusSetup* zkbus =
        setup.GetZkbusSetup(DDrBoardId(static_cast<uint32_t>(m_control->GetBoardId())));
    const TRcTriggerSetup& trigger = setup.GetTrigSetup();
    uint32_t word = 0;
    if (clock != MvCkInternal && !(clock == MvCkExtContinuous && m_desc.GetExtCkViaVCO())) {
        word |= TbStdBit17;
    }
    word |= VcoBits(VcoFrequencyOf(conf));
    const bool clockMaster = zkbus != nullptr && zkbus->GetZKBusClock() == TbStdZkbusClkMaster &&
                             zkbus->GetZKBusTrigger() != TbStdZkbusTrigMaster;
    if (clockMaster) {
        word |= TbStdBit24;
    }
    uint32_t slope = 0;
    const int32_t trigSlope = trigger.GetTrigSlope();
    if (!clockMaster && (trigSlope == 1 || trigSlope == 3) && trigger.GetTrigClass() != TbStdTrigClassTV) {
        slope = 1;
    }
    if (conf.HasCalFlag(MvCalTrigOnFADC2)) {
        slope = 3;
    }
    if (setup.GetAcqSetup().GetStartOnTrig(UTlVar::Status::Coherent)) {
        slope = 3;
        word |= TbStdBit27;
    }
    word |= slope << TbStdSlopeShift;
    if (conf.HasCalFlag(MvCalSyncOverride)) {
        word |= conf.HasCalFlag(MvCalDelaySelectOn) ? TbStdBit27 : 0;
        word |= conf.HasCalFlag(MvCalResyncTDCOn) ? TbStdBit28 : 0;
        word |= conf.HasCalFlag(MvCalInvertTDCResync) ? TbStdBit29 : 0;
    } else if (m_desc.GetExternalTDC()) {
        word |= TbStdBit28;
        if (ResyncInverts(setup, conf)) {
            word |= TbStdBit29;
        }
    }
    return word;
}

uint32_t TRcTimebaseCntrlStd::CodeRegisterB(const TRcInstrSetup& setup, const TRcBoardConfA& conf) const
{
    const TRcTbSetup* tb = setup.GetTbSetup();
    const MvCkState clock = tb != nullptr ? tb->GetClockState(UTlVar::Status::Coherent) : MvCkInternal;
    const TRcZkbusSetup* zkbus =
        setup.GetZkbusSetup(DDrBoardId(static_cast<uint32_t>(m_control->GetBoardId())));
    const bool extCkViaVco = m_desc.GetExtCkViaVCO();
    const bool synched = m_desc.GetTimeStampSynched();
    const int32_t vcoDiv4 = conf.GetVco_div4();
    uint32_t word = TbStdFixedBits;
    if (!m_desc.GetExternalVCO() && !(clock == MvCkExtContinuous && extCkViaVco)) {
        word |= TbStdBit16;
    }
    if ((vcoDiv4 & 1) != 0) {
        word |= TbStdBit17;
    }
    if (zkbus != nullptr && zkbus->GetZKBusClock() == TbStdZkbusClkMaster) {
        word |= TbStdBit18 | TbStdBit19;
    } else if (zkbus != nullptr && zkbus->IsAClockSlave()) {
        word |= TbStdBit18;
    }
    if (IsAveragingMode(setup.GetAcqSetup().GetAcqMode(UTlVar::Status::Coherent))) {
        int32_t resync = TbStdTrigResyncOff;
        if (const TRcAveragerSetupHQxxx* averager = setup.GetSetupOfAveragerHQxxx(); averager != nullptr) {
            averager->GetAttribute(0, "TrigResync", &resync, UTlVar::Status::Coherent);
        }
        if (resync != TbStdTrigResyncOff) {
            word |= TbStdBit18 | TbStdBit19;
        }
    }
    if ((clock == MvCkExtContinuous && !extCkViaVco) || clock == MvCkExtStartStop) {
        word |= TbStdBit23;
    }
    uint32_t output = 0;
    switch (conf.GetFenOutputMode()) {
    case 0:
        if (vcoDiv4 == 1) {
            if (!synched) {
                output = 0xF0;
            }
            if (conf.HasCalFlag(MvCalInvertClk0OutforCalTDC)) {
                output ^= TbStdBit28 >> TbStdOutputShift;
            }
        }
        if (conf.GetNbrTORsPerADC() > 1 && !conf.HasCalFlag(MvCalInvertClk0OutforCalTDC)) {
            output &= ~(TbStdBit28 >> TbStdOutputShift);
        }
        break;
    case 1:
        output = vcoDiv4 == 1 && !synched ? 0xA0 : 0x50;
        break;
    case 2:
        output = 0x30;
        break;
    case 3:
        output = 0x35;
        break;
    default:
        break;
    }
    return word | output << TbStdOutputShift;
}

DDrSettlingTime TRcTimebaseCntrlStd::ConfigureForNewSetup(HW_ListExec*, const TRcInstrSetup& setup,
                                                          const TRcBoardConfA& conf, const TRcCalibratorA*,
                                                          RequiredOperation* required)
{
    DDrSettlingTime settling = GetMinimalSettlingTime();
    Write(nullptr, m_extClockLevel.get(), CodeThreshold(setup));
    CodeMainControl1(nullptr, setup, conf);
    settling |= CodeMainControl4(nullptr, setup, conf, m_calTdc.GetTDCRangeToUse(conf.GetADCSampleRate()));
    Write(nullptr, m_zkbusClockDelay.get(), CodeZkbusDelay(setup));
    const uint32_t wordA = CodeRegisterA(setup, conf);
    const uint32_t wordB = CodeRegisterB(setup, conf);
    Write(nullptr, m_fen363A.get(), wordA);
    Write(nullptr, m_fen363B.get(), wordB);
    if (((m_mainControl4->RequestedVal() ^ m_mainControl4->GetLoadedVal()) & TbStdMc4SettlingBits) != 0) {
        settling |= TbStdClockSettling;
    }
    if (((wordA ^ m_fen363A->GetLoadedVal()) & TbStdASettlingBits) != 0) {
        settling |= TbStdVcoSettling;
    }
    if (((wordB ^ m_fen363B->GetLoadedVal()) & TbStdBSettlingBits) != 0) {
        settling |= TbStdClockSettling;
    }
    if (required != nullptr) {
        *required = RequiresFullLoad;
    }
    return settling;
}

DDrStatus TRcTimebaseCntrlStd::ForceTriggerHWLike(const HWTrigType&)
{
    const uint32_t loaded = m_fen363A->GetLoadedVal();
    uint32_t pulse = loaded;
    switch ((loaded & TbStdSlopeMask) >> TbStdSlopeShift) {
    case 0:
        pulse = loaded | 1U << TbStdSlopeShift;
        break;
    case 1:
        pulse = loaded & ~TbStdSlopeMask;
        break;
    default:
        break;
    }
    m_control->XListClr();
    m_control->XListAdd(*m_fen363A, HW_Control::WriteDev, pulse);
    m_control->XListAdd(*m_fen363A, HW_Control::WriteDev, loaded);
    m_control->XListExe(nullptr, true);
    return m_control->XListStatus();
}

double TRcTimebaseCntrlStd::GetBaseTrigDelayOnZKBus()
{
    return m_desc.GetHasLUV361() ? TbStdLuvTrigDelayNs : TbStdTrigDelayNs;
}

int32_t TRcTimebaseCntrlStd::GetFENCtrl(int32_t index)
{
    switch (index) {
    case 0:
        return static_cast<int32_t>(m_fen363A->RequestedVal());
    case 1:
        return static_cast<int32_t>(m_fen363B->RequestedVal());
    default:
        return 0;
    }
}

double TRcTimebaseCntrlStd::GetTDCTimePerBin(double rate) const
{
    return m_calTdc.GetTimePerBin(rate);
}

TRcCalStatus TRcTimebaseCntrlStd::Calibrate(const TRcCalFlags& flags, const TRcCalSeqSetup&,
                                            TRcCalibratorMeasuresA& measures, UTlLogFile& logFile, int32_t,
                                            double, DDrCalProgress&)
{
    TRcCalStatus status(TRcCalStatus::CalSucceed);
    const TRcChanDesc* channel = measures.GetChanDesc_Index(0);
    if (channel == nullptr) {
        return TRcCalStatus(TRcCalStatus::CalCannotReadChannel);
    }
    const TRcChanConf conf = measures.GetChanConfCal(*channel);
    const bool invert = m_resyncMap.GetInvert(TRcCalResyncIndex(conf.path, conf.delayCase), conf.sampleRate);
    m_calTdc.Calibrate(&measures, logFile, flags, *channel, invert, status);
    return status;
}

void TRcTimebaseCntrlStd::CalClear(TRcCalibratorMeasuresA&, const TRcCalFlags&, const TRcCalSeqSetup&)
{
    m_calTdc.Clear();
}

void TRcTimebaseCntrlStd::CalCsvOutput(const TRcLUVSetup&, UTlLogFile& logFile)
{
    std::string line;
    m_calTdc.GetCSVInfo(",,,,,,", line);
    logFile.Append(line.c_str());
}

DDrStatus TRcTimebaseCntrlStd::CalSaveTo(TRcCalBinFileBufferOut& buffer) const
{
    return m_calTdc.CalSaveTo(buffer);
}

DDrStatus TRcTimebaseCntrlStd::CalLoadFrom(TRcCalBinFileBufferIn& buffer)
{
    m_calTdc.Clear();
    return m_calTdc.CalLoadFrom(buffer);
}
