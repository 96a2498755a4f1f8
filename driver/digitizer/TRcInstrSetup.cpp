#include "TRcInstrSetup.h"

#include "DDrBoardId.h"
#include "DDrDevice.h"
#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcAveragerChannelSetupBrisa.h"
#include "TRcAveragerSetupBrisa.h"
#include "TRcAveragerSetupHQxxx.h"
#include "TRcBoard.h"
#include "TRcChanDesc.h"
#include "TRcChannelCntrlA.h"
#include "TRcChannelSetup.h"
#include "TRcDesc.h"
#include "TRcDescSupportA.h"
#include "TRcDescTbDiscreteA.h"
#include "TRcDescTbFineA.h"
#include "TRcFCounterSetup.h"
#include "TRcInstrGenSetups.h"
#include "TRcLUVSetup.h"
#include "TRcMezzIOSetup.h"
#include "TRcReadSetup.h"
#include "TRcSupportControlIO.h"
#include "TRcSupportCntrl.h"
#include "TRcSupportSetup.h"
#include "TRcTbSetupDiscrete.h"
#include "TRcTbSetupFine.h"
#include "TRcTriggerCntrlA.h"
#include "TRcTriggerSetup.h"
#include "TRcZkbusSetup.h"
#include "TRcZkbus2ConfigStruct.h"
#include "UTlAttrList.h"
#include "UTlOnException.h"
#include "Z_String.h"

#include <algorithm>

namespace {

using AcqMode = TRcDescBoardA::AcqMode;

// Timebase types by bit: those with a discrete timebase (1, 4, 6, 8, 9, 10,
// 12) and those with a fine one (3, 5, 11, 13).
constexpr uint32_t InstrDiscreteTimebases = 0x1752;
constexpr uint32_t InstrFineTimebases = 0x2828;
constexpr TRcDescBoardA::Tbase InstrLastTimebase = 13;
// Timebases that always run on an external clock outside the mezzanine
// clock mode.
constexpr TRcDescBoardA::Tbase InstrExternalClockTimebase1 = 12;
constexpr TRcDescBoardA::Tbase InstrExternalClockTimebase2 = 13;
constexpr MvCkState InstrExternalClock = MvCkExtContinuous;
constexpr MvCkState InstrStartStopClock = MvCkExtStartStop;
constexpr TRcDescBoardA::DemuxType InstrBrisaDemux = 2;
constexpr uint32_t InstrProcessingEndWait = 5;
constexpr TRcDescBoardA::TrigType InstrTrigInputOnChannel1 = 2;
constexpr TRcDescBoardA::TrigType InstrTrigInputOnChannel2 = 4;
constexpr DDrChanSetupA::Impedance Instr1MOhm = 1;
constexpr uint32_t InstrSecondExternalBit = 0x40000000;
// A module's channel count is an EEPROM field: the tables stay of a sane
// size whatever it says.
constexpr int32_t InstrMaxDigChannels = 1024;

bool InstrHasBit(uint32_t mask, TRcDescBoardA::Tbase type)
{
    return type >= 0 && type <= InstrLastTimebase && (mask >> type & 1u) != 0;
}

// Without a timebase the firmware is the digitizer's whatever the mode.
AcqMode InstrFirmwareMode(const TRcTbSetup* timebase, AcqMode mode)
{
    return timebase != nullptr ? mode : TRcDescBoardA::AcqDigitizer;
}

// A code raises a status unless the status holds a numerically larger one.
void InstrRaise(DDrStatus& status, int32_t code)
{
    if (static_cast<uint32_t>(code) > static_cast<uint32_t>(status.GetCode())) {
        status = DDrStatus(code);
    }
}

} // namespace

TRcInstrSetup::TRcInstrSetup() = default;
TRcInstrSetup::ModuleSetups::ModuleSetups() = default;
TRcInstrSetup::ModuleSetups::ModuleSetups(ModuleSetups&&) noexcept = default;
TRcInstrSetup::ModuleSetups::~ModuleSetups() = default;

