#include "IC_Waveform.h"

#include "IC_BlockView.h"
#include "IC_Collector.h"
#include "IC_DescriptorCodec.h"
#include "IC_ErrorText.h"
#include "IC_Status.h"
#include "MVP_LittleEndian.h"
#include "MVP_PersistencePart.h"
#include "MVP_TraceDataRequestBuilder.h"
#include "Z_String.h"

#include <algorithm>
#include <array>
#include <limits>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace {

bool SupportedWidth(int32_t width)
{
    return width == 1 || width == 2 || width == 4 || width == 8;
}

// value = raw × c + d for count samples of the type.
template <typename Sample>
void Convert(double* destination, const uint8_t* source, int64_t count, double c, double d)
{
    for (int64_t k = 0; k < count; ++k) {
        Sample sample;
        std::memcpy(&sample, source + k * int64_t{sizeof(Sample)}, sizeof(sample));
        destination[k] = static_cast<double>(sample) * c + d;
    }
}

constexpr const char* BadCount = "Waveform response structure error( bad count field)";

// The checks every decoding starts with: a reply there, whole, and not
// refused or without data.
QString CheckReply(const QByteArray& reply, const MVP_TraceDataReply& view)
{
    if (reply.isEmpty())
        return IC_ErrorText::Waveform("No valid data in waveform response.");
    if (!view.IsWellFormed())
        return IC_ErrorText::Waveform("Bad reply format");
    if (view.ReplyKind() == 0)
        return IC_ErrorText::Of(IC_Status::RequestRefused, "Unable to treat the request.");
    if (view.ReplyKind() == MVP_TraceDataReply::MetadataOnly)
        return IC_ErrorText::Of(IC_Status::ReplyOnlyMetadata, "The reply contains only metadata.");
    return QString();
}

// Whether count values of the width lie between the reply's samples and the
// limit (the size word for raw samples, the array for converted ones).
bool SamplesFit(const QByteArray& reply, const MVP_TraceDataReply& view, int64_t count, int64_t width,
                bool raw)
{
    const uint8_t* samples = view.Samples();
    if (samples == nullptr || count < 0)
        return false;
    const int64_t limit = raw ? view.Size() : reply.size();
    return samples - IC_BlockView::Bytes(reply) + count * width <= limit;
}

int64_t ValueCount(const MVP_TracePart& part)
{
    if (part.Kind() == MVP_TracePart::DataRange)
        return std::max(part.Count(), 0);
    if (part.Kind() == MVP_TracePart::Envelope)
        return 2 * int64_t{std::max(part.IndexCount() - 1, 0)};
    return 0;
}

} // namespace

IC_Waveform::IC_Waveform(const QString& traceID, const QUuid& uuid, const QUuid& ownerUuid,
                         IC_TraceDirectory* directory, int integer)
    : IC_TraceData(traceID, directory, integer), m_uuid(uuid), m_ownerUuid(ownerUuid)
{}

namespace {
MVP_UuidType Form(const QUuid& uuid)
{
    MVP_UuidType form{};
    const QByteArray bytes = uuid.toRfc4122();
    std::memcpy(form.data(), bytes.constData(), form.size());
    return form;
}
} // namespace

MVP_UuidType IC_Waveform::Uuid() const
{
    return Form(m_uuid);
}

MVP_UuidType IC_Waveform::OwnerUuid() const
{
    return Form(m_ownerUuid);
}

namespace {
// The acquisition date "%1-%2-%3T%4:%5:%6", the seconds with their
// milliseconds.
QString DateText(const MVP_TraceDataReply::TraceMetaData& meta)
{
    return QStringLiteral("%1-%2-%3T%4:%5:%6")
        .arg(meta.year)
        .arg(meta.month)
        .arg(meta.day)
        .arg(meta.hour)
        .arg(meta.minute)
        .arg(QString::number(meta.second + meta.millisecond / 1000.0, 'g', 6));
}

QString FrequencyText(const MVP_TraceDataReply::TraceMetaData& meta)
{
    return QString::fromLatin1(Z_String(meta.samplingFrequency, "S/s", 0).Data());
}
} // namespace

