#include "IS_StateMachineIviScopeSingleShot.h"

#include "IS_IdentityBase.h"
#include "IS_InstrumentBase.h"
#include "IS_InstrumentIviScope.h"
#include "IS_InstrumentTekScope.h"
#include "IS_IviLibraries.h"
#include "IS_MemoryManager.h"
#include "IS_ReportStatus.h"
#include "IS_StateMachineIviScopeLive.h"
#include "IS_Status.h"
#include "IS_Waveform.h"
#include "IS_WaveformProducerConsumerBase.h"

#include <QScopeGuard>
#include <QThread>

#include <mutex>

IS_StateMachineIviScopeSingleShot::IS_StateMachineIviScopeSingleShot(IS_InstrumentBase& instrument)
    : IS_StateMachineSingleShotBase(instrument), m_readout(instrument, m_channelFlags, m_channelCount)
{
    m_channelFlags.assign(m_channelFlags.size(), 0);
    m_locked = false;
    StartOrThrow("SingleShot State Machine start failed", "MorvaneIS4_/IS_StateMachineIviScopeSingleShot",
                 __LINE__);
}

IS_StateMachineIviScopeSingleShot::~IS_StateMachineIviScopeSingleShot()
{
    StopThread();
}

QString IS_StateMachineIviScopeSingleShot::Calibrate(bool)
{
    return IS_StateMachineIviScopeLive::NotImplemented();
}

void IS_StateMachineIviScopeSingleShot::Report(const char* step, int32_t status) const
{
    IS_IviScopeReadout::ReportStep(step, m_driverHandle, status);
}

void IS_StateMachineIviScopeSingleShot::HandleError(int32_t status)
{
    if (!IS_StateMachineIviScopeLive::HandleIviError(*this, m_instrument, status)) {
        IS_StateMachineSingleShotBase::HandleError(status);
    }
}

int32_t IS_StateMachineIviScopeSingleShot::CheckFreshCalibration()
{
    return 0;
}

int32_t IS_StateMachineIviScopeSingleShot::UnlockAcquisition()
{
    m_acquisitionStatus = 1;
    m_acquisitionRunning = false;
    m_locked = false;
    return 0;
}

std::optional<bool> IS_StateMachineIviScopeSingleShot::AwaitedAcquisitionComplete()
{
    if (!m_awaitingAcquisition) {
        return std::nullopt;
    }
    // A status that cannot be read counts as still waiting: arming again
    // keeps the shot from waiting for ever.
    ViInt32 value = 0;
    return IS_IviLibraries::AcquisitionStatus(m_driverHandle, &value) >= 0 && value == 1;
}

void IS_StateMachineIviScopeSingleShot::AcquisitionAborted(bool complete)
{
    if (!m_awaitingAcquisition) {
        return;
    }
    if (complete) {
        m_completeBeforeAbort = true;
    } else {
        m_rearmRequested = true;
    }
}

int32_t IS_StateMachineIviScopeSingleShot::RearmIfAborted()
{
    if (!m_rearmRequested.exchange(false)) {
        return 0;
    }
    return IS_IviLibraries::InitiateAcquisition(m_driverHandle);
}

void IS_StateMachineIviScopeSingleShot::ForgetAwaitedAcquisition()
{
    m_awaitingAcquisition = false;
    m_rearmRequested = false;
    m_completeBeforeAbort = false;
}

int32_t IS_StateMachineIviScopeSingleShot::ReadAcquisitionStatus()
{
    int32_t status = 0;
    {
        status = m_instrument.LockSession();
        // Given back however the step ends: a step out of memory goes on to
        // the error step, and a hold its worker kept would keep every other
        // thread's LockSession waiting for good.
        const auto unlock = qScopeGuard([this] { m_instrument.UnlockSession(); });
        ViInt32 value = 0;
        if (status >= 0) {
            status = RearmIfAborted();
        }
        if (status >= 0) {
            status = IS_IviLibraries::AcquisitionStatus(m_driverHandle, &value);
        }
        if (status >= 0) {
            // Running is the armed value CheckArmed wants; complete is the
            // value the completion step takes.
            if (value == 0) {
                value = 3;
            } else if (value == 1) {
                value = 0;
            }
            if (m_instrument.Identity().IsSimulated()) {
                value = 3;
            }
            m_acquisitionStatus = value;
        }
    }
    Report("QueryStatus", status);
    return status;
}

