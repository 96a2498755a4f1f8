#include "TRcBoardKX823.h"

#include "DDrCalProgress.h"
#include "DDrDevice.h"
#include "DDrIOInterface.h"
#include "DDrLog.h"
#include "DDrLogicDevEEPROM_SPI_KX826.h"
#include "DDrLogicDevFPGAWithDDr.h"
#include "DDrLogicDevId.h"
#include "DDrSettlingTime.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "HW_Reg32Bit.h"
#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcBoardConfA.h"
#include "TRcBoardDelay.h"
#include "TRcBoardReadPCI.h"
#include "TRcCalAdcMap.h"
#include "TRcCalAutoRule.h"
#include "TRcCalDelayMap.h"
#include "TRcCalFlags.h"
#include "TRcCalIbiasMap.h"
#include "TRcCalPartList.h"
#include "TRcCalStatus.h"
#include "TRcCalTimers.h"
#include "TRcCalibratorLikeKX823A.h"
#include "TRcCalibratorMeasuresChar.h"
#include "TRcCalibratorRun.h"
#include "TRcCalibratorSampEffDtCycle.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcChannelCntrl1MOhmCompact.h"
#include "TRcChannelCntrlDualJIB368.h"
#include "TRcChannelCntrlJIB368.h"
#include "TRcChannelCntrlStd.h"
#include "TRcChannelSetup.h"
#include "TRcDesc.h"
#include "TRcDigitizerCntrlDual1GsADC.h"
#include "TRcDigitizerCntrlLikeHZ896.h"
#include "TRcDigitizerCntrlLikeHZ896DDrMemory.h"
#include "TRcDigitizerCntrlStd.h"
#include "TRcExtTriggerCntrlJIB368.h"
#include "TRcFCounterCntrlStd.h"
#include "TRcInstr.h"
#include "TRcInstrSetup.h"
#include "TRcIoRocket.h"
#include "TRcLUVCntrl.h"
#include "TRcLUVSetup.h"
#include "TRcSupportCntrl.h"
#include "TRcTbSetup.h"
#include "TRcTimebaseCntrlStd.h"
#include "TRcTriggerCntrlStd.h"
#include "UTlLogFile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace {

constexpr TRcDescBoardA::Tbase Kx823TimebaseStd = 1;
constexpr TRcDescBoardA::Tbase Kx823TimebaseStd4 = 4;
constexpr int32_t Kx823FrontEndJib368 = 2;
constexpr int32_t Kx823FrontEndJib368B = 7;
constexpr int32_t Kx823FrontEnd1MOhmCompact = 8;
constexpr int32_t Kx823FrontEndStd = 10000;
constexpr int32_t Kx823DigitizerDual1Gs = 4;
constexpr int32_t Kx823DigitizerHZ896 = 6;
constexpr int32_t Kx823TriggerStdWithChannels = 1;
constexpr int32_t Kx823TriggerJib368 = 2;
constexpr int32_t Kx823TriggerJib368B = 4;
constexpr uint32_t Kx823OverloadFirst = 0x10000;
constexpr uint32_t Kx823OverloadBase = 0xF0000;
constexpr int32_t Kx823OverloadBit = 16;
constexpr const char* Kx823OverloadQuery = "OVERLOADSTATUS";
constexpr size_t Kx823OverloadQueryLength = 14;
// The channel text starts after the query and one separator.
constexpr size_t Kx823OverloadTextOffset = 15;
constexpr int32_t Kx823NoDataFlags = 4;
constexpr uint32_t Kx823OptionLogFile = 1U << 0;
constexpr uint32_t Kx823OptionTimeMeasures = 1U << 5;
constexpr uint32_t Kx823OptionCalUntilFail = 1U << 7;
// What a calibration test reads.
constexpr MvCalParam Kx823ParamOffset = 0;
constexpr MvCalParam Kx823ParamMasterGain = 1;
constexpr MvCalParam Kx823ParamAdcRelativeOffset = 2;
constexpr MvCalParam Kx823ParamAdcGain = 3;
constexpr MvCalParam Kx823ParamDelay = 4;
constexpr MvCalParam Kx823ParamInterval = 5;
constexpr MvCalParam Kx823ParamTriggerGain = 6;
constexpr MvCalParam Kx823ParamTriggerAc = 9;
constexpr MvCalParam Kx823ParamSampEfficiency = 10;
constexpr double Kx823IntervalTolerance = 1e-20;
constexpr int32_t Kx823CurveDelay = 0;
constexpr int32_t Kx823CurveCurrentDelays = 1;

enum Kx823CalType : int32_t
{
    CalFull = 0,
    CalCurrentConfig = 1,
    CalExternalClock = 2,
    CalCurrentFrequency = 3,
    CalFast = 4,
    CalAutomatic = 5,
    CalStore = 6,
    CalLoad = 7,
};

struct Kx823ServiceRegister
{
    const char* name;
    int32_t address;
};

constexpr Kx823ServiceRegister Kx823ServiceRegisters[] = {
    {"KOB7xx EEPROM Register", 0x70},  {"KOB7xx JTAG   Register", 0x18},  {"KOB7xx Intrpt Register", 0x64},
    {"KOB7xx Test Register 1", 0x100}, {"KOB7xx Test Register 2", 0x104},
};