QString IC_Waveform::Info() const
{
    const TraceMetaData& meta = getMetadata();
    return QStringLiteral("<br>%1 x %2 samples<br>%3<br>%4")
        .arg(meta.nbrSegments)
        .arg(meta.nbrSamples)
        .arg(FrequencyText(meta), DateText(meta));
}

QString IC_Waveform::SegmentInfo(int32_t segment) const
{
    const TraceMetaData& meta = getMetadata();
    return QStringLiteral("<br>%1 x %2 samples%5<br>%3<br>%4")
        .arg(meta.nbrSegments)
        .arg(meta.nbrSamples)
        .arg(FrequencyText(meta), DateText(meta),
             segment >= 0 ? QStringLiteral("<br>Segment #%1").arg(segment) : QString());
}

std::array<int32_t, 10> IC_Waveform::HeaderWords(int32_t parameter, int32_t acquisition) const
{
    std::array<int32_t, 10> words{};
    const MVP_UuidType uuid = Uuid();
    const MVP_UuidType owner = OwnerUuid();
    for (size_t k = 0; k < 4; ++k) {
        words[k] = MVP_LittleEndian::Int32(uuid.data() + 4 * k);
        words[4 + k] = MVP_LittleEndian::Int32(owner.data() + 4 * k);
    }
    words[8] = parameter;
    words[9] = acquisition;
    return words;
}

void IC_Waveform::BeginTraceGroup(MVP_TraceDataRequestBuilder& request) const
{
    request.Begin(MVP_TraceDataRequest::TraceData);
    request.AddTraceGroup(numSegments(), sampFreq(), TriggerDelay(), TimeOffset(), Time2ndOffset(),
                          Time3rdOffset(), numSamples());
}

QByteArray IC_Waveform::MetadataRequest() const
{
    MVP_TraceDataRequestBuilder request;
    request.Begin(MVP_TraceDataRequest::Metadata);
    request.SetHeaderParameters(HeaderWords(0, 0));
    return request.Bytes();
}

QByteArray IC_Waveform::DataRangeRequest(int32_t segment, int32_t first, int32_t count) const
{
    MVP_TraceDataRequestBuilder request;
    BeginTraceGroup(request);
    request.AddDataRange(segment, first, count);
    request.SetHeaderParameters(HeaderWords(0, lastMvNum()));
    return request.Bytes();
}

QByteArray IC_Waveform::EnvelopeRequest(int32_t segment, const int32_t* boundaries, int32_t count) const
{
    MVP_TraceDataRequestBuilder request;
    BeginTraceGroup(request);
    request.AddEnvelope(segment, boundaries, count, 0);
    request.SetHeaderParameters(HeaderWords(0, lastMvNum()));
    return request.Bytes();
}

bool IC_Waveform::RangeCount(int32_t first, int32_t last, int32_t& count)
{
    const int64_t wide = int64_t{last} - first + 1;
    if (wide < 1 || wide > std::numeric_limits<int32_t>::max())
        return false;
    count = static_cast<int32_t>(wide);
    return true;
}

QString IC_Waveform::RequestMetadata()
{
    QByteArray reply;
    if (sendSyncRequest(MetadataRequest(), reply))
        TakeReplyMetadata(reply);
    return QString();
}

bool IC_Waveform::TakeReplyMetadata(const QByteArray& reply)
{
    const MVP_TraceDataReply view = IC_BlockView::Reply(reply);
    if (!view.IsWellFormed())
        return true;
    if (!MVP_CompareUuid(IC_BlockView::Bytes(reply) + 12, Uuid().data())) {
        IC_Collector::instance()->Error(
            QStringLiteral("The reply of another waveform reached %1; it is dropped").arg(traceID()));
        return false;
    }
    const uint8_t* metadata = view.Metadata();
    if (metadata == nullptr)
        return true;
    TraceMetaData::Image image;
    std::memcpy(image.data(), metadata, image.size());
    setMetadata(TraceMetaData::FromImage(image));
    return true;
}

