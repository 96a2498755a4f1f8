#include "TRcBoardKX858.h"

#include "DDrCalProgress.h"
#include "DDrDevice.h"
#include "DDrDeviceOpenForCall.h"
#include "DDrIOInterface.h"
#include "DDrLog.h"
#include "DDrLogicDevEEPROM_SPI_KX858.h"
#include "DDrLogicDevId.h"
#include "DDrSettlingTime.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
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
#include "TRcCalibratorLikeKX858.h"
#include "TRcCalibratorMeasuresChar.h"
#include "TRcCalibratorMeasuresShort.h"
#include "TRcCalibratorSampEffFir.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcChannelCntrl1MOhmCompact.h"
#include "TRcChannelCntrlDualAdc.h"
#include "TRcChannelCntrlJIB368.h"
#include "TRcChannelCntrlLikeKV3066.h"
#include "TRcChannelCntrlLikeKV3936.h"
#include "TRcChannelCntrlLikeKV3966.h"
#include "TRcChannelCntrlQvkTester.h"
#include "TRcChannelSetup.h"
#include "TRcDesc.h"
#include "TRcDigitizerCntrlLikeKV3966DDrMemory.h"
#include "TRcDigitizerCntrlLikeKX858DDrMemory.h"
#include "TRcDDrMemoryLikeKX858.h"
#include "TRcExtTriggerCntrlJIB368.h"
#include "TRcInstr.h"
#include "TRcInstrSetup.h"
#include "TRcLUVCntrl.h"
#include "TRcLUVSetup.h"
#include "TRcSb2BoardSteps.h"
#include "TRcSupportCntrl.h"
#include "TRcTOR866.h"
#include "TRcTOR866LookUpTable.h"
#include "TRcTbSetup.h"
#include "TRcTimebaseCntrlLikeKX858.h"
#include "TRcTriggerCntrlStd.h"
#include "UTlIniFile.h"
#include "UTlLogFile.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <new>

namespace {

constexpr int32_t FrontEnd1MOhmCompact = 8;
constexpr int32_t FrontEndKV3966 = 11;
constexpr int32_t FrontEndKV3936 = 12;
constexpr int32_t FrontEndKV3066 = 14;
constexpr int32_t FrontEndQvkTester = 16;
constexpr int32_t DigitizerKX858 = 2;
constexpr int32_t DigitizerKV3966 = 5;
constexpr int32_t DigitizerKV3966B = 8;
constexpr int32_t TimebaseKX858 = 6;
constexpr int32_t TimebaseKX858B = 8;
constexpr int32_t TriggerJib368 = 2;
constexpr int32_t TriggerJib368B = 4;
constexpr int32_t CalibratorNone = 6;
constexpr int32_t HiddenBoard = 1;
constexpr int32_t NoDataFlags = 4;
constexpr int32_t SpiEepromBlock = 2;
constexpr int32_t SpiEepromDevice = 1;
constexpr int32_t LookUpTablesInEeprom = 1;
constexpr int32_t TargetEepromAndCache = 0;
constexpr int32_t TargetCache = 1;
constexpr int32_t ResetStopSsr = 2;
constexpr int32_t ResetWithTimeStamps = 1;
constexpr uint32_t OptionLogFile = 1U << 0;
constexpr uint32_t OptionTimeMeasures = 1U << 5;
constexpr const char* NoSampEffKey = "TRCCALKX858_NO_SAMPEFF=";

enum Kx858CalType : int32_t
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

// Raises the status to the code when the code is the larger.
void RaiseTo(DDrStatus& status, int32_t code)
{
    if (static_cast<uint32_t>(status.GetCode()) < static_cast<uint32_t>(code)) {
        status = DDrStatus(code);
    }
}

// Whether a calibration type needs the family calibrator.
bool NeedsCalibrator(int32_t type)
{
    return type == CalFull || type == CalCurrentConfig || type == CalExternalClock || type == CalFast ||
           type == CalAutomatic || type == CalStore;
}

int32_t AdcsPerChannel(const TRcDesc& desc)
{
    return std::max(desc.GetNbrOfADCsPerChannel(), 1);
}

// The channel a digitizer digitizes.
int32_t ChannelOfDigitizer(const TRcDesc& desc, int32_t digitizer)
{
    const int32_t type = desc.GetDigitizerType();
    return type == DigitizerKX858 || type > 4 ? digitizer / AdcsPerChannel(desc) : digitizer;
}

} // namespace

TRcBoardKX858::TRcBoardKX858(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap)
    : TRcBoardCalAccessors(device, iniFile, geoMap)
{}

TRcBoardKX858::~TRcBoardKX858() = default;

DDrBoard* TRcBoardKX858::Make(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap)
{
    return new TRcBoardKX858(device, iniFile, geoMap);
}

// The board has eight channel controls and gives every digitizer the
// control of its channel: counts past them would reach past the parts.
bool TRcBoardKX858::CountsFitTheParts() const
{
    const int32_t channels = m_desc.GetNbrOfDigChannels();
    if (channels < 0 || channels > MaxDigChannels) {
        return false;
    }
    for (int32_t digitizer = 0; digitizer < m_desc.GetNbrOfDigitizers(); ++digitizer) {
        if (ChannelOfDigitizer(m_desc, digitizer) >= channels) {
            return false;
        }
    }
    return true;
}

