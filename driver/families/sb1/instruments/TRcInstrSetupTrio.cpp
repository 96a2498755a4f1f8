#include "TRcInstrSetupTrio.h"

#include "TRcBoard.h"
#include "TRcInstrAcqStd.h"
#include "TRcInstrAcqStdSim.h"
#include "TRcInstrSetup.h"
#include "TRcZkbus2Config.h"
#include "TRcZkbusSetup.h"

#include <vector>

DDrStatus TRcInstrSetupTrio::Create(TRcInstr& instrument, const TRcBoardConfA* boardConf, bool hidden)
{
    std::vector<TRcBoard*> modules;
    for (int32_t module = 0; module < instrument.GetNbrOfModules(); ++module) {
        modules.push_back(instrument.GetModule(module));
    }
    const auto count = static_cast<uint32_t>(modules.size());
    const auto masterIndex = static_cast<uint32_t>(instrument.GetMasterModuleNbr());
    const auto create = [&](const UTlSetupBase::Visibility& level, std::unique_ptr<TRcInstrSetup>& setup) {
        return TRcInstrSetup::Create(instrument.GetAttrList(), modules.data(), count, masterIndex, boardConf,
                                     level, setup);
    };
    DDrStatus status = create(UTlSetupBase::Visibility::Publish, m_user);
    if (hidden || status.GetSeverity() > 2) {
        return status;
    }
    if (instrument.GetModule(instrument.GetMasterModuleNbr())->GetBoardDesc().GetFCounterType() != 0) {
        status.KeepWorse(create(UTlSetupBase::Visibility::Private, m_private));
    }
    status.KeepWorse(create(UTlSetupBase::Visibility::Calibration, m_calibration));
    return status;
}

TRcInstrSetup* TRcInstrSetupTrio::Get(const TRcInstr::SetupType& type) const
{
    if (type == TRcInstr::SetupCalibration && m_calibration != nullptr) {
        return m_calibration.get();
    }
    if (type == TRcInstr::SetupFCounter && m_private != nullptr) {
        return m_private.get();
    }
    return m_user.get();
}

void TRcInstrSetupTrio::Reset()
{
    m_calibration.reset();
    m_user.reset();
    m_private.reset();
}

void TRcInstrSetupTrio::SpreadZkbus2Configs(TRcInstr& instrument, DDrBoard* master, bool hidden) const
{
    const int32_t count = instrument.GetNbrOfModules();
    for (int32_t module = 0; module < count; ++module) {
        TRcBoard* board = instrument.GetModule(module);
        const TRcZkbus2ConfigStruct config = TRcZkbus2Config::GetConfig(board->GetBoardDesc(), count, module);
        if (!hidden) {
            board->SetInstrP(&instrument);
        }
        if (TRcZkbusSetup* zkbus = m_user->GetZkbusSetup(board->GetBoardId()); zkbus != nullptr) {
            zkbus->SetZKBus2Config(config);
        }
        if (board == master) {
            board->SetStatus(count > 1 ? DDrBoard::InUseCombined : DDrBoard::InUse);
        }
    }
}

std::unique_ptr<TRcInstrAcq> TRcInstrSetupTrio::MakeStdEngine(TRcInstr& instrument, const DDrBoards& boards,
                                                              DDrBoard* master, TRcBoardConfA* boardConf,
                                                              const DDrBoard::Visibility& visibility)
{
    const UTlIniFile& ini = master->GetIniFile();
    if (master->GetIsSimulated()) {
        return std::make_unique<TRcInstrAcqStdSim>(instrument.GetAttrList(), ini,
                                                   instrument.GetStateMachine(), boards, master, boardConf,
                                                   visibility, instrument.GetSimTrigRateAttr());
    }
    return std::make_unique<TRcInstrAcqStd>(instrument.GetAttrList(), ini, instrument.GetStateMachine(),
                                            boards, master, boardConf, visibility);
}