DDrStatus TRcInstrSetup::Create(UTlAttrList& attrList, TRcBoard* const* boards, uint32_t nbrBoards,
                                uint32_t masterIndex, const TRcBoardConfA* boardConf,
                                const UTlSetupBase::Visibility& visibility,
                                std::unique_ptr<TRcInstrSetup>& setup)
{
    setup.reset();
    if (nbrBoards > MaxBoards) {
        return MORVANE_ERROR_TOO_MANY_DEVICES;
    }
    if (boards == nullptr || nbrBoards == 0 || masterIndex >= nbrBoards ||
        std::any_of(boards, boards + nbrBoards, [](const TRcBoard* board) { return board == nullptr; })) {
        return MORVANE_ERROR_NO_MASTER_DEVICE;
    }
    setup.reset(new TRcInstrSetup(attrList, boards, nbrBoards, masterIndex, boardConf, visibility));
    return DDrStatus();
}

TRcInstrSetup::TRcInstrSetup(UTlAttrList& attrList, TRcBoard* const* boards, uint32_t nbrBoards,
                             uint32_t masterIndex, const TRcBoardConfA* boardConf,
                             const UTlSetupBase::Visibility& visibility)
    : m_attrList(&attrList), m_masterIndex(masterIndex), m_visibility(visibility), m_modules(nbrBoards)
{
    m_nbrBoards = nbrBoards;
    m_changeStamp.Update();
    m_loadStamp.Update();
    // The descriptors already point to the setups built so far: a build that
    // runs out of memory takes them back as a destroyed setup does.
    try {
        for (uint32_t index = 0; index < nbrBoards; ++index) {
            m_modules[index].board = boards[index];
            BuildModule(index, visibility);
        }
        BuildMaster(boardConf, visibility);
        BuildAverager(visibility);
        if (const TRcInstrGenSetups::Factory& factory = TRcInstrGenSetups::GetFactory(); factory) {
            m_genSetups =
                factory(attrList, boards, nbrBoards, masterIndex, *m_acqSetup, m_tbSetup, visibility);
        }
        BuildTrigger(boardConf, visibility);
        const TRcBoard& master = *boards[masterIndex];
        if (master.GetBoardDesc().GetFCounterType() != 0) {
            m_ownFCounter = std::make_unique<TRcFCounterSetup>(attrList, master.GetBoardDesc(), m_trigSetup,
                                                               master.GetBoardId(), visibility);
            m_fcounterSetup = m_ownFCounter.get();
        }
    } catch (...) {
        Release();
        throw;
    }
}

void TRcInstrSetup::BuildModule(uint32_t index, const UTlSetupBase::Visibility& visibility)
{
    ModuleSetups& module = m_modules[index];
    TRcBoard& board = *module.board;
    const TRcDescBoardA& desc = board.GetBoardDesc();
    module.zkbus = std::make_unique<TRcZkbusSetup>(
        *m_attrList, desc, static_cast<int32_t>(board.GetBoardId().GetValue()), visibility);
    module.support = std::make_unique<TRcSupportSetup>(*m_attrList, desc, board.GetSupportDesc(), visibility,
                                                       index == m_masterIndex);
    module.mezzIO = std::make_unique<TRcMezzIOSetup>(*m_attrList, desc, board.GetBoardId(), visibility);
    module.supportCntrl = board.GetSupportCntrl();
    const int32_t channels = std::clamp(desc.GetNbrOfDigChannels(), 0, InstrMaxDigChannels);
    // A channel's setup enters its descriptor as it is made: the room for it
    // is taken first, so that no setup is made that the module cannot hold.
    module.channelCntrls.reserve(static_cast<size_t>(channels));
    module.channels.reserve(static_cast<size_t>(channels));
    for (int32_t channel = 0; channel < channels; ++channel) {
        TRcChannelCntrlA* cntrl = board.GetChannelCntrl(channel);
        module.channelCntrls.push_back(cntrl);
        module.channels.emplace_back(cntrl != nullptr ? TRcChannelCntrlA::GetNewDigSetup(
                                                            *m_attrList, &cntrl->GetChanDesc(), visibility)
                                                      : nullptr);
        m_channelSetups[index].push_back(module.channels.back().get());
    }
    const TRcDescBoardA::TrigType trigType = desc.GetTriggerType();
    if ((trigType == InstrTrigInputOnChannel1 || trigType == InstrTrigInputOnChannel2) &&
        board.GetTrigCntrl() != nullptr) {
        module.trigInput =
            std::make_unique<TRcChannelSetup>(*m_attrList, board.GetTrigCntrl()->GetTrigInDesc(), visibility);
        m_trigInputSetups[index] = module.trigInput.get();
        // As for the channels: the calibrations reach the input's setup
        // through its descriptor.
        board.GetDigChanDesc(-1)->SetDigSetupP(module.trigInput.get(), visibility);
    }
    m_supportSetups[index] = module.support.get();
    m_zkbusSetups[index] = module.zkbus.get();
}

