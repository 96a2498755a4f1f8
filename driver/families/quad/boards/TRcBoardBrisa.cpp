#include "TRcBoardBrisa.h"

#include "DDrCalProgress.h"
#include "DDrDevice.h"
#include "DDrDeviceOpenForCall.h"
#include "DDrLog.h"
#include "DDrLogicDevFpgaA.h"
#include "DDrLogicDevId.h"
#include "DDrSettlingTime.h"
#include "HW_ListExec.h"
#include "HW_Reg32BitWO.h"
#include "MvCkState.h"
#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcAveragerCntrlBrisa.h"
#include "TRcBoardConfA.h"
#include "TRcBoardReadOptions.h"
#include "TRcBoardReadBrisa.h"
#include "TRcCalAutoRule.h"
#include "TRcCalFlags.h"
#include "TRcCalInfo.h"
#include "TRcCalPartList.h"
#include "TRcCalStatus.h"
#include "TRcCalTimers.h"
#include "TRcCalibratorBrisa.h"
#include "TRcCalibratorMeasuresChar.h"
#include "TRcCalibratorMeasuresShort.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcChannelCntrlA.h"
#include "TRcChannelSetup.h"
#include "TRcDescBrisa.h"
#include "TRcInstr.h"
#include "TRcInstrSetup.h"
#include "TRcLUVCntrl.h"
#include "TRcLUVSetup.h"
#include "TRcMezzR3659E_41668.h"
#include "TRcReadDataTimer.h"
#include "TRcSupportCntrl.h"
#include "TRcSupportControlIO.h"
#include "TRcSupportSetup.h"
#include "TRcSystemMonitor.h"
#include "TRcTOR166.h"
#include "TRcTbSetup.h"
#include "TRcTimebaseCntrlBrisa.h"
#include "TRcTriggerCntrlStd.h"
#include "UTlCrt.h"
#include "UTlLogFile.h"
#include "UTlTimer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

namespace {

constexpr int32_t HiddenBoard = 1;
constexpr int32_t ResetNoAccess = 2;
constexpr int32_t ResetWithTimeStamps = 1;
constexpr int32_t PowerStateOff = 0;
constexpr int32_t PowerStateOn = 1;
constexpr int32_t ForceSoftware = 0;
constexpr int32_t HardwareTriggerType = 0;
constexpr int32_t RequiredFull = 2;
constexpr int32_t RequiredPartial = 1;
constexpr int32_t PathChannel1Only = 1;
constexpr int32_t PathChannel0Only = 2;
constexpr uint32_t ReadBuffer = 1;
constexpr uint32_t OptionLogFile = 1U << 0;
constexpr uint32_t OptionTimeMeasures = 1U << 5;
constexpr uint32_t NoCPLDVersion = 0xFFFF;
constexpr uint32_t FunctionAveragerA = 20;
constexpr uint32_t FunctionAveragerB = 21;
constexpr uint32_t FunctionPeakTDCA = 16;
constexpr uint32_t FunctionPeakTDCB = 17;
constexpr int32_t ModeMaskDigitizer = 1 << 0;
constexpr int32_t ModeMaskAverager = 1 << 2;
constexpr int32_t ModeMaskPeakTDC = 1 << 5;
constexpr int32_t TempFirstMezzanineAdc = 2;
constexpr int32_t TempLastMezzanineAdc = 5;
constexpr int32_t TempLastUnserved = 9;
constexpr double IntervalTolerance = 1e-20;

enum BrisaCalType : int32_t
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

enum BrisaCalParam : int32_t
{
    ParamOffset = 0,
    ParamMasterGain = 1,
    ParamAdcFirst = 2,
    ParamAdcLast = 4,
    ParamInterval = 5,
    ParamMezzanineFirst = 6,
    ParamMezzanineLast = 9,
    ParamNotSupported = 10,
};

enum BrisaCurve : int32_t
{
    CurveDelay = 0,
    CurveCurrentDelays = 1,
};

// Raises the status to the code when the held code is the smaller, read
// unsigned: an error never overwrites a worse one.
void SetIfWorse(DDrStatus& status, int32_t code)
{
    if (static_cast<uint32_t>(status.GetCode()) < static_cast<uint32_t>(code)) {
        status = DDrStatus(code);
    }
}

bool IsAligned(const void* address, uintptr_t unit)
{
    return reinterpret_cast<uintptr_t>(address) % unit == 0;
}

// Runs a test on the calibration measures' combination it names and gives
// them their own back however the test ends: the copy of the user's settings
// before a calibration leaves the combination, and one that a test cut short
// by an exception (out of memory) kept would be the one of every later
// calibration. A test so cut short, its giving back included, first has
// cutShort forget what it may have left part-way: that needs no memory, and
// the giving back, tried again, may throw again.
template <typename Test, typename CutShort>
DDrStatus OnCombination(TRcLUVSetup& luv, int32_t combination1, int32_t combination2, Test test,
                        CutShort cutShort)
{
    int32_t savedConverters = 0;
    int32_t savedMask = 0;
    luv.GetChannelCombination(&savedConverters, &savedMask);
    const auto giveBack = [&] {
        luv.SetChannelCombination(savedConverters, savedMask);
        luv.Update();
    };
    DDrStatus status;
    try {
        luv.SetChannelCombination(combination1, combination2);
        status = test();
        giveBack();
    } catch (...) {
        cutShort();
        giveBack();
        throw;
    }
    return status;
}

} // namespace

TRcBoardBrisa::TRcBoardBrisa(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap)
    : TRcBoardZkbus3(device, iniFile, geoMap),
      m_brisaDesc(dynamic_cast<const TRcDescBrisa&>(*device.GetDesc()))
{}

TRcBoardBrisa::~TRcBoardBrisa() = default;

DDrBoard* TRcBoardBrisa::Make(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap)
{
    return new TRcBoardBrisa(device, iniFile, geoMap);
}

template <typename Visit> void TRcBoardBrisa::ForEachMezzanine(Visit visit) const
{
    for (const auto& mezzanine : m_mezzanines) {
        if (!mezzanine) {
            return;
        }
        visit(*mezzanine);
    }
}

TRcMezzanineA* TRcBoardBrisa::GetMezzanine(int32_t slot) const
{
    return slot >= 0 && slot < NbrMezzanineSlots ? m_mezzanines[static_cast<size_t>(slot)].get() : nullptr;
}

