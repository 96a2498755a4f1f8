#include "IS_IviScopeReadout.h"

#include "IS_ChannelInfo.h"
#include "IS_IdentityBase.h"
#include "IS_InstrumentIviScope.h"
#include "IS_InstrumentSettingsBase.h"
#include "IS_IviLibraries.h"
#include "IS_IviScopeConversion.h"
#include "IS_MemoryManager.h"
#include "IS_ReportStatus.h"
#include "IS_Status.h"
#include "IS_Waveform.h"
#include "MVP_LittleEndian.h"
#include "MvReadTypes.h"

#include <QScopeGuard>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>

IS_IviScopeReadout::IS_IviScopeReadout(IS_InstrumentBase& instrument, std::vector<uint8_t>& channelFlags,
                                       int32_t channelCount)
    : m_instrument(instrument), m_channelFlags(channelFlags),
      m_waveforms(static_cast<size_t>(std::max(channelCount, 0))), m_fetchBuffer(1000),
      m_gains(m_waveforms.size(), 1.0), m_offsets(m_waveforms.size(), 0.0), m_headers(m_waveforms.size())
{}

IS_IviScopeReadout::~IS_IviScopeReadout() = default;

const IS_D1ReadoutDescriptor& IS_IviScopeReadout::Header(int32_t channel) const
{
    return m_headers.at(static_cast<size_t>(channel - 1));
}

const IS_Waveform* IS_IviScopeReadout::Waveform(int32_t channel) const
{
    const size_t index = static_cast<size_t>(channel) - 1;
    return channel >= 1 && index < m_waveforms.size() ? m_waveforms[index].get() : nullptr;
}

QString IS_IviScopeReadout::ArrayName(int32_t channel) const
{
    return QStringLiteral("CHS::%1::ch%2").arg(m_instrument.Identity().SerialNumber()).arg(channel);
}

bool IS_IviScopeReadout::HoldsRegisteredArrays() const
{
    return IS_MemoryManager::instance()->HoldsChannelArrays(
        QString::number(m_instrument.Identity().SerialNumber()), m_waveforms, m_channelFlags);
}

int32_t IS_IviScopeReadout::Abort(IS_InstrumentBase& instrument)
{
    int32_t status = instrument.LockSession();
    // Given back however the abort ends (out of memory too): the machines'
    // error steps abort, and a hold kept would keep every other thread's
    // LockSession waiting for good.
    const auto unlock = qScopeGuard([&instrument] { instrument.UnlockSession(); });
    if (status >= 0) {
        // A live run stopped after its machine was left (Unlock) may abort
        // the acquisition of a shot armed since.
        auto* const scope = dynamic_cast<IS_InstrumentIviScope*>(&instrument);
        status = scope != nullptr ? scope->AbortAcquisition() : IS_IviLibraries::Abort(instrument.Handle());
    }
    return status;
}

void IS_IviScopeReadout::ReportStep(const char* step, uint32_t session, int32_t status)
{
    if (status != 0) {
        IS_ReportStatus(QStringLiteral("%1: handle '%2'").arg(QLatin1String(step)).arg(session), session,
                        status, __FILE__, __LINE__);
    }
}

int32_t IS_IviScopeReadout::Prepare(int32_t blocks, bool flagAll, const char* runMode)
{
    const int32_t format = m_instrument.AttributeLong("dataFormat", 0);
    m_sampleSize = format == 8 || format == 16 ? format / 8 : 8;
    // A rate or a delay the driver cannot give fails the preparation, as the
    // factors below do: the mark of an unreadable value taken for the delay
    // put every record's start at 1.8e308 s.
    double samplingFrequency = 0.0;
    double triggerDelay = 0.0;
    if (const int32_t read = m_instrument.ReadAttributeDouble("samplingFreq", 0, &samplingFrequency);
        read < 0) {
        return read;
    }
    if (const int32_t read = m_instrument.ReadAttributeDouble("trDelay", 0, &triggerDelay); read < 0) {
        return read;
    }
    ViInt32 length = 0;
    int32_t status = IS_IviLibraries::ActualRecordLength(m_instrument.Handle(), &length);
    if (status < 0) {
        return status;
    }
    // The class driver's count is checked: no negative length reaches the
    // arrays' sizes.
    if (length < 0) {
        return static_cast<int32_t>(IS_Status::InstantiationFailed);
    }
    if (m_fetchBuffer.size() != static_cast<size_t>(length)) {
        try {
            m_fetchBuffer.assign(static_cast<size_t>(length), 0.0);
        } catch (const std::bad_alloc&) {
            m_fetchBuffer.clear();
            return static_cast<int32_t>(IS_Status::InstantiationFailed);
        }
    }
    m_recordLength = length;
    blocks = std::max(blocks, MinimumBlocks);
    const QString serial = QString::number(m_instrument.Identity().SerialNumber());
    for (int32_t channel = 1; channel <= static_cast<int32_t>(m_waveforms.size()); ++channel) {
        const size_t index = static_cast<size_t>(channel - 1);
        if (flagAll) {
            m_channelFlags[index] = m_instrument.IsChannelValid(channel) ? 1 : 0;
        }
        if (m_channelFlags[index] == 0) {
            continue;
        }
        const IS_ChannelInfo* const info = m_instrument.ChannelInfo(channel);
        if (info == nullptr) {
            return IS_Status::NoRecord;
        }
        if (m_sampleSize == 8) {
            m_gains[index] = 1.0;
            m_offsets[index] = 0.0;
        } else {
            // A factor the driver cannot give fails the preparation: the mark
            // of an unreadable value taken for it would make every sample
            // code 0 under a gain of 1e-304.
            double fullScale = 0.0;
            double offset = 0.0;
            if (const int32_t read = m_instrument.ReadAttributeDouble("chFullScale", channel, &fullScale);
                read < 0) {
                return read;
            }
            if (const int32_t read = m_instrument.ReadAttributeDouble("chOffset", channel, &offset);
                read < 0) {
                return read;
            }
            m_gains[index] = std::ldexp(1.0, 8 * m_sampleSize) / fullScale;
            m_offsets[index] = offset;
        }
        IS_D1ReadoutDescriptor& header = m_headers[index];
        header.nbrSegments = 1;
        header.samplingFrequency = samplingFrequency;
        header.triggerDelay = triggerDelay;
        header.FillFromChannel(*info, m_instrument.Identity(), runMode);
        IS_InstrumentBase::TraceMetaData metadata = {};
        m_instrument.ChannelMetadata(metadata, channel);
        IS_InstrumentBase::TraceMetaData::Image image = {};
        metadata.ToImage(image);
        // The array of the last layout is let go first: one the manager
        // replaces gives its memory back before the new one is allocated, as
        // the manager holds any array it may reuse.
        m_waveforms[index].reset();
        auto waveform = IS_MemoryManager::instance()->WaveformArray(
            ArrayName(channel), static_cast<uint64_t>(m_recordLength), 1, m_sampleSize, SegmentDescriptorSize,
            image.data(), 8, blocks, 0);
        if (!waveform) {
            // The released arrays' memory goes back with them: the read-out
            // holds none that no client can reach.
            m_instrument.ReleaseChannelArrays();
            std::fill(m_waveforms.begin(), m_waveforms.end(), nullptr);
            return static_cast<int32_t>(IS_Status::InstantiationFailed);
        }
        m_waveforms[index] = std::move(waveform);
    }
    IS_MemoryManager::instance()->ProducerConsumer(serial, false, MinimumBlocks);
    return status;
}