void TRcInstrSetup::BuildMaster(const TRcBoardConfA* boardConf, const UTlSetupBase::Visibility& visibility)
{
    TRcBoard& master = *m_modules[m_masterIndex].board;
    const TRcDescBoardA& desc = master.GetBoardDesc();
    m_ownLUV = std::make_unique<TRcLUVSetup>(*m_attrList, desc, visibility,
                                             visibility.GetLevel() == UTlSetupBase::Visibility::Publish);
    m_luvSetup = m_ownLUV.get();
    const bool several = m_nbrBoards > 1;
    const bool sar = master.HasSARSupport(several) && !desc.GetNoSAR();
    m_ownAcq = std::make_unique<TRcAcqSetup>(*m_attrList, desc, sar, several, visibility);
    m_acqSetup = m_ownAcq.get();
    m_readSetup = std::make_unique<TRcReadSetup>(*m_attrList, desc, *m_acqSetup, visibility);

    const TRcDescBoardA::Tbase type = desc.GetTimebaseType();
    TRcZkbusSetup& zkbus = *m_modules[m_masterIndex].zkbus;
    const auto* discrete = dynamic_cast<const TRcDescTbDiscreteA*>(&desc);
    const auto* fine = dynamic_cast<const TRcDescTbFineA*>(&desc);
    if (InstrHasBit(InstrDiscreteTimebases, type) && discrete != nullptr) {
        m_ownTb = std::make_unique<TRcTbSetupDiscrete>(*m_attrList, desc, master.GetTrigDesc(),
                                                       master.GetTbExtDesc(), *discrete, *m_luvSetup,
                                                       boardConf, zkbus, *m_acqSetup, visibility, sar);
    } else if (InstrHasBit(InstrFineTimebases, type) && fine != nullptr) {
        m_ownTb = std::make_unique<TRcTbSetupFine>(*m_attrList, desc, master.GetTrigDesc(),
                                                   master.GetTbExtDesc(), *fine, *m_luvSetup, boardConf,
                                                   zkbus, *m_acqSetup, visibility, sar);
    }
    m_tbSetup = m_ownTb.get();
}

// A Brisa averager setup needs the family's firmware memory, which it
// installs at load; until then no module gets one.
void TRcInstrSetup::BuildAverager(const UTlSetupBase::Visibility& visibility)
{
    const TRcBoard& master = *m_modules[m_masterIndex].board;
    const TRcDescBoardA& desc = master.GetBoardDesc();
    if (const auto* digitizer = dynamic_cast<const TRcDesc*>(&desc);
        digitizer != nullptr && digitizer->GetAvgrMemoryInSamples() >= 1) {
        std::vector<TRcChannelSetup*> channels;
        for (const auto& channel : m_modules[m_masterIndex].channels) {
            channels.push_back(channel.get());
        }
        m_averager = std::make_unique<TRcAveragerSetupHQxxx>(*m_attrList, desc, channels, *m_acqSetup,
                                                             *m_luvSetup, visibility);
        return;
    }
    const bool brisa =
        desc.GetDemuxType() == InstrBrisaDemux && (desc.GetAvailableMode(TRcDescBoardA::AcqPeakTDC) ||
                                                   desc.GetAvailableMode(TRcDescBoardA::AcqAverager));
    if (brisa && TRcAveragerSetupBrisa::GetFirmwareMemoryHook()) {
        m_averager = std::make_unique<TRcAveragerSetupBrisa>(*m_attrList, desc, master, *m_acqSetup,
                                                             *m_luvSetup, visibility);
        for (ModuleSetups& module : m_modules) {
            for (const auto& channel : module.channels) {
                if (auto* brisaChannel = dynamic_cast<TRcAveragerChannelSetupBrisa*>(channel.get())) {
                    brisaChannel->AssignSetupDependencies(*m_acqSetup);
                }
            }
        }
    }
}

