#include "IS_StateMachineMvT3SingleCommonStart.h"

#include "IS_ChannelInfo.h"
#include "IS_DataArray.h"
#include "IS_IdentityBase.h"
#include "IS_InstrumentBase.h"
#include "IS_MemoryManager.h"
#include "IS_ReportError.h"
#include "IS_ServiceReply.h"
#include "IS_StateMachineMvD1Live.h"
#include "IS_Status.h"
#include "IS_WaveformProducerConsumerBase.h"
#include "MvStatusCodes.h"

#include <QObject>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// A JR598 reads four values per channel and start.
constexpr int32_t JR598ValueFactor = 4;

QString CommonStartSerial(const IS_InstrumentBase& instrument)
{
    return QString::number(instrument.Identity().SerialNumber());
}

// True when the converter holds a locked acquisition: a shot's, as the
// common start never arms one.
bool HoldsLockedAcquisition(ViSession handle)
{
    ViInt32 state = 0;
    ViBoolean locked = 0;
    ViInt32 third = 0;
    return MorvnT3_getAcqStatus(handle, &state, &locked, &third) == VI_SUCCESS && locked != 0;
}

} // namespace

IS_StateMachineMvT3SingleCommonStart::IS_StateMachineMvT3SingleCommonStart(IS_InstrumentBase& instrument)
    : IS_StateMachineBase(instrument), m_dataArrays(static_cast<size_t>(std::max(0, m_channelCount))),
      m_channelHeaders(static_cast<size_t>(std::max(0, m_channelCount)))
{
    m_dataType = RealDataType;
    m_sampleSize = sizeof(double);
    const int32_t factor = instrument.Identity().Model() == Z_String("JR598") ? JR598ValueFactor : 1;
    m_values.assign(static_cast<size_t>((std::max(0, m_channelCount) + 1) * factor), 0.0);
    m_readParameters.dataType = RealDataType;
    m_readParameters.readMode = 0;
    m_channelFlags.assign(m_channelFlags.size(), 0);
    StartOrThrow("Instrument State Machine start failed", "MorvaneIS4_/IS_StateMachineMvT3SingleCommonStart",
                 __LINE__);
}

IS_StateMachineMvT3SingleCommonStart::~IS_StateMachineMvT3SingleCommonStart()
{
    StopThread();
}

bool IS_StateMachineMvT3SingleCommonStart::IsBusy() const
{
    // A run given while the calibration runs takes the command over; the
    // calibration is still busy until its step ends.
    return m_command == Calibration || m_state == Calibrating;
}

QString IS_StateMachineMvT3SingleCommonStart::Run(int32_t mode)
{
    return UnderWaitLock([this, mode] {
        if (!isRunning() || m_state == Stopped) {
            return IS_ServiceReply::Warning(IS_Status::MachineNotReady,
                                            QObject::tr("Instrument state machine is not ready"));
        }
        if (mode < 1 || mode > 3) {
            return IS_ServiceReply::Warning(static_cast<int32_t>(IS_Status::InvalidReplyText),
                                            QObject::tr("Run mode not supported"));
        }
        // As the digitizer's live machine: a lost converter runs nothing
        // until its machine is replaced, and a run taken there would stand
        // as the command that no stop ends.
        if (m_state == HardwareFailure) {
            return IS_ServiceReply::Warning(static_cast<int32_t>(IS_Status::InstrumentBusy),
                                            QObject::tr("Instrument is currently busy"));
        }
        // Auto mode runs as normal mode: no trigger is ever forced here.
        const QString name = GiveRunLocked(mode == 1 ? SingleMode : NormalMode);
        // The later request wins over a stop the running loop has not acted
        // on yet, also one given while the idle step reads the status.
        m_stopRequested = false;
        if (m_state == Idle) {
            Wake();
            return IS_ServiceReply::Info(IS_Status::Information, QObject::tr("Running (%1)").arg(name));
        }
        return IS_ServiceReply::Info(IS_Status::Information,
                                     QObject::tr("Run mode changed to (%1)").arg(name));
    });
}