DDrStatus TRcBoardKX858::Create_Child(UTlLogFile& logFile, DDrCalProgress& progress, const BoardRole& role,
                                      const Visibility& visibility, int32_t value1, int32_t value2)
{
    DDrStatus status = TRcBoardZkbus2::Create_Child(logFile, progress, role, visibility, value1, value2);
    if (status.GetSeverity() > 2) {
        return status;
    }
    if (!CountsFitTheParts()) {
        status.KeepWorse(MORVANE_ERROR_UNSUPPORTED_DEVICE);
        return status;
    }
    HW_Control* control = GetHW_Control();
    TRcCalTimers& timers = *GetCalTimers();
    m_calDesc = TRcCalDescKX858(m_desc.GetCalValuesToUse(), m_desc.GetIsNotRevA() ? 1 : 0);
    m_adcMap = std::make_unique<TRcCalAdcMap>(GetParts(), TRcCal::IdBoard_CalAdcGainOffset, timers, m_calDesc,
                                              m_desc);
    m_delayMap = std::make_unique<TRcCalDelayMap>(*GetAttrList(), GetParts(), TRcCal::IdBoard_CalDelay,
                                                  *timers.Get(TRcCalTimers::TimerDelay), m_calDesc, m_desc);
    m_ibiasMap =
        std::make_unique<TRcCalIbiasMap>(GetParts(), TRcCal::IdBoard_CalIbias, timers, m_calDesc, m_desc);
    m_sampEffFir = std::make_unique<TRcCalibratorSampEffFir>(
        TRcCal::IdBoard_CalSampEfficiency, timers.Get(TRcCalTimers::TimerSampEffFir),
        m_desc.GetNbrOfADCsPerChannel(), m_desc.GetNbrOfDigChannels(), m_calDesc);
    GetCalPartList().Add(m_adcMap.get());
    GetCalPartList().Add(m_delayMap.get());
    GetCalPartList().Add(m_ibiasMap.get());
    GetCalPartList().Add(m_sampEffFir.get());
    m_luv = std::make_unique<TRcLUVCntrl>(m_desc, m_desc, control);
    m_support = std::make_unique<TRcSupportCntrl>(GetParts(), GetCalPartList(), *GetAttrList(), m_desc,
                                                  m_desc, control, GetIniFile(), GetName());
    if (m_desc.GetHasAdditionnalEeprom()) {
        m_spiEeprom = std::make_unique<DDrLogicDevEEPROM_SPI_KX858>(*GetAttrList(), control, m_desc);
    }
    const int32_t timebaseType = m_desc.GetTimebaseType();
    if (timebaseType == TimebaseKX858 || timebaseType == TimebaseKX858B) {
        m_timebase = std::make_unique<TRcTimebaseCntrlLikeKX858>(GetParts(), GetCalPartList(), timers,
                                                                 m_calDesc, *m_delayMap, *GetAttrList(),
                                                                 m_desc, control, GetIniFile());
        m_timebase->ResetNow();
    }
    MakeChannelControls(value1, value2);
    const bool extMem = TRcTOR866::HasExternalMemory(static_cast<TRcDescBoardA::AcqMode>(0),
                                                     static_cast<TRcDescBoardA::AcqModeFlag>(4), m_desc);
    MakeDigitizerControls(extMem);
    MakeTriggerControl(value1, value2);
    if (visibility.m_flag != HiddenBoard) {
        if (m_desc.GetNbrOfDataBits() <= 8) {
            m_measures = std::make_unique<TRcCalibratorMeasuresChar>(this, m_desc);
        } else {
            m_measures = std::make_unique<TRcCalibratorMeasuresShort>(this, m_desc, 1);
        }
        // Each board reads the key from its own ini file; absent, it is 0.
        int32_t noSampEff = 0;
        if (GetIniFile().GetValueAsLong(NoSampEffKey, noSampEff) && noSampEff != 0) {
            m_calDesc.DisableSamplEffCal();
        }
        const int32_t banks = extMem ? m_desc.GetNbrPossibleDDrBanks() : 0;
        if (m_desc.GetCalibratorType() != CalibratorNone) {
            m_calibrator = std::make_unique<TRcCalibratorLikeKX858>(
                *m_measures, GetCalPartList(), timers, m_calDesc, banks, CanGenerate(), this, *GetAttrList(),
                m_desc, logFile, GetIniFile(), progress);
        }
    }
    AddPartsToLoadLists(*control);
    m_reader = std::make_unique<TRcBoardReadPCI>(&GetDevice(), this, &m_desc,
                                                 m_digitizers.empty() ? nullptr : m_digitizers.front().get(),
                                                 *GetAttrList(), GetIniFile());
    RaiseTo(status, GetDevice().Initialize(DeviceInitValue).GetCode());
    // Programmed transfers until the initialisation applies the open's option.
    SetDMAPermission(true);
    return status;
}

