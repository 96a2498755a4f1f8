#include "TRcBoardGLT9066.h"

#include "DDrCalProgress.h"
#include "DDrDevice.h"
#include "DDrDeviceOpenForCall.h"
#include "DDrIOInterface.h"
#include "DDrLogicDevId.h"
#include "DDrPartIO.h"
#include "DDrFpgaFirmwareGltComm.h"
#include "DDrFpgaFirmwareGltProc.h"
#include "DDrLog.h"
#include "DDrLogicDevEEPROM_SPI_GLT.h"
#include "DDrLogicDevFlashFPGA.h"
#include "DDrLogicDevFlashRegisters.h"
#include "DDrLogicDevFlashStorage.h"
#include "DDrLogicDevFpgaGltComm.h"
#include "DDrLogicDevFpgaGltProc.h"
#include "DDrSettlingTime.h"
#include "GEnCaliber.h"
#include "GEnCommonCntrl.h"
#include "GEnFpgaCntrl.h"
#include "GEnTimebaseSetup.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcBoardConfA.h"
#include "TRcBoardDelay.h"
#include "TRcBoardReadPCI.h"
#include "TRcCalAdcIndex.h"
#include "TRcCalAdcMap.h"
#include "TRcCalAutoRule.h"
#include "TRcCalFlags.h"
#include "TRcCalStatus.h"
#include "TRcCalibratorOffsetRelAndGain.h"
#include "TRcChannelSetup.h"
#include "TRcInstr.h"
#include "TRcSb2BoardSteps.h"
#include "TRcSerializedCal.h"
#include "TRcTor866CaliberDMY.h"
#include "GEnDac973xCaliberSD.h"
#include "TRcCalDelayMap.h"
#include "TRcCalPartList.h"
#include "TRcCalTimers.h"
#include "TRcCalibratorLikeKX858.h"
#include "TRcCalibratorMeasuresChar.h"
#include "TRcCalibratorMeasuresShort.h"
#include "TRcCalibratorSampEffFir.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcChannelCntrlJIB368.h"
#include "TRcChannelCntrlLikeFRT1066.h"
#include "TRcChannelCntrlLikeFRT9566.h"
#include "TRcChannelCntrlLikeKV3066.h"
#include "TRcChannelCntrlSamplerVex.h"
#include "TRcDesc.h"
#include "TRcDigitizerCntrlLikeFRT1066.h"
#include "TRcDigitizerCntrlLikeKV3966.h"
#include "TRcDigitizerCntrlLikeKX858.h"
#include "TRcDigitizerCntrlSamplerVex.h"
#include "TRcExtTriggerCntrlJIB368.h"
#include "TRcInstrSetup.h"
#include "TRcIoRocket.h"
#include "TRcLUVCntrl.h"
#include "TRcLUVSetup.h"
#include "TRcMezzIOCntrl.h"
#include "TRcMezzIOSetup.h"
#include "TRcQW1066ADCDelays.h"
#include "TRcQW1066FIRFilter.h"
#include "TRcQW1066LookUpTable.h"
#include "TRcSupportCntrl.h"
#include "TRcTOR866LookUpTable.h"
#include "TRcTbSetup.h"
#include "TRcTimebaseCntrlLikeGLT.h"
#include "TRcTriggerCntrlStd.h"
#include "UTlFunc.h"
#include "UTlIniFile.h"
#include "UTlLogFile.h"
#include "UTlRunEachStep.h"
#include "Z_CLocaleScope.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <iterator>
#include <utility>

namespace glt9066board {

constexpr int32_t FrontEndKV3066 = 14;
constexpr int32_t FrontEndSamplerVex = 15;
constexpr int32_t FrontEndFRT1066 = 17;
constexpr int32_t FrontEndFRT9566 = 18;
constexpr int32_t DigitizerKX858 = 2;
constexpr int32_t DigitizerKV3966 = 5;
constexpr int32_t DigitizerSamplerVex = 7;
constexpr int32_t DigitizerKV3966B = 8;
constexpr int32_t DigitizerFRT1066 = 9;
constexpr int32_t TriggerJib368 = 2;
constexpr int32_t TriggerJib368B = 4;
constexpr int32_t CalibratorNone = 6;
constexpr int32_t CalibratorNoFrequencyLists = 2;
constexpr int32_t HiddenBoard = 1;
constexpr int32_t CalibratorBanks = 2;
constexpr int32_t FlashOnBoard = 1;
constexpr int32_t EepromTor866Tables = 2;
constexpr int32_t EepromQW1066Tables = 4;
constexpr int32_t EepromQW1066TablesB = 5;
constexpr int32_t AcqModeFpgaDDr2 = 8;
constexpr int32_t AcqModeFpgaInternal = 9;
constexpr int32_t AcqModeQW1066 = 11;
constexpr int32_t TimebaseQW1066 = 12;
constexpr int32_t AcqModeFlagsQW1066NoReload = 13;
constexpr int32_t GenOutputModeKeepClocks = 501;
constexpr int32_t MezzIOClockForced2 = 2;
constexpr int32_t ResetStopSsr = 2;
constexpr int32_t ResetWithTimeStamps = 1;
constexpr uint32_t FenClockWait = 50000;
constexpr const char* SourcePath = "Products/DeviceDrivers/ZoKOB/TRcBoardGLT9066";

// Raises the status to the code when the code is the larger.
void RaiseTo(DDrStatus& status, int32_t code)
{
    if (static_cast<uint32_t>(status.GetCode()) < static_cast<uint32_t>(code)) {
        status = DDrStatus(code);
    }
}

// A descriptor of no ADC per channel counts one.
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

// The FRT1066 digitizers of a half share the first one's memory
// controller; a board of fewer than two channels is one half a channel.
int32_t HalfOfChannels(const TRcDesc& desc)
{
    return std::max(desc.GetNbrOfDigChannels() / 2, 1);
}

std::atomic<TRcBoardGLT9066::ReaderMaker>& ReaderMakerSlot()
{
    static std::atomic<TRcBoardGLT9066::ReaderMaker> maker{nullptr};
    return maker;
}

DDrStatus NotSupported()
{
    return DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
}

// Whether the module refused to prepare its memory for a start, as opposed
// to a board without the firmware of the mode.
bool MemoryRefused(const DDrStatus& prepared)
{
    return prepared.GetSeverity() > 1 && prepared.GetCode() != MORVANE_ERROR_NOT_SUPPORTED;
}

} // namespace glt9066board

TRcBoardGLT9066::ReaderMaker TRcBoardGLT9066::SetReaderMaker(ReaderMaker maker)
{
    return glt9066board::ReaderMakerSlot().exchange(maker);
}

TRcBoardGLT9066::TRcBoardGLT9066(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap)
    : TRcBoardCalAccessors(device, iniFile, geoMap), m_caliber(std::make_unique<GEnCaliber>())
{}

TRcBoardGLT9066::~TRcBoardGLT9066() = default;

DDrBoard* TRcBoardGLT9066::Make(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap)
{
    return new TRcBoardGLT9066(device, iniFile, geoMap);
}

// The board has eight channel controls and gives every digitizer the
// control of its channel: counts past them would reach past the parts.
bool TRcBoardGLT9066::CountsFitTheParts() const
{
    const int32_t channels = m_desc.GetNbrOfDigChannels();
    if (channels < 0 || channels > MaxDigChannels) {
        return false;
    }
    for (int32_t digitizer = 0; digitizer < m_desc.GetNbrOfDigitizers(); ++digitizer) {
        if (glt9066board::ChannelOfDigitizer(m_desc, digitizer) >= channels) {
            return false;
        }
    }
    return true;
}

DDrStatus TRcBoardGLT9066::Create_Child(UTlLogFile& logFile, DDrCalProgress& progress, const BoardRole& role,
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
    m_calDesc = TRcCalDescKX858(static_cast<int8_t>(m_desc.GetCalValuesToUse()), 0);
    m_adcMap = std::make_unique<TRcCalAdcMap>(GetParts(), TRcCal::IdBoard_CalAdcGainOffset, timers, m_calDesc,
                                              m_desc);
    m_delayMap = std::make_unique<TRcCalDelayMap>(*GetAttrList(), GetParts(), TRcCal::IdBoard_CalDelay,
                                                  *timers.Get(TRcCalTimers::TimerDelay), m_calDesc, m_desc);
    m_sampEffFir = std::make_unique<TRcCalibratorSampEffFir>(
        TRcCal::IdBoard_CalSampEfficiency, timers.Get(TRcCalTimers::TimerSampEffFir),
        m_desc.GetNbrOfADCsPerChannel(), m_desc.GetNbrOfDigChannels(), m_calDesc);
    GetCalPartList().Add(m_adcMap.get());
    GetCalPartList().Add(m_delayMap.get());
    GetCalPartList().Add(m_sampEffFir.get());
    m_luv = std::make_unique<TRcLUVCntrl>(m_desc, m_desc, control);
    m_support = std::make_unique<TRcSupportCntrl>(GetParts(), GetCalPartList(), *GetAttrList(), m_desc,
                                                  m_desc, control, GetIniFile(), GetName());
    if (m_desc.GetHasAdditionnalEeprom()) {
        m_eeprom =
            std::make_unique<DDrLogicDevEEPROM_SPI_GLT>(*GetAttrList(), control, m_desc, m_desc.GetADCNbr());
    }
    m_timebase = TRcTimebaseCntrlLikeGLT::Make(GetParts(), GetCalPartList(), timers, m_calDesc, *m_delayMap,
                                               *GetAttrList(), m_desc, control, GetIniFile());
    if (m_timebase) {
        m_timebase->ResetNow();
    }
    MakeChannelControls(value1, value2);
    MakeDigitizerControls();
    MakeTriggerControl(value1, value2);
    if (visibility.m_flag != glt9066board::HiddenBoard) {
        if (m_desc.GetNbrOfDataBits() <= 8) {
            m_measures = std::make_unique<TRcCalibratorMeasuresChar>(this, m_desc);
        } else {
            m_measures = std::make_unique<TRcCalibratorMeasuresShort>(this, m_desc, 1);
        }
        if (m_desc.GetCalibratorType() != glt9066board::CalibratorNone) {
            m_calibrator = std::make_unique<TRcCalibratorLikeKX858>(
                *m_measures, GetCalPartList(), timers, m_calDesc, glt9066board::CalibratorBanks,
                CanGenerate(), this, *GetAttrList(), m_desc, logFile, GetIniFile(), progress);
        }
    }
    AddPartsToLoadLists(*control);
    TRcDigitizerCntrlA* first = m_digitizers.empty() ? nullptr : m_digitizers.front().get();
    m_pciReader =
        std::make_unique<TRcBoardReadPCI>(&GetDevice(), this, &m_desc, first, *GetAttrList(), GetIniFile());
    status.KeepWorse(GetDevice().Initialize(DeviceInitValue));
    // Programmed transfers until the initialisation applies the open's option.
    SetDMAPermission(true);
    MakeReaders();
    m_rocketIo = std::make_unique<TRcIoRocket>(control, true, GetParts());
    if (m_desc.GetFlash() == glt9066board::FlashOnBoard) {
        m_flashRegisters = std::make_unique<DDrLogicDevFlashRegisters>(control);
        m_fpgaFlash = std::make_unique<DDrLogicDevFlashFPGA>(m_flashProgress, m_flashRegisters.get());
        m_dataFlash = std::make_unique<DDrLogicDevFlashStorage>(m_flashProgress, m_flashRegisters.get(), 1);
    }
    m_procFpga = dynamic_cast<DDrLogicDevFpgaGltProc*>(m_support->GetFPGA(0, 0));
    m_commFpga = dynamic_cast<DDrLogicDevFpgaGltComm*>(m_support->GetFPGA(1, 0));
    m_mezzIO = std::make_unique<TRcMezzIOCntrl>(m_desc, control, GetParts(), m_procFpga);
    m_genFpga = std::make_unique<GEnFpgaCntrl>(*GetAttrList(), m_desc, GetBoardId(), GetFirmwareProcP());
    m_flashProgress.AddAttribute(*GetAttrList());
    return status;
}