DDrStatus TRcBoardBrisa::Create_Child(UTlLogFile& logFile, DDrCalProgress& progress, const BoardRole& role,
                                      const Visibility& visibility, int32_t value1, int32_t value2)
{
    DDrStatus status = TRcBoardZkbus3::Create_Child(logFile, progress, role, visibility, value1, value2);
    if (status.GetSeverity() > 2) {
        return status;
    }
    // Self-test, front-end restore and calibration visit every digitizer
    // channel through the mezzanine's channel controls.
    const int32_t channels = m_brisaDesc.GetNbrOfDigChannels();
    if (channels < 0 || channels > TRcMezzR3659E_41668::NbrChannels) {
        SetIfWorse(status, MORVANE_ERROR_UNSUPPORTED_DEVICE);
        return status;
    }
    HW_Control* control = GetHW_Control();
    TRcCalTimers& timers = *GetCalTimers();
    UTlAttrList& attributes = *GetAttrList();
    m_calDesc = std::make_unique<TRcCalDescBrisa>(m_brisaDesc.GetCalConstants());
    m_luv = std::make_unique<TRcLUVCntrl>(m_brisaDesc, m_brisaDesc, control);
    m_support = std::make_unique<TRcSupportCntrl>(GetParts(), GetCalPartList(), attributes, m_brisaDesc,
                                                  m_brisaDesc, control, GetIniFile(), GetName());
    DDrLogicDevFpgaA* fpga = m_support->GetFPGA(0, 0);
    m_firmware = fpga != nullptr ? dynamic_cast<TRcFpgaFirmwareBrisa*>(fpga->GetFirmwareP()) : nullptr;
    if (m_firmware != nullptr) {
        m_firmware->CreateComponents(m_brisaDesc, GetParts(), GetCalPartList(), attributes);
    }
    if (m_brisaDesc.GetTimebaseType() == TimebaseBrisa) {
        m_timebase = std::make_unique<TRcTimebaseCntrlBrisa>(GetParts(), GetCalPartList(), timers, *m_calDesc,
                                                             attributes, m_brisaDesc, control, GetIniFile());
        m_timebase->ResetNow();
    }
    m_mezzanines[0] = std::make_unique<TRcMezzR3659E_41668>(attributes, this, GetParts(), GetCalPartList(),
                                                            timers, *m_calDesc, m_brisaDesc, m_brisaDesc,
                                                            control, 0, 0, value1, value2);
    m_tor = std::make_unique<TRcTOR166>(GetParts(), attributes, GetIniFile(), m_brisaDesc, m_brisaDesc,
                                        control, m_timebase.get(), m_firmware, 0, 4);
    {
        const TRcChanDesc trigIn(m_brisaDesc, m_brisaDesc, this, -1, value1, value2);
        const TRcChanDesc trigIn2(m_brisaDesc, m_brisaDesc, this, -2, value1, value2);
        m_trigger = std::make_unique<TRcTriggerCntrlStd>(GetParts(), GetCalPartList(), timers, *m_calDesc,
                                                         m_brisaDesc, m_brisaDesc, trigIn, trigIn2, control);
    }
    m_averager = std::make_unique<TRcAveragerCntrlBrisa>(control, m_firmware);
    const char* const slowIONames[3] = {"Slow IO A", "Slow IO B", "Slow IO C"};
    for (size_t index = 0; index < m_slowIO.size(); ++index) {
        m_slowIO[index] = std::make_unique<HW_Reg32BitWO>(control, slowIONames[index], SlowIOAddress[index]);
    }
    if (visibility.m_flag != HiddenBoard) {
        if (m_brisaDesc.GetNbrOfDataBits() > 8) {
            m_measures = std::make_unique<TRcCalibratorMeasuresShort>(this, m_brisaDesc, 1);
        } else {
            m_measures = std::make_unique<TRcCalibratorMeasuresChar>(this, m_brisaDesc);
        }
        m_calibrator =
            std::make_unique<TRcCalibratorBrisa>(*m_measures, GetCalPartList(), timers, *m_calDesc, this,
                                                 attributes, m_brisaDesc, logFile, GetIniFile(), progress);
    }
    if (m_timebase) {
        status.KeepWorse(m_timebase->ReadCapabilities());
    }
    // Both read through the firmware's registers.
    if (m_firmware != nullptr) {
        m_reader = std::make_unique<TRcBoardReadBrisa>(this, m_firmware, m_averager.get(), m_tor.get(),
                                                       &m_brisaDesc, attributes, GetIniFile());
        m_sysMon = std::make_unique<TRcSystemMonitor>(attributes, *m_firmware);
    }
    SetIfWorse(status, GetDevice().Initialize(DeviceInitValue).GetCode());
    SetDMAPermission(false);
    return status;
}

DDrStatus TRcBoardBrisa::Clean_Child()
{
    DDrStatus status;
    if (m_tor) {
        // The power-down builds a list: one that finds no memory (a creation
        // that ran out of memory cleans the board while every allocation
        // fails) must not keep the parts, whose attributes are in the
        // instrument's list, which goes before the board.
        try {
            status.KeepWorse(PowerDevice(false));
        } catch (const std::bad_alloc&) {
            SetIfWorse(status, MORVANE_ERROR_OUT_OF_MEMORY);
        }
    }
    m_sysMon.reset();
    m_reader.reset();
    for (auto& mezzanine : m_mezzanines) {
        mezzanine.reset();
    }
    m_tor.reset();
    m_luv.reset();
    m_support.reset();
    m_firmware = nullptr;
    m_timebase.reset();
    m_trigger.reset();
    m_averager.reset();
    m_calibrator.reset();
    m_measures.reset();
    m_calDesc.reset();
    for (auto& reg : m_slowIO) {
        reg.reset();
    }
    status.KeepWorse(TRcBoardZkbus3::Clean_Child());
    return status;
}

DDrStatus TRcBoardBrisa::InitBoard(const char* name, const TRcInstrSetup& setup)
{
    HW_ListExec list(name);
    DDrSettlingTime settling;
    DDrStatus status;
    if (m_timebase) {
        m_timebase->SetPowerBit(PowerStateOn);
        settling |= m_timebase->ConfigureForInit(list, setup);
    }
    if (m_firmware != nullptr) {
        status.KeepWorse(m_firmware->Init(list));
        if (!m_firmware->IsSupported()) {
            SetIfWorse(status, MORVANE_ERROR_FIRMWARE_NOT_SUPPORTED);
        }
    }
    status.KeepWorse(m_tor->Init(list));
    settling |= m_support->ConfigureForInit(list, setup);
    list.AddSettling(settling);
    status.KeepWorse(list.Execute(GetDevice()));
    list.Clear();
    ForEachMezzanine([&list](TRcMezzanineA& mezzanine) { mezzanine.Init(list); });
    if (m_firmware != nullptr) {
        settling |= m_firmware->ConfigureDCM(list);
    }
    list.AddSettling(settling);
    status.KeepWorse(list.Execute(GetDevice()));
    list.Clear();
    if (m_sysMon) {
        status.KeepWorse(m_sysMon->Init(list));
    }
    status.KeepWorse(list.Execute(GetDevice()));
    list.Clear();
    return status;
}

DDrStatus TRcBoardBrisa::Init_Child(const TRcInstrSetup& setup, bool flag)
{
    DDrStatus status = TRcBoardZkbus3::Init_Child(setup, flag);
    if (!m_tor) {
        return status;
    }
    status.KeepWorse(InitBoard("TRcBoardBrisa::Init", setup));
    if (status.GetCode() == MORVANE_ERROR_IO_DEVICE_OFF) {
        return status;
    }
    status.KeepWorse(RestoreValuesFromFrontendCPLDs_AndAdditionnalEEPROM());
    if (status.GetSeverity() > 2) {
        return status;
    }
    HW_ListExec list("TRcBoardBrisa::Init_Child");
    uint32_t lock = 0;
    Read(list, AcqLockAddress, &lock, " -> Read 'AcqLock' status.");
    status.KeepWorse(list.Execute(GetDevice()));
    status.KeepWorse(SelfTest());
    return status;
}

