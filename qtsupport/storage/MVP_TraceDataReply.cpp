#include "MVP_TraceDataReply.h"

#include "MVP_LittleEndian.h"
#include "MVP_MemBlock.h"
#include "MVP_SegmentEntry.h"
#include "MVP_TraceDataRequest.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

namespace {

using Data = MVP_TraceDataReply::TraceMetaData;

constexpr size_t countsOffset = 0;
constexpr size_t realsOffset = 24;
constexpr size_t dateOffset = 128;
constexpr size_t textsOffset = 156;
constexpr size_t reservedOffset = 476;

// The fields in image order, each group a run of one width.
constexpr int32_t Data::*counts[] = {&Data::filled,     &Data::acquisitionNumber, &Data::nbrSegments,
                                     &Data::nbrSamples, &Data::sampleSize,        &Data::headerRead};
constexpr double Data::*reals[] = {
    &Data::samplingFrequency, &Data::delay,          &Data::timeOffset,  &Data::time2ndOffset,
    &Data::time3rdOffset,     &Data::gain,           &Data::offset,      &Data::attenuation,
    &Data::scaleFactor,       &Data::scale2ndFactor, &Data::scaleOffset, &Data::minValue,
    &Data::maxValue};
constexpr int32_t Data::*date[] = {&Data::year,   &Data::month,  &Data::day,        &Data::hour,
                                   &Data::minute, &Data::second, &Data::millisecond};
constexpr Data::Text Data::*texts[] = {&Data::unit, &Data::model, &Data::instrumentName, &Data::channelName,
                                       &Data::runMode};

static_assert(countsOffset + std::size(counts) * 4 == realsOffset);
static_assert(realsOffset + std::size(reals) * 8 == dateOffset);
static_assert(dateOffset + std::size(date) * 4 == textsOffset);
static_assert(textsOffset + std::size(texts) * Data::TextSize == reservedOffset);
static_assert(reservedOffset + 4 == Data::ImageSize);

size_t Measured(const Data::Text& field)
{
    return static_cast<size_t>(std::find(field.begin(), field.end(), '\0') - field.begin());
}

} // namespace

double MVP_TraceDataReply::TraceMetaData::PhysicalValue(double raw) const
{
    return attenuation * scaleFactor * scale2ndFactor * (gain * raw + offset) + scaleOffset;
}

void MVP_TraceDataReply::TraceMetaData::ToImage(Image& image) const
{
    uint8_t* at = image.data();
    for (const auto field : counts) {
        MVP_LittleEndian::PutInt32(at, this->*field);
        at += 4;
    }
    for (const auto field : reals) {
        MVP_LittleEndian::PutDouble(at, this->*field);
        at += 8;
    }
    for (const auto field : date) {
        MVP_LittleEndian::PutInt32(at, this->*field);
        at += 4;
    }
    for (const auto field : texts) {
        const Text& text = this->*field;
        const size_t length = std::min(Measured(text), TextSize - 1);
        std::memcpy(at, text.data(), length);
        std::memset(at + length, 0, TextSize - length);
        at += TextSize;
    }
    MVP_LittleEndian::PutInt32(at, reserved);
}

MVP_TraceDataReply::TraceMetaData MVP_TraceDataReply::TraceMetaData::FromImage(const Image& image)
{
    TraceMetaData data{};
    const uint8_t* at = image.data();
    for (const auto field : counts) {
        data.*field = MVP_LittleEndian::Int32(at);
        at += 4;
    }
    for (const auto field : reals) {
        data.*field = MVP_LittleEndian::Double(at);
        at += 8;
    }
    for (const auto field : date) {
        data.*field = MVP_LittleEndian::Int32(at);
        at += 4;
    }
    for (const auto field : texts) {
        SetText(data.*field, reinterpret_cast<const char*>(at), TextSize);
        at += TextSize;
    }
    data.reserved = MVP_LittleEndian::Int32(at);
    return data;
}

