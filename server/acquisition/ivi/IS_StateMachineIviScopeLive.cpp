#include "IS_StateMachineIviScopeLive.h"

#include "IS_IdentityBase.h"
#include "IS_InstrumentBase.h"
#include "IS_InstrumentIviScope.h"
#include "IS_IviErrorMessage.h"
#include "IS_IviLibraries.h"
#include "IS_MemoryManager.h"
#include "IS_ReportStatus.h"
#include "IS_ServiceReply.h"
#include "IS_Status.h"
#include "IS_WaveformProducerConsumerBase.h"

#include <QObject>
#include <QScopeGuard>

#include <array>
#include <cstring>
#include <mutex>

IS_StateMachineIviScopeLive::IS_StateMachineIviScopeLive(IS_InstrumentBase& instrument)
    : IS_StateMachineBase(instrument), m_readout(instrument, m_channelFlags, m_channelCount)
{
    m_channelFlags.assign(m_channelFlags.size(), 0);
    m_locked = false;
    StartOrThrow("Instrument State Machine start failed", "MorvaneIS4_/IS_StateMachineIviScopeLive",
                 __LINE__);
}

IS_StateMachineIviScopeLive::~IS_StateMachineIviScopeLive()
{
    StopThread();
}

QString IS_StateMachineIviScopeLive::NotImplemented()
{
    return IS_ServiceReply::Error(IS_Status::NotSupported, QObject::tr("Not implemented"));
}

bool IS_StateMachineIviScopeLive::IsBusy() const
{
    return m_command == AutoSetupCommand;
}

QString IS_StateMachineIviScopeLive::Run(int32_t mode)
{
    return LiveRun(mode);
}

void IS_StateMachineIviScopeLive::RestartAcquisition()
{
    m_restartRequested = true;
}

QString IS_StateMachineIviScopeLive::Calibrate(bool)
{
    return NotImplemented();
}

QString IS_StateMachineIviScopeLive::InstrumentFinder(int32_t)
{
    return NotImplemented();
}

void IS_StateMachineIviScopeLive::HandleError(int32_t status)
{
    if (!HandleIviError(*this, m_instrument, status)) {
        IS_StateMachineBase::HandleError(status);
    }
}

bool IS_StateMachineIviScopeLive::HandleIviError(IS_StateMachineBase& machine, IS_InstrumentBase& instrument,
                                                 int32_t status)
{
    auto* const scope = dynamic_cast<IS_InstrumentIviScope*>(&instrument);
    if (status == 0 || scope == nullptr) {
        return true;
    }
    std::array<char, 256> message = {};
    const int32_t asked =
        IS_IviErrorMessage(scope, status, message.data(), static_cast<int32_t>(message.size()));
    const QString text =
        QString::fromLatin1(message.data(), static_cast<qsizetype>(strnlen(message.data(), message.size())));
    if (asked != 0 || text.contains(QLatin1String("Unknown"))) {
        return false;
    }
    machine.StatusText(status, text);
    return true;
}

void IS_StateMachineIviScopeLive::Report(const char* step, int32_t status) const
{
    IS_IviScopeReadout::ReportStep(step, m_driverHandle, status);
}

int32_t IS_StateMachineIviScopeLive::Step()
{
    switch (m_state) {
    case Idle:
        return IdleStep();
    case ReadingTemperature:
        return ReadingTemperatureStep();
    case AcquisitionComplete:
        return AcquisitionCompleteStep();
    case Error:
        return ErrorStep();
    case StartingAcquisition: {
        // Forgotten before the start: an abort that waited for the start's
        // session lock lands after it, and must start the acquisition again.
        m_restartRequested = false;
        const int32_t status = Acquire();
        return status != 0 ? Fail(status) : EnterAcquisitionStarted();
    }
    case AcquisitionStarted:
        if (m_stopRequested) {
            return StopOnRequest([this] { return AbortAcquisition(); });
        }
        if (m_restartRequested) {
            return AbortAcquisition();
        }
        {
            const int32_t status = WaitForEndOfAcquisition();
            return status != 0 ? Fail(status) : 0;
        }
    case DataReady:
        return EnterReadingTemperature();
    default:
        return 0;
    }
}

int32_t IS_StateMachineIviScopeLive::IdleStep()
{
    const int32_t status = StartIdleStep();
    if (status != 0) {
        return Fail(status);
    }
    const int32_t command = m_command;
    switch (command) {
    case SingleMode:
    case NormalMode:
    case AutoMode:
        return EnterStartingAcquisition();
    case Temperature:
        return EnterReadingTemperature();
    case NoCommand:
        return 0;
    default:
        // Nothing else is served here (a read mode among them): the command
        // ends, so that the worker rests again, unless a run given since
        // took it over.
        return EndCommandUnlessChanged(command);
    }
}

int32_t IS_StateMachineIviScopeLive::ReadingTemperatureStep()
{
    int32_t temperature = 0;
    if (m_temperatureRequested) {
        temperature = ReadTemperature();
    }
    if (m_stopRequested) {
        return StopOnRequest([this] { return AbortAcquisition(); });
    }
    const int32_t command = m_command;
    switch (command) {
    case SingleMode:
        // A single acquisition asked for while a reading from idle ran is
        // still to be made.
        return m_readingFollowsAcquisition ? EndCommandUnlessChanged(command) : EnterNextAcquisition();
    case NormalMode:
    case AutoMode:
        return EnterNextAcquisition();
    case Temperature:
        return temperature != 0 ? Fail(temperature) : EndCommandUnlessChanged(command);
    default:
        return EndCommandUnlessChanged(command);
    }
}

