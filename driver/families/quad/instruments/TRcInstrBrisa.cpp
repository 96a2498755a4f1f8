#include "TRcInstrBrisa.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "DDrLogicDevId.h"
#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcAveragerChannelSetupBrisa.h"
#include "TRcAveragerSetupBrisa.h"
#include "TRcBoardBrisa.h"
#include "TRcBoardConfBrisa.h"
#include "TRcBoardDelay.h"
#include "TRcBoardZkbus3.h"
#include "TRcDescBrisa.h"
#include "TRcInstrAcqBrisa.h"
#include "TRcInstrAcqBrisaSim.h"
#include "TRcInstrReadBrisa.h"
#include "TRcInstrSetup.h"
#include "TRcInstrStateMachine.h"
#include "TRcTbSetup.h"
#include "TRcZkbus2Config.h"
#include "TRcZkbusSetup.h"
#include "Z_CLocaleScope.h"

namespace {

constexpr int32_t BrisaInstrHidden = 1;
constexpr UTlVar::Status BrisaInstrLoaded = UTlVar::Status::Saved;
constexpr UTlVar::Status BrisaInstrCurrent = UTlVar::Status::Coherent;
constexpr size_t BrisaInstrMaxName = 255;

using BrisaModule = TRcAveragerSetupBrisa;
using BrisaChannel = TRcAveragerChannelSetupBrisa;

// One averager keyword: an integer or a real setting of the module or of
// the channel.
struct BrisaKeyword
{
    const char* name;
    bool real;
    DDrStatus (*setLong)(BrisaModule&, BrisaChannel&, int32_t);
    int32_t (*getLong)(const BrisaModule&, const BrisaChannel&);
    DDrStatus (*setReal)(BrisaModule&, BrisaChannel&, double);
    double (*getReal)(const BrisaModule&, const BrisaChannel&);
};

// Longer keywords stand before the shorter ones they begin with.
const BrisaKeyword BrisaKeywords[] = {
    {"NBRSEGMENTS", false, [](BrisaModule& m, BrisaChannel&, int32_t v) { return m.SetMemSegments(v); },
     [](const BrisaModule& m, const BrisaChannel&) { return m.GetMemSegments(BrisaInstrCurrent); }, nullptr,
     nullptr},
    {"NBRWAVEFORMS", false, [](BrisaModule& m, BrisaChannel&, int32_t v) { return m.SetNbrWaveforms(v); },
     [](const BrisaModule& m, const BrisaChannel&) { return m.GetNbrWaveforms(BrisaInstrCurrent); }, nullptr,
     nullptr},
    {"NBRSAMPLES", false, [](BrisaModule& m, BrisaChannel&, int32_t v) { return m.SetMemSamples(v); },
     [](const BrisaModule& m, const BrisaChannel&) { return m.GetMemSamples(BrisaInstrCurrent); }, nullptr,
     nullptr},
    {"STARTDELAY", false, [](BrisaModule& m, BrisaChannel&, int32_t v) { return m.SetStartDelay(v); },
     [](const BrisaModule& m, const BrisaChannel&) { return m.GetStartDelay(BrisaInstrCurrent); }, nullptr,
     nullptr},
    {"STOPDELAY", false, [](BrisaModule& m, BrisaChannel&, int32_t v) { return m.SetStopDelay(v); },
     [](const BrisaModule& m, const BrisaChannel&) { return m.GetStopDelay(BrisaInstrCurrent); }, nullptr,
     nullptr},
    {"STARTDELTAPOSPEAKV", true, nullptr, nullptr,
     [](BrisaModule&, BrisaChannel& c, double v) { return c.SetStartPeak(v); },
     [](const BrisaModule&, const BrisaChannel& c) { return c.GetStartPeak(BrisaInstrCurrent); }},
    {"VALIDDELTAPOSPEAKV", true, nullptr, nullptr,
     [](BrisaModule&, BrisaChannel& c, double v) { return c.SetValidPeak(v); },
     [](const BrisaModule&, const BrisaChannel& c) { return c.GetValidPeak(BrisaInstrCurrent); }},
    {"TRIGALWAYS", false,
     [](BrisaModule& m, BrisaChannel&, int32_t v) { return m.SetTrigAlways(BrisaModule::TrigAlways(v)); },
     [](const BrisaModule& m, const BrisaChannel&) { return m.GetTrigAlways(BrisaInstrCurrent); }, nullptr,
     nullptr},
    {"TDCHISTOGRAMINCREMENT", false,
     [](BrisaModule&, BrisaChannel& c, int32_t v) { return c.SetIncrement(BrisaChannel::Increment(v)); },
     [](const BrisaModule&, const BrisaChannel& c) { return c.GetIncrement(BrisaInstrCurrent); }, nullptr,
     nullptr},
    {"INVERTDATA", false,
     [](BrisaModule&, BrisaChannel& c, int32_t v) { return c.SetInvertData(BrisaChannel::InvertData(v)); },
     [](const BrisaModule&, const BrisaChannel& c) { return c.GetInvertData(BrisaInstrCurrent); }, nullptr,
     nullptr},
    {"NOISEBASEENABLE", false,
     [](BrisaModule&, BrisaChannel& c, int32_t v) {
         return c.SetNoiseBaseEnabled(BrisaChannel::NoiseBaseEnabled(v));
     },
     [](const BrisaModule&, const BrisaChannel& c) { return c.GetNoiseBaseEnabled(BrisaInstrCurrent); },
     nullptr, nullptr},
    {"NOISEBASE", true, nullptr, nullptr,
     [](BrisaModule&, BrisaChannel& c, double v) { return c.SetNoiseBase(v); },
     [](const BrisaModule&, const BrisaChannel& c) { return c.GetNoiseBase(BrisaInstrCurrent); }},
    {"THRESHOLDENABLE", false,
     [](BrisaModule&, BrisaChannel& c, int32_t v) {
         return c.SetThresholdEnabled(BrisaChannel::ThresholdEnabled(v));
     },
     [](const BrisaModule&, const BrisaChannel& c) { return c.GetThresholdEnabled(BrisaInstrCurrent); },
     nullptr, nullptr},
    {"THRESHOLD", true, nullptr, nullptr,
     [](BrisaModule&, BrisaChannel& c, double v) { return c.SetThreshold(v); },
     [](const BrisaModule&, const BrisaChannel& c) { return c.GetThreshold(BrisaInstrCurrent); }},
    {"DITHERENABLE", false,
     [](BrisaModule& m, BrisaChannel&, int32_t v) { return m.SetDitherEnable(BrisaModule::DitherEnable(v)); },
     [](const BrisaModule& m, const BrisaChannel&) { return m.GetDitherEnable(BrisaInstrCurrent); }, nullptr,
     nullptr},
    {"DITHERFORCE", false,
     [](BrisaModule& m, BrisaChannel&, int32_t v) { return m.SetDitherForce(BrisaModule::DitherForce(v)); },
     [](const BrisaModule& m, const BrisaChannel&) { return m.GetDitherForce(BrisaInstrCurrent); }, nullptr,
     nullptr},
    {"DITHERRANGE", false, [](BrisaModule& m, BrisaChannel&, int32_t v) { return m.SetDitherRange(v); },
     [](const BrisaModule& m, const BrisaChannel&) { return m.GetDitherRange(BrisaInstrCurrent); }, nullptr,
     nullptr},
    {"SYNCONTRIGOUTSYNC", false,
     [](BrisaModule& m, BrisaChannel&, int32_t v) {
         return m.SetSyncOnTrigOutSync(BrisaModule::SyncOnTrigOutSync(v));
     },
     [](const BrisaModule& m, const BrisaChannel&) { return m.GetSyncOnTrigOutSync(BrisaInstrCurrent); },
     nullptr, nullptr},
    {"INTERPENABLE", false,
     [](BrisaModule& m, BrisaChannel&, int32_t v) { return m.SetInterpEnable(BrisaModule::InterpEnable(v)); },
     [](const BrisaModule& m, const BrisaChannel&) { return m.GetInterpEnable(BrisaInstrCurrent); }, nullptr,
     nullptr},
    {"TDCHISTOGRAMHORZRES", false,
     [](BrisaModule& m, BrisaChannel&, int32_t v) { return m.SetHistoResoHorz(v); },
     [](const BrisaModule& m, const BrisaChannel&) { return m.GetHistoResoHorz(BrisaInstrCurrent); }, nullptr,
     nullptr},
    {"TDCHISTOGRAMVERTRES", false,
     [](BrisaModule& m, BrisaChannel&, int32_t v) { return m.SetHistoResoVert(v); },
     [](const BrisaModule& m, const BrisaChannel&) { return m.GetHistoResoVert(BrisaInstrCurrent); }, nullptr,
     nullptr},
};

// A real of a scale is computed from the full scale and the offset, and the
// point a value stands for may come out a unit in the last place beside it:
// that is the point asked for, as the attribute's own write takes it, within
// the same share of the request. A value that is not a number differs from
// every value.
constexpr double BrisaRealTolerance = 1e-10;

bool BrisaRealAdapted(double read, double asked)
{
    return std::isnan(read) || std::isnan(asked) ||
           (read != asked && !(std::fabs(read - asked) <= std::fabs(asked) * BrisaRealTolerance));
}

// The first keyword the upper-cased name begins with; reading takes
// "STOPDELAY" only as the whole name.
const BrisaKeyword* BrisaFindKeyword(const char* name, bool reading)
{
    // The name matches in any case as in the C locale: a Turkish one keeps
    // a lower-case 'i' as it is.
    const Z_CLocaleScope cLocale;
    std::string upper(name, strnlen(name, BrisaInstrMaxName));
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    for (const BrisaKeyword& keyword : BrisaKeywords) {
        if (upper.rfind(keyword.name, 0) != 0) {
            continue;
        }
        if (reading && std::strcmp(keyword.name, "STOPDELAY") == 0 && upper != keyword.name) {
            return nullptr;
        }
        return &keyword;
    }
    return nullptr;
}

} // namespace

