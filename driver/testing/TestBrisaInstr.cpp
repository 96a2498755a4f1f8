#include "TestBrisaInstr.h"

#include <vector>

#include "MvStatusCodes.h"
#include "TRcBoard.h"
#include "TRcBoardConfA.h"
#include "TRcBoardDelay.h"
#include "TRcDescBrisa.h"
#include "TRcFamilyQuad.h"
#include "TRcInstrAcqStd.h"
#include "TRcInstrAcqStdSim.h"
#include "TRcInstrBrisa.h"
#include "TRcInstrSetup.h"

TestBrisaInstr::TestBrisaInstr(const DDrInstrId& identifier) : TRcInstr(identifier) {}

TestBrisaInstr::~TestBrisaInstr() = default;

DDrInstr* TestBrisaInstr::Make(const DDrInstrId& identifier, DDrDevice*)
{
    return new TestBrisaInstr(identifier);
}

DDrStatus TestBrisaInstr::Create_Child(const DDrBoards& boards, DDrBoard* master,
                                       const DDrBoard::Visibility& visibility, bool skipChecks)
{
    DDrStatus status = TRcInstr::Create_Child(boards, master, visibility, skipChecks);
    if (status.GetSeverity() > 2) {
        return status;
    }
    auto* board = dynamic_cast<TRcBoard*>(master);
    if (board == nullptr) {
        return MORVANE_ERROR_INTERNAL_DEVICENO_INVALID;
    }
    m_conf.reset(TRcInstrBrisa::new_TRcBoardConf(board->GetBoardDesc(), board->GetIniFile(), GetAttrList()));
    if (m_conf == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    std::vector<TRcBoard*> modules;
    for (int32_t module = 0; module < GetNbrOfModules(); ++module) {
        modules.push_back(GetModule(module));
    }
    const auto count = static_cast<uint32_t>(modules.size());
    const auto masterIndex = static_cast<uint32_t>(GetMasterModuleNbr());
    status.KeepWorse(TRcInstrSetup::Create(GetAttrList(), modules.data(), count, masterIndex, m_conf.get(),
                                           UTlSetupBase::Visibility::Publish, m_user));
    status.KeepWorse(TRcInstrSetup::Create(GetAttrList(), modules.data(), count, masterIndex, m_conf.get(),
                                           UTlSetupBase::Visibility::Calibration, m_calibration));
    if (m_user == nullptr || m_calibration == nullptr) {
        return status;
    }
    const UTlIniFile& ini = master->GetIniFile();
    if (master->GetIsSimulated()) {
        m_engine = std::make_unique<TRcInstrAcqStdSim>(GetAttrList(), ini, GetStateMachine(), boards, master,
                                                       m_conf.get(), visibility, GetSimTrigRateAttr());
    } else {
        m_engine = std::make_unique<TRcInstrAcqStd>(GetAttrList(), ini, GetStateMachine(), boards, master,
                                                    m_conf.get(), visibility);
    }
    for (TRcBoard* module : modules) {
        module->SetInstrP(this);
    }
    return status;
}

// The engine and the setups go before the boards they read are cleaned.
DDrStatus TestBrisaInstr::Clean_Child()
{
    m_engine.reset();
    m_calibration.reset();
    m_user.reset();
    m_conf.reset();
    return TRcInstr::Clean_Child();
}

int32_t TestBrisaInstr::GetZKBusType() const
{
    return GetMasterP() != nullptr ? GetMasterP()->GetZKBusType() : 0;
}

TRcBoardDelay TestBrisaInstr::GetDelayCalibration(const TRcInstrSetup&) const
{
    return TRcBoardDelay();
}

TRcInstrAcq* TestBrisaInstr::GetInstrAcqP(const TRcAcqSetup&, const UTlVar::Status&) const
{
    return m_engine.get();
}

TRcInstrSetup* TestBrisaInstr::GetSetupP(const SetupType& type) const
{
    return type == SetupCalibration && m_calibration != nullptr ? m_calibration.get() : m_user.get();
}

int32_t TestBrisaInstr::GetMaxNbrZkbusModules() const
{
    return GetMasterP() != nullptr ? GetMasterP()->GetMaxNbrZkbusModules() : 1;
}

DDrStatus TestBrisaInstr::GenerationRunning(bool* running)
{
    *running = false;
    return DDrStatus();
}

DDrStatus TestBrisaInstr::ReadTDCHistogramHardware(int32_t, int32_t, int32_t*)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

TestBrisaFamily::TestBrisaFamily()
{
    TRcFamilyQuad::Register();
    m_previousInstr = DDrInstrList::RegisterInstrFactory(TRcDescBrisa::BoardTypeBrisa, &TestBrisaInstr::Make);
}

TestBrisaFamily::~TestBrisaFamily()
{
    DDrInstrList::RegisterInstrFactory(TRcDescBrisa::BoardTypeBrisa, m_previousInstr);
}
