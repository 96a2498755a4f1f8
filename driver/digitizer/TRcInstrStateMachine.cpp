#include "TRcInstrStateMachine.h"

TRcInstrStateMachine::TRcInstrStateMachine() = default;

void TRcInstrStateMachine::Init()
{
    m_state = MvAcqIdle;
    m_stoppedByUser = false;
    m_running = false;
    m_dataReady = false;
    ClearReadMark();
    m_fullLoadPending = true;
}

void TRcInstrStateMachine::Reset()
{
    m_state = MvAcqIdle;
    m_fullLoadPending = true;
    m_running = false;
}

void TRcInstrStateMachine::RestoreRegisters()
{
    m_state = MvAcqStopped;
    m_dataValid = DataRegistersRestored;
    m_fullLoadPending = true;
}

void TRcInstrStateMachine::AcqStart()
{
    m_state = MvAcqStarted;
    m_running = true;
    m_stoppedByUser = false;
    m_dataReady = false;
    ClearReadMark();
    m_fullLoadPending = false;
    m_dataValid = DataAcquired;
    if (m_measuresEnabled) {
        m_acqTimer.Start();
    } else {
        m_acqTimer.Reset();
    }
}

void TRcInstrStateMachine::Arm()
{
    m_state = MvAcqArmed;
}

void TRcInstrStateMachine::Trig()
{
    m_state = MvAcqTriggered;
}

void TRcInstrStateMachine::Done()
{
    m_state = MvAcqDone;
    m_running = false;
    m_dataReady = true;
    m_acqTimer.Stop();
}

void TRcInstrStateMachine::AcqStop()
{
    m_state = MvAcqStopped;
    m_running = false;
    m_stoppedByUser = true;
    m_dataReady = true;
    ClearReadMark();
    m_fullLoadPending = false;
    m_acqTimer.Stop();
}

void TRcInstrStateMachine::SetDataReady(bool ready)
{
    m_dataReady = ready;
    if (!ready) {
        ClearReadMark();
    }
    if (m_running) {
        if (ready) {
            m_acqTimer.Stop();
        } else {
            m_acqTimer.Start();
        }
    }
}

void TRcInstrStateMachine::Read()
{
    m_dataRead = true;
}

void TRcInstrStateMachine::ClearReadMark()
{
    m_dataRead = false;
    ++m_readMarkNumber;
}

void TRcInstrStateMachine::SetDataInvalid()
{
    m_dataReady = false;
    m_dataValid = DataInvalid;
}

void TRcInstrStateMachine::SetIOError()
{
    m_state = MvAcqIOError;
    SetDataInvalid();
}

void TRcInstrStateMachine::SetClocksUsed(bool used)
{
    m_clocksUsed = used;
    if (!used) {
        m_running = false;
        return;
    }
    m_state = MvAcqIdle;
    m_running = true;
    m_stoppedByUser = false;
    m_dataReady = false;
    ClearReadMark();
    m_fullLoadPending = false;
    m_dataValid = DataInvalid;
}

void TRcInstrStateMachine::AddAttributes(UTlAttrList& list)
{
    m_acqTimer.AddAttributes(list);
}

void TRcInstrStateMachine::RemoveAttributes(UTlAttrList& list)
{
    m_acqTimer.RemoveAttributes(list);
}