void TRcBoardKX858::MakeChannelControls(int32_t value1, int32_t value2)
{
    HW_Control* control = GetHW_Control();
    TRcCalTimers& timers = *GetCalTimers();
    for (int32_t index = 0; index < m_desc.GetNbrOfDigChannels(); ++index) {
        const TRcChanDesc chanDesc = TRcChannelCntrlA::GetAutoDetectedFe(this, m_desc, m_desc, index, value1,
                                                                         value2, GetIsSimulated(), control);
        auto& slot = m_channels[static_cast<size_t>(index)];
        switch (chanDesc.GetFrontEndType()) {
        case FrontEnd1MOhmCompact:
            slot = std::make_unique<TRcChannelCntrl1MOhmCompact>(GetParts(), GetCalPartList(), timers,
                                                                 m_calDesc, *m_adcMap, *m_ibiasMap,
                                                                 GetIniFile(), chanDesc, control);
            break;
        case FrontEndKV3966:
            slot = std::make_unique<TRcChannelCntrlLikeKV3966>(GetParts(), GetCalPartList(), timers,
                                                               m_calDesc, *m_adcMap, *m_delayMap,
                                                               GetIniFile(), m_desc, chanDesc, control);
            break;
        case FrontEndKV3936:
            slot = std::make_unique<TRcChannelCntrlLikeKV3936>(GetParts(), GetCalPartList(), timers,
                                                               m_calDesc, *m_adcMap, *m_delayMap, *m_ibiasMap,
                                                               GetIniFile(), m_desc, chanDesc, control);
            break;
        case FrontEndKV3066:
            slot = std::make_unique<TRcChannelCntrlLikeKV3066>(GetParts(), GetCalPartList(), timers,
                                                               m_calDesc, *m_adcMap, GetIniFile(), m_desc,
                                                               chanDesc, control);
            break;
        case FrontEndQvkTester:
            slot = std::make_unique<TRcChannelCntrlQvkTester>(GetParts(), chanDesc, control);
            break;
        default:
            slot = std::make_unique<TRcChannelCntrlJIB368>(GetParts(), GetCalPartList(), timers, m_calDesc,
                                                           *m_adcMap, chanDesc, control);
            break;
        }
    }
}

// Even digitizers of a board with external memory own the pair's DDR
// memory; an odd KX858 digitizer hands its controller to it. Odd KV3966
// digitizers work through digitizer 0.
void TRcBoardKX858::MakeDigitizerControls(bool extMem)
{
    HW_Control* control = GetHW_Control();
    const int32_t type = m_desc.GetDigitizerType();
    for (int32_t index = 0; index < m_desc.GetNbrOfDigitizers(); ++index) {
        const TRcChanDesc& chanDesc =
            m_channels[static_cast<size_t>(ChannelOfDigitizer(m_desc, index))]->GetChanDesc();
        const bool even = index % 2 == 0;
        std::unique_ptr<TRcDigitizerCntrlA> digitizer;
        if (type == DigitizerKV3966 || type == DigitizerKV3966B) {
            if (!even) {
                digitizer = std::make_unique<TRcDigitizerCntrlLikeKV3966>(this, GetIniFile(), m_desc,
                                                                          chanDesc, m_timebase.get(), control,
                                                                          index, m_digitizers[0].get());
            } else if (extMem) {
                digitizer = std::make_unique<TRcDigitizerCntrlLikeKV3966DDrMemory>(
                    GetParts(), GetCalPartList(), *GetAttrList(), this, GetIniFile(), m_desc, chanDesc,
                    m_timebase.get(), control, index, nullptr);
            } else {
                digitizer = std::make_unique<TRcDigitizerCntrlLikeKV3966>(
                    this, GetIniFile(), m_desc, chanDesc, m_timebase.get(), control, index, nullptr);
            }
        } else if (type == DigitizerKX858 && extMem && even) {
            digitizer = std::make_unique<TRcDigitizerCntrlLikeKX858DDrMemory>(
                GetParts(), GetCalPartList(), *GetAttrList(), this, GetIniFile(), m_desc, chanDesc,
                m_timebase.get(), *m_adcMap, *m_sampEffFir, control, index);
        } else {
            auto kx858 = std::make_unique<TRcDigitizerCntrlLikeKX858>(this, GetIniFile(), m_desc, chanDesc,
                                                                      m_timebase.get(), *m_adcMap,
                                                                      *m_sampEffFir, control, index);
            if (type == DigitizerKX858 && extMem && !even) {
                if (auto* owner =
                        dynamic_cast<TRcDigitizerCntrlLikeKX858DDrMemory*>(m_digitizers.back().get())) {
                    owner->GetDDrMemory().SetTor866Nb1(kx858->GetTor866Nb1());
                }
            }
            digitizer = std::move(kx858);
        }
        m_digitizers.push_back(std::move(digitizer));
    }
}

void TRcBoardKX858::MakeTriggerControl(int32_t value1, int32_t value2)
{
    m_trigIn = std::make_unique<TRcChanDesc>(m_desc, m_desc, this, -1, value1, value2);
    m_trigIn2 = std::make_unique<TRcChanDesc>(m_desc, m_desc, this, -2, value1, value2);
    const int32_t type = m_desc.GetTriggerType();
    if (type == TriggerJib368 || type == TriggerJib368B) {
        m_trigger = std::make_unique<TRcExtTriggerCntrlJIB368>(GetParts(), GetCalPartList(), *GetCalTimers(),
                                                               m_calDesc, m_desc, m_desc, *m_trigIn,
                                                               *m_trigIn2, GetHW_Control());
        return;
    }
    m_trigger = std::make_unique<TRcTriggerCntrlStd>(GetParts(), GetCalPartList(), *GetCalTimers(), m_calDesc,
                                                     m_desc, m_desc, *m_trigIn, *m_trigIn2, GetHW_Control());
}

