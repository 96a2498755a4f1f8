#include "IS_StateMachineMvT3SingleShot.h"

#include "IS_ChannelInfo.h"
#include "IS_Collector.h"
#include "IS_DataArray.h"
#include "IS_IdentityBase.h"
#include "IS_InstrumentBase.h"
#include "IS_MemoryManager.h"
#include "IS_ReportError.h"
#include "IS_StateMachineMvD1Live.h"
#include "IS_Status.h"
#include "IS_WaveformProducerConsumerBase.h"
#include "MVP_FileStorageHDF5.h"
#include "Z_Exception.h"

#include <QDateTime>
#include <QDir>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>

namespace {

// At most 63 characters, the field's terminating zero kept.
void SetHeaderText(IS_D1ReadoutDescriptor::Text& field, const QString& text)
{
    const QByteArray bytes =
        text.toLatin1().left(static_cast<qsizetype>(IS_D1ReadoutDescriptor::TextSize - 1));
    IS_D1ReadoutDescriptor::SetText(field, bytes.constData(), "");
}

QString TimeCounterText(const Z_String& text)
{
    return QString::fromUtf8(text.Data());
}

} // namespace

IS_StateMachineMvT3SingleShot::IS_StateMachineMvT3SingleShot(IS_InstrumentBase& instrument)
    : IS_StateMachineSingleShotBase(instrument),
      m_dataArrays(static_cast<size_t>(std::max(0, m_channelCount))),
      m_headers(static_cast<size_t>(std::max(0, m_channelCount)))
{
    m_dataType = RealDataType;
    m_sampleSize = sizeof(double);
    m_readParameters.dataType = RealDataType;
    m_readParameters.readMode = 0;
    const IS_IdentityBase& identity = instrument.Identity();
    m_run.serialNumber = QString::number(identity.SerialNumber());
    m_run.nbChannels = std::min(m_channelCount, MVP_TimeDataRecord::MaxChannels);
    m_run.model = TimeCounterText(identity.Model());
    for (int32_t index = 0; index < MVP_TimeDataRecord::MaxChannels; ++index) {
        m_run.channels[static_cast<size_t>(index)].channelId = index;
    }
    for (int32_t index = 0; index < m_channelCount; ++index) {
        InitChannelHeader(index);
    }
    m_channelFlags.assign(m_channelFlags.size(), 0);
    StartOrThrow("SingleShot State Machine start failed", "MorvaneIS4_/IS_StateMachineMvT3SingleShot",
                 __LINE__);
}

IS_StateMachineMvT3SingleShot::~IS_StateMachineMvT3SingleShot()
{
    StopThread();
}

void IS_StateMachineMvT3SingleShot::InitChannelHeader(int32_t index)
{
    IS_D1ReadoutDescriptor& header = m_headers[static_cast<size_t>(index)];
    header = IS_D1ReadoutDescriptor{};
    header.attenuationFactor = 1.0;
    header.scaleFactor = 1.0;
    header.scale2ndFactor = 1.0;
    const IS_ChannelInfo* const info = m_instrument.ChannelInfo(index + 1);
    if (info == nullptr) {
        return;
    }
    header.timeOffset = info->TimeOffset();
    header.time2ndOffset = info->Time2ndOffset();
    header.time3rdOffset = info->Time3rdOffset();
    SetHeaderText(header.unit, TimeCounterText(info->Unit()));
    SetHeaderText(header.model, TimeCounterText(m_instrument.Identity().Model()));
    SetHeaderText(header.name, TimeCounterText(m_instrument.Identity().Name()));
    SetHeaderText(header.channelName, TimeCounterText(info->Name()));
}

const IS_D1ReadoutDescriptor& IS_StateMachineMvT3SingleShot::ChannelHeader(int32_t channel) const
{
    return m_headers.at(static_cast<size_t>(channel - 1));
}

int32_t IS_StateMachineMvT3SingleShot::UnlockAcquisition()
{
    const int32_t status = MorvnT3_acquireExUnlock(m_driverHandle);
    IS_ReportError(QStringLiteral("MorvnT3_acquireExUnlock:"), status, __FILE__, __LINE__);
    return status;
}

int32_t IS_StateMachineMvT3SingleShot::ReadAcquisitionStatus()
{
    return ReadArmState(MorvnT3_getAcqStatus, QStringLiteral("MorvnT3_getAcqStatus :"));
}

void IS_StateMachineMvT3SingleShot::HandleError(int32_t status)
{
    if (!IS_StateMachineMvD1Live::HandleDriverError(*this, m_instrument, status)) {
        IS_StateMachineSingleShotBase::HandleError(status);
    }
}

int32_t IS_StateMachineMvT3SingleShot::StartCount()
{
    bool number = false;
    const int32_t count =
        m_instrument.AttributeValueText(QStringLiteral("tcStartCount")).trimmed().toInt(&number);
    return number ? count : 0;
}

int32_t IS_StateMachineMvT3SingleShot::IncompleteStep()
{
    if (m_stopRequested) {
        return StopAcquisition();
    }
    if (m_continueRequested) {
        m_continueRequested = false;
        return EnterAcquisitionComplete();
    }
    if (m_enableSleep != 0) {
        QThread::msleep(static_cast<unsigned long>(m_sleepValue));
    } else {
        QThread::yieldCurrentThread();
    }
    return 0;
}