void TRcInstrSetup::BuildTrigger(const TRcBoardConfA* boardConf, const UTlSetupBase::Visibility& visibility)
{
    std::vector<TRcTriggerSetup::Module> records(m_nbrBoards);
    for (uint32_t index = 0; index < m_nbrBoards; ++index) {
        const ModuleSetups& module = m_modules[index];
        TRcTriggerSetup::Module& record = records[index];
        record.boardId = module.board->GetBoardId();
        for (TRcChannelCntrlA* cntrl : module.channelCntrls) {
            if (cntrl != nullptr) {
                record.channels.push_back(&cntrl->GetChanDesc());
            }
        }
        if (const TRcTriggerCntrlA* trigger = module.board->GetTrigCntrl(); trigger != nullptr) {
            record.firstExternal = &trigger->GetTrigInDesc();
            record.secondExternal = &trigger->GetTrigIn2Desc();
        }
        record.zkbusSetup = module.zkbus.get();
        record.posInCrate = module.board->GetPosInCrate();
        record.timebaseCntrl = module.board->GetTimebaseCntrl();
    }
    const TRcBoard& master = *m_modules[m_masterIndex].board;
    m_ownTrigger =
        std::make_unique<TRcTriggerSetup>(*m_attrList, records, m_masterIndex, master.GetBoardDesc(),
                                          master.GetTrigDesc(), boardConf, m_tbSetup, visibility);
    m_trigSetup = m_ownTrigger.get();
}

TRcInstrSetup::~TRcInstrSetup()
{
    Release();
}

// The trigger setup goes first; the channel descriptors forget the
// channel setups that go with the modules.
void TRcInstrSetup::Release()
{
    m_ownTrigger.reset();
    for (ModuleSetups& module : m_modules) {
        for (size_t channel = 0; channel < module.channels.size(); ++channel) {
            if (module.channelCntrls[channel] != nullptr) {
                module.channelCntrls[channel]->GetChanDesc().SetDigSetupP(nullptr, m_visibility);
            }
        }
        module.support.reset();
        module.channels.clear();
        if (module.trigInput) {
            module.board->GetDigChanDesc(-1)->SetDigSetupP(nullptr, m_visibility);
        }
        module.trigInput.reset();
        module.zkbus.reset();
        module.mezzIO.reset();
    }
    m_averager.reset();
    m_ownLUV.reset();
    m_ownTb.reset();
    m_genSetups.reset();
    m_readSetup.reset();
    m_ownAcq.reset();
    m_ownFCounter.reset();
}

// A mode whose firmware did not load is refused: the modules went back to
// the firmware they held, and the acquisition goes back to the mode that
// firmware serves, with every setup that follows the mode. Left in force,
// the new mode would run its acquisitions on the former firmware, and every
// later update would try the missing firmware again. The refusal's error
// stands. A mode that takes the firmware held is served by it whatever
// failed to load (a firmware folder that lacks the files), and stays.
DDrStatus TRcInstrSetup::Update(bool acqRunning, bool genRunning, bool skipFirmware, ApplyType& apply)
{
    bool firmwareFailed = false;
    DDrStatus status = UpdateOnce(acqRunning, genRunning, skipFirmware, apply, firmwareFailed);
    if (!firmwareFailed) {
        m_acqSetup->KeepForFirmware();
    } else if (!ModulesHoldFirmware()) {
        return status;
    } else if (!KeptModeTakesOtherFirmware()) {
        m_acqSetup->KeepForFirmware();
    } else {
        m_acqSetup->PutBackKept();
        ApplyType former = ApplyAtStart;
        status.KeepWorse(UpdateOnce(acqRunning, genRunning, skipFirmware, former, firmwareFailed));
        if (former == ApplyNow) {
            apply = ApplyNow;
        }
    }
    return status;
}

bool TRcInstrSetup::ModulesHoldFirmware() const
{
    return std::all_of(m_modules.begin(), m_modules.end(), [](const ModuleSetups& module) {
        return module.supportCntrl == nullptr || module.supportCntrl->HoldsFirmware();
    });
}

