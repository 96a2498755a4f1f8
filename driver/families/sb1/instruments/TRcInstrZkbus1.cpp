#include "TRcInstrZkbus1.h"

#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcBoard.h"
#include "TRcBoardConfA.h"
#include "TRcBoardDelay.h"
#include "TRcDesc.h"
#include "TRcInstrSetup.h"
#include "TRcLUVSetup.h"
#include "TRcTbSetup.h"
#include "TRcTriggerSetup.h"
#include "TRcZkbus2ConfigStruct.h"
#include "TRcZkbusSetup.h"

namespace {

// "ZKBusClock" of a sync-bus-1 module.
constexpr int32_t ZKBusNotUsed = 0;
constexpr int32_t ClkMasterFen363 = 1;
constexpr int32_t ClkSlaveFen363 = 2;

constexpr int32_t HiddenInstrument = 1;

} // namespace

TRcInstrZkbus1::TRcInstrZkbus1(const DDrInstrId& identifier) : TRcInstr(identifier) {}

TRcInstrZkbus1::~TRcInstrZkbus1() = default;

DDrStatus TRcInstrZkbus1::Create_Child(const DDrBoards& boards, DDrBoard* master,
                                       const DDrBoard::Visibility& visibility, bool skipChecks)
{
    const DDrStatus status = TRcInstr::Create_Child(boards, master, visibility, skipChecks);
    if (status.GetSeverity() > 2) {
        return status;
    }
    const auto* desc = dynamic_cast<const TRcDesc*>(&master->GetDesc());
    m_boardConf = desc != nullptr ? new_TRcBoardConf(*desc) : nullptr;
    if (m_boardConf == nullptr) {
        return MORVANE_ERROR_INTERNAL_DEVICENO_INVALID;
    }
    m_engine = TRcInstrSetupTrio::MakeStdEngine(*this, boards, master, m_boardConf.get(), visibility);
    const bool hidden = visibility.m_flag == HiddenInstrument;
    const DDrStatus setups = m_setups.Create(*this, m_boardConf.get(), hidden);
    if (setups.GetSeverity() > 2 || m_setups.User() == nullptr) {
        return setups.GetSeverity() > 2 ? setups : DDrStatus(MORVANE_ERROR_INTERNAL_DEVICENO_INVALID);
    }
    SetZkbusRoles(master, hidden);
    TRcInstrSetup::ApplyType apply = TRcInstrSetup::ApplyAtStart;
    m_setups.User()->Update(false, false, true, apply);
    return status;
}

void TRcInstrZkbus1::SetZkbusRoles(DDrBoard* master, bool hidden)
{
    const int32_t count = GetNbrOfModules();
    for (int32_t module = 0; module < count; ++module) {
        TRcBoard* board = GetModule(module);
        if (!hidden) {
            board->SetInstrP(this);
        }
        TRcZkbusSetup* zkbus = m_setups.User()->GetZkbusSetup(board->GetBoardId());
        if (zkbus == nullptr) {
            continue;
        }
        if (board != master) {
            zkbus->SetZKBus2Config({ClkSlaveFen363, 0, GetLargestDistance() - GetDistanceFromMaster(module)});
        } else if (count > 1) {
            zkbus->SetZKBus2Config({ClkMasterFen363, 0, GetLargestDistance()});
            board->SetStatus(DDrBoard::InUseCombined);
        } else {
            zkbus->SetZKBus2Config({ZKBusNotUsed, 0, 0});
            board->SetStatus(DDrBoard::InUse);
        }
    }
}

// The modules are given back before the setups that read them go; the
// modules themselves are cleaned last, by the digitizer instrument.
DDrStatus TRcInstrZkbus1::Clean_Child()
{
    DDrStatus status;
    const bool created = GetMasterModuleNbr() >= 0;
    for (int32_t module = 0; created && module < GetNbrOfModules(); ++module) {
        TRcBoard* board = GetModule(module);
        if (board == nullptr) {
            continue;
        }
        if (TRcInstrSetup* user = m_setups.User(); user != nullptr) {
            if (TRcZkbusSetup* zkbus = user->GetZkbusSetup(board->GetBoardId()); zkbus != nullptr) {
                zkbus->SetZKBus2Config({ZKBusNotUsed, 0, 0});
            }
            if (!board->IsDeviceOpen()) {
                status.KeepWorse(board->OpenDevice());
            }
            status.KeepWorse(board->Reset(*user));
        }
        board->RestoreOriginalMemDepth();
    }
    m_setups.Reset();
    m_engine.reset();
    const TRcBoard* master = created ? GetModule(GetMasterModuleNbr()) : nullptr;
    if (master == nullptr || master->GetBoardDesc().GetTimebaseType() != 0) {
        m_boardConf.reset();
    }
    status.KeepWorse(TRcInstr::Clean_Child());
    return status;
}

int32_t TRcInstrZkbus1::GetZKBusType() const
{
    return GetMasterP() != nullptr ? GetMasterP()->GetZKBusType() : 0;
}

TRcBoardDelay TRcInstrZkbus1::GetDelayCalibration(const TRcInstrSetup& setup) const
{
    const TRcTbSetup* tb = setup.GetTbSetup();
    if (m_boardConf == nullptr || tb == nullptr) {
        return TRcBoardDelay();
    }
    m_boardConf->PrepareBoardConf(setup.GetLUVSetup(), *tb, setup.GetTrigSetup(), setup.GetAcqSetup());
    const DDrStatus moduleRead = PrepareDelayCalibration(setup, *m_boardConf);
    const TRcBoard* master = GetModule(GetMasterModuleNbr());
    const double timePerBin = master->GetTDCTimePerBin(m_boardConf->GetADCSampleRate());
    return TRcBoardDelay(m_boardConf->GetDeltaDelayHardwareLong() +
                             m_boardConf->GetDeltaDelayHardwareShort() + m_boardConf->GetDeltaDelaySoftware(),
                         timePerBin, moduleRead);
}

DDrStatus TRcInstrZkbus1::PrepareDelayCalibration(const TRcInstrSetup&, TRcBoardConfA&) const
{
    return DDrStatus();
}

TRcInstrAcq* TRcInstrZkbus1::GetInstrAcqP(const TRcAcqSetup&, const UTlVar::Status&) const
{
    return m_engine.get();
}

TRcInstrSetup* TRcInstrZkbus1::GetSetupP(const SetupType& type) const
{
    return m_setups.Get(type);
}

int32_t TRcInstrZkbus1::GetMaxNbrZkbusModules() const
{
    return GetMasterP() != nullptr ? GetMasterP()->GetMaxNbrZkbusModules() : 1;
}

DDrStatus TRcInstrZkbus1::GenerationRunning(bool* running)
{
    *running = false;
    return DDrStatus();
}

DDrStatus TRcInstrZkbus1::ReadTDCHistogramHardware(int32_t, int32_t, int32_t*)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}