int32_t IS_StateMachineMvT3SingleCommonStart::ReadAcquisitionStatus()
{
    ViInt32 state = 0;
    ViBoolean locked = 0;
    ViInt32 third = 0;
    const int32_t status = MorvnT3_getAcqStatus(m_driverHandle, &state, &locked, &third);
    IS_ReportError(QStringLiteral("getAcqStatus :"), status, __FILE__, __LINE__);
    m_locked = locked != 0;
    return status;
}

void IS_StateMachineMvT3SingleCommonStart::HandleError(int32_t status)
{
    if (!IS_StateMachineMvD1Live::HandleDriverError(*this, m_instrument, status)) {
        IS_StateMachineBase::HandleError(status);
    }
}

int32_t IS_StateMachineMvT3SingleCommonStart::Step()
{
    int32_t status = 0;
    switch (m_state) {
    case Idle:
        return IdleStep();
    case Calibrating:
        status = CalibrationStep();
        return status != 0 ? Fail(status) : EndCalibrationKeepingRun();
    case ReadingTemperature:
        return ReadingTemperatureStep();
    case AcquisitionComplete:
        return AcquisitionCompleteStep();
    case Error:
        ReleaseCurrentBlock();
        TellLastError();
        return IsHardwareFailure() != 0 ? EnterHardwareFailure() : StopAcquisition();
    case StartingAcquisition:
        status = Acquire();
        return status != 0 ? Fail(status) : EnterAcquisitionStarted();
    case AcquisitionStarted:
        if (m_stopRequested) {
            return StopOnRequest([this] { return StopDriver(); });
        }
        // A start that left the values unprepared for a stop since
        // withdrawn starts again, now prepared.
        if (m_settingsChanged) {
            UnderWaitLock([this] {
                if (m_state == AcquisitionStarted) {
                    m_state = StartingAcquisition;
                }
            });
            return 0;
        }
        return WaitForEndOfAcquisition();
    case DataReady:
        return EnterReadingTemperature();
    case Blinking:
        // Ended, the blink takes no further step: a spell running out in it
        // would light the LED again after it went off for the stop.
        return BlinkEnds() ? EndBlinkKeepingRun() : BlinkStep();
    default:
        return 0;
    }
}

int32_t IS_StateMachineMvT3SingleCommonStart::IdleStep()
{
    const int32_t status = StartIdleStep();
    if (status != 0) {
        return Fail(status);
    }
    switch (m_command) {
    case SingleMode:
    case NormalMode:
        return EnterStartingAcquisition();
    case Finder:
        return EnterBlinking();
    case Calibration:
        return EnterCalibrating();
    case Temperature:
        return EnterReadingTemperature();
    default:
        return 0;
    }
}

int32_t IS_StateMachineMvT3SingleCommonStart::ReadingTemperatureStep()
{
    int32_t temperature = 0;
    if (m_temperatureRequested) {
        temperature = ReadTemperature();
    }
    // A stop given since the acquisition read ends the run here, as in the
    // digitizer's live machine: the next acquisition would start the
    // converter after the client was told "Stopped". A reading asked for
    // from idle is no run: a stop leaves it to end, its failure recorded.
    if (m_stopRequested && m_command != Temperature) {
        return StopOnRequest([this] { return StopDriver(); });
    }
    const int32_t command = m_command;
    switch (command) {
    case SingleMode:
        // A single acquisition asked for while a reading from idle ran is
        // still to be made.
        return m_readingFollowsAcquisition ? EndCommandUnlessChanged(command) : EnterNextAcquisition();
    case NormalMode:
        return EnterNextAcquisition();
    case Temperature:
        return temperature != 0 ? Fail(temperature) : EndCommandUnlessChanged(command);
    default:
        return 0;
    }
}

