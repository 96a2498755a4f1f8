#include "IS_D1Readout.h"

#include "IS_ChannelInfo.h"
#include "IS_IdentityBase.h"
#include "IS_InstrumentBase.h"
#include "IS_MemoryManager.h"
#include "IS_ReportError.h"
#include "IS_StateMachineBase.h"
#include "IS_Status.h"
#include "IS_Waveform.h"
#include "IS_WaveformProducerConsumerBase.h"
#include "MvDrvD1Acquisition.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

int32_t ClippedToInt32(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, 0, std::numeric_limits<int32_t>::max()));
}

int32_t DecimalOrZero(const QString& text)
{
    bool ok = false;
    const int32_t value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

} // namespace

IS_D1Readout::IS_D1Readout(Variant variant, const Machine& machine, int32_t channelCount)
    : m_variant(variant), m_machine(machine), m_descriptors(static_cast<size_t>(std::max(channelCount, 0))),
      m_dataBytes(m_descriptors.size(), 0), m_waveforms(m_descriptors.size())
{}

IS_D1Readout::~IS_D1Readout() = default;

const IS_D1ReadoutDescriptor& IS_D1Readout::Descriptor(int32_t channel) const
{
    return m_descriptors.at(static_cast<size_t>(channel - 1));
}

int64_t IS_D1Readout::DataBytes(int32_t channel) const
{
    return m_dataBytes.at(static_cast<size_t>(channel - 1));
}

const IS_Waveform* IS_D1Readout::Waveform(int32_t channel) const
{
    const size_t index = static_cast<size_t>(channel) - 1;
    return channel >= 1 && index < m_waveforms.size() ? m_waveforms[index].get() : nullptr;
}

int64_t IS_D1Readout::TotalSamples(int64_t segments, int64_t samples, int64_t pad) const
{
    if (m_variant == Variant::Live && m_readMode == 1) {
        return (samples + pad) * (segments + 1);
    }
    return segments * (samples + pad);
}

QString IS_D1Readout::SerialText() const
{
    return QString::number(m_machine.instrument.Identity().SerialNumber());
}

QString IS_D1Readout::ArrayName(int32_t channel) const
{
    return QStringLiteral("CHS::%1::ch%2").arg(SerialText()).arg(channel);
}

bool IS_D1Readout::HoldsRegisteredArrays() const
{
    return IS_MemoryManager::instance()->HoldsChannelArrays(SerialText(), m_waveforms,
                                                            m_machine.channelFlags);
}

int32_t IS_D1Readout::Prepare(int32_t singleShotPad)
{
    const int32_t stopped = m_machine.machine.StopProducerConsumer();
    if (stopped != 0) {
        return stopped;
    }
    m_prepared = false;
    IS_InstrumentBase& instrument = m_machine.instrument;
    const int32_t segments = std::max(instrument.AttributeLong("segments", 0), 0);
    const int32_t samples = std::max(instrument.AttributeLong("samples", 0), 0);
    const bool live = m_variant == Variant::Live;
    m_readMode = live && segments > MaxSegmentsPerSegmentRead ? 1 : 0;
    m_dataType = m_machine.machine.DataTypeFromAdcBits();
    m_sampleSize = m_dataType == 0 ? 1 : m_dataType == 1 ? 2 : 4;
    if (!live) {
        m_segmentPad = singleShotPad;
    } else if (m_readMode == 0) {
        m_segmentPad = LivePad;
    } else {
        m_segmentPad = DecimalOrZero(instrument.AttributeValueText(QStringLiteral("<0>TbSegmentPad")));
    }
    m_segmentLength = ClippedToInt32(int64_t{samples} + m_segmentPad);
    const int64_t totalSamples = TotalSamples(segments, samples, m_segmentPad);
    int32_t blocks = 2;
    bool autoStore = false;
    if (live) {
        autoStore = instrument.AttributeValueText(QStringLiteral("rnAutoStoreEnable")) == QLatin1String("on");
        // A count below one (an auto-store run that stores nothing) still
        // gives a pool of one block: the arrays hold as many slots as the
        // pool hands out blocks, and the same count finds that pool again.
        blocks = autoStore ? std::max(instrument.AttributeLong("nbBufferBlocks", 0), 1) : 2;
    }
    for (int32_t channel = 1; channel <= static_cast<int32_t>(m_descriptors.size()); ++channel) {
        const int32_t status = PrepareChannel(channel, segments, samples, totalSamples, blocks, autoStore);
        if (status != 0) {
            return status;
        }
    }
    m_prepared = true;
    m_autoStore = autoStore;
    IS_MemoryManager::instance()->ProducerConsumer(SerialText(), autoStore, blocks);
    return 0;
}