void TRcBoardGLT9066::MakeChannelControls(int32_t value1, int32_t value2)
{
    HW_Control* control = GetHW_Control();
    for (int32_t index = 0; index < m_desc.GetNbrOfDigChannels(); ++index) {
        const TRcChanDesc chanDesc = TRcChannelCntrlA::GetAutoDetectedFe(this, m_desc, m_desc, index, value1,
                                                                         value2, GetIsSimulated(), control);
        auto& slot = m_channels[static_cast<size_t>(index)];
        switch (chanDesc.GetFrontEndType()) {
        case glt9066board::FrontEndKV3066:
            slot = std::make_unique<TRcChannelCntrlLikeKV3066>(GetParts(), GetCalPartList(), *GetCalTimers(),
                                                               m_calDesc, *m_adcMap, GetIniFile(), m_desc,
                                                               chanDesc, control);
            break;
        case glt9066board::FrontEndSamplerVex:
            slot = std::make_unique<TRcChannelCntrlSamplerVex>(GetParts(), chanDesc, control);
            break;
        case glt9066board::FrontEndFRT1066:
            slot = std::make_unique<TRcChannelCntrlLikeFRT1066>(GetParts(), GetIniFile(), m_desc, chanDesc,
                                                                control);
            break;
        case glt9066board::FrontEndFRT9566:
            slot = std::make_unique<TRcChannelCntrlLikeFRT9566>(GetParts(), GetIniFile(), m_desc, chanDesc,
                                                                control);
            break;
        default:
            slot = std::make_unique<TRcChannelCntrlJIB368>(GetParts(), GetCalPartList(), *GetCalTimers(),
                                                           m_calDesc, *m_adcMap, chanDesc, control);
            break;
        }
    }
}

// Odd KV3966 digitizers work through digitizer 0; the FRT1066 digitizers
// after the first of a half use its memory controller.
void TRcBoardGLT9066::MakeDigitizerControls()
{
    HW_Control* control = GetHW_Control();
    const int32_t type = m_desc.GetDigitizerType();
    for (int32_t index = 0; index < m_desc.GetNbrOfDigitizers(); ++index) {
        const TRcChanDesc& chanDesc =
            m_channels[static_cast<size_t>(glt9066board::ChannelOfDigitizer(m_desc, index))]->GetChanDesc();
        std::unique_ptr<TRcDigitizerCntrlA> digitizer;
        if (type == glt9066board::DigitizerSamplerVex) {
            digitizer = std::make_unique<TRcDigitizerCntrlSamplerVex>(
                GetParts(), *GetCalTimers(), m_calDesc, *GetAttrList(), GetIniFile(), m_desc, chanDesc,
                *m_sampEffFir, m_timebase.get(), control, index);
        } else if (type == glt9066board::DigitizerKV3966 || type == glt9066board::DigitizerKV3966B) {
            TRcDigitizerCntrlA* partner = index % 2 != 0 ? m_digitizers.front().get() : nullptr;
            digitizer = std::make_unique<TRcDigitizerCntrlLikeKV3966>(
                this, GetIniFile(), m_desc, chanDesc, m_timebase.get(), control, index, partner);
        } else if (type == glt9066board::DigitizerFRT1066) {
            TRcDigitizerCntrlA* previous = m_digitizers.empty() ? nullptr : m_digitizers.back().get();
            auto frt1066 = std::make_unique<TRcDigitizerCntrlLikeFRT1066>(
                *GetAttrList(), GetIniFile(), m_desc, chanDesc, m_timebase.get(), control, index, previous);
            if (index % glt9066board::HalfOfChannels(m_desc) != 0) {
                if (auto* owner = dynamic_cast<TRcDigitizerCntrlLikeFRT1066*>(previous)) {
                    frt1066->SetMac(owner->GetTor());
                }
            }
            digitizer = std::move(frt1066);
        } else {
            digitizer = std::make_unique<TRcDigitizerCntrlLikeKX858>(this, GetIniFile(), m_desc, chanDesc,
                                                                     m_timebase.get(), *m_adcMap,
                                                                     *m_sampEffFir, control, index);
        }
        m_digitizers.push_back(std::move(digitizer));
    }
}

void TRcBoardGLT9066::MakeTriggerControl(int32_t value1, int32_t value2)
{
    m_trigIn = std::make_unique<TRcChanDesc>(m_desc, m_desc, this, -1, value1, value2);
    m_trigIn2 = std::make_unique<TRcChanDesc>(m_desc, m_desc, this, -2, value1, value2);
    const int32_t type = m_desc.GetTriggerType();
    if (type == glt9066board::TriggerJib368 || type == glt9066board::TriggerJib368B) {
        m_trigger = std::make_unique<TRcExtTriggerCntrlJIB368>(GetParts(), GetCalPartList(), *GetCalTimers(),
                                                               m_calDesc, m_desc, m_desc, *m_trigIn,
                                                               *m_trigIn2, GetHW_Control());
        return;
    }
    m_trigger = std::make_unique<TRcTriggerCntrlStd>(GetParts(), GetCalPartList(), *GetCalTimers(), m_calDesc,
                                                     m_desc, m_desc, *m_trigIn, *m_trigIn2, GetHW_Control());
}

// The FPGA-memory reader for modes 8 and 9; the QW1066 readers for mode 11
// on the QW1066 timebase. Without an entered maker the board has no reader
// for those modes.
void TRcBoardGLT9066::MakeReaders()
{
    const ReaderMaker maker = glt9066board::ReaderMakerSlot().load();
    if (maker == nullptr) {
        return;
    }
    TRcDigitizerCntrlA* first = m_digitizers.empty() ? nullptr : m_digitizers.front().get();
    auto available = [this](int32_t mode) {
        return m_desc.GetAvailableMode(static_cast<TRcDescBoardA::AcqMode>(mode));
    };
    if (available(glt9066board::AcqModeFpgaDDr2) || available(glt9066board::AcqModeFpgaInternal)) {
        m_glt9066Reader = maker(ReaderKind::Glt9066, *this, first);
    }
    if (available(glt9066board::AcqModeQW1066) && m_desc.GetTimebaseType() == glt9066board::TimebaseQW1066) {
        m_qw1066FifoReader = maker(ReaderKind::QW1066Fifo, *this, first);
        m_qw1066TorReader = maker(ReaderKind::QW1066Tor, *this, first);
    }
}

void TRcBoardGLT9066::AddPartsToLoadLists(HW_Control& control)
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
    TRcSb2BoardSteps::ReadCapabilities(control, GetTimebaseCntrl(), m_capabilities);
}

DDrStatus TRcBoardGLT9066::Clean_Child()
{
    DDrStatus status;
    if (GetAttrList() != nullptr) {
        m_flashProgress.RemoveAttribute(*GetAttrList());
    }
    m_mezzIO.reset();
    m_rocketIo.reset();
    m_fpgaFlash.reset();
    m_dataFlash.reset();
    m_flashRegisters.reset();
    m_glt9066Reader.reset();
    m_qw1066FifoReader.reset();
    m_qw1066TorReader.reset();
    m_procFpga = nullptr;
    m_commFpga = nullptr;
    m_genFpga.reset();
    if (m_timebase) {
        // The power-down builds a list: one that finds no memory (a creation
        // that ran out of memory cleans the board while every allocation
        // fails) must not keep the parts, whose attributes are in the
        // instrument's list, which goes before the board.
        try {
            m_timebase->SetPowerBit(0);
            HW_KeepLargerCode(status, GetHW_Control()->Load("PowerOff"));
        } catch (const std::bad_alloc&) {
            status.KeepWorse(MORVANE_ERROR_OUT_OF_MEMORY);
        }
    }
    m_pciReader.reset();
    m_eeprom.reset();
    for (auto& channel : m_channels) {
        channel.reset();
    }
    // A later digitizer may use an earlier one's memory controller: the
    // later ones go first.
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
    m_measures.reset();
    status.KeepWorse(TRcBoardZkbus2::Clean_Child());
    return status;
}

// The device keeps its own codes; the board says what it means by them:
// DMA turned off is no DMA at all.
void TRcBoardGLT9066::SetDMAPermission(bool dmaOff)
{
    TRcSb2BoardSteps::SetDMAPermission(GetDevice(), m_desc, m_timebase.get(), m_digitizers, !dmaOff);
}

TRcTimebaseCntrlA* TRcBoardGLT9066::GetTimebaseCntrl() const
{
    return m_timebase.get();
}

TRcChannelCntrlA* TRcBoardGLT9066::GetChannelCntrl(int32_t index) const
{
    return index >= 0 && index < MaxDigChannels ? m_channels[static_cast<size_t>(index)].get() : nullptr;
}

TRcDigitizerCntrlA* TRcBoardGLT9066::GetDigCntrl(int32_t index) const
{
    return index >= 0 && static_cast<size_t>(index) < m_digitizers.size()
               ? m_digitizers[static_cast<size_t>(index)].get()
               : nullptr;
}

DDrFpgaFirmwareGltProc* TRcBoardGLT9066::GetFirmwareProcP() const
{
    return m_procFpga != nullptr ? m_procFpga->GetFirmwareP() : nullptr;
}

DDrFpgaFirmwareGltComm* TRcBoardGLT9066::GetFirmwareCommP() const
{
    return m_commFpga != nullptr ? m_commFpga->GetFirmwareP() : nullptr;
}

bool TRcBoardGLT9066::IsZKBUSCompatibleWith(const TRcBoard*) const
{
    return false;
}

DDrStatus TRcBoardGLT9066::ResetTimeStamps()
{
    return TRcBoardZkbus2::ResetTimeStamps();
}

TRcBoardRead* TRcBoardGLT9066::GetBoardReadP(const TRcAcqSetup* acq)
{
    if (acq == nullptr) {
        return m_pciReader.get();
    }
    switch (static_cast<int32_t>(acq->GetAcqMode(UTlVar::Status::Saved))) {
    case 0:
    case 1:
        if (m_desc.GetChanCombination() == CombinationQW1066) {
            return m_qw1066TorReader.get();
        }
        return m_pciReader.get();
    case glt9066board::AcqModeFpgaDDr2:
    case glt9066board::AcqModeFpgaInternal:
        return m_glt9066Reader.get();
    case glt9066board::AcqModeQW1066:
        return m_qw1066FifoReader.get();
    default:
        return m_pciReader.get();
    }
}

const TRcCalibratorTDCFenS863* TRcBoardGLT9066::GetCalTdc() const
{
    return m_timebase ? &m_timebase->GetFEN863().GetCalTdc() : nullptr;
}

double TRcBoardGLT9066::GetTDCTimePerBin(double sampleRate) const
{
    return m_timebase ? m_timebase->GetTDCTimePerBin(sampleRate) : 0.0;
}