IC_Waveform::Delivery IC_Waveform::DeliveryOf(int32_t requestKind, int32_t replyType, bool raw) const
{
    if (requestKind == MVP_TraceDataRequest::Metadata)
        return Delivery::Unchanged;
    if (requestKind != MVP_TraceDataRequest::TraceData && requestKind != MVP_TraceDataRequest::Persistence)
        return Delivery::Nothing;
    if (replyType == 0 || replyType == MVP_TraceDataReply::MetadataOnly)
        return Delivery::Unchanged;
    if (replyType != MVP_TraceDataReply::MetadataWithData)
        return Delivery::Nothing;
    return raw || requestKind == MVP_TraceDataRequest::Persistence ? Delivery::Unchanged
                                                                   : Delivery::Converted;
}

bool IC_Waveform::Deliver(const QByteArray& reply, QByteArray& delivered, bool raw) const
{
    const MVP_TraceDataReply view = IC_BlockView::Reply(reply);
    if (!view.IsWellFormed())
        return false;
    switch (DeliveryOf(view.RequestKind(), view.ReplyKind(), raw)) {
    case Delivery::Unchanged:
        delivered = reply;
        return true;
    case Delivery::Converted:
        ConvertReply(delivered, reply);
        return true;
    case Delivery::Nothing:
        break;
    }
    return false;
}

void IC_Waveform::handleReply(IC_RequestHandle requestId, const QByteArray& reply)
{
    bool raw = m_raw;
    if (const auto choice = m_rawOfRequest.find(requestId); choice != m_rawOfRequest.end()) {
        raw = choice->second;
        m_rawOfRequest.erase(choice);
    }
    const MVP_TraceDataReply view = IC_BlockView::Reply(reply);
    if (!TakeReplyMetadata(reply) || !view.IsWellFormed())
        return;
    const MVP_TraceDataRequest request = IC_BlockView::RequestBehind(reply, view.Size());
    if (!request.IsWellFormed()) {
        IC_Collector::instance()->Error(
            QStringLiteral("A reply to %1 came without the request it answers; it is dropped")
                .arg(traceID()));
        return;
    }
    NoteReplyKind(view.RequestKind());
    QByteArray delivered;
    if (Deliver(reply, delivered, raw))
        forwardReply(requestId, delivered, reply.mid(view.Size(), request.Size()));
}

void IC_Waveform::releasePersistence() {}

QString IC_Waveform::XUnit() const
{
    return QStringLiteral("s");
}

QString IC_Waveform::ID() const
{
    // The local 8-bit form: a file trace's identifier holds the user's path,
    // whose letters Latin-1 would turn into question marks, and the manager
    // finds the handles by the identifiers it answered.
    return QString::fromLocal8Bit(traceID().toLocal8Bit());
}

void IC_Waveform::setTraceID(const QString& traceID)
{
    SetTraceIdentifier(traceID);
}

void IC_Waveform::ConvertSamples(double* destination, const uint8_t* source, int64_t count,
                                 const TraceMetaData& metadata)
{
    const double c = metadata.gain * metadata.scaleFactor * metadata.scale2ndFactor * metadata.attenuation;
    const double d = metadata.offset * metadata.scaleFactor * metadata.scale2ndFactor * metadata.attenuation +
                     metadata.scaleOffset;
    switch (metadata.sampleSize) {
    case 1:
        Convert<int8_t>(destination, source, count, c, d);
        break;
    case 2:
        Convert<int16_t>(destination, source, count, c, d);
        break;
    case 4:
        Convert<int32_t>(destination, source, count, c, d);
        break;
    case 8:
        Convert<double>(destination, source, count, c, d);
        break;
    default:
        break;
    }
}