bool TRcInstrSetup::KeptModeTakesOtherFirmware() const
{
    const AcqMode mode = InstrFirmwareMode(m_tbSetup, m_acqSetup->GetAcqMode(UTlVar::Status::Coherent));
    const AcqMode kept = InstrFirmwareMode(m_tbSetup, m_acqSetup->GetKeptMode());
    return std::any_of(m_modules.begin(), m_modules.end(), [mode, kept](const ModuleSetups& module) {
        return module.supportCntrl != nullptr && !module.supportCntrl->TakesSameFirmware(mode, kept);
    });
}

DDrStatus TRcInstrSetup::UpdateOnce(bool acqRunning, bool genRunning, bool skipFirmware, ApplyType& apply,
                                    bool& firmwareFailed)
{
    // The setup is marked changed when an exception (out of memory) leaves
    // the update: a value a setting already took reads back as made, and a
    // start that saw no change would load nothing and acquire under the
    // former one.
    const UTlOnException changedIfCutShort([this] { m_changeStamp.Update(); });
    apply = ApplyAtStart;
    firmwareFailed = false;
    const bool mode10 = m_acqSetup->GetAcqMode(UTlVar::Status::Coherent) == TRcDescBoardA::AcqMezzIOClocks;
    const bool keepRunning = acqRunning && !mode10;
    const bool genBusy = genRunning && !mode10;
    DDrStatus status;
    if (m_fcounterSetup != nullptr) {
        m_fcounterSetup->Update();
    }
    // The generation's timebase asks the acquisition for the mode and the
    // sampling interval its FPGA mode needs: asked after the acquisition and
    // the timebase were updated, they came only at a later, unrelated
    // update, after the FPGAs and the start that followed had taken the
    // former mode. It judges the mode the acquisition takes from this
    // update's requests, so the acquisition is updated on both sides of it:
    // judged by the mode in force before, leaving the repeat generation put
    // the digitizer mode in place of a mode written with it. The acquisition
    // is coherent before the channels, which offer their noise base by its
    // mode: a mode written with the updates suspended ruled them only at the
    // update after.
    const AcqMode modeBefore = m_acqSetup->GetAcqMode(UTlVar::Status::Coherent);
    status.KeepWorse(m_acqSetup->Update(keepRunning));
    if (m_genSetups) {
        m_genSetups->UpdateTimebase();
        status.KeepWorse(m_acqSetup->Update(keepRunning));
    }
    const AcqMode modeAfter = m_acqSetup->GetAcqMode(UTlVar::Status::Coherent);
    const bool crossed = modeBefore != modeAfter && (modeBefore == TRcDescBoardA::AcqMezzIOClocks ||
                                                     modeAfter == TRcDescBoardA::AcqMezzIOClocks);

    UpdateChannels(keepRunning, status);
    m_trigSetup->Update();

    const bool externalClock =
        std::any_of(m_modules.begin(), m_modules.end(), [](const ModuleSetups& module) {
            const TRcDescBoardA::Tbase type = module.board->GetBoardDesc().GetTimebaseType();
            return type == InstrExternalClockTimebase1 || type == InstrExternalClockTimebase2;
        });
    if (m_tbSetup != nullptr && externalClock && !mode10) {
        m_tbSetup->SetClockState(InstrExternalClock, true);
    }
    // A requested clock state the module lacks coheres to another, possibly
    // the start-stop clock, which takes one converter per channel: the
    // combination follows the state the timebase takes.
    if (m_tbSetup != nullptr) {
        m_luvSetup->SetStartStop(m_tbSetup->UpdateClockState() == InstrStartStopClock);
    }
    m_luvSetup->Update();

    if (m_averager) {
        m_averager->Update();
    }
    status.KeepWorse(m_readSetup->Update());
    if (m_tbSetup != nullptr) {
        status.KeepWorse(m_tbSetup->Update(keepRunning));
    }

    TRcSupportSetup& masterSupport = *m_modules[m_masterIndex].support;
    const TRcSupportSetup::OdlTxBitRateType rateBefore = masterSupport.GetOdlTXBitRate();
    masterSupport.Update();
    const bool rateChanged = masterSupport.GetOdlTXBitRate() != rateBefore;
    const bool mezzClocks = modeAfter == TRcDescBoardA::AcqMezzIOClocks;
    for (uint32_t index = 0; index < m_nbrBoards; ++index) {
        firmwareFailed =
            UpdateModule(index, rateChanged, crossed, genBusy, skipFirmware, mezzClocks, apply, status) ||
            firmwareFailed;
    }
    m_changeStamp.Update();
    return status;
}

