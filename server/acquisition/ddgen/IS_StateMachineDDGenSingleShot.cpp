#include "IS_StateMachineDDGenSingleShot.h"

#include "GftApi.h"
#include "IS_ChannelInfo.h"
#include "IS_Collector.h"
#include "IS_GftApiMapper.h"
#include "IS_IdentityBase.h"
#include "IS_InstrumentBase.h"
#include "IS_Status.h"
#include "MVP_FileStorageHDF5.h"
#include "MVP_StorageStatus.h"
#include "Z_Property.h"

#include <QDir>
#include <QObject>
#include <QStringList>
#include <QThread>

#include <mutex>
#include <vector>

namespace {

constexpr int32_t StoppedArmState = 1;
constexpr int32_t ArmedState = 3;
constexpr int32_t FiredState = 4;
constexpr int32_t SingleShotTrigger = 1;
constexpr int32_t ExternalSource = 0;
// Per delay channel: 8 bytes, with half again for the file's own data.
constexpr uint64_t BytesPerChannel = 12;
const char* const ActiveChannelsKey = "ActiveChannels";

QString FromZ(const Z_String& text)
{
    return QString::fromUtf8(text.Data());
}

} // namespace

IS_StateMachineDDGenSingleShot::IS_StateMachineDDGenSingleShot(IS_InstrumentBase& instrument)
    : IS_StateMachineSingleShotBase(instrument), m_api(IS_GftApiMapper::instance())
{
    const IS_IdentityBase& identity = instrument.Identity();
    m_record.serialNumber = QString::number(static_cast<uint32_t>(identity.SerialNumber()));
    m_record.nbChannelRecords = DelayChannels;
    m_record.model = FromZ(identity.Model());
    m_record.runMode = CommandName();
    m_record.channels.resize(DelayChannels);
    for (int32_t index = 0; index < DelayChannels; ++index) {
        m_record.channels[static_cast<size_t>(index)].channelIndex = index;
    }
    m_acquisitionStatus = StoppedArmState;
    StartOrThrow("SingleShot State Machine start failed", __FILE__, __LINE__);
}

IS_StateMachineDDGenSingleShot::~IS_StateMachineDDGenSingleShot()
{
    StopThread();
}

MVP_DelaySettingsRecord IS_StateMachineDDGenSingleShot::DelayRecord() const
{
    const std::lock_guard lock(m_recordMutex);
    return m_record;
}

int32_t IS_StateMachineDDGenSingleShot::UnlockAcquisition()
{
    const auto stop = [this] { return m_api->Checked("Gft1208Stop", m_api->Gft1208Stop(m_driverHandle)); };
    int32_t status = 0;
    if (m_instrument.ActiveStateMachine() == this) {
        // No swap passes from here on: it waits for this machine's idle.
        status = stop();
    } else {
        // A live run given while the unlock waited in idle made the live
        // machine the active one: the stop would end the generation that
        // run started, which the client was told runs. Under the mutex the
        // generation starts under; a start not yet made stops the device
        // itself first.
        const std::lock_guard lock(m_instrument.Mutex());
        if (!LeftToAGeneration()) {
            status = stop();
        }
    }
    if (status != 0) {
        return status;
    }
    m_mask = 0;
    m_acquisitionStatus = StoppedArmState;
    m_locked = false;
    return 0;
}

bool IS_StateMachineDDGenSingleShot::LeftToAGeneration() const
{
    const IS_StateMachineBase* const active = m_instrument.ActiveStateMachine();
    if (active == nullptr || active == this) {
        return false;
    }
    const int32_t state = active->StateValue();
    return state == StartingGeneration || state == GenerationRunning;
}

int32_t IS_StateMachineDDGenSingleShot::ReadAcquisitionStatus()
{
    uint16_t triggerStatus = 0;
    int32_t status = m_api->Checked("Gft1208CrRead", m_api->Gft1208CrRead(m_driverHandle, &triggerStatus));
    if (status != 0) {
        return status;
    }
    m_triggerStatus = triggerStatus;
    const uint16_t mask = m_mask;
    m_locked = (triggerStatus & mask) != mask;
    int32_t mode = 0;
    status = m_api->Checked("Gft1208ModeRead", m_api->Gft1208ModeRead(m_driverHandle, &mode));
    if (status != 0) {
        return status;
    }
    if (mode != 0) {
        m_acquisitionStatus = StoppedArmState;
        return 0;
    }
    int32_t armed = 0;
    status = m_api->Checked("Gft1208IsArmed", m_api->Gft1208IsArmed(m_driverHandle, &armed));
    if (status != 0) {
        return status;
    }
    m_acquisitionStatus = armed == 1 ? ArmedState : FiredState;
    return 0;
}