double TRcBoardGLT9066::GetCalTimeEstimateFactor() const
{
    return m_calDesc.GetCalTimeEstimateFactor();
}

void TRcBoardGLT9066::SetInstrP(TRcInstr* instrument)
{
    if (!m_measures) {
        return;
    }
    m_measures->SetInstrP(instrument, m_calDesc.GetDefaultSettlingTime());
    const int32_t type = m_desc.GetCalibratorType();
    if (type != glt9066board::CalibratorNone && type != glt9066board::CalibratorNoFrequencyLists) {
        m_calDesc.BuildCalFrequecyLists(*m_measures, m_desc);
    }
}

// ---- initialisation and reset

DDrStatus TRcBoardGLT9066::InitBoard(const char* name, const TRcInstrSetup& setup)
{
    return TRcSb2BoardSteps::InitBoard(GetDevice(), name, setup, m_timebase.get(), m_digitizers, m_channels,
                                       *m_support);
}

DDrStatus TRcBoardGLT9066::Init_Child(const TRcInstrSetup& setup, bool forceFpga)
{
    // Making the board reset the module's control FPGA: whichever step of
    // the initialisation the module refuses, the clock managers are no
    // longer as last set, and the next change of the mezzanine's clock sets
    // them and the DDR2 after them.
    m_dcmMode = 0;
    DDrStatus status = TRcBoardZkbus2::Init_Child(setup, forceFpga);
    status.KeepWorse(InitBoard("TRcBoardGLT9066::Init_Child", setup));
    if (status.GetCode() == MORVANE_ERROR_IO_DEVICE_OFF) {
        return status;
    }
    status.KeepWorse(RestoreValuesFromFrontendCPLDs_AndAdditionnalEEPROM());
    if (status.GetSeverity() > 2) {
        return status;
    }
    bool fromFlash = false;
    status.KeepWorse(InitFlash(&fromFlash));
    if (!fromFlash) {
        const TRcDescBoardA::AcqMode mode = setup.GetTbSetup() != nullptr
                                                ? setup.GetAcqSetup().GetAcqMode(UTlVar::Status::Coherent)
                                                : static_cast<TRcDescBoardA::AcqMode>(0);
        bool reloaded = false;
        glt9066board::RaiseTo(status, m_support->UpdateFPGAs(mode, GetOptions().m_fpgaFlashImage, forceFpga,
                                                             GetIsSimulated(), &reloaded));
    }
    if (!m_digitizers.empty()) {
        m_acqLocked = m_digitizers.front()->AcqIsLocked();
    }
    status.KeepWorse(SelfTest());
    HW_ListExec list("TRcBoardGLT9066::Init_Child");
    const DDrStatus glt = InitGlt(list);
    if (status.GetCode() != MORVANE_ERROR_FILE_NOT_FOUND) {
        status.KeepWorse(glt);
    }
    return status;
}

DDrStatus TRcBoardGLT9066::InitGlt(HW_ListExec& list)
{
    DDrStatus status = m_rocketIo->Init(list);
    status.KeepWorse(InitFPGAs(list, DcmNormal));
    // As after construction, the first change of the mezzanine's clock
    // after an initialisation sets the clock managers whatever it asks.
    m_dcmMode = 0;
    status.KeepWorse(m_mezzIO->Init(list));
    status.KeepWorse(list.Execute(GetDevice()));
    list.Clear();
    status.KeepWorse(CheckFPGAs());
    status.KeepWorse(ConfigureDDr2());
    return status;
}

DDrStatus TRcBoardGLT9066::InitFPGAs(HW_ListExec& list, DcmMode mode)
{
    Wait1us(list, glt9066board::FenClockWait, " for FEN clock to be OK");
    DDrSettlingTime reset;
    if (m_procFpga != nullptr) {
        reset |= m_procFpga->MakeEnterReset(list);
    }
    if (m_commFpga != nullptr) {
        reset |= m_commFpga->MakeEnterReset(list);
    }
    Wait1us(list, reset.Get(), " during FPGA reset");
    DDrSettlingTime exit;
    if (m_procFpga != nullptr) {
        exit |= m_procFpga->MakeExitReset(list);
    }
    if (m_commFpga != nullptr) {
        exit |= m_commFpga->MakeExitReset(list);
    }
    Wait1us(list, exit.Get(), " after FPGA reset");
    DDrSettlingTime dcm;
    if (DDrFpgaFirmwareGltProc* proc = GetFirmwareProcP()) {
        dcm |= proc->ConfigureDCM(list, static_cast<int32_t>(mode));
    }
    if (DDrFpgaFirmwareGltComm* comm = GetFirmwareCommP()) {
        dcm |= comm->ConfigureDCM(list, static_cast<int32_t>(mode));
    }
    Wait1us(list, dcm.Get(), " for DCMs to lock");
    // The managers now run in this mode, whoever set them (an
    // initialisation, a reset, a generator's setup): the mezzanine's clock
    // compares its mode with this one.
    m_dcmMode = mode;
    return DDrStatus();
}

DDrStatus TRcBoardGLT9066::CheckFPGAs()
{
    DDrFpgaFirmwareGltProc* proc = GetFirmwareProcP();
    DDrFpgaFirmwareGltComm* comm = GetFirmwareCommP();
    if (proc != nullptr) {
        proc->CheckDCM();
    }
    if (comm != nullptr) {
        comm->CheckDCM();
    }
    DDrStatus status;
    const bool simulated = GetDevice().IsSimulated();
    if (proc != nullptr && !proc->IsSupported() && !simulated) {
        glt9066board::RaiseTo(status, MORVANE_ERROR_FIRMWARE_NOT_SUPPORTED);
    }
    if (comm != nullptr && !comm->IsSupported() && !simulated) {
        glt9066board::RaiseTo(status, MORVANE_ERROR_FIRMWARE_NOT_SUPPORTED);
    }
    return status;
}

DDrStatus TRcBoardGLT9066::ConfigureDDr2()
{
    if (m_commFpga == nullptr) {
        return glt9066board::NotSupported();
    }
    return m_commFpga->ConfigureDDr2(&m_caliber->GetDDR2Calibers());
}

// Marks the FPGAs programmed from flash when the flash configured them; else
// programs each from the flash configuration the options name, and marks
// it only when the program succeeded.
DDrStatus TRcBoardGLT9066::InitFlash(bool* done)
{
    if (done != nullptr) {
        *done = false;
    }
    if (!m_fpgaFlash) {
        return DDrStatus();
    }
    bool configured = false;
    DDrStatus status = m_fpgaFlash->InitFlash(&configured);
    const int32_t image = GetOptions().m_fpgaFlashImage;
    for (int32_t group = 0; group <= 3; ++group) {
        for (int32_t index = 0; index < m_desc.GetNbrLogDevs(group); ++index) {
            DDrLogicDevFpgaA* fpga = m_support->GetFPGA(group, index);
            if (fpga == nullptr) {
                continue;
            }
            if (configured) {
                fpga->SetProgrammedFromFlash(group, -1);
                if (done != nullptr) {
                    *done = true;
                }
            } else if (image != 0) {
                const DDrLogicDevId id(DDrLogicDevId::PROTOCOL_FLASH, group + 1, index + 1, image);
                status.KeepWorse(ConfigLogicDevice(id, nullptr, 0));
                if (done != nullptr) {
                    *done = true;
                }
            }
        }
    }
    return status;
}

DDrStatus TRcBoardGLT9066::RestoreValuesFromFrontendCPLDs_AndAdditionnalEEPROM()
{
    const DDrDeviceOpenForCall opened(GetDevice());
    DDrStatus status = opened.GetStatus();
    if (status.GetSeverity() <= 1) {
        if (m_trigger) {
            m_trigger->RetrieveCPLDValues();
        }
        for (const auto& channel : m_channels) {
            if (channel) {
                channel->RetrieveCPLDValues();
            }
        }
        const int32_t kind = m_desc.GetAdditionnalEeprom();
        const bool tables = kind == glt9066board::EepromTor866Tables ||
                            kind == glt9066board::EepromQW1066Tables ||
                            kind == glt9066board::EepromQW1066TablesB;
        if (tables && !m_desc.GetLimit8Bits() && m_eeprom) {
            status.KeepWorse(m_eeprom->PreloadLookUpTables());
        }
        if (GetIsSimulated()) {
            status = DDrStatus();
        }
    }
    return status;
}

DDrStatus TRcBoardGLT9066::Reset(const TRcInstrSetup& setup, const TRcBaseCntrl::ResetType& type)
{
    const DDrDeviceOpenForCall opened(GetDevice());
    DDrStatus status = opened.GetStatus();
    if (status.GetSeverity() <= 1) {
        if (type == glt9066board::ResetStopSsr) {
            if (!m_timebase) {
                status.KeepWorse(glt9066board::NotSupported());
            } else {
                if (!m_digitizers.empty()) {
                    m_digitizers.front()->ReadNbrAcquiredSegments(false, true);
                }
                m_timebase->ConfigureForReset(type);
                for (const auto& digitizer : m_digitizers) {
                    digitizer->ConfigureForReset(type);
                }
                HW_KeepLargerCode(status, GetHW_Control()->Load("ResetForStopSSR"));
            }
        } else {
            // As for an initialisation: the module's reset leaves the clock
            // managers no longer as last set, also when an exception (out of
            // memory) cuts it short before the FPGAs' list runs.
            m_dcmMode = 0;
            if (m_timebase) {
                m_timebase->ConfigureForReset(type);
            }
            for (const auto& digitizer : m_digitizers) {
                digitizer->ConfigureForReset(type);
                if (type == glt9066board::ResetWithTimeStamps) {
                    status.KeepWorse(digitizer->ResetTimeStamps());
                }
            }
            HW_KeepLargerCode(status, GetHW_Control()->Load("Reset"));
            status.KeepWorse(InitBoard("InitAfterReset", setup));
            HW_ListExec list("TRcBoardGLT9066::Reset");
            status.KeepWorse(InitGlt(list));
        }
    }
    return status;
}

// ---- acquisition loading and control

TRcChannelCntrlLikeFRT1066* TRcBoardGLT9066::FirstFrontEndFRT1066() const
{
    return dynamic_cast<TRcChannelCntrlLikeFRT1066*>(m_channels[0].get());
}

void TRcBoardGLT9066::CheckClearAdc(bool (*holds)(uint32_t edges), const char* condition, int line,
                                    const char* message, bool& once)
{
    if (m_desc.GetChanCombination() != CombinationQW1066) {
        return;
    }
    TRcChannelCntrlLikeFRT1066* frontEnd = FirstFrontEndFRT1066();
    if (frontEnd == nullptr) {
        return;
    }
    uint32_t value = 0;
    frontEnd->ReadMainStatus(&value);
    if (GetDevice().IsSimulated() || holds(value & ClearAdcEdges)) {
        return;
    }
    UTlFunc::_assert_HW(condition, glt9066board::SourcePath, line, message, once);
}

DDrStatus TRcBoardGLT9066::AcqLock()
{
    return SetDigitizerLock(true, m_acqLocked);
}

DDrStatus TRcBoardGLT9066::AcqUnlock()
{
    return SetDigitizerLock(false, m_acqLocked);
}

DDrStatus TRcBoardGLT9066::LoadFullBefore()
{
    return DDrStatus();
}