int32_t IS_StateMachineIviScopeSingleShot::ReadStartStatus()
{
    return 0;
}

const IS_DataArray* IS_StateMachineIviScopeSingleShot::ChannelArray(int32_t channel) const
{
    return m_readout.Waveform(channel);
}

int32_t IS_StateMachineIviScopeSingleShot::PrepareReadout()
{
    int32_t status = StopProducerConsumer();
    if (status != 0) {
        return status;
    }
    {
        status = m_instrument.LockSession();
        const auto unlock = qScopeGuard([this] { m_instrument.UnlockSession(); });
        if (status >= 0) {
            m_readoutFlag = false;
            status = m_readout.Prepare(IS_IviScopeReadout::MinimumBlocks, false,
                                       CommandName().toLatin1().constData());
            m_sampleSize = m_readout.SampleSize();
            m_readoutFlag = status == 0;
        }
    }
    Report("RequestDataBuffer", status);
    return status;
}

int32_t IS_StateMachineIviScopeSingleShot::AcquireLocked()
{
    const std::lock_guard files(IS_SingleShotFileMutex());
    if (HasDataFiles()) {
        return IS_Status::DataFilesOpen;
    }
    int32_t status = 0;
    {
        const std::lock_guard lock(m_instrument.Mutex());
        status = m_instrument.LockSession();
        const auto unlock = qScopeGuard([this] { m_instrument.UnlockSession(); });
        ForgetAwaitedAcquisition();
        if (status >= 0) {
            status = IS_IviLibraries::ConfigureAcquisitionType(m_driverHandle, 0);
        }
        if (status >= 0) {
            status = IS_IviLibraries::InitiateAcquisition(m_driverHandle);
        }
        if (status >= 0) {
            m_awaitingAcquisition = true;
            m_locked = true;
            for (int32_t channel = 1; channel <= m_channelCount; ++channel) {
                m_channelFlags[static_cast<size_t>(channel - 1)] =
                    m_instrument.IsChannelValid(channel) ? 1 : 0;
            }
            status = SaveConfiguration();
        }
        if (status >= 0) {
            status = PrepareReadout();
        }
        if (status >= 0) {
            status = SaveRecoveryInfo();
        }
        if (status >= 0) {
            status = CreateDataFilesHeld(true);
        }
    }
    Report("PreparingAcquisition", status);
    return status;
}

int32_t IS_StateMachineIviScopeSingleShot::CheckDiskSpace()
{
    int64_t bytes = 0;
    for (int32_t channel = 1; channel <= m_channelCount; ++channel) {
        if (m_channelFlags[static_cast<size_t>(channel - 1)] != 0) {
            bytes +=
                m_readout.ChannelDataBytes() + IS_IviScopeReadout::SegmentDescriptorSize + FileOverheadBytes;
        }
    }
    return CheckDiskSpaceFor(static_cast<uint64_t>(static_cast<double>(bytes) * 1.5));
}