DDrStatus TRcBoardBrisa::SelfTest()
{
    UTlTimer timer;
    timer.Start();
    DDrStatus selfTest;
    if (m_brisaDesc.GetInterfaceType() != 0) {
        int32_t version = static_cast<int32_t>(NoCPLDVersion);
        selfTest.KeepWorse(GetCPLDVersion(&version));
        if (static_cast<uint32_t>(version) == NoCPLDVersion) {
            SetIfWorse(selfTest, MORVANE_ERROR_HW_FAILURE);
        }
    }
    for (int32_t channel = 0; channel < m_brisaDesc.GetNbrOfDigChannels(); ++channel) {
        const TRcChannelCntrlA* control = GetChannelCntrl(channel);
        if (control != nullptr && control->GetChanDesc().GetHasAnError()) {
            SetIfWorse(selfTest, control->GetChanDesc().GetHwFailureCode());
        }
    }
    selfTest.KeepWorse(SelfCheck());
    timer.Stop();
    DDrLogReg(&GetDevice(), "Selftest performed with status '%s' in %s",
              DDrStatus::GetStatusString(selfTest.GetCode()).c_str(),
              timer.GetTotalTimeString(UTlTimer::HideName));
    return selfTest;
}

DDrStatus TRcBoardBrisa::SelfCheck()
{
    DDrStatus status;
    uint32_t deviceStatus = 0;
    status.KeepWorse(GetDevice().ReadConfigZone(PcieDeviceStatusOffset, &deviceStatus));
    if ((deviceStatus & PcieFatalErrorBit) != 0) {
        SetIfWorse(status, MORVANE_ERROR_SELFCHECK_PCIE_DEVICE);
    }
    uint32_t linkStatus = 0;
    status.KeepWorse(GetDevice().ReadConfigZone(PcieLinkStatusOffset, &linkStatus));
    if ((linkStatus & PcieLinkTrainingErrorBit) != 0) {
        SetIfWorse(status, MORVANE_ERROR_SELFCHECK_PCIE_LINK);
    }
    if (m_firmware != nullptr) {
        status.KeepWorse(m_firmware->SelfCheck());
    }
    return status;
}

void TRcBoardBrisa::InvalidateClockConfiguration()
{
    if (m_timebase) {
        m_timebase->ForgetFEN863Checksum();
    }
}

DDrStatus TRcBoardBrisa::RestoreValuesFromFrontendCPLDs_AndAdditionnalEEPROM()
{
    const DDrDeviceOpenForCall opened(GetDevice());
    DDrStatus status = opened.GetStatus();
    if (opened.GetStatus().GetSeverity() < 2) {
        if (m_trigger) {
            m_trigger->RetrieveCPLDValues();
        }
        for (int32_t channel = 0; channel < m_brisaDesc.GetNbrOfDigChannels(); ++channel) {
            if (TRcChannelCntrlA* control = GetChannelCntrl(channel); control != nullptr) {
                control->RetrieveCPLDValues();
            }
        }
    }
    InvalidateClockConfiguration();
    return status;
}

DDrStatus TRcBoardBrisa::Reset(const TRcInstrSetup& setup, const TRcBaseCntrl::ResetType& type)
{
    const DDrDeviceOpenForCall opened(GetDevice());
    if (opened.GetStatus().GetSeverity() > 1) {
        return opened.GetStatus();
    }
    if (type == ResetNoAccess || !m_tor) {
        return DDrStatus();
    }
    DDrStatus status;
    HW_ListExec list("Reset");
    if (m_timebase) {
        status.KeepWorse(m_timebase->Reset(list, type));
        InvalidateClockConfiguration();
    }
    if (type == ResetWithTimeStamps) {
        status.KeepWorse(m_tor->ResetTimeStamps(list));
    }
    status.KeepWorse(list.Execute(GetDevice()));
    status.KeepWorse(InitBoard("InitAfterReset", setup));
    return status;
}

DDrStatus TRcBoardBrisa::PowerDevice(bool)
{
    HW_ListExec list("PowerOff");
    DDrStatus status;
    ForEachMezzanine([&list](TRcMezzanineA& mezzanine) { mezzanine.Power(list, DDrPart::PowerDown); });
    if (m_timebase) {
        m_timebase->ConfigureForClockStop(list);
        status.KeepWorse(m_timebase->Power(list, PowerStateOff));
    }
    status.KeepWorse(list.Execute(GetDevice()));
    return status;
}