DDrStatus TRcBoardGLT9066::LoadFull(TRcInstrSetup* setup, TRcBoardConfA* conf, DDrSettlingTime* settling,
                                    const TRcBoardDelay* delay, AfterLoadType* afterLoad)
{
    const bool digitizes = m_desc.GetNbrOfDigChannels() > 0;
    // Generators of timebase type 7 have no board configuration; only the
    // digitizer side needs one.
    if (setup == nullptr || settling == nullptr || (conf == nullptr && digitizes)) {
        return VI_ERROR_PARAMETER1;
    }
    DDrStatus status;
    if (digitizes) {
        status.KeepWorse(AcqPrepareAll(*settling, setup, conf, delay));
    }
    if (afterLoad != nullptr) {
        *afterLoad = AfterLoadStart;
    }
    HW_KeepLargerCode(status, GetHW_Control()->Load("FullSetup"));
    if (GetDevice().IsSimulated() && setup->IsVisible() && digitizes) {
        LoadSimulatedSetup(*setup);
    }
    status.KeepWorse(MezzIOGenChange(setup));
    if (m_desc.GetChanCombination() == CombinationQW1066 &&
        !setup->GetAcqSetup().GetIsQW1066Fifo(UTlVar::Status::Coherent) && m_channels[0]) {
        HW_ListExec list("TRcBoardGLT9066::LoadFull");
        status.KeepWorse(m_channels[0]->ConfFull(list, *setup, *conf));
    }
    return status;
}