int32_t IS_StateMachineMvT3SingleCommonStart::AcquisitionCompleteStep()
{
    if (m_stopRequested) {
        return StopOnRequest([this] { return StopDriver(); });
    }
    bool blockWritten = true;
    const int32_t status = ReadValues(blockWritten);
    if (status != 0) {
        return Fail(status);
    }
    if (blockWritten) {
        return EnterDataReady();
    }
    if (PoolStoppedUnderRun()) {
        // Someone stopped the pool under the run (the auto-store's start):
        // the run starts over, and its next start prepares a pool, instead
        // of asking the stopped pool for a block for ever.
        const int32_t stopped = StopDriver();
        if (stopped == 0) {
            EnterIdleAfterDeviceStop();
        }
        return stopped;
    }
    QThread::yieldCurrentThread();
    return 0;
}

int32_t IS_StateMachineMvT3SingleCommonStart::Acquire()
{
    const std::lock_guard lock(m_instrument.Mutex());
    // Left by an Unlock as the start came: the start would begin an
    // acquisition under a shot armed since, or be refused by its lock and
    // fail the run. Flagged as changed: the next step stops (the Unlock
    // asked for it) or starts again, and never waits for the shot's
    // acquisition.
    if (LeftToAShot()) {
        m_settingsChanged = true;
        return 0;
    }
    if (m_instrument.AttributeValueText(QStringLiteral("tcStartCount")) != QLatin1String("1")) {
        return IS_Status::MultiHitNotSupported;
    }
    int32_t status = MorvnT3_acquire(m_driverHandle);
    IS_ReportError(QStringLiteral("MorvnT3_acquire:"), status, __FILE__, __LINE__);
    if (status == MORVANE_ERROR_INSTRUMENT_RUNNING) {
        status = 0;
    }
    // A warning comes with the acquisition started: reported, and the run
    // goes on with it.
    if (status < 0) {
        return status;
    }
    // A stop asked for before this start ends the run at the next step,
    // which stops this acquisition unread. Preparing the values for
    // settings written since (the auto-store switching itself off after its
    // stop) would drain the pool and replace the arrays, and the stopped
    // converter's live traces would lose the last values read. The change
    // stays counted for the next start; a run asked for meanwhile withdraws
    // the stop, and the flag makes it start again prepared.
    m_settingsChanged = m_stopRequested.load();
    if (m_settingsChanged) {
        return 0;
    }
    // A shot of several starts registers channel arrays of its own under
    // the same names: the values must go where the clients look.
    const bool outdated =
        ReadoutOutdated() ||
        !m_memoryManager->HoldsChannelArrays(CommonStartSerial(m_instrument), m_dataArrays, m_channelFlags);
    return outdated ? PrepareValues() : 0;
}

int32_t IS_StateMachineMvT3SingleCommonStart::EnterAcquisitionStarted()
{
    m_state = AcquisitionStarted;
    return 0;
}

int32_t IS_StateMachineMvT3SingleCommonStart::WaitForEndOfAcquisition()
{
    if (m_enableSleep != 0) {
        QThread::msleep(static_cast<unsigned long>(m_sleepValue));
    }
    if (m_enableIrq == 0) {
        ViBoolean done = 0;
        const int32_t status = MorvnT3_acqDone(m_driverHandle, &done);
        IS_ReportError(QStringLiteral("MorvnT3_acqDone"), status, __FILE__, __LINE__);
        if (status == 0 && done != 0) {
            EndOfAcquisition();
        }
        // A converter that no longer answers would be polled for ever: the
        // run ends with the error, as when the interrupt wait answers it.
        return status == MORVANE_ERROR_IO_READ ? Fail(status) : 0;
    }
    const int32_t status = MorvnT3_waitForEndOfAcquisition(m_driverHandle, m_irqTimeout);
    if (status != MORVANE_ERROR_ACQ_TIMEOUT) {
        IS_ReportError(QStringLiteral("MorvnT3_waitForEndOfAcquisition"), status, __FILE__, __LINE__);
    }
    // The converter's own time-out ended the acquisition: it is read as any
    // other end is (a poll sees the same end as a plain one at its next
    // call), the warning being reported above.
    if (status == 0 || status == MORVANE_ERROR_INSTRUMENT_STOPPED ||
        status == MORVANE_WARN_HARDWARE_TIMEOUT) {
        EndOfAcquisition();
        return 0;
    }
    return status == MORVANE_ERROR_ACQ_TIMEOUT ? 0 : Fail(status);
}

