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
    // A board that an acquisition before left started answers that it runs,
    // which is no failure; merged with the rearm's status, that larger code
    // would hide a rearm the module refused.
    DDrStatus status = m_board->Start();
    if (status.GetCode() == MORVANE_ERROR_INSTRUMENT_RUNNING) {
        status = DDrStatus();
    }
    status.KeepWorse(m_board->Rearm());
    return status.GetCode() == MORVANE_ERROR_INSTRUMENT_RUNNING ? DDrStatus() : status;
}

DDrStatus DTmCalibratorMeasures::AcqWaitEnd(uint32_t timeoutMs)
{
    return m_board->WaitForEndOfAcq(nullptr, nullptr, timeoutMs);
}

DDrStatus DTmCalibratorMeasures::AcqCleanUp()
{
    // An acquisition that ended on its own left the board disarmed, and the
    // disarm answers that it is stopped, which is no failure; merged with
    // the stop's status, that larger code would hide a stop the module
    // refused.
    DDrStatus status = m_board->Unarm();
    if (status.GetCode() == MORVANE_ERROR_INSTRUMENT_STOPPED) {
        status = DDrStatus();
    }
    status.KeepWorse(m_board->Stop());
    return status.GetCode() == MORVANE_ERROR_INSTRUMENT_STOPPED ? DDrStatus() : status;
}

DDrStatus DTmCalibratorMeasures::AcqStop()
{
    return DDrStatus();
}
