#include "IS_StateMachineMvD1SingleShot.h"

#include "IS_IdentityBase.h"
#include "IS_InstrumentBase.h"
#include "IS_ReportError.h"
#include "IS_StateMachineMvD1Live.h"
#include "IS_Status.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Service.h"
#include "MvDrvGeneric.h"
#include "MvStatusCodes.h"
#include "Z_Property.h"

#include <QThread>

#include <cmath>
#include <mutex>

namespace {

// The value of a recovery entry, integer or real; NaN when missing.
double RecoveryValue(const Z_Property& property, const char* name)
{
    const Z_Property* const node = property.Property(Z_String(name), 2);
    if (node == nullptr || (node->Type() != Z_Property::Z_PropertyType::Real &&
                            node->Type() != Z_Property::Z_PropertyType::Integer)) {
        return std::nan("");
    }
    return node->ValueAsReal();
}

} // namespace

IS_StateMachineMvD1SingleShot::IS_StateMachineMvD1SingleShot(IS_InstrumentBase& instrument)
    : IS_StateMachineSingleShotBase(instrument),
      m_readout(IS_D1Readout::Variant::SingleShot,
                IS_D1Readout::Machine{*this, instrument, m_driverHandle, m_channelFlags, m_adcBits},
                m_channelCount)
{
    m_channelFlags.assign(m_channelFlags.size(), 0);
    StartOrThrow("SingleShot State Machine start failed", "MorvaneIS4_/IS_StateMachineMvD1SingleShot",
                 __LINE__);
}

IS_StateMachineMvD1SingleShot::~IS_StateMachineMvD1SingleShot()
{
    StopThread();
}

int32_t IS_StateMachineMvD1SingleShot::UnlockAcquisition()
{
    const int32_t status = MorvnD1_acquireExUnlock(m_driverHandle);
    IS_ReportError(QStringLiteral("MorvnD1_acquireExUnlock:"), status, __FILE__, __LINE__);
    return status;
}

int32_t IS_StateMachineMvD1SingleShot::ReadAcquisitionStatus()
{
    ViInt32 state = 0;
    ViBoolean locked = 0;
    ViInt32 third = 0;
    const int32_t status = MorvnD1_getAcqStatus(m_driverHandle, &state, &locked, &third);
    IS_ReportError(QStringLiteral("getAcqStatus :"), status, __FILE__, __LINE__);
    // A simulated module never reports itself armed.
    m_acquisitionStatus = m_instrument.Identity().IsSimulated() ? 3 : state;
    m_locked = locked != 0;
    return status;
}

void IS_StateMachineMvD1SingleShot::HandleError(int32_t status)
{
    if (!IS_StateMachineMvD1Live::HandleDriverError(*this, m_instrument, status)) {
        IS_StateMachineSingleShotBase::HandleError(status);
    }
}

void IS_StateMachineMvD1SingleShot::WriteRecoveryExtras(Z_Property& property)
{
    IS_ReportError(QStringLiteral("Instrument Info:"),
                   Morvn_getInstrumentInfo(m_driverHandle, "delayOffset", &m_delayOffset), __FILE__,
                   __LINE__);
    IS_ReportError(QStringLiteral("Instrument Info:"),
                   Morvn_getInstrumentInfo(m_driverHandle, "delayScale", &m_delayScale), __FILE__, __LINE__);
    property.AddProperty(Z_String("delay offset"), m_delayOffset);
    property.AddProperty(Z_String("delay scale"), m_delayScale);
}

int32_t IS_StateMachineMvD1SingleShot::ReadRecoveryExtras(const Z_Property& property)
{
    const double offset = RecoveryValue(property, "delay offset");
    const double scale = RecoveryValue(property, "delay scale");
    if (!std::isfinite(offset) || !std::isfinite(scale)) {
        return IS_Status::RecoveryInfoMissing;
    }
    m_delayOffset = offset;
    m_delayScale = scale;
    return 0;
}

const IS_DataArray* IS_StateMachineMvD1SingleShot::ChannelArray(int32_t channel) const
{
    return m_readout.Waveform(channel);
}