TRcInstrBrisa::TRcInstrBrisa(const DDrInstrId& identifier) : TRcInstr(identifier), m_calAttributes(*this) {}

TRcInstrBrisa::~TRcInstrBrisa() = default;

DDrInstr* TRcInstrBrisa::Make(const DDrInstrId& identifier, DDrDevice*)
{
    return new TRcInstrBrisa(identifier);
}

TRcBoardConfA* TRcInstrBrisa::new_TRcBoardConf(const TRcDescBoardA& desc, const UTlIniFile& iniFile,
                                               UTlAttrList& attrList)
{
    const auto* brisa = dynamic_cast<const TRcDescBrisa*>(&desc);
    if (brisa == nullptr || brisa->GetTimebaseType() == 0) {
        return nullptr;
    }
    return new TRcBoardConfBrisa(*brisa, iniFile, attrList);
}

DDrStatus TRcInstrBrisa::Create_Child(const DDrBoards& boards, DDrBoard* master,
                                      const DDrBoard::Visibility& visibility, bool skipChecks)
{
    DDrStatus status = TRcInstr::Create_Child(boards, master, visibility, skipChecks);
    auto* board = dynamic_cast<TRcBoard*>(master);
    if (status.GetSeverity() <= 2 && board != nullptr) {
        m_boardConf.reset(new_TRcBoardConf(board->GetBoardDesc(), board->GetIniFile(), GetAttrList()));
        if (board->GetIsSimulated()) {
            m_engine = std::make_unique<TRcInstrAcqBrisaSim>(GetAttrList(), board->GetIniFile(),
                                                             GetStateMachine(), GetSimTrigRateAttr(), boards,
                                                             master, m_boardConf.get(), visibility);
        } else {
            m_engine =
                std::make_unique<TRcInstrAcqBrisa>(GetAttrList(), board->GetIniFile(), GetStateMachine(),
                                                   boards, master, m_boardConf.get(), visibility);
        }
        const bool hidden = visibility.m_flag == BrisaInstrHidden;
        const DDrStatus setups = m_setups.Create(*this, m_boardConf.get(), hidden);
        if (setups.GetSeverity() > 2 || m_setups.User() == nullptr) {
            status.KeepWorse(setups.GetSeverity() > 2 ? setups
                                                      : DDrStatus(MORVANE_ERROR_INTERNAL_DEVICENO_INVALID));
        } else {
            const int32_t count = GetNbrOfModules();
            for (int32_t module = 0; module < count; ++module) {
                TRcBoard* const current = GetModule(module);
                const TRcZkbus2ConfigStruct config =
                    TRcZkbus2Config::GetConfig(current->GetBoardDesc(), count, module);
                if (!hidden) {
                    current->SetInstrP(this);
                }
                if (TRcZkbusSetup* zkbus = m_setups.User()->GetZkbusSetup(current->GetBoardId());
                    zkbus != nullptr) {
                    zkbus->SetZKBus2Config(config);
                }
                if (current == master) {
                    current->SetStatus(boards.size() > 1 ? DDrBoard::InUseCombined : DDrBoard::InUse);
                }
            }
            TRcInstrSetup::ApplyType apply = TRcInstrSetup::ApplyAtStart;
            m_setups.User()->Update(false, false, true, apply);
            m_calAttributes.Add();
        }
    }
    m_reader = std::make_unique<TRcInstrReadBrisa>();
    return status;
}

