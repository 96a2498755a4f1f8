#include "TRcBoard.h"

#include "DDrCalProgress.h"
#include "DDrDesc.h"
#include "DDrDevice.h"
#include "DDrLogicDevCPLDFe.h"
#include "DDrLogicDevId.h"
#include "DDrSettlingTime.h"
#include "DDrStatus.h"
#include "GEnChannelSetup.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "HW_RegisterA.h"
#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcCalFlags.h"
#include "TRcCalTimers.h"
#include "TRcChanDesc.h"
#include "TRcChannelCntrlA.h"
#include "TRcChannelSetup.h"
#include "TRcDesc.h"
#include "TRcInstrSetup.h"
#include "TRcSimBoardA.h"
#include "TRcSimChanDig.h"
#include "TRcSupportCntrl.h"
#include "TRcTbSetup.h"
#include "TRcTimebaseCntrlA.h"
#include "TRcTriggerCntrlA.h"
#include "TRcTriggerSetup.h"
#include "TRcZkbusSetup.h"
#include "UTlAttrList.h"
#include "UTlFunc.h"
#include "UTlIniFile.h"
#include "UTlLogFile.h"
#include "UTlTimer.h"
#include "Z_String.h"
#include "Z_CLocaleScope.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string_view>

namespace {

constexpr MvAttrVisibility BoardVisibility = MvAttrVisibilityPublic;
constexpr int32_t CalExtCkModes = 4;
constexpr int32_t CalTypeAuto = 5;
constexpr uint32_t NoChannelNumber = 0x80000000;
constexpr int32_t SimCalSamples = 256000;
// The simulated calibration hands this as the sampling interval; the
// channels take it as it is (a wave sampled once a thousand million
// seconds), and LoadSimulatedSetup puts the setup's interval back.
constexpr double SimCalSampInterval = 1e9;
constexpr int32_t MaxProcWaitMs = 10000;
constexpr uint32_t ProcTimeoutBit = 0x8000;
constexpr uint32_t ReadFailed = 0xFFFFFFFF;
constexpr size_t HeaderBytes = 8192;

// A header cut at its buffer (a long option string) still ends its line,
// as the log's own cut lines do: the calibration's first line would run on
// behind it.
void FormatHeader(std::vector<char>& header, const char* format, ...) __attribute__((format(printf, 2, 3)));

void FormatHeader(std::vector<char>& header, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    UTlLogFile::FormatLine(header.data(), static_cast<unsigned>(header.size()), format, arguments);
    va_end(arguments);
}

// A simulated module remembers its reads while a calibration runs, so that
// repeated reads into one array are not made again, and forgets them when
// the calibration ends, by an exception too (an allocation that found no
// memory): left remembering, it would serve every later read into that
// array the record it served before, whatever was acquired since.
class SimulatedCalibrationReads
{
public:
    SimulatedCalibrationReads() = default;
    SimulatedCalibrationReads(const SimulatedCalibrationReads&) = delete;
    SimulatedCalibrationReads& operator=(const SimulatedCalibrationReads&) = delete;
    ~SimulatedCalibrationReads() { End(); }