int32_t IS_StateMachineMvD1SingleShot::Step()
{
    const auto failed = [this](int32_t status) { return status != 0 ? Fail(status) : 0; };
    int32_t status = 0;
    switch (m_state) {
    case Idle:
        return IdleStep();
    case UnlockInstrument:
        status = UnlockAcquisition();
        ReadAcquisitionStatus();
        return status != 0 ? Fail(status) : SetIdle();
    case Calibrating:
        status = CalibrationStep();
        return status != 0 ? Fail(status) : SetIdle();
    case ReadingTemperature:
        status = ReadTemperature();
        if (m_command == Temperature && status != 0) {
            return Fail(status);
        }
        return SetIdle();
    case AcquisitionComplete:
        if ((status = ReadAcquisitionStatus()) != 0 || (status = ReadBlock()) != 0) {
            return failed(status);
        }
        return EnterAcquisitionSaved();
    case CheckInstrument:
        if ((status = ReadAcquisitionStatus()) != 0 || (status = CheckFreshCalibration()) != 0) {
            return failed(status);
        }
        return EnterPreparingAcquisition();
    case PreparingAcquisition:
        if ((status = AcquireLocked()) != 0 || (status = CheckDiskSpace()) != 0) {
            return failed(status);
        }
        return EnterCheckingArm();
    case CheckingArm:
        if ((status = ReadAcquisitionStatus()) != 0) {
            return failed(status);
        }
        status = CheckArmed();
        if (status != 0) {
            return Fail(status == IS_Status::NotArmed ? IS_Status::UnexpectedTrigger : status);
        }
        return EnterAcquisitionRunning();
    case AcquisitionRunning:
        if (m_stopRequested) {
            return StopAcquisition();
        }
        if ((status = WaitForEndOfAcquisition()) != 0) {
            return failed(status);
        }
        return m_acquisitionDone ? EnterAcquisitionComplete() : 0;
    case AcquisitionSaved:
        return (status = SaveWaveforms(true)) != 0 ? failed(status) : EnterForceSecondReading();
    case ForceSecondReading:
        return (status = ReadBlock()) != 0 ? failed(status) : EnterSavedToDestination();
    case SavedToDestination:
        return (status = SaveWaveforms(false)) != 0 ? failed(status) : EnterCheckFilesSaved();
    case CheckFilesSaved:
        return (status = CompareFiles()) != 0 ? failed(status) : SetIdle();
    case ReadyForRecovery:
        if ((status = Recover()) != 0 || (status = CheckDiskSpace()) != 0) {
            return failed(status);
        }
        return EnterAcquisitionComplete();
    case Error:
        return ErrorStep([this] { return StopAcquisition(); });
    default:
        return 0;
    }
}

int32_t IS_StateMachineMvD1SingleShot::IdleStep()
{
    m_stopRequested = false;
    ClearError();
    const int32_t status = ReadAcquisitionStatus();
    if (status != 0) {
        return Fail(status);
    }
    switch (m_command) {
    case SingleShot:
        return EnterCheckInstrument();
    case ReadMode:
        return EnterReadyForRecovery();
    case Calibration:
        return EnterCalibrating();
    case Temperature:
        return EnterReadingTemperature();
    case Unlocking:
        return EnterUnlocking();
    default:
        return 0;
    }
}

void IS_StateMachineMvD1SingleShot::FlagValidChannels()
{
    for (int32_t channel = 1; channel <= m_channelCount; ++channel) {
        m_channelFlags[static_cast<size_t>(channel - 1)] = m_instrument.IsChannelValid(channel) ? 1 : 0;
    }
}

int32_t IS_StateMachineMvD1SingleShot::PrepareReadout(int32_t pad)
{
    const int32_t status = m_readout.Prepare(pad);
    m_readoutFlag = m_readout.IsPrepared();
    m_dataType = m_readout.DataType();
    m_sampleSize = m_readout.SampleSize();
    return status;
}

int32_t IS_StateMachineMvD1SingleShot::AcquireLocked()
{
    const std::lock_guard files(IS_SingleShotFileMutex());
    const std::lock_guard lock(m_instrument.Mutex());
    if (HasDataFiles()) {
        return IS_Status::DataFilesOpen;
    }
    int32_t status = MorvnD1_acquireEx(m_driverHandle, 1, 1, 0, 0);
    IS_ReportError(QStringLiteral("AcquireEx:"), status, __FILE__, __LINE__);
    if (status != 0) {
        return status;
    }
    FlagValidChannels();
    if ((status = SaveConfiguration()) != 0 || (status = PrepareReadout(ShotPad)) != 0 ||
        (status = SaveRecoveryInfo()) != 0) {
        return status;
    }
    return CreateDataFilesHeld(true);
}