void IS_StateMachineDDGenSingleShot::HandleError(int32_t status)
{
    if (status == 0) {
        return;
    }
    if (status >= GFT_ERROR_FIRST && status <= GFT_ERROR_LAST) {
        StatusText(status, m_api->GftErrorText(status));
    } else {
        IS_StateMachineSingleShotBase::HandleError(status);
    }
    AppendStatusText(QStringLiteral("\nTrigger status: %1").arg(m_triggerStatus.load()));
}

int32_t IS_StateMachineDDGenSingleShot::WriteRecoveryExtras(Z_Property& property)
{
    QStringList numbers;
    for (int32_t channel = 1; channel <= DelayChannels; ++channel) {
        if (m_channelFlags[static_cast<size_t>(channel - 1)] != 0) {
            numbers << QString::number(channel);
        }
    }
    if (!numbers.isEmpty()) {
        property.AddProperty(Z_String(ActiveChannelsKey),
                             Z_String(numbers.join(QLatin1Char(',')).toLatin1().constData()));
    }
    return 0;
}

int32_t IS_StateMachineDDGenSingleShot::ReadRecoveryExtras(const Z_Property& property)
{
    const Z_String* text = property.StringChild(Z_String(ActiveChannelsKey), 2);
    if (text == nullptr) {
        return IS_Status::RecoveryInfoMissing;
    }
    std::vector<bool> active(DelayChannels, false);
    const QStringList numbers = FromZ(*text).split(QLatin1Char(','));
    for (const QString& item : numbers) {
        bool valid = false;
        const int channel = item.trimmed().toInt(&valid);
        if (!valid || channel < 1 || channel > DelayChannels) {
            return IS_Status::RecoveryInfoMissing;
        }
        active[static_cast<size_t>(channel - 1)] = true;
    }
    // The recovered shot's outputs are those its record stores, not the
    // ones an armed shot waits for: the mask stays the last armed shot's. A
    // recovery arms nothing, and a mask taken from it would read a stopped
    // generator as armed, refusing the live runs until an unlock.
    SetActiveChannels(active);
    return 0;
}

uint16_t IS_StateMachineDDGenSingleShot::SetActiveChannels(const std::vector<bool>& active)
{
    uint16_t mask = 0;
    int32_t count = 0;
    for (int32_t index = 0; index < DelayChannels; ++index) {
        const bool on = active[static_cast<size_t>(index)];
        m_channelFlags[static_cast<size_t>(index)] = on ? 1 : 0;
        if (on) {
            mask = static_cast<uint16_t>(mask | (1u << index));
            ++count;
        }
    }
    const std::lock_guard lock(m_recordMutex);
    m_record.nChannels = count;
    return mask;
}

int32_t IS_StateMachineDDGenSingleShot::CheckChannels()
{
    std::vector<bool> active(DelayChannels, false);
    bool any = false;
    for (int32_t channel = 1; channel <= DelayChannels; ++channel) {
        active[static_cast<size_t>(channel - 1)] = m_instrument.IsChannelValid(channel);
        any = any || active[static_cast<size_t>(channel - 1)];
    }
    // The mask is made again from the outputs active now: a bit kept from an
    // earlier shot (stopped, with no unlock since) names an output that may
    // no longer fire, and the shot would wait for it without end.
    m_mask = SetActiveChannels(active);
    return any ? 0 : IS_Status::NoActiveChannel;
}

void IS_StateMachineDDGenSingleShot::TakeShotRunMode()
{
    // A run is taken in any state: one given while the shot waits or once it
    // fired (answered as taken, then ended with the shot) must not name the
    // shot's file after it.
    const QString runMode = CommandName();
    const std::lock_guard lock(m_recordMutex);
    m_record.runMode = runMode;
}

