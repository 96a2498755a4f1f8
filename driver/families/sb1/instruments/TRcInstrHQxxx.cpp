#include "TRcInstrHQxxx.h"

#include <algorithm>

#include "DDrInstrMutex.h"
#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcAveragerSetupHQxxx.h"
#include "TRcDescBoardA.h"
#include "TRcInstrAcqProc.h"
#include "TRcInstrReadHQxxx.h"
#include "TRcInstrSetup.h"
#include "TRcReadDataTimer.h"

namespace {

constexpr UTlVar::Status HqInstrLoaded = UTlVar::Status::Saved;

// A change the setup took as asked, or adapted, is loaded.
bool HqInstrIsTaken(const DDrStatus& status)
{
    return status.GetCode() == VI_SUCCESS || status.GetCode() == MORVANE_WARN_SETUP_ADAPTED;
}

// The gate arrays of both setup types.
bool HqInstrIsSetupType(int32_t type)
{
    return type == 0 || type == 1;
}

// The processing flags that mark the acquisition done at the end of a pass.
constexpr int32_t HqInstrFlagsEndAcquisition = 2;

} // namespace

TRcInstrHQxxx::TRcInstrHQxxx(const DDrInstrId& identifier) : TRcInstrKX823(identifier) {}

TRcInstrHQxxx::~TRcInstrHQxxx() = default;

DDrInstr* TRcInstrHQxxx::Make(const DDrInstrId& identifier, DDrDevice*)
{
    return new TRcInstrHQxxx(identifier);
}

DDrStatus TRcInstrHQxxx::Clean_Child()
{
    m_procEngine.reset();
    m_avgReader.reset();
    return TRcInstrKX823::Clean_Child();
}

DDrStatus TRcInstrHQxxx::Create_Child(const DDrBoards& boards, DDrBoard* master,
                                      const DDrBoard::Visibility& visibility, bool skipChecks)
{
    const DDrStatus status = TRcInstrKX823::Create_Child(boards, master, visibility, skipChecks);
    if (status.GetSeverity() <= 2 && master != nullptr) {
        m_procEngine =
            std::make_unique<TRcInstrAcqProc>(GetAttrList(), master->GetIniFile(), m_procStateMachine, boards,
                                              master, GetBoardConf(), visibility);
    }
    m_avgReader = std::make_unique<TRcInstrReadHQxxx>();
    return status;
}

DDrStatus TRcInstrHQxxx::Init_Child(const DDrInstrOptions& options, bool flag)
{
    const DDrStatus status = TRcInstrKX823::Init_Child(options, flag);
    m_procStateMachine.Init();
    return status;
}

TRcAveragerSetupHQxxx* TRcInstrHQxxx::GetSetupOfAverager() const
{
    const TRcInstrSetup* const setup = GetSetupP(SetupUser);
    return setup != nullptr ? setup->GetSetupOfAveragerHQxxx() : nullptr;
}

DDrStatus TRcInstrHQxxx::UpdateAfter(const DDrStatus& change, bool changed)
{
    // A client's callback on the attribute may answer a failure after the
    // value changed: the instrument then reads the new value back, and the
    // next start must not run with the one loaded before.
    if (HqInstrIsTaken(change) || (changed && change.GetSeverity() <= 2)) {
        Update();
    }
    return change;
}