void TRcBoardKX858::AddPartsToLoadLists(HW_Control& control)
{
    m_luv->AddToLoadLists(&control);
    for (const auto& channel : m_channels) {
        if (channel) {
            channel->AddToLoadLists(&control);
        }
    }
    for (const auto& digitizer : m_digitizers) {
        digitizer->AddToLoadLists(&control);
    }
    m_support->AddToLoadLists(&control);
    if (m_trigger) {
        m_trigger->AddToLoadLists(&control);
    }
    if (m_timebase) {
        m_timebase->AddToLoadLists(&control);
    }
    TRcSb2BoardSteps::ReadCapabilities(control, m_timebase.get(), m_capabilities);
}

DDrStatus TRcBoardKX858::Clean_Child()
{
    DDrStatus status;
    if (m_timebase) {
        // The power-down may find no memory (a creation that ran out of
        // memory cleans the board while every allocation fails, and its
        // register set's first load makes its spare chunk): it must not
        // keep the parts, whose attributes are in the instrument's list,
        // which goes before the board.
        try {
            m_timebase->SetPowerBit(0);
            HW_KeepLargerCode(status, GetHW_Control()->Load("PowerOff"));
        } catch (const std::bad_alloc&) {
            status.KeepWorse(MORVANE_ERROR_OUT_OF_MEMORY);
        }
    }
    m_reader.reset();
    m_spiEeprom.reset();
    for (auto& channel : m_channels) {
        channel.reset();
    }
    // An odd digitizer may use its even neighbour's offset DAC: the odd ones
    // go first.
    for (auto digitizer = m_digitizers.rbegin(); digitizer != m_digitizers.rend(); ++digitizer) {
        digitizer->reset();
    }
    m_digitizers.clear();
    m_luv.reset();
    m_support.reset();
    m_timebase.reset();
    m_trigger.reset();
    m_trigIn2.reset();
    m_trigIn.reset();
    m_calibrator.reset();
    m_sampEffFir.reset();
    m_adcMap.reset();
    m_delayMap.reset();
    m_ibiasMap.reset();
    m_measures.reset();
    status.KeepWorse(TRcBoardZkbus2::Clean_Child());
    return status;
}

DDrStatus TRcBoardKX858::InitBoard(const char* name, const TRcInstrSetup& setup)
{
    return TRcSb2BoardSteps::InitBoard(GetDevice(), name, setup, m_timebase.get(), m_digitizers, m_channels,
                                       *m_support);
}

DDrStatus TRcBoardKX858::Init_Child(const TRcInstrSetup& setup, bool forceFpga)
{
    DDrStatus status = TRcBoardZkbus2::Init_Child(setup, forceFpga);
    status.KeepWorse(InitBoard("TRcBoardZkbus2::Init", setup));
    if (status.GetCode() == MORVANE_ERROR_IO_DEVICE_OFF) {
        return status;
    }
    status.KeepWorse(RestoreValuesFromFrontendCPLDs_AndAdditionnalEEPROM());
    if (status.GetSeverity() > 2) {
        return status;
    }
    bool flashInUse = false;
    status.KeepWorse(InitFlash(&flashInUse));
    if (!flashInUse && m_support) {
        const TRcDescBoardA::AcqMode mode = setup.GetTbSetup() != nullptr
                                                ? setup.GetAcqSetup().GetAcqMode(UTlVar::Status::Coherent)
                                                : static_cast<TRcDescBoardA::AcqMode>(0);
        bool reloaded = false;
        RaiseTo(status, m_support->UpdateFPGAs(mode, GetOptions().m_fpgaFlashImage, forceFpga,
                                               GetIsSimulated(), &reloaded));
    }
    if (!m_digitizers.empty()) {
        m_acqLocked = m_digitizers.front()->AcqIsLocked();
    }
    status.KeepWorse(SelfTest());
    return status;
}

DDrStatus TRcBoardKX858::RestoreValuesFromFrontendCPLDs_AndAdditionnalEEPROM()
{
    const DDrDeviceOpenForCall opened(GetDevice());
    DDrStatus status = opened.GetStatus();
    if (m_trigger) {
        m_trigger->RetrieveCPLDValues();
    }
    for (const auto& channel : m_channels) {
        if (channel) {
            channel->RetrieveCPLDValues();
        }
    }
    if (m_desc.GetAdditionnalEeprom() == LookUpTablesInEeprom && !m_desc.GetLimit8Bits() && m_spiEeprom) {
        status.KeepWorse(m_spiEeprom->PreloadLookUpTables());
    }
    if (GetIsSimulated()) {
        status = DDrStatus();
    }
    return status;
}

DDrStatus TRcBoardKX858::Reset(const TRcInstrSetup& setup, const TRcBaseCntrl::ResetType& type)
{
    const DDrDeviceOpenForCall opened(GetDevice());
    DDrStatus status = opened.GetStatus();
    if (status.GetSeverity() < 2 && GetHW_Control() != nullptr) {
        if (type == ResetStopSsr) {
            if (!m_digitizers.empty()) {
                m_digitizers.front()->ReadNbrAcquiredSegments(false, true);
            }
            if (m_timebase) {
                m_timebase->ConfigureForReset(type);
            }
            for (const auto& digitizer : m_digitizers) {
                digitizer->ConfigureForReset(type);
            }
            HW_KeepLargerCode(status, GetHW_Control()->Load("ResetForStopSSR"));
        } else {
            if (m_timebase) {
                m_timebase->ConfigureForReset(type);
            }
            for (const auto& digitizer : m_digitizers) {
                digitizer->ConfigureForReset(type);
                if (type == ResetWithTimeStamps) {
                    status.KeepWorse(digitizer->ResetTimeStamps());
                }
            }
            HW_KeepLargerCode(status, GetHW_Control()->Load("Reset"));
            status.KeepWorse(InitBoard("InitAfterReset", setup));
        }
    }
    return status;
}

