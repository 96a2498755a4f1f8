#include "TestKX823Instr.h"

#include <cstring>
#include <vector>

#include "MvStatusCodes.h"
#include "TRcBoard.h"
#include "TRcBoardDelay.h"
#include "TRcInstrAcqStd.h"
#include "TRcInstrSetup.h"
#include "TestRcBoardConf.h"
#include "TestScriptedAcq.h"

TestKX823Instr::TestKX823Instr(const DDrInstrId& identifier) : TRcInstr(identifier) {}

TestKX823Instr::~TestKX823Instr() = default;

DDrInstr* TestKX823Instr::Make(const DDrInstrId& identifier, DDrDevice*)
{
    return new TestKX823Instr(identifier);
}

DDrStatus TestKX823Instr::Create_Child(const DDrBoards& boards, DDrBoard* master,
                                       const DDrBoard::Visibility& visibility, bool skipChecks)
{
    DDrStatus status = TRcInstr::Create_Child(boards, master, visibility, skipChecks);
    if (status.GetSeverity() > 2) {
        return status;
    }
    m_conf = std::make_unique<TestRcBoardConf>(GetAttrList());
    m_conf->realNbrSamplesRule = TestRcBoardConf::ExactSegments();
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
    m_engine = MakeEngine(boards, master, m_conf.get(), visibility);
    for (TRcBoard* module : modules) {
        module->SetInstrP(this);
    }
    return status;
}

std::unique_ptr<TRcInstrAcq> TestKX823Instr::MakeEngine(const DDrBoards& boards, DDrBoard* master,
                                                        TRcBoardConfA* conf,
                                                        const DDrBoard::Visibility& visibility)
{
    const UTlIniFile& ini = master->GetIniFile();
    if (master->GetIsSimulated()) {
        return std::make_unique<TestScriptedAcq>(GetAttrList(), ini, GetStateMachine(), boards, master, conf,
                                                 visibility, GetSimTrigRateAttr());
    }
    return std::make_unique<TRcInstrAcqStd>(GetAttrList(), ini, GetStateMachine(), boards, master, conf,
                                            visibility);
}

// The engine and the setups go before the boards they read are cleaned.
DDrStatus TestKX823Instr::Clean_Child()
{
    m_engine.reset();
    m_calibration.reset();
    m_user.reset();
    m_conf.reset();
    return TRcInstr::Clean_Child();
}

int32_t TestKX823Instr::GetZKBusType() const
{
    return GetMasterP() != nullptr ? GetMasterP()->GetZKBusType() : 0;
}

TRcBoardConfA* TestKX823Instr::GetBoardConf() const
{
    return m_conf.get();
}

TRcBoardDelay TestKX823Instr::GetDelayCalibration(const TRcInstrSetup&) const
{
    return TRcBoardDelay();
}

TRcInstrAcq* TestKX823Instr::GetInstrAcqP(const TRcAcqSetup&, const UTlVar::Status&) const
{
    return m_engine.get();
}

TRcInstrSetup* TestKX823Instr::GetSetupP(const SetupType& type) const
{
    return type == SetupCalibration && m_calibration != nullptr ? m_calibration.get() : m_user.get();
}

int32_t TestKX823Instr::GetMaxNbrZkbusModules() const
{
    return GetMasterP() != nullptr ? GetMasterP()->GetMaxNbrZkbusModules() : 1;
}

DDrStatus TestKX823Instr::GenerationRunning(bool* running)
{
    *running = false;
    return DDrStatus();
}

DDrStatus TestKX823Instr::ReadTDCHistogramHardware(int32_t, int32_t count, int32_t* histogram)
{
    if (m_tdcHistogram.empty()) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    if (histogram == nullptr || count < 0 || static_cast<size_t>(count) * 4 < m_tdcHistogram.size()) {
        return VI_ERROR_PARAMETER4;
    }
    std::memcpy(histogram, m_tdcHistogram.data(), m_tdcHistogram.size());
    return DDrStatus();
}