DDrStatus TRcInstrBrisa::Init_Child(const DDrInstrOptions& options, bool flag)
{
    const DDrStatus status = TRcInstr::Init_Child(options, flag);
    auto* board = dynamic_cast<TRcBoardBrisa*>(GetMasterP());
    if (board != nullptr && m_setups.User() != nullptr) {
        m_setups.User()->GetAcqSetup().MaskAcqModes(static_cast<uint32_t>(board->GetAcqModeMask()));
        Update();
    }
    return status;
}

// The modules themselves are cleaned by the digitizer instrument, after the
// setups that read them are gone.
DDrStatus TRcInstrBrisa::Clean_Child()
{
    m_reader.reset();
    m_calAttributes.Remove();
    const bool created = GetMasterModuleNbr() >= 0;
    for (int32_t module = 0; created && module < GetNbrOfModules(); ++module) {
        if (TRcBoard* board = GetModule(module); board != nullptr) {
            board->RestoreOriginalMemDepth();
        }
    }
    m_setups.Reset();
    m_boardConf.reset();
    m_engine.reset();
    return TRcInstr::Clean_Child();
}

int32_t TRcInstrBrisa::GetZKBusType() const
{
    return GetMasterP() != nullptr ? GetMasterP()->GetZKBusType() : 0;
}