TRcTimebaseCntrlA* TRcBoardKX858::GetTimebaseCntrl() const
{
    return m_timebase.get();
}

TRcChannelCntrlA* TRcBoardKX858::GetChannelCntrl(int32_t index) const
{
    return index >= 0 && index < MaxDigChannels ? m_channels[static_cast<size_t>(index)].get() : nullptr;
}

TRcDigitizerCntrlA* TRcBoardKX858::GetDigCntrl(int32_t index) const
{
    return index >= 0 && static_cast<size_t>(index) < m_digitizers.size()
               ? m_digitizers[static_cast<size_t>(index)].get()
               : nullptr;
}

TRcBoardRead* TRcBoardKX858::GetBoardReadP(const TRcAcqSetup*)
{
    return m_reader.get();
}

const TRcCalibratorTDCFenS863* TRcBoardKX858::GetCalTdc() const
{
    return m_timebase ? &m_timebase->GetFEN863().GetCalTdc() : nullptr;
}

double TRcBoardKX858::GetTDCTimePerBin(double sampleRate) const
{
    return m_timebase ? m_timebase->GetTDCTimePerBin(sampleRate) : 0.0;
}

double TRcBoardKX858::GetCalTimeEstimateFactor() const
{
    return m_calDesc.GetCalTimeEstimateFactor();
}

void TRcBoardKX858::SetInstrP(TRcInstr* instrument)
{
    if (m_measures) {
        m_measures->SetInstrP(instrument, m_calDesc.GetDefaultSettlingTime());
        m_calDesc.BuildCalFrequecyLists(*m_measures, m_desc);
    }
}

DDrStatus TRcBoardKX858::ResetTimeStamps()
{
    return TRcBoardZkbus2::ResetTimeStamps();
}

DDrStatus TRcBoardKX858::LoadFullBefore()
{
    return DDrStatus();
}

DDrStatus TRcBoardKX858::AcqPrepareAll(DDrSettlingTime& settling, const TRcInstrSetup* setup,
                                       TRcBoardConfA* conf, const TRcBoardDelay* delay)
{
    DDrStatus status;
    DDrTRcInstr(GetDevice(), "AcqPrepareAll for load normally\n");
    if (setup == nullptr || conf == nullptr || setup->GetTbSetup() == nullptr) {
        return VI_ERROR_PARAMETER1;
    }
    const TRcTbSetup& tb = *setup->GetTbSetup();
    const TRcLUVSetup& luv = setup->GetLUVSetup();
    conf->PrepareBoardConf(luv, tb, setup->GetTrigSetup(), setup->GetAcqSetup());
    const TRcBoardDelay boardDelay =
        delay != nullptr ? *delay
                         : TRcBoardDelay(conf->GetDeltaDelaySoftware() + (conf->GetDeltaDelayHardwareLong() +
                                                                          conf->GetDeltaDelayHardwareShort()),
                                         GetTDCTimePerBin(conf->GetADCSampleRate()));
    const DDrBoardId& board = GetBoardId();
    if (const TRcChannelSetup* first = setup->GetSetupOfChannel_IntNb(board, 0); first != nullptr) {
        settling |= m_luv->ConfigureForNewSetup(luv, tb, *first, *conf);
    }
    const int32_t channels = m_desc.GetNbrOfDigChannels();
    for (int32_t index = 0; index < channels; ++index) {
        TRcChannelCntrlA* control = m_channels[static_cast<size_t>(index)].get();
        const TRcChannelSetup* channel = setup->GetSetupOfChannel_IntNb(board, index);
        if (control == nullptr || channel == nullptr) {
            continue;
        }
        if (index % 2 == 0 && index + 1 < channels) {
            auto* dual = dynamic_cast<TRcChannelCntrlDualAdc*>(control);
            const int32_t frontEnd = control->GetChanDesc().GetFrontEndType();
            if (dual != nullptr && (frontEnd == FrontEndKV3966 || frontEnd == FrontEndKV3936)) {
                dual->SetChan1Setup(setup->GetSetupOfChannel_IntNb(board, index + 1));
            }
        }
        settling |= control->ConfigureForNewSetup(luv, *channel, setup->GetTrigSetup(), *conf, nullptr);
    }
    const TRcZkbusSetup* zkbus = setup->GetZkbusSetup(board);
    for (size_t index = 0; index < m_digitizers.size(); ++index) {
        const int32_t channelNbr = m_luv->GetChannelFromDigitizerNbr(static_cast<int32_t>(index));
        const TRcChannelSetup* channel = setup->GetSetupOfChannel_IntNb(board, channelNbr);
        if (channel != nullptr && zkbus != nullptr) {
            settling |= m_digitizers[index]->ConfigureForNewSetup(*channel, luv, tb, *conf, nullptr, *zkbus,
                                                                  setup->GetTrigSetup(), setup->GetAcqSetup(),
                                                                  boardDelay);
        }
    }
    status.KeepWorse(WriteLookUpTables(*setup, *conf));
    settling |= m_support->ConfigureForNewSetup(nullptr, *setup);
    if (m_timebase) {
        TRcTimebaseCntrlA::RequiredOperation required = 0;
        settling |= m_timebase->ConfigureForNewSetup(nullptr, *setup, *conf, nullptr, &required);
    }
    if (m_trigger) {
        settling |= m_trigger->ConfigureForNewSetup(nullptr, *setup, nullptr, *conf);
    }
    return status;
}