DDrStatus TRcBoardGLT9066::AcqPrepareAll(DDrSettlingTime& settling, const TRcInstrSetup* setup,
                                         TRcBoardConfA* conf, const TRcBoardDelay* delay)
{
    DDrTRcInstr(GetDevice(), "AcqPrepareAll for load normally\n");
    if (setup == nullptr || conf == nullptr || setup->GetTbSetup() == nullptr) {
        return VI_ERROR_PARAMETER1;
    }
    const TRcTbSetup& tb = *setup->GetTbSetup();
    const TRcLUVSetup& luv = setup->GetLUVSetup();
    conf->PrepareBoardConf(luv, tb, setup->GetTrigSetup(), setup->GetAcqSetup());
    const TRcBoardDelay boardDelay =
        delay != nullptr
            ? *delay
            : TRcBoardDelay(conf->GetDeltaDelayHardwareLong() + conf->GetDeltaDelayHardwareShort() +
                                conf->GetDeltaDelaySoftware(),
                            GetTDCTimePerBin(conf->GetADCSampleRate()));
    const DDrBoardId& board = GetBoardId();
    if (const TRcChannelSetup* first = setup->GetSetupOfChannel_IntNb(board, 0); first != nullptr) {
        settling |= m_luv->ConfigureForNewSetup(luv, tb, *first, *conf);
    }
    for (int32_t index = 0; index < m_desc.GetNbrOfDigChannels(); ++index) {
        TRcChannelCntrlA* control = m_channels[static_cast<size_t>(index)].get();
        const TRcChannelSetup* channel = setup->GetSetupOfChannel_IntNb(board, index);
        if (control != nullptr && channel != nullptr) {
            settling |= control->ConfigureForNewSetup(luv, *channel, setup->GetTrigSetup(), *conf, nullptr);
        }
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
    DDrStatus status;
    const int32_t kind = m_desc.GetAdditionnalEeprom();
    if (kind == glt9066board::EepromTor866Tables) {
        status.KeepWorse(LoadTOR866LookUp(*setup, *conf));
    } else if (kind == glt9066board::EepromQW1066Tables || kind == glt9066board::EepromQW1066TablesB) {
        status.KeepWorse(LoadQW1066LookUp(*setup, *conf));
    }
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

// Every converter of every digital channel's configuration in the setup.
void TRcBoardGLT9066::ForEachConverter(const TRcInstrSetup& setup, const TRcBoardConfA& conf,
                                       const std::function<void(const TRcChanConf&, int32_t)>& visit) const
{
    if (!m_eeprom || setup.GetTbSetup() == nullptr) {
        return;
    }
    for (int32_t index = 0; index < m_desc.GetNbrOfDigChannels(); ++index) {
        const TRcChanDesc* channel = GetDigChanDesc(index);
        if (channel == nullptr) {
            continue;
        }
        const TRcChanConf chanConf = conf.GetChanConf(setup.GetLUVSetup(), *setup.GetTbSetup(), *channel);
        for (int32_t adc = 0; adc < std::min(chanConf.nbrAdc, TRcChanConf::MaxAdcs); ++adc) {
            visit(chanConf, adc);
        }
    }
}

// A table counts as loaded only when its write succeeded: a front end that
// kept an older table must get the new one next time.
DDrStatus TRcBoardGLT9066::LoadQW1066LookUp(const TRcInstrSetup& setup, const TRcBoardConfA& conf)
{
    DDrStatus status;
    ForEachConverter(setup, conf, [&](const TRcChanConf& chanConf, int32_t adc) {
        const int32_t number = chanConf.adcPosOnBoard[adc];
        TRcQW1066LookUpTable* table = m_eeprom->GetQW1066LookUp(number);
        auto* target = dynamic_cast<TRcChannelCntrlLikeFRT1066*>(GetChannelCntrl(number < 4 ? 0 : 4));
        if (table == nullptr || table->IsLoaded() || target == nullptr) {
            return;
        }
        const DDrStatus loaded = target->LoadLookup(number, *table);
        status.KeepWorse(loaded);
        if (loaded.GetSeverity() <= 1) {
            table->SetLoaded(true);
        }
    });
    return status;
}

// A table counts as loaded only when every digitizer took it; digitizers
// listed past the board's controls are skipped.
DDrStatus TRcBoardGLT9066::LoadTOR866LookUp(const TRcInstrSetup& setup, const TRcBoardConfA& conf)
{
    DDrStatus status;
    ForEachConverter(setup, conf, [&](const TRcChanConf& chanConf, int32_t adc) {
        TRcTOR866LookUpTable* table = m_eeprom->GetTor866LookUp(chanConf.adcPosOnBoard[adc]);
        if (table == nullptr) {
            return;
        }
        DDrStatus tableStatus;
        const int32_t listed =
            std::clamp(chanConf.adcTor[adc], 0, static_cast<int32_t>(std::size(chanConf.adcTorData[adc])));
        for (int32_t slot = 0; slot < listed; ++slot) {
            const int32_t digitizer = chanConf.adcTorData[adc][slot];
            if (TRcDigitizerCntrlA* control = GetDigCntrl(digitizer); control != nullptr) {
                tableStatus.KeepWorse(control->WriteLookUpTableInTOR(*table, digitizer));
            }
        }
        status.KeepWorse(tableStatus);
        if (tableStatus.GetSeverity() <= 1) {
            table->SetLoaded(true);
        }
    });
    return status;
}

DDrStatus TRcBoardGLT9066::LoadFullStart()
{
    DDrTRcInstr(GetDevice(), "LoadFullStart for start after full load\n");
    if (!m_timebase) {
        return glt9066board::NotSupported();
    }
    m_timebase->SetAcqStartBit();
    return GetHW_Control()->Load("Start");
}

DDrStatus TRcBoardGLT9066::LoadPartialAndStart(const TRcAcqSetup&)
{
    DDrTRcInstr(GetDevice(), "LoadPartialAndStart() for partial reload\n");
    if (!m_timebase) {
        return glt9066board::NotSupported();
    }
    for (const auto& digitizer : m_digitizers) {
        digitizer->ConfigureForSetupReload();
    }
    m_timebase->SendRefusedClockDivider();
    m_timebase->ConfigureForSetupReload();
    m_timebase->SetAcqStartBit();
    return GetHW_Control()->Load("ReloadSetup");
}

DDrStatus TRcBoardGLT9066::AcqForceTrigger(const TRcAcqSetup& acq, int32_t type, int32_t, int32_t)
{
    if (!m_timebase) {
        return glt9066board::NotSupported();
    }
    DDrStatus status;
    if (type != 0 || acq.GetStartOnTrig(UTlVar::Status::Coherent)) {
        glt9066board::RaiseTo(status, m_timebase->ForceTriggerHWLike(0).GetCode());
        return status;
    }
    for (const auto& digitizer : m_digitizers) {
        digitizer->ForcedTriggerSet();
    }
    glt9066board::RaiseTo(status, GetHW_Control()->Load("ForcedTrigger"));
    return status;
}

DDrStatus TRcBoardGLT9066::AcqStop()
{
    if (!m_timebase) {
        return glt9066board::NotSupported();
    }
    for (const auto& digitizer : m_digitizers) {
        digitizer->SetAcqStopBit();
    }
    m_timebase->SetAcqStopBit();
    const DDrStatus status = GetHW_Control()->Load("Stop");
    CheckClearAdc([](uint32_t edges) { return edges == ClearAdcEdges; },
                  "(value & 0x00030000) == 0x00030000 || m_cntrlP->GetDevice()->IsSimulated()", __LINE__,
                  "Rising and falling edge on ClearADC not detected after acquisition stop.",
                  m_onceAfterStop);
    return status;
}

DDrStatus TRcBoardGLT9066::AcqRunning(bool* running)
{
    if (!m_timebase) {
        return glt9066board::NotSupported();
    }
    DDrStatus status = m_timebase->ReadAcqStatus();
    status.KeepWorse(m_timebase->IsAcquisitionRunning(running));
    if (running != nullptr && !*running) {
        CheckClearAdc([](uint32_t edges) { return edges == 0 || edges == ClearAdcEdges; },
                      "(value & 0x00030000) == 0x00000000 || (value & 0x00030000) == 0x00030000 || "
                      "m_cntrlP->GetDevice()->IsSimulated()",
                      __LINE__, "Rising and falling edge on ClearADC not detected after acquisition stop.",
                      m_oncePolling);
    }
    return status;
}

DDrStatus TRcBoardGLT9066::WaitForAcquisitionEnd(const TRcAcqSetup&, int32_t timeoutMs)
{
    return TRcSb2BoardSteps::WaitForAcquisitionEnd(GetDevice(), timeoutMs);
}

DDrStatus TRcBoardGLT9066::MezzIOGenChange(const TRcInstrSetup* setup)
{
    if (setup == nullptr || !m_timebase) {
        return glt9066board::NotSupported();
    }
    const TRcMezzIOSetup* mezzIO = setup->GetMezzIOSetup(GetBoardId());
    if (mezzIO == nullptr) {
        return glt9066board::NotSupported();
    }
    HW_ListExec list("TRcBoardGLT9066::MezzIOGenChange");
    DDrSettlingTime settling;
    const GEnTimebaseSetup* gen = setup->GetGEnTimebaseSetup();
    const int32_t outputMode = gen != nullptr ? gen->GetOutputMode() : 0;
    DDrStatus status;
    bool reconfigured = outputMode == glt9066board::GenOutputModeKeepClocks;
    bool managersSet = false;
    DDrStatus executed;
    DDrStatus memory;
    // A change that an exception (out of memory) cuts short may also have
    // left the FPGAs reset without their managers or the memory set, though
    // the mode counts as set: the next change starts from none.
    try {
        if (outputMode != glt9066board::GenOutputModeKeepClocks) {
            const DcmMode wanted =
                mezzIO->GetClock() == glt9066board::MezzIOClockForced2 ? DcmMezzIOClock : DcmNormal;
            if (wanted != m_dcmMode) {
                settling |= m_timebase->ConfigureForMezzIOForcedClocks(*mezzIO, list);
                status.KeepWorse(InitFPGAs(list, wanted));
                reconfigured = true;
                managersSet = true;
            }
        }
        m_mezzIO->MezzIOGenChange(list, *mezzIO);
        list.AddSettling(settling);
        executed = list.Execute(GetDevice());
        status.KeepWorse(executed);
        memory = reconfigured ? ConfigureDDr2() : DDrStatus();
        status.KeepWorse(memory);
    } catch (...) {
        if (reconfigured) {
            m_dcmMode = 0;
        }
        throw;
    }
    // A set-up the module refused, in its list or in the DDR2 configuration,
    // may have reset the FPGAs without setting their managers or the memory:
    // the next change starts from none, so it sets them all again. So does a
    // refused configuration of the memory that a generator's setup list had
    // reset the FPGAs before (output mode 501). A board without the memory's
    // firmware keeps the mode it set.
    if ((managersSet && glt9066board::MemoryRefused(executed)) ||
        (reconfigured && glt9066board::MemoryRefused(memory))) {
        m_dcmMode = 0;
    }
    return status;
}

DDrStatus TRcBoardGLT9066::SetOdlTxDataRateRegister(const TRcSupportSetup::OdlTxBitRateType& rate)
{
    DDrStatus status;
    if (m_rocketIo) {
        status.KeepWorse(m_rocketIo->SetOdlTxDataRateRegister(rate));
    }
    return status;
}

DDrStatus TRcBoardGLT9066::FpgaLoadFullStart()
{
    CheckClearAdc([](uint32_t edges) { return edges == 0; },
                  "(value & 0x00030000) == 0x00000000 || m_cntrlP->GetDevice()->IsSimulated()", __LINE__,
                  "Previous rising or falling edge on ClearADC detected before acquisition start.",
                  m_onceBeforeStart);
    DDrStatus status;
    if (DDrFpgaFirmwareGltProc* proc = GetFirmwareProcP()) {
        status.KeepWorse(proc->FpgaLoadFullStart());
    } else {
        status.KeepWorse(glt9066board::NotSupported());
    }
    status.KeepWorse(LoadFullStart());
    return status;
}

DDrStatus TRcBoardGLT9066::QW1066LoadFull(TRcInstrSetup* setup, TRcBoardConfA* conf,
                                          DDrSettlingTime* settling, const TRcBoardDelay* delay)
{
    AfterLoadType afterLoad = AfterLoadNothing;
    DDrStatus status = LoadFull(setup, conf, settling, delay, &afterLoad);
    DDrFpgaFirmwareGltProc* proc = GetFirmwareProcP();
    status.KeepWorse(proc != nullptr ? proc->QW1066LoadFull() : glt9066board::NotSupported());
    if (setup != nullptr && conf != nullptr && m_channels[0]) {
        HW_ListExec list("TRcBoardGLT9066::QW1066LoadFull");
        status.KeepWorse(m_channels[0]->ConfFull(list, *setup, *conf));
        status.KeepWorse(list.Execute(GetDevice()));
    }
    return status;
}

DDrStatus TRcBoardGLT9066::QW1066LoadPartialAndStart(const TRcAcqSetup& acq)
{
    DDrTRcInstr(GetDevice(), "QW1066LoadPartialAndStart() for partial reload\n");
    DDrStatus status;
    if (acq.GetAcqModeFlags(UTlVar::Status::Saved) != glt9066board::AcqModeFlagsQW1066NoReload) {
        status.KeepWorse(LoadPartialAndStart(acq));
    }
    DDrFpgaFirmwareGltProc* proc = GetFirmwareProcP();
    status.KeepWorse(proc != nullptr ? proc->QW1066LoadFull() : glt9066board::NotSupported());
    return status;
}

DDrStatus TRcBoardGLT9066::QW1066ForceTrig(const TRcAcqSetup& acq, int32_t type, int32_t modifier,
                                           int32_t flags)
{
    DDrFpgaFirmwareGltProc* proc = GetFirmwareProcP();
    DDrStatus status = proc != nullptr ? proc->QW1066ForceTrig() : glt9066board::NotSupported();
    if (acq.GetAcqModeFlags(UTlVar::Status::Saved) == glt9066board::AcqModeFlagsQW1066NoReload) {
        return status;
    }
    status.KeepWorse(AcqForceTrigger(acq, type, modifier, flags));
    CheckClearAdc([](uint32_t edges) { return (edges & ClearAdcRising) != 0; },
                  "(value & 0x00010000) == 0x00010000 || m_cntrlP->GetDevice()->IsSimulated()", __LINE__,
                  "No rising edge on ClearADC detected after acquisition start.", m_onceAfterStart);
    return status;
}

DDrStatus TRcBoardGLT9066::QW1066Stop()
{
    DDrFpgaFirmwareGltProc* proc = GetFirmwareProcP();
    return proc != nullptr ? proc->QW1066Stop() : glt9066board::NotSupported();
}

DDrStatus TRcBoardGLT9066::QW1066Running(bool* running)
{
    DDrFpgaFirmwareGltProc* proc = GetFirmwareProcP();
    return proc != nullptr ? proc->QW1066Running(running) : glt9066board::NotSupported();
}

DDrStatus TRcBoardGLT9066::FpgaIntLoadFull(TRcInstrSetup* setup, TRcBoardConfA* conf,
                                           DDrSettlingTime* settling, const TRcBoardDelay* delay)
{
    DDrFpgaFirmwareGltProc* proc = GetFirmwareProcP();
    DDrStatus status = proc != nullptr ? proc->FpgaIntLoadFull() : glt9066board::NotSupported();
    AfterLoadType afterLoad = AfterLoadNothing;
    status.KeepWorse(LoadFull(setup, conf, settling, delay, &afterLoad));
    return status;
}

DDrStatus TRcBoardGLT9066::FpgaIntLoadPartialAndStart(const TRcAcqSetup& acq, bool* recordsLost)
{
    DDrTRcInstr(GetDevice(), "FpgaIntLoadPartialAndStart() for partial reload\n");
    DDrFpgaFirmwareGltProc* proc = GetFirmwareProcP();
    DDrStatus status = proc != nullptr ? proc->FpgaIntLoadPartialAndStart() : glt9066board::NotSupported();
    // A memory the module refused to flush and enable holds what the
    // acquisition before left: started, the module would acquire onto it.
    if (glt9066board::MemoryRefused(status)) {
        return status;
    }
    return StartPrepared(acq, status, recordsLost);
}

DDrStatus TRcBoardGLT9066::FpgaIntForceTrig(const TRcAcqSetup& acq, int32_t type, int32_t modifier,
                                            int32_t flags)
{
    DDrFpgaFirmwareGltProc* proc = GetFirmwareProcP();
    DDrStatus status = proc != nullptr ? proc->FpgaIntForceTrig() : glt9066board::NotSupported();
    status.KeepWorse(AcqForceTrigger(acq, type, modifier, flags));
    return status;
}

DDrStatus TRcBoardGLT9066::FpgaIntStop()
{
    DDrFpgaFirmwareGltProc* proc = GetFirmwareProcP();
    return proc != nullptr ? proc->FpgaIntStop() : glt9066board::NotSupported();
}

DDrStatus TRcBoardGLT9066::FpgaIntRunning(bool* running)
{
    DDrFpgaFirmwareGltProc* proc = GetFirmwareProcP();
    return proc != nullptr ? proc->FpgaIntRunning(running) : glt9066board::NotSupported();
}

// Both FPGAs' DDR2 words on one list: the load (or the stop).
DDrStatus TRcBoardGLT9066::RunProcDDr2(const char* name, bool stop)
{
    DDrFpgaFirmwareGltProc* proc = GetFirmwareProcP();
    DDrFpgaFirmwareGltComm* comm = GetFirmwareCommP();
    if (proc == nullptr || comm == nullptr) {
        return glt9066board::NotSupported();
    }
    HW_ListExec list(name);
    if (stop) {
        proc->FpgaDDr2Stop(list);
        comm->FpgaDDr2Stop(list);
    } else {
        proc->FpgaDDr2Load(list);
        comm->FpgaDDr2Load(list);
    }
    return list.Execute(GetDevice());
}

DDrStatus TRcBoardGLT9066::FpgaDDr2LoadFull(TRcInstrSetup* setup, TRcBoardConfA* conf,
                                            DDrSettlingTime* settling, const TRcBoardDelay* delay)
{
    DDrStatus status = RunProcDDr2("LoadFull FPGA DDr2", false);
    AfterLoadType afterLoad = AfterLoadNothing;
    status.KeepWorse(LoadFull(setup, conf, settling, delay, &afterLoad));
    return status;
}

DDrStatus TRcBoardGLT9066::FpgaDDr2LoadPartialAndStart(const TRcAcqSetup& acq, bool* recordsLost)
{
    DDrStatus status = RunProcDDr2("LoadPartial FPGA DDr2", false);
    // A DDR2 path the module refused to load is not ready for the data:
    // started, the module would acquire past it.
    if (glt9066board::MemoryRefused(status)) {
        return status;
    }
    return StartPrepared(acq, status, recordsLost);
}

DDrStatus TRcBoardGLT9066::StartPrepared(const TRcAcqSetup& acq, DDrStatus prepared, bool* recordsLost)
{
    const DDrStatus started = LoadPartialAndStart(acq);
    // A memory without the firmware to prepare it keeps its records until
    // the module starts.
    if (recordsLost != nullptr) {
        *recordsLost = prepared.GetSeverity() <= 1 || started.GetSeverity() <= 1;
    }
    prepared.KeepWorse(started);
    return prepared;
}

DDrStatus TRcBoardGLT9066::FpgaDDr2Stop()
{
    DDrStatus status;
    // An end that runs out of memory on one digitizer still ends the others
    // and closes the link after them: left, a memory controller kept its
    // data unflushed, the link the DDR2's user port.
    UTlRunEachStep(
        [&] {
            UTlRunEachStepOn(m_digitizers, [&](const std::unique_ptr<TRcDigitizerCntrlA>& digitizer) {
                glt9066board::RaiseTo(status, digitizer->EndDataReadout());
            });
        },
        [&] { status.KeepWorse(RunProcDDr2("FPGA DDr2 Stop", true)); });
    return status;
}

DDrStatus TRcBoardGLT9066::FpgaDDr2IsRunning(bool* running)
{
    DDrFpgaFirmwareGltComm* comm = GetFirmwareCommP();
    return comm != nullptr ? comm->FpgaDDr2IsRunning(running) : glt9066board::NotSupported();
}

DDrStatus TRcBoardGLT9066::FpgaDDr2PrepareRead(const TRcChanDesc& channel, int64_t start)
{
    DDrFpgaFirmwareGltComm* comm = GetFirmwareCommP();
    DDrStatus status;
    status.KeepWorse(comm != nullptr ? comm->FpgaDDr2PrepareRead(channel, start)
                                     : glt9066board::NotSupported());
    return status;
}

DDrStatus TRcBoardGLT9066::FpgaDDr2CloseRead(const TRcChanDesc& channel)
{
    DDrFpgaFirmwareGltComm* comm = GetFirmwareCommP();
    DDrStatus status;
    status.KeepWorse(comm != nullptr ? comm->FpgaDDr2CloseRead(channel) : glt9066board::NotSupported());
    return status;
}

// ---- generator hooks, look-up data, instrument information, logic devices

DDrStatus TRcBoardGLT9066::ConfigureForGenStart(HW_ListExec* list, const TRcInstrSetup& setup)
{
    for (int32_t index = 0; index < GenHookCount(); ++index) {
        m_digitizers[static_cast<size_t>(index)]->ConfigureForGenStart(list, setup);
    }
    return DDrStatus();
}

DDrStatus TRcBoardGLT9066::ConfigureForGenStop(HW_ListExec* list, const TRcInstrSetup& setup)
{
    for (int32_t index = 0; index < GenHookCount(); ++index) {
        m_digitizers[static_cast<size_t>(index)]->ConfigureForGenStop(list, setup);
    }
    return DDrStatus();
}

DDrStatus TRcBoardGLT9066::ConfigureForGenCheck(HW_ListExec*, const TRcInstrSetup&)
{
    return DDrStatus();
}

DDrSettlingTime TRcBoardGLT9066::ConfigureForGenReload(HW_ListExec*, const TRcInstrSetup&)
{
    return DDrSettlingTime();
}

DDrSettlingTime TRcBoardGLT9066::ConfigureForGenSetup(HW_ListExec* list, TRcInstrSetup& setup,
                                                      TRcBoardConfA* conf)
{
    DDrSettlingTime settling;
    const GEnCommonCntrl noCommon;
    const GEnCaliber noCaliber;
    for (int32_t index = 0; index < GenHookCount(); ++index) {
        m_digitizers[static_cast<size_t>(index)]->ConfigureForGenSetup(list, setup, noCommon, noCaliber);
        if (TRcChannelCntrlA* channel = m_channels[static_cast<size_t>(index)].get()) {
            channel->ConfigureForGenSetup(list, setup);
        }
    }
    const GEnTimebaseSetup* gen = setup.GetGEnTimebaseSetup();
    if (gen != nullptr && gen->GetFpgaMode() == 1) {
        AfterLoadType afterLoad = AfterLoadNothing;
        LoadFull(&setup, conf, &settling, nullptr, &afterLoad);
    }
    return settling;
}

// The hooks index the digitizers by digital channel: channels without a
// digitizer control are skipped.
int32_t TRcBoardGLT9066::GenHookCount() const
{
    return std::min(m_desc.GetNbrOfDigChannels(), static_cast<int32_t>(m_digitizers.size()));
}

DDrStatus TRcBoardGLT9066::MezzIODeviceIO(DDrPartIO& request)
{
    return m_mezzIO ? m_mezzIO->DeviceIO(request) : glt9066board::NotSupported();
}

// Copied aside and given to the FPGAs before it replaces the board's set: a
// set that runs out of memory part way leaves the board's whole, not short
// of the DMY records or DAC delays the next generation and a saved
// calibration file use, and its DDR2 entries still differ from a set the
// FPGAs may not have taken, which installed again reaches them.
void TRcBoardGLT9066::SetCaliber(const GEnCaliber& caliber)
{
    GEnCaliber copy = caliber;
    if (copy.GetDDR2Calibers() != m_caliber->GetDDR2Calibers()) {
        if (m_genFpga) {
            m_genFpga->SetCaliber(copy);
        }
        if (m_commFpga != nullptr) {
            m_commFpga->SetCaliber(copy.GetDDR2Calibers());
        }
    }
    *m_caliber = std::move(copy);
}

DDrStatus TRcBoardGLT9066::ReadWriteLookUpPolynom(int32_t index, int32_t direction, int32_t, float* values,
                                                  int32_t count)
{
    if (!m_eeprom) {
        return glt9066board::NotSupported();
    }
    DDrStatus status;
    if (direction == 1) {
        if (DDrIOInterface::Get()->IsSafetyLockOn()) {
            return MORVANE_ERROR_NO_ACCESS;
        }
        status.KeepWorse(
            m_eeprom->WriteLookUpPolynom(index, values, static_cast<uint32_t>(std::max(count, 0))));
        if (status.GetSeverity() <= 1) {
            status.KeepWorse(RestoreValuesFromFrontendCPLDs_AndAdditionnalEEPROM());
        }
    } else {
        status.KeepWorse(m_eeprom->ReadLookUpPolynom(index, values, count));
    }
    if (GetDevice().IsSimulated() && status.GetCode() == MORVANE_ERROR_EEPROM2_DATA_INVALID) {
        return DDrStatus();
    }
    return status;
}

DDrStatus TRcBoardGLT9066::WriteLookUpTable(int32_t adc, double, int32_t kind, int32_t count,
                                            const int32_t* data)
{
    if (data == nullptr) {
        return MORVANE_ERROR_DATA_ARRAY;
    }
    if (kind != 0 && kind != 1) {
        return VI_ERROR_PARAMETER4;
    }
    if (kind == 0 && m_desc.GetAdditionnalEeprom() != glt9066board::EepromTor866Tables) {
        return glt9066board::NotSupported();
    }
    if (adc < 0 || adc >= m_desc.GetADCNbr()) {
        return VI_ERROR_PARAMETER2;
    }
    if (count != LookUpTableValues) {
        return VI_ERROR_PARAMETER5;
    }
    if (!m_eeprom) {
        return glt9066board::NotSupported();
    }
    DDrStatus status(m_eeprom->WriteLookUpTable());
    if (kind == 0 && status.GetSeverity() <= 1) {
        glt9066board::RaiseTo(status, RestoreValuesFromFrontendCPLDs_AndAdditionnalEEPROM().GetCode());
    }
    return status;
}

DDrStatus TRcBoardGLT9066::TestDDrMemory(const char* name, int32_t pass, int32_t offset1, int32_t offset2,
                                         int32_t* result1, int32_t* result2)
{
    long memory = -1;
    if (name == nullptr || std::sscanf(name, "TOR%ld", &memory) != 1 || memory != 0) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    if (m_commFpga == nullptr) {
        return glt9066board::NotSupported();
    }
    DDrStatus status;
    status.KeepWorse(m_commFpga->TestDDrMemory(pass, offset1, offset2, result1, result2));
    return status;
}

// Programs the FPGA from a flash configuration; the FPGA counts as
// programmed from flash only when the program succeeded, so that a later
// update loads it again otherwise.
DDrStatus TRcBoardGLT9066::ConfigLogicDevice(const DDrLogicDevId& id, const char* fileName, int32_t mode)
{
    if (id.m_protocol != DDrLogicDevId::PROTOCOL_FLASH) {
        // An FPGA loaded or cleared starts with its clock managers unset:
        // the next change of the mezzanine's clock must set them again
        // (and the DDR2 after them), whatever mode they ran in before; so
        // must one that an exception (out of memory) left loaded in part.
        const auto forgetManagers = [&] {
            if (id.m_protocol == DDrLogicDevId::PROTOCOL_FPGA && (mode == 0 || mode == 1)) {
                m_dcmMode = 0;
            }
        };
        DDrStatus status;
        try {
            status.KeepWorse(TRcBoardZkbus2::ConfigLogicDevice(id, fileName, mode));
        } catch (...) {
            forgetManagers();
            throw;
        }
        forgetManagers();
        return status;
    }
    const int32_t group = id.m_block;
    const int32_t index = id.m_device;
    const int32_t configuration = id.m_index;
    if (!m_support || !m_support->IsDevInRange(id) || configuration < 1 ||
        configuration > FlashConfigurations) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    DDrStatus status;
    if (!m_fpgaFlash) {
        glt9066board::RaiseTo(status, MORVANE_ERROR_PARAM_STRING_INVALID);
        return status;
    }
    const auto fpga = static_cast<uint32_t>(group);
    const auto zone = static_cast<uint32_t>(configuration);
    switch (mode) {
    case 0:
        if (fileName != nullptr) {
            status.KeepWorse(m_fpgaFlash->LoadFlash(fileName, fpga, zone));
            break;
        }
        if (DDrLogicDevFpgaA* device = m_support->GetFPGA(group - 1, index - 1)) {
            // The FPGA is programmed from here on, also when an exception
            // (out of memory) cuts the program short: it holds what the
            // flash configured, as it counts, only once the program ends.
            m_dcmMode = 0;
            device->ForgetProgrammedFromFlash();
            device->PowerOn();
            const DDrStatus programmed = m_fpgaFlash->ProgramFPGA(fpga, zone);
            status.KeepWorse(programmed);
            device->Reset();
            if (programmed.GetSeverity() <= 1) {
                device->SetProgrammedFromFlash(group, configuration);
            }
        } else {
            glt9066board::RaiseTo(status, MORVANE_ERROR_PARAM_STRING_INVALID);
        }
        break;
    case 1:
        status.KeepWorse(m_fpgaFlash->EraseFlash(fpga, zone));
        break;
    case 4:
        if (fileName != nullptr) {
            return VI_ERROR_PARAMETER3;
        }
        status.KeepWorse(m_fpgaFlash->ClearTranslationTable());
        break;
    default:
        glt9066board::RaiseTo(status, VI_ERROR_PARAMETER4);
        break;
    }
    return status;
}

namespace glt9066board {

// The decimal number at a position of the name; false when none is there.
bool NumberAt(const std::string& name, size_t position, int32_t& value)
{
    if (position >= name.size()) {
        return false;
    }
    long number = 0;
    if (std::sscanf(name.c_str() + position, "%ld", &number) != 1) {
        return false;
    }
    value = static_cast<int32_t>(std::clamp<long>(number, INT32_MIN, INT32_MAX));
    return true;
}

void WriteInfo(void* out, int32_t value)
{
    if (out != nullptr) {
        std::memcpy(out, &value, sizeof value);
    }
}

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

} // namespace glt9066board

int32_t TRcBoardGLT9066::GetInstrumentInfo(const TRcInstrSetup& setup, const TRcChanDesc* channel,
                                           const char* query, void* out)
{
    std::string name(query != nullptr ? query : "");
    if (name.size() >= QueryBytes) {
        name.resize(QueryBytes - 1);
    }
    // The name matches in any case as in the C locale: a Turkish one keeps
    // a lower-case 'i' as it is.
    const Z_CLocaleScope cLocale;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    glt9066board::WriteInfo(out, 0);
    int32_t x = 0;
    int32_t y = 0;
    if (glt9066board::StartsWith(name, "LOGDEVCONFIGNBRBLOCK")) {
        if (!glt9066board::NumberAt(name, 20, x) || !glt9066board::NumberAt(name, 24, y)) {
            return MORVANE_ERROR_PARAM_STRING_INVALID;
        }
        const DDrLogicDevId block(DDrLogicDevId::PROTOCOL_FPGA, x, y, 0);
        if (!m_fpgaFlash || !m_support || !m_support->IsDevInRange(block)) {
            return MORVANE_ERROR_PARAM_STRING_INVALID;
        }
        glt9066board::WriteInfo(out, FlashConfigurations);
        return 0;
    }
    if (glt9066board::StartsWith(name, "LOGDEVCONFIGNBRFLASH")) {
        if (!glt9066board::NumberAt(name, 20, x) || x != 1 || !m_dataFlash) {
            return MORVANE_ERROR_PARAM_STRING_INVALID;
        }
        glt9066board::WriteInfo(out, DataFlashZones);
        return 0;
    }
    if (glt9066board::StartsWith(name, "LOGDEVCONFIGFLASH")) {
        if (!glt9066board::NumberAt(name, 17, x) || !glt9066board::NumberAt(name, 24, y) || x != 1 || y < 1 ||
            y > DataFlashZones || !m_dataFlash) {
            return MORVANE_ERROR_PARAM_STRING_INVALID;
        }
        if (GetDevice().IsSimulated()) {
            glt9066board::WriteInfo(out, SimulatedZoneWords);
            return 0;
        }
        uint32_t words = 0;
        const DDrStatus status = m_dataFlash->LocationSizeInWords(y, &words, 1);
        glt9066board::WriteInfo(out, UTlFunc::Clip_size_tTos32(words));
        return status.GetCode();
    }
    return TRcBoardZkbus2::GetInstrumentInfo(setup, channel, query, out);
}

DDrStatus TRcBoardGLT9066::LogicDeviceIO(const DDrLogicDevId& id, int32_t address, uint32_t count,
                                         int32_t* data, int32_t write, int32_t space, bool flag)
{
    switch (id.m_protocol) {
    case DDrLogicDevId::PROTOCOL_EEPROM:
        if (id.m_block == 2 && id.m_device == 1) {
            if (!m_eeprom) {
                return glt9066board::NotSupported();
            }
            DDrStatus status;
            status.KeepWorse(m_eeprom->LogicDeviceIO(id, address, count, data, write, space, flag));
            return status;
        }
        return TRcBoardZkbus2::LogicDeviceIO(id, address, count, data, write, space, flag);
    case DDrLogicDevId::PROTOCOL_FLASH:
        return DataFlashIO(id, address, count, data, write, space);
    case DDrLogicDevId::PROTOCOL_TOR:
        if (space == 1 && write == 0) {
            return ReadDDr2OfAdc(id.m_block, count, data);
        }
        return TRcBoardZkbus2::LogicDeviceIO(id, address, count, data, write, space, flag);
    case DDrLogicDevId::PROTOCOL_FIRFILTER:
    case DDrLogicDevId::PROTOCOL_ADCDELAYS:
        return LoadMezzanineValues(id, address, count, data, write, space);
    default:
        return TRcBoardZkbus2::LogicDeviceIO(id, address, count, data, write, space, flag);
    }
}

DDrStatus TRcBoardGLT9066::DataFlashIO(const DDrLogicDevId& id, int32_t address, uint32_t count,
                                       int32_t* data, int32_t write, int32_t space)
{
    const int32_t zone = id.m_index;
    if (id.m_block != 1 || zone < 1 || zone > DataFlashZones || !m_dataFlash) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    if (space == 4) {
        if (address != 0) {
            return VI_ERROR_PARAMETER3;
        }
        if (count != 0) {
            return VI_ERROR_PARAMETER4;
        }
        if (data != nullptr) {
            return VI_ERROR_PARAMETER5;
        }
        if (write != 1) {
            return VI_ERROR_PARAMETER6;
        }
        return m_dataFlash->ClearTranslationTable();
    }
    if (space == 1) {
        return m_dataFlash->EraseZone(zone);
    }
    if (write == 1) {
        return m_dataFlash->WriteZone(data, count, zone);
    }
    return m_dataFlash->ReadZone(data, count, zone);
}

DDrStatus TRcBoardGLT9066::ReadDDr2OfAdc(int32_t adc, uint32_t count, int32_t* data)
{
    const int32_t perChannel = glt9066board::AdcsPerChannel(m_desc);
    if (m_desc.GetChanCombination() == CombinationQW1066 || adc < 0 ||
        adc >= perChannel * m_desc.GetNbrOfDigChannels()) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    DDrFpgaFirmwareGltComm* comm = GetFirmwareCommP();
    const TRcChanDesc* channel = GetDigChanDesc(adc / perChannel);
    if (comm == nullptr || channel == nullptr) {
        return glt9066board::NotSupported();
    }
    if (data == nullptr && count != 0) {
        return MORVANE_ERROR_DATA_ARRAY;
    }
    DDrStatus status = FpgaDDr2PrepareRead(*channel, 0);
    uint64_t returned = 0;
    HW_RegisterA* port = comm->GetRegP(static_cast<DDrFpgaFirmwareGltComm::Register>(0));
    glt9066board::RaiseTo(status, GetDevice().Read(reinterpret_cast<uint32_t*>(data), port->GetAddress(),
                                                   static_cast<int32_t>(count), &returned, 0));
    status.KeepWorse(FpgaDDr2CloseRead(*channel));
    return status;
}

// The QW1066 FIR filter (kind 8) and ADC delays (kind 9), written to the
// mezzanine as they come.
DDrStatus TRcBoardGLT9066::LoadMezzanineValues(const DDrLogicDevId& id, int32_t address, uint32_t count,
                                               int32_t* data, int32_t write, int32_t space)
{
    const bool fir = id.m_protocol == DDrLogicDevId::PROTOCOL_FIRFILTER;
    auto* first = dynamic_cast<TRcChannelCntrlLikeFRT1066*>(m_channels[0].get());
    if (m_desc.GetChanCombination() != CombinationQW1066 || first == nullptr) {
        return glt9066board::NotSupported();
    }
    if (address != 0) {
        return VI_ERROR_PARAMETER3;
    }
    if (count != static_cast<uint32_t>(fir ? FirValues : DelayValues)) {
        return VI_ERROR_PARAMETER4;
    }
    if (data == nullptr) {
        return VI_ERROR_PARAMETER5;
    }
    if (write != 1) {
        return VI_ERROR_PARAMETER6;
    }
    if (fir ? space != 0 && space != 1 : space != 0) {
        return VI_ERROR_PARAMETER7;
    }
    DDrStatus status;
    if (fir) {
        TRcQW1066FIRFilter filter;
        status.KeepWorse(filter.LoadFromValues32(data, FirValues, (space & 1) != 0));
        status.KeepWorse(first->LoadFIRFilter(filter, 0));
        return status;
    }
    TRcQW1066ADCDelays delays;
    status.KeepWorse(delays.LoadFromValues32(data, DelayValues));
    for (int32_t index = 0; index < 4; ++index) {
        if (auto* channel = dynamic_cast<TRcChannelCntrlLikeFRT1066*>(GetChannelCntrl(index))) {
            status.KeepWorse(channel->LoadADCDelays(delays, 0));
        }
    }
    return status;
}

// ---- calibration

namespace glt9066board {

enum CalType : int32_t
{
    CalFull = 0,
    CalCurrentConfig = 1,
    CalExternalClock = 2,
    CalCurrentFrequency = 3,
    CalFast = 4,
    CalAutomatic = 5,
    CalStore = 6,
    CalLoad = 7,
    CalFastStore = 9,
};

constexpr int32_t CalibratorGeneratorOnly = 2;
constexpr uint32_t OptionLogFile = 1U << 0;
constexpr uint32_t OptionTimeMeasures = 1U << 5;
constexpr double Rate2GHz = 2e9;
constexpr double Rate1GHz = 1e9;
constexpr int32_t DmyNibblesInEight = 8;
constexpr int32_t DmyNibblesInSix = 6;
// The DMY values 6 to 19 time the DAC data bits 0 to 13, the only ones the
// timing calibration finds and the memory controller's ports are given;
// values 0 to 5 time nothing.
constexpr int32_t DmyFirstDataBit = 6;

// Whether a run ended early: cancelled, interrupted or timed out.
bool Interrupted(const DDrStatus& status, const DDrCalProgress* progress)
{
    if (progress != nullptr && progress->IsCalibrateCancel()) {
        return true;
    }
    switch (status.GetCode()) {
    case MORVANE_ERROR_OPERATION_CANCELLED:
    case MORVANE_ERROR_INTERRUPTED:
    case MORVANE_ERROR_ACQ_TIMEOUT:
    case MORVANE_ERROR_PROC_TIMEOUT:
    case MORVANE_ERROR_LOAD_TIMEOUT:
    case MORVANE_ERROR_READ_TIMEOUT:
    case MORVANE_ERROR_WAIT_TIMEOUT:
        return true;
    default:
        return false;
    }
}

// A signed 4-bit field of the serialized record.
int8_t Nibble(int32_t value)
{
    return static_cast<int8_t>(std::clamp(value, -8, 7));
}

// The generator record packs the DMY values of data bits 0 to 7, those of
// bits 8 to 13, and the DAC sample delay.
TRcSerializedCal::GenChannelCalInfo GenInfoOf(const TRcTor866CaliberDMY& dmy,
                                              const GEnDac973xCaliberSD& delay)
{
    TRcSerializedCal::GenChannelCalInfo info;
    for (int32_t index = 0; index < DmyNibblesInEight; ++index) {
        info.groupOfEight[static_cast<size_t>(index)] = Nibble(dmy.GetValue(DmyFirstDataBit + index));
    }
    for (int32_t index = 0; index < DmyNibblesInSix; ++index) {
        info.groupOfSix[static_cast<size_t>(index)] =
            Nibble(dmy.GetValue(DmyFirstDataBit + DmyNibblesInEight + index));
    }
    info.single = Nibble(static_cast<int8_t>(delay.value));
    return info;
}

void FromGenInfo(const TRcSerializedCal::GenChannelCalInfo& info, TRcTor866CaliberDMY& dmy,
                 GEnDac973xCaliberSD& delay)
{
    for (int32_t index = 0; index < DmyNibblesInEight; ++index) {
        dmy.SetValue(DmyFirstDataBit + index, info.groupOfEight[static_cast<size_t>(index)]);
    }
    for (int32_t index = 0; index < DmyNibblesInSix; ++index) {
        dmy.SetValue(DmyFirstDataBit + DmyNibblesInEight + index,
                     info.groupOfSix[static_cast<size_t>(index)]);
    }
    delay.value = static_cast<uint8_t>(info.single);
}

} // namespace glt9066board

const TRcInstrSetup* TRcBoardGLT9066::UserSetup() const
{
    const TRcInstr* instrument = m_measures ? m_measures->GetInstrP() : nullptr;
    return instrument != nullptr ? instrument->GetSetupP(TRcInstr::SetupUser) : nullptr;
}

bool TRcBoardGLT9066::ExternalClockInUse() const
{
    const TRcInstrSetup* user = UserSetup();
    return user != nullptr && user->GetTbSetup() != nullptr &&
           user->GetTbSetup()->GetClockState(UTlVar::Status::Coherent) == MvCkExtContinuous;
}

DDrStatus TRcBoardGLT9066::CalibrateByType(const TRcCalFlags& flags, TRcBoardConfA* conf, double temperature,
                                           TRcCalStatus& calStatus)
{
    using namespace glt9066board;
    const std::string serial = GetSerial();
    const bool genOnly = m_desc.GetCalibratorType() == CalibratorGeneratorOnly;
    const auto fast = [&](bool externalClock) {
        return genOnly ? m_calibrator->CalibrateGEnOnly(serial.c_str(), flags, temperature, calStatus)
                       : m_calibrator->CalibrateFast(serial.c_str(), flags, temperature, calStatus,
                                                     externalClock);
    };
    switch (flags.GetType()) {
    case CalFull:
    case CalStore:
        return genOnly ? m_calibrator->CalibrateGEnOnly(serial.c_str(), flags, temperature, calStatus)
                       : m_calibrator->CalibrateFull(serial.c_str(), flags, temperature, calStatus);
    case CalCurrentConfig:
        return genOnly ? m_calibrator->CalibrateGEnOnly(serial.c_str(), flags, temperature, calStatus)
                       : m_calibrator->CalibrateLUV(serial.c_str(), flags, temperature, calStatus);
    case CalExternalClock:
    case CalFastStore:
        return fast(true);
    case CalCurrentFrequency: {
        DDrStatus status;
        RaiseTo(status, MORVANE_ERROR_NOT_SUPPORTED);
        return status;
    }
    case CalFast:
        return fast(ExternalClockInUse());
    case CalAutomatic: {
        calStatus.Set(TRcCalStatus::CalSkipped);
        bool required = false;
        DDrStatus status = TRcCalAutoRule::Required(*this, m_measures.get(), UserSetup(), flags,
                                                    m_desc.GetNbrOfDigChannels(), required);
        if (required) {
            status.KeepWorse(fast(ExternalClockInUse()));
        }
        return status;
    }
    case CalLoad:
        return CalLoadFromEeprom(conf, flags, calStatus);
    default:
        return DDrStatus();
    }
}

// A board made without measures (hidden) calibrates nothing; an interrupted
// run stores nothing, so that the EEPROM keeps its last complete
// calibration.
DDrStatus TRcBoardGLT9066::Calibrate_Child(const TRcCalFlags& flags, TRcBoardConfA* conf, bool& done)
{
    using namespace glt9066board;
    // A cancel before any work leaves the caller's flag as it was: the
    // instrument then takes its earlier acquisition for gone.
    DDrCalProgress* progress = GetCalProgress();
    if (progress != nullptr && progress->IsCalibrateCancel()) {
        return MORVANE_ERROR_OPERATION_CANCELLED;
    }
    done = false;
    if (!m_measures) {
        return NotSupported();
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
    DDrStatus status;
    GetCalTimers()->Reset();
    if (m_desc.GetCalibratorType() != CalibratorNone && m_calibrator) {
        status.KeepWorse(CalibrateByType(flags, conf, temperature, calStatus));
        if (calStatus.Get() != TRcCalStatus::CalNotSupported && calStatus.Get() != TRcCalStatus::CalSkipped) {
            if (m_commFpga != nullptr) {
                m_commFpga->GetDDr2Caliber(m_caliber->GetDDR2Calibers());
            }
            done = true;
            if (progress != nullptr) {
                progress->CompletedSteps();
            }
            if ((type == CalStore || type == CalFastStore) && !Interrupted(status, progress)) {
                DDrStatus stored;
                CalSaveToEeprom(conf, flags, stored);
                // A store the safety lock refused is what the caller must
                // hear of: a failed measure would hide it, and a simulated
                // module reports a failed calibration as success.
                if (stored.GetCode() == MORVANE_ERROR_NO_ACCESS) {
                    status = stored;
                } else {
                    status.KeepWorse(stored);
                }
            }
        }
    }
    UTlLogFile* log = GetCalLogFile();
    const auto options = static_cast<uint32_t>(flags.GetFlags());
    if ((options & OptionLogFile) != 0 && (options & OptionTimeMeasures) != 0 && log != nullptr) {
        log->Append("\n");
        log->Append(m_measures->GetTimerMeasures().c_str());
        log->Append("\n");
        GetCalTimers()->Output(*log);
    }
    return status;
}

DDrStatus TRcBoardGLT9066::CalSaveToEeprom(TRcBoardConfA* conf, const TRcCalFlags&, DDrStatus& status)
{
    if (m_eeprom) {
        glt9066board::RaiseTo(status, SaveCaliberToEeprom2(conf));
    }
    return status;
}

DDrStatus TRcBoardGLT9066::CalLoadFromEeprom(TRcBoardConfA* conf, const TRcCalFlags&, TRcCalStatus& calStatus)
{
    DDrStatus status;
    glt9066board::RaiseTo(status, LoadCaliberFromEeprom2(conf));
    calStatus.Set(status.GetSeverity() < 2 ? TRcCalStatus::CalSucceed : TRcCalStatus::CalFailed);
    return status;
}

// The ADC map's entry for the channel's user settings; null when the map
// has none.
TRcCalibratorOffsetRelAndGain* TRcBoardGLT9066::UserAdcEntry(int32_t index, const TRcBoardConfA* conf) const
{
    const TRcInstrSetup* user = UserSetup();
    const TRcChanDesc* channel = GetDigChanDesc(index);
    const TRcChannelSetup* setup = channel != nullptr ? channel->GetDigSetupUserP() : nullptr;
    if (user == nullptr || setup == nullptr || conf == nullptr || user->GetTbSetup() == nullptr) {
        return nullptr;
    }
    const TRcChanConf chanConf = conf->GetChanConf(user->GetLUVSetup(), *user->GetTbSetup(), *channel);
    return m_adcMap->Get(TRcCalAdcIndex(setup->GetMultiInput(), setup->GetCalImpIndex(),
                                        user->GetLUVSetup().GetPath(), setup->GetBandWidthLimit(),
                                        setup->GetFullScale(UTlVar::Status::Coherent), chanConf.delayCase));
}

int32_t TRcBoardGLT9066::SaveCaliberToEeprom2(TRcBoardConfA* conf)
{
    if (!m_measures) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    const int32_t channels = m_desc.GetNbrOfDigChannels();
    TRcSerializedCal serialized(channels + m_desc.GetNbrOfGenChannels(), TRcSerializedCal::Version1);
    DDrStatus status;
    for (int32_t index = 0; index < channels; ++index) {
        TRcSerializedCal::DigChannelCalInfo info;
        if (const TRcCalibratorOffsetRelAndGain* entry = UserAdcEntry(index, conf)) {
            const TRcChanDesc& channel = *GetDigChanDesc(index);
            const int32_t delayCase =
                conf->GetChanConf(UserSetup()->GetLUVSetup(), *UserSetup()->GetTbSetup(), channel).delayCase;
            info.gain2GHz = entry->GetADCGain(delayCase, glt9066board::Rate2GHz);
            info.offset2GHz = entry->GetDeltaOffset(channel, glt9066board::Rate2GHz);
            info.gain1GHz = entry->GetADCGain(delayCase, glt9066board::Rate1GHz);
            info.offset1GHz = entry->GetDeltaOffset(channel, glt9066board::Rate1GHz);
        }
        glt9066board::RaiseTo(status, serialized.SetDigChannelCal(index, &info));
    }
    for (int32_t gen = 0; gen < m_desc.GetNbrOfGenChannels(); ++gen) {
        const auto key = static_cast<uint32_t>(gen);
        const TRcTor866CaliberDMY* dmy = m_caliber->GetDMY(key);
        const auto delay = m_caliber->GetSampleDelays().find(key);
        if (dmy != nullptr && delay != m_caliber->GetSampleDelays().end()) {
            const TRcSerializedCal::GenChannelCalInfo info = glt9066board::GenInfoOf(*dmy, delay->second);
            glt9066board::RaiseTo(status, serialized.SetGenChannelCal(channels + gen, &info));
        }
    }
    const GEnCaliber::DDR2Calibers& ddr2 = m_caliber->GetDDR2Calibers();
    if (ddr2.count(0) != 0 && ddr2.count(1) != 0) {
        TRcSerializedCal::BoardCalInfo info;
        info.ddr2[0] = ddr2.at(0);
        info.ddr2[1] = ddr2.at(1);
        glt9066board::RaiseTo(status, serialized.SetBoardCal(&info));
    }
    if (status.GetSeverity() < 2 && m_eeprom) {
        glt9066board::RaiseTo(status, m_eeprom->WriteCaliber(&serialized));
    }
    return status.GetCode();
}

int32_t TRcBoardGLT9066::LoadCaliberFromEeprom2(TRcBoardConfA* conf)
{
    if (!m_eeprom || !m_measures) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    const int32_t channels = m_desc.GetNbrOfDigChannels();
    TRcSerializedCal serialized(channels + m_desc.GetNbrOfGenChannels(), TRcSerializedCal::Version1);
    DDrStatus status;
    glt9066board::RaiseTo(status, m_eeprom->ReadCaliber(&serialized));
    if (status.GetSeverity() > 1) {
        return status.GetCode();
    }
    for (int32_t index = 0; index < channels; ++index) {
        TRcSerializedCal::DigChannelCalInfo info;
        const int32_t read = serialized.GetDigChannelCal(index, &info);
        TRcCalibratorOffsetRelAndGain* entry = UserAdcEntry(index, conf);
        if (read >= 0 && entry != nullptr) {
            const TRcChanDesc& channel = *GetDigChanDesc(index);
            const int32_t delayCase =
                conf->GetChanConf(UserSetup()->GetLUVSetup(), *UserSetup()->GetTbSetup(), channel).delayCase;
            entry->RestoreADCGain(delayCase, glt9066board::Rate2GHz, info.gain2GHz);
            entry->RestoreDeltaOffset(channel, glt9066board::Rate2GHz, info.offset2GHz);
            entry->RestoreADCGain(delayCase, glt9066board::Rate1GHz, info.gain1GHz);
            entry->RestoreDeltaOffset(channel, glt9066board::Rate1GHz, info.offset1GHz);
        }
        glt9066board::RaiseTo(status, read);
    }
    GEnCaliber fresh;
    for (int32_t gen = 0; gen < m_desc.GetNbrOfGenChannels(); ++gen) {
        TRcSerializedCal::GenChannelCalInfo info;
        const int32_t read = serialized.GetGenChannelCal(channels + gen, &info);
        if (read >= 0) {
            const auto key = static_cast<uint32_t>(gen);
            TRcTor866CaliberDMY dmy;
            GEnDac973xCaliberSD delay;
            glt9066board::FromGenInfo(info, dmy, delay);
            fresh.SetDMY(key, dmy);
            fresh.GetSampleDelays()[key] = delay;
        }
        glt9066board::RaiseTo(status, read);
    }
    TRcSerializedCal::BoardCalInfo board;
    const int32_t read = serialized.GetBoardCal(&board);
    if (read >= 0) {
        fresh.GetDDR2Calibers()[0] = board.ddr2[0];
        fresh.GetDDR2Calibers()[1] = board.ddr2[1];
    }
    glt9066board::RaiseTo(status, read);
    if (status.GetSeverity() < 2) {
        SetCaliber(fresh);
    }
    return status.GetCode();
}

DDrStatus TRcBoardGLT9066::TestCalParam(const TRcChanDesc& channel, int32_t param, MvFixedFS fullScale,
                                        double, MvBandWidthLimit bandwidth, int32_t p6, int32_t combination1,
                                        int32_t combination2, int32_t adc, double interval, int32_t p11,
                                        int32_t p12, int32_t* out, double* outValue)
{
    return TRcSb2CalTestReads::TestCalParam(CalTestParts(), channel, param, fullScale, bandwidth, p6,
                                            combination1, combination2, adc, interval, p11, p12, out,
                                            outValue);
}

TRcSb2CalTestReads::Parts TRcBoardGLT9066::CalTestParts()
{
    return {*this,           m_desc,           m_calDesc,          m_measures.get(),
            m_adcMap.get(),  m_delayMap.get(), m_sampEffFir.get(), m_trigger.get(),
            m_timebase.get()};
}

DDrStatus TRcBoardGLT9066::TestCalCurve(const TRcChanDesc& channel, int32_t mode, int32_t, double, int32_t,
                                        int32_t, int32_t combination1, int32_t combination2, int32_t p9,
                                        double p10, int32_t, int32_t, int32_t p13, double p14, double p15,
                                        double* outA, double* outB)
{
    return TRcSb2CalTestReads::TestCalCurve(CalTestParts(), channel, mode, combination1, combination2, p9,
                                            p10, p13, p14, p15, outA, outB);
}