// Bits 16 up for the channels and bit 20 for the external trigger; the
// shift is bounded so that any channel count gives a defined mask.
uint32_t OverloadMaskOf(int32_t nbrChannels)
{
    const auto shift = static_cast<uint32_t>(std::clamp(nbrChannels, 0, 16));
    return static_cast<uint32_t>((uint64_t{Kx823OverloadFirst} << shift) + Kx823OverloadBase);
}

// The support control's first logic device when it carries a DDR memory.
DDrLogicDevFPGAWithDDr* DDrMemoryOf(TRcSupportCntrl& support)
{
    return dynamic_cast<DDrLogicDevFPGAWithDDr*>(support.GetFPGA(0, 0));
}

void RaiseTo(DDrStatus& status, int32_t code)
{
    if (static_cast<uint32_t>(status.GetCode()) < static_cast<uint32_t>(code)) {
        status = DDrStatus(code);
    }
}

} // namespace

TRcBoardKX823::TRcBoardKX823(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap)
    : TRcBoardCalAccessors(device, iniFile, geoMap),
      m_overloadMask(OverloadMaskOf(m_desc.GetNbrOfDigChannels()))
{}

TRcBoardKX823::~TRcBoardKX823() = default;

DDrBoard* TRcBoardKX823::Make(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap)
{
    return new TRcBoardKX823(device, iniFile, geoMap);
}

DDrStatus TRcBoardKX823::Create_Child(UTlLogFile& logFile, DDrCalProgress& progress, const BoardRole& role,
                                      const Visibility& visibility, int32_t value1, int32_t value2)
{
    DDrStatus status = TRcBoardSb1::Create_Child(logFile, progress, role, visibility, value1, value2);
    if (status.GetSeverity() > 2) {
        return status;
    }
    // The board has eight channel controls; a descriptor asking for more
    // would reach past them. The count is a signed byte of the EEPROM: one
    // read as negative is no count of channels either.
    if (m_desc.GetNbrOfDigChannels() < 0 || m_desc.GetNbrOfDigChannels() > MaxDigChannels) {
        status.KeepWorse(MORVANE_ERROR_UNSUPPORTED_DEVICE);
        return status;
    }
    HW_Control* control = GetHW_Control();
    TRcCalTimers& timers = *GetCalTimers();
    m_calDesc = TRcCalDescKX823A(m_desc.GetCalValuesToUse());
    m_adcMap = std::make_unique<TRcCalAdcMap>(GetParts(), TRcCal::IdBoard_CalAdcGainOffset, timers, m_calDesc,
                                              m_desc);
    m_delayMap = std::make_unique<TRcCalDelayMap>(*GetAttrList(), GetParts(), TRcCal::IdBoard_CalDelay,
                                                  *timers.Get(TRcCalTimers::TimerDelay), m_calDesc, m_desc);
    m_ibiasMap =
        std::make_unique<TRcCalIbiasMap>(GetParts(), TRcCal::IdBoard_CalIbias, timers, m_calDesc, m_desc);
    m_sampEff = std::make_unique<TRcCalibratorSampEffDtCycle>(
        TRcCal::IdBoard_CalSampEfficiency, m_calDesc, timers.Get(TRcCalTimers::TimerSampEffDtCycle),
        m_desc.GetNbrOfADCsPerChannel(), m_desc.GetNbrOfDigChannels());
    GetCalPartList().Add(m_adcMap.get());
    GetCalPartList().Add(m_delayMap.get());
    GetCalPartList().Add(m_ibiasMap.get());
    GetCalPartList().Add(m_sampEff.get());
    m_luv = std::make_unique<TRcLUVCntrl>(m_desc, m_desc, control);
    m_support = std::make_unique<TRcSupportCntrl>(GetParts(), GetCalPartList(), *GetAttrList(), m_desc,
                                                  m_desc, control, GetIniFile(), GetName());
    if (m_desc.GetHasRocketIO()) {
        m_rocket = std::make_unique<TRcIoRocket>(control, false, GetParts());
    }
    const TRcDescBoardA::Tbase timebaseType = m_desc.GetTimebaseType();
    if (timebaseType == Kx823TimebaseStd || timebaseType == Kx823TimebaseStd4) {
        m_timebase = std::make_unique<TRcTimebaseCntrlStd>(*GetAttrList(), GetParts(), GetCalPartList(),
                                                           timers, m_calDesc, m_desc, control, GetIniFile(),
                                                           role != RoleSlave);
        m_timebase->ResetNow();
    }
    MakeChannelControls(value1, value2);
    MakeDigitizerControls();
    MakeTriggerControl(value1, value2);
    MakeServiceRegisters();
    if (m_desc.GetChanCombination() == 0 && !m_desc.GetTimeStampSynched() && m_desc.GetExternalTDC()) {
        m_tdcEeprom = std::make_unique<DDrLogicDevEEPROM_SPI_KX826>(*GetAttrList(), control);
    }
    if (visibility.m_flag != 1) {
        m_measures = std::make_unique<TRcCalibratorMeasuresChar>(this, m_desc);
        const bool fpgaMemory =
            m_desc.GetDigitizerType() == Kx823DigitizerHZ896 && m_desc.GetFpgaMemory() != 0;
        m_calibrator = std::make_unique<TRcCalibratorLikeKX823A>(*m_measures, GetCalPartList(), timers,
                                                                 m_calDesc, fpgaMemory, this, *GetAttrList(),
                                                                 m_desc, logFile, GetIniFile(), progress);
    }
    AddPartsToLoadLists(*control);
    m_reader = std::make_unique<TRcBoardReadPCI>(&GetDevice(), this, &m_desc,
                                                 m_digitizers.empty() ? nullptr : m_digitizers.front().get(),
                                                 *GetAttrList(), GetIniFile());
    if (m_desc.GetFCounterType() != 0) {
        m_fcounter = std::make_unique<TRcFCounterCntrlStd>(this, m_desc, control);
    }
    RaiseTo(status, GetDevice().Initialize(DeviceInitValue).GetCode());
    SetDMAPermission(true);
    return status;
}