// A table counts as written only when every digitizer took it: a
// controller that kept an older table must get the new one next time.
DDrStatus TRcBoardKX858::WriteLookUpTables(const TRcInstrSetup& setup, const TRcBoardConfA& conf)
{
    DDrStatus status;
    if (m_desc.GetDemuxType() <= 0 || !m_spiEeprom || setup.GetTbSetup() == nullptr) {
        return status;
    }
    for (int32_t index = 0; index < m_desc.GetNbrOfDigChannels(); ++index) {
        const TRcChanDesc* channel = GetDigChanDesc(index);
        if (channel == nullptr) {
            continue;
        }
        const TRcChanConf chanConf = conf.GetChanConf(setup.GetLUVSetup(), *setup.GetTbSetup(), *channel);
        for (int32_t adc = 0; adc < std::min(chanConf.nbrAdc, TRcChanConf::MaxAdcs); ++adc) {
            TRcTOR866LookUpTable* table = m_spiEeprom->GetTor866LookUp(chanConf.adcPosOnBoard[adc]);
            if (table == nullptr) {
                continue;
            }
            // adcTor counts the digitizers the converter feeds; adcTorData
            // lists them.
            DDrStatus tableStatus;
            const int32_t listed = std::clamp(chanConf.adcTor[adc], 0,
                                              static_cast<int32_t>(std::size(chanConf.adcTorData[adc])));
            for (int32_t slot = 0; slot < listed; ++slot) {
                const int32_t digitizer = chanConf.adcTorData[adc][slot];
                if (TRcDigitizerCntrlA* control = GetDigCntrl(digitizer); control != nullptr) {
                    tableStatus.KeepWorse(control->WriteLookUpTableInTOR(*table, digitizer));
                }
            }
            status.KeepWorse(tableStatus);
            if (tableStatus.GetSeverity() < 2) {
                table->SetLoaded(true);
            }
        }
    }
    return status;
}

DDrStatus TRcBoardKX858::LoadFull(TRcInstrSetup* setup, TRcBoardConfA* conf, DDrSettlingTime* settling,
                                  const TRcBoardDelay* delay, AfterLoadType* afterLoad)
{
    if (setup == nullptr || conf == nullptr || settling == nullptr) {
        return VI_ERROR_PARAMETER1;
    }
    DDrStatus status;
    const bool digitizes = m_desc.GetNbrOfDigChannels() > 0;
    if (digitizes) {
        status.KeepWorse(AcqPrepareAll(*settling, setup, conf, delay));
    }
    HW_KeepLargerCode(status, GetHW_Control()->Load("FullSetup"));
    if (GetDevice().IsSimulated() && setup->IsVisible() && digitizes) {
        LoadSimulatedSetup(*setup);
    }
    if (afterLoad != nullptr) {
        *afterLoad = AfterLoadStart;
    }
    return status;
}

DDrStatus TRcBoardKX858::LoadFullStart()
{
    DDrTRcInstr(GetDevice(), "LoadFullStart for start after full load\n");
    if (m_timebase) {
        m_timebase->SetAcqStartBit();
    }
    return GetHW_Control()->Load("Start");
}

DDrStatus TRcBoardKX858::LoadPartialAndStart(const TRcAcqSetup&)
{
    DDrTRcInstr(GetDevice(), "LoadPartialAndStart() for partial reload\n");
    for (const auto& digitizer : m_digitizers) {
        digitizer->ConfigureForSetupReload();
    }
    if (m_timebase) {
        m_timebase->ConfigureForSetupReload();
        m_timebase->SetAcqStartBit();
    }
    return GetHW_Control()->Load("ReloadSetup");
}

DDrStatus TRcBoardKX858::AcqStop()
{
    for (const auto& digitizer : m_digitizers) {
        digitizer->SetAcqStopBit();
    }
    if (m_timebase) {
        m_timebase->SetAcqStopBit();
    }
    return GetHW_Control()->Load("Stop");
}

DDrStatus TRcBoardKX858::AcqRunning(bool* running)
{
    if (!m_timebase) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    DDrStatus status = m_timebase->ReadAcqStatus();
    status.KeepWorse(m_timebase->IsAcquisitionRunning(running));
    return status;
}

DDrStatus TRcBoardKX858::WaitForAcquisitionEnd(const TRcAcqSetup&, int32_t timeoutMs)
{
    return TRcSb2BoardSteps::WaitForAcquisitionEnd(GetDevice(), timeoutMs);
}

DDrStatus TRcBoardKX858::AcqForceTrigger(const TRcAcqSetup& acq, int32_t hardwareLike, int32_t, int32_t)
{
    if (hardwareLike != 0 || acq.GetStartOnTrig(UTlVar::Status::Coherent)) {
        return m_timebase ? m_timebase->ForceTriggerHWLike(0) : DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
    }
    for (const auto& digitizer : m_digitizers) {
        digitizer->ForcedTriggerSet();
    }
    return GetHW_Control()->Load("ForcedTrigger");
}