QString MVP_TraceDataReply::TraceMetaData::TextOf(const Text& field)
{
    return QString::fromLatin1(field.data(), static_cast<qsizetype>(Measured(field)));
}

void MVP_TraceDataReply::TraceMetaData::SetText(Text& field, const QString& text)
{
    const QByteArray latin1 = text.toLatin1();
    SetText(field, latin1.constData(), static_cast<size_t>(latin1.size()));
}

void MVP_TraceDataReply::TraceMetaData::SetText(Text& field, const char* text, size_t length)
{
    const size_t kept =
        std::min({length, TextSize - 1, static_cast<size_t>(std::find(text, text + length, '\0') - text)});
    std::memcpy(field.data(), text, kept);
    std::fill(field.begin() + static_cast<ptrdiff_t>(kept), field.end(), '\0');
}

MVP_TraceDataReply::MVP_TraceDataReply(const uint8_t* data, size_t received)
    : data(data), size(MVP_MemBlock::ReceivedSize(data, received, HeaderSize, Tag))
{}

int32_t MVP_TraceDataReply::ReplyKind() const
{
    return IsWellFormed() ? MVP_LittleEndian::Int32(data + 44) : 0;
}

int32_t MVP_TraceDataReply::RequestKind() const
{
    return IsWellFormed() ? MVP_LittleEndian::Int32(data + 48) : -1;
}

const uint8_t* MVP_TraceDataReply::Within(uint64_t offset, uint64_t length) const
{
    return IsWellFormed() && offset + length <= size ? data + offset : nullptr;
}

const uint8_t* MVP_TraceDataReply::Metadata() const
{
    const int32_t kind = ReplyKind();
    return kind == MetadataOnly || kind == MetadataWithData ? Within(HeaderSize, TraceMetaData::ImageSize)
                                                            : nullptr;
}

uint64_t MVP_TraceDataReply::EntryCountOffset() const
{
    if (ReplyKind() != MetadataWithData) {
        return 0;
    }
    switch (RequestKind()) {
    case MVP_TraceDataRequest::TraceData:
        return HeaderSize + TraceMetaData::ImageSize;
    case MVP_TraceDataRequest::TraceDataTwoDescriptors:
        return HeaderSize + 2 * TraceMetaData::ImageSize;
    default:
        return 0;
    }
}

int32_t MVP_TraceDataReply::EntryCount() const
{
    const uint64_t offset = EntryCountOffset();
    const uint8_t* at = offset == 0 ? nullptr : Within(offset, 4);
    return at == nullptr ? 0 : MVP_LittleEndian::Int32(at);
}

const uint8_t* MVP_TraceDataReply::Entry(int32_t n) const
{
    if (n < 0 || n >= EntryCount()) {
        return nullptr;
    }
    return Within(EntryCountOffset() + 4 + MVP_SegmentEntry::ImageSize * static_cast<uint64_t>(n),
                  MVP_SegmentEntry::ImageSize);
}

const uint8_t* MVP_TraceDataReply::Samples() const
{
    if (ReplyKind() != MetadataWithData) {
        return nullptr;
    }
    if (RequestKind() == MVP_TraceDataRequest::Persistence) {
        return Within(HeaderSize + TraceMetaData::ImageSize + PersistenceHeaderSize, 0);
    }
    const uint64_t offset = EntryCountOffset();
    const int32_t count = EntryCount();
    return offset == 0 || count < 0
               ? nullptr
               : Within(offset + 4 + MVP_SegmentEntry::ImageSize * static_cast<uint64_t>(count), 0);
}

const uint8_t* MVP_TraceDataReply::PersistenceHeader() const
{
    return ReplyKind() == MetadataWithData && RequestKind() == MVP_TraceDataRequest::Persistence
               ? Within(HeaderSize + TraceMetaData::ImageSize, PersistenceHeaderSize)
               : nullptr;
}