void IC_Waveform::ConvertReply(QByteArray& output, const QByteArray& input)
{
    const MVP_TraceDataReply reply = IC_BlockView::Reply(input);
    if (!reply.IsWellFormed())
        return;
    const MVP_TraceDataRequest request = IC_BlockView::RequestBehind(input, reply.Size());
    if (!request.IsWellFormed() || request.Kind() != MVP_TraceDataRequest::TraceData)
        return;
    const auto group = request.FirstGroup();
    const auto parts = group ? group->Parts() : std::nullopt;
    const uint8_t* metadataImage = reply.Metadata();
    const uint8_t* samples = reply.Samples();
    output = input;
    if (!parts || metadataImage == nullptr || samples == nullptr)
        return;
    TraceMetaData::Image image;
    std::memcpy(image.data(), metadataImage, image.size());
    const TraceMetaData metadata = TraceMetaData::FromImage(image);
    const int64_t width = metadata.sampleSize;
    if (!SupportedWidth(static_cast<int32_t>(width)))
        return;
    const int64_t start = samples - IC_BlockView::Bytes(input);
    const int64_t rawBytes = reply.Size() - start;
    output.resize(static_cast<qsizetype>(input.size() * 8 / width));
    // The values go through a block that stays in the cache on their way
    // into the reply, which need not hold a double at an aligned place.
    constexpr int64_t Block = 512;
    static_assert(Block % 2 == 0, "an envelope's pairs lie whole in one block");
    std::array<double, Block> values;
    // Scales that invert the signal (a negative gain, scale factor or
    // attenuation) turn an interval's raw minimum into its physical
    // maximum: an envelope's pairs are swapped back so that each still
    // gives its minimum first.
    const bool inverting =
        metadata.gain * metadata.scaleFactor * metadata.scale2ndFactor * metadata.attenuation < 0.0;
    int64_t converted = 0;
    for (const MVP_TracePart& part : *parts) {
        const int64_t count = std::min(ValueCount(part), rawBytes / width - converted);
        const bool swapPairs = inverting && part.Kind() == MVP_TracePart::Envelope;
        // A part without samples, or a reply that ran out of them, leaves
        // nothing to convert.
        for (int64_t done = 0; done < count; done += Block) {
            const int64_t size = std::min(Block, count - done);
            ConvertSamples(values.data(), samples + (converted + done) * width, size, metadata);
            for (int64_t k = 0; swapPairs && k + 1 < size; k += 2)
                std::swap(values[static_cast<size_t>(k)], values[static_cast<size_t>(k + 1)]);
            std::memcpy(output.data() + start + (converted + done) * 8, values.data(),
                        static_cast<size_t>(size) * 8);
        }
        converted += std::max<int64_t>(count, 0);
    }
}

QString IC_Waveform::CopyValues(const QByteArray& reply, const MVP_TraceDataReply& view, int64_t count,
                                void* buffer, IC_SegmentDescriptor& descriptor) const
{
    // The entry count says one entry, but the samples' checks below are
    // skipped for raw samples of a width no buffer takes: the entry itself
    // must lie in the reply.
    const uint8_t* entry = view.Entry(0);
    if (entry == nullptr)
        return IC_ErrorText::Waveform("Bad reply format");
    // Raw samples have the width the reply's metadata gives; converted ones
    // are doubles.
    const int64_t replyWidth = MVP_LittleEndian::Int32(view.Metadata() + 16);
    const int64_t width = m_raw ? replyWidth : 8;
    // The caller sized a raw buffer by the width it was last told; an
    // instrument whose data format changed since sends samples of another
    // width, which the buffer need not hold.
    if (m_raw && m_toldWidth != 0 && width != m_toldWidth)
        return IC_ErrorText::Waveform(BadCount);
    const bool copies = !m_raw || SupportedWidth(static_cast<int32_t>(width));
    if (copies && !SamplesFit(reply, view, count, width, m_raw))
        return IC_ErrorText::Waveform(BadCount);
    // Converted values stand in an array grown to eight bytes a value, which
    // holds far more than the reply did: whether the reply carried them all
    // is told by its own size word and sample width.
    if (copies && !m_raw && replyWidth > 0 && !SamplesFit(reply, view, count, replyWidth, true))
        return IC_ErrorText::Waveform(BadCount);
    descriptor = IC_DescriptorCodec::SegmentAt(entry);
    if (copies && count > 0)
        std::memcpy(buffer, view.Samples(), static_cast<size_t>(count * width));
    return QString();
}