int32_t IS_StateMachineMvT3SingleShot::CheckChannels()
{
    int32_t active = 0;
    for (int32_t channel = 1; channel <= m_channelCount; ++channel) {
        const bool valid = m_instrument.IsChannelValid(channel);
        m_channelFlags[static_cast<size_t>(channel - 1)] = valid ? 1 : 0;
        active += valid ? 1 : 0;
    }
    m_run.nChannels = active;
    return active == 0 ? IS_Status::NoActiveChannel : 0;
}

int32_t IS_StateMachineMvT3SingleShot::AcquireLocked()
{
    // The file mutex before the instrument's: the files are made under both.
    const std::lock_guard files(IS_SingleShotFileMutex());
    const std::lock_guard lock(m_instrument.Mutex());
    int32_t status = MorvnT3_acquireEx(m_driverHandle, 1, 1, 0, 0);
    IS_ReportError(QStringLiteral("AcquireEx:"), status, __FILE__, __LINE__);
    // A warning comes with the acquisition started and locked (a converter
    // that triggered or ended before the driver saw it armed): reported,
    // and the shot goes on to read what it measured.
    if (status < 0 || (status = SaveConfiguration()) != 0 || (status = PrepareReadout()) != 0 ||
        (status = SaveRecoveryInfo()) != 0) {
        return status;
    }
    return CreateDataFilesHeld(false);
}

int32_t IS_StateMachineMvT3SingleShot::PrepareReadout()
{
    int32_t status = StopProducerConsumer();
    if (status != 0) {
        return status;
    }
    m_readoutFlag = false;
    const int32_t startCount = StartCount();
    // The buffer holds one start count more than the read returns; a count
    // below one would leave no room for the values the read writes.
    const int64_t values = (int64_t{m_channelCount} + 1) * startCount;
    const int64_t bytes = values * static_cast<int64_t>(sizeof(double));
    if (startCount < 1 || bytes > std::numeric_limits<ViUInt32>::max()) {
        return IS_Status::NoConfiguration;
    }
    m_values.assign(static_cast<size_t>(values), 0.0);
    m_readParameters.dataArray = m_values.data();
    m_readParameters.dataSizeInBytes = static_cast<ViUInt32>(bytes);
    m_readParameters.reserved1 = m_channelCount * startCount;
    m_run.instrumentName = TimeCounterText(m_instrument.Identity().Name());
    // The shot's run mode is the one it is prepared in: a run is taken in
    // any state, and one given while the shot waits or once its acquisition
    // ended (answered as taken, then ended with the shot) must not name the
    // shot's files after it.
    m_run.runMode = CommandName();
    m_run.nbrAcquisitions = startCount;
    m_run.startCount = startCount;
    for (int32_t channel = 1; channel <= m_channelCount; ++channel) {
        if ((status = PrepareChannel(channel, startCount)) != 0) {
            return status;
        }
    }
    m_readoutFlag = true;
    m_memoryManager->ProducerConsumer(m_run.serialNumber, false, 2);
    return 0;
}

int32_t IS_StateMachineMvT3SingleShot::PrepareChannel(int32_t channel, int32_t startCount)
{
    const bool valid = m_instrument.IsChannelValid(channel);
    m_channelFlags[static_cast<size_t>(channel - 1)] = valid ? 1 : 0;
    const IS_ChannelInfo* const info = m_instrument.ChannelInfo(channel);
    if (info == nullptr) {
        return IS_Status::NoRecord;
    }
    if (channel <= MVP_TimeDataRecord::MaxChannels) {
        MVP_TimeDataChannel& record = m_run.channels[static_cast<size_t>(channel - 1)];
        record.active = valid;
        record.channelId = channel - 1;
        record.channelName = TimeCounterText(info->Name());
        record.unit = TimeCounterText(info->Unit());
        record.timeOffset = info->TimeOffset();
        record.time2ndOffset = info->Time2ndOffset();
        record.time3rdOffset = info->Time3rdOffset();
        record.values.assign(static_cast<size_t>(startCount), 0.0);
    }
    // The header each read publishes describes the shot the files store: a
    // time offset written once the acquisition ended (the shot no longer
    // protected) belongs to the next shot, as it does in the files.
    IS_D1ReadoutDescriptor& header = m_headers[static_cast<size_t>(channel - 1)];
    SetHeaderText(header.runMode, m_run.runMode);
    header.timeOffset = info->TimeOffset();
    header.time2ndOffset = info->Time2ndOffset();
    header.time3rdOffset = info->Time3rdOffset();
    IS_InstrumentBase::TraceMetaData metadata = {};
    m_instrument.ChannelMetadata(metadata, channel);
    IS_InstrumentBase::TraceMetaData::Image image = {};
    metadata.ToImage(image);
    // The array of the last layout is let go first: one the manager
    // replaces gives its memory back before the new one is allocated, as
    // the manager holds any array it may reuse.
    m_dataArrays[static_cast<size_t>(channel - 1)].reset();
    auto array =
        m_memoryManager->DataArray(QStringLiteral("CHS::%1::ch%2").arg(m_run.serialNumber).arg(channel),
                                   static_cast<uint64_t>(startCount), 0, m_sampleSize, 0, image.data(), 2);
    if (!array) {
        // The released arrays' memory goes back with them: the machine
        // holds none that no client can reach.
        m_instrument.ReleaseChannelArrays();
        std::fill(m_dataArrays.begin(), m_dataArrays.end(), nullptr);
        return static_cast<int32_t>(IS_Status::InstantiationFailed);
    }
    m_dataArrays[static_cast<size_t>(channel - 1)] = std::move(array);
    return 0;
}