void TRcBoardKX823::MakeChannelControls(int32_t value1, int32_t value2)
{
    HW_Control* control = GetHW_Control();
    for (int32_t index = 0; index < m_desc.GetNbrOfDigChannels(); ++index) {
        const TRcChanDesc chanDesc = TRcChannelCntrlA::GetAutoDetectedFe(this, m_desc, m_desc, index, value1,
                                                                         value2, GetIsSimulated(), control);
        auto& slot = m_channels[static_cast<size_t>(index)];
        switch (chanDesc.GetFrontEndType()) {
        case Kx823FrontEndJib368:
        case Kx823FrontEndJib368B:
            if (chanDesc.GetDualInput()) {
                slot = std::make_unique<TRcChannelCntrlDualJIB368>(
                    GetParts(), GetCalPartList(), *GetCalTimers(), m_calDesc, *m_adcMap, chanDesc, control);
            } else {
                slot = std::make_unique<TRcChannelCntrlJIB368>(GetParts(), GetCalPartList(), *GetCalTimers(),
                                                               m_calDesc, *m_adcMap, chanDesc, control);
            }
            break;
        case Kx823FrontEnd1MOhmCompact:
            slot = std::make_unique<TRcChannelCntrl1MOhmCompact>(
                GetParts(), GetCalPartList(), *GetCalTimers(), m_calDesc, *m_adcMap, *m_ibiasMap,
                GetIniFile(), chanDesc, control);
            break;
        case Kx823FrontEndStd:
            slot = std::make_unique<TRcChannelCntrlStd>(GetParts(), *m_adcMap, chanDesc, control);
            break;
        default:
            slot = std::make_unique<TRcChannelCntrlJIB368>(GetParts(), GetCalPartList(), *GetCalTimers(),
                                                           m_calDesc, *m_adcMap, chanDesc, control);
            break;
        }
    }
}

void TRcBoardKX823::MakeDigitizerControls()
{
    HW_Control* control = GetHW_Control();
    const int32_t type = m_desc.GetDigitizerType();
    const int32_t adcsPerChannel = std::max(m_desc.GetNbrOfADCsPerChannel(), 1);
    for (int32_t index = 0; index < m_desc.GetNbrOfDigitizers(); ++index) {
        const int32_t channel = type == 2 || type > 4 ? index / adcsPerChannel : index;
        const TRcChanDesc& chanDesc = *GetDigChanDesc(channel);
        std::unique_ptr<TRcDigitizerCntrlA> digitizer;
        if (type == Kx823DigitizerDual1Gs) {
            TRcDigitizerCntrlA* partner = index == 0 ? nullptr : m_digitizers.front().get();
            digitizer = std::make_unique<TRcDigitizerCntrlDual1GsADC>(m_desc, chanDesc, *m_adcMap,
                                                                      *m_delayMap, control, index, partner);
        } else if (type == Kx823DigitizerHZ896 && index == 0 && m_desc.GetFpgaMemory() != 0) {
            digitizer = std::make_unique<TRcDigitizerCntrlLikeHZ896DDrMemory>(
                *GetAttrList(), DDrMemoryOf(*m_support), this, m_desc, *m_adcMap, *m_delayMap, *m_sampEff,
                chanDesc, control, index);
        } else if (type == Kx823DigitizerHZ896) {
            digitizer = std::make_unique<TRcDigitizerCntrlLikeHZ896>(this, m_desc, chanDesc, *m_adcMap,
                                                                     *m_delayMap, *m_sampEff, control, index);
        } else {
            digitizer = std::make_unique<TRcDigitizerCntrlStd>(this, m_desc, chanDesc, *m_adcMap, *m_delayMap,
                                                               *m_sampEff, control, index);
        }
        m_digitizers.push_back(std::move(digitizer));
    }
}