DDrStatus TRcInstrHQxxx::MvDrvD1_configAvgConfig(int32_t channel, const char* name, void* value,
                                                 DDrAvgValueType type)
{
    TRcAveragerSetupHQxxx* const avg = GetSetupOfAverager();
    if (avg == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    if (const DDrStatus refused = TRcAveragerSetupHQxxx::CheckValueType(name, type); refused.GetCode() != 0) {
        return refused;
    }
    bool changed = false;
    const DDrStatus status = avg->SetAttribute(channel, name, value, &changed);
    return UpdateAfter(status, changed);
}

DDrStatus TRcInstrHQxxx::MvDrvD1_getAvgConfig(int32_t channel, const char* name, void* value,
                                              DDrAvgValueType type)
{
    const TRcAveragerSetupHQxxx* const avg = GetSetupOfAverager();
    if (avg == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    if (const DDrStatus refused = TRcAveragerSetupHQxxx::CheckValueType(name, type); refused.GetCode() != 0) {
        return refused;
    }
    return DDrStatus(avg->GetAttribute(channel, name, value, UTlVar::Status::Coherent).GetCode());
}

DDrStatus TRcInstrHQxxx::MvDrvD1_configSetupArray(int32_t channel, int32_t type, int32_t count, void* data)
{
    if (channel <= 0 || channel > MvDrv_getNumberOfChannels()) {
        return VI_ERROR_PARAMETER2;
    }
    if (!HqInstrIsSetupType(type)) {
        return VI_ERROR_PARAMETER3;
    }
    // As the read refuses it: objects to copy need somewhere to come from.
    if (count > 0 && data == nullptr) {
        return VI_ERROR_PARAMETER5;
    }
    TRcAveragerSetupHQxxx* const avg = GetSetupOfAverager();
    if (avg == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    return UpdateAfter(avg->SetConfigArray(channel, type, data, count));
}

DDrStatus TRcInstrHQxxx::MvDrvD1_getSetupArray(int32_t channel, int32_t type, int32_t count, void* data,
                                               int32_t* outCount)
{
    if (channel < 1 || channel > MvDrv_getNumberOfChannels()) {
        return VI_ERROR_PARAMETER2;
    }
    if (!HqInstrIsSetupType(type)) {
        return VI_ERROR_PARAMETER3;
    }
    if (count > 0 && data == nullptr) {
        return VI_ERROR_PARAMETER5;
    }
    if (outCount == nullptr) {
        return VI_ERROR_PARAMETER6;
    }
    const TRcAveragerSetupHQxxx* const avg = GetSetupOfAverager();
    if (avg == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    int32_t objects = 0;
    DDrStatus status = avg->GetNbrConfigObjects(channel, type, &objects);
    objects = std::min(objects, count);
    *outCount = objects;
    if (data != nullptr) {
        const DDrStatus copied = avg->GetConfigArray(channel, type, data, objects);
        if (static_cast<uint32_t>(copied.GetCode()) > static_cast<uint32_t>(status.GetCode())) {
            status = copied;
        }
    }
    return status;
}

DDrStatus TRcInstrHQxxx::SetContinuousAccu(int32_t value, bool* changed)
{
    TRcAveragerSetupHQxxx* const avg = GetSetupOfAverager();
    if (avg == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    return avg->SetAttribute(0, "ContinuousAccu", &value, changed);
}

DDrStatus TRcInstrHQxxx::AcquisitionStart(int32_t mode, int32_t flags, int32_t parameters, int32_t reserved,
                                          bool internalStart)
{
    constexpr int32_t ModeContinueAccumulating = 2;
    if (mode != ModeContinueAccumulating) {
        return TRcInstrKX823::AcquisitionStart(mode, flags, parameters, reserved, internalStart);
    }
    // The start may have loaded the raised value, and the lowering moves it
    // back even when it or the start answers a failure, or runs out of
    // memory: the next plain start must load it.
    const auto lower = [this](DDrStatus status) {
        bool lowered = false;
        status.KeepWorse(SetContinuousAccu(0, &lowered));
        return UpdateAfter(status, lowered);
    };
    try {
        const DDrStatus raised = SetContinuousAccu(1);
        if (!HqInstrIsTaken(raised)) {
            // A client's callback on the attribute may answer a failure
            // once the value is raised: a start that did not run must not
            // leave it so, for the next load to put on the module.
            SetContinuousAccu(0);
            return raised;
        }
        Update();
        return lower(TRcInstrKX823::AcquisitionStart(mode, flags, parameters, reserved, internalStart));
    } catch (...) {
        lower(DDrStatus());
        throw;
    }
}

TRcInstrAcq* TRcInstrHQxxx::GetInstrAcqPForReadout(const TRcInstrSetup* setup,
                                                   const MvReadParameters* parameters) const
{
    if (m_procEngine != nullptr) {
        switch (setup->GetAcqSetup().GetAcqMode(HqInstrLoaded)) {
        case TRcDescBoardA::AcqPingPong:
        case TRcDescBoardA::AcqSSR:
            return m_procEngine.get();
        case TRcDescBoardA::AcqPeakTDC: {
            int32_t histogramMode = 0;
            if (const TRcAveragerSetupHQxxx* avg = setup->GetSetupOfAveragerHQxxx(); avg != nullptr) {
                avg->GetAttribute(0, "TdcHistogramMode", &histogramMode, UTlVar::Status::Coherent);
            }
            if (histogramMode <= 0) {
                return m_procEngine.get();
            }
            break;
        }
        default:
            break;
        }
    }
    return TRcInstrKX823::GetInstrAcqPForReadout(setup, parameters);
}

TRcInstrRead* TRcInstrHQxxx::GetInstrReadP(const TRcInstrSetup& setup, const TRcChanDesc& channel,
                                           const MvReadDataMode& readMode) const
{
    if (setup.GetAcqSetup().GetAcqMode(HqInstrLoaded) != TRcDescBoardA::AcqDigitizer &&
        m_avgReader != nullptr) {
        return m_avgReader.get();
    }
    return TRcInstrKX823::GetInstrReadP(setup, channel, readMode);
}

DDrStatus TRcInstrHQxxx::ProcessingStart(int32_t processType, int32_t flags)
{
    TRcInstrSetup* const setup = GetSetupP(SetupUser);
    TRcInstrAcq* const engine = GetInstrAcqP(setup->GetAcqSetup(), HqInstrLoaded);
    if (GetMutex().IsAPIInUse(0, DDrInstrMutex::HeldTwice)) {
        return MORVANE_ERROR_INSTRUMENT_IN_USE;
    }
    if (engine == nullptr || engine->GetStateMachine().GetDataValid() == TRcInstrStateMachine::DataInvalid) {
        return MORVANE_ERROR_NO_DATA;
    }
    if (m_procEngine == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    TRcInstrAcq::AfterStartType afterStart = TRcInstrAcq::AfterStartNothing;
    const DDrStatus status = m_procEngine->Start(setup, TRcInstrAcq::StartProcessing, processType, flags,
                                                 GetReadTimer().IsEnabled(), &afterStart);
    if (status.GetSeverity() <= 1) {
        m_lastProcFlags = flags;
    }
    return status;
}

DDrStatus TRcInstrHQxxx::ProcessingStop()
{
    if (m_procEngine == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    const DDrStatus status = m_procEngine->Stop(*GetSetupP(SetupUser));
    if (m_lastProcFlags != 0 && status.GetSeverity() <= 1) {
        GetStateMachine().Done();
    }
    return status;
}

DDrStatus TRcInstrHQxxx::ProcessingRunning(bool* running)
{
    *running = false;
    if (m_procEngine == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    return m_procEngine->Running(GetSetupP(SetupUser)->GetAcqSetup(), false, running);
}

DDrStatus TRcInstrHQxxx::WaitForProcessingEnd(int32_t timeoutMs)
{
    if (m_procEngine == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    const DDrStatus status =
        m_procEngine->WaitForEnd(&GetMutex(), GetSetupP(SetupUser)->GetAcqSetup(), timeoutMs);
    if (m_lastProcFlags == HqInstrFlagsEndAcquisition && status.GetCode() == VI_SUCCESS) {
        GetStateMachine().Done();
    }
    return status;
}

bool TRcInstrHQxxx::IsInstrHQxxx(const DDrInstr& instrument)
{
    return dynamic_cast<const TRcInstrHQxxx*>(&instrument) != nullptr;
}

bool TRcInstrHQxxx::HasAveragerSetup(const DDrInstr& instrument)
{
    const auto* hq = dynamic_cast<const TRcInstrHQxxx*>(&instrument);
    return hq != nullptr && hq->GetSetupOfAverager() != nullptr;
}

DDrStatus TRcInstrHQxxx::StartProcessing(DDrInstr& instrument, int32_t type, int32_t flags)
{
    return dynamic_cast<TRcInstrHQxxx&>(instrument).ProcessingStart(type, flags);
}

DDrStatus TRcInstrHQxxx::IsProcessing(DDrInstr& instrument, bool* running)
{
    return dynamic_cast<TRcInstrHQxxx&>(instrument).ProcessingRunning(running);
}

DDrStatus TRcInstrHQxxx::StopProcessing(DDrInstr& instrument)
{
    return dynamic_cast<TRcInstrHQxxx&>(instrument).ProcessingStop();
}

DDrStatus TRcInstrHQxxx::WaitForProcessing(DDrInstr& instrument, int32_t timeoutMs)
{
    return dynamic_cast<TRcInstrHQxxx&>(instrument).WaitForProcessingEnd(timeoutMs);
}
