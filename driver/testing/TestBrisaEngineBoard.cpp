#include "TestBrisaEngineBoard.h"

#include "MvStatusCodes.h"

#include <utility>

DDrStatus TestBrisaEngineBoard::AcqRunning(bool* running)
{
    ++runningPolls;
    *running = m_pollsLeft != 0;
    if (m_pollsLeft > 0) {
        --m_pollsLeft;
    }
    return DDrStatus();
}

DDrStatus TestBrisaEngineBoard::WaitForAcquisitionEnd(const TRcAcqSetup& acq, int32_t timeoutMs)
{
    if (!duringWait) {
        return TRcBoardBrisa::WaitForAcquisitionEnd(acq, timeoutMs);
    }
    std::exchange(duringWait, nullptr)();
    return DDrStatus();
}

DDrStatus TestBrisaEngineBoard::AcqStop()
{
    calls.emplace_back("AcqStop");
    m_pollsLeft = pollsAfterStop;
    return DDrStatus();
}

DDrStatus TestBrisaEngineBoard::AcqForceTrigger(const TRcAcqSetup&, int32_t type, int32_t, int32_t)
{
    calls.push_back("AcqForceTrigger " + std::to_string(type));
    return DDrStatus();
}

DDrStatus TestBrisaEngineBoard::CalibrateMini()
{
    calls.emplace_back("CalibrateMini");
    return DDrStatus();
}

DDrStatus TestBrisaEngineBoard::LoadFull(TRcInstrSetup* setup, TRcBoardConfA* conf, DDrSettlingTime* settling,
                                         const TRcBoardDelay* delay, AfterLoadType* afterLoad)
{
    calls.emplace_back("LoadFull");
    const DDrStatus status = TRcBoardBrisa::LoadFull(setup, conf, settling, delay, afterLoad);
    if (captureAdjustments > 0) {
        --captureAdjustments;
        *afterLoad = AfterLoadCaptureAdjusted;
    }
    return status;
}

DDrStatus TestBrisaEngineBoard::LoadFullStart()
{
    calls.emplace_back("LoadFullStart");
    if (startsToRefuse > 0) {
        --startsToRefuse;
        return MORVANE_ERROR_IO_DEVICE_OFF;
    }
    m_pollsLeft = pollsAfterStart;
    return TRcBoardBrisa::LoadFullStart();
}

DDrStatus TestBrisaEngineBoard::LoadPartialAndStart(const TRcAcqSetup& acq)
{
    calls.emplace_back("LoadPartialAndStart");
    m_pollsLeft = pollsAfterStart;
    return TRcBoardBrisa::LoadPartialAndStart(acq);
}

DDrStatus TestBrisaEngineBoard::Reset(const TRcInstrSetup& setup, const TRcBaseCntrl::ResetType& type)
{
    calls.push_back("Reset " + std::to_string(type));
    m_pollsLeft = 0;
    return TRcBoardBrisa::Reset(setup, type);
}

TRcBoardRead* TestBrisaEngineBoard::GetBoardReadP(const TRcAcqSetup* acq)
{
    return reader != nullptr ? reader : TRcBoardBrisa::GetBoardReadP(acq);
}

DDrStatus TestBrisaEngineBoard::ReadState(bool& running, bool& preTriggerRunning, bool& postTrigger)
{
    running = m_pollsLeft != 0;
    preTriggerRunning = running && preTrigger;
    postTrigger = false;
    return DDrStatus();
}

std::vector<std::string> TestBrisaEngineBoard::TakeCalls()
{
    return std::exchange(calls, {});
}