// A channel switched to 1 MOhm goes into its safe state at once, unless an
// acquisition goes on.
void TRcInstrSetup::UpdateChannels(bool keepRunning, DDrStatus& status)
{
    for (uint32_t index = 0; index < m_nbrBoards; ++index) {
        ModuleSetups& module = m_modules[index];
        for (size_t channel = 0; channel < module.channels.size(); ++channel) {
            TRcChannelSetup* setup = module.channels[channel].get();
            if (setup == nullptr) {
                continue;
            }
            const DDrChanSetupA::Impedance before = setup->GetImpedance();
            setup->Update();
            if (setup->GetImpedance() != before && setup->GetImpedance() == Instr1MOhm && !keepRunning) {
                status.KeepWorse(module.channelCntrls[channel]->SwitchToSafe1MOhm());
            }
        }
        if (module.trigInput) {
            module.trigInput->Update();
            m_trigSetup->UpdateExtChan(index, *module.trigInput);
        }
    }
}

void TRcInstrSetup::RenewLinkRates()
{
    for (ModuleSetups& module : m_modules) {
        module.linkRatePending = true;
    }
}

DDrStatus TRcInstrSetup::WritePendingLinkRates()
{
    DDrStatus status;
    for (uint32_t index = 0; index < m_nbrBoards; ++index) {
        ModuleSetups& module = m_modules[index];
        if (module.linkRatePending && module.board->GetSupportDesc().GetHasRocketIO()) {
            status.KeepWorse(WriteLinkRate(module));
        }
    }
    return status;
}

DDrStatus TRcInstrSetup::WriteLinkRate(ModuleSetups& module)
{
    const DDrStatus written =
        module.board->SetOdlTxDataRateRegister(m_modules[m_masterIndex].support->GetOdlTXBitRate());
    module.linkRatePending = written.GetSeverity() > 1;
    return written;
}

bool TRcInstrSetup::UpdateModule(uint32_t index, bool rateChanged, bool crossed, bool genBusy,
                                 bool skipFirmware, bool mezzClocks, ApplyType& apply, DDrStatus& status)
{
    ModuleSetups& module = m_modules[index];
    TRcBoard& board = *module.board;
    if ((m_trigSetup->GetTrigSourcePattern() & InstrSecondExternalBit) != 0) {
        if (TRcSupportControlIO* star =
                module.support->GetSetupOfControlIO(TRcSupportSetup::ControlIOPxiStar);
            star != nullptr) {
            star->SetSignal(1);
        }
    }
    module.support->Update();
    if ((rateChanged || module.linkRatePending) && board.GetSupportDesc().GetHasRocketIO()) {
        status.KeepWorse(WriteLinkRate(module));
    }
    module.zkbus->Update();
    bool reloaded = false;
    bool firmwareFailed = false;
    if (module.supportCntrl != nullptr) {
        if (const TRcSupportCntrl* masterCntrl = m_modules[m_masterIndex].supportCntrl;
            masterCntrl != nullptr) {
            module.supportCntrl->SetFpgaPath(Z_String(masterCntrl->GetFpgaPath().c_str()),
                                             UTlAttrA::Consistency::UpdateAttribute);
        }
        if (!skipFirmware) {
            const AcqMode mode =
                InstrFirmwareMode(m_tbSetup, m_acqSetup->GetAcqMode(UTlVar::Status::Coherent));
            const int32_t firmware =
                module.supportCntrl->UpdateFPGAs(mode, -1, false, board.GetIsSimulated(), &reloaded);
            InstrRaise(status, firmware);
            firmwareFailed = DDrStatus(firmware).GetSeverity() > 1;
        }
    }
    bool changed = false;
    status.KeepWorse(module.mezzIO->Update(mezzClocks, &changed));
    if ((crossed || changed) && (mezzClocks || genBusy)) {
        apply = ApplyNow;
    }
    if (TRcAveragerSetupHQxxx* averager = GetSetupOfAveragerHQxxx(); reloaded && averager != nullptr) {
        // New firmware has forgotten the gates.
        uint32_t result = 0;
        board.GetDevice().WaitForProcessingEnd(InstrProcessingEndWait, &result);
        averager->SetNewGatePara(true);
    }
    if (m_genSetups) {
        m_genSetups->UpdateModule(index);
    }
    return firmwareFailed;
}