DDrStatus TRcBoardKX858::AcqLock()
{
    return SetDigitizerLock(true, m_acqLocked);
}

DDrStatus TRcBoardKX858::AcqUnlock()
{
    return SetDigitizerLock(false, m_acqLocked);
}

// The device keeps its own codes; the board says what it means by them:
// DMA turned off is no DMA at all. The flag is the open's "DMA=0", as the
// board base's initialisation passes it.
void TRcBoardKX858::SetDMAPermission(bool dmaOff)
{
    TRcSb2BoardSteps::SetDMAPermission(GetDevice(), m_desc, m_timebase.get(), m_digitizers, !dmaOff);
}

DDrStatus TRcBoardKX858::ConfigureForGenStart(HW_ListExec* list, const TRcInstrSetup& setup)
{
    const int32_t count = std::min(m_desc.GetNbrOfDigChannels(), static_cast<int32_t>(m_digitizers.size()));
    for (int32_t index = 0; index < count; ++index) {
        m_digitizers[static_cast<size_t>(index)]->ConfigureForGenStart(list, setup);
    }
    return DDrStatus();
}

DDrStatus TRcBoardKX858::ConfigureForGenStop(HW_ListExec* list, const TRcInstrSetup& setup)
{
    const int32_t count = std::min(m_desc.GetNbrOfDigChannels(), static_cast<int32_t>(m_digitizers.size()));
    for (int32_t index = 0; index < count; ++index) {
        m_digitizers[static_cast<size_t>(index)]->ConfigureForGenStop(list, setup);
    }
    return DDrStatus();
}

DDrStatus TRcBoardKX858::ConfigureForGenCheck(HW_ListExec*, const TRcInstrSetup&)
{
    return DDrStatus();
}

DDrSettlingTime TRcBoardKX858::ConfigureForGenSetup(HW_ListExec*, TRcInstrSetup&, TRcBoardConfA*)
{
    return DDrSettlingTime();
}

DDrSettlingTime TRcBoardKX858::ConfigureForGenReload(HW_ListExec*, const TRcInstrSetup&)
{
    return DDrSettlingTime();
}

bool TRcBoardKX858::ExternalClockInUse() const
{
    const TRcInstr* instrument = m_measures ? m_measures->GetInstrP() : nullptr;
    const TRcInstrSetup* user = instrument != nullptr ? instrument->GetSetupP(TRcInstr::SetupUser) : nullptr;
    return user != nullptr && user->GetTbSetup() != nullptr &&
           user->GetTbSetup()->GetClockState(UTlVar::Status::Coherent) == MvCkExtContinuous;
}

DDrStatus TRcBoardKX858::CalibrateByType(const TRcCalFlags& flags, TRcBoardConfA* conf, double temperature,
                                         TRcCalStatus& calStatus)
{
    const std::string serial = GetSerial();
    switch (flags.GetType()) {
    case CalFull:
    case CalStore:
        return m_calibrator->CalibrateFull(serial.c_str(), flags, temperature, calStatus);
    case CalCurrentConfig:
        return m_calibrator->CalibrateLUV(serial.c_str(), flags, temperature, calStatus);
    case CalExternalClock:
        return m_calibrator->CalibrateFast(serial.c_str(), flags, temperature, calStatus, true);
    case CalCurrentFrequency: {
        DDrStatus status;
        RaiseTo(status, MORVANE_ERROR_NOT_SUPPORTED);
        return status;
    }
    case CalFast:
        return m_calibrator->CalibrateFast(serial.c_str(), flags, temperature, calStatus,
                                           ExternalClockInUse());
    case CalAutomatic: {
        calStatus.Set(TRcCalStatus::CalSkipped);
        const TRcInstr* instrument = m_measures->GetInstrP();
        bool required = false;
        DDrStatus status = TRcCalAutoRule::Required(
            *this, m_measures.get(),
            instrument != nullptr ? instrument->GetSetupP(TRcInstr::SetupUser) : nullptr, flags,
            m_desc.GetNbrOfDigChannels(), required);
        if (required) {
            status.KeepWorse(m_calibrator->CalibrateFast(serial.c_str(), flags, temperature, calStatus,
                                                         ExternalClockInUse()));
        }
        return status;
    }
    case CalLoad:
        return CalLoadFromEeprom(conf, flags, calStatus);
    default:
        return DDrStatus();
    }
}

DDrStatus TRcBoardKX858::Calibrate_Child(const TRcCalFlags& flags, TRcBoardConfA* conf, bool& done)
{
    // A cancel before any work leaves the caller's flag as it was: the
    // instrument then takes its earlier acquisition for gone.
    DDrCalProgress* progress = GetCalProgress();
    if (progress != nullptr && progress->IsCalibrateCancel()) {
        return MORVANE_ERROR_OPERATION_CANCELLED;
    }
    done = false;
    const int32_t type = flags.GetType();
    // A board without the family calibrator (calibrator type 6, or made for
    // the chain detection) calibrates nothing.
    if (NeedsCalibrator(type) && !m_calibrator) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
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
    DDrStatus status = CalibrateByType(flags, conf, temperature, calStatus);
    if (calStatus.Get() != TRcCalStatus::CalNotSupported && calStatus.Get() != TRcCalStatus::CalSkipped) {
        done = true;
        if (progress != nullptr) {
            progress->CompletedSteps();
        }
        if (type == CalStore) {
            status.KeepWorse(CalSaveToEeprom(conf, flags, status));
        }
    }
    UTlLogFile* log = GetCalLogFile();
    const auto options = static_cast<uint32_t>(flags.GetFlags());
    if ((options & OptionLogFile) != 0 && (options & OptionTimeMeasures) != 0 && log != nullptr) {
        log->Append("\n");
        if (m_measures) {
            log->Append(m_measures->GetTimerMeasures().c_str());
        }
        log->Append("\n");
        GetCalTimers()->Output(*log);
    }
    return status;
}