int32_t IS_StateMachineMvT3SingleShot::CheckDiskSpace()
{
    const double bytes = static_cast<double>(m_channelCount) *
                         static_cast<double>(int64_t{m_readParameters.dataSizeInBytes} + FileOverheadBytes) *
                         1.5;
    return CheckDiskSpaceFor(static_cast<uint64_t>(bytes));
}

int32_t IS_StateMachineMvT3SingleShot::ReadBlock()
{
    const auto pool = m_memoryManager->FindPool(m_run.serialNumber);
    if (!pool) {
        return IS_Status::NullPointer;
    }
    try {
        m_currentBlock = pool->AcquireForWrite();
    } catch (const Z_Exception&) {
        return static_cast<int32_t>(IS_Status::AllBlocksBusy);
    }
    const int32_t block = m_currentBlock;
    if (block < 0) {
        return static_cast<int32_t>(IS_Status::AllBlocksBusy);
    }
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
        const double first = m_values[static_cast<size_t>(channel - 1)];
        std::memcpy(data, &first, sizeof first);
        array->FillDescriptor(block, m_instrument.AcquisitionCount(), 1,
                              m_headers[static_cast<size_t>(channel - 1)].ToAcquisitionRecord().data());
    }
    pool->Publish(block);
    m_currentBlock = -1;
    // The second reading keeps the first one's date: both files must be
    // equal in bytes.
    if (m_state != ForceSecondReading) {
        m_run.date = DateText(QDateTime::currentDateTime());
    }
    return 0;
}

QString IS_StateMachineMvT3SingleShot::DateText(const QDateTime& time)
{
    // Qt 6's "z" drops trailing zeros of the fraction (500 ms gives "5"),
    // which makes 5, 50 and 500 ms alike: the milliseconds are the number.
    return time.toString(QStringLiteral("yyyy-MM-ddTh:m:s:")) + QString::number(time.time().msec());
}

int32_t IS_StateMachineMvT3SingleShot::SaveAcquisition(bool local)
{
    const std::lock_guard lock(IS_SingleShotFileMutex());
    MVP_FileStorageHDF5* const file = DataFile(local);
    if (file == nullptr || !file->IsOpen()) {
        return IS_Status::FileNotOpen;
    }
    const auto startCount = static_cast<size_t>(std::max(0, m_run.startCount));
    const auto channelCount = static_cast<size_t>(m_channelCount);
    for (size_t index = 0; index < static_cast<size_t>(m_run.nbChannels); ++index) {
        MVP_TimeDataChannel& channel = m_run.channels[index];
        if (!channel.active) {
            continue;
        }
        channel.values.resize(startCount);
        for (size_t start = 0; start < startCount; ++start) {
            channel.values[start] = m_values[start * channelCount + index];
        }
    }
    // The last of the file goes out at its close, which a full disk may
    // refuse alone.
    if (file->WriteTimeData(m_run) != 0 || !file->Finish().isEmpty()) {
        return IS_Status::HeaderNotStored;
    }
    const QString path = QDir::toNativeSeparators(file->FileName());
    IS_Collector::instance()->Info(FormatMessage(local ? QObject::tr("Saved data to local file %1").arg(path)
                                                       : QObject::tr("Saved data to %1").arg(path),
                                                 QString()));
    ForgetDataFile(local);
    return 0;
}

int32_t IS_StateMachineMvT3SingleShot::Recover()
{
    const std::lock_guard files(IS_SingleShotFileMutex());
    const std::lock_guard lock(m_instrument.Mutex());
    int32_t status = 0;
    if ((status = LoadRecoveryInfo()) != 0 || (status = CheckChannels()) != 0) {
        return status;
    }
    m_instrument.CountAcquisition();
    if ((status = PrepareReadout()) != 0) {
        return status;
    }
    return CreateDataFilesHeld(false);
}

int32_t IS_StateMachineMvT3SingleShot::WaitForEndOfAcquisition()
{
    return WaitForEnd(MorvnT3_waitForEndOfAcquisition, MorvnT3_acqDone,
                      QStringLiteral("MorvnT3_waitForEndOfAcquisition"), QStringLiteral("MorvnT3_acqDone:"),
                      true);
}

int32_t IS_StateMachineMvT3SingleShot::StopAcquisition()
{
    return StopWith(MorvnT3_stopAcquisition, QStringLiteral("MorvnT3_stopAcquisition"));
}