void TRcInstrSetup::Copy(const TRcInstrSetup& other)
{
    if (m_averager && other.m_averager) {
        m_averager->Copy(*other.m_averager);
    }
    const uint32_t modules = std::min(m_nbrBoards, other.m_nbrBoards);
    for (uint32_t index = 0; index < modules; ++index) {
        ModuleSetups& mine = m_modules[index];
        const ModuleSetups& theirs = other.m_modules[index];
        mine.support->Copy(theirs.support.get());
        for (size_t channel = 0; channel < std::min(mine.channels.size(), theirs.channels.size());
             ++channel) {
            if (mine.channels[channel] && theirs.channels[channel]) {
                mine.channels[channel]->Copy(*theirs.channels[channel]);
            }
        }
        if (m_genSetups && other.m_genSetups) {
            m_genSetups->CopyChannels(*other.m_genSetups, index);
        }
        mine.zkbus->Copy(*theirs.zkbus);
        if (mine.trigInput && theirs.trigInput) {
            mine.trigInput->Copy(*theirs.trigInput);
        }
        mine.mezzIO->Copy(*theirs.mezzIO);
    }
    m_luvSetup->Copy(*other.m_luvSetup);
    m_acqSetup->Copy(*other.m_acqSetup);
    m_readSetup->Copy(*other.m_readSetup);
    if (m_tbSetup != nullptr && other.m_tbSetup != nullptr) {
        m_tbSetup->Copy(*other.m_tbSetup);
    }
    if (m_genSetups && other.m_genSetups) {
        m_genSetups->Copy(*other.m_genSetups);
    }
    m_trigSetup->Copy(*other.m_trigSetup);
    m_changeStamp.Update();
}

void TRcInstrSetup::SetInSameState(const TRcInstrSetup* other)
{
    if (other == nullptr) {
        return;
    }
    const uint32_t modules = std::min(m_nbrBoards, other->m_nbrBoards);
    for (uint32_t index = 0; index < modules; ++index) {
        ModuleSetups& mine = m_modules[index];
        const ModuleSetups& theirs = other->m_modules[index];
        const bool demux = mine.board->GetBoardDesc().GetDemuxType() > 0;
        if (m_visibility.GetLevel() == UTlSetupBase::Visibility::Calibration &&
            (demux || theirs.zkbus->IsAnZKBUS())) {
            const TRcZkbus2ConfigStruct config{theirs.zkbus->GetZKBusClock(),
                                               demux ? theirs.zkbus->GetZKBus2CkInvert()
                                                     : mine.zkbus->GetZKBus2CkInvert(),
                                               theirs.zkbus->GetZKBus2CkDelay()};
            mine.zkbus->SetZKBus2Config(config);
            mine.zkbus->SetZKBusTrigger(theirs.zkbus->GetZKBusTrigger());
            mine.zkbus->Update();
        }
        for (size_t channel = 0; channel < std::min(mine.channels.size(), theirs.channels.size());
             ++channel) {
            TRcChannelSetup* setup = mine.channels[channel].get();
            const TRcChannelSetup* source = theirs.channels[channel].get();
            if (setup != nullptr && source != nullptr) {
                setup->SetOldCouplAndImp(source->GetOldCouplAndImp());
                setup->SetBandWidthLimit(source->GetBandWidthLimit());
                setup->Update();
            }
        }
        if (m_genSetups && other->m_genSetups) {
            m_genSetups->CopyChannels(*other->m_genSetups, index);
        }
        mine.support->Copy(theirs.support.get());
        mine.support->Update();
    }
}