int32_t TRcInstrBrisa::GetMaxNbrZkbusModules() const
{
    return GetMasterP() != nullptr ? GetMasterP()->GetMaxNbrZkbusModules() : 1;
}

TRcBoardDelay TRcInstrBrisa::GetDelayCalibration(const TRcInstrSetup& setup) const
{
    const TRcTbSetup* tb = setup.GetTbSetup();
    const TRcBoard* master = GetModule(GetMasterModuleNbr());
    if (m_boardConf == nullptr || tb == nullptr || master == nullptr) {
        return TRcBoardDelay();
    }
    m_boardConf->PrepareBoardConf(setup.GetLUVSetup(), *tb, setup.GetTrigSetup(), setup.GetAcqSetup());
    return TRcBoardDelay(m_boardConf->GetDeltaDelaySoftware() + (m_boardConf->GetDeltaDelayHardwareLong() +
                                                                 m_boardConf->GetDeltaDelayHardwareShort()),
                         master->GetTDCTimePerBin(m_boardConf->GetADCSampleRate()));
}

TRcInstrAcq* TRcInstrBrisa::GetInstrAcqP(const TRcAcqSetup&, const UTlVar::Status&) const
{
    return m_engine.get();
}

TRcInstrSetup* TRcInstrBrisa::GetSetupP(const SetupType& type) const
{
    return m_setups.Get(type);
}

DDrStatus TRcInstrBrisa::GenerationRunning(bool* running)
{
    *running = false;
    return DDrStatus();
}

TRcInstrRead* TRcInstrBrisa::GetInstrReadP(const TRcInstrSetup& setup, const TRcChanDesc& channel,
                                           const MvReadDataMode& readMode) const
{
    if (setup.GetAcqSetup().GetAcqMode(BrisaInstrLoaded) != TRcDescBoardA::AcqDigitizer &&
        m_reader != nullptr) {
        return m_reader.get();
    }
    return TRcInstr::GetInstrReadP(setup, channel, readMode);
}