int32_t IS_D1Readout::PrepareChannel(int32_t channel, int32_t segments, int32_t samples, int64_t totalSamples,
                                     int32_t blocks, bool autoStore)
{
    IS_InstrumentBase& instrument = m_machine.instrument;
    uint8_t& flag = m_machine.channelFlags[static_cast<size_t>(channel - 1)];
    if (m_variant == Variant::Live) {
        flag = instrument.IsChannelValid(channel) ? 1 : 0;
    }
    if (flag == 0) {
        return 0;
    }
    const IS_ChannelInfo* const info = instrument.ChannelInfo(channel);
    if (info == nullptr) {
        return IS_Status::NoRecord;
    }
    IS_D1ReadoutDescriptor& descriptor = m_descriptors[static_cast<size_t>(channel - 1)];
    descriptor.nbrSegments = segments;
    const QString clock = instrument.AttributeValueText(QStringLiteral("ckType"));
    const bool external =
        clock == QLatin1String("ExtCkContinuous") || clock == QLatin1String("ExtCkStartStop");
    descriptor.samplingFrequency =
        instrument.AttributeDouble(external ? "extSamplingFreq" : "samplingFreq", 0);
    descriptor.triggerDelay = instrument.AttributeDouble("trDelay", 0);
    descriptor.FillFromChannel(*info, instrument.Identity(),
                               m_machine.machine.CommandName().toLatin1().constData());
    FillReadParameters(descriptor, samples, totalSamples);
    m_dataBytes[static_cast<size_t>(channel - 1)] = std::max<int64_t>(totalSamples * m_sampleSize, 0);

    IS_InstrumentBase::TraceMetaData metadata = {};
    instrument.ChannelMetadata(metadata, channel);
    IS_InstrumentBase::TraceMetaData::Image image = {};
    metadata.ToImage(image);
    const QString name = ArrayName(channel);
    const bool live = m_variant == Variant::Live;
    // The array of the last layout is let go first: one the manager
    // replaces gives its memory back before the new one is allocated, as
    // the manager holds any array it may reuse.
    m_waveforms[static_cast<size_t>(channel - 1)].reset();
    auto waveform = IS_MemoryManager::instance()->WaveformArray(
        name, static_cast<uint64_t>(std::max<int64_t>(totalSamples, 0)), segments, m_sampleSize,
        SegmentDescriptorSize, image.data(), m_machine.adcBits, live ? blocks : 2, live && autoStore ? 1 : 0);
    if (!waveform) {
        // The released arrays' memory goes back with them: the read-out
        // holds none that no client can reach.
        instrument.ReleaseChannelArrays();
        std::fill(m_waveforms.begin(), m_waveforms.end(), nullptr);
        return static_cast<int32_t>(IS_Status::InstantiationFailed);
    }
    if (live) {
        waveform->ResetPersistence(true);
    }
    m_waveforms[static_cast<size_t>(channel - 1)] = std::move(waveform);
    return 0;
}

void IS_D1Readout::FillReadParameters(IS_D1ReadoutDescriptor& descriptor, int32_t samples,
                                      int64_t totalSamples) const
{
    MvReadParameters& parameters = descriptor.readParameters;
    parameters = {};
    parameters.dataType = m_dataType;
    parameters.readMode = m_readMode == 1 ? ReadModeSeqW : ReadModeStdW;
    parameters.nbrSegments = m_readMode == 1 ? descriptor.nbrSegments : 1;
    parameters.nbrSamplesPerSeg = samples;
    parameters.segmentOffset = m_segmentLength;
    parameters.dataArraySize = ClippedToInt32(totalSamples * m_sampleSize);
    parameters.segDescArraySize = ClippedToInt32(int64_t{descriptor.nbrSegments} * SegmentDescriptorSize);
}