// The trigger inputs take their user numbers from the first one the
// instrument hands this module, as the channels do: a module behind the
// first has inputs of its own numbers.
void TRcBoardKX823::MakeTriggerControl(int32_t value1, int32_t value2)
{
    HW_Control* control = GetHW_Control();
    m_trigIn = std::make_unique<TRcChanDesc>(m_desc, m_desc, this, -1, value1, value2);
    m_trigIn2 = std::make_unique<TRcChanDesc>(m_desc, m_desc, this, -2, value1, value2);
    const int32_t type = m_desc.GetTriggerType();
    if (type == Kx823TriggerJib368 || type == Kx823TriggerJib368B) {
        m_trigger = std::make_unique<TRcExtTriggerCntrlJIB368>(GetParts(), GetCalPartList(), *GetCalTimers(),
                                                               m_calDesc, m_desc, m_desc, *m_trigIn,
                                                               *m_trigIn2, control);
        return;
    }
    m_trigger = std::make_unique<TRcTriggerCntrlStd>(GetParts(), GetCalPartList(), *GetCalTimers(), m_calDesc,
                                                     m_desc, m_desc, *m_trigIn, *m_trigIn2, control);
    if (type == Kx823TriggerStdWithChannels) {
        m_channelTrigger = m_trigger.get();
    }
}

void TRcBoardKX823::MakeServiceRegisters()
{
    if (!m_desc.GetKobRegistersPresent()) {
        return;
    }
    for (const Kx823ServiceRegister& reg : Kx823ServiceRegisters) {
        m_serviceRegisters.push_back(std::make_unique<HW_Reg32Bit>(GetHW_Control(), reg.name, reg.address));
    }
}

DDrStatus TRcBoardKX823::Init_Child(const TRcInstrSetup& setup, bool flag)
{
    DDrStatus status = TRcBoardSb1::Init_Child(setup, flag);
    if (m_rocket) {
        HW_ListExec list("TRcBoardKX823::Init");
        m_rocket->Init(list);
        status.KeepWorse(list.Execute(GetDevice()));
    }
    return status;
}

DDrStatus TRcBoardKX823::Clean_Child()
{
    m_serviceRegisters.clear();
    m_tdcEeprom.reset();
    m_fcounter.reset();
    m_reader.reset();
    m_rocket.reset();
    for (auto& channel : m_channels) {
        channel.reset();
    }
    m_digitizers.clear();
    m_luv.reset();
    m_support.reset();
    m_timebase.reset();
    m_channelTrigger = nullptr;
    m_trigger.reset();
    m_trigIn2.reset();
    m_trigIn.reset();
    m_calibrator.reset();
    m_sampEff.reset();
    m_adcMap.reset();
    m_delayMap.reset();
    m_ibiasMap.reset();
    m_measures.reset();
    return TRcBoardSb1::Clean_Child();
}

TRcTimebaseCntrlA* TRcBoardKX823::GetTimebaseCntrl() const
{
    return m_timebase.get();
}

TRcDigitizerCntrlA* TRcBoardKX823::GetDigCntrl(int32_t index) const
{
    return index >= 0 && static_cast<size_t>(index) < m_digitizers.size()
               ? m_digitizers[static_cast<size_t>(index)].get()
               : nullptr;
}

TRcBoardRead* TRcBoardKX823::GetBoardReadP(const TRcAcqSetup*)
{
    return m_reader.get();
}

TRcCalibratorTDC* TRcBoardKX823::GetCalTDC() const
{
    return m_timebase ? &m_timebase->GetCalTDC() : nullptr;
}

TRcCalResyncMap* TRcBoardKX823::GetCalResync() const
{
    return m_timebase ? &m_timebase->GetCalResync() : nullptr;
}

double TRcBoardKX823::GetTDCTimePerBin(double sampleRate) const
{
    return m_timebase ? m_timebase->GetTDCTimePerBin(sampleRate) : 0.0;
}

double TRcBoardKX823::GetCalTimeEstimateFactor() const
{
    return m_calDesc.GetCalTimeEstimateFactor();
}

void TRcBoardKX823::SetInstrP(TRcInstr* instrument)
{
    m_instrument = instrument;
    if (m_measures) {
        m_measures->SetInstrP(instrument, m_calDesc.GetDefaultSettlingTime());
        m_calDesc.BuildCalFrequecyLists(*m_measures, m_desc);
    }
}

DDrStatus TRcBoardKX823::ResetTimeStamps()
{
    return TRcBoardSb1::ResetTimeStamps();
}

DDrStatus TRcBoardKX823::LoadFullBefore()
{
    return DDrStatus();
}