void IS_StateMachineMvT3SingleCommonStart::EndOfAcquisition()
{
    m_instrument.CountAcquisition();
    m_instrument.CountTriggeredAcquisition();
    UnderWaitLock([this] { m_state = AcquisitionComplete; });
}

int32_t IS_StateMachineMvT3SingleCommonStart::ReadValues(bool& blockWritten)
{
    const auto pool = m_memoryManager->FindPool(CommonStartSerial(m_instrument));
    int32_t block = -1;
    const int32_t taken = BlockToWrite(pool.get(), block);
    if (taken != 0) {
        return taken;
    }
    if (block < 0) {
        blockWritten = false;
        return 0;
    }
    // Published or given back below: the machine holds no block after the
    // read, nor after one that ran out of memory, which would leave the
    // block in use for good and hold every later stop of the pool.
    int32_t status = 0;
    try {
        status = PublishValues(block);
    } catch (...) {
        pool->ReleaseBlock(block);
        throw;
    }
    // A block not filled whole must not reach the clients as the newest.
    if (status != 0) {
        pool->ReleaseBlock(block);
        return status;
    }
    pool->Publish(block);
    return 0;
}

int32_t IS_StateMachineMvT3SingleCommonStart::PublishValues(int32_t block)
{
    std::fill(m_values.begin(), m_values.end(), 0.0);
    MvT3DataDescriptor descriptor = {};
    const int32_t status =
        MorvnT3_readDataReal64(m_driverHandle, 0, &m_readParameters, m_values.data(), &descriptor);
    IS_ReportError(QStringLiteral("MorvnT3_readDataReal64"), status, __FILE__, __LINE__);
    if (status != 0) {
        return status;
    }
    for (int32_t channel = 1; channel <= m_channelCount; ++channel) {
        if (m_channelFlags[static_cast<size_t>(channel - 1)] == 0) {
            continue;
        }
        IS_DataArray* const array = m_dataArrays[static_cast<size_t>(channel - 1)].get();
        if (array == nullptr) {
            return IS_Status::NullPointer;
        }
        array->SetTime(m_instrument.LastAcquisitionTime());
        uint8_t* const data = array->Allocate(1, m_sampleSize, 1, 0, block) ? array->Data(0, block) : nullptr;
        if (data == nullptr) {
            return IS_Status::NullPointer;
        }
        const double value = m_values[static_cast<size_t>(channel - 1)];
        std::memcpy(data, &value, sizeof value);
        array->FillDescriptor(
            block, m_instrument.AcquisitionCount(), 1,
            m_channelHeaders[static_cast<size_t>(channel - 1)].ToAcquisitionRecord().data());
    }
    return 0;
}

