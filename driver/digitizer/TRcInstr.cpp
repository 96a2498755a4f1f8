#include "TRcInstr.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "DDrCalLogName.h"
#include "DDrDesc.h"
#include "DDrDevice.h"
#include "DDrLogicDevId.h"
#include "DDrSettlingTime.h"
#include "HW_ListExec.h"
#include "MvCalControls.h"
#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcAveragerSetupHQxxx.h"
#include "TRcBoard.h"
#include "TRcBoardConfA.h"
#include "TRcBoardDelay.h"
#include "TRcBoardRead.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcCalFlags.h"
#include "TRcCalKeptValues.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcChannelSetup.h"
#include "TRcDescBoardA.h"
#include "TRcDescTrigA.h"
#include "TRcInstrReadStd.h"
#include "TRcInstrSetup.h"
#include "TRcInstrStateMachine.h"
#include "TRcLUVSetup.h"
#include "TRcReadDataTimer.h"
#include "TRcReadParams.h"
#include "TRcSimBoardA.h"
#include "TRcSimChanDig.h"
#include "TRcTbSetup.h"
#include "TRcTriggerSetup.h"
#include "TRcZkbus2ConfigStruct.h"
#include "TRcZkbusSetup.h"
#include "UTlAttrCoherentEnumDouble.h"
#include "UTlAttrDoubleA.h"
#include "UTlAttrLongA.h"
#include "UTlCrc.h"
#include "UTlCrt.h"
#include "UTlFunc.h"
#include "UTlIniFile.h"
#include "UTlTimer.h"
#include "Z_Exception.h"
#include "Z_Property.h"
#include "Z_CLocaleScope.h"