DDrSettlingTime TRcBoardKX823::AcqPrepareAll(DDrSettlingTime settling, TRcInstrSetup& setup,
                                             TRcBoardConfA& conf, const TRcBoardDelay* delay)
{
    DDrTRcInstr(GetDevice(), "AcqPrepareAll for load normally\n");
    const TRcTbSetup& tb = *setup.GetTbSetup();
    const TRcLUVSetup& luv = setup.GetLUVSetup();
    conf.PrepareBoardConf(luv, tb, setup.GetTrigSetup(), setup.GetAcqSetup());
    const TRcBoardDelay boardDelay =
        delay != nullptr ? *delay
                         : TRcBoardDelay(conf.GetDeltaDelaySoftware() + (conf.GetDeltaDelayHardwareLong() +
                                                                         conf.GetDeltaDelayHardwareShort()),
                                         GetTDCTimePerBin(conf.GetADCSampleRate()));
    const DDrBoardId& board = GetBoardId();
    if (const TRcChannelSetup* first = setup.GetSetupOfChannel_IntNb(board, 0); first != nullptr) {
        settling |= m_luv->ConfigureForNewSetup(luv, tb, *first, conf);
    }
    for (int32_t index = 0; index < MaxDigChannels; ++index) {
        const TRcChannelSetup* channel = setup.GetSetupOfChannel_IntNb(board, index);
        if (m_channels[static_cast<size_t>(index)] && channel != nullptr) {
            settling |= m_channels[static_cast<size_t>(index)]->ConfigureForNewSetup(
                luv, *channel, setup.GetTrigSetup(), conf, nullptr);
        }
    }
    const TRcZkbusSetup* zkbus = setup.GetZkbusSetup(board);
    for (size_t index = 0; index < m_digitizers.size(); ++index) {
        const int32_t channelNbr = m_luv->GetChannelFromDigitizerNbr(static_cast<int32_t>(index));
        const TRcChannelSetup* channel = setup.GetSetupOfChannel_IntNb(board, channelNbr);
        if (channel != nullptr && zkbus != nullptr) {
            settling |= m_digitizers[index]->ConfigureForNewSetup(*channel, luv, tb, conf, nullptr, *zkbus,
                                                                  setup.GetTrigSetup(), setup.GetAcqSetup(),
                                                                  boardDelay);
        }
    }
    settling |= m_support->ConfigureForNewSetup(nullptr, setup);
    if (m_timebase) {
        TRcTimebaseCntrlA::RequiredOperation required = 0;
        settling |= m_timebase->ConfigureForNewSetup(nullptr, setup, conf, nullptr, &required);
    }
    if (m_trigger) {
        settling |= m_trigger->ConfigureForNewSetup(nullptr, setup, nullptr, conf);
    }
    return settling;
}

DDrStatus TRcBoardKX823::LoadFull(TRcInstrSetup* setup, TRcBoardConfA* conf, DDrSettlingTime* settling,
                                  const TRcBoardDelay* delay, AfterLoadType* afterLoad)
{
    if (setup == nullptr || conf == nullptr || settling == nullptr || setup->GetTbSetup() == nullptr) {
        return VI_ERROR_PARAMETER1;
    }
    *settling |= AcqPrepareAll(*settling, *setup, *conf, delay);
    DDrStatus status(GetHW_Control()->Load("FullSetup"));
    if (GetDevice().IsSimulated() && setup->IsVisible()) {
        LoadSimulatedSetup(*setup);
    }
    if (afterLoad != nullptr) {
        *afterLoad = AfterLoadStart;
    }
    return status;
}

DDrStatus TRcBoardKX823::WaitForAcquisitionEnd(const TRcAcqSetup&, int32_t timeoutMs)
{
    return WaitForAcqEndInterrupt(timeoutMs, m_overloadMask);
}

int32_t TRcBoardKX823::GetInstrumentInfo(const TRcInstrSetup& setup, const TRcChanDesc* channel,
                                         const char* query, void* out)
{
    if (query != nullptr) {
        char upper[QueryBytes] = {};
        std::strncpy(upper, query, QueryBytes - 1);
        for (char& c : upper) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        if (std::strncmp(upper, Kx823OverloadQuery, Kx823OverloadQueryLength) == 0) {
            const char* text =
                std::strlen(upper) > Kx823OverloadTextOffset ? upper + Kx823OverloadTextOffset : "";
            // The caller's answer buffer may lie at any byte (a block of
            // bytes it holds the answer in), so the answer goes in by its
            // bytes.
            int32_t overloaded = 0;
            const int32_t code = GetOverloadStatus(channel, text, out != nullptr ? &overloaded : nullptr);
            if (code == 0) {
                std::memcpy(out, &overloaded, sizeof overloaded);
            }
            return code;
        }
    }
    return TRcBoardSb1::GetInstrumentInfo(setup, channel, query, out);
}

int32_t TRcBoardKX823::GetOverloadStatus(const TRcChanDesc* channel, const char* text, int32_t* value)
{
    if (value == nullptr) {
        return VI_ERROR_PARAMETER4;
    }
    uint32_t mask = 0;
    if (std::strncmp(text, "ALL", 3) == 0) {
        mask = m_overloadMask;
    } else if (channel == nullptr) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    } else if (channel->GetIntChanNbr() == -1) {
        mask = ExtTriggerOverload;
    } else if (channel->GetIntChanNbr() < 0 || channel->GetIntChanNbr() >= m_desc.GetNbrOfDigChannels()) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    } else {
        mask = 1U << (Kx823OverloadBit + channel->GetIntChanNbr());
    }
    uint32_t interrupt = 0;
    const DDrStatus status = GetDevice().InterruptStatus(&interrupt);
    if (status.GetSeverity() > 1) {
        return status.GetCode();
    }
    *value = (interrupt & mask) != 0 ? 1 : 0;
    return 0;
}