    void Start(TRcSimBoardA& sim)
    {
        m_sim = &sim;
        m_sim->SetRememberReads(true);
    }
    void End()
    {
        if (m_sim != nullptr) {
            m_sim->SetRememberReads(false);
            m_sim = nullptr;
        }
    }

private:
    TRcSimBoardA* m_sim = nullptr;
};

// Reads or loads the register alone in the list of that name, and takes it
// out of the list again however the call ends: one left in it by a call
// that found no memory would be read or loaded with the next register run
// through the list, writing a value the caller asked of it but never stored.
int32_t RunAlone(HW_Control& control, HW_RegisterA& reg, const char* list,
                 int32_t (HW_Control::*run)(const char*))
{
    control.AddToList(&reg, list);
    try {
        const int32_t code = (control.*run)(list);
        control.RemoveFromList(&reg, list);
        return code;
    } catch (...) {
        control.RemoveFromList(&reg, list);
        throw;
    }
}

int64_t SystemClock()
{
    return static_cast<int64_t>(std::time(nullptr));
}

std::atomic<TRcBoard::Clock>& ClockInForce()
{
    static std::atomic<TRcBoard::Clock> clock{&SystemClock};
    return clock;
}

// The query cut to the copy the information calls make, upper-cased.
std::string UpperQuery(const char* query)
{
    // The name matches in any case as in the C locale: a Turkish one keeps
    // a lower-case 'i' as it is.
    const Z_CLocaleScope cLocale;
    std::string upper(query != nullptr ? query : "");
    if (upper.size() >= TRcBoard::QueryBytes) {
        upper.resize(TRcBoard::QueryBytes - 1);
    }
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

bool StartsWith(std::string_view text, std::string_view keyword)
{
    return text.substr(0, keyword.size()) == keyword;
}

void WriteLong(void* out, int32_t value)
{
    if (out != nullptr) {
        std::memcpy(out, &value, sizeof value);
    }
}

// A decimal number that must take the whole word.
bool WordNumber(const std::string& word, size_t skip, int32_t& value)
{
    if (word.size() <= skip) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const long read = std::strtol(word.c_str() + skip, &end, 10);
    if (end == word.c_str() + skip || *end != '\0' || errno == ERANGE || read < INT32_MIN ||
        read > INT32_MAX) {
        return false;
    }
    value = static_cast<int32_t>(read);
    return true;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

int32_t ClampEstimate(double value)
{
    return static_cast<int32_t>(std::clamp(std::nearbyint(value), static_cast<double>(TRcBoard::MinCalTimeMs),
                                           static_cast<double>(TRcBoard::MaxCalTimeMs)));
}

} // namespace

TRcBoard::TRcBoard(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap)
    : DDrBoard(device, iniFile, geoMap), m_boardDesc(dynamic_cast<const TRcDescBoardA&>(GetDesc())),
      m_trigDesc(dynamic_cast<const TRcDescTrigA&>(GetDesc())),
      m_supportDesc(dynamic_cast<const TRcDescSupportA&>(GetDesc())),
      m_tbExtDesc(dynamic_cast<const TRcDescTbExtA&>(GetDesc())),
      m_channelsDesc(dynamic_cast<const TRcDescChanA&>(GetDesc())),
      m_calExtCkModes("m_calExtCkModes", MvAttrAccessReadOnly, MvAttrCategoryInternal, BoardVisibility, 0,
                      "calExtCkModes"),
      m_nbrADCBits_func(this, &TRcBoard::GetNbrADCBitsOfChan1, nullptr, "m_nbrADCBits_func",
                        MvAttrAccessReadOnly, MvAttrCategoryInstrument, BoardVisibility, 0, "NBRADCBITS"),
      m_temperatureFunc(this, &TRcBoard::GetTemperature, nullptr, TempMainBoard, "m_temperatureFunc",
                        MvAttrAccessReadOnly, MvAttrCategoryInstrument, BoardVisibility, 0, "temperature"),
      m_tdcNbrAdcCodes("m_tdcNbrAdcCodes", MvAttrAccessReadOnly, MvAttrCategoryInstrument, BoardVisibility, 0,
                       "tdcNbrCodes")
{
    m_tdcNbrAdcCodes.Set(m_boardDesc.GetTdcNbrAdcCodes(), UTlAttrA::Consistency::SetOnly);
    m_calExtCkModes.Set(CalExtCkModes, UTlAttrA::Consistency::SetOnly);
}

TRcBoard::~TRcBoard()
{
    WithdrawAttributes();
}

TRcBoard::Clock TRcBoard::SetClock(Clock clock)
{
    return ClockInForce().exchange(clock != nullptr ? clock : &SystemClock);
}

int64_t TRcBoard::Now()
{
    return ClockInForce().load()();
}

void TRcBoard::AddTemperatureAttribute(const char* name, const char* member, int32_t location, bool listed)
{
    auto attribute = std::make_unique<UTlAttrLongFunction1<TRcBoard, int32_t>>(
        this, &TRcBoard::GetTemperature, nullptr, location, member, MvAttrAccessReadOnly,
        MvAttrCategoryInstrument, BoardVisibility, 0, name);
    // Kept before it is listed, so that the withdrawal finds it whatever
    // allocation fails.
    UTlAttrA* const kept = attribute.get();
    m_tempAttrs.push_back(std::move(attribute));
    if (listed && GetAttrList() != nullptr) {
        GetAttrList()->AddAttribute(kept);
    }
}

DDrStatus TRcBoard::Create_Child(UTlLogFile& logFile, DDrCalProgress& progress, const BoardRole& role,
                                 const Visibility& /*visibility*/, int32_t /*value1*/, int32_t /*value2*/)
{
    // The generator channel count is a signed byte of the EEPROM image; one
    // read as negative would take channels off the digitizer channels in
    // every count of the board's channels.
    if (m_boardDesc.GetNbrOfGenChannels() < 0) {
        return MORVANE_ERROR_UNSUPPORTED_DEVICE;
    }
    m_calLogFile = &logFile;
    m_calProgressP = &progress;
    UTlAttrList* const list = GetAttrList();
    const bool listed = role != RoleSlave && list != nullptr;
    if (listed) {
        // Marked first: withdrawing one that is not listed yet does no harm.
        m_listed = true;
        for (UTlAttrA* attribute :
             {static_cast<UTlAttrA*>(&m_calExtCkModes), static_cast<UTlAttrA*>(&m_tdcNbrAdcCodes),
              static_cast<UTlAttrA*>(&m_nbrADCBits_func), static_cast<UTlAttrA*>(&m_temperatureFunc)}) {
            list->AddAttribute(attribute);
        }
    }
    m_tempAttrs.clear();
    const int32_t conf = m_boardDesc.GetTemperatureConf();
    if (conf == 2 || conf == 3 || conf == 4 || conf == 6) {
        AddTemperatureAttribute("temperatureFen", "m_temperatureFenFunc", TempFrontEnd, listed);
        if (conf != 4 && conf != 6) {
            for (int32_t adc = 0; adc < m_boardDesc.GetNbrPhysicalADCs(); ++adc) {
                char name[QueryBytes];
                char member[QueryBytes];
                std::snprintf(name, sizeof name, "temperatureADC%d", adc);
                std::snprintf(member, sizeof member, "m_temperatureADC%dFunc", adc);
                AddTemperatureAttribute(name, member, TempFirstADC + adc, listed);
            }
        }
        if (conf == 3 || conf == 4) {
            AddTemperatureAttribute("temperatureFPGABus", "m_temperatureFPGABusFunc", TempFPGABus, listed);
        }
    }
    m_feCpld = std::make_unique<DDrLogicDevCPLDFe>(GetHW_Control());
    if (list != nullptr) {
        m_calTimers = std::make_unique<TRcCalTimers>(*list);
    }
    return DDrStatus();
}

void TRcBoard::WithdrawAttributes()
{
    UTlAttrList* const list = GetAttrList();
    if (list != nullptr) {
        if (m_listed) {
            for (UTlAttrA* attribute :
                 {static_cast<UTlAttrA*>(&m_calExtCkModes), static_cast<UTlAttrA*>(&m_tdcNbrAdcCodes),
                  static_cast<UTlAttrA*>(&m_temperatureFunc), static_cast<UTlAttrA*>(&m_nbrADCBits_func)}) {
                list->RemoveAttribute(attribute);
            }
        }
        for (const auto& attribute : m_tempAttrs) {
            list->RemoveAttribute(attribute.get());
        }
    }
    m_listed = false;
    m_tempAttrs.clear();
}

DDrStatus TRcBoard::Clean_Child()
{
    m_calTimers.reset();
    m_feCpld.reset();
    WithdrawAttributes();
    m_regTable.clear();
    m_regTableBuilt = false;
    m_calPartList.Clear();
    return DDrStatus();
}

DDrStatus TRcBoard::Init_Child(bool /*flag*/)
{
    return DDrStatus();
}

DDrStatus TRcBoard::PowerDevice(bool on)
{
    return DDrBoard::PowerDevice(on);
}

void TRcBoard::AddChannels(ChannelsByNumber& byUserNbr, ChannelsByName& /*byName*/,
                           BoardsByNumber& boardOfUserNbr)
{
    auto enter = [&](const TRcChanDesc* desc) {
        if (desc != nullptr) {
            byUserNbr.emplace(desc->GetUserChanNbr(), desc);
            boardOfUserNbr.emplace(desc->GetUserChanNbr(), this);
        }
    };
    for (int32_t channel = 0; channel < m_boardDesc.GetNbrOfDigChannels(); ++channel) {
        const TRcChannelCntrlA* control = GetChannelCntrl(channel);
        enter(control != nullptr ? &control->GetChanDesc() : nullptr);
    }
    for (int32_t trigger = 0; trigger < m_trigDesc.GetNbrExternalTriggers(); ++trigger) {
        enter(GetDigChanDesc(-1 - trigger));
    }
}

TRcChanDesc* TRcBoard::GetDigChanDesc(int32_t channel) const
{
    if (channel >= 0) {
        const int32_t last = m_boardDesc.GetNbrOfDigChannels() - 1;
        TRcChannelCntrlA* control = last >= 0 ? GetChannelCntrl(std::min(channel, last)) : nullptr;
        return control != nullptr ? &control->GetChanDesc() : nullptr;
    }
    TRcTriggerCntrlA* trigger = GetTrigCntrl();
    if (trigger == nullptr) {
        return nullptr;
    }
    // The trigger control keeps its descriptors; the map hands them out as
    // the board's.
    return const_cast<TRcChanDesc*>(channel == -1 ? &trigger->GetTrigInDesc() : &trigger->GetTrigIn2Desc());
}

std::string TRcBoard::GetChanInfos() const
{
    std::string text;
    auto append = [&text](const TRcChanDesc* desc) {
        if (desc == nullptr) {
            return;
        }
        char entry[1000];
        std::snprintf(entry, sizeof entry, "Ch %d (%s, %s%s), ", desc->GetUserChanNbr(), desc->GetName(),
                      desc->GetType(), desc->GetHasAnError() ? ", Status: ERROR" : "");
        text += entry;
    };
    for (int32_t channel = 0; channel < m_boardDesc.GetNbrOfDigChannels(); ++channel) {
        const TRcChannelCntrlA* control = GetChannelCntrl(channel);
        append(control != nullptr ? &control->GetChanDesc() : nullptr);
    }
    for (int32_t trigger = 0; trigger < m_trigDesc.GetNbrExternalTriggers(); ++trigger) {
        append(GetDigChanDesc(-1 - trigger));
    }
    return text;
}

int32_t TRcBoard::GetNbrADCBitsOfChan1() const
{
    if (m_boardDesc.GetNbrOfDigChannels() <= 0) {
        return 0;
    }
    const TRcChanDesc* desc = GetDigChanDesc(0);
    return desc != nullptr ? desc->GetNbrOfDataBits() : 0;
}

int32_t TRcBoard::GetNbrOfChannels() const
{
    return m_boardDesc.GetNbrOfChannels();
}

TRcSimBoardA* TRcBoard::GetSimBoard() const
{
    return dynamic_cast<TRcSimBoardA*>(&GetDevice());
}

bool TRcBoard::CanGenerate() const
{
    return m_boardDesc.IsPureGenerator() || m_boardDesc.IsRepeater();
}

bool TRcBoard::CanDigitize() const
{
    return m_boardDesc.IsPureDigitizer() || m_boardDesc.IsRepeater();
}

void TRcBoard::RestoreOriginalMemDepth()
{
    const_cast<TRcDescBoardA&>(m_boardDesc).RestoreOriginalMemDepth();
}

void TRcBoard::SetMemDepthPerChanInSamples(uint64_t samples, int32_t value)
{
    const_cast<TRcDescBoardA&>(m_boardDesc).SetMemDepthPerChanInSamples(samples, value);
}

// The reset of a module that an instrument's close gives back: one that finds
// no memory for its register list answers so, and the close goes on to free
// what the instrument holds.
DDrStatus TRcBoard::Reset(const TRcInstrSetup& setup)
{
    try {
        return Reset(setup, 1);
    } catch (const std::bad_alloc&) {
        return MORVANE_ERROR_OUT_OF_MEMORY;
    }
}

void TRcBoard::SleepAWhile(const DDrSettlingTime& time)
{
    if (GetHW_Control() != nullptr) {
        GetHW_Control()->SleepAWhile(static_cast<int32_t>(std::min<uint64_t>(time.Get(), INT32_MAX)));
    }
}

DDrStatus TRcBoard::MezzIOGenChange(const TRcInstrSetup* /*setup*/)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcBoard::SetOdlTxDataRateRegister(const TRcSupportSetup::OdlTxBitRateType& /*rate*/)
{
    return DDrStatus();
}

DDrStatus TRcBoard::AdjustTorAdcCapture(const char* /*text*/)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcBoard::TestAdcCaptureWindow(const char* /*text*/, int32_t (* /*windows*/)[9],
                                         MvTOR166CaptureMarginInfo* /*margins*/)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcBoard::TestSRAM(const char* /*text*/, int32_t /*mode*/, uint32_t /*parameter*/,
                             uint32_t* /*result1*/, uint32_t* /*result2*/)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcBoard::CalLoadFromEeprom(TRcBoardConfA* /*conf*/, const TRcCalFlags& /*flags*/,
                                      TRcCalStatus& /*status*/)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcBoard::CalSaveToEeprom(TRcBoardConfA* /*conf*/, const TRcCalFlags& /*flags*/,
                                    DDrStatus& /*status*/)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

// Calibration.

void TRcBoard::AppendCalibrationHeader(const char* enabledOptions)
{
    int32_t items[3] = {0, 0, 0};
    for (int32_t item = 2; item <= 4; ++item) {
        GetVersion(item, &items[item - 2]);
    }
    const TRcSupportCntrl* support = GetSupportCntrl();
    const std::string fpga = support != nullptr ? support->GetFPGAInfos() : std::string();
    const std::string channels = GetChanInfos();
    const std::string format =
        std::string("--- Calibrating: %s, sn%s, DevOpt: '%s', InitOpt: '%s'\nTemp: %d [") + '\xB0' +
        "c], Eeprom: C%02d-D%02d, MainCPLD/FPGA Ver: %d, Bus: %d, Dev: %d, Crate: %d, "
        "Pos: %d\n%sMezzanines: %s\n\n";
    std::vector<char> header(HeaderBytes);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    FormatHeader(header, format.c_str(), GetName().c_str(), GetSerial().c_str(), enabledOptions,
                 GetOptions().GetString().c_str(), GetTemperature(TempMainBoard), items[0], items[1],
                 items[2], GetBusNbr(), GetSlotNbr(), GetCrateNbr(), GetPosInCrate(), fpga.c_str(),
                 channels.c_str());
#pragma GCC diagnostic pop
    m_calLogFile->Append(header.data());
}

DDrStatus TRcBoard::Calibrate(const TRcCalFlags& flags, const DDrInstrOptions& options, TRcBoardConfA* conf,
                              bool& changed)
{
    if (AcqIsLocked()) {
        return MORVANE_ERROR_INSTRUMENT_ACQ_LOCKED;
    }
    TRcSimBoardA* const sim = GetSimBoard();
    SimulatedCalibrationReads remembered;
    if (GetIsSimulated()) {
        if (!options.m_calSimulated) {
            return DDrStatus();
        }
        if (sim != nullptr) {
            for (int32_t channel = 0; channel < sim->GetNbrDigChannels(); ++channel) {
                sim->GetInputChannel(channel)->SetVertical(1.0, 0.0);
            }
            sim->SetHorizontal(SimCalSamples, 1, SimCalSampInterval, 0.0);
            remembered.Start(*sim);
        }
    }
    char enabled[QueryBytes] = {};
    GetEnabledOptionsInfo(enabled);
    if (enabled[0] == '\0') {
        std::strcpy(enabled, "None");
    }
    const bool auto_ = flags.GetType() == CalTypeAuto;
    if (!auto_ && m_calLogFile != nullptr) {
        AppendCalibrationHeader(enabled);
    }
    UTlTimer timer;
    timer.Start();
    DDrStatus status;
    status.KeepWorse(Calibrate_Child(flags, conf, changed));
    timer.Stop();
    if ((!auto_ || status.GetCode() != 0) && m_calLogFile != nullptr) {
        char description[QueryBytes] = {};
        DDrStatus::GetStatusDescription(status.GetCode(), description, sizeof description);
        m_calLogFile->Append("\n");
        m_calLogFile->Printf("--- Finished with status: '%s', Time: %s\n", description,
                             timer.GetTotalTimeString(UTlTimer::HideName));
    }
    uint32_t interrupts = 0;
    GetDevice().InterruptStatus(&interrupts);
    remembered.End();
    if (m_calProgressP != nullptr) {
        m_calProgressP->NextDevice();
    }
    return status;
}

bool TRcBoard::SupportFastCal() const
{
    const int32_t type = m_boardDesc.GetCalibratorType();
    return type == 4 || type == 5 || type == 7;
}

int32_t TRcBoard::GetCalibrationTimeEstimate(int32_t nbrPaths, bool fast) const
{
    if (fast && !SupportFastCal()) {
        return -1;
    }
    const std::string key =
        std::string(fast ? "TRCINSTR_CALTIMEFAST_" : "TRCINSTR_CALTIME_") + GetName() + "=";
    int32_t fromIni = 0;
    if (GetIniFile().GetValueAsLong(key.c_str(), fromIni)) {
        return fromIni;
    }
    const int32_t channels = m_boardDesc.GetNbrOfDigChannels();
    int64_t sum = 0;
    for (int32_t channel = 0; channel < channels; ++channel) {
        const TRcChanDesc* desc = GetDigChanDesc(channel);
        const int32_t estimate = desc != nullptr ? desc->GetCalTimeEstimate() : 0;
        sum += fast ? estimate / 2 : estimate;
    }
    if (fast) {
        return ClampEstimate(static_cast<double>(sum) * GetCalTimeEstimateFactor());
    }
    // An EEPROM without digitizer channels divides by one.
    const int64_t average = sum / std::max(channels, 1);
    const int64_t total = average * (nbrPaths == 1 ? channels : nbrPaths);
    return ClampEstimate(static_cast<double>(total) * GetCalTimeEstimateFactor());
}

DDrStatus TRcBoard::CalRequired(const TRcChanConf& conf, uint16_t* required, int32_t maxAgeSeconds)
{
    if (required == nullptr) {
        return VI_ERROR_PARAMETER2;
    }
    *required = 0;
    const double temperature = GetTemperature(TempMainBoard);
    const int64_t stamp = GetLastCalTimeStamp(conf);
    // A record dated further ahead of the clock than the limit tells of a
    // clock set back since (a time service, the user): its age is unknown,
    // and taken as negative it would pass for fresh until the clock caught
    // up with it, years perhaps.
    const int64_t age = Now() - stamp;
    if (std::fabs(temperature - GetLastCalTemperature(conf)) > 5.0 || age > maxAgeSeconds ||
        -age > maxAgeSeconds) {
        *required = 1;
    }
    return DDrStatus();
}

// Information.

int32_t TRcBoard::AnswerChannelQuery(const TRcInstrSetup& setup, const TRcChanDesc* channel,
                                     const char* upper, void* out)
{
    errno = 0;
    char* end = nullptr;
    const long number = std::strtol(upper + 2, &end, 10);
    const bool numbered =
        end != upper + 2 && errno != ERANGE && static_cast<uint32_t>(number) != NoChannelNumber;
    const DDrChanSetupA* chanSetup = nullptr;
    if (!numbered) {
        chanSetup = setup.GetSetupOfChannel_IntNb(GetBoardId(), 0);
    } else if (channel != nullptr) {
        // The caller resolved the number into the descriptor; module keys
        // that name no channel of this board come without one. An output
        // has no digitizer setup: its generator setup answers for it.
        chanSetup = channel->GetDigSetupUserP();
        if (chanSetup == nullptr) {
            chanSetup = channel->GetGenSetupUserP();
        }
    }
    if (chanSetup == nullptr) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    return chanSetup->GetInfo(upper, out).GetCode();
}

int32_t TRcBoard::GetInstrumentInfo(const TRcInstrSetup& setup, const TRcChanDesc* channel, const char* query,
                                    void* out)
{
    const std::string upper = UpperQuery(query);
    WriteLong(out, 0);
    const std::string_view text(upper);
    if (StartsWith(text, "CH")) {
        return AnswerChannelQuery(setup, channel, upper.c_str(), out);
    }
    if (StartsWith(text, "LOGDEV") && GetSupportCntrl() != nullptr) {
        return GetSupportCntrl()->GetInfo(query, out);
    }
    if (StartsWith(text, "TBACQ")) {
        return setup.GetAcqSetup().GetInfo(upper.c_str(), out).GetCode();
    }
    if (StartsWith(text, "TB")) {
        return setup.GetTbSetup() != nullptr ? setup.GetTbSetup()->GetInfo(upper.c_str(), out).GetCode()
                                             : MORVANE_ERROR_NOT_SUPPORTED;
    }
    if (StartsWith(text, "TRIG")) {
        return setup.GetTrigSetup().GetInfo(upper.c_str(), out).GetCode();
    }
    if (StartsWith(text, "CALTIMEFAST")) {
        WriteLong(out, GetCalibrationTimeEstimate(m_boardDesc.GetNbrPath(), true));
        return 0;
    }
    if (StartsWith(text, "CALTIME")) {
        WriteLong(out, GetCalibrationTimeEstimate(m_boardDesc.GetNbrPath(), false));
        return 0;
    }
    if (StartsWith(text, "CPLDOFFE")) {
        return GetCPLDInfo(upper.c_str() + 8, out);
    }
    if (StartsWith(text, "HASOPTION ")) {
        int32_t present = 0;
        const int32_t code = GetHasOption(query + 10, &present);
        if (code == 0) {
            WriteLong(out, present);
        }
        return code;
    }
    if (StartsWith(text, "HAS")) {
        return GetHasCapability(setup, upper.c_str(), out);
    }
    if (StartsWith(text, "INTERRUPTSTATUS")) {
        // A request the module never answered is no status word.
        uint32_t interrupts = 0;
        const DDrStatus read = GetDevice().InterruptStatus(&interrupts);
        if (read.GetSeverity() > 1) {
            return read.GetCode();
        }
        WriteLong(out, static_cast<int32_t>(interrupts));
        return 0;
    }
    if (StartsWith(text, "MAXSAMPLESPERCHANNEL")) {
        if (setup.GetTbSetup() == nullptr) {
            return MORVANE_ERROR_NOT_SUPPORTED;
        }
        WriteLong(out, GetMaxNbrSamplesPerChannel(setup.GetAcqSetup(), *setup.GetTbSetup()));
        return 0;
    }
    if (StartsWith(text, "NBRADCSPERCHANNEL")) {
        WriteLong(out, m_boardDesc.GetNbrOfADCsPerChannel());
        return 0;
    }
    if (StartsWith(text, "NBREXTERNALTRIGGERS")) {
        WriteLong(out, setup.GetTrigSetup().GetNbrOfExternalTrigSources(GetBoardId()));
        return 0;
    }
    if (StartsWith(text, "NBRINTERNALTRIGGERS")) {
        WriteLong(out, setup.GetTrigSetup().GetNbrOfInternalTrigSources(GetBoardId()));
        return 0;
    }
    if (StartsWith(text, "NBRMODULESININSTRUMENT")) {
        WriteLong(out, 1);
        return 0;
    }
    if (StartsWith(text, "OPTIONS")) {
        return GetEnabledOptionsInfo(static_cast<char*>(out));
    }
    if (StartsWith(text, "ISTRCEEPROMUPTODATE")) {
        if (out != nullptr) {
            *static_cast<char*>(out) = GetSameVersion() ? 1 : 0;
        }
        return 0;
    }
    if (StartsWith(text, "TEMPERATURE")) {
        return ::GetTemperature(this, upper.c_str(), out);
    }
    if (StartsWith(text, "CALIBRATORTYPE")) {
        WriteLong(out, m_boardDesc.GetCalibratorType());
        return 0;
    }
    return MORVANE_ERROR_PARAM_STRING_INVALID;
}

int32_t TRcBoard::GetHasCapability(const TRcInstrSetup& setup, const char* query, void* out)
{
    const std::string_view text(query != nullptr ? query : "");
    int32_t answer = 0;
    if (StartsWith(text, "HASFREQCOUNTER")) {
        answer = setup.GetFCounterSetup() != nullptr ? 1 : 0;
    } else if (StartsWith(text, "HASTRIGVETO")) {
        answer = m_supportDesc.GetHasTrigVeto() ? 1 : 0;
    } else if (StartsWith(text, "HASSAR") || StartsWith(text, "HASSMAR")) {
        const TRcZkbusSetup* zkbus = setup.GetZkbusSetup(GetBoardId());
        const bool inUse = zkbus != nullptr && zkbus->IsAnZKBUS();
        answer = HasSARSupport(inUse) && !m_boardDesc.GetNoSAR() ? 1 : 0;
    } else if (StartsWith(text, "HASTRIGADVANCED")) {
        const int32_t type = m_boardDesc.GetTriggerType();
        answer = type == 3 || type == 4 ? 1 : 0;
    } else if (StartsWith(text, "HASTRIGHOLDOFFEVENTS")) {
        answer = (m_trigDesc.GetTrigHoldOffTypes() >> 1) & 1;
    } else if (StartsWith(text, "HASTRIGHOLDOFFTIME")) {
        answer = m_trigDesc.GetTrigHoldOffTypes() & 1;
    } else if (StartsWith(text, "HASMEZZIO")) {
        answer = m_boardDesc.GetMezzIOType() == 1 ? 1 : 0;
    } else {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    WriteLong(out, answer);
    return 0;
}

int32_t TRcBoard::GetCPLDInfo(const char* text, void* out)
{
    std::vector<std::string> words;
    const std::string_view rest(text != nullptr ? text : "");
    size_t position = 0;
    while (words.size() < 2) {
        position = rest.find_first_not_of(" \t\r\n", position);
        if (position == std::string_view::npos) {
            break;
        }
        const size_t end = std::min(rest.find_first_of(" \t\r\n", position), rest.size());
        words.emplace_back(rest.substr(position, end - position));
        position = end;
    }
    int32_t channel = 0;
    int32_t variable = 0;
    if (words.size() < 2 || !StartsWith(words[0], "CH") || !StartsWith(words[1], "VAR") ||
        !WordNumber(words[0], 2, channel) || !WordNumber(words[1], 3, variable)) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    if (channel == 0) {
        TRcTriggerCntrlA* trigger = GetTrigCntrl();
        WriteLong(out, trigger != nullptr ? trigger->GetCPLDInfo(variable) : -1);
        return 0;
    }
    if (channel < 0 || channel > m_boardDesc.GetNbrOfDigChannels()) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    TRcChannelCntrlA* control = GetChannelCntrl(channel - 1);
    if (control == nullptr) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    WriteLong(out, control->GetCPLDInfo(variable));
    return 0;
}

int32_t TRcBoard::GetTemperature(const int32_t& location) const
{
    TRcSupportCntrl* support = GetSupportCntrl();
    if (support == nullptr) {
        return 0;
    }
    return UTlFunc::RoundClip_f64Tos32(support->GetMainBoardTemperature(&GetDevice(), location));
}

int32_t GetTemperature(TRcBoard* board, const char* query, void* out)
{
    constexpr std::string_view Keyword = "TEMPERATURE";
    const std::string_view text(query != nullptr ? query : "");
    if (board == nullptr || !StartsWith(text, Keyword)) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    size_t at = Keyword.size();
    if (at < text.size() && !IsBlank(text[at])) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    auto skipBlanks = [&] {
        while (at < text.size() && IsBlank(text[at])) {
            ++at;
        }
    };
    skipBlanks();
    if (at < text.size() && (text[at] == '-' || std::isdigit(static_cast<unsigned char>(text[at])))) {
        if (text[at] == '-') {
            return MORVANE_ERROR_PARAM_STRING_INVALID;
        }
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
            ++at;
        }
        if (at < text.size() && !IsBlank(text[at])) {
            return MORVANE_ERROR_PARAM_STRING_INVALID;
        }
        skipBlanks();
    }
    struct Sensor
    {
        std::string_view name;
        int32_t location;
    };
    constexpr Sensor Sensors[] = {{"MB", 0},     {"MAINBOARD", 0}, {"FEN", 1},  {"ADC0", 2},
                                  {"ADC1", 3},   {"ADC2", 4},      {"ADC3", 5}, {"FPGABUS", 10},
                                  {"FPGA0", 11}, {"FPGA1", 12}};
    int32_t location = TRcBoard::TempMainBoard;
    if (at < text.size()) {
        const std::string_view rest = text.substr(at);
        const Sensor* found =
            std::find_if(std::begin(Sensors), std::end(Sensors),
                         [rest](const Sensor& sensor) { return StartsWith(rest, sensor.name); });
        if (found == std::end(Sensors)) {
            WriteLong(out, -1);
            return MORVANE_ERROR_PARAM_STRING_INVALID;
        }
        // Only blanks may follow the name: "MBX" names no sensor.
        location = found->location;
        at += found->name.size();
        skipBlanks();
        if (at < text.size()) {
            return MORVANE_ERROR_PARAM_STRING_INVALID;
        }
    }
    const int32_t value = board->GetTemperature(location);
    WriteLong(out, value);
    return value == -1 ? MORVANE_ERROR_NOT_SUPPORTED : 0;
}

int32_t TRcBoard::HardwareRegister(int32_t index, int32_t code, void* out)
{
    HW_Control* control = GetHW_Control();
    if (!m_regTableBuilt && control != nullptr) {
        m_regTable = control->GetRegisters();
        m_regTableBuilt = true;
    }
    if (index < 0 || static_cast<size_t>(index) >= m_regTable.size()) {
        return MORVANE_ERROR_INTERNAL_DEVICENO_INVALID;
    }
    // Every code answers through the caller's cell, the fourth argument of
    // the C functions that reach here (code 10 reads the value from it): a
    // missing cell is that argument's error, not a success that wrote nothing.
    constexpr int32_t LastCode = 10;
    if (out == nullptr && code >= 0 && code <= LastCode) {
        return VI_ERROR_PARAMETER4;
    }
    HW_RegisterA& reg = *m_regTable[static_cast<size_t>(index)];
    constexpr const char* TempList = "TempList";
    switch (code) {
    case 0:
        WriteLong(out, static_cast<int32_t>(m_regTable.size()));
        return 0;
    case 1:
        UTlFunc::ClipStringIntoChar(static_cast<char*>(out), QueryBytes, reg.GetName());
        return 0;
    case 2:
        WriteLong(out, reg.GetAddress());
        return 0;
    case 3:
        WriteLong(out, reg.IsReadable() ? 1 : 0);
        return 0;
    case 4:
        WriteLong(out, reg.IsWritable() ? 1 : 0);
        return 0;
    case 5:
        WriteLong(out, reg.HasKnownState() ? 1 : 0);
        return 0;
    case 6:
        WriteLong(out, reg.Size());
        return 0;
    case 7:
        WriteLong(out, static_cast<int32_t>(reg.RequestedVal()));
        return 0;
    case 8:
        WriteLong(out, static_cast<int32_t>(reg.GetLoadedVal()));
        return 0;
    case 9: {
        const int32_t read = RunAlone(*control, reg, TempList, &HW_Control::Read);
        // A read the module refused read nothing: the cell keeps what the
        // caller put there, not the register's last read-back.
        if (DDrStatus(read).GetSeverity() <= 1) {
            WriteLong(out, static_cast<int32_t>(reg.GetReadVal()));
        }
        return read;
    }
    case 10: {
        int32_t value = 0;
        std::memcpy(&value, out, sizeof value);
        // A register that refuses the value (read-only, locked) keeps its
        // old one: loading that would write what the caller did not ask for
        // and answer success for a value never stored.
        const int32_t stored = reg.SetVal(static_cast<uint32_t>(value));
        if (DDrStatus(stored).GetSeverity() > 1) {
            return stored;
        }
        return RunAlone(*control, reg, TempList, &HW_Control::Load);
    }
    default:
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
}

DDrStatus TRcBoard::GetVersion(int32_t item, int32_t* out)
{
    if (item < 0 || item > 4) {
        return VI_ERROR_PARAMETER2;
    }
    if (out == nullptr) {
        return VI_ERROR_PARAMETER2;
    }
    DDrStatus status;
    switch (item) {
    case 1: {
        uint32_t word = 0;
        status.KeepWorse(GetDevice().GetVersion(&word));
        // A request the module refused brought no version: the caller's
        // variable keeps what it held rather than a version 0.0.
        if (status.GetSeverity() <= 1) {
            *out = static_cast<int32_t>(((word & 0xFF00u) << 8) + (word & 0xFFu));
        }
        break;
    }
    case 2:
        *out = GetDesc().GetVersionCommonEEPROM();
        break;
    case 3:
        *out = static_cast<int16_t>(m_boardDesc.GetVersionTRcEeprom());
        break;
    case 4: {
        int32_t version = GetDesc().GetVersionCPLD();
        if (version == -1) {
            status.KeepWorse(GetCPLDVersion(&version));
        }
        // As for item 1: a register read the module refused brought no
        // version, and its no-version mark is none.
        if (status.GetSeverity() <= 1) {
            *out = version;
        }
        break;
    }
    default:
        *out = 0;
        break;
    }
    return status;
}

DDrStatus TRcBoard::GetInstrumentData(int32_t* serial, int32_t* bus, int32_t* slot) const
{
    if (serial == nullptr || bus == nullptr || slot == nullptr) {
        return VI_ERROR_PARAMETER1;
    }
    *serial = GetSerialNbr();
    *bus = GetBusNbr();
    *slot = GetSlotNbr();
    return DDrStatus();
}

DDrStatus TRcBoard::SetLEDColor(int32_t colour)
{
    TRcTimebaseCntrlA* timebase = GetTimebaseCntrl();
    if (timebase == nullptr) {
        return DDrStatus();
    }
    HW_ListExec list("LED");
    timebase->SetLEDColor(list, colour);
    return list.Execute(GetDevice());
}

DDrStatus TRcBoard::ConfigLogicDevice(const DDrLogicDevId& id, const char* fileName, int32_t mode)
{
    if (mode != 1 && fileName == nullptr) {
        return VI_ERROR_PARAMETER3;
    }
    TRcSupportCntrl* support = GetSupportCntrl();
    if (mode == 2) {
        return support != nullptr ? support->SetFpgaPath(Z_String(fileName), UTlAttrA::Consistency::SetOnly)
                                  : DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
    }
    switch (id.m_protocol) {
    case DDrLogicDevId::PROTOCOL_CPLD2:
        return mode == 0 ? GetDevice().ProgramMainCPLD(fileName, 0) : DDrStatus(VI_ERROR_PARAMETER4);
    case DDrLogicDevId::PROTOCOL_FPGA:
        return support != nullptr ? support->ConfigLogicDevice(id, fileName, mode)
                                  : DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
    case DDrLogicDevId::PROTOCOL_CPLD1:
        if (mode != 0) {
            return VI_ERROR_PARAMETER4;
        }
        return m_feCpld != nullptr ? m_feCpld->Program(id.m_device, fileName, 0)
                                   : DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
    default:
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
}

void TRcBoard::LoadSimulatedSetup(const TRcInstrSetup& setup)
{
    TRcSimBoardA* sim = GetSimBoard();
    if (sim == nullptr) {
        return;
    }
    for (int32_t channel = 0; channel < m_boardDesc.GetNbrOfDigChannels(); ++channel) {
        const TRcChannelSetup* chanSetup = setup.GetSetupOfChannel_IntNb(GetBoardId(), channel);
        TRcSimChanDig* input = sim->GetInputChannel(channel);
        if (chanSetup != nullptr && input != nullptr) {
            input->SetVertical(
                DDrChanSetupA::ConvertFullScaleToVolts(chanSetup->GetFullScale(UTlVar::Status::Coherent)),
                -chanSetup->GetOffset());
        }
    }
    const TRcTbSetup* tb = setup.GetTbSetup();
    if (tb != nullptr) {
        constexpr UTlVar::Status Coherent = UTlVar::Status::Coherent;
        sim->SetHorizontal(tb->GetMemSamples(Coherent), tb->GetMemSegments(Coherent),
                           tb->GetSampInterval(Coherent), tb->GetDelay(Coherent));
    }
}

DDrStatus TRcBoard::WaitForProcInterrupt(int32_t timeoutMs)
{
    if (!m_boardDesc.GetHasProcUnit()) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    uint32_t state = 0;
    const DDrStatus status = GetDevice().WaitForProcessingEnd(
        static_cast<uint32_t>(std::clamp(timeoutMs, 0, MaxProcWaitMs)), &state);
    if (status.GetSeverity() > 1) {
        return status;
    }
    if (state == ReadFailed) {
        return MORVANE_ERROR_IO_READ;
    }
    if ((state & ProcTimeoutBit) != 0) {
        return MORVANE_ERROR_PROC_TIMEOUT;
    }
    return DDrStatus();
}

DDrStatus TRcBoard::WhereIsMyTor(const DDrLogicDevId& id, int32_t* digitizer, int32_t* generator) const
{
    if (digitizer == nullptr || generator == nullptr) {
        return VI_ERROR_PARAMETER2;
    }
    *digitizer = -1;
    *generator = -1;
    const int64_t chip = id.m_block;
    const int64_t generators = m_boardDesc.GetNbrOfGenChannels();
    const int64_t perChannel = std::max(m_boardDesc.GetNbrOfADCsPerChannel(), 1);
    const int64_t chips = generators + perChannel * m_boardDesc.GetNbrOfDigChannels();
    if (chip < 0 || chip >= chips) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    if (chip < generators) {
        *generator = static_cast<int32_t>(chip);
    } else {
        *digitizer = static_cast<int32_t>((chip - generators) / perChannel);
    }
    return DDrStatus();
}

bool TRcBoard::IsZKBUSCompatibleWith(const TRcBoard* other) const
{
    return other != nullptr && GetZKBusType() != 0 && other->GetZKBusType() != 0 &&
           GetCrateNbr() == other->GetCrateNbr() &&
           GetDesc().GetBoardType() == other->GetDesc().GetBoardType();
}

int32_t TRcBoard::GetMaxNbrSamplesPerChannel(const TRcAcqSetup& acq, const TRcTbSetup& tb) const
{
    TRcDescBoardA::AcqMode mode = static_cast<TRcDescBoardA::AcqMode>(0);
    TRcDescBoardA::AcqModeFlag flag = static_cast<TRcDescBoardA::AcqModeFlag>(4);
    bool internalOnly = false;
    if (GetStatus() >= InUse) {
        mode = acq.GetAcqMode(UTlVar::Status::Coherent);
        flag = acq.GetAcqModeFlags(UTlVar::Status::Coherent);
        internalOnly = tb.GetMemUsage(UTlVar::Status::Coherent) == TRcTbSetup::MemoryInternal;
    }
    return UTlFunc::Clip_u64Tos32(m_boardDesc.GetMemDepthPerChanInSamples(mode, flag, false, internalOnly));
}

DDrStatus TRcBoard::Init_Child(const TRcInstrSetup& /*setup*/, bool /*flag*/)
{
    SetDMAPermission(GetOptions().m_dmaOff);
    return DDrStatus();
}