int32_t IS_D1Readout::ReadBlock(bool& blockTaken, bool forcedTrigger)
{
    const auto pool = IS_MemoryManager::instance()->FindPool(SerialText());
    int32_t block = -1;
    const int32_t taken = IS_StateMachineBase::BlockToWrite(pool.get(), block);
    if (taken != 0) {
        return taken;
    }
    if (block < 0) {
        blockTaken = false;
        return 0;
    }
    blockTaken = true;
    m_currentBlock = block;
    try {
        for (int32_t channel = 1; channel <= static_cast<int32_t>(m_descriptors.size()); ++channel) {
            if (m_machine.channelFlags[static_cast<size_t>(channel - 1)] == 0) {
                continue;
            }
            const int32_t status = ReadChannel(channel, block, forcedTrigger);
            if (status != 0) {
                // A block that was not read whole must not reach the clients.
                if (m_variant == Variant::Live) {
                    pool->ReleaseBlock(block);
                }
                return status;
            }
        }
    } catch (...) {
        // A read that ran out of memory leaves the block to no one (the
        // machine learns of no block taken): left in use, it would hold
        // every later stop of the pool.
        pool->ReleaseBlock(block);
        throw;
    }
    if (m_variant == Variant::Live) {
        pool->Publish(block);
    }
    return 0;
}

int32_t IS_D1Readout::ReadChannel(int32_t channel, int32_t block, bool forcedTrigger)
{
    IS_Waveform* const waveform = m_waveforms[static_cast<size_t>(channel - 1)].get();
    if (waveform == nullptr) {
        return IS_Status::NullPointer;
    }
    IS_D1ReadoutDescriptor& descriptor = m_descriptors[static_cast<size_t>(channel - 1)];
    waveform->SetTime(m_machine.instrument.LastAcquisitionTime());
    if (!waveform->Allocate(m_segmentLength, m_sampleSize, descriptor.nbrSegments, SegmentDescriptorSize,
                            block)) {
        return IS_Status::NullPointer;
    }
    int32_t status = 0;
    if (m_readMode == 0) {
        status = ReadSegments(channel, *waveform, block);
    } else {
        descriptor.readParameters.firstSegment = 0;
        status = MorvnD1_readData(m_machine.driverHandle, channel, &descriptor.readParameters,
                                  waveform->Data(0, block), &waveform->DataDescriptor(),
                                  waveform->SegmentHeader(0, block));
        IS_ReportError(QStringLiteral("Read Data:"), status, __FILE__, __LINE__);
    }
    if (status != 0) {
        return status;
    }
    const MvDataDescriptor& read = waveform->DataDescriptor();
    waveform->SetSamplesPerSegment(read.nbrReturnedSamples);
    waveform->SetSamplingInterval(read.sampInterval);
    waveform->SetGain(read.vGain);
    waveform->SetOffset(read.vOffset);
    if (forcedTrigger && m_variant == Variant::Live) {
        for (int32_t segment = 0; segment < descriptor.nbrSegments; ++segment) {
            uint8_t* const header = waveform->SegmentHeader(segment, block);
            if (header != nullptr) {
                std::memset(header, 0, SegmentDescriptorSize);
            }
        }
    }
    waveform->FillDescriptor(block, m_machine.instrument.AcquisitionCount(), descriptor.nbrSegments,
                             descriptor.ToAcquisitionRecord().data());
    if (m_variant == Variant::Live) {
        waveform->ResetPersistence(false, block);
        waveform->AccumulatePersistence(block);
    }
    return 0;
}

int32_t IS_D1Readout::ReadSegments(int32_t channel, IS_Waveform& waveform, int32_t block)
{
    MvReadParameters& parameters = m_descriptors[static_cast<size_t>(channel - 1)].readParameters;
    const int64_t segmentBytes = int64_t{m_segmentLength} * m_sampleSize;
    int32_t firstFailure = 0;
    const int32_t segments = m_descriptors[static_cast<size_t>(channel - 1)].nbrSegments;
    const int64_t totalBytes = DataBytes(channel);
    for (int32_t segment = 0; segment < segments; ++segment) {
        MvReadParameters request = parameters;
        request.firstSegment = segment;
        // The buffer starts at the segment: only the bytes after it are the caller's.
        request.dataArraySize = ClippedToInt32(totalBytes - segment * segmentBytes);
        const int32_t status =
            MorvnD1_readData(m_machine.driverHandle, channel, &request, waveform.Data(segment, block),
                             &waveform.DataDescriptor(), waveform.SegmentHeader(segment, block));
        IS_ReportError(QStringLiteral("Read Data:"), status, __FILE__, __LINE__);
        // A warning of one segment does not stand for a later segment's
        // error: the error decides what the machine does next (an
        // instrument lost on the way is a hardware failure).
        firstFailure = IS_Status::Kept(firstFailure, status);
        waveform.AdvanceDataOffset(segment, block, m_sampleSize);
    }
    return firstFailure;
}
