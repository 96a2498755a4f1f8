#include "TRcInstrKX858.h"

#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcBoardConfFRT1066.h"
#include "TRcBoardConfKV3966.h"
#include "TRcBoardConfKX858.h"
#include "TRcBoardConfSamplerVex.h"
#include "TRcBoardDelay.h"
#include "TRcBoardZkbus2.h"
#include "TRcDesc.h"
#include "TRcInstrAcqSar.h"
#include "TRcInstrSetup.h"
#include "TRcInstrStateMachine.h"
#include "TRcLUVSetup.h"
#include "TRcTbSetup.h"
#include "TRcTriggerSetup.h"

namespace {

constexpr int32_t TimebaseNone = 0;
constexpr int32_t TimebaseNoConf = 7;
constexpr int32_t TimebaseKV3966 = 8;
constexpr int32_t TimebaseSamplerVex = 9;
constexpr int32_t TimebaseFRT1066 = 12;
constexpr int32_t HiddenInstrument = 1;

} // namespace

TRcInstrKX858::TRcInstrKX858(const DDrInstrId& identifier) : TRcInstr(identifier), m_calAttributes(*this) {}

TRcInstrKX858::~TRcInstrKX858() = default;

DDrInstr* TRcInstrKX858::Make(const DDrInstrId& identifier, DDrDevice*)
{
    return new TRcInstrKX858(identifier);
}

std::unique_ptr<TRcBoardConfA> TRcInstrKX858::new_TRcBoardConf(const TRcDesc& desc, const UTlIniFile& ini,
                                                               const TRcCalibratorTDCFenS863* calTdc,
                                                               UTlAttrList& list)
{
    switch (desc.GetTimebaseType()) {
    case TimebaseNone:
    case TimebaseNoConf:
        return nullptr;
    case TimebaseKV3966:
        return std::make_unique<TRcBoardConfKV3966>(desc, calTdc, list);
    case TimebaseSamplerVex:
        return std::make_unique<TRcBoardConfSamplerVex>(desc, ini, calTdc, list);
    case TimebaseFRT1066:
        return std::make_unique<TRcBoardConfFRT1066>(desc, ini, list);
    default:
        return std::make_unique<TRcBoardConfKX858>(desc, calTdc, ini, list);
    }
}

TRcBoardConfA* TRcInstrKX858::MakeDetectionBoardConf(const TRcDesc& desc, const UTlIniFile& ini,
                                                     UTlAttrList& list)
{
    return new_TRcBoardConf(desc, ini, nullptr, list).release();
}

DDrStatus TRcInstrKX858::Create_Child(const DDrBoards& boards, DDrBoard* master,
                                      const DDrBoard::Visibility& visibility, bool skipChecks)
{
    DDrStatus status = TRcInstr::Create_Child(boards, master, visibility, skipChecks);
    if (status.GetSeverity() > 2) {
        return status;
    }
    auto* zkbus2 = dynamic_cast<TRcBoardZkbus2*>(GetMasterP());
    if (zkbus2 == nullptr) {
        return MORVANE_ERROR_INTERNAL_DEVICENO_INVALID;
    }
    const TRcDesc& desc = zkbus2->GetTRcDesc();
    m_boardConf = new_TRcBoardConf(desc, zkbus2->GetIniFile(), zkbus2->GetCalTdc(), GetAttrList());
    // The board's preparation and the instrument's reads need a board
    // configuration wherever a board digitizes.
    if (m_boardConf == nullptr && CanDigitize()) {
        return MORVANE_ERROR_UNSUPPORTED_DEVICE;
    }
    m_engine = TRcInstrSetupTrio::MakeStdEngine(*this, boards, master, m_boardConf.get(), visibility);
    m_sarEngine = std::make_unique<TRcInstrAcqSar>(GetAttrList(), master->GetIniFile(), GetStateMachine(),
                                                   boards, master, m_boardConf.get(), visibility);
    const bool hidden = visibility.m_flag == HiddenInstrument;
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

// The modules themselves are cleaned by the digitizer instrument, after the
// setups that read them are gone.
DDrStatus TRcInstrKX858::Clean_Child()
{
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
    m_sarEngine.reset();
    return TRcInstr::Clean_Child();
}

int32_t TRcInstrKX858::GetZKBusType() const
{
    return GetMasterP() != nullptr ? GetMasterP()->GetZKBusType() : 0;
}

int32_t TRcInstrKX858::GetMaxNbrZkbusModules() const
{
    return GetMasterP() != nullptr ? GetMasterP()->GetMaxNbrZkbusModules() : 1;
}

TRcBoardDelay TRcInstrKX858::GetDelayCalibration(const TRcInstrSetup& setup) const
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

TRcInstrAcq* TRcInstrKX858::GetInstrAcqP(const TRcAcqSetup& acq, const UTlVar::Status& view) const
{
    return acq.GetAcqModeFlags(view) == SarModeFlags ? m_sarEngine.get() : m_engine.get();
}

TRcInstrSetup* TRcInstrKX858::GetSetupP(const SetupType& type) const
{
    return m_setups.Get(type);
}

DDrStatus TRcInstrKX858::GenerationRunning(bool* running)
{
    *running = false;
    return DDrStatus();
}

DDrStatus TRcInstrKX858::ReadTDCHistogramHardware(int32_t, int32_t, int32_t*)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcInstrKX858::WriteLookUpTable(int32_t adc, double value, int32_t target, int32_t count,
                                          const int32_t* data)
{
    auto* board = dynamic_cast<TRcBoardZkbus2*>(GetMasterP());
    if (board == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    if (GetStateMachine().IsRunning()) {
        return MORVANE_ERROR_INSTRUMENT_RUNNING;
    }
    return board->WriteLookUpTable(adc, value, target, count, data);
}

bool TRcInstrKX858::IsInstrKX858(const DDrInstr& instrument)
{
    return dynamic_cast<const TRcInstrKX858*>(&instrument) != nullptr;
}

DDrStatus TRcInstrKX858::WriteLookUpTableOf(DDrInstr& instrument, int32_t adc, double value, int32_t target,
                                            int32_t count, int32_t* table)
{
    auto* kx858 = dynamic_cast<TRcInstrKX858*>(&instrument);
    return kx858 != nullptr ? kx858->WriteLookUpTable(adc, value, target, count, table)
                            : DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
}