DDrStatus TRcBoardBrisa::AcqPrepareAll(HW_ListExec& list, TRcInstrSetup& setup, TRcBoardConfA& conf,
                                       const TRcBoardDelay*, int32_t& required)
{
    if (!m_timebase || setup.GetTbSetup() == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    DDrTRcInstr(GetDevice(), "AcqPrepareAll for load normally\n");
    DDrStatus status;
    const TRcLUVSetup& luv = setup.GetLUVSetup();
    const TRcTbSetup& tb = *setup.GetTbSetup();
    m_currentPath = luv.GetPath();
    m_currentAcqMode = setup.GetAcqSetup().GetAcqMode(UTlVar::Status::Coherent);
    conf.PrepareBoardConf(luv, tb, setup.GetTrigSetup(), setup.GetAcqSetup());
    DDrSettlingTime settling = m_support->ConfigureForNewSetup(&list, setup);
    settling |= m_timebase->ConfigureForNewSetup(&list, setup, conf, nullptr, &required);
    if (m_trigger) {
        settling |= m_trigger->ConfigureForNewSetup(&list, setup, nullptr, conf);
    }
    if (const TRcSupportSetup* support = setup.GetSupportSetup(GetBoardId()); support != nullptr) {
        for (int32_t io = 1; io <= static_cast<int32_t>(m_slowIO.size()); ++io) {
            if (const TRcSupportControlIO* controlIO = support->GetSetupOfControlIO(io);
                controlIO != nullptr) {
                Write(list, *m_slowIO[static_cast<size_t>(io - 1)],
                      static_cast<uint32_t>(controlIO->GetSignal()) << 16);
            }
        }
    }
    status.KeepWorse(m_tor->ConfFull(list, setup, conf));
    ForEachMezzanine(
        [&](TRcMezzanineA& mezzanine) { status.KeepWorse(mezzanine.ConfFull(list, setup, conf)); });
    if (m_firmware != nullptr) {
        m_firmware->ConfigureForNewSetup(list, conf);
    }
    settling |= m_averager->ConfigureForNewSetup(list, setup, conf, nullptr);
    list.AddSettling(settling);
    return status;
}

DDrStatus TRcBoardBrisa::LoadFullBefore()
{
    return DDrStatus();
}

DDrStatus TRcBoardBrisa::LoadFull(TRcInstrSetup* setup, TRcBoardConfA* conf, DDrSettlingTime* settling,
                                  const TRcBoardDelay* delay, AfterLoadType* afterLoad)
{
    if (setup == nullptr || conf == nullptr || settling == nullptr || !m_tor) {
        return VI_ERROR_PARAMETER1;
    }
    const bool digitizes = m_brisaDesc.GetNbrOfDigChannels() > 0;
    if (digitizes && !m_timebase) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    setup->GetLoadTimer().Start();
    DDrStatus status;
    AfterLoadType after = AfterLoadStart;
    // The timebase remembered the FEN863 words when it coded them: a load
    // that failed, or that an exception (out of memory) cut short, must not
    // let the next identical setup skip the clock restart.
    try {
        HW_ListExec list("FullSetup");
        int32_t required = 0;
        if (digitizes) {
            status.KeepWorse(AcqPrepareAll(list, *setup, *conf, delay, required));
        } else {
            required = RequiredPartial;
        }
        list.AddSettling(*settling);
        settling->Set(0);
        if (const TRcTbSetup* tb = setup->GetTbSetup(); tb != nullptr) {
            const double microseconds = std::round(tb->GetDelay(UTlVar::Status::Coherent) * 1e6);
            list.RemoveDelayFromSettling(
                microseconds > 0.0 ? static_cast<int32_t>(std::min(microseconds, 2147483647.0)) : 0);
        }
        status.KeepWorse(list.Execute(GetDevice(), &setup->GetLoadTimer(), &setup->GetSettlingTimer()));
        list.Clear();
        if (required == RequiredFull) {
            UTlTimer& adjustTimer = setup->GetTorAdjustTimer();
            adjustTimer.Start();
            DDrStatus adjusted;
            for (int32_t attempt = 0; attempt < AdjustTries; ++attempt) {
                adjusted = InternalAdjustTorAdcCapture();
                if (adjusted.GetCode() != MORVANE_ERROR_TOR_ADC_ADJUSTMENT) {
                    break;
                }
            }
            adjustTimer.Stop();
            SetIfWorse(status, adjusted.GetCode());
            after = AfterLoadCaptureAdjusted;
        }
    } catch (...) {
        InvalidateClockConfiguration();
        throw;
    }
    if (status.GetSeverity() > 1) {
        InvalidateClockConfiguration();
    }
    if (afterLoad != nullptr) {
        *afterLoad = after;
    }
    if (GetDevice().IsSimulated() && setup->IsVisible() && digitizes) {
        LoadSimulatedSetup(*setup);
    }
    return status;
}

DDrStatus TRcBoardBrisa::InternalAdjustTorAdcCapture()
{
    if (!m_timebase || !m_tor) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    DDrStatus status;
    HW_ListExec list("Calibrate TOR166 ADC Ports");
    try {
        ForEachMezzanine([&](TRcMezzanineA& mezzanine) {
            status.KeepWorse(mezzanine.ConfigureForTorWindowCaptureCal(list));
        });
        m_tor->ConfigureForAdcPortReset(list);
        m_timebase->ConfigureForAdcReset(list);
        status.KeepWorse(list.Execute(GetDevice()));
        list.Clear();
        if (status.GetSeverity() < 2) {
            status.KeepWorse(m_tor->CalibrateWindowCapture());
            if (status.GetSeverity() <= 1) {
                status.KeepWorse(m_tor->CalibrateWordAlignment());
            }
            if (status.GetSeverity() <= 1) {
                ForEachMezzanine([&](TRcMezzanineA& mezzanine) {
                    status.KeepWorse(mezzanine.ConfigureForTorChannelAlignCal(list));
                });
                m_timebase->ConfigureForAdcReset(list);
                status.KeepWorse(list.Execute(GetDevice()));
                list.Clear();
                if (status.GetSeverity() <= 1) {
                    status.KeepWorse(m_tor->CalibrateChannelAlignment());
                }
            }
        }
    } catch (...) {
        EndAdcPortCal(list);
        throw;
    }
    status.KeepWorse(EndAdcPortCal(list));
    return status;
}

DDrStatus TRcBoardBrisa::EndAdcPortCal(HW_ListExec& list)
{
    // A step that threw (out of memory) may have left its writes in the
    // list.
    list.Clear();
    DDrStatus status;
    ForEachMezzanine([&](TRcMezzanineA& mezzanine) { status.KeepWorse(mezzanine.EndTorAdcPortCal(list)); });
    m_timebase->ConfigureForAdcReset(list);
    status.KeepWorse(list.Execute(GetDevice()));
    list.Clear();
    status.KeepWorse(m_tor->ResyncTrigger());
    return status;
}

bool TRcBoardBrisa::IsTorBlockZero(const char* text) const
{
    DDrLogicDevId id;
    const DDrStatus parsed = id.ExtractDeviceType(text);
    return parsed.GetSeverity() <= 1 && id.m_protocol == DDrLogicDevId::PROTOCOL_TOR && id.m_block == 0;
}

DDrStatus TRcBoardBrisa::AdjustTorAdcCapture(const char* text)
{
    if (text == nullptr || !IsTorBlockZero(text)) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    // An adjustment that an exception (out of memory) cuts short leaves the
    // ports half adjusted after the converters' clocks were reset: the next
    // load must restart the clock and adjust them again.
    try {
        return InternalAdjustTorAdcCapture();
    } catch (...) {
        InvalidateClockConfiguration();
        throw;
    }
}

DDrStatus TRcBoardBrisa::LoadFullStart()
{
    DDrTRcInstr(GetDevice(), "LoadFullStart for start after full load\n");
    if (!m_timebase) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    HW_ListExec list("Start");
    DDrStatus status = m_timebase->Start(list);
    status.KeepWorse(list.Execute(GetDevice()));
    return status;
}

DDrStatus TRcBoardBrisa::LoadPartialAndStart(const TRcAcqSetup&)
{
    DDrTRcInstr(GetDevice(), "LoadPartialAndStart() for partial reload\n");
    if (!m_timebase || !m_tor) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    HW_ListExec list("ReloadSetup");
    DDrStatus status = m_tor->ConfReload(list);
    m_averager->ConfigureForSetupReload(list);
    status.KeepWorse(m_timebase->ConfReload(list));
    if (list.GetSettling().Get() != 0) {
        const DDrStatus settled = list.Execute(GetDevice());
        status.KeepWorse(settled);
        // A module that refused the reload holds part of it at most (a
        // histogram not cleared): started, it would acquire onto it.
        if (settled.GetSeverity() > 1) {
            return status;
        }
        list.Clear();
    }
    status.KeepWorse(m_timebase->Start(list));
    status.KeepWorse(list.Execute(GetDevice()));
    return status;
}

DDrStatus TRcBoardBrisa::LoadFreeBank(const TRcInstrSetup&)
{
    if (!m_timebase) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    HW_ListExec list("FreeBank");
    DDrStatus status = m_timebase->AutoSwitch(list);
    status.KeepWorse(list.Execute(GetDevice()));
    // The bank handed back is read no more: the reads of the next one start
    // at its first segment, and taken as reads again of the bank before they
    // would count one wrap of the time stamps fewer.
    if (m_tor) {
        m_tor->FollowNextBank();
    }
    return status;
}

DDrStatus TRcBoardBrisa::AcqStop()
{
    if (!m_timebase) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    HW_ListExec list("Stop");
    DDrStatus status = m_timebase->Stop(list);
    status.KeepWorse(list.Execute(GetDevice()));
    return status;
}

DDrStatus TRcBoardBrisa::AcqRunning(bool* running)
{
    if (!m_timebase) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    DDrStatus status = m_timebase->ReadAcqStatus();
    status.KeepWorse(m_timebase->IsAcquisitionRunning(running));
    return status;
}

DDrStatus TRcBoardBrisa::ReadState(bool& running, bool& preTrigger, bool& postTrigger)
{
    if (!m_timebase) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    DDrStatus status = m_timebase->ReadAcqStatus();
    status.KeepWorse(m_timebase->IsAcquisitionRunning(&running));
    status.KeepWorse(m_timebase->IsPreTriggerRunning(&preTrigger));
    status.KeepWorse(m_timebase->IsPostTriggerRunning(&postTrigger));
    return status;
}

DDrStatus TRcBoardBrisa::AcqSARDataReady(const TRcAcqSetup&, bool* ready)
{
    if (!m_timebase) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    DDrStatus status = m_timebase->ReadAcqStatus();
    bool pending = true;
    status.KeepWorse(m_timebase->IsAutoswitchPending(&pending));
    if (ready != nullptr) {
        *ready = !pending;
    }
    return status;
}

DDrStatus TRcBoardBrisa::WaitForAcquisitionEnd(const TRcAcqSetup&, int32_t timeoutMs)
{
    uint32_t interrupt = 0;
    DDrStatus status;
    SetIfWorse(status, GetDevice()
                           .WaitForAcquisitionEnd(static_cast<uint32_t>(std::max(timeoutMs, 0)), &interrupt)
                           .GetCode());
    if (status.GetCode() == VI_SUCCESS) {
        if (interrupt == InterruptFailed) {
            return MORVANE_ERROR_IO_READ;
        }
        if ((interrupt & AcqTimeOutBit) != 0) {
            return MORVANE_ERROR_ACQ_TIMEOUT;
        }
    }
    return status;
}

DDrStatus TRcBoardBrisa::AcqForceTrigger(const TRcAcqSetup& acq, int32_t type, int32_t, int32_t)
{
    DDrStatus status;
    if (type == ForceSoftware && !acq.GetStartOnTrig(UTlVar::Status::Coherent)) {
        if (!m_tor) {
            return MORVANE_ERROR_NOT_SUPPORTED;
        }
        HW_ListExec list("Forced Trigger");
        m_tor->ForcedTriggerSet(list);
        status.KeepWorse(list.Execute(GetDevice()));
        return status;
    }
    if (!m_timebase) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    SetIfWorse(status, m_timebase->ForceTriggerHWLike(HardwareTriggerType).GetCode());
    return status;
}

DDrStatus TRcBoardBrisa::ResetMemory(const TRcInstrSetup& setup)
{
    if (!m_tor || setup.GetTbSetup() == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    const int32_t adcsPerChannel = std::max(m_brisaDesc.GetNbrOfADCsPerChannel(), 1);
    return m_tor->ResetMemory(
        &GetDevice(), GetMaxNbrSamplesPerChannel(setup.GetAcqSetup(), *setup.GetTbSetup()) / adcsPerChannel);
}

DDrStatus TRcBoardBrisa::ResetTimeStamps()
{
    if (!m_tor) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    HW_ListExec list("ResetTimeStamps");
    m_tor->ResetTimeStamps(list);
    return list.Execute(GetDevice());
}

DDrStatus TRcBoardBrisa::ReadNbrAcquiredSegments(bool fromDescriptors, bool flag, int32_t* count)
{
    if (m_currentAcqMode == 0) {
        if (count != nullptr && m_tor) {
            *count = m_tor->ReadNbrAcquiredSegments(fromDescriptors, flag);
        }
        return DDrStatus();
    }
    if (fromDescriptors) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    return m_averager->ReadNbrAcquiredSegments(false, flag, count);
}

int32_t TRcBoardBrisa::ReadTDCValue(int32_t segment)
{
    return m_tor ? m_tor->ReadTDCValue(segment) : -1;
}

DDrStatus TRcBoardBrisa::ReadTimestamp(int32_t segment, double* horPos, int32_t* tsLow, int32_t* tsHigh)
{
    return m_tor ? m_tor->ReadTimestamp(segment, horPos, tsLow, tsHigh)
                 : DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
}

DDrStatus TRcBoardBrisa::ReadDescStd(int32_t segment, bool startOnTrig,
                                     const TRcInstrStateMachine& stateMachine, int32_t readFlags,
                                     int64_t* trigPoint, double* horPos, uint32_t* tsLow, uint32_t* tsHigh)
{
    if (!m_tor) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    return m_tor->ReadDescStd(segment, startOnTrig, stateMachine, readFlags, trigPoint, horPos,
                              reinterpret_cast<int32_t*>(tsLow), reinterpret_cast<int32_t*>(tsHigh));
}

DDrStatus TRcBoardBrisa::ReadDescSeq(int32_t count, bool startOnTrig,
                                     const TRcInstrStateMachine& stateMachine, int32_t readFlags,
                                     int64_t* trigPoint, double* horPos, uint32_t* tsLow, uint32_t* tsHigh)
{
    if (!m_tor) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    return m_tor->ReadDescSeq(&GetDevice(), count, startOnTrig, stateMachine, readFlags, trigPoint, horPos,
                              reinterpret_cast<int32_t*>(tsLow), reinterpret_cast<int32_t*>(tsHigh));
}

int32_t TRcBoardBrisa::NbrBytesInSegmentImage(MvReadType type) const
{
    return m_tor ? static_cast<int32_t>(std::min<int64_t>(m_tor->NbrBytesInSegmentImage(type), INT32_MAX))
                 : 0;
}

DDrStatus TRcBoardBrisa::ReadTDCHistogramHardware(int8_t* data, uint32_t nbrBytes)
{
    if (nbrBytes != HistogramBytes || data == nullptr) {
        return VI_ERROR_PARAMETER4;
    }
    if (!m_tor) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    return m_tor->ReadTDCHistogramHardware(data, nbrBytes);
}

double TRcBoardBrisa::GetTDCTimePerBin(double sampleRate) const
{
    return m_timebase ? m_timebase->GetTDCTimePerBin(sampleRate) : 0.0;
}

int64_t TRcBoardBrisa::GetFirmwareInternalMemorySamples(const TRcDescBoardA::AcqMode& mode) const
{
    return m_firmware != nullptr ? m_firmware->GetInternalMemorySizeInSamples(mode, m_brisaDesc) : 0;
}

bool TRcBoardBrisa::HasDdrController()
{
    if (!m_brisaDesc.HasMemoryOption()) {
        return false;
    }
    uint32_t version = 0;
    if (GetFullCPLDVersionInfo(&version).GetSeverity() > 1) {
        return false;
    }
    return TRcFpgaFirmwareBrisa::NbrDdrControllersInFirmware(version) > 0;
}

bool TRcBoardBrisa::HasSARSupport(bool) const
{
    return GetDevice().IsSimulated() ||
           (m_firmware != nullptr && m_firmware->GetHasControllerForDdrBank(TRcFpgaFirmwareBrisa::BankB));
}

int32_t TRcBoardBrisa::GetAcqModeMask()
{
    if (GetDevice().IsSimulated()) {
        return -1;
    }
    uint32_t function = 0;
    if (GetCPLDFunction(&function).GetSeverity() > 1) {
        return 0;
    }
    int32_t mask = ModeMaskDigitizer;
    if (function == FunctionAveragerA || function == FunctionAveragerB) {
        mask |= ModeMaskAverager;
    }
    if (function == FunctionPeakTDCA || function == FunctionPeakTDCB) {
        mask |= ModeMaskPeakTDC;
    }
    return mask;
}

bool TRcBoardBrisa::IsZKBUSCompatibleWith(const TRcBoard*) const
{
    return false;
}

int32_t TRcBoardBrisa::ReadSparSvValue(int32_t)
{
    return -1;
}

DDrStatus TRcBoardBrisa::WriteLookUpTable(int32_t, double, int32_t, int32_t, const int32_t*)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

TRcTriggerCntrlA* TRcBoardBrisa::GetTrigCntrl() const
{
    return m_trigger.get();
}

TRcTimebaseCntrlA* TRcBoardBrisa::GetTimebaseCntrl() const
{
    return m_timebase.get();
}

TRcChannelCntrlA* TRcBoardBrisa::GetChannelCntrl(int32_t index) const
{
    for (const auto& mezzanine : m_mezzanines) {
        if (!mezzanine) {
            return nullptr;
        }
        if (mezzanine->ContainsChannel(index)) {
            return mezzanine->GetChannelCntrl(index);
        }
    }
    return nullptr;
}

TRcBoardRead* TRcBoardBrisa::GetBoardReadP(const TRcAcqSetup*)
{
    return m_reader.get();
}

int64_t TRcBoardBrisa::GetLastCalTimeStamp(const TRcChanConf& conf) const
{
    return m_mezzanines[0] ? TRcCalInfo::Seconds(m_mezzanines[0]->GetLastCalTimeStamp(conf)) : 0;
}

std::string TRcBoardBrisa::GetLastCalTimeStampString(const TRcChanConf& conf) const
{
    return m_mezzanines[0] ? m_mezzanines[0]->GetLastCalTimeStampString(conf) : std::string();
}

double TRcBoardBrisa::GetLastCalTemperature(const TRcChanConf& conf) const
{
    return m_mezzanines[0] ? m_mezzanines[0]->GetLastCalTemperature(conf) : 0.0;
}

DDrStatus TRcBoardBrisa::CalSaveToBuffer(TRcCalBinFileBufferOut& buffer)
{
    return GetCalPartList().CalSaveTo(buffer);
}

DDrStatus TRcBoardBrisa::CalLoadFromBuffer(TRcCalBinFileBufferIn& buffer)
{
    return GetCalPartList().CalLoadFrom(buffer);
}

int32_t TRcBoardBrisa::GetTemperature(const int32_t& location) const
{
    if (location >= TempFirstMezzanineAdc && location <= TempLastMezzanineAdc) {
        const TRcMezzanineA* mezzanine = GetMezzanine(location - TempFirstMezzanineAdc);
        if (mezzanine == nullptr) {
            return -1;
        }
        double temperature = 0.0;
        mezzanine->GetAdcTemperature(0, temperature);
        return static_cast<int32_t>(std::lround(temperature));
    }
    if (location > TempLastMezzanineAdc && location <= TempLastUnserved) {
        return -1;
    }
    return TRcBoardZkbus3::GetTemperature(location);
}

void TRcBoardBrisa::SetInstrP(TRcInstr* instrument)
{
    if (m_measures) {
        m_measures->SetInstrP(instrument, static_cast<double>(m_calDesc->GetDefaultSettlingTime()));
    }
}

// The device holds the codes; the board says what it means by them.
void TRcBoardBrisa::SetDMAPermission(bool dmaOff)
{
    if (dmaOff) {
        GetDevice().SetDMAPermission(DDrDevice::DMANever, 1);
    } else {
        GetDevice().SetDMAPermission(DDrDevice::DMAAlways, 0);
    }
}

DDrStatus TRcBoardBrisa::CalibrateMini()
{
    if (GetDevice().IsSimulated() || !m_timebase || !m_calibrator ||
        !m_timebase->GetFEN863().GetTDCCalibrator().IsNotCalibratedAtAll()) {
        return DDrStatus();
    }
    return m_calibrator->CalibrateMini(GetSerial().c_str());
}

bool TRcBoardBrisa::ExternalClockInUse() const
{
    const TRcInstr* instrument = m_measures ? m_measures->GetInstrP() : nullptr;
    const TRcInstrSetup* user = instrument != nullptr ? instrument->GetSetupP(TRcInstr::SetupUser) : nullptr;
    return user != nullptr && user->GetTbSetup() != nullptr &&
           user->GetTbSetup()->GetClockState(UTlVar::Status::Coherent) == MvCkExtContinuous;
}

int32_t TRcBoardBrisa::DdrSelection() const
{
    if (m_firmware == nullptr) {
        return 0;
    }
    if (m_firmware->GetHasControllerForDdrBank(TRcFpgaFirmwareBrisa::BankB)) {
        return 2;
    }
    return m_firmware->GetHasControllerForDdrBank(TRcFpgaFirmwareBrisa::BankA) ? 1 : 0;
}

DDrStatus TRcBoardBrisa::CalibrateByType(const TRcCalFlags& flags, TRcBoardConfA* conf, double temperature,
                                         TRcCalStatus& calStatus)
{
    const std::string serial = GetSerial();
    const int32_t which = DdrSelection();
    switch (flags.GetType()) {
    case CalFull:
    case CalStore:
        return m_calibrator->CalibrateFull(serial.c_str(), flags, temperature, which, calStatus);
    case CalCurrentConfig:
        return m_calibrator->CalibrateLUV(serial.c_str(), flags, temperature, which, calStatus);
    case CalExternalClock:
        return m_calibrator->CalibrateFast(serial.c_str(), flags, temperature, which, calStatus, true);
    case CalCurrentFrequency: {
        DDrStatus status;
        SetIfWorse(status, MORVANE_ERROR_NOT_SUPPORTED);
        return status;
    }
    case CalFast:
        return m_calibrator->CalibrateFast(serial.c_str(), flags, temperature, which, calStatus,
                                           ExternalClockInUse());
    case CalAutomatic: {
        calStatus.Set(TRcCalStatus::CalSkipped);
        const TRcInstr* instrument = m_measures->GetInstrP();
        bool required = false;
        DDrStatus status = TRcCalAutoRule::Required(
            *this, m_measures.get(),
            instrument != nullptr ? instrument->GetSetupP(TRcInstr::SetupUser) : nullptr, flags,
            m_brisaDesc.GetNbrOfDigChannels(), required);
        calStatus |= status;
        if (required) {
            status.KeepWorse(m_calibrator->CalibrateFast(serial.c_str(), flags, temperature, which, calStatus,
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

DDrStatus TRcBoardBrisa::Calibrate_Child(const TRcCalFlags& flags, TRcBoardConfA* conf, bool& calibrated)
{
    // A cancel before any work changes nothing, the caller's flag included.
    DDrCalProgress* progress = GetCalProgress();
    if (progress != nullptr && progress->IsCalibrateCancel()) {
        return MORVANE_ERROR_OPERATION_CANCELLED;
    }
    calibrated = false;
    // A hidden board (made for the module detection) has no calibrator.
    if (!m_calibrator || !m_measures) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    const int32_t type = flags.GetType();
    if (type != CalAutomatic && progress != nullptr) {
        progress->Show();
    }
    for (int32_t index = 0; index < m_brisaDesc.GetNbrOfDigChannels(); ++index) {
        const TRcChanDesc* channel = GetDigChanDesc(index);
        if (channel != nullptr && channel->GetDigSetupUserP() != nullptr &&
            channel->GetDigSetupCalP() != nullptr) {
            const TRcChannelSetup::Coupling coupling = channel->GetDigSetupUserP()->GetCoupling();
            channel->GetDigSetupCalP()->SetCoupling(coupling == 0 ? 1 : coupling);
        }
    }
    TRcCalStatus calStatus(TRcCalStatus::CalNotSupported);
    DDrStatus status;
    // A calibration that an exception (out of memory) cuts short may have
    // reset the converters' clocks part-way: the next load must restart the
    // clock and adjust the capture, as after one that calibrated.
    try {
        const double temperature =
            m_temperature.Get(type, [this] { return static_cast<double>(GetTemperature(TempMainBoard)); });
        GetCalTimers()->Reset();
        status = CalibrateByType(flags, conf, temperature, calStatus);
        if (calStatus.Get() != TRcCalStatus::CalNotSupported && calStatus.Get() != TRcCalStatus::CalSkipped) {
            calibrated = true;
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
            log->Append(m_measures->GetTimerMeasures().c_str());
            log->Append("\n");
            GetCalTimers()->Output(*log);
        }
    } catch (...) {
        InvalidateClockConfiguration();
        throw;
    }
    if (calibrated) {
        InvalidateClockConfiguration();
    }
    return status;
}

DDrStatus TRcBoardBrisa::LogicDeviceIO(const DDrLogicDevId& id, int32_t address, uint32_t count,
                                       int32_t* data, int32_t write, int32_t space, bool flag)
{
    if (id.m_protocol != DDrLogicDevId::PROTOCOL_TOR) {
        return m_support ? DDrStatus(m_support->LogicDeviceIO(id, address, count, data, write, space, flag))
                         : DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
    }
    if (id.m_block != 0) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    return m_tor ? m_tor->InternalDeviceIO(address, count, data, write, space)
                 : DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
}

DDrStatus TRcBoardBrisa::TestCalParam(const TRcChanDesc& channel, int32_t kind, MvFixedFS fullScale, double,
                                      MvBandWidthLimit bandwidth, int32_t a, int32_t combination1,
                                      int32_t combination2, int32_t adc, double interval, int32_t e,
                                      int32_t f, int32_t* out, double* outValue)
{
    TRcLUVSetup* luv = m_measures ? m_measures->GetLUVSetup() : nullptr;
    TRcTbSetup* tb = m_measures ? m_measures->GetTimeBaseSetup() : nullptr;
    if (luv == nullptr || tb == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    return OnCombination(
        *luv, combination1, combination2,
        [&] {
            tb->SetIntCkSampInterval(interval);
            m_measures->Update(false);
            return CalParamByType(channel, kind, fullScale, bandwidth, a, adc, interval, e, f, out, outValue);
        },
        [] {});
}

DDrStatus TRcBoardBrisa::CalParamByType(const TRcChanDesc& channel, int32_t kind, MvFixedFS fullScale,
                                        MvBandWidthLimit bandwidth, int32_t a, int32_t adc, double interval,
                                        int32_t e, int32_t f, int32_t* out, double* outValue)
{
    const TRcChanDesc* target = &channel;
    if (kind >= ParamAdcFirst && kind <= ParamAdcLast) {
        const int32_t number =
            TRcLUVCntrl::GetChannelFromADC(m_brisaDesc, m_measures->GetLUVSetup()->GetPath(), adc);
        if (number < 0 || number >= m_brisaDesc.GetNbrOfDigChannels()) {
            return MORVANE_ERROR_PARAMETER10;
        }
        target = GetDigChanDesc(number);
    }
    const TRcChanConf conf = m_measures->GetChanConfCal(*target);
    DDrStatus status;
    if ((kind == ParamOffset || kind == ParamMasterGain) && channel.GetUserChanNbr() >= 0 &&
        conf.nbrAdc <= 0) {
        SetIfWorse(status, MORVANE_ERROR_PARAMETER9);
    }
    if (kind >= ParamOffset && kind <= ParamAdcLast) {
        if (!m_measures->IsCalFreqValid(conf, *m_calDesc, interval)) {
            return MORVANE_ERROR_SETUP_NOT_AVAILABLE;
        }
    }
    if (kind == ParamInterval) {
        TRcTbSetup& tb = *m_measures->GetTimeBaseSetup();
        tb.SetIntCkSampInterval(interval);
        m_measures->Update(false);
        if (std::fabs(tb.GetSampInterval(UTlVar::Status::Coherent) - interval) > IntervalTolerance) {
            SetIfWorse(status, MORVANE_ERROR_SETUP_NOT_AVAILABLE);
        } else if (outValue != nullptr && conf.adcSampleRate > 0.0) {
            *outValue = 1.0 / conf.adcSampleRate;
        }
        return status;
    }
    if ((kind >= ParamOffset && kind <= ParamAdcLast) ||
        (kind >= ParamMezzanineFirst && kind <= ParamMezzanineLast)) {
        if (m_mezzanines[0]) {
            status.KeepWorse(
                m_mezzanines[0]->TestCalParam(conf, kind, fullScale, bandwidth, a, adc, e, f, out, outValue));
        }
        return status;
    }
    if (kind == ParamNotSupported) {
        if (out != nullptr) {
            *out = 0;
        }
        SetIfWorse(status, MORVANE_ERROR_NOT_SUPPORTED);
    }
    return status;
}

DDrStatus TRcBoardBrisa::TestCalCurve(const TRcChanDesc& channel, int32_t kind, int32_t, double, int32_t,
                                      int32_t, int32_t combination1, int32_t combination2, int32_t d,
                                      double x, int32_t, int32_t, int32_t e, double y, double z, double* out1,
                                      double* out2)
{
    if (channel.GetIntChanNbr() < 0 || channel.GetIntChanNbr() >= m_brisaDesc.GetNbrOfDigChannels()) {
        return MORVANE_ERROR_SETUP_NOT_AVAILABLE;
    }
    TRcLUVSetup* luv = m_measures ? m_measures->GetLUVSetup() : nullptr;
    TRcTbSetup* tb = m_measures ? m_measures->GetTimeBaseSetup() : nullptr;
    if (luv == nullptr || tb == nullptr || !m_mezzanines[0]) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    // A test that an exception (out of memory) cuts short may have loaded
    // the measures' setup part-way: the next load restarts the clock and
    // adjusts the capture, as after a test that ends.
    const DDrStatus status = OnCombination(
        *luv, combination1, combination2,
        [&] {
            luv->SetStartStop(false);
            luv->Update();
            const MvPath path = luv->GetPath();
            tb->SetClockState(MvCkInternal, true);
            tb->SetMemSegments(1);
            tb->Update(false);
            DDrStatus tested;
            switch (kind) {
            case CurveDelay:
                tested.KeepWorse(
                    m_mezzanines[0]->TestDelayCurve(*m_measures, channel, path, d, x, e, y, z, out1, out2));
                break;
            case CurveCurrentDelays:
                tested.KeepWorse(
                    m_mezzanines[0]->TestCurrentDelays(*m_measures, channel, path, x, e, out1, out2));
                break;
            default:
                SetIfWorse(tested, VI_ERROR_PARAMETER3);
                break;
            }
            return tested;
        },
        [this] { InvalidateClockConfiguration(); });
    InvalidateClockConfiguration();
    return status;
}

DDrStatus TRcBoardBrisa::TestAdcCaptureWindow(const char* text, int32_t (*windows)[9],
                                              MvTOR166CaptureMarginInfo* margins)
{
    if (text == nullptr || !IsTorBlockZero(text)) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    if (!m_timebase || !m_tor) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    DDrStatus status;
    // The test resets the converters' clocks and puts them on their test
    // signal: one that an exception (out of memory) cuts short still takes
    // the signal off, and has the next load restart the clock and adjust
    // the capture.
    try {
        HW_ListExec list("Test ADC Capture Window");
        try {
            ForEachMezzanine([&](TRcMezzanineA& mezzanine) {
                status.KeepWorse(mezzanine.ConfigureForTorChannelAlignCal(list));
            });
            m_timebase->ConfigureForAdcReset(list);
            status.KeepWorse(list.Execute(GetDevice()));
            list.Clear();
            // The caller's records come two to a port.
            status.KeepWorse(m_tor->TestAdcCaptureWindow(
                windows, reinterpret_cast<MvTOR166CaptureMarginInfo(*)[2]>(margins)));
        } catch (...) {
            EndAdcPortCal(list);
            throw;
        }
        status.KeepWorse(EndAdcPortCal(list));
    } catch (...) {
        InvalidateClockConfiguration();
        throw;
    }
    InvalidateClockConfiguration();
    return status;
}

DDrStatus TRcBoardBrisa::TestSRAM(const char* text, int32_t type, uint32_t pattern, uint32_t* errorPosition,
                                  uint32_t* errorValue)
{
    DDrLogicDevId id;
    if (text == nullptr || id.ExtractDeviceType(text).GetSeverity() > 1 ||
        id.m_protocol != DDrLogicDevId::PROTOCOL_FPGA || !m_support || !m_support->IsDevInRange(id)) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    DDrLogicDevFpgaA* fpga = m_support->GetFPGA(id.m_block - 1, id.m_device - 1);
    auto* firmware = fpga != nullptr ? dynamic_cast<TRcFpgaFirmwareBrisa*>(fpga->GetFirmwareP()) : nullptr;
    if (firmware == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    return firmware->TestSRAM(type, pattern, errorPosition, errorValue);
}

DDrStatus TRcBoardBrisa::TestDDrMemory(const char* name, int32_t a, int32_t b, int32_t c, int32_t* out1,
                                       int32_t* out2)
{
    if (!m_brisaDesc.HasMemoryOption() && m_brisaDesc.GetFpgaMemory() == 0) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    int32_t number = -1;
    if (name != nullptr) {
        UTlCrt::sscanf_s32(name, "TOR%ld", &number);
    }
    if (number != 0) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    if (m_firmware == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    return m_firmware->TestDDrMemory(a, b, c, out1, out2);
}

DDrStatus TRcBoardBrisa::PrepareForDataReadout(const TRcChanDesc& channel, const TRcBoardReadOptions& options,
                                               int32_t segment, int64_t offset, MvReadType type,
                                               MvReadDataMode mode, uint64_t* address, int32_t* skip,
                                               HW_ListExec& list)
{
    const int32_t internal = channel.GetIntChanNbr();
    const bool refused = (m_currentPath == PathChannel1Only && internal != 1) ||
                         (m_currentPath == PathChannel0Only && internal != 0) || internal < 0 ||
                         internal > 31;
    DDrStatus status;
    if (refused) {
        SetIfWorse(status, MORVANE_ERROR_CANNOT_READ_THIS_CHANNEL);
        return status;
    }
    if (!m_tor || !m_timebase) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    status.KeepWorse(m_tor->DataReadout(list, options, static_cast<uint32_t>(segment), offset, type, mode,
                                        channel, address, skip));
    status.KeepWorse(m_timebase->DataReadout(list, 1 << internal));
    return status;
}

DDrStatus TRcBoardBrisa::ReadIndirectBuffer(const TRcFpgaFirmwareBrisa::BufferId& buffer, uint32_t address,
                                            uint32_t nbrWords, uint32_t* data, HW_ListExec* list,
                                            TRcReadDataTimer* timer)
{
    if (m_firmware == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    return m_firmware->ReadIndirectBuffer(buffer, address, nbrWords, data, list, timer);
}

DDrStatus TRcBoardBrisa::ReadArray(MvReadType type, int32_t flags, const TRcChanDesc& channel,
                                   const TRcChanConf&, int32_t segment, uint32_t firstSample,
                                   int32_t nbrSamples, int32_t nbrDataBits, void* buffer,
                                   int64_t segmentAddress, int8_t** dataStart, TRcReadDataTimer* timer)
{
    if (!m_reader) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    const TRcBoardReadOptions options = m_reader->MakeReadOptions(flags);
    if (timer != nullptr) {
        timer->StopChecks_StartPrepareRead();
    }
    HW_ListExec list("DataReadout");
    uint64_t address = ~uint64_t{0};
    int32_t skip = -1;
    DDrStatus status = PrepareForDataReadout(channel, options, segment, segmentAddress + firstSample, type,
                                             static_cast<MvReadDataMode>(0), &address, &skip, list);
    if (status.GetSeverity() > 1) {
        return status;
    }
    const int32_t factor = nbrDataBits > 8 && type != 0 ? 2 : 1;
    const double units = std::ceil(factor * (static_cast<double>(nbrSamples) + skip / factor) / 8.0);
    const auto words = static_cast<uint32_t>(2 * std::llround(units));
    auto* destination = static_cast<int8_t*>(buffer);
    const auto misalignment = static_cast<int32_t>(reinterpret_cast<uintptr_t>(buffer) % 8);
    if (misalignment != 0) {
        destination += 8 - misalignment;
        skip += 8 - misalignment;
    }
    DDrLogReg(&GetDevice(), "--- ReadData: Std at addr: 0x%x, size: %d ---\n", static_cast<uint32_t>(address),
              static_cast<int32_t>(words));
    status.KeepWorse(ReadIndirectBuffer(ReadBuffer, static_cast<uint32_t>(address), words,
                                        reinterpret_cast<uint32_t*>(destination), &list, timer));
    if (dataStart != nullptr) {
        *dataStart = static_cast<int8_t*>(buffer) + skip;
    }
    return status;
}

DDrStatus TRcBoardBrisa::ReadSequence(MvReadType type, int32_t flags, const TRcChanDesc& channel,
                                      uint32_t firstSegment, uint32_t nbrWords, void* buffer,
                                      TRcReadDataTimer& timer)
{
    if (!m_reader) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    const TRcBoardReadOptions options = m_reader->MakeReadOptions(flags);
    timer.StopChecks_StartPrepareRead();
    if (!IsAligned(buffer, 8)) {
        return MORVANE_ERROR_BUFFER_NOT_64BITS_ALIGNED;
    }
    HW_ListExec list("DataReadout");
    uint64_t address = 0;
    int32_t skip = -1;
    DDrStatus status = PrepareForDataReadout(channel, options, static_cast<int32_t>(firstSegment), 0, type,
                                             static_cast<MvReadDataMode>(1), &address, &skip, list);
    if (status.GetSeverity() <= 1) {
        DDrLogReg(&GetDevice(), "--- ReadData: Seq at addr: 0x%x, size: %d ---\n",
                  static_cast<uint32_t>(address), static_cast<int32_t>(nbrWords));
        status.KeepWorse(ReadIndirectBuffer(ReadBuffer, static_cast<uint32_t>(address), nbrWords,
                                            static_cast<uint32_t*>(buffer), &list, &timer));
    }
    return status;
}