int32_t IS_StateMachineMvT3SingleCommonStart::PrepareValues()
{
    const int32_t stopped = StopProducerConsumer();
    if (stopped != 0) {
        return stopped;
    }
    m_readoutFlag = false;
    m_readParameters.dataArray = m_values.data();
    m_readParameters.dataSizeInBytes = static_cast<ViUInt32>(m_values.size() * sizeof(double));
    m_readParameters.reserved1 = m_channelCount;
    const IS_IdentityBase& identity = m_instrument.Identity();
    const QByteArray runMode = CommandName().toLatin1();
    for (int32_t channel = 1; channel <= m_channelCount; ++channel) {
        m_channelFlags[static_cast<size_t>(channel - 1)] = m_instrument.IsChannelValid(channel) ? 1 : 0;
        const IS_ChannelInfo* const info = m_instrument.ChannelInfo(channel);
        if (info == nullptr) {
            return IS_Status::NoRecord;
        }
        IS_D1ReadoutDescriptor& header = m_channelHeaders[static_cast<size_t>(channel - 1)];
        header = IS_D1ReadoutDescriptor{};
        header.attenuationFactor = 1.0;
        header.scaleOffset = info->ScaleOffset();
        header.scaleFactor = info->ScaleFactor();
        header.scale2ndFactor = info->Scale2ndFactor();
        header.timeOffset = info->TimeOffset();
        header.time2ndOffset = info->Time2ndOffset();
        header.time3rdOffset = info->Time3rdOffset();
        const auto cut = [](const char* text) {
            return QByteArray(text).left(static_cast<qsizetype>(IS_D1ReadoutDescriptor::TextSize - 1));
        };
        IS_D1ReadoutDescriptor::SetText(header.unit, cut(info->Unit().Data()).constData(), "");
        IS_D1ReadoutDescriptor::SetText(header.model, cut(identity.Model().Data()).constData(), "");
        IS_D1ReadoutDescriptor::SetText(header.name, cut(identity.Name().Data()).constData(), "");
        IS_D1ReadoutDescriptor::SetText(header.channelName, cut(info->Name().Data()).constData(), "");
        IS_D1ReadoutDescriptor::SetText(header.runMode, cut(runMode.constData()).constData(), "");
        IS_InstrumentBase::TraceMetaData metadata = {};
        m_instrument.ChannelMetadata(metadata, channel);
        IS_InstrumentBase::TraceMetaData::Image image = {};
        metadata.ToImage(image);
        // The array of the last preparation is let go first: one the
        // manager replaces gives its memory back before the new one is
        // allocated, as the manager holds any array it may reuse.
        m_dataArrays[static_cast<size_t>(channel - 1)].reset();
        auto array = m_memoryManager->DataArray(
            QStringLiteral("CHS::%1::ch%2").arg(CommonStartSerial(m_instrument)).arg(channel), 1, 0,
            m_sampleSize, 0, image.data(), 2);
        if (!array) {
            // The released arrays' memory goes back with them: the machine
            // holds none that no client can reach.
            m_instrument.ReleaseChannelArrays();
            std::fill(m_dataArrays.begin(), m_dataArrays.end(), nullptr);
            return static_cast<int32_t>(IS_Status::InstantiationFailed);
        }
        m_dataArrays[static_cast<size_t>(channel - 1)] = std::move(array);
    }
    m_readoutFlag = true;
    m_memoryManager->ProducerConsumer(CommonStartSerial(m_instrument), false, 2);
    return 0;
}

int32_t IS_StateMachineMvT3SingleCommonStart::StopAcquisition()
{
    // The command ends before the converter stops, as in the digitizer's
    // live machine: a run given while it stops is served from idle, unless
    // a stop given after it ends it there.
    EndFailedCommand();
    const int32_t status = StopDriver();
    if (status == 0) {
        EnterIdleAfterDeviceStop();
    }
    return status;
}

bool IS_StateMachineMvT3SingleCommonStart::LeftToAShot() const
{
    return m_instrument.ActiveStateMachine() != this && HoldsLockedAcquisition(m_driverHandle);
}

int32_t IS_StateMachineMvT3SingleCommonStart::StopDriver()
{
    // Under the mutex the shot arms under. An Unlock makes the single-shot
    // machine the active one at once, and this machine serves the stop the
    // Unlock asked for only after the call or reading under way: a shot
    // armed meanwhile holds the converter locked, and the stop would end its
    // acquisition before any start came, which the shot then reads and
    // saves as taken.
    const std::lock_guard lock(m_instrument.Mutex());
    if (LeftToAShot()) {
        return 0;
    }
    int32_t status = MorvnT3_stopAcquisition(m_driverHandle);
    if (status == MORVANE_ERROR_INSTRUMENT_STOPPED) {
        status = 0;
    }
    IS_ReportError(QStringLiteral("MorvnT3_stopAcquisition"), status, __FILE__, __LINE__);
    return status;
}