int32_t IS_StateMachineIviScopeLive::AcquisitionCompleteStep()
{
    if (m_stopRequested) {
        return StopOnRequest([this] { return AbortAcquisition(); });
    }
    bool blockRead = true;
    const int32_t status = ReadBlock(blockRead);
    if (status != 0) {
        return Fail(status);
    }
    if (blockRead) {
        return EnterDataReady();
    }
    if (PoolStoppedUnderRun()) {
        // The pool was stopped under the run: the run starts over and its
        // next start prepares a pool.
        return AbortAcquisition();
    }
    return 0;
}

int32_t IS_StateMachineIviScopeLive::ErrorStep()
{
    ReleaseCurrentBlock();
    TellLastError();
    if (IsHardwareFailure() != 0) {
        return EnterHardwareFailure();
    }
    return StopAcquisition();
}

int32_t IS_StateMachineIviScopeLive::Acquire()
{
    const std::lock_guard lock(m_instrument.Mutex());
    int32_t status = 0;
    {
        status = m_instrument.LockSession();
        // Given back however the start ends: a step out of memory goes on to
        // the error step, and a hold its worker kept would keep every other
        // thread's LockSession waiting for good.
        const auto unlock = qScopeGuard([this] { m_instrument.UnlockSession(); });
        if (status >= 0) {
            status = IS_IviLibraries::InitiateAcquisition(m_driverHandle);
        }
        // A stop asked for before this start ends the run at the next step,
        // which aborts this acquisition unread. Preparing the read-out for
        // settings written since (the auto-store switching itself off after
        // its stop) would drain the pool and replace the arrays, and the
        // stopped scope's live traces would lose the last acquisition read.
        // The change stays counted for the next start; a run asked for
        // meanwhile withdraws the stop, and the restart makes it start again
        // prepared.
        const bool stopPending = status >= 0 && m_stopRequested;
        if (stopPending) {
            m_restartRequested = true;
        }
        // The scope is started before the read-out is prepared: a
        // preparation error fails the step after the start.
        if (status >= 0 && !stopPending && (ReadoutOutdated() || !m_readout.HoldsRegisteredArrays())) {
            status = PrepareReadout();
        }
    }
    Report("Starting", status);
    return status;
}

int32_t IS_StateMachineIviScopeLive::EnterAcquisitionStarted()
{
    m_settingsChanged = false;
    m_state = AcquisitionStarted;
    return 0;
}

int32_t IS_StateMachineIviScopeLive::WaitForEndOfAcquisition()
{
    int32_t status = 0;
    {
        status = m_instrument.LockSession();
        const auto unlock = qScopeGuard([this] { m_instrument.UnlockSession(); });
        ViInt32 value = 0;
        if (status >= 0) {
            status = IS_IviLibraries::AcquisitionStatus(m_driverHandle, &value);
        }
        if (status == 0 && value == 1) {
            m_instrument.CountAcquisition();
            m_instrument.CountTriggeredAcquisition();
            m_state = AcquisitionComplete;
        }
    }
    Report("AcquisitionDone", status);
    return status;
}

int32_t IS_StateMachineIviScopeLive::PrepareReadout()
{
    int32_t status = 0;
    {
        status = m_instrument.LockSession();
        const auto unlock = qScopeGuard([this] { m_instrument.UnlockSession(); });
        if (status >= 0) {
            status = StopProducerConsumer();
        }
        if (status >= 0) {
            m_readoutFlag = false;
            status = m_readout.Prepare(m_instrument.AttributeLong("nbBufferBlocks", 0), true,
                                       CommandName().toLatin1().constData());
            m_sampleSize = m_readout.SampleSize();
            m_readoutFlag = status == 0;
        }
    }
    Report("RequestDataBuffer", status);
    return status;
}

int32_t IS_StateMachineIviScopeLive::ReadBlock(bool& blockRead)
{
    int32_t status = 0;
    {
        status = m_instrument.LockSession();
        const auto unlock = qScopeGuard([this] { m_instrument.UnlockSession(); });
        if (status >= 0) {
            const auto pool = IS_MemoryManager::instance()->FindPool(
                QString::number(m_instrument.Identity().SerialNumber()));
            int32_t block = -1;
            status = BlockToWrite(pool.get(), block);
            if (status == 0 && block < 0) {
                blockRead = false;
            } else if (status == 0) {
                // Published or given back below: the machine holds no block
                // after the read, nor after one that ran out of memory, which
                // would leave the block in use for good and hold every later
                // stop of the pool.
                try {
                    for (int32_t channel = 1; channel <= m_channelCount && status == 0; ++channel) {
                        if (m_channelFlags[static_cast<size_t>(channel - 1)] != 0) {
                            status = m_readout.ReadChannel(channel, block, true);
                        }
                    }
                } catch (...) {
                    pool->ReleaseBlock(block);
                    throw;
                }
                // A block not read whole never reaches the clients.
                if (status == 0) {
                    pool->Publish(block);
                } else {
                    pool->ReleaseBlock(block);
                }
            }
        }
    }
    Report("ReadData", status);
    return status;
}

int32_t IS_StateMachineIviScopeLive::StopAcquisition()
{
    EndFailedCommand();
    return AbortAcquisition();
}

int32_t IS_StateMachineIviScopeLive::AbortAcquisition()
{
    const int32_t status = IS_IviScopeReadout::Abort(m_instrument);
    if (status == 0) {
        EnterIdleAfterDeviceStop();
    }
    Report("Stop Acquisition", status);
    return status;
}