int32_t IS_StateMachineDDGenSingleShot::AcquireLocked()
{
    TakeShotRunMode();
    {
        const std::lock_guard files(IS_SingleShotFileMutex());
        const std::lock_guard instrument(m_instrument.Mutex());
        int32_t status = m_api->Checked("Gft1208TrigModeWrite",
                                        m_api->Gft1208TrigModeWrite(m_driverHandle, SingleShotTrigger));
        if (status == 0) {
            status = m_api->Checked("Gft1208TrigSourceWrite",
                                    m_api->Gft1208TrigSourceWrite(m_driverHandle, ExternalSource));
        }
        if (status == 0) {
            status = SaveConfiguration();
        }
        if (status == 0) {
            status = SaveRecoveryInfo();
        }
        if (status == 0) {
            status = CreateDataFilesHeld(false);
        }
        if (status != 0) {
            return status;
        }
    }
    const int32_t status = CheckDiskSpace();
    return status != 0 ? status : StartArmed();
}

int32_t IS_StateMachineDDGenSingleShot::StartArmed()
{
    int32_t value = 0;
    int32_t status =
        m_api->Checked("Gft1208TrigModeRead", m_api->Gft1208TrigModeRead(m_driverHandle, &value));
    if (status != 0) {
        return status;
    }
    if (value != SingleShotTrigger) {
        return IS_Status::GeneratorNotSingleShot;
    }
    status = m_api->Checked("Gft1208Start", m_api->Gft1208Start(m_driverHandle));
    if (status == 0) {
        status = m_api->Checked("Gft1208ModeRead", m_api->Gft1208ModeRead(m_driverHandle, &value));
    }
    if (status != 0) {
        return status;
    }
    return value != 0 ? IS_Status::GeneratorNotRunning : 0;
}

int32_t IS_StateMachineDDGenSingleShot::CheckDiskSpace()
{
    return CheckDiskSpaceFor(DelayChannels * BytesPerChannel);
}

int32_t IS_StateMachineDDGenSingleShot::WaitForEndOfAcquisition()
{
    if (m_enableSleep != 0) {
        QThread::msleep(static_cast<unsigned long>(m_sleepValue));
    }
    m_acquisitionDone = false;
    uint16_t triggerStatus = 0;
    const int32_t status =
        m_api->Checked("Gft1208CrRead", m_api->Gft1208CrRead(m_driverHandle, &triggerStatus));
    if (status != 0) {
        return status;
    }
    m_triggerStatus = triggerStatus;
    const uint16_t mask = m_mask;
    // The shot stays protected until its delays are read: the device keeps
    // no record of the delays it fired with, and a change taken in between
    // would be stored as the shot's.
    if ((triggerStatus & mask) == mask) {
        m_acquisitionDone = true;
        m_instrument.CountAcquisition();
    }
    return 0;
}

int32_t IS_StateMachineDDGenSingleShot::ReadBlock()
{
    const std::lock_guard lock(m_recordMutex);
    m_record.instrumentName = FromZ(m_instrument.Identity().Name());
    m_record.triggerStatus = m_triggerStatus;
    for (int32_t index = 0; index < DelayChannels; ++index) {
        const IS_ChannelInfo* info = m_instrument.ChannelInfo(index + 1);
        if (info == nullptr) {
            return IS_Status::NoRecord;
        }
        MVP_DelayChannel& entry = m_record.channels[static_cast<size_t>(index)];
        entry.active = m_channelFlags[static_cast<size_t>(index)] != 0;
        entry.channelIndex = index;
        entry.channelName = FromZ(info->Name());
        entry.unit = FromZ(info->Unit());
        double delay = 0.0;
        const int32_t status =
            m_api->Checked("Gft1208DelayRead", m_api->Gft1208DelayRead(m_driverHandle, index + 1, &delay));
        if (status != 0) {
            return status;
        }
        entry.delay = delay;
    }
    return 0;
}