int32_t IS_IviScopeReadout::ReadChannel(int32_t channel, int32_t block, bool live)
{
    const size_t index = static_cast<size_t>(channel - 1);
    IS_Waveform* const waveform = m_waveforms.at(index).get();
    auto* const scope = dynamic_cast<IS_InstrumentIviScope*>(&m_instrument);
    if (waveform == nullptr || scope == nullptr) {
        return IS_Status::NullPointer;
    }
    waveform->SetTime(m_instrument.LastAcquisitionTime());
    uint8_t* const data = waveform->Allocate(m_recordLength, m_sampleSize, 1, SegmentDescriptorSize, block)
                              ? waveform->Data(0, block)
                              : nullptr;
    uint8_t* const segment = waveform->SegmentHeader(0, block);
    if (data == nullptr || segment == nullptr) {
        return IS_Status::NullPointer;
    }
    const std::string name = scope->ChannelName(channel);
    ViInt32 points = 0;
    ViReal64 initialX = 0.0;
    ViReal64 increment = 0.0;
    const int32_t status =
        IS_IviLibraries::FetchWaveform(m_instrument.Handle(), name.c_str(), m_recordLength,
                                       m_fetchBuffer.data(), &points, &initialX, &increment);
    if (!live) {
        IS_ReportStatus(QStringLiteral("IviScope_FetchWaveform for %1").arg(QString::fromStdString(name)),
                        m_instrument.Handle(), status, __FILE__, __LINE__);
    }
    // A shot goes on with a channel the driver warned about; live reads
    // take every status as a failure.
    if (status < 0 || (live && status != 0)) {
        return status;
    }
    // More points than the record holds are cut to it.
    points = std::clamp<ViInt32>(points, 0, m_recordLength);
    const double gain = m_gains[index];
    const double offset = m_offsets[index];
    IS_IviScopeConversion::Convert(m_fetchBuffer.data(), points, offset, gain, m_sampleSize, data);
    const IS_D1ReadoutDescriptor& header = m_headers[index];
    MVP_LittleEndian::PutDouble(segment + offsetof(MvSegmentDescriptor, horPos),
                                IS_IviScopeConversion::HorizontalPosition(initialX, header.triggerDelay));
    MVP_LittleEndian::PutUInt32(segment + offsetof(MvSegmentDescriptor, timeStampLo), 0);
    MVP_LittleEndian::PutUInt32(segment + offsetof(MvSegmentDescriptor, timeStampHi), 0);
    MvDataDescriptor& read = waveform->DataDescriptor();
    read.nbrReturnedSamples = points;
    read.sampInterval = increment;
    read.vGain = 1.0 / gain;
    read.vOffset = -offset;
    if (live) {
        read.nbrReturnedSegments = 1;
    }
    waveform->SetSamplesPerSegment(read.nbrReturnedSamples);
    waveform->SetSamplingInterval(read.sampInterval);
    waveform->SetGain(read.vGain);
    waveform->SetOffset(read.vOffset);
    waveform->FillDescriptor(block, m_instrument.AcquisitionCount(), 1, header.ToAcquisitionRecord().data());
    if (live) {
        waveform->ResetPersistence(false, block);
        waveform->AccumulatePersistence(block);
    }
    return status;
}