DDrStatus TRcBoardKX823::LogicDeviceIO(const DDrLogicDevId& id, int32_t address, uint32_t count,
                                       int32_t* data, int32_t write, int32_t space, bool flag)
{
    if (data == nullptr && space != Kx823NoDataFlags) {
        return VI_ERROR_PARAMETER5;
    }
    if (write != 0 && write != 1) {
        return VI_ERROR_PARAMETER6;
    }
    if (id.m_protocol == DDrLogicDevId::PROTOCOL_EEPROM && id.m_block == 1) {
        if (!m_tdcEeprom) {
            return MORVANE_ERROR_PARAM_STRING_INVALID;
        }
        if (data == nullptr) {
            return VI_ERROR_PARAMETER5;
        }
        if (write == 1) {
            // An EEPROM write from a client call needs the safety lock off.
            if (DDrIOInterface::Get()->IsSafetyLockOn()) {
                return MORVANE_ERROR_NO_ACCESS;
            }
            return m_tdcEeprom->PutConf(data, count);
        }
        return m_tdcEeprom->GetConf(data, count);
    }
    DDrStatus status;
    status.KeepWorse(TRcBoardSb1::LogicDeviceIO(id, address, count, data, write, space, flag));
    return status;
}

DDrStatus TRcBoardKX823::SetOdlTxDataRateRegister(const TRcSupportSetup::OdlTxBitRateType& rate)
{
    DDrStatus status;
    if (m_rocket) {
        status.KeepWorse(m_rocket->SetOdlTxDataRateRegister(rate));
    }
    return status;
}

int32_t TRcBoardKX823::ReadFCounter(const TRcInstrStateMachine& stateMachine, const TRcInstrSetup& setup,
                                    TRcInstrSetup& acquiredSetup, const TRcChanDesc& channel, double* result)
{
    if (!m_fcounter) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    if (GetIsSimulated()) {
        LoadSimulatedSetup(acquiredSetup);
    }
    return m_fcounter->ReadFCounter(*m_reader, stateMachine, setup, acquiredSetup, channel, result);
}

DDrStatus TRcBoardKX823::PrepareFrqCntrMeas(TRcInstrSetup& setup, const TRcFCounterSetup& counter,
                                            const TRcChanDesc& channel)
{
    if (!m_fcounter) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    return m_fcounter->PrepareMeasure(setup, channel, counter);
}

bool TRcBoardKX823::ExternalClockInUse() const
{
    const TRcInstrSetup* user =
        m_instrument != nullptr ? m_instrument->GetSetupP(TRcInstr::SetupUser) : nullptr;
    return user != nullptr && user->GetTbSetup() != nullptr &&
           user->GetTbSetup()->GetClockState(UTlVar::Status::Coherent) == MvCkExtContinuous;
}

DDrStatus TRcBoardKX823::AutoCalibrate(const TRcCalFlags& flags, double temperature, bool clockFlag,
                                       TRcCalStatus& calStatus)
{
    calStatus.Set(TRcCalStatus::CalSkipped);
    const TRcInstrSetup* user =
        m_instrument != nullptr ? m_instrument->GetSetupP(TRcInstr::SetupUser) : nullptr;
    bool required = false;
    DDrStatus status = TRcCalAutoRule::Required(*this, m_measures.get(), user, flags,
                                                m_desc.GetNbrOfDigChannels(), required);
    if (required && m_calibrator) {
        status.KeepWorse(
            m_calibrator->CalibrateFast(GetSerial().c_str(), flags, temperature, calStatus, clockFlag));
    }
    return status;
}

DDrStatus TRcBoardKX823::CalibrateByType(const TRcCalFlags& flags, TRcBoardConfA* conf, double temperature,
                                         bool clockFlag, TRcCalStatus& calStatus)
{
    const int32_t type = flags.GetType();
    if (type == CalAutomatic) {
        return AutoCalibrate(flags, temperature, clockFlag, calStatus);
    }
    if (type == CalCurrentFrequency) {
        DDrStatus status;
        RaiseTo(status, MORVANE_ERROR_NOT_SUPPORTED);
        return status;
    }
    if (type == CalLoad) {
        return CalLoadFromEeprom(conf, flags, calStatus);
    }
    if (!m_calibrator) {
        return DDrStatus();
    }
    switch (type) {
    case CalFull:
    case CalStore:
        return m_calibrator->CalibrateFull(GetSerial().c_str(), flags, temperature, calStatus);
    case CalCurrentConfig:
        return m_calibrator->CalibrateLUV(GetSerial().c_str(), flags, temperature, calStatus);
    case CalExternalClock:
        return m_calibrator->CalibrateFast(GetSerial().c_str(), flags, temperature, calStatus, true);
    case CalFast:
        return m_calibrator->CalibrateFast(GetSerial().c_str(), flags, temperature, calStatus, clockFlag);
    default:
        return DDrStatus();
    }
}

