#include "DTmCalibratorMeasures.h"

#include "DTmCaliberTDC.h"
#include "DTmParametersTDC.h"

DTmCalibratorMeasures::DTmCalibratorMeasures(DTmBoardTDC* board) : m_board(board) {}

DTmCalibratorMeasures::~DTmCalibratorMeasures() = default;

DDrStatus DTmCalibratorMeasures::AcqPrepare(const DTmCaliberTDC* caliber, const DTmParametersTDC* parameters)
{
    DDrStatus status;
    if (parameters != nullptr) {
        status.KeepWorse(m_board->Prepare(*parameters));
    }
    if (caliber != nullptr) {
        status.KeepWorse(m_board->SetCaliber(*caliber));
    }
    return status;
}

DDrStatus DTmCalibratorMeasures::AcqStart()
{
    DDrStatus status = m_board->Start();
    status.KeepWorse(m_board->Rearm());
    return status.GetCode() == MORVANE_ERROR_INSTRUMENT_RUNNING ? DDrStatus() : status;
}

DDrStatus DTmCalibratorMeasures::AcqWaitEnd(uint32_t timeoutMs)
{
    return m_board->WaitForEndOfAcq(nullptr, nullptr, timeoutMs);
}

DDrStatus DTmCalibratorMeasures::AcqCleanUp()
{
    DDrStatus status = m_board->Unarm();
    status.KeepWorse(m_board->Stop());
    return status.GetCode() == MORVANE_ERROR_INSTRUMENT_STOPPED ? DDrStatus() : status;
}

DDrStatus DTmCalibratorMeasures::AcqStop()
{
    return DDrStatus();
}