int32_t IS_StateMachineDDGenSingleShot::SaveAcquisition(bool)
{
    const MVP_DelaySettingsRecord record = DelayRecord();
    const std::lock_guard lock(IS_SingleShotFileMutex());
    MVP_FileStorageHDF5* destination = DataFile(false);
    MVP_FileStorageHDF5* local = DataFile(true);
    // The last of a file goes out at its close, which a full disk may refuse
    // alone.
    if (destination == nullptr || local == nullptr ||
        destination->WriteDelaySettings(record) != MVP_StorageStatus::Success ||
        local->WriteDelaySettings(record) != MVP_StorageStatus::Success || !destination->Finish().isEmpty() ||
        !local->Finish().isEmpty()) {
        return IS_Status::HeaderNotStored;
    }
    const QString path = QDir::toNativeSeparators(destination->FileName());
    ForgetDataFile(false);
    ForgetDataFile(true);
    IS_Collector::instance()->Info(FormatMessage(QObject::tr("Saved delays to %1").arg(path), QString()));
    return 0;
}

int32_t IS_StateMachineDDGenSingleShot::Recover()
{
    TakeShotRunMode();
    {
        const std::lock_guard files(IS_SingleShotFileMutex());
        const std::lock_guard instrument(m_instrument.Mutex());
        int32_t status = LoadRecoveryInfo();
        if (status != 0) {
            return status;
        }
        m_instrument.CountAcquisition();
        status = CreateDataFilesHeld(false);
        if (status != 0) {
            return status;
        }
    }
    return CheckDiskSpace();
}

int32_t IS_StateMachineDDGenSingleShot::StopAcquisition()
{
    CloseDataFiles();
    m_acquisitionRunning = false;
    // The generator stays armed until an unlock: nothing is stopped on it,
    // but the command ends as in the other families. A shot given after the
    // wait saw the stop withdrew it and outlives the stopped shot; dropped
    // with its command, the client's "Running" would rest in idle.
    TakeCommandForStop();
    EndDeviceStop(0);
    return 0;
}

int32_t IS_StateMachineDDGenSingleShot::Step()
{
    const auto then = [this](int32_t status, int32_t (IS_StateMachineDDGenSingleShot::*next)()) {
        return status != 0 ? Fail(status) : (this->*next)();
    };
    using Self = IS_StateMachineDDGenSingleShot;
    switch (m_state) {
    case Idle:
        return IdleStep();
    case UnlockInstrument: {
        const int32_t status = UnlockAcquisition();
        ReadAcquisitionStatus();
        return then(status, &Self::EndUnlocking);
    }
    case ReadingTemperature: {
        const int32_t status = ReadTemperature();
        return then(m_command == Temperature ? status : 0, &Self::EndTemperatureReading);
    }
    case CheckInstrument:
        return then(CheckChannels(), &Self::EnterPreparingAcquisition);
    case PreparingAcquisition:
        return then(AcquireLocked(), &Self::EnterCheckingArm);
    case CheckingArm: {
        int32_t status = ReadAcquisitionStatus();
        if (status == 0) {
            status = CheckArmed();
        }
        if (status == IS_Status::NotArmed && (m_triggerStatus & 0xFFu) != 0) {
            status = IS_Status::UnexpectedTrigger;
        }
        return then(status, &Self::EnterAcquisitionRunning);
    }
    case AcquisitionRunning: {
        if (m_stopRequested) {
            return StopAcquisition();
        }
        // The poll first: it sets the done flag.
        const int32_t status = WaitForEndOfAcquisition();
        return then(status, m_acquisitionDone ? &Self::EnterAcquisitionComplete : &Self::Stay);
    }
    case ReadyForRecovery:
        return then(Recover(), &Self::EnterAcquisitionComplete);
    case AcquisitionComplete: {
        const int32_t status = ReadBlock();
        m_acquisitionRunning = false;
        return then(status, &Self::EnterAcquisitionSaved);
    }
    case AcquisitionSaved:
        return EnterForceSecondReading();
    case ForceSecondReading:
        return EnterSavedToDestination();
    case SavedToDestination:
        return then(SaveAcquisition(false), &Self::EnterCheckFilesSaved);
    case CheckFilesSaved:
        return then(CompareFiles(), &Self::SetIdle);
    case HardwareFailure:
        return 0;
    case Error:
        // An error ends the shot: the instrument must not stay protected as
        // if it still waited for its trigger.
        m_acquisitionRunning = false;
        TellLastError();
        return IsHardwareFailure() != 0 ? EnterHardwareFailure() : EndFailedShot();
    default:
        return ReadAcquisitionStatus();
    }
}