DDrStatus TRcBoardKX823::Calibrate_Child(const TRcCalFlags& flags, TRcBoardConfA* conf, bool& done)
{
    DDrCalProgress* progress = GetCalProgress();
    if (progress != nullptr && progress->IsCalibrateCancel()) {
        return MORVANE_ERROR_OPERATION_CANCELLED;
    }
    const int32_t type = flags.GetType();
    if (type != CalAutomatic && progress != nullptr) {
        progress->Show();
    }
    for (int32_t index = 0; index < m_desc.GetNbrOfDigChannels(); ++index) {
        const TRcChanDesc* channel = GetDigChanDesc(index);
        if (channel != nullptr && channel->GetDigSetupUserP() != nullptr &&
            channel->GetDigSetupCalP() != nullptr) {
            const TRcChannelSetup::Coupling coupling = channel->GetDigSetupUserP()->GetCoupling();
            channel->GetDigSetupCalP()->SetCoupling(coupling == 0 ? 1 : coupling);
        }
    }
    const double temperature = ReadTemperature(type);
    TRcCalStatus calStatus(TRcCalStatus::CalNotSupported);
    GetCalTimers()->Reset();
    DDrStatus status = CalibrateByType(flags, conf, temperature, ExternalClockInUse(), calStatus);
    done = false;
    if (calStatus.Get() != TRcCalStatus::CalNotSupported && calStatus.Get() != TRcCalStatus::CalSkipped) {
        done = true;
        if (progress != nullptr) {
            progress->CompletedSteps();
        }
        if (type == CalStore) {
            status.KeepWorse(CalSaveToEeprom(conf, flags, status));
        }
    }
    // The verdict is merged as the calibrator answers it: a failed run that
    // met a device error answers that error, which the failed verdict's code
    // would outrank here and the hiding of failures then turn into success.
    status.KeepWorse(TRcCalibratorRun::Answer(calStatus));
    UTlLogFile* log = GetCalLogFile();
    const uint32_t options = static_cast<uint32_t>(flags.GetFlags());
    if (m_calDesc.GetHideAllFailures() && status.GetCode() == MORVANE_ERROR_CALIBRATION_FAILED &&
        (options & Kx823OptionCalUntilFail) == 0) {
        if (log != nullptr) {
            log->Append("\n");
            log->Append(
                "Note: For backwards compatibility reasons, the 'MORVANE_ERROR_CALIBRATION_FAILED' will be "
                "transformed in 'VI_SUCCESS'\n");
        }
        // The failure stays visible as a warning: callers testing for
        // errors go on as before.
        status = DDrStatus(MORVANE_WARN_NOT_CALIBRATED);
    }
    if ((options & Kx823OptionLogFile) != 0 && (options & Kx823OptionTimeMeasures) != 0 && log != nullptr) {
        log->Append("\n");
        if (m_measures) {
            log->Append(m_measures->GetTimerMeasures().c_str());
        }
        log->Append("\n");
        GetCalTimers()->Output(*log);
    }
    return status;
}

