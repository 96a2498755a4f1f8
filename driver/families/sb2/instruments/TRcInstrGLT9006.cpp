#include "TRcInstrGLT9006.h"

#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcBoardConfGLT9006.h"
#include "TRcBoardDelay.h"
#include "TRcBoardGLT9006.h"
#include "TRcDescGLT9006.h"
#include "TRcInstrSetup.h"
#include "TRcInstrStateMachine.h"

namespace {

constexpr int32_t InstrGlt9006Hidden = 1;

} // namespace

TRcInstrGLT9006::TRcInstrGLT9006(const DDrInstrId& identifier) : TRcInstr(identifier), m_calAttributes(*this)
{}

TRcInstrGLT9006::~TRcInstrGLT9006() = default;

DDrInstr* TRcInstrGLT9006::Make(const DDrInstrId& identifier, DDrDevice*)
{
    return new TRcInstrGLT9006(identifier);
}

DDrStatus TRcInstrGLT9006::Create_Child(const DDrBoards& boards, DDrBoard* master,
                                        const DDrBoard::Visibility& visibility, bool skipChecks)
{
    DDrStatus status = TRcInstr::Create_Child(boards, master, visibility, skipChecks);
    if (status.GetSeverity() > 2) {
        return status;
    }
    const auto* board = dynamic_cast<const TRcBoard*>(GetMasterP());
    const auto* desc =
        board != nullptr ? dynamic_cast<const TRcDescGLT9006*>(&board->GetBoardDesc()) : nullptr;
    if (desc == nullptr) {
        return MORVANE_ERROR_UNSUPPORTED_DEVICE;
    }
    m_boardConf = std::make_unique<TRcBoardConfGLT9006>(*desc, board->GetIniFile(), GetAttrList());
    m_engine = TRcInstrSetupTrio::MakeStdEngine(*this, boards, master, m_boardConf.get(), visibility);
    const bool hidden = visibility.m_flag == InstrGlt9006Hidden;
    const DDrStatus setups = m_setups.Create(*this, m_boardConf.get(), hidden);
    if (setups.GetSeverity() > 2 || m_setups.User() == nullptr) {
        return setups.GetSeverity() > 2 ? setups : DDrStatus(MORVANE_ERROR_INTERNAL_DEVICENO_INVALID);
    }
    m_setups.SpreadZkbus2Configs(*this, master, hidden);
    TRcInstrSetup::ApplyType apply = TRcInstrSetup::ApplyAtStart;
    m_setups.User()->Update(false, false, true, apply);
    m_calAttributes.Add();
    return status;
}

DDrStatus TRcInstrGLT9006::Init_Child(const DDrInstrOptions& options, bool flag)
{
    const DDrStatus status = TRcInstr::Init_Child(options, flag);
    const auto* board = dynamic_cast<const TRcBoardGLT9006*>(GetMasterP());
    if (board != nullptr && m_setups.User() != nullptr) {
        m_setups.User()->GetAcqSetup().MaskAcqModes(static_cast<uint32_t>(board->GetAcqModeMask()));
        Update();
    }
    return status;
}

// The modules themselves are cleaned by the digitizer instrument, after the
// setups that read them are gone.
DDrStatus TRcInstrGLT9006::Clean_Child()
{
    m_calAttributes.Remove();
    const bool created = GetMasterModuleNbr() >= 0;
    for (int32_t module = 0; created && module < GetNbrOfModules(); ++module) {
        if (TRcBoard* board = GetModule(module); board != nullptr) {
            board->RestoreOriginalMemDepth();
        }
    }
    // The setups point at the boards' channel descriptors: they go before
    // the base cleans the boards, which frees those descriptors.
    m_setups.Reset();
    m_boardConf.reset();
    m_engine.reset();
    return TRcInstr::Clean_Child();
}

DDrStatus TRcInstrGLT9006::MvDrvD1_configAvgConfig(int32_t, const char*, void*, DDrAvgValueType)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcInstrGLT9006::MvDrvD1_getAvgConfig(int32_t, const char*, void*, DDrAvgValueType)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

int32_t TRcInstrGLT9006::GetZKBusType() const
{
    return GetMasterP() != nullptr ? GetMasterP()->GetZKBusType() : 0;
}

int32_t TRcInstrGLT9006::GetMaxNbrZkbusModules() const
{
    return GetMasterP() != nullptr ? GetMasterP()->GetMaxNbrZkbusModules() : 1;
}

TRcBoardConfA* TRcInstrGLT9006::GetBoardConf() const
{
    return m_boardConf.get();
}

TRcBoardDelay TRcInstrGLT9006::GetDelayCalibration(const TRcInstrSetup& setup) const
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

TRcInstrAcq* TRcInstrGLT9006::GetInstrAcqP(const TRcAcqSetup&, const UTlVar::Status&) const
{
    return m_engine.get();
}

TRcInstrSetup* TRcInstrGLT9006::GetSetupP(const SetupType& type) const
{
    return m_setups.Get(type);
}

DDrStatus TRcInstrGLT9006::GenerationRunning(bool* running)
{
    *running = false;
    return DDrStatus();
}

DDrStatus TRcInstrGLT9006::ReadTDCHistogramHardware(int32_t, int32_t, int32_t*)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcInstrGLT9006::WriteLookUpTable(int32_t adc, double value, int32_t target, int32_t count,
                                            const int32_t* data)
{
    auto* board = dynamic_cast<TRcBoardZkbus4*>(GetMasterP());
    if (board == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    if (GetStateMachine().IsRunning()) {
        return MORVANE_ERROR_INSTRUMENT_RUNNING;
    }
    return board->WriteLookUpTable(adc, value, target, count, data);
}