int32_t IS_StateMachineMvD1SingleShot::Recover()
{
    const std::lock_guard files(IS_SingleShotFileMutex());
    const std::lock_guard lock(m_instrument.Mutex());
    FlagValidChannels();
    int32_t status = LoadRecoveryInfo();
    if (status != 0) {
        return status;
    }
    m_instrument.CountAcquisition();
    status = MorvnD1_restoreInternalRegisters(m_driverHandle, m_delayOffset, m_delayScale);
    IS_ReportError(QStringLiteral("Restore Internal registers :"), status, __FILE__, __LINE__);
    if (status != 0 || (status = PrepareReadout(RecoveryPad)) != 0) {
        return status;
    }
    status = CreateDataFilesHeld(true);
    if (status == 0) {
        UnderWaitLock([this] { m_state = AcquisitionComplete; });
    }
    return status;
}

int32_t IS_StateMachineMvD1SingleShot::CheckDiskSpace()
{
    double bytes = 0.0;
    for (int32_t channel = 1; channel <= m_channelCount; ++channel) {
        const MvReadParameters& read = m_readout.Descriptor(channel).readParameters;
        bytes += static_cast<double>(int64_t{read.dataArraySize} + read.segDescArraySize + FileOverheadBytes);
    }
    return CheckDiskSpaceFor(static_cast<uint64_t>(bytes * 1.5));
}

int32_t IS_StateMachineMvD1SingleShot::WaitForEndOfAcquisition()
{
    if (m_enableSleep != 0) {
        QThread::msleep(static_cast<unsigned long>(m_sleepValue));
    }
    m_acquisitionDone = false;
    int32_t status = 0;
    if (m_enableIrq != 0) {
        status = MorvnD1_waitForEndOfAcquisition(m_driverHandle, m_irqTimeout);
        if (status == MORVANE_ERROR_IO_READ) {
            m_acquisitionRunning = false;
            return status;
        }
        if (status == MORVANE_ERROR_ACQ_TIMEOUT) {
            return 0;
        }
        if (status == 0 || status == MORVANE_ERROR_INSTRUMENT_STOPPED) {
            m_acquisitionDone = true;
            status = 0;
        }
        IS_ReportError(QStringLiteral("MorvnD1_waitForEndOfAcquisition"), status, __FILE__, __LINE__);
    } else {
        ViBoolean done = 0;
        status = MorvnD1_acqDone(m_driverHandle, &done);
        if (status == MORVANE_ERROR_IO_READ) {
            m_acquisitionRunning = false;
            return status;
        }
        m_acquisitionDone = done != 0;
        if (!m_acquisitionDone) {
            return 0;
        }
        IS_ReportError(QStringLiteral("MorvnD1_acqDone:"), status, __FILE__, __LINE__);
    }
    if (status == 0 && m_acquisitionDone) {
        m_acquisitionRunning = false;
        m_instrument.CountAcquisition();
        m_instrument.CountTriggeredAcquisition();
    }
    return status;
}

int32_t IS_StateMachineMvD1SingleShot::ReadBlock()
{
    bool blockTaken = false;
    const int32_t status = m_readout.ReadBlock(blockTaken, false);
    m_currentBlock = m_readout.CurrentBlock();
    if (status != 0) {
        return status;
    }
    return blockTaken ? 0 : static_cast<int32_t>(IS_Status::AllBlocksBusy);
}

int32_t IS_StateMachineMvD1SingleShot::StopAcquisition()
{
    CloseDataFiles();
    m_acquisitionRunning = false;
    UnderWaitLock([this] { m_command = NoCommand; });
    int32_t status = MorvnD1_stopAcquisition(m_driverHandle);
    if (status == MORVANE_ERROR_INSTRUMENT_STOPPED) {
        status = 0;
    }
    IS_ReportError(QStringLiteral("MorvnD1_stopAcquisition"), status, __FILE__, __LINE__);
    if (status == 0) {
        UnderWaitLock([this] { m_state = Idle; });
    }
    return status;
}