// The calibration path-selector setup on the requested channel combination
// while the work runs, its own combination put back after, also when the
// work fails or an exception (out of memory) ends it: the instrument's copy
// of the user's settings into the calibration setup leaves the combination,
// and every later calibration would run on the one left.
DDrStatus TRcBoardKX823::OnCalCombination(int32_t combination1, int32_t combination2,
                                          const std::function<DDrStatus(TRcLUVSetup&, TRcTbSetup&)>& work)
{
    TRcLUVSetup* luv = m_measures ? m_measures->GetLUVSetup() : nullptr;
    TRcTbSetup* tb = m_measures ? m_measures->GetTimeBaseSetup() : nullptr;
    if (luv == nullptr || tb == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    int32_t savedConverters = 0;
    int32_t savedMask = 0;
    luv->GetChannelCombination(&savedConverters, &savedMask);
    const auto putBack = [&] {
        luv->SetChannelCombination(savedConverters, savedMask);
        m_measures->Update(false);
    };
    DDrStatus status;
    try {
        luv->SetChannelCombination(combination1, combination2);
        m_measures->Update(false);
        status = work(*luv, *tb);
    } catch (...) {
        putBack();
        throw;
    }
    putBack();
    return status;
}

// Every reading runs on the calibration setup at the requested combination
// and sampling interval, on the calibration configuration of its channel;
// the combination is put back after, also on an error.
DDrStatus TRcBoardKX823::TestCalParam(const TRcChanDesc& channel, int32_t kind, MvFixedFS fullScale, double,
                                      MvBandWidthLimit bandwidth, int32_t value6, int32_t combination1,
                                      int32_t combination2, int32_t adc, double interval, int32_t value11,
                                      int32_t value12, int32_t* out, double* outValue)
{
    const MvCalParam param = kind;
    return OnCalCombination(combination1, combination2, [&](TRcLUVSetup& luv, TRcTbSetup& tb) {
        tb.SetIntCkSampInterval(interval);
        m_measures->Update(false);
        if (param >= Kx823ParamTriggerGain && param <= Kx823ParamTriggerAc) {
            return ReadTriggerCalParam(channel, param, fullScale, bandwidth, value6, adc, value11, value12,
                                       out, outValue);
        }
        const bool byAdc = param >= Kx823ParamAdcRelativeOffset && param <= Kx823ParamDelay;
        const int32_t number =
            byAdc ? TRcLUVCntrl::GetChannelFromADC(m_desc, luv.GetPath(), adc) : channel.GetIntChanNbr();
        if (number < 0 || number >= m_desc.GetNbrOfDigChannels()) {
            return DDrStatus(byAdc ? MORVANE_ERROR_PARAMETER10 : MORVANE_ERROR_SETUP_NOT_AVAILABLE);
        }
        return ReadCalParam(*GetDigChanDesc(number), param, fullScale, bandwidth, adc, interval, out,
                            outValue);
    });
}

// A trigger input's reading goes to the trigger control; a channel's to the
// control that triggers on the channels when there is one, else to the
// channel's own control.
DDrStatus TRcBoardKX823::ReadTriggerCalParam(const TRcChanDesc& channel, const MvCalParam& param,
                                             MvFixedFS fullScale, MvBandWidthLimit bandwidth, int32_t value6,
                                             int32_t adc, int32_t comparators, int32_t couplAndImp,
                                             int32_t* out, double* outValue)
{
    const TRcChanConf conf = m_measures->GetChanConfCal(channel);
    const int32_t number = channel.GetIntChanNbr();
    if (number < 0 || m_channelTrigger != nullptr) {
        TRcTriggerCntrlA* trigger = number < 0 ? m_trigger.get() : m_channelTrigger;
        return trigger != nullptr ? trigger->TestCalParam(conf, param, fullScale, bandwidth, value6, adc,
                                                          comparators, couplAndImp, out, outValue)
                                  : DDrStatus(MORVANE_ERROR_SETUP_NOT_AVAILABLE);
    }
    TRcChannelCntrlA* control = number < m_desc.GetNbrOfDigChannels() ? GetChannelCntrl(number) : nullptr;
    return control != nullptr ? control->TestCalParam(conf, param, fullScale, bandwidth, value6, adc,
                                                      comparators, couplAndImp, out, outValue)
                              : DDrStatus(MORVANE_ERROR_SETUP_NOT_AVAILABLE);
}

DDrStatus TRcBoardKX823::ReadCalParam(const TRcChanDesc& channel, const MvCalParam& param,
                                      MvFixedFS fullScale, MvBandWidthLimit bandwidth, int32_t adc,
                                      double interval, int32_t* out, double* outValue)
{
    const TRcChanConf conf = m_measures->GetChanConfCal(channel);
    // A channel without converters still gets the map's answer for it.
    DDrStatus status;
    if ((param == Kx823ParamOffset || param == Kx823ParamMasterGain) && conf.nbrAdc <= 0) {
        RaiseTo(status, MORVANE_ERROR_PARAMETER9);
    }
    if (param <= Kx823ParamDelay && !m_measures->IsCalFreqValid(conf, m_calDesc, interval)) {
        return MORVANE_ERROR_SETUP_NOT_AVAILABLE;
    }
    switch (param) {
    case Kx823ParamDelay:
        if (conf.delayCase <= 0) {
            return MORVANE_ERROR_SETUP_NOT_AVAILABLE;
        }
        return m_delayMap->TestCalParam(conf, param, adc, out);
    case Kx823ParamInterval: {
        TRcTbSetup& tb = *m_measures->GetTimeBaseSetup();
        tb.SetIntCkSampInterval(interval);
        m_measures->Update(false);
        if (std::fabs(tb.GetSampInterval(UTlVar::Status::Coherent) - interval) > Kx823IntervalTolerance) {
            return MORVANE_ERROR_SETUP_NOT_AVAILABLE;
        }
        if (outValue == nullptr) {
            return MORVANE_ERROR_PARAMETER14;
        }
        *outValue = conf.adcSampleRate > 0.0 ? 1.0 / conf.adcSampleRate : 0.0;
        return DDrStatus();
    }
    case Kx823ParamSampEfficiency:
        if (out == nullptr) {
            return MORVANE_ERROR_PARAMETER13;
        }
        *out = m_sampEff->GetCorrADCSampEff(conf.path, adc);
        return DDrStatus();
    case Kx823ParamOffset:
    case Kx823ParamMasterGain:
    case Kx823ParamAdcRelativeOffset:
    case Kx823ParamAdcGain:
        status.KeepWorse(m_adcMap->TestCalParam(channel, conf, param, fullScale, bandwidth, adc, out));
        return status;
    default:
        return status;
    }
}

// Saves nothing of the user's: the curves run on the calibration setup, put
// back on its own combination after.
DDrStatus TRcBoardKX823::TestCalCurve(const TRcChanDesc& channel, int32_t kind, int32_t, double, int32_t,
                                      int32_t, int32_t combination1, int32_t combination2, int32_t index,
                                      double interval, int32_t, int32_t, int32_t count, double start,
                                      double end, double* x, double* y)
{
    if (channel.GetIntChanNbr() < 0 || channel.GetIntChanNbr() >= m_desc.GetNbrOfDigChannels()) {
        return MORVANE_ERROR_SETUP_NOT_AVAILABLE;
    }
    return OnCalCombination(combination1, combination2, [&](TRcLUVSetup& luv, TRcTbSetup& tb) {
        luv.SetStartStop(false);
        luv.Update();
        tb.SetClockState(MvCkInternal, true);
        tb.SetMemSegments(1);
        tb.Update(false);
        switch (kind) {
        case Kx823CurveDelay:
            return m_delayMap->TestDelayCurve(*m_measures, channel, luv.GetPath(), index, interval, count,
                                              start, end, x, y);
        case Kx823CurveCurrentDelays:
            return m_delayMap->TestCurrentDelays(*m_measures, channel, luv.GetPath(), interval, count, x, y);
        default:
            return DDrStatus(VI_ERROR_PARAMETER3);
        }
    });
}