namespace {

// A calibration read-back buffer holds this many elements before the samples.
constexpr int32_t CalSkippedSamples = 32;

constexpr UTlVar::Status InstrCoherent = UTlVar::Status::Coherent;
constexpr UTlVar::Status InstrLoaded = UTlVar::Status::Saved;
constexpr UTlVar::Status InstrRequested = UTlVar::Status::Requested;
constexpr double InstrDefaultSimTrigRate = 1000.0;
constexpr double InstrCalibrationSimTrigRate = 1e100;
constexpr int32_t InstrCalTypeAuto = 5;
constexpr int32_t InstrMaxWaitForEndMs = 10000;
constexpr int32_t InstrArmPollMicroseconds = 100;
constexpr size_t InstrInfoKeyBytes = 256;
constexpr int32_t InstrCalFileFlagLimit = 128;
constexpr int32_t InstrCalFileFlagSerialMark = 4;
constexpr int32_t InstrCalFileFlagOldVersion = 8;
constexpr int32_t InstrCalFileSerialMark = static_cast<int32_t>(0xFADAFADAu);
constexpr const char* InstrCalFileOldVersion = "2, 1, 4456, 2";
constexpr size_t InstrCalFileNameBytes = 500;

// The calibration controls set on the board configuration, one bit each.
uint32_t InstrCalControlsOf(const TRcBoardConfA& conf)
{
    uint32_t controls = 0;
    for (int32_t bit = 0; bit < 32; ++bit) {
        if (conf.HasCalFlag(static_cast<MvCalControls>(1u << bit))) {
            controls |= 1u << bit;
        }
    }
    return controls;
}

void InstrRestoreCalControls(TRcBoardConfA& conf, uint32_t controls)
{
    for (int32_t bit = 0; bit < 32; ++bit) {
        const auto flag = static_cast<MvCalControls>(1u << bit);
        if ((controls & (1u << bit)) != 0) {
            conf.AddCalFlag(flag);
        } else {
            conf.RemoveCalFlag(flag);
        }
    }
}

// Runs a module test that loads the modules with the calibration setup and
// marks the user setup changed however the test ends, an exception (out of
// memory) included: left unchanged, the next start would acquire on the
// calibration load the modules hold.
template <typename Test> DDrStatus InstrMarkingChanged(TRcInstrSetup& user, Test test)
{
    DDrStatus status;
    try {
        status = test();
    } catch (...) {
        user.SetChanged();
        throw;
    }
    user.SetChanged();
    return status;
}

// A simulated input's settings. A simulated calibration runs the inputs with
// settings of its own; one that calibrates nothing keeps the acquisition
// valid, which must then read as it was acquired, not with those settings.
struct InstrSimulatedInput
{
    TRcSimChanDig* input;
    double fullScale;
    double offset;
    double samplingInterval;
    double delay;
};

std::vector<InstrSimulatedInput> InstrSimulatedInputsOf(TRcBoard* master, const TRcBoard* const* slaves,
                                                        int32_t nbrSlaves)
{
    std::vector<InstrSimulatedInput> inputs;
    for (int32_t module = -1; module < nbrSlaves; ++module) {
        const TRcBoard* board = module < 0 ? master : slaves[module];
        TRcSimBoardA* sim = board != nullptr ? board->GetSimBoard() : nullptr;
        for (int32_t channel = 0; sim != nullptr && channel < sim->GetNbrDigChannels(); ++channel) {
            TRcSimChanDig* input = sim->GetInputChannel(channel);
            if (input != nullptr) {
                inputs.push_back({input, input->GetFullScale(), input->GetOffset(),
                                  input->GetSamplingInterval(), input->GetDelay()});
            }
        }
    }
    return inputs;
}

void InstrRestoreSimulatedInputs(const std::vector<InstrSimulatedInput>& inputs)
{
    for (const InstrSimulatedInput& kept : inputs) {
        kept.input->SetVertical(kept.fullScale, kept.offset);
        kept.input->SetHorizontal(0, kept.samplingInterval, kept.delay);
    }
}

bool InstrGoesOn(const DDrStatus& status)
{
    return status.GetSeverity() <= 1;
}

bool InstrIsError(const DDrStatus& status)
{
    return status.GetSeverity() >= 2;
}

// Raising a status to a code: a numerically larger code stays.
void InstrRaiseTo(DDrStatus& status, int32_t code)
{
    HW_KeepLargerCode(status, DDrStatus(code));
}

bool InstrRealsDiffer(double a, double b)
{
    return std::fabs(a - b) > 1e-15;
}

std::string InstrUpperCased(const char* text)
{
    // The name matches in any case as in the C locale: a Turkish one keeps
    // a lower-case 'i' as it is.
    const Z_CLocaleScope cLocale;
    std::string upper(text, strnlen(text, InstrInfoKeyBytes));
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

bool InstrStartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// The channel when it is of the kind asked.
const TRcChanDesc* InstrChannelOfKind(const TRcChanDesc* channel, bool (TRcChanDesc::*isOfKind)() const)
{
    return channel != nullptr && (channel->*isOfKind)() ? channel : nullptr;
}

template <typename Value> void InstrWriteAnswer(void* out, Value value)
{
    std::memcpy(out, &value, sizeof value);
}

} // namespace

TRcInstr::TRcInstr(const DDrInstrId& identifier)
    : DDrInstrD1(identifier), m_nbrSlaves(0, "NBSLAVES", MvAttrAccessReadOnly, MvAttrCategoryInstrument,
                                          MvAttrVisibilityPublic, 0, "NBSLAVES"),
      m_channelCountAttr(0, "ChannelCount", MvAttrAccessReadOnly, MvAttrCategoryInstrument,
                         MvAttrVisibilityPublic, 0, "ChannelCount"),
      m_simTrigRate(InstrDefaultSimTrigRate, "simTrigRate", MvAttrAccessReadWrite, MvAttrCategoryInstrument,
                    MvAttrVisibilityPublic, 0, "simTrigRate"),
      m_calTimestampDeltaThreshold(7200, "calTimestampDeltaThreshold", MvAttrAccessReadWrite,
                                   MvAttrCategoryInstrument, MvAttrVisibilityPublic, 0,
                                   "calTimestampDeltaThreshold"),
      m_stateMachine(std::make_unique<TRcInstrStateMachine>()),
      m_readTimer(std::make_unique<TRcReadDataTimer>())
{}

TRcInstr::~TRcInstr() = default;

// The object

DDrStatus TRcInstr::Create_Child(const DDrBoards& boards, DDrBoard* masterBoard,
                                 const DDrBoard::Visibility& visibility, bool skipChecks)
{
    auto* master = dynamic_cast<TRcBoard*>(masterBoard);
    if (master == nullptr) {
        return MORVANE_ERROR_INTERNAL_DEVICENO_INVALID;
    }
    m_wformAddress.Invalidate();
    m_sqnceAddress.Invalidate();
    const auto count = static_cast<int32_t>(boards.size());
    std::vector<TRcBoard*> modules;
    for (DDrBoard* board : boards) {
        auto* module = dynamic_cast<TRcBoard*>(board);
        // The arrays hold 20 modules, whatever a bus allows.
        if (module == nullptr || module->GetMaxNbrZkbusModules() < count || count > MaxModules) {
            return module == nullptr ? MORVANE_ERROR_INTERNAL_DEVICENO_INVALID
                                     : MORVANE_ERROR_TOO_MANY_DEVICES;
        }
        modules.push_back(module);
    }
    m_nbrSlaves.Set(count - 1, UTlAttrA::Consistency::SetOnly);
    m_largestDistance = 0;
    m_masterModuleNbr = -1;
    for (int32_t i = 0; i < count; ++i) {
        TRcBoard* board = modules[i];
        if (!skipChecks) {
            if (board->GetCrateNbr() != master->GetCrateNbr()) {
                return MORVANE_ERROR_MODULES_NOT_ON_SAME_BUS;
            }
            const int32_t position = board->GetPosInCrate();
            bool rightNeighbour = false;
            bool leftNeighbour = false;
            bool furtherRight = false;
            bool furtherLeft = false;
            for (const TRcBoard* other : modules) {
                const int32_t otherPosition = other->GetPosInCrate();
                rightNeighbour = rightNeighbour || otherPosition == position + 1;
                leftNeighbour = leftNeighbour || otherPosition == position - 1;
                furtherRight = furtherRight || otherPosition > position + 1;
                furtherLeft = furtherLeft || otherPosition < position - 1;
            }
            if ((!rightNeighbour && furtherRight) || (!leftNeighbour && furtherLeft)) {
                return MORVANE_ERROR_MODULES_NOT_CONTIGUOUS;
            }
        }
        m_distanceFromMaster[i] = std::abs(board->GetPosInCrate() - master->GetPosInCrate());
        m_largestDistance = std::max(m_largestDistance, m_distanceFromMaster[i]);
        if (board == master) {
            m_masterModuleNbr = i;
        }
    }

    // Every module works with the smallest memory among them.
    const TRcBoard* smallest =
        *std::min_element(modules.begin(), modules.end(), [](const TRcBoard* a, const TRcBoard* b) {
            return a->GetBoardDesc().GetMemDepthPerChanInSamples(TRcDescBoardA::AcqDigitizer,
                                                                 TRcDescBoardA::FlagNormal, false, false) <
                   b->GetBoardDesc().GetMemDepthPerChanInSamples(TRcDescBoardA::AcqDigitizer,
                                                                 TRcDescBoardA::FlagNormal, false, false);
        });
    const uint64_t depth = smallest->GetBoardDesc().GetMemDepthPerChanInSamples(
        TRcDescBoardA::AcqDigitizer, TRcDescBoardA::FlagNormal, false, false);
    const int32_t maxSegments = smallest->GetBoardDesc().GetMaxSegments(false);
    for (TRcBoard* board : modules) {
        board->SetMemDepthPerChanInSamples(depth, maxSegments);
    }

    m_channelsByNumber.clear();
    m_channelsByName.clear();
    m_boardsByNumber.clear();
    m_canDigitize = false;
    m_canGenerate = false;
    DDrStatus status;
    int32_t firstChannel = 1;
    int32_t firstTrigger = -1;
    int32_t channels = 0;
    int32_t nbrSlaves = 0;
    for (int32_t j = 0; j < count; ++j) {
        TRcBoard* board = modules[j];
        const bool isMaster = board == master;
        const DDrBoard::BoardRole role =
            isMaster ? (count == 1 ? DDrBoard::RoleSingleMaster : DDrBoard::RoleMaster) : DDrBoard::RoleSlave;
        status.KeepWorse(board->Create(GetAttrList(), GetCalLogFile(), GetCalProgress(), role,
                                       static_cast<uint32_t>(j), visibility, firstChannel, firstTrigger));
        if (status.GetSeverity() > 2) {
            // A module that refused cleaned itself: this instrument never
            // counts it among its modules.
            return status;
        }
        // Counted first: a module whose channels could not all be listed is
        // then cleaned with this instrument instead of pointing into it.
        m_modules[j] = board;
        board->AddChannels(m_channelsByNumber, m_channelsByName, m_boardsByNumber);
        if (isMaster) {
            // Made again on the same modules by a reset, which holds the
            // instrument's lock alone: the registry reads the master of
            // every instrument under its own, so it is not written over with
            // itself.
            if (m_master != board) {
                m_master = board;
            }
            m_fastCalSupported = board->SupportFastCal();
            m_nbrSlaves.AddZkbusPrefix(static_cast<int32_t>(board->GetBoardId().GetValue()), false);
            GetAttrList().AddAttribute(&m_nbrSlaves);
        } else {
            m_slaves[nbrSlaves++] = board;
            board->SetStatus(DDrBoard::InUseCombined);
        }
        m_canDigitize = m_canDigitize || board->CanDigitize();
        m_canGenerate = m_canGenerate || board->CanGenerate();
        const int32_t boardChannels = board->GetNbrOfChannels();
        channels += boardChannels;
        firstChannel += boardChannels;
        firstTrigger -= board->GetTrigDesc().GetNbrExternalTriggers();
    }
    m_channelCount = channels;
    m_channelCountAttr.Set(channels, UTlAttrA::Consistency::SetOnly);
    GetAttrList().AddAttribute(&m_channelCountAttr);
    m_readTimer->AddAttributes(GetAttrList());
    // Clients follow a calibration's lines through this attribute's callback.
    GetAttrList().AddAttribute(&GetCalLogFile());

    double rate = InstrDefaultSimTrigRate;
    if (!master->GetIniFile().GetValueAsDouble("TRCMAINBOARDSIM_TRIGGER_RATE=", rate)) {
        rate = InstrDefaultSimTrigRate;
    }
    m_simTrigRate.Set(rate, UTlAttrA::Consistency::SetOnly);
    if (visibility.m_flag == 0) {
        GetAttrList().AddAttribute(&m_simTrigRate);
        m_stateMachine->AddAttributes(GetAttrList());
        GetAttrList().AddAttribute(&m_calTimestampDeltaThreshold);
    }
    m_readerStd = std::make_unique<TRcInstrReadStd>();
    return status;
}

DDrStatus TRcInstr::Init_Child(const DDrInstrOptions& options, bool flag)
{
    DDrStatus status;
    for (int32_t module = 0; module <= m_nbrSlaves.Get(); ++module) {
        TRcBoard* board = m_modules[module];
        if (board == nullptr) {
            continue;
        }
        if (options.m_zkbus1Test && board->GetBoardDesc().GetDemuxType() == 0) {
            TRcZkbusSetup* zkbus = UserSetup().GetZkbusSetup(board->GetBoardId());
            if (zkbus != nullptr) {
                // The module drives the bus's clock and trigger itself, with
                // no compensation and the clock not inverted.
                constexpr TRcZkbus2ConfigStruct ClockMaster{1, 0, 0};
                constexpr TRcZkbusSetup::ZKBusTrigger TriggerMaster = 2;
                zkbus->SetZKBus2Config(ClockMaster);
                zkbus->SetZKBusTrigger(TriggerMaster);
            }
        }
        status.KeepWorse(board->Init(options, flag));
        status.KeepWorse(board->Init_Child(UserSetup(), flag));
        if (status.GetSeverity() > 2) {
            return status;
        }
    }
    // An initialisation puts the link's PLL on its own reference: a rate the
    // setup holds that the module lost goes out again now, before any
    // acquisition runs over the link.
    status.KeepWorse(UserSetup().WritePendingLinkRates());
    m_stateMachine->Init();
    m_wformAddress.Invalidate();
    m_sqnceAddress.Invalidate();
    if (m_master != nullptr) {
        m_master->SetLEDColor(1);
    }
    PrepareBoardConfUser();
    return status;
}

// The board configuration serves every setup and keeps what it was last made
// for; the user setup's trigger sources follow its delay case. The
// calibration frequency lists, built when the modules are created, leave it
// made for the last rate they tried.
void TRcInstr::PrepareBoardConfUser() const
{
    const TRcInstrSetup* setup = GetSetupP(SetupUser);
    TRcBoardConfA* conf = GetBoardConf();
    if (setup != nullptr && conf != nullptr && setup->GetTbSetup() != nullptr) {
        conf->PrepareBoardConf(setup->GetLUVSetup(), *setup->GetTbSetup(), setup->GetTrigSetup(),
                               setup->GetAcqSetup());
    }
}

DDrStatus TRcInstr::Clean_Child()
{
    m_readerStd.reset();
    UTlAttrList& list = GetAttrList();
    if (m_master != nullptr) {
        m_readTimer->RemoveAttributes(list);
        list.RemoveAttribute(&m_nbrSlaves);
        m_nbrSlaves.RemoveZkbusPrefix();
        list.RemoveAttribute(&GetCalLogFile());
    }
    list.RemoveAttribute(&m_channelCountAttr);
    m_stateMachine->RemoveAttributes(list);
    list.RemoveAttribute(&m_simTrigRate);
    list.RemoveAttribute(&m_calTimestampDeltaThreshold);
    // The modules were created for this instrument: they are cleaned with
    // it, before their owner may destroy them.
    DDrStatus status;
    for (int32_t module = 0; module < MaxModules; ++module) {
        if (m_modules[module] != nullptr) {
            status.KeepWorse(m_modules[module]->Clean());
        }
    }
    return status;
}

DDrStatus TRcInstr::ResetAndReinit(bool flag)
{
    if (GetMutex().IsAPIInUse(0, DDrInstrMutex::HeldTwice)) {
        return MORVANE_ERROR_INSTRUMENT_IN_USE;
    }
    // A locked acquisition must not be lost: the clean and the module resets
    // below would drop its lock and its data, so the reset is refused as a
    // new start is, and the open that asked for it reports it ignored.
    if (AcqIsLocked()) {
        return MORVANE_ERROR_INSTRUMENT_ACQ_LOCKED;
    }
    DDrBoards boards;
    for (int32_t i = 0; i < GetNbrOfModules(); ++i) {
        boards.push_back(m_modules[i]);
    }
    DDrStatus status = Remake([this, boards, master = m_master, slaves = m_slaves, flag] {
        DDrStatus made = Clean();
        if (master != nullptr) {
            made.KeepWorse(master->ResetAndReinit(flag));
        }
        const auto count = static_cast<int32_t>(boards.size());
        for (int32_t i = 0; i < count - 1; ++i) {
            made.KeepWorse(slaves[i]->ResetAndReinit(flag));
        }
        made.KeepWorse(Create(boards, master, DDrBoard::Visibility{}, true));
        return made;
    });
    if (IsRemakePending()) {
        return status;
    }
    const DDrInstrOptions& options = GetOptions();
    status.KeepWorse(Init(options, true));
    if (options.m_calibrateAtOpen) {
        // A module that cannot calibrate is still reset and working.
        DDrStatus calibration = MvDrv_calibrate(0, 0, 0);
        if (calibration.GetCode() == MORVANE_ERROR_NOT_SUPPORTED) {
            calibration = DDrStatus();
        }
        status.KeepWorse(calibration);
    }
    m_stateMachine->SetDataInvalid();
    return status;
}

DDrStatus TRcInstr::PowerDevice_Child(bool on, const UTlIniFile&, const DDrGeoMap&)
{
    // The lock holds an acquisition for its program, and the power cycle
    // loses that acquisition: a lock left behind would only refuse the next
    // start. It is released while the modules still answer.
    const DDrStatus unlock = AcqIsLocked() ? AcqUnlock() : DDrStatus();
    DDrStatus status;
    for (int32_t module = 0; module < GetNbrOfModules(); ++module) {
        if (m_modules[module] != nullptr) {
            status.KeepWorse(m_modules[module]->PowerDevice(on));
        }
    }
    SetUserSetupChanged();
    // Switching the modules on initialises them again, their link's PLL on
    // the reference of the initialisation whatever rate the setup holds.
    if (on) {
        UserSetup().RenewLinkRates();
    }
    // A module switched off keeps nothing it acquired, and switching it on
    // initialises it again: what its memory holds then is no acquisition's,
    // as after a reset or a resume.
    if (on || !InstrIsError(status)) {
        m_stateMachine->SetDataInvalid();
    }
    status.KeepWorse(unlock);
    return status;
}

DDrStatus TRcInstr::MvDrv_suspendControl(bool mode)
{
    if (m_master == nullptr) {
        return MORVANE_ERROR_INTERNAL_DEVICENO_INVALID;
    }
    const auto type = mode ? DDrBoard::CloseHibernate : DDrBoard::ClosePlain;
    DDrStatus status = m_master->CloseDevice(type);
    if (InstrIsError(status)) {
        return status;
    }
    for (int32_t i = 0; i < m_nbrSlaves.Get(); ++i) {
        status.KeepWorse(m_slaves[i]->CloseDevice(type));
    }
    return status;
}

DDrStatus TRcInstr::MvDrv_resumeControl()
{
    if (!IsSuspended()) {
        return DDrStatus();
    }
    DDrStatus status = m_master->OpenDevice();
    for (int32_t i = 0; i < m_nbrSlaves.Get(); ++i) {
        status.KeepWorse(m_slaves[i]->OpenDevice());
    }
    // The initialisation writes the setup's rate again on the links it
    // puts on their default reference.
    UserSetup().RenewLinkRates();
    status.KeepWorse(Init_Child(GetOptions(), true));
    // The resumed module holds no acquisition, so none is left locked.
    if (AcqIsLocked()) {
        status.KeepWorse(AcqUnlock());
    }
    m_stateMachine->SetDataInvalid();
    return status;
}

bool TRcInstr::IsSuspended() const
{
    if (m_master == nullptr || !m_master->IsDeviceOpen()) {
        return true;
    }
    for (int32_t i = 0; i < m_nbrSlaves.Get(); ++i) {
        if (!m_slaves[i]->IsDeviceOpen()) {
            return true;
        }
    }
    return false;
}

bool TRcInstr::IsSingleInstrument() const
{
    return m_nbrSlaves.Get() == 0 && !GetOptions().m_zkbus1Test;
}

bool TRcInstr::IsKernelCompatible(bool dmaWanted) const
{
    return m_master != nullptr && m_master->IsKernelCompatible(dmaWanted);
}

HW_Control* TRcInstr::GetHW_Control()
{
    return m_master != nullptr ? m_master->GetHW_Control() : nullptr;
}

DDrBoard* TRcInstr::GetMasterP() const
{
    return m_master;
}

void TRcInstr::SleepAWhile(const DDrSettlingTime& time) const
{
    if (m_master != nullptr) {
        m_master->SleepAWhile(time);
    }
}

const TRcChanDesc* TRcInstr::GetChanDesc(int32_t number) const
{
    const auto entry = m_channelsByNumber.find(number);
    return entry != m_channelsByNumber.end() ? entry->second : nullptr;
}

const TRcChanDesc* TRcInstr::GetChanDesc(const char* name) const
{
    if (name == nullptr) {
        return nullptr;
    }
    const auto entry = m_channelsByName.find(name);
    return entry != m_channelsByName.end() ? entry->second : nullptr;
}

const TRcChanDesc* TRcInstr::GetDigChanDesc(int32_t number) const
{
    return InstrChannelOfKind(GetChanDesc(number), &TRcChanDesc::GetIsDigitizer);
}

const TRcChanDesc* TRcInstr::GetDigChanDesc(const char* name) const
{
    return InstrChannelOfKind(GetChanDesc(name), &TRcChanDesc::GetIsDigitizer);
}

const TRcChanDesc* TRcInstr::GetGenChanDesc(int32_t number) const
{
    return InstrChannelOfKind(GetChanDesc(number), &TRcChanDesc::GetIsGenerator);
}

const TRcChanDesc* TRcInstr::GetGenChanDesc(const char* name) const
{
    return InstrChannelOfKind(GetChanDesc(name), &TRcChanDesc::GetIsGenerator);
}

const TRcChanDesc* TRcInstr::GetTrigChanDesc(int32_t number) const
{
    return InstrChannelOfKind(GetChanDesc(number), &TRcChanDesc::GetIsTrigger);
}

TRcChannelSetup* TRcInstr::GetSetupOfChannel(int32_t number) const
{
    const TRcChanDesc* channel = GetDigChanDesc(number);
    if (channel == nullptr && number < 0) {
        channel = GetTrigChanDesc(number);
    }
    return channel != nullptr ? channel->GetDigSetupUserP() : nullptr;
}

TRcBoard* TRcInstr::GetModule(int32_t module) const
{
    return module >= 0 && module <= m_nbrSlaves.Get() && module < MaxModules ? m_modules[module] : nullptr;
}

int32_t TRcInstr::GetDistanceFromMaster(int32_t module) const
{
    return module >= 0 && module < MaxModules ? m_distanceFromMaster[module] : 0;
}

TRcBoard* TRcInstr::GetModuleNbr(const char* text, const char*& rest, bool& explicitModule) const
{
    explicitModule = false;
    if (text == nullptr) {
        return m_master;
    }
    static constexpr const char* prefixes[] = {"ZKBUS::", "TEMPERATURE", "INTERRUPTSTATUS"};
    for (const char* prefix : prefixes) {
        const size_t length = std::strlen(prefix);
        if (std::strncmp(text, prefix, length) != 0) {
            continue;
        }
        const char* number = text + length;
        if (prefix == prefixes[0]) {
            const char* separator = std::strstr(number, "::");
            if (separator != nullptr) {
                rest = separator + 2;
            }
        }
        explicitModule = true;
        // The number may stand after blanks, as in "TEMPERATURE 1 FPGA0",
        // the only form a module's temperature query takes with a number.
        while (*number == ' ' || *number == '\t') {
            ++number;
        }
        // A negative number names no module: it must not fall back to the
        // master, whose hardware the caller did not ask for.
        const char* digits = *number == '-' ? number + 1 : number;
        if (std::isdigit(static_cast<unsigned char>(*digits)) == 0) {
            return m_master;
        }
        const long module = std::strtol(number, nullptr, 10);
        return module >= 0 && module <= m_nbrSlaves.Get() ? GetModule(static_cast<int32_t>(module)) : nullptr;
    }
    return m_master;
}

// Setups

void TRcInstr::RequestValue(int32_t channel, const char* name, double value)
{
    UTlAttrA* attribute = nullptr;
    GetAttrList().GetAttr(channel, name, MvAttrVisibilityPrivate, attribute);
    if (auto* real = dynamic_cast<UTlAttrDoubleA*>(attribute)) {
        real->Set(value, UTlAttrA::Consistency::SetOnly);
    } else if (auto* integer = dynamic_cast<UTlAttrLongA*>(attribute)) {
        integer->Set(static_cast<int32_t>(value), UTlAttrA::Consistency::SetOnly);
    }
}

void TRcInstr::RequestEnum(int32_t channel, const char* name, int32_t index)
{
    UTlAttrA* attribute = nullptr;
    GetAttrList().GetAttr(channel, name, MvAttrVisibilityPrivate, attribute);
    if (auto* enumerated = dynamic_cast<UTlAttrCoherentEnumDouble*>(attribute)) {
        enumerated->SetEnum(index);
    }
}

void TRcInstr::RequestString(int32_t channel, const char* name, const char* text)
{
    UTlAttrA* attribute = nullptr;
    GetAttrList().GetAttr(channel, name, MvAttrVisibilityPrivate, attribute);
    if (attribute != nullptr) {
        attribute->SetString(text, UTlAttrA::Consistency::SetOnly);
    }
}

TRcInstrSetup& TRcInstr::UserSetup() const
{
    return *GetSetupP(TRcInstr::SetupUser);
}

void TRcInstr::SetUserSetupChanged() const
{
    UserSetup().SetChanged();
}

void TRcInstr::BackAnnotate()
{
    UserSetup().BackAnnotate();
}

void TRcInstr::SaveSetup()
{
    UserSetup().SaveSetup();
}

DDrStatus TRcInstr::Update()
{
    TRcInstrSetup& setup = UserSetup();
    TRcInstrAcq* engine = GetInstrAcqP(setup.GetAcqSetup(), InstrLoaded);
    const bool running = engine != nullptr && engine->GetStateMachine().IsRunning();
    bool generating = false;
    DDrStatus status = GenerationRunning(&generating);
    TRcInstrSetup::ApplyType apply = TRcInstrSetup::ApplyAtStart;
    InstrRaiseTo(status, setup.Update(running, generating, false, apply).GetCode());
    // The logical classes combine their sources by a rule the board
    // configuration's delay case chooses, and that case follows the clock
    // and the rate, which the setup updates after its trigger: made only at
    // loads, the configuration left the former rate's case in force, so a
    // combination asked after a change of rate was not the one the same
    // request gave after the next load. The configuration is made for the
    // setup just updated, and a rule that changed with it is applied now.
    TRcTriggerSetup& trigger = setup.GetTrigSetup();
    if (trigger.HasRuleOfDelayCase()) {
        PrepareBoardConfUser();
        if (trigger.IsRuleOfFormerDelayCase()) {
            trigger.Update();
            PrepareBoardConfUser();
        }
    }
    const TRcAcqSetup& acq = setup.GetAcqSetup();
    const bool clocksCoherent = acq.GetAcqMode(InstrCoherent) == TRcDescBoardA::AcqMezzIOClocks;
    // The setup asks for a load at once only when one of its values changed:
    // a setting whose load the module refused changes nothing when made
    // again, and would answer success over a module that never took it. It
    // is loaded while a load at once is still what the setup takes (the
    // generation runs or the mezzanine gives the clocks); otherwise the next
    // start loads everything.
    if (!generating && !clocksCoherent) {
        m_loadNowRefused = false;
    }
    if (apply == TRcInstrSetup::ApplyNow || m_loadNowRefused) {
        // Counted as refused until it answers: one that an exception (out of
        // memory) cuts short may leave the module on the former values too.
        m_loadNowRefused = true;
        const DDrStatus loaded = LoadSetupNow();
        m_loadNowRefused = InstrIsError(loaded);
        status.KeepWorse(loaded);
    }
    const bool clocksLoaded = acq.GetAcqMode(InstrLoaded) == TRcDescBoardA::AcqMezzIOClocks;
    if (clocksLoaded != clocksCoherent) {
        m_stateMachine->SetClocksUsed(clocksCoherent);
    }
    return status;
}

TRcInstrAcq* TRcInstr::LoadedEngine(const SetupType& type) const
{
    return GetInstrAcqP(GetSetupP(type)->GetAcqSetup(), InstrLoaded);
}

TRcInstrAcq* TRcInstr::CoherentEngine(const SetupType& type) const
{
    return GetInstrAcqP(GetSetupP(type)->GetAcqSetup(), InstrCoherent);
}

// Configuration

DDrStatus TRcInstr::MvDrvD1_configVertical(int32_t channel, double fullScale, double offset, int32_t coupling,
                                           int32_t bandwidth)
{
    TRcChannelSetup* setup = GetSetupOfChannel(channel);
    if (setup == nullptr) {
        return VI_ERROR_PARAMETER2;
    }
    RequestValue(channel, "chFullScale", fullScale);
    RequestValue(channel, "chOffset", -offset);
    setup->SetOldCouplAndImp(coupling);
    RequestEnum(channel, "chBandwidthLimit", bandwidth);
    // The update may load the hardware: its errors count, its warnings do
    // not.
    DDrStatus status;
    const DDrStatus update = Update();
    if (InstrIsError(update)) {
        status = update;
    }
    if (InstrRealsDiffer(DDrChanSetupA::ConvertFullScaleToVolts(setup->GetFullScale(InstrCoherent)),
                         fullScale) ||
        InstrRealsDiffer(-setup->GetOffset(), offset) || setup->GetOldCouplAndImp() != coupling ||
        setup->GetBandWidthLimit() != bandwidth) {
        status.KeepWorse(MORVANE_WARN_SETUP_ADAPTED);
    }
    return status;
}

DDrStatus TRcInstr::MvDrvD1_getVertical(int32_t channel, double* fullScale, double* offset, int32_t* coupling,
                                        int32_t* bandwidth)
{
    const TRcChannelSetup* setup = GetSetupOfChannel(channel);
    if (setup == nullptr) {
        return VI_ERROR_PARAMETER2;
    }
    if (fullScale == nullptr) {
        return VI_ERROR_PARAMETER3;
    }
    if (offset == nullptr) {
        return VI_ERROR_PARAMETER4;
    }
    if (coupling == nullptr) {
        return VI_ERROR_PARAMETER5;
    }
    if (bandwidth == nullptr) {
        return VI_ERROR_PARAMETER6;
    }
    *fullScale = DDrChanSetupA::ConvertFullScaleToVolts(setup->GetFullScale(InstrCoherent));
    *offset = -setup->GetOffset();
    *coupling = setup->GetOldCouplAndImp();
    *bandwidth = setup->GetBandWidthLimit();
    return DDrStatus();
}

DDrStatus TRcInstr::MvDrvD1_configHorizontal(double sampInterval, double delay)
{
    TRcTbSetup* tb = UserSetup().GetTbSetup();
    if (tb == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    tb->SetIntCkSampInterval(sampInterval);
    tb->SetSetupChanged();
    tb->SetDelay(delay);
    DDrStatus status;
    const DDrStatus update = Update();
    if (InstrIsError(update)) {
        status = update;
    }
    if (InstrRealsDiffer(tb->GetIntCkSampInterval(InstrCoherent), sampInterval) ||
        InstrRealsDiffer(tb->GetDelay(InstrCoherent), delay)) {
        status.KeepWorse(MORVANE_WARN_SETUP_ADAPTED);
    }
    return status;
}

DDrStatus TRcInstr::MvDrvD1_getHorizontal(double* sampInterval, double* delay)
{
    const TRcTbSetup* tb = UserSetup().GetTbSetup();
    if (tb == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    *sampInterval = tb->GetIntCkSampInterval(InstrCoherent);
    *delay = tb->GetDelay(InstrCoherent);
    return DDrStatus();
}

DDrStatus TRcInstr::MvDrvD1_configMemoryEx(uint32_t samplesHigh, uint32_t samplesLow, int32_t segments,
                                           int32_t banks, int32_t flags)
{
    constexpr int32_t BanksNotGiven = static_cast<int32_t>(0x80000000u);
    TRcInstrSetup& setup = UserSetup();
    TRcTbSetup* tb = setup.GetTbSetup();
    if (tb == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    const TRcAcqSetup& acq = setup.GetAcqSetup();
    // A usage written by name that still waits (the updates suspended) is
    // replaced as the usage in force is, or the next update would put it in
    // force over the one asked for here.
    const bool internalInForce = tb->GetMemUsage(InstrCoherent) == TRcTbSetup::MemoryInternal;
    const bool internalWaits = tb->GetMemUsage(InstrRequested) == TRcTbSetup::MemoryInternal;
    if (flags == 1) {
        if (!internalInForce || !internalWaits) {
            tb->SetSetupChanged();
            RequestString(0, "memoryUsage", TRcTbSetup::s_memoryUsageNames[TRcTbSetup::MemoryInternal]);
        }
    } else if (flags == 0) {
        if ((internalInForce || internalWaits) &&
            GetBoardConf()->HasExternalMemory(acq.GetAcqMode(InstrCoherent),
                                              acq.GetAcqModeFlags(InstrCoherent))) {
            tb->InitMemUsage(true);
        }
    } else {
        return VI_ERROR_PARAMETER6;
    }
    if (banks != BanksNotGiven) {
        tb->SetMemBanks(banks);
    }
    // The setup counts samples in 31 bits: a larger request asks for the
    // most, not for a negative count that would end at the least. A request
    // with a high word counts 2^32 samples or more, whatever its low word
    // holds: taken alone, the low word asked for 2^32 samples as 0 of them.
    const uint32_t samples = samplesHigh != 0 ? INT32_MAX : std::min<uint32_t>(samplesLow, INT32_MAX);
    RequestValue(0, "samples", samples);
    RequestValue(0, "segments", segments);
    TRcInstrAcq* engine = CoherentEngine(SetupUser);
    tb->UpdateOptimizedForConfigMemory(engine != nullptr && engine->GetStateMachine().IsRunning());
    setup.SetChanged();
    const bool same = static_cast<uint32_t>(tb->GetMemSamples(InstrCoherent)) == samplesLow &&
                      tb->GetMemSegments(InstrCoherent) == segments &&
                      (banks == BanksNotGiven || tb->GetMemBanks(InstrCoherent) == banks) && samplesHigh == 0;
    return same ? DDrStatus() : DDrStatus(MORVANE_WARN_SETUP_ADAPTED);
}

DDrStatus TRcInstr::MvDrvD1_getMemoryEx(uint32_t* samplesHigh, uint32_t* samplesLow, int32_t* segments,
                                        int32_t* banks, int32_t* flags)
{
    const TRcInstrSetup& setup = UserSetup();
    const TRcTbSetup* tb = setup.GetTbSetup();
    if (tb == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    const TRcAcqSetup& acq = setup.GetAcqSetup();
    *samplesHigh = 0;
    *samplesLow = static_cast<uint32_t>(tb->GetMemSamples(InstrCoherent));
    *segments = tb->GetMemSegments(InstrCoherent);
    *banks = tb->GetMemBanks(InstrCoherent);
    *flags = GetBoardConf()->HasExternalMemory(acq.GetAcqMode(InstrCoherent),
                                               acq.GetAcqModeFlags(InstrCoherent)) &&
                     tb->GetMemUsage(InstrCoherent) == TRcTbSetup::MemoryInternal
                 ? 1
                 : 0;
    return DDrStatus();
}

DDrStatus TRcInstr::MvDrvD1_configMode(int32_t mode, int32_t modifier, int32_t flags)
{
    TRcAcqSetup& acq = UserSetup().GetAcqSetup();
    bool running = false;
    bool generating = false;
    DDrStatus status = AcqRunning(SetupUser, false, &running);
    status.KeepWorse(GenerationRunning(&generating));
    if (running || generating) {
        InstrRaiseTo(status, MORVANE_ERROR_INSTRUMENT_RUNNING);
        return status;
    }
    acq.SetAcqMode(mode);
    acq.SetAcqModeModif(modifier);
    acq.SetAcqModeFlags(static_cast<TRcDescBoardA::AcqModeFlag>(flags));
    status.KeepWorse(Update());
    if (acq.GetAcqMode(InstrCoherent) != mode || acq.GetAcqModeModif(InstrCoherent) != modifier ||
        acq.GetAcqModeFlags_OldValues() != flags) {
        InstrRaiseTo(status, MORVANE_WARN_SETUP_ADAPTED);
    }
    return status;
}

DDrStatus TRcInstr::MvDrvD1_getMode(int32_t* mode, int32_t* modifier, int32_t* flags)
{
    const TRcAcqSetup& acq = UserSetup().GetAcqSetup();
    *mode = acq.GetAcqMode(InstrCoherent);
    *modifier = acq.GetAcqModeModif(InstrCoherent);
    *flags = acq.GetAcqModeFlags_OldValues();
    return DDrStatus();
}

DDrStatus TRcInstr::MvDrvD1_configAvgConfig(int32_t, const char*, void*, DDrAvgValueType)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcInstr::MvDrvD1_getAvgConfig(int32_t, const char*, void*, DDrAvgValueType)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcInstr::MvDrvD1_configSetupArray(int32_t, int32_t, int32_t, void*)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcInstr::MvDrvD1_getSetupArray(int32_t, int32_t, int32_t, void*, int32_t*)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcInstr::ConfigTDCmode(int32_t mask)
{
    TRcBoardConfA* conf = GetBoardConf();
    for (int32_t bit = 0; bit < 32; ++bit) {
        const auto flag = static_cast<MvCalControls>(1u << bit);
        const bool wanted = (static_cast<uint32_t>(mask) & (1u << bit)) != 0;
        if (wanted && !conf->HasCalFlag(flag)) {
            conf->AddCalFlag(flag);
        } else if (!wanted && conf->HasCalFlag(flag)) {
            conf->RemoveCalFlag(flag);
        }
    }
    SetUserSetupChanged();
    return DDrStatus();
}

// Acquisition

DDrStatus TRcInstr::MvDrvD1_acquireEx(int32_t mode, int32_t flags, int32_t parameters, int32_t reserved)
{
    return AcquisitionStart(mode, flags, parameters, reserved, false);
}

DDrStatus TRcInstr::AcquisitionStart(int32_t mode, int32_t flags, int32_t parameters, int32_t,
                                     bool internalStart)
{
    constexpr int32_t LockFlag = 1;
    constexpr int32_t CalibrateFlag = 2;
    constexpr int32_t ResetTimeStampsFlag = 4;
    if ((parameters & 7) != 0) {
        return VI_ERROR_PARAMETER4;
    }
    if (GetMutex().IsAPIInUse(0, DDrInstrMutex::HeldTwice)) {
        return MORVANE_ERROR_INSTRUMENT_IN_USE;
    }
    TRcInstrSetup& setup = UserSetup();
    const bool continuous = setup.GetAcqSetup().GetIsContinuous(InstrCoherent);
    bool running = false;
    DDrStatus status = AcqRunning(SetupUser, false, &running);
    if (InstrIsError(status)) {
        return status;
    }
    if (running && !continuous) {
        return MORVANE_ERROR_INSTRUMENT_RUNNING;
    }
    if (!running && !internalStart && AcqIsLocked()) {
        return MORVANE_ERROR_INSTRUMENT_ACQ_LOCKED;
    }
    // A start refused for its mode changes nothing: the automatic
    // calibration would take the module's memory, and with it the data of
    // the acquisition before, and the time stamps would count anew.
    if (mode != 0 && mode != 1 && mode != 2 && mode != 256) {
        return VI_ERROR_PARAMETER2;
    }
    if (mode == 1 && setup.GetAcqSetup().GetAcqMode(InstrCoherent) != TRcDescBoardA::AcqDigitizer) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    if (!running) {
        if ((flags & CalibrateFlag) != 0 && m_fastCalSupported) {
            DDrStatus calibration = status;
            calibration.KeepWorse(MvDrv_calibrate(5, parameters, 0));
            if (calibration.GetCode() == MORVANE_ERROR_NOT_SUPPORTED) {
                calibration = DDrStatus();
            }
            // A warning comes with the calibration done and the setups
            // coded (as without an offset calibration): the start goes on.
            if (InstrIsError(calibration) && calibration.GetCode() != MORVANE_ERROR_CALIBRATION_FAILED) {
                return calibration;
            }
            status = calibration;
        }
    }
    if ((flags & ResetTimeStampsFlag) != 0) {
        status.KeepWorse(m_master->ResetTimeStamps());
        if (m_master->GetBoardDesc().GetDemuxType() == 1) {
            setup.SetChanged();
        }
    }
    const StartType start = continuous ? TRcInstrAcq::StartContinuous : TRcInstrAcq::StartNormal;
    const bool lock = (flags & LockFlag) != 0;
    // A start that fails gives the lock back, as one that an exception (out
    // of memory) cuts short must too: a lock left behind refuses every later
    // start.
    const auto startUnderLock = [&](const auto& startAcquisition) {
        if (lock) {
            const DDrStatus locked = AcqLock();
            status.KeepWorse(locked);
            // A module without a digitizer has no acquisition mode to lock:
            // the start that asks for the lock is refused before it loads
            // and starts anything.
            if (!CanDigitize() && InstrIsError(locked)) {
                return status;
            }
        }
        try {
            startAcquisition();
        } catch (...) {
            if (lock) {
                AcqUnlock();
            }
            throw;
        }
        if (lock && InstrIsError(status)) {
            AcqUnlock();
        }
        return status;
    };
    if (mode == 0 || mode == 2 || mode == 256) {
        bool generating = false;
        status.KeepWorse(GenerationRunning(&generating));
        if (generating && mode != 256) {
            return MORVANE_ERROR_INSTRUMENT_RUNNING;
        }
        return startUnderLock([&] { status.KeepWorse(AcqStart_FromAPI(SetupUser, start)); });
    }
    if (mode == 1) {
        // Only mode 256 starts beside a running generation; this start would
        // load and start the boards under it as mode 0 would.
        bool generating = false;
        status.KeepWorse(GenerationRunning(&generating));
        if (generating) {
            return MORVANE_ERROR_INSTRUMENT_RUNNING;
        }
        return startUnderLock([&] {
            status.KeepWorse(AcqStart_FromAPI(SetupUser, start));
            // A warning (a calibration that only warned, say) comes with the
            // acquisition started: the caller still waits for its arming,
            // and is told the warning beside what the wait answers.
            if (!InstrIsError(status)) {
                status.KeepWorse(WaitUntilArmed());
            }
        });
    }
    return VI_ERROR_PARAMETER2;
}

DDrStatus TRcInstr::WaitUntilArmed()
{
    const TRcTbSetup* tb = UserSetup().GetTbSetup();
    const double delay = tb != nullptr ? tb->GetDelay(InstrCoherent) : 0.0;
    // Microseconds still to wait, counted up to 0.
    double budget = delay >= 0.0 ? -1000000.0 : delay * 1000000.0 - 1000000.0;
    TRcInstrAcq* engine = CoherentEngine(SetupUser);
    DDrStatus status = engine->ReadState();
    while (engine->GetAcqState() == MvAcqStarted && budget < 0.0 && status.GetSeverity() == 0) {
        SleepAWhile(DDrSettlingTime(InstrArmPollMicroseconds));
        budget += InstrArmPollMicroseconds;
        status.KeepWorse(engine->ReadState());
    }
    if (status.GetSeverity() != 0) {
        return status;
    }
    const int32_t state = engine->GetAcqState();
    if (state == MvAcqArmed || m_master->GetIsSimulated()) {
        return status;
    }
    return state == MvAcqStarted ? MORVANE_ERROR_ACQ_TIMEOUT : MORVANE_WARN_UNEXPECTED_TRIGGER;
}

DDrStatus TRcInstr::AcqStart_FromAPI(const SetupType& type, const StartType& start)
{
    // A rate whose write the module refused is the setup's all the same, and
    // only an update writes it again: the digitizer's attribute function
    // runs none after its store, nor does anything before an acquisition.
    // It goes out before the acquisition runs over the link; while the
    // module refuses it, nothing starts.
    const DDrStatus rates = UserSetup().WritePendingLinkRates();
    if (InstrIsError(rates)) {
        return rates;
    }
    TRcInstrSetup* setup = GetSetupP(type);
    TRcInstrAcq* engine = GetInstrAcqP(setup->GetAcqSetup(), InstrCoherent);
    const bool timing = m_readTimer->IsEnabled();
    TRcInstrAcq::AfterStartType afterStart = TRcInstrAcq::AfterStartNothing;
    DDrStatus status = engine->Start(setup, start, 0, 0, timing, &afterStart);
    if (afterStart != TRcInstrAcq::AfterStartNothing) {
        status.KeepWorse(engine->AfterStart(setup, GetSetupP(SetupCalibration), start, afterStart, timing));
    }
    m_wformAddress.Invalidate();
    m_sqnceAddress.Invalidate();
    return status;
}

DDrStatus TRcInstr::AcqStart_FromCal(const StartType& start)
{
    TRcInstrSetup* setup = GetSetupP(SetupCalibration);
    TRcInstrAcq* engine = GetInstrAcqP(setup->GetAcqSetup(), InstrCoherent);
    TRcInstrAcq::AfterStartType afterStart = TRcInstrAcq::AfterStartNothing;
    const DDrStatus status = engine->Start(setup, start, 0, 0, m_readTimer->IsEnabled(), &afterStart);
    m_wformAddress.Invalidate();
    m_sqnceAddress.Invalidate();
    return status;
}

DDrStatus TRcInstr::LoadSetupNow()
{
    return AcqStart_FromAPI(SetupUser, TRcInstrAcq::StartLoadOnly);
}

DDrStatus TRcInstr::AcqRunning(const SetupType& type, bool readHardware, bool* running)
{
    bool answer = false;
    const DDrStatus status =
        LoadedEngine(type)->Running(GetSetupP(type)->GetAcqSetup(), readHardware, &answer);
    if (running != nullptr) {
        *running = answer;
    }
    return status;
}

DDrStatus TRcInstr::AcqDataReady(const SetupType& type, bool* ready)
{
    bool answer = false;
    const DDrStatus status = LoadedEngine(type)->DataReady(GetSetupP(type)->GetAcqSetup(), &answer);
    if (ready != nullptr) {
        *ready = answer;
    }
    return status;
}

DDrStatus TRcInstr::MvDrvD1_acqDone(uint16_t* done)
{
    bool ready = false;
    const DDrStatus status = AcqDataReady(SetupUser, &ready);
    *done = ready ? 1 : 0;
    return status;
}

DDrStatus TRcInstr::MvDrvD1_forceTrigEx(int32_t type, int32_t modifier, int32_t flags)
{
    const TRcInstrSetup& setup = UserSetup();
    const TRcTbSetup* tb = setup.GetTbSetup();
    if (type == 0 && tb != nullptr && tb->GetMemBanks(InstrLoaded) > 1) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    bool running = false;
    DDrStatus status = AcqRunning(SetupUser, false, &running);
    if (!running) {
        return MORVANE_ERROR_INSTRUMENT_STOPPED;
    }
    bool generating = false;
    status.KeepWorse(GenerationRunning(&generating));
    const int32_t mode = setup.GetAcqSetup().GetAcqMode(InstrLoaded);
    if (mode == 2 || mode == 3 || mode == 4 || mode == 7 || generating) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    status.KeepWorse(AcqForceTrigger(SetupUser, type, modifier, flags));
    return status;
}

DDrStatus TRcInstr::AcqForceTrigger(const SetupType& setupType, int32_t type, int32_t modifier, int32_t flags)
{
    if (m_nbrSlaves.Get() > 0 && type == 1) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    return LoadedEngine(setupType)->ForceTrigger(GetSetupP(setupType)->GetAcqSetup(), type, modifier, flags);
}

DDrStatus TRcInstr::AcqStop(const SetupType& type)
{
    bool generating = false;
    DDrStatus status = GenerationRunning(&generating);
    if (generating) {
        InstrRaiseTo(status, MORVANE_ERROR_NOT_SUPPORTED);
        return status;
    }
    status.KeepWorse(LoadedEngine(type)->Stop(*GetSetupP(type)));
    return status;
}

DDrStatus TRcInstr::MvDrvD1_waitForEndOfAcquisition(int32_t timeoutMs)
{
    const TRcInstrSetup& setup = UserSetup();
    TRcInstrAcq* engine = GetInstrAcqP(setup.GetAcqSetup(), InstrLoaded);
    if (!m_stateMachine->IsRunning()) {
        return MORVANE_ERROR_INSTRUMENT_STOPPED;
    }
    return engine->WaitForEnd(&GetMutex(), setup.GetAcqSetup(),
                              std::clamp(timeoutMs, 0, InstrMaxWaitForEndMs));
}

DDrStatus TRcInstr::WaitForProcInterrupt(int32_t timeout)
{
    return GetMutex().DuringInterruptWait([&] { return m_master->WaitForProcInterrupt(timeout); });
}

DDrStatus TRcInstr::AcqLock()
{
    return CoherentEngine(SetupUser)->AcqLock();
}

DDrStatus TRcInstr::AcqUnlock()
{
    return CoherentEngine(SetupUser)->AcqUnlock();
}

bool TRcInstr::AcqIsLocked()
{
    return CoherentEngine(SetupUser)->AcqIsLocked();
}

DDrStatus TRcInstr::GetAcqState(int32_t* state)
{
    const DDrStatus status = LoadedEngine(SetupUser)->ReadState();
    *state = m_stateMachine->GetState();
    return status;
}

DDrStatus TRcInstr::MvDrv_getState(int32_t* state, uint16_t* locked, int32_t*)
{
    const int32_t mode = UserSetup().GetAcqSetup().GetAcqMode(InstrLoaded);
    if (mode != TRcDescBoardA::AcqDigitizer && mode != TRcDescBoardA::AcqQW1066) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    const DDrStatus status = GetAcqState(state);
    *locked = AcqIsLocked() ? 1 : 0;
    return status;
}

DDrStatus TRcInstr::Reset()
{
    TRcInstrSetup& setup = UserSetup();
    const DDrStatus status = LoadedEngine(SetupUser)->Reset(setup);
    setup.SetChanged();
    return status;
}

DDrStatus TRcInstr::MvDrv_resetMemory()
{
    if (AcqIsLocked()) {
        return MORVANE_ERROR_INSTRUMENT_ACQ_LOCKED;
    }
    if (m_stateMachine->IsRunning()) {
        return MORVANE_ERROR_INSTRUMENT_RUNNING;
    }
    TRcInstrSetup& setup = UserSetup();
    DDrStatus status = m_master->ResetMemory(setup);
    for (int32_t i = 0; i < m_nbrSlaves.Get(); ++i) {
        status.KeepWorse(m_slaves[i]->ResetMemory(setup));
    }
    setup.SetChanged();
    return status;
}

DDrStatus TRcInstr::FreeBank(int32_t)
{
    const TRcTbSetup* tb = UserSetup().GetTbSetup();
    if (tb == nullptr || tb->GetMemBanks(InstrLoaded) <= 1) {
        return MORVANE_ERROR_SETUP_NOT_AVAILABLE;
    }
    if (AcqIsLocked()) {
        return MORVANE_ERROR_INSTRUMENT_ACQ_LOCKED;
    }
    if (!m_stateMachine->IsRunning()) {
        return MORVANE_ERROR_INSTRUMENT_STOPPED;
    }
    bool ready = false;
    DDrStatus status = AcqDataReady(SetupUser, &ready);
    if (ready) {
        status.KeepWorse(AcqStart_FromAPI(SetupUser, TRcInstrAcq::StartFreeBank));
    } else {
        InstrRaiseTo(status, MORVANE_ERROR_NO_DATA);
    }
    return status;
}

int32_t TRcInstr::GetNbrAcquiredSegments()
{
    const TRcChanDesc* channel = GetChanDesc(1);
    TRcInstrSetup& setup = UserSetup();
    TRcBoardRead* reader = m_master->GetBoardReadP(&setup.GetAcqSetup());
    if (channel == nullptr || reader == nullptr) {
        return 0;
    }
    int32_t count = 0;
    if (InstrIsError(reader->GetNbrAcquiredSegments(setup, *m_stateMachine, *channel, &count))) {
        return 0;
    }
    return count;
}

int32_t TRcInstr::ReadTDCValue(int32_t segment)
{
    return m_stateMachine->IsRunning() ? 0 : m_master->ReadTDCValue(segment);
}

int32_t TRcInstr::ReadSparSvValue(int32_t segment)
{
    return m_stateMachine->IsRunning() ? 0 : m_master->ReadSparSvValue(segment);
}

bool TRcInstr::GetCurrentAcquisitionStatus(int32_t module)
{
    TRcBoard* board = GetModule(module);
    bool running = false;
    if (board != nullptr) {
        board->AcqRunning(&running);
    }
    return running;
}

// The offset corrects the trigger delay, so it lies within the delays the
// timebase can take, of either sign; beyond them every position of the
// record would be moved off it.
DDrStatus TRcInstr::RestoreRegisters(double delayOffset, double delayScale)
{
    const TRcTbSetup* tb = UserSetup().GetTbSetup();
    const double delayRange = tb != nullptr ? std::max(-tb->MinPossibleDelay(), tb->MaxPossibleDelay()) : 0.0;
    if (!std::isfinite(delayOffset) || (tb != nullptr && std::fabs(delayOffset) > delayRange)) {
        return VI_ERROR_PARAMETER2;
    }
    if (!std::isfinite(delayScale)) {
        return VI_ERROR_PARAMETER3;
    }
    const TRcBoardDelay delay(delayOffset, delayScale);
    const DDrStatus status = CoherentEngine(SetupUser)->RestoreRegisters(&UserSetup(), delay);
    // The restore loads the setup as it stands now, with other delays and
    // perhaps more segments, and the memory stays readable: descriptors kept
    // from before would be read for segments they never held.
    m_wformAddress.Invalidate();
    m_sqnceAddress.Invalidate();
    return status;
}

// Readout

TRcInstrAcq* TRcInstr::GetInstrAcqPForReadout(const TRcInstrSetup* setup, const MvReadParameters*) const
{
    return GetInstrAcqP(setup->GetAcqSetup(), InstrLoaded);
}

// A frequency-counter acquisition leaves no samples in the memory to read.
TRcInstrRead* TRcInstr::GetInstrReadP(const TRcInstrSetup& setup, const TRcChanDesc&,
                                      const MvReadDataMode&) const
{
    return setup.GetAcqSetup().GetAcqMode(InstrLoaded) == TRcDescBoardA::AcqFreqCounter ? nullptr
                                                                                        : m_readerStd.get();
}

DDrStatus TRcInstr::MvDrvD1_readData(int32_t channel, MvReadParameters* parameters, void* data,
                                     MvDataDescriptor* descriptor, void* segDescs)
{
    const TRcChanDesc* chanDesc = GetDigChanDesc(channel);
    if (chanDesc == nullptr) {
        return VI_ERROR_PARAMETER2;
    }
    if (parameters == nullptr) {
        return VI_ERROR_PARAMETER3;
    }
    const DDrStatus status(ReadData(SetupUser, *chanDesc, parameters, data, descriptor, segDescs));
    if (descriptor != nullptr && InstrGoesOn(status) &&
        static_cast<uint32_t>(descriptor->indexFirstPoint) > 31 && parameters->readMode != ReadModeSeqRawW) {
        descriptor->indexFirstPoint = 0;
    }
    return status;
}

int32_t TRcInstr::ReadData(const SetupType& type, const TRcChanDesc& channel,
                           const MvReadParameters* parameters, void* data, MvDataDescriptor* descriptor,
                           void* segDescs)
{
    TRcReadDataTimer& timer = *m_readTimer;
    timer.StartOverall();
    timer.StartReadStatus();
    TRcInstrSetup* setup = GetSetupP(type);
    TRcInstrAcq* engine = GetInstrAcqPForReadout(setup, parameters);
    const TRcAcqSetup& acq = setup->GetAcqSetup();
    bool ready = false;
    DDrStatus status = engine->DataReady(acq, &ready);
    TRcInstrRead* reader = GetInstrReadP(*setup, channel, parameters->readMode);
    if (reader == nullptr) {
        timer.ExitReadData(MORVANE_ERROR_NOT_SUPPORTED);
        timer.StopOverall();
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    if (InstrIsError(status)) {
        timer.ExitReadData(status);
        timer.StopOverall();
        return status.GetCode();
    }
    bool generating = false;
    status.KeepWorse(GenerationRunning(&generating));
    if (!ready || generating || m_stateMachine->GetDataValid() == TRcInstrStateMachine::DataInvalid) {
        timer.ExitReadData(-1);
        timer.StopOverall();
        if (ready && !generating) {
            return MORVANE_ERROR_NO_DATA;
        }
        return acq.GetIsContinuous(InstrLoaded) ? MORVANE_ERROR_NO_DATA : MORVANE_ERROR_INSTRUMENT_RUNNING;
    }
    TRcBoard* board = channel.GetBoardP();
    TRcReadParams params;
    params.setup = setup;
    params.stateMachine = m_stateMachine.get();
    params.channelReader = board->GetBoardReadP(&acq);
    params.masterReader = m_master->GetBoardReadP(&acq);
    params.boardDesc = &board->GetBoardDesc();
    params.chanDesc = &channel;
    params.wformAddress = &m_wformAddress;
    params.sqnceAddress = &m_sqnceAddress;
    params.request = *parameters;
    params.dataArray = data;
    params.dataDesc = descriptor;
    params.segDescArray = segDescs;
    if (params.channelReader == nullptr || params.masterReader == nullptr) {
        timer.ExitReadData(MORVANE_ERROR_NOT_SUPPORTED);
        timer.StopOverall();
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    if (params.channelReader->UsesChanConf()) {
        params.chanConf =
            GetBoardConf()->GetChanConf(setup->GetLUVSetup().GetLoaded(), *setup->GetTbSetup(), channel);
    }
    status.KeepWorse(reader->ReadData(params, timer));
    // Readers that empty the module's FIFOs once per acquisition serve the
    // later reads from their buffers: a refused request emptied nothing.
    if (!params.refusedBeforeTransfer) {
        m_stateMachine->Read();
    }
    timer.StopOverall();
    return status.GetCode();
}

int32_t TRcInstr::ReadCal(const TRcChanDesc& channel, MvReadType type, void* buffer, uint32_t size)
{
    const TRcTbSetup* tb = GetSetupP(SetupCalibration)->GetTbSetup();
    MvReadParameters parameters{};
    parameters.dataType = type;
    parameters.readMode = ReadModeStdW;
    parameters.nbrSegments = 1;
    parameters.nbrSamplesPerSeg = tb != nullptr ? tb->GetMemSamples(InstrCoherent) : 0;
    parameters.dataArraySize = static_cast<int32_t>(std::min<uint32_t>(size, INT32_MAX));
    parameters.segDescArraySize = sizeof(MvSegmentDescriptor);
    MvSegmentDescriptor segment{};
    MvDataDescriptor descriptor{};
    const int32_t status = ReadData(SetupCalibration, channel, &parameters, buffer, &descriptor, &segment);
    // The calibration services take the samples from element 32 on, whatever
    // lead the board's transfer left before them.
    const int64_t bytesPerSample = TRcBoardRead::GetBytesPerSample(type);
    const int64_t from = int64_t{descriptor.indexFirstPoint} * bytesPerSample;
    const int64_t to = int64_t{CalSkippedSamples} * bytesPerSample;
    const int64_t bytes = int64_t{descriptor.nbrReturnedSamples} * bytesPerSample;
    if (buffer != nullptr && from >= 0 && bytes > 0 && to + bytes <= int64_t{size} &&
        from + bytes <= int64_t{size})
        std::memmove(static_cast<int8_t*>(buffer) + to, static_cast<int8_t*>(buffer) + from,
                     static_cast<size_t>(bytes));
    return status;
}

DDrStatus TRcInstr::ReadDataCalChar(const TRcChanDesc& channel, int8_t* buffer, uint32_t size)
{
    return ReadCal(channel, ReadInt8, buffer, size);
}

DDrStatus TRcInstr::ReadDataCalShort(const TRcChanDesc& channel, int16_t* buffer, uint32_t size)
{
    return ReadCal(channel, ReadInt16, buffer, size);
}

DDrStatus TRcInstr::ReadDataCalLong(const TRcChanDesc& channel, int32_t* buffer, uint32_t size)
{
    return ReadCal(channel, ReadInt32, buffer, size);
}

DDrStatus TRcInstr::ReadDataFrqDet(const TRcChanDesc& channel, const MvReadParameters* parameters, void* data,
                                   MvDataDescriptor* descriptor, void* segDescs)
{
    return ReadData(SetupFCounter, channel, parameters, data, descriptor, segDescs);
}

DDrStatus TRcInstr::ReadSequence(const TRcChanDesc& channel, uint32_t firstSegment, uint32_t nbrSegments,
                                 int32_t firstSample, int32_t samplesPerSegment, int32_t segmentStride,
                                 MvReadType readType, int32_t arraySize, void* data, double* horPos,
                                 double* sampInterval, double* gain, double* offset, int32_t* timeStampsLo,
                                 int32_t* timeStampsHi)
{
    bool ready = false;
    AcqDataReady(SetupUser, &ready);
    if (!ready) {
        return MORVANE_ERROR_INSTRUMENT_RUNNING;
    }
    // A resumed control or a reset leaves the memory ready but no longer
    // valid, as the readout road finds it too.
    if (m_stateMachine->GetDataValid() == TRcInstrStateMachine::DataInvalid) {
        return MORVANE_ERROR_NO_DATA;
    }
    TRcInstrSetup& setup = UserSetup();
    const TRcAcqSetup& acq = setup.GetAcqSetup();
    const TRcChanConf conf =
        GetBoardConf()->GetChanConf(setup.GetLUVSetup().GetLoaded(), *setup.GetTbSetup(), channel);
    TRcBoardRead* masterReader = m_master->GetBoardReadP(&acq);
    TRcBoardRead* channelReader = channel.GetBoardP()->GetBoardReadP(&acq);
    TRcInstrRead* reader = GetInstrReadP(setup, channel, ReadModeSeqW);
    if (reader == nullptr || masterReader == nullptr || channelReader == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    DDrStatus status = masterReader->ReadDescSeq(setup, *m_stateMachine, 0, m_sqnceAddress);
    if (InstrIsError(status) ||
        m_sqnceAddress.GetCapacity() < static_cast<int64_t>(firstSegment) + nbrSegments) {
        return InstrIsError(status) ? status : DDrStatus(MORVANE_ERROR_NBR_SEG);
    }
    status.KeepWorse(reader->ReadSequence(setup, channelReader, channel, conf, firstSegment, nbrSegments,
                                          firstSample, samplesPerSegment, segmentStride, readType, arraySize,
                                          data, horPos, sampInterval, gain, offset, timeStampsLo,
                                          timeStampsHi, m_sqnceAddress, *m_readTimer, *m_stateMachine));
    return status;
}

DDrStatus TRcInstr::ReadWform()
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

// Calibration

bool TRcInstr::IsCalibrateCancel(const DDrStatus& status)
{
    return GetCalProgress().IsCalibrateCancel() || status.GetCode() == MORVANE_ERROR_ACQ_TIMEOUT;
}

DDrStatus TRcInstr::MvDrv_calibrate(int32_t type, int32_t channel, int32_t flags)
{
    if (GetMutex().IsAPIInUse(0, DDrInstrMutex::HeldTwice)) {
        return MORVANE_ERROR_INSTRUMENT_IN_USE;
    }
    if (AcqIsLocked()) {
        return MORVANE_ERROR_INSTRUMENT_ACQ_LOCKED;
    }
    DDrStatus status = LoadedEngine(SetupUser)->ReadState();
    const int32_t state = m_stateMachine->GetState();
    bool running = false;
    status.KeepWorse(AcqRunning(SetupUser, false, &running));
    if ((state != MvAcqStopped && state != MvAcqDone && state != MvAcqIdle) || running) {
        return MORVANE_ERROR_INSTRUMENT_RUNNING;
    }
    // A negative type names no calibration; the boards would take it for a
    // full one.
    if (type < 0 || type > 9) {
        return VI_ERROR_PARAMETER2;
    }
    const TRcChanDesc* chanDesc = nullptr;
    if (type >= 3 && channel != 0) {
        chanDesc = GetDigChanDesc(channel);
        if (chanDesc == nullptr) {
            return VI_ERROR_PARAMETER3;
        }
    } else {
        channel = 0;
    }
    const TRcCalFlags calFlags(type, channel, flags, chanDesc);
    const std::string logName = DDrCalLogName(m_master->GetDesc().GetSerial());
    // Set once nothing before the passes can throw: only their end, however
    // it comes, gives the user's rate back.
    const double rate = m_simTrigRate.Get();
    m_simTrigRate.Set(InstrCalibrationSimTrigRate, UTlAttrA::Consistency::SetOnly);
    GetCalProgress().Start();
    int32_t pass = 1;
    // Whether the boards' work was cut short: a cancel that comes once they
    // all ended leaves their values whole, and the closing may keep them.
    bool interrupted = false;
    // Whether a board calibrated: one that did not holds the values it held.
    bool calibrated = false;
    // The controls the user gave (configTDCmode), which the calibration's
    // steps add to and take away again as they end.
    const uint32_t controls = GetBoardConf() != nullptr ? InstrCalControlsOf(*GetBoardConf()) : 0;
    try {
        do {
            if (IsCalibrateCancel(status)) {
                // Before the first pass no board calibrated.
                interrupted = interrupted || pass == 1;
                break;
            }
            status.KeepWorse(CalibratePass(calFlags, chanDesc, logName, pass, interrupted, calibrated));
            ++pass;
        } while ((flags & DDrCalFlags::CalUntilFail) != 0 && status.GetSeverity() == 0);
    } catch (...) {
        // An exception (out of memory) that ends a pass part-way leaves the
        // boards in the calibration's settings, perhaps acquiring: the next
        // start must load the user's setup again, on the user's trigger rate.
        TRcInstrSetup* calibration = GetSetupP(SetupCalibration);
        TRcInstrAcq* engine = GetInstrAcqP(calibration->GetAcqSetup(), InstrLoaded);
        if (engine != nullptr && engine->GetStateMachine().IsRunning()) {
            engine->Stop(*calibration);
        }
        // A board's calibration ends by taking the board configuration out
        // of its calibration mode; left in it, every later acquisition would
        // be prepared without the user's decimation and interleave.
        if (TRcBoardConfA* conf = GetBoardConf(); conf != nullptr) {
            conf->SetIsCalibrationConfig(false, TRcBoardConfA::InterleaveOneAdc);
            // Nor may a step's controls (its own clock settings, the
            // calibration signal on the inputs) outlive it.
            InstrRestoreCalControls(*conf, controls);
        }
        m_stateMachine->SetDataInvalid();
        UserSetup().SetChanged();
        // The boards' work was cut short as by a cancel: what they hold
        // mixes this calibration's steps with the former ones, and the
        // closing must not write it over the calibration file.
        SetCalInterrupted(true);
        // The progress reads -1 again: no calibration runs any more.
        GetCalProgress().Hide();
        GetCalProgress().End();
        m_simTrigRate.Set(rate, UTlAttrA::Consistency::SetOnly);
        throw;
    }
    // A calibration in which no board calibrated gives the instrument no
    // values of its own: an earlier cut short calibration, or a file the
    // load could not read, still keeps the closing from saving.
    if (interrupted || status.GetCode() == MORVANE_ERROR_ACQ_TIMEOUT) {
        SetCalInterrupted(true);
    } else if (calibrated) {
        SetCalInterrupted(false);
    }
    GetCalProgress().End();
    m_simTrigRate.Set(rate, UTlAttrA::Consistency::SetOnly);
    if (status.GetCode() == MORVANE_ERROR_ACQ_TIMEOUT) {
        Reset();
    }
    TRcInstrSetup::ApplyType apply = TRcInstrSetup::ApplyAtStart;
    InstrRaiseTo(status, UserSetup().Update(false, false, false, apply).GetCode());
    return status;
}

DDrStatus TRcInstr::CalibratePass(const TRcCalFlags& flags, const TRcChanDesc* channel,
                                  const std::string& logName, int32_t pass, bool& interrupted,
                                  bool& calibrated)
{
    const bool logged = (flags.GetFlags() & DDrCalFlags::LogFileEnabled) != 0;
    // One device for a channel's calibration, else one per module; a second
    // family of work for the generators.
    GetCalProgress().InitDevice(channel != nullptr ? 1u : static_cast<uint32_t>(GetNbrOfModules()));
    GetCalProgress().InitFamily(CanGenerate() ? 2u : 1u);
    UTlLogFile& log = GetCalLogFile();
    log.Clear();
    log.SetIsForSave(logged);
    UTlTimer timer;
    timer.Start();
    DDrStatus status;
    if (logged) {
        status.KeepWorse(log.Append(MakeCalLogHeader(logName.c_str(), flags).c_str()));
    }
    TRcInstrSetup* calibration = GetSetupP(SetupCalibration);
    TRcInstrSetup& user = UserSetup();
    calibration->SetInSameState(&user);
    const std::vector<InstrSimulatedInput> inputs = InstrSimulatedInputsOf(
        m_master, m_slaves.data(), std::clamp<int32_t>(m_nbrSlaves.Get(), 0, MaxModules));
    bool restart = true;
    status.KeepWorse(CalibrateBoards(flags, GetOptions(), GetCalProgress(), channel, restart, interrupted));
    calibrated = calibrated || restart;
    if (!restart) {
        InstrRestoreSimulatedInputs(inputs);
    } else {
        TRcInstrAcq* engine = GetInstrAcqP(calibration->GetAcqSetup(), InstrLoaded);
        if (engine->GetStateMachine().IsRunning()) {
            engine->Stop(*calibration);
            InstrRaiseTo(status, MORVANE_ERROR_ACQ_TIMEOUT);
        }
        DDrStatus reload;
        if (!GetCalProgress().IsCalibrateCancel()) {
            reload = AcqStart_FromAPI(SetupUser, TRcInstrAcq::StartLoadOnly);
        }
        m_stateMachine->SetDataInvalid();
        user.SetChanged();
        // Simulated modules cannot be calibrated: end-to-end runs rely on a
        // simulated master reporting success. The reload of the user's setup
        // is no part of that verdict: merged first, a load the module refused
        // would go under the verdict's higher code and be answered as success.
        const bool simulated = m_master->GetIsSimulated();
        const auto uncalibrated = [simulated](const DDrStatus& answer) {
            return simulated && (answer.GetCode() == MORVANE_ERROR_CALIBRATION_FAILED ||
                                 answer.GetCode() == MORVANE_WARN_NOT_CALIBRATED);
        };
        if (uncalibrated(status)) {
            status = DDrStatus();
        }
        status.KeepWorse(reload);
        if (uncalibrated(status)) {
            status = DDrStatus();
        }
    }
    timer.Stop();
    if (logged) {
        log.Append("\n");
        status.KeepWorse(AddFooterAndSave(logName.c_str(), status, pass, timer));
    }
    return status;
}

// The automatic calibration runs without showing its progress.
DDrStatus TRcInstr::CalibrateBoards(const TRcCalFlags& flags, const DDrInstrOptions& options,
                                    DDrCalProgress& progress, const TRcChanDesc* channel, bool& restart,
                                    bool& interrupted)
{
    if (flags.GetType() != InstrCalTypeAuto) {
        progress.Show();
    }
    TRcBoardConfA* conf = GetBoardConf();
    DDrStatus status;
    if (channel != nullptr) {
        status = channel->GetBoardP()->Calibrate(flags, options, conf, restart);
    } else {
        // Each board answers for itself whether it calibrated, and so left
        // the calibration's settings behind: one board that did is enough
        // for the instrument to load the user setup again, though a board
        // after it (an automatic calibration it found not due) did nothing.
        const bool given = restart;
        bool any = false;
        const auto calibrate = [&](TRcBoard& board) {
            bool changed = given;
            status.KeepWorse(board.Calibrate(flags, options, conf, changed));
            any = any || changed;
        };
        calibrate(*m_master);
        for (int32_t i = 0; i < m_nbrSlaves.Get(); ++i) {
            if (IsCalibrateCancel(status)) {
                // A slave left out must not pass for calibrated: the cancel
                // shows unless an error already ended the master.
                if (!InstrIsError(status)) {
                    status.KeepWorse(DDrStatus(MORVANE_ERROR_OPERATION_CANCELLED));
                }
                break;
            }
            calibrate(*m_slaves[i]);
        }
        restart = any;
    }
    // Taken as the last board ends: a cancel that comes later, while the
    // display goes away, cuts no board short.
    interrupted = IsCalibrateCancel(status);
    progress.Hide();
    return status;
}

// A generator that does not digitize has no board configuration, and a
// module whose timebase type has no timebase setup nothing to make one for:
// their channels have the configuration of no digitizer path.
TRcChanConf TRcInstr::GetChanConfUser(const TRcChanDesc& channel) const
{
    const TRcInstrSetup& setup = UserSetup();
    TRcBoardConfA* conf = GetBoardConf();
    if (conf == nullptr || setup.GetTbSetup() == nullptr) {
        return TRcChanConf();
    }
    conf->PrepareBoardConf(setup.GetLUVSetup(), *setup.GetTbSetup(), setup.GetTrigSetup(),
                           setup.GetAcqSetup());
    return conf->GetChanConf(setup.GetLUVSetup(), *setup.GetTbSetup(), channel);
}

DDrStatus TRcInstr::MvDrv_calRequired(int32_t channel, uint16_t* required) const
{
    const int32_t threshold = m_calTimestampDeltaThreshold.Get();
    if (channel != 0) {
        const TRcChanDesc* chanDesc = GetChanDesc(channel);
        if (chanDesc == nullptr) {
            return VI_ERROR_PARAMETER2;
        }
        return chanDesc->GetBoardP()->CalRequired(GetChanConfUser(*chanDesc), required, threshold);
    }
    DDrStatus status;
    uint16_t any = 0;
    for (int32_t number = 1; number <= m_channelCount && !InstrIsError(status); ++number) {
        const TRcChanDesc* chanDesc = GetChanDesc(number);
        if (chanDesc == nullptr) {
            continue;
        }
        uint16_t one = 0;
        status.KeepWorse(chanDesc->GetBoardP()->CalRequired(GetChanConfUser(*chanDesc), &one, threshold));
        any = one == 1 ? 1 : any;
    }
    *required = any;
    return status;
}

DDrStatus TRcInstr::GetCalFilename(const char* text, int32_t flags, std::string& name) const
{
    char base[InstrCalFileNameBytes];
    if (IsSingleInstrument()) {
        std::snprintf(base, sizeof base, "sn%d_calVal.bin", m_master->GetSerialNbr());
    } else {
        std::snprintf(base, sizeof base, "sn%d_x%d_calVal.bin", m_master->GetSerialNbr(), GetNbrOfModules());
    }
    const bool empty = text == nullptr || *text == '\0';
    switch (flags & 3) {
    case 0:
        if (!empty) {
            return VI_ERROR_PARAMETER2;
        }
        name = base;
        return DDrStatus();
    case 1:
        if (text == nullptr) {
            return VI_ERROR_PARAMETER2;
        }
        // An empty folder is the current one, where the base name alone
        // puts the file: joined to it, the name would be in the root folder.
        name = empty ? std::string(base) : std::string(text) + "/" + base;
        return DDrStatus();
    case 2:
        if (empty) {
            return VI_ERROR_PARAMETER2;
        }
        name = text;
        return DDrStatus();
    default:
        return VI_ERROR_PARAMETER3;
    }
}

DDrStatus TRcInstr::MvDrv_calSave(const char* text, int32_t flags) const
{
    return OnCalFile(text, flags, [this, flags](const std::string& name) { return CalSaveTo(name, flags); });
}

DDrStatus TRcInstr::OnCalFile(const char* text, int32_t flags,
                              const std::function<DDrStatus(const std::string&)>& operation) const
{
    if (flags < 0 || flags >= InstrCalFileFlagLimit) {
        return VI_ERROR_PARAMETER3;
    }
    std::string name;
    DDrStatus status = GetCalFilename(text, flags, name);
    if (InstrIsError(status)) {
        return status;
    }
    try {
        return operation(name);
    } catch (const Z_Exception& exception) {
        InstrRaiseTo(status, static_cast<int32_t>(exception.ErrorCode()));
        return status;
    }
}

DDrStatus TRcInstr::CalSaveTo(const std::string& fileName, int32_t flags) const
{
    TRcCalBinFileBufferOut records;
    for (int32_t module = 0; module < GetNbrOfModules(); ++module) {
        const DDrStatus status = m_modules[module]->CalSaveToBuffer(records);
        if (InstrIsError(status)) {
            return status;
        }
    }
    Z_Property header("CAL_HDR");
    header.AddProperty("driverVersion", (flags & InstrCalFileFlagOldVersion) != 0
                                            ? Z_String(InstrCalFileOldVersion)
                                            : Z_String(GetVersionUserDriver().c_str()));
    header.AddProperty("masterSerial", (flags & InstrCalFileFlagSerialMark) != 0 ? InstrCalFileSerialMark
                                                                                 : m_master->GetSerialNbr());
    header.AddProperty("name", Z_String(m_master->GetName().c_str()));
    Z_Property* serials = header.AddProperty("serial");
    for (int32_t module = 0; module < GetNbrOfModules(); ++module) {
        serials->AddProperty(Z_String(("module" + std::to_string(module)).c_str()),
                             m_modules[module]->GetSerialNbr());
    }
    TRcCalBinFileBufferOut file;
    file.PutHeader(header);
    const UTlCrc crc;
    file.PutLong(static_cast<int32_t>(
        crc.Calculate(reinterpret_cast<const signed char*>(records.GetBuffer()), records.GetLength())));
    file.PutCharArray(reinterpret_cast<const char*>(records.GetBuffer()), records.GetLength());
    // Written to a temporary file beside the target, every write checked,
    // then renamed over it: a failed save leaves the former file whole.
    return file.Save(fileName);
}

DDrStatus TRcInstr::MvDrv_calLoad(const char* text, int32_t flags) const
{
    return OnCalFile(text, flags, [this](const std::string& name) { return CalLoadFrom(name); });
}

DDrStatus TRcInstr::CalLoadFrom(const std::string& fileName) const
{
    TRcCalBinFileBufferIn file;
    DDrStatus status = file.Open(fileName);
    if (InstrIsError(status)) {
        return status;
    }
    if (m_master->GetIsSimulated() && file.GetName() != m_master->GetName()) {
        return MORVANE_ERROR_FILE_NOT_FOUND;
    }
    if (file.GetMasterSerial() != m_master->GetSerialNbr()) {
        return MORVANE_ERROR_CAL_FILE_SERIAL;
    }
    // Swapped slaves would take each other's values: every module's serial
    // must be where it was saved. The "serial" entry's value is its first
    // module.
    std::vector<const Z_Property*> listed;
    for (const Z_Property* entry = file.GetHeader()->FindMeta("serial"); entry != nullptr;
         entry = entry->Next()) {
        listed.push_back(entry);
    }
    if (static_cast<int32_t>(listed.size()) != GetNbrOfModules()) {
        return MORVANE_ERROR_CAL_FILE_SERIAL;
    }
    for (int32_t module = 0; module < GetNbrOfModules(); ++module) {
        const Z_Property& entry = *listed[static_cast<size_t>(module)];
        const int32_t* serial = entry.IntegerValue();
        const std::string expected = "module" + std::to_string(module);
        if (std::string(entry.Name().Data(), entry.Name().Length()) != expected || serial == nullptr ||
            *serial != m_modules[module]->GetSerialNbr()) {
            return MORVANE_ERROR_CAL_FILE_SERIAL;
        }
    }
    const std::vector<std::string> current = UTlFunc::GetVector(GetVersionUserDriver(), ",");
    const std::vector<std::string> saved = UTlFunc::GetVector(file.GetDriverVersion(), ",");
    if (current.size() < 2 || saved.size() < 2 || current[0] != saved[0] || current[1] != saved[1]) {
        return MORVANE_ERROR_CAL_FILE_VERSION;
    }
    // A file that does not load whole changes nothing: every module's
    // values are kept first and put back when any module fails.
    TRcCalKeptValues kept;
    for (int32_t module = 0; module < GetNbrOfModules(); ++module) {
        TRcBoard* board = m_modules[module];
        const DDrStatus keep = kept.Keep(
            module, [board](TRcCalBinFileBufferOut& buffer) { return board->CalSaveToBuffer(buffer); });
        if (InstrIsError(keep)) {
            return keep;
        }
    }
    const auto putBack = [&] {
        DDrStatus putting;
        for (int32_t module = 0; module < GetNbrOfModules(); ++module) {
            TRcBoard* board = m_modules[module];
            putting.KeepWorse(kept.PutBack(
                module, [board](TRcCalBinFileBufferIn& buffer) { return board->CalLoadFromBuffer(buffer); }));
        }
        return putting;
    };
    // A load that an exception (out of memory) cuts short must not leave
    // the values it took up to there in force: they are put back as well.
    try {
        for (int32_t module = 0; module < GetNbrOfModules(); ++module) {
            status.KeepWorse(m_modules[module]->CalLoadFromBuffer(file));
        }
    } catch (...) {
        SetUserSetupChanged();
        putBack();
        throw;
    }
    if (InstrIsError(status)) {
        status.KeepWorse(putBack());
    }
    SetUserSetupChanged();
    return status;
}

DDrStatus TRcInstr::TestCalCurve(const TRcChanDesc& channel, int32_t kind, int32_t value3, double value4,
                                 int32_t value5, int32_t value6, int32_t combination1, int32_t combination2,
                                 int32_t index, double interval, int32_t value11, int32_t value12,
                                 int32_t count, double start, double end, double* x, double* y)
{
    return InstrMarkingChanged(UserSetup(), [&] {
        GetSetupP(SetupCalibration)->SetInSameState(&UserSetup());
        return channel.GetBoardP()->TestCalCurve(channel, kind, value3, value4, value5, value6, combination1,
                                                 combination2, index, interval, value11, value12, count,
                                                 start, end, x, y);
    });
}

DDrStatus TRcInstr::TestCalParam(const TRcChanDesc& channel, int32_t selector, MvFixedFS fullScale,
                                 double value4, MvBandWidthLimit bandwidth, int32_t value6,
                                 int32_t combination1, int32_t combination2, int32_t adc, double interval,
                                 int32_t value11, int32_t value12, int32_t* out, double* outValue)
{
    return InstrMarkingChanged(UserSetup(), [&] {
        GetSetupP(SetupCalibration)->SetInSameState(&UserSetup());
        DDrStatus status;
        status.KeepWorse(channel.GetBoardP()->TestCalParam(channel, selector, fullScale, value4, bandwidth,
                                                           value6, combination1, combination2, adc, interval,
                                                           value11, value12, out, outValue));
        return status;
    });
}

// Information and service access

DDrStatus TRcInstr::MvDrv_getInstrumentInfo(const char* query, void* result)
{
    if (query == nullptr || result == nullptr) {
        return query == nullptr ? VI_ERROR_PARAMETER2 : VI_ERROR_PARAMETER3;
    }
    // The answer may go into the buffer that holds the key: every step
    // below reads the key from these copies, taken before the answer starts.
    const std::string given(query, strnlen(query, InstrInfoKeyBytes));
    const std::string key = InstrUpperCased(given.c_str());
    InstrWriteAnswer<int32_t>(result, 0);
    UTlAttrA* attribute = nullptr;
    if (!InstrIsError(GetAttrList().GetAttr(0, key.c_str(), MvAttrVisibilityPublic, attribute)) &&
        attribute != nullptr) {
        attribute->AssignVoidPointer(result);
        return DDrStatus();
    }
    bool answered = false;
    const DDrStatus status = AnswerInfoKey(key, result, answered);
    if (answered) {
        return status;
    }
    const char* rest = key.c_str();
    bool explicitModule = false;
    TRcBoard* module = GetModuleNbr(key.c_str(), rest, explicitModule);
    if (explicitModule && module != nullptr) {
        // The module is handed the caller's own text behind the selector:
        // what follows a key may keep its case (a bit file's header field,
        // an option name), and the module matches its keys without case.
        const auto offset = static_cast<std::size_t>(rest - key.c_str());
        const std::string asked = InstrStartsWith(key, "ZKBUS::") ? std::string(given, offset) : key;
        return module->GetInstrumentInfo(UserSetup(), nullptr, asked.c_str(), result);
    }
    // The master reads the number of a temperature or interrupt key past it:
    // a module beyond the last would be answered with the master's values.
    if (explicitModule && !InstrStartsWith(key, "ZKBUS::")) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    // A number beyond 32 bits is read whole and held to the 32-bit range, as
    // the 32-bit C library reads it: its low 32 bits could name a channel.
    long long scanned = 0;
    char word[21] = {};
    char last[2] = {};
    if (std::sscanf(key.c_str(), "CH%lld%20s %1s", &scanned, word, last) >= 1) {
        const auto channel = static_cast<int32_t>(std::clamp<long long>(scanned, INT32_MIN, INT32_MAX));
        const TRcChanDesc* chanDesc = GetChanDesc(channel);
        if (chanDesc == nullptr) {
            return MORVANE_ERROR_PARAM_STRING_INVALID;
        }
        const std::string rebuilt = "CH" + std::to_string(channel) + word + " " + last;
        return chanDesc->GetBoardP()->GetInstrumentInfo(UserSetup(), chanDesc, rebuilt.c_str(), result);
    }
    return m_master->GetInstrumentInfo(UserSetup(), nullptr, given.c_str(), result);
}

DDrStatus TRcInstr::AnswerInfoKey(const std::string& key, void* value, bool& answered)
{
    answered = true;
    TRcInstrSetup& setup = UserSetup();
    if (InstrStartsWith(key, "TRIG")) {
        return setup.GetTrigSetup().GetInfo(key.c_str(), value);
    }
    if (InstrStartsWith(key, "CALTIME")) {
        // A module's estimate may come from the ini file as it stands: the
        // sum of several can outgrow 32 bits, and then stops at the end it passed.
        int64_t sum = 0;
        for (int32_t module = 0; module < GetNbrOfModules(); ++module) {
            int32_t answer = 0;
            m_modules[module]->GetInstrumentInfo(setup, nullptr, key.c_str(), &answer);
            sum += answer;
        }
        InstrWriteAnswer(value, UTlFunc::Clip_s64Tos32(sum));
        return DDrStatus();
    }
    if (InstrStartsWith(key, "NBRMODULESININSTRUMENT")) {
        InstrWriteAnswer<int32_t>(value, GetNbrOfModules());
        return DDrStatus();
    }
    if (InstrStartsWith(key, "NBRINTERNALTRIGGERS")) {
        InstrWriteAnswer<int32_t>(value, setup.GetTrigSetup().GetNbrOfInternalTrigSources());
        return DDrStatus();
    }
    if (InstrStartsWith(key, "NBREXTERNALTRIGGERS")) {
        InstrWriteAnswer<int32_t>(value, setup.GetTrigSetup().GetNbrOfExternalTrigSources());
        return DDrStatus();
    }
    if (InstrStartsWith(key, "OVERLOADSTATUS")) {
        // The words behind the key and its blank; a shorter key has none.
        constexpr size_t ArgumentStart = 15;
        return GetOverloadStatus(key.size() > ArgumentStart ? key.c_str() + ArgumentStart : "", value);
    }
    if (InstrStartsWith(key, "ISSETUP")) {
        InstrWriteAnswer<int32_t>(value, setup.IsDirty() ? 1 : 0);
        return DDrStatus();
    }
    if (InstrStartsWith(key, "DELAYOFFSET")) {
        // A delay computed from a read the module refused is none it has.
        const TRcBoardDelay delay = GetDelayCalibration(setup);
        if (InstrIsError(delay.GetModuleRead())) {
            return delay.GetModuleRead();
        }
        InstrWriteAnswer(value, delay.GetDelay());
        return DDrStatus();
    }
    if (InstrStartsWith(key, "DELAYSCALE")) {
        InstrWriteAnswer(value, GetDelayCalibration(setup).GetTDCTimePerBin());
        return DDrStatus();
    }
    if (InstrStartsWith(key, "ISPRETRIGGERRUNNI")) {
        int32_t state = 0;
        GetAcqState(&state);
        InstrWriteAnswer<int32_t>(value, state == MvAcqStarted ? 1 : 0);
        return DDrStatus();
    }
    answered = false;
    return DDrStatus();
}

DDrStatus TRcInstr::GetOverloadStatus(const char* text, void* value)
{
    TRcInstrSetup& setup = UserSetup();
    if (std::strncmp(text, "ALL", 3) == 0) {
        int32_t all = 0;
        for (int32_t module = 0; module < GetNbrOfModules(); ++module) {
            int32_t answer = 0;
            m_modules[module]->GetInstrumentInfo(setup, nullptr, "OVERLOADSTATUS ALL", &answer);
            all |= answer;
        }
        InstrWriteAnswer(value, all);
        return DDrStatus();
    }
    int32_t channel = 0;
    if (UTlCrt::sscanf_s32(text, &channel) != 1) {
        return m_master->GetInstrumentInfo(setup, nullptr, "OVERLOADSTATUS", value);
    }
    const TRcChanDesc* chanDesc = GetChanDesc(channel);
    if (chanDesc == nullptr) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    const std::string key = "OVERLOADSTATUS " + std::to_string(channel);
    return chanDesc->GetBoardP()->GetInstrumentInfo(setup, chanDesc, key.c_str(), value);
}

DDrStatus TRcInstr::MvDrv_getInstrumentData(char* name, int32_t* serial, int32_t* bus, int32_t* slot) const
{
    constexpr uint32_t NameBytes = 32;
    if (name != nullptr) {
        UTlFunc::ClipStringIntoChar(name, NameBytes, GetName());
    }
    return m_master->GetInstrumentData(serial, bus, slot);
}

DDrStatus TRcInstr::MvDrv_getInstrumentDataEx(char* name, uint32_t nameSize, char* serial,
                                              uint32_t serialSize, uint32_t* bus, uint32_t* slot,
                                              uint32_t* crate, uint32_t* posInCrate) const
{
    DDrStatus status;
    if (name != nullptr &&
        UTlFunc::ClipStringIntoChar(name, nameSize, GetName()) == MORVANE_ERROR_BUFFER_OVERFLOW) {
        InstrRaiseTo(status, VI_ERROR_PARAMETER3);
    }
    if (serial != nullptr &&
        UTlFunc::ClipStringIntoChar(serial, serialSize, m_master->GetDesc().GetSerial()) ==
            MORVANE_ERROR_BUFFER_OVERFLOW) {
        InstrRaiseTo(status, VI_ERROR_PARAMETER5);
    }
    const auto fill = [](uint32_t* out, int32_t value) {
        if (out != nullptr) {
            *out = static_cast<uint32_t>(value);
        }
    };
    fill(bus, m_master->GetBusNbr());
    fill(slot, m_master->GetSlotNbr());
    fill(crate, m_master->GetCrateNbr());
    fill(posInCrate, m_master->GetPosInCrate());
    return status;
}

DDrStatus TRcInstr::GetInstrumentGeoPos(int32_t* crate, int32_t* position) const
{
    *crate = m_master->GetCrateNbr();
    *position = m_master->GetPosInCrate();
    return DDrStatus();
}

DDrStatus TRcInstr::MvDrv_getVersion(int32_t item, int32_t* version) const
{
    return m_master->GetVersion(item, version);
}

int32_t TRcInstr::MvDrv_getNumberOfChannels() const
{
    return m_channelCount;
}

DDrStatus TRcInstr::MvDrv_getChanDevType(int32_t channel, int32_t* devType)
{
    constexpr int32_t None = 0;
    constexpr int32_t Digitizer = 1;
    constexpr int32_t Generator = 5;
    constexpr int32_t Both = 6;
    const TRcChanDesc* chanDesc = GetChanDesc(channel);
    if (chanDesc == nullptr) {
        *devType = None;
    } else if (chanDesc->GetIsDigitizer()) {
        *devType = Digitizer;
    } else if (chanDesc->GetIsGenerator()) {
        *devType = Generator;
    } else if (channel >= 0) {
        *devType = None;
    } else if (m_canGenerate) {
        *devType = m_canDigitize ? Both : Generator;
    } else {
        *devType = Digitizer;
    }
    return DDrStatus();
}

DDrStatus TRcInstr::MvDrv_setLEDColor(int32_t colour)
{
    return m_master->SetLEDColor(colour);
}

DDrStatus TRcInstr::MvDrv_hardwareRegister(int32_t index, int32_t function, void* pointer)
{
    if (!IsSingleInstrument()) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    return m_master->HardwareRegister(index, function, pointer);
}

DDrStatus TRcInstr::CheckModule(int32_t module, int32_t& index) const
{
    if (module < -1 || module > m_nbrSlaves.Get()) {
        return VI_ERROR_PARAMETER2;
    }
    index = module == -1 ? m_masterModuleNbr : module;
    return DDrStatus();
}

DDrStatus TRcInstr::MvDrv_GetRegister(int32_t module, const char* name, int32_t unused, uint32_t* value,
                                      uint16_t* locked)
{
    int32_t index = 0;
    const DDrStatus status = CheckModule(module, index);
    return InstrIsError(status) ? status : GetAttrList().GetRegister(index, name, unused, value, locked);
}

DDrStatus TRcInstr::MvDrv_SetRegister(int32_t module, const char* name, uint32_t unused, uint32_t value,
                                      uint16_t lock)
{
    int32_t index = 0;
    const DDrStatus status = CheckModule(module, index);
    return InstrIsError(status) ? status : GetAttrList().SetRegister(index, name, unused, value, lock);
}

DDrStatus TRcInstr::MvDrv_GetRegisterByAddr(int32_t module, uint32_t zone, uint32_t address, uint32_t size,
                                            uint32_t* value, uint16_t* flags)
{
    int32_t index = 0;
    DDrStatus status = CheckModule(module, index);
    if (InstrIsError(status)) {
        return status;
    }
    status = m_modules[index]->GetDevice().GetRegisterByAddr(static_cast<int32_t>(zone), address,
                                                             static_cast<int32_t>(size), value);
    if (flags != nullptr) {
        *flags = 0;
    }
    return status;
}

DDrStatus TRcInstr::MvDrv_GetRegisterByAddrMulti(int32_t module, uint32_t zone, uint32_t address,
                                                 uint32_t size, uint32_t count, uint32_t* values,
                                                 uint16_t* flags)
{
    int32_t index = 0;
    DDrStatus status = CheckModule(module, index);
    if (InstrIsError(status)) {
        return status;
    }
    status = m_modules[index]->GetDevice().GetRegisterByAddrMulti(
        static_cast<int32_t>(zone), address, static_cast<int32_t>(size), static_cast<int32_t>(count), values);
    if (flags != nullptr) {
        *flags = 0;
    }
    return status;
}

DDrStatus TRcInstr::MvDrv_SetRegisterByAddr(int32_t module, uint32_t zone, uint32_t address, uint32_t size,
                                            uint32_t value, uint16_t)
{
    int32_t index = 0;
    const DDrStatus status = CheckModule(module, index);
    return InstrIsError(status) ? status
                                : m_modules[index]->GetDevice().SetRegisterByAddr(
                                      static_cast<int32_t>(zone), address, static_cast<int32_t>(size), value);
}

DDrStatus TRcInstr::MvDrv_configLogicDevice(char* device, char* file, int32_t modifier)
{
    constexpr int32_t ModifierNoIdentification = 2;
    const char* rest = device;
    bool explicitModule = false;
    TRcBoard* module = GetModuleNbr(device, rest, explicitModule);
    DDrStatus status;
    if (explicitModule && module == nullptr) {
        InstrRaiseTo(status, MORVANE_ERROR_PARAM_STRING_INVALID);
        return status;
    }
    // A device loaded or cleared has forgotten what the last load wrote into
    // it: the next start must load the setup, and the averager's gates, in
    // full. Setting the firmware folder changes no device.
    const auto forgetLoad = [this, modifier]() {
        if (modifier == ModifierNoIdentification) {
            return;
        }
        SetUserSetupChanged();
        if (TRcAveragerSetupHQxxx* averager = UserSetup().GetSetupOfAveragerHQxxx(); averager != nullptr) {
            averager->SetNewGatePara(true);
        }
    };
    // A load that an exception (out of memory) cuts short may have left the
    // device cleared or loaded in part: its last load is forgotten as well.
    const auto configure = [&](const auto& load) {
        try {
            load();
        } catch (...) {
            forgetLoad();
            throw;
        }
        forgetLoad();
    };
    DDrLogicDevId id;
    if (!explicitModule) {
        if (modifier != ModifierNoIdentification) {
            status.KeepWorse(id.ExtractDeviceType(device));
        }
        if (InstrGoesOn(status)) {
            configure([&] {
                for (int32_t index = 0; index < GetNbrOfModules(); ++index) {
                    status.KeepWorse(m_modules[index]->ConfigLogicDevice(id, file, modifier));
                }
            });
        }
        return status;
    }
    if (modifier != ModifierNoIdentification) {
        status.KeepWorse(id.ExtractDeviceType(rest));
    }
    if (InstrGoesOn(status)) {
        configure([&] { status.KeepWorse(module->ConfigLogicDevice(id, file, modifier)); });
    }
    return status;
}

DDrStatus TRcInstr::MvDrv_logicDeviceIO(char* device, int32_t registerId, int32_t count, int32_t* values,
                                        int32_t readWrite, int32_t modifier, bool internal)
{
    const char* rest = device;
    TRcBoard* module = nullptr;
    DDrStatus status = ServiceModule(device, rest, module);
    if (module == nullptr) {
        return status;
    }
    DDrLogicDevId id;
    status.KeepWorse(id.ExtractDeviceType(rest));
    if (InstrIsError(status)) {
        return status;
    }
    if (id.m_protocol == DDrLogicDevId::PROTOCOL_TOR) {
        status.KeepWorse(LoadedEngine(SetupUser)->ReadState());
        if (m_stateMachine->IsRunning()) {
            return MORVANE_ERROR_INSTRUMENT_RUNNING;
        }
    }
    // The boards take the count unsigned: a negative one would pass for
    // billions of values and let an EEPROM, a flash zone or a chip's memory
    // be read into or written from far past the caller's array.
    if (count < 0) {
        return VI_ERROR_PARAMETER4;
    }
    status.KeepWorse(module->LogicDeviceIO(id, registerId, static_cast<uint32_t>(count), values, readWrite,
                                           modifier, internal));
    return status;
}

DDrStatus TRcInstr::ServiceModule(const char* text, const char*& rest, TRcBoard*& module) const
{
    bool explicitModule = false;
    module = GetModuleNbr(text, rest, explicitModule);
    DDrStatus status;
    if (module == nullptr) {
        InstrRaiseTo(status, MORVANE_ERROR_PARAM_STRING_INVALID);
    }
    return status;
}

DDrStatus TRcInstr::TestSRAM(const char* text, int32_t mode, uint32_t parameter, uint32_t* result1,
                             uint32_t* result2)
{
    const char* rest = text;
    TRcBoard* module = nullptr;
    DDrStatus status = ServiceModule(text, rest, module);
    if (module == nullptr) {
        return status;
    }
    status.KeepWorse(module->TestSRAM(rest, mode, parameter, result1, result2));
    return status;
}

DDrStatus TRcInstr::TestDDrMemory(const char* text, int32_t pass, int32_t offset1, int32_t offset2,
                                  int32_t* result1, int32_t* result2)
{
    const char* rest = text;
    TRcBoard* module = nullptr;
    DDrStatus status = ServiceModule(text, rest, module);
    if (module == nullptr) {
        return status;
    }
    status.KeepWorse(module->TestDDrMemory(rest, pass, offset1, offset2, result1, result2));
    return status;
}

DDrStatus TRcInstr::TestAdcCaptureWindow(const char* text, int32_t (*windows)[9],
                                         MvTOR166CaptureMarginInfo* margins)
{
    const char* rest = text;
    TRcBoard* module = nullptr;
    DDrStatus status = ServiceModule(text, rest, module);
    if (module == nullptr) {
        return status;
    }
    status.KeepWorse(InstrMarkingChanged(
        UserSetup(), [&] { return module->TestAdcCaptureWindow(rest, windows, margins); }));
    return status;
}

DDrStatus TRcInstr::AdjustTorAdcCapture(const char* text)
{
    const char* rest = text;
    TRcBoard* module = nullptr;
    DDrStatus status = ServiceModule(text, rest, module);
    if (module == nullptr) {
        return status;
    }
    // Cut short by an exception (out of memory), the adjustment leaves the
    // converters on their test signal: the next start loads the setup whole,
    // which takes them off it.
    try {
        status.KeepWorse(module->AdjustTorAdcCapture(rest));
    } catch (...) {
        SetUserSetupChanged();
        throw;
    }
    return status;
}

DDrStatus TRcInstr::RestoreValuesFromFrontendCPLDs_AndAdditionnalEEPROM()
{
    DDrStatus status;
    for (int32_t module = 0; module < GetNbrOfModules(); ++module) {
        status.KeepWorse(m_modules[module]->RestoreValuesFromFrontendCPLDs_AndAdditionnalEEPROM());
    }
    return status;
}