DDrStatus TRcInstrBrisa::FindAvgSetting(int32_t channel, const char* name, const void* value,
                                        DDrAvgValueType type, bool reading, AvgSetting& setting) const
{
    if (channel == 0) {
        channel = 1;
    }
    if (channel < 0 || channel > MvDrv_getNumberOfChannels()) {
        return VI_ERROR_PARAMETER2;
    }
    setting.channel = dynamic_cast<TRcAveragerChannelSetupBrisa*>(GetSetupOfChannel(channel));
    const TRcInstrSetup* const user = GetSetupP(SetupUser);
    setting.module = user != nullptr ? user->GetSetupOfAveragerBrisa() : nullptr;
    if (setting.channel == nullptr || setting.module == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    if (name == nullptr) {
        return VI_ERROR_PARAMETER3;
    }
    if (value == nullptr) {
        return VI_ERROR_PARAMETER4;
    }
    const BrisaKeyword* keyword = BrisaFindKeyword(name, reading);
    if (keyword == nullptr) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    // A typed entry whose storage is not the keyword's reads and writes
    // nothing.
    if (type != DDrAvgValueType::ByName && keyword->real != (type == DDrAvgValueType::Real64)) {
        return VI_ERROR_PARAMETER4;
    }
    setting.keyword = keyword;
    return DDrStatus();
}

DDrStatus TRcInstrBrisa::MvDrvD1_configAvgConfig(int32_t channel, const char* name, void* value,
                                                 DDrAvgValueType type)
{
    AvgSetting setting;
    if (const DDrStatus refused = FindAvgSetting(channel, name, value, type, false, setting);
        refused.GetCode() != VI_SUCCESS) {
        return refused;
    }
    const BrisaKeyword& keyword = *static_cast<const BrisaKeyword*>(setting.keyword);
    BrisaModule& module = *setting.module;
    BrisaChannel& channelSetup = *setting.channel;
    int32_t asked = 0;
    double askedReal = 0.0;
    DDrStatus status;
    bool changed = false;
    if (keyword.real) {
        std::memcpy(&askedReal, value, sizeof askedReal);
        const double before = keyword.getReal(module, channelSetup);
        status = keyword.setReal(module, channelSetup, askedReal);
        // Two NaNs are the same value, as the HQxxx averagers count it.
        const double after = keyword.getReal(module, channelSetup);
        changed = after != before && !(std::isnan(after) && std::isnan(before));
    } else {
        std::memcpy(&asked, value, sizeof asked);
        const int32_t before = keyword.getLong(module, channelSetup);
        status = keyword.setLong(module, channelSetup, asked);
        changed = keyword.getLong(module, channelSetup) != before;
    }
    // A refused setting leaves the setups alone: an update would mark them
    // changed, and the next start would load the module anew. A failure
    // that still changed the value (a client's callback on the attribute
    // answered one) is updated all the same, or the next start would run
    // with the value loaded before while the instrument reads back this one.
    // A critical failure never updates, as it never did.
    if (status.GetSeverity() > 2 || (status.GetSeverity() > 1 && !changed)) {
        return status;
    }
    status.KeepWorse(Update());
    const bool adapted = keyword.real ? BrisaRealAdapted(keyword.getReal(module, channelSetup), askedReal)
                                      : keyword.getLong(module, channelSetup) != asked;
    if (adapted &&
        static_cast<uint32_t>(status.GetCode()) < static_cast<uint32_t>(MORVANE_WARN_SETUP_ADAPTED)) {
        status = MORVANE_WARN_SETUP_ADAPTED;
    }
    return status;
}

DDrStatus TRcInstrBrisa::MvDrvD1_getAvgConfig(int32_t channel, const char* name, void* value,
                                              DDrAvgValueType type)
{
    AvgSetting setting;
    if (const DDrStatus refused = FindAvgSetting(channel, name, value, type, true, setting);
        refused.GetCode() != VI_SUCCESS) {
        return refused;
    }
    const BrisaKeyword& keyword = *static_cast<const BrisaKeyword*>(setting.keyword);
    if (keyword.real) {
        const double current = keyword.getReal(*setting.module, *setting.channel);
        std::memcpy(value, &current, sizeof current);
    } else {
        const int32_t current = keyword.getLong(*setting.module, *setting.channel);
        std::memcpy(value, &current, sizeof current);
    }
    return DDrStatus();
}

// Every acquisition mode may be triggered by hand.
DDrStatus TRcInstrBrisa::MvDrvD1_forceTrigEx(int32_t type, int32_t modifier, int32_t flags)
{
    const TRcInstrSetup* user = GetSetupP(SetupUser);
    if (user == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    const TRcTbSetup* tb = user->GetTbSetup();
    if (type == 0 && tb != nullptr && tb->GetMemBanks(BrisaInstrLoaded) >= 2) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    bool running = false;
    DDrStatus status = AcqRunning(SetupUser, false, &running);
    if (!running) {
        return MORVANE_ERROR_INSTRUMENT_STOPPED;
    }
    bool generating = false;
    status.KeepWorse(GenerationRunning(&generating));
    if (generating) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    status.KeepWorse(AcqForceTrigger(SetupUser, type, modifier, flags));
    return status;
}

// The histogram's bytes are counted in 64 bits; the board takes its whole
// histogram only.
DDrStatus TRcInstrBrisa::ReadTDC(int32_t count, int32_t* values, bool fromCalibration)
{
    auto* board = dynamic_cast<TRcBoardBrisa*>(GetMasterP());
    if (board == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    DDrStatus status = fromCalibration ? AcqStart_FromCal(TRcInstrAcq::StartLoadOnly)
                                       : AcqStart_FromAPI(SetupUser, TRcInstrAcq::StartLoadOnly);
    const int64_t bytes = static_cast<int64_t>(count) * 4;
    const auto fits = static_cast<uint32_t>(std::clamp<int64_t>(bytes, 0, UINT32_MAX));
    status.KeepWorse(bytes == fits ? board->ReadTDCHistogramHardware(reinterpret_cast<int8_t*>(values), fits)
                                   : DDrStatus(VI_ERROR_PARAMETER4));
    return status;
}

DDrStatus TRcInstrBrisa::ReadTDCHistogramHardware(int32_t, int32_t count, int32_t* histogram)
{
    return ReadTDC(count, histogram, true);
}

DDrStatus TRcInstrBrisa::WriteLookUpTable(int32_t adc, double value, int32_t target, int32_t count,
                                          const int32_t* data)
{
    auto* board = dynamic_cast<TRcBoardZkbus3*>(GetMasterP());
    if (board == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    if (GetStateMachine().IsRunning()) {
        return MORVANE_ERROR_INSTRUMENT_RUNNING;
    }
    return board->WriteLookUpTable(adc, value, target, count, data);
}

DDrStatus TRcInstrBrisa::MvDrv_logicDeviceIO(char* device, int32_t registerId, int32_t count, int32_t* values,
                                             int32_t readWrite, int32_t modifier, bool internal)
{
    if (device == nullptr) {
        return TRcInstr::MvDrv_logicDeviceIO(device, registerId, count, values, readWrite, modifier,
                                             internal);
    }
    const char* rest = device;
    bool explicitModule = false;
    TRcBoard* module = GetModuleNbr(device, rest, explicitModule);
    DDrLogicDevId id;
    DDrStatus status = id.ExtractDeviceType(module != nullptr ? rest : device);
    if (status.GetSeverity() > 2 || id.m_protocol != DDrLogicDevId::PROTOCOL_TDC) {
        return TRcInstr::MvDrv_logicDeviceIO(device, registerId, count, values, readWrite, modifier,
                                             internal);
    }
    if (module == nullptr) {
        if (static_cast<uint32_t>(status.GetCode()) <
            static_cast<uint32_t>(MORVANE_ERROR_PARAM_STRING_INVALID)) {
            status = MORVANE_ERROR_PARAM_STRING_INVALID;
        }
        return status;
    }
    if (id.m_block != 0) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    if (values == nullptr) {
        return VI_ERROR_PARAMETER5;
    }
    if (readWrite != 0) {
        return VI_ERROR_PARAMETER6;
    }
    if (modifier != 0) {
        return VI_ERROR_PARAMETER7;
    }
    if (!internal) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    if (dynamic_cast<TRcBoardBrisa*>(module) == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    status.KeepWorse(m_engine->ReadState());
    if (GetStateMachine().IsRunning()) {
        return MORVANE_ERROR_INSTRUMENT_RUNNING;
    }
    status.KeepWorse(ReadTDC(count, values, false));
    return status;
}