QString IC_Waveform::DataRangeFromReply(const QByteArray& reply, const QByteArray& request, int32_t,
                                        int32_t first, int32_t last, void* buffer,
                                        IC_SegmentDescriptor& descriptor) const
{
    const MVP_TraceDataReply view = IC_BlockView::Reply(reply);
    if (QString failure = CheckReply(reply, view); !failure.isEmpty())
        return failure;
    if (view.RequestKind() != MVP_TraceDataRequest::TraceData)
        return IC_ErrorText::Waveform("Data type not supported (bad waveform object).");
    if (view.EntryCount() != 1)
        return IC_ErrorText::Waveform("Multiple segments in response.");
    const auto part = IC_BlockView::FirstPart(request);
    if (!part || part->Kind() != MVP_TracePart::DataRange)
        return IC_ErrorText::Waveform("Bad waveform type");
    const int64_t count = int64_t{last} - first + 1;
    if (part->Count() != count)
        return IC_ErrorText::Waveform(BadCount);
    return CopyValues(reply, view, count, buffer, descriptor);
}

QString IC_Waveform::EnvelopeFromReply(const QByteArray& reply, const QByteArray& request, int32_t,
                                       const int32_t*, int32_t count, void* buffer,
                                       IC_SegmentDescriptor& descriptor) const
{
    const MVP_TraceDataReply view = IC_BlockView::Reply(reply);
    if (QString failure = CheckReply(reply, view); !failure.isEmpty())
        return failure;
    const MVP_TraceDataRequest requestView = IC_BlockView::Request(request);
    if (request.isEmpty() || !requestView.IsWellFormed())
        return IC_ErrorText::Waveform("Bad reply format");
    const auto group = requestView.FirstGroup();
    if (!group)
        return IC_ErrorText::Waveform("Bad reply format (no YT part)");
    if (view.RequestKind() != MVP_TraceDataRequest::TraceData)
        return IC_ErrorText::Waveform("Data type not supported");
    if (view.EntryCount() != 1)
        return IC_ErrorText::Waveform("Multiple segments in response.");
    const auto parts = group->Parts();
    if (!parts || parts->empty())
        return IC_ErrorText::Waveform("Bad reply format");
    const MVP_TracePart& part = parts->front();
    if (part.Kind() != MVP_TracePart::Envelope)
        return IC_ErrorText::Waveform("Bad waveform type");
    if (part.IndexCount() != count)
        return IC_ErrorText::Waveform(BadCount);
    return CopyValues(reply, view, 2 * int64_t{std::max(count - 1, 0)}, buffer, descriptor);
}

QString IC_Waveform::PersistenceFromReply(const QByteArray& reply, const uint8_t* persistencePart,
                                          int32_t& first, int32_t& second, int32_t& third, int32_t& fourth,
                                          void* buffer) const
{
    const MVP_TraceDataReply view = IC_BlockView::Reply(reply);
    if (QString failure = CheckReply(reply, view); !failure.isEmpty())
        return failure;
    const uint8_t* header = view.PersistenceHeader();
    if (persistencePart == nullptr || view.RequestKind() != MVP_TraceDataRequest::Persistence ||
        header == nullptr)
        return IC_ErrorText::Waveform("Data type not supported");
    const int32_t words[4] = {MVP_LittleEndian::Int32(header), MVP_LittleEndian::Int32(header + 4),
                              MVP_LittleEndian::Int32(header + 8), MVP_LittleEndian::Int32(header + 12)};
    int64_t bytes = int64_t{words[3]} * words[1];
    // The segment count comes from the reply's metadata too: a product past
    // 64 bits is no size.
    if (MVP_PersistencePart(persistencePart).Mode() == MVP_PersistencePart::PlanePerSegment &&
        __builtin_mul_overflow(bytes, int64_t{numSegments()}, &bytes))
        return IC_ErrorText::Waveform(BadCount);
    if (bytes < 0 || !SamplesFit(reply, view, bytes, 1, true))
        return IC_ErrorText::Waveform(BadCount);
    first = words[0];
    second = words[1];
    third = words[2];
    fourth = words[3];
    if (buffer != nullptr && bytes > 0)
        std::memcpy(buffer, view.Samples(), static_cast<size_t>(bytes));
    return QString();
}