DDrStatus TRcBoardKX858::TestCalParam(const TRcChanDesc& channel, int32_t param, MvFixedFS fullScale, double,
                                      MvBandWidthLimit bandwidth, int32_t p6, int32_t combination1,
                                      int32_t combination2, int32_t adc, double interval, int32_t p11,
                                      int32_t p12, int32_t* out, double* outValue)
{
    return TRcSb2CalTestReads::TestCalParam(CalTestParts(), channel, param, fullScale, bandwidth, p6,
                                            combination1, combination2, adc, interval, p11, p12, out,
                                            outValue);
}

TRcSb2CalTestReads::Parts TRcBoardKX858::CalTestParts()
{
    return {*this,           m_desc,           m_calDesc,          m_measures.get(),
            m_adcMap.get(),  m_delayMap.get(), m_sampEffFir.get(), m_trigger.get(),
            m_timebase.get()};
}

DDrStatus TRcBoardKX858::TestCalCurve(const TRcChanDesc& channel, int32_t mode, int32_t, double, int32_t,
                                      int32_t, int32_t combination1, int32_t combination2, int32_t p9,
                                      double p10, int32_t, int32_t, int32_t p13, double p14, double p15,
                                      double* outA, double* outB)
{
    return TRcSb2CalTestReads::TestCalCurve(CalTestParts(), channel, mode, combination1, combination2, p9,
                                            p10, p13, p14, p15, outA, outB);
}

DDrStatus TRcBoardKX858::LogicDeviceIO(const DDrLogicDevId& id, int32_t address, uint32_t count,
                                       int32_t* data, int32_t write, int32_t space, bool flag)
{
    if (data == nullptr && space != NoDataFlags) {
        return VI_ERROR_PARAMETER5;
    }
    if (write != 0 && write != 1) {
        return VI_ERROR_PARAMETER6;
    }
    if (id.m_protocol != DDrLogicDevId::PROTOCOL_EEPROM || id.m_block != SpiEepromBlock ||
        id.m_device != SpiEepromDevice) {
        return TRcBoardZkbus2::LogicDeviceIO(id, address, count, data, write, space, flag);
    }
    if (m_desc.GetAdditionnalEeprom() != LookUpTablesInEeprom || !m_spiEeprom) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    // A client's write is refused under the safety lock whatever it asks for.
    if (write == 1 && DDrIOInterface::Get()->IsSafetyLockOn()) {
        return MORVANE_ERROR_NO_ACCESS;
    }
    if (id.m_index < 0) {
        if (write == 1) {
            return m_spiEeprom->Write(address, count, 32, DDrLogicDevEEPROM_SPI::Verify{1}, data);
        }
        return m_spiEeprom->Read(address, count, 32, data);
    }
    if (address != 0) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    if (write == 1) {
        return m_spiEeprom->WriteLookUpTable(id.m_index, count, data, true);
    }
    return m_spiEeprom->ReadLookUpTable(id.m_index, count, data);
}

DDrStatus TRcBoardKX858::WriteLookUpTable(int32_t adc, double, int32_t target, int32_t count,
                                          const int32_t* data)
{
    if (data == nullptr) {
        return MORVANE_ERROR_DATA_ARRAY;
    }
    const bool adcInRange = adc >= 0 && adc < m_desc.GetADCNbr();
    if (target == TargetEepromAndCache) {
        if (m_desc.GetAdditionnalEeprom() != LookUpTablesInEeprom || !m_spiEeprom) {
            return MORVANE_ERROR_NOT_SUPPORTED;
        }
        if (!adcInRange) {
            return VI_ERROR_PARAMETER2;
        }
        if (count != static_cast<int32_t>(DDrLogicDevEEPROM_SPI_KX858::TableValues)) {
            return VI_ERROR_PARAMETER5;
        }
        DDrStatus status =
            m_spiEeprom->WriteLookUpTable(adc, DDrLogicDevEEPROM_SPI_KX858::TableValues, data, true);
        if (status.GetSeverity() < 2) {
            RaiseTo(status, RestoreValuesFromFrontendCPLDs_AndAdditionnalEEPROM().GetCode());
        }
        return status;
    }
    if (target == TargetCache) {
        if (!m_spiEeprom) {
            return MORVANE_ERROR_NOT_SUPPORTED;
        }
        if (!adcInRange) {
            return VI_ERROR_PARAMETER2;
        }
        if (count != static_cast<int32_t>(DDrLogicDevEEPROM_SPI_KX858::TableValues)) {
            return VI_ERROR_PARAMETER5;
        }
        return m_spiEeprom->WriteLookUpTable(adc, DDrLogicDevEEPROM_SPI_KX858::TableValues, data, false);
    }
    return VI_ERROR_PARAMETER4;
}