int32_t IS_StateMachineIviScopeSingleShot::WaitForEndOfAcquisition()
{
    if (m_enableSleep != 0) {
        QThread::msleep(static_cast<unsigned long>(m_sleepValue));
    }
    m_acquisitionDone = false;
    int32_t status = 0;
    {
        status = m_instrument.LockSession();
        const auto unlock = qScopeGuard([this] { m_instrument.UnlockSession(); });
        ViInt32 value = 0;
        if (status >= 0 && m_completeBeforeAbort) {
            // The scope completed the acquisition before an outside abort,
            // which may have reset its status: its data is the shot's.
            value = 1;
        } else {
            if (status >= 0) {
                status = RearmIfAborted();
            }
            if (status >= 0) {
                status = IS_IviLibraries::AcquisitionStatus(m_driverHandle, &value);
            }
        }
        if (status >= 0 && value == 1) {
            ForgetAwaitedAcquisition();
            m_acquisitionDone = true;
            m_instrument.CountAcquisition();
            m_instrument.CountTriggeredAcquisition();
            if (auto* const tek = dynamic_cast<IS_InstrumentTekScope*>(&m_instrument)) {
                tek->CopyWaveformsToRef();
            }
        }
    }
    Report("CheckAcquisitionCompletion", status);
    return status;
}

int32_t IS_StateMachineIviScopeSingleShot::ReadBlock()
{
    const auto pool =
        IS_MemoryManager::instance()->FindPool(QString::number(m_instrument.Identity().SerialNumber()));
    int32_t block = -1;
    const int32_t taken = BlockToWrite(pool.get(), block);
    if (taken != 0) {
        return taken;
    }
    if (block < 0) {
        return static_cast<int32_t>(IS_Status::AllBlocksBusy);
    }
    m_currentBlock = block;
    int32_t status = 0;
    {
        status = m_instrument.LockSession();
        const auto unlock = qScopeGuard([this] { m_instrument.UnlockSession(); });
        if (status >= 0) {
            status =
                dynamic_cast<IS_InstrumentIviScope*>(&m_instrument) != nullptr ? 0 : IS_Status::NullPointer;
            // The last fetch decides: a warning on an earlier channel is only
            // reported.
            for (int32_t channel = 1; channel <= m_channelCount && status >= 0; ++channel) {
                if (m_channelFlags[static_cast<size_t>(channel - 1)] != 0) {
                    status = m_readout.ReadChannel(channel, block, false);
                }
            }
        }
        if (status != 0) {
            // The channels read so far are no acquisition: the block goes
            // back.
            pool->ReleaseBlock(block);
        }
    }
    Report("ReadAcquisition", status);
    return status;
}

int32_t IS_StateMachineIviScopeSingleShot::SaveAcquisition(bool local)
{
    auto* const tek = dynamic_cast<IS_InstrumentTekScope*>(&m_instrument);
    if (!local && tek != nullptr) {
        // The scope keeps its own copy; its result does not decide the shot.
        tek->SaveWaveforms(DestinationPath());
    }
    return SaveWaveforms(local);
}

int32_t IS_StateMachineIviScopeSingleShot::Recover()
{
    const std::lock_guard files(IS_SingleShotFileMutex());
    const std::lock_guard lock(m_instrument.Mutex());
    for (int32_t channel = 1; channel <= m_channelCount; ++channel) {
        m_channelFlags[static_cast<size_t>(channel - 1)] = m_instrument.IsChannelValid(channel) ? 1 : 0;
    }
    int32_t status = LoadRecoveryInfo();
    if (status != 0) {
        return status;
    }
    m_instrument.CountAcquisition();
    status = PrepareReadout();
    if (status != 0) {
        return status;
    }
    // With its files the recovery holds a complete acquisition: a failure
    // from here on (the disk-space check) is one of that state.
    status = CreateDataFilesHeld(true);
    if (status == 0) {
        UnderWaitLock([this] { m_state = AcquisitionComplete; });
    }
    return status;
}

int32_t IS_StateMachineIviScopeSingleShot::StopAcquisition()
{
    ForgetAwaitedAcquisition();
    CloseDataFiles();
    m_acquisitionRunning = false;
    TakeCommandForStop();
    const int32_t status = IS_IviScopeReadout::Abort(m_instrument);
    EndDeviceStop(status);
    Report("StopAcquisition", status);
    return status;
}