void TRcInstrSetup::SaveSetup()
{
    if (m_averager) {
        m_averager->SaveSetup();
    }
    if (m_fcounterSetup != nullptr) {
        m_fcounterSetup->SaveSetup();
    }
    for (ModuleSetups& module : m_modules) {
        for (const auto& channel : module.channels) {
            if (channel) {
                channel->SaveSetup();
            }
        }
        module.support->SaveSetup();
        module.zkbus->SaveSetup();
        if (module.trigInput) {
            module.trigInput->SaveSetup();
        }
        module.mezzIO->SaveSetup();
    }
    if (m_genSetups) {
        m_genSetups->SaveSetup();
    }
    m_acqSetup->SaveSetup();
    if (m_readSetup) {
        m_readSetup->SaveSetup();
    }
    if (m_tbSetup != nullptr) {
        m_tbSetup->SaveSetup();
    }
    m_luvSetup->SaveSetup();
    m_trigSetup->SaveSetup();
}

void TRcInstrSetup::BackAnnotate()
{
    if (m_averager) {
        m_averager->BackAnnotate();
    }
    if (m_fcounterSetup != nullptr) {
        m_fcounterSetup->BackAnnotate();
    }
    for (ModuleSetups& module : m_modules) {
        for (const auto& channel : module.channels) {
            if (channel) {
                channel->BackAnnotate();
            }
        }
        module.support->BackAnnotate();
        module.zkbus->BackAnnotate();
        if (module.trigInput) {
            module.trigInput->BackAnnotate();
        }
        module.mezzIO->BackAnnotate();
    }
    if (m_genSetups) {
        m_genSetups->BackAnnotate();
    }
    m_acqSetup->BackAnnotate();
    if (m_readSetup) {
        m_readSetup->BackAnnotate();
    }
    if (m_tbSetup != nullptr) {
        m_tbSetup->BackAnnotate();
    }
    m_luvSetup->BackAnnotate();
    m_trigSetup->BackAnnotate();
}

void TRcInstrSetup::SetHasBeenLoaded()
{
    BackAnnotate();
    SaveSetup();
    m_loadStamp.Update();
}

TRcChannelSetup* TRcInstrSetup::GetSetupOfChannel_IntNb(const DDrBoardId& board, int32_t channel) const
{
    const uint32_t module = board.GetValue();
    if (module >= m_nbrBoards || module >= MaxBoards) {
        return nullptr;
    }
    if (channel < 0) {
        return m_trigInputSetups[module];
    }
    const auto& channels = m_channelSetups[module];
    return static_cast<size_t>(channel) < channels.size() ? channels[static_cast<size_t>(channel)] : nullptr;
}

GEnChannelSetup* TRcInstrSetup::GetSetupOfGEnChannel_IntNb(const DDrBoardId& board, int32_t channel) const
{
    return m_genSetups && board.GetValue() < m_nbrBoards
               ? m_genSetups->GetSetupOfGEnChannel_IntNb(board.GetValue(), channel)
               : nullptr;
}

void TRcInstrSetup::SetGenSetups(std::unique_ptr<TRcInstrGenSetups> genSetups)
{
    m_genSetups = std::move(genSetups);
}

GEnTimebaseSetup* TRcInstrSetup::GetGEnTimebaseSetup() const
{
    return m_genSetups ? m_genSetups->GetGEnTimebaseSetup() : nullptr;
}

TRcSupportSetup* TRcInstrSetup::GetSupportSetup(const DDrBoardId& board) const
{
    const uint32_t module = board.GetValue();
    return module < m_nbrBoards && module < MaxBoards ? m_supportSetups[module] : nullptr;
}

TRcZkbusSetup* TRcInstrSetup::GetZkbusSetup(const DDrBoardId& board) const
{
    const uint32_t module = board.GetValue();
    return module < m_nbrBoards && module < MaxBoards ? m_zkbusSetups[module] : nullptr;
}

TRcMezzIOSetup* TRcInstrSetup::GetMezzIOSetup(const DDrBoardId& board) const
{
    const uint32_t module = board.GetValue();
    return module < m_modules.size() ? m_modules[module].mezzIO.get() : nullptr;
}

TRcAveragerSetupHQxxx* TRcInstrSetup::GetSetupOfAveragerHQxxx() const
{
    return dynamic_cast<TRcAveragerSetupHQxxx*>(m_averager.get());
}

TRcAveragerSetupBrisa* TRcInstrSetup::GetSetupOfAveragerBrisa() const
{
    return dynamic_cast<TRcAveragerSetupBrisa*>(m_averager.get());
}
