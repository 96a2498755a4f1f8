#include "IS_Waveform.h"

#include "IS_WaveformResponseConstructor.h"
#include "MVP_LittleEndian.h"
#include "MVP_TraceDataReply.h"
#include "UTlFunc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

namespace {

using MetaData = MVP_TraceDataReply::TraceMetaData;

// The share of a column step by which a sample's time may round below the
// first column's and still start it, as a whole step's tolerance at column 1.
constexpr double ColumnEdgeRounding = 1e-12;

constexpr size_t descriptorSamplesAt = 12;
constexpr size_t samplingFrequencyAt = 24;
constexpr size_t gainAt = 64;
constexpr size_t offsetAt = 72;

MetaData MetaDataOf(const uint8_t* descriptor)
{
    MetaData::Image image;
    std::memcpy(image.data(), descriptor, image.size());
    return MetaData::FromImage(image);
}

// A raw sample of the given size; 8-byte samples are reals.
template <typename Visit> auto WithSampleType(int32_t sampleSize, Visit visit)
{
    switch (sampleSize) {
    case 1:
        return visit(int8_t{});
    case 2:
        return visit(int16_t{});
    case 4:
        return visit(int32_t{});
    default:
        return visit(double{});
    }
}

template <typename Sample> Sample SampleAt(const uint8_t* data, int64_t index)
{
    Sample sample;
    std::memcpy(&sample, data + index * static_cast<int64_t>(sizeof(Sample)), sizeof(Sample));
    return sample;
}

template <typename Sample> void PutSample(uint8_t* destination, int64_t index, Sample sample)
{
    std::memcpy(destination + index * static_cast<int64_t>(sizeof(Sample)), &sample, sizeof(Sample));
}

// The extremes of a segment, ten samples a step where the length allows,
// so that the comparisons of one step do not wait for each other.
template <typename Sample> void ScanExtremes(const uint8_t* data, int64_t count, Sample& low, Sample& high)
{
    int64_t i = 0;
    if (count % 10 == 0) {
        for (; i < count; i += 10) {
            for (int64_t k = 0; k < 10; ++k) {
                const Sample s = SampleAt<Sample>(data, i + k);
                low = std::min(low, s);
                high = std::max(high, s);
            }
        }
    }
    for (; i < count; ++i) {
        const Sample s = SampleAt<Sample>(data, i);
        low = std::min(low, s);
        high = std::max(high, s);
    }
}

} // namespace

IS_Waveform::IS_Waveform(const QString& name, uint8_t* block, uint8_t* dataBase, uint64_t dataSize,
                         uint64_t headerSize, int32_t descriptorSize, const uint8_t* descriptorTemplate,
                         int32_t converterBits, int32_t slotCount, IS_MemoryAllocator* allocator)
    : IS_DataArray(name, block, dataBase, dataSize, headerSize, descriptorSize, descriptorTemplate, slotCount,
                   allocator)
{
    SetResponseConstructor(std::make_unique<IS_WaveformResponseConstructor>(*this));
    SetConverterLimits(descriptorTemplate, converterBits);
}

void IS_Waveform::SetConverterLimits(const uint8_t* descriptorTemplate, int32_t converterBits)
{
    const int32_t sampleSize =
        descriptorTemplate != nullptr ? MVP_LittleEndian::Int32(descriptorTemplate + 16) : 2;
    switch (sampleSize) {
    case 1:
        m_maxRaw = 127;
        m_minRaw = -128;
        break;
    case 4:
        m_maxRaw = std::numeric_limits<int32_t>::max();
        m_minRaw = std::numeric_limits<int32_t>::min();
        break;
    case 8:
        m_maxRaw = 1;
        m_minRaw = -1;
        break;
    default: {
        // An unreadable resolution arrives as 0 or a negative number.
        const int32_t bits = converterBits <= 0 ? 16 : converterBits;
        const double unused = std::ldexp(1.0, 16 - std::min(bits, 16)) - 1.0;
        m_maxRaw = static_cast<int32_t>(std::trunc(32767.0 - unused));
        m_minRaw = static_cast<int32_t>(std::trunc(unused - 32768.0));
        break;
    }
    }
}

IS_Waveform::~IS_Waveform() = default;

void IS_Waveform::FillDescriptor(int32_t slot, int32_t acquisitionNumber, int32_t segmentCount,
                                 const uint8_t* acquisitionRecord)
{
    uint8_t* descriptor = SlotDescriptor(slot);
    if (descriptor == nullptr) {
        return;
    }
    FillCommon(descriptor, acquisitionNumber, segmentCount, acquisitionRecord);
    MVP_LittleEndian::PutInt32(descriptor + descriptorSamplesAt, m_samplesPerSegment);
    MVP_LittleEndian::PutDouble(descriptor + samplingFrequencyAt, 1.0 / m_samplingInterval);
    MVP_LittleEndian::PutDouble(descriptor + gainAt, m_gain);
    MVP_LittleEndian::PutDouble(descriptor + offsetAt, -m_offset);
}

bool IS_Waveform::MetadataChanged(const uint8_t* traceGroup, int32_t slot) const
{
    const uint8_t* descriptor = SlotDescriptor(slot);
    if (traceGroup == nullptr || descriptor == nullptr) {
        return true;
    }
    const MetaData meta = MetaDataOf(descriptor);
    return MVP_LittleEndian::Int32(traceGroup + 40) != meta.nbrSegments ||
           MVP_LittleEndian::Double(traceGroup + 0) != meta.samplingFrequency ||
           MVP_LittleEndian::Double(traceGroup + 8) != meta.delay ||
           MVP_LittleEndian::Int32(traceGroup + 44) != meta.nbrSamples ||
           MVP_LittleEndian::Double(traceGroup + 16) != meta.timeOffset ||
           MVP_LittleEndian::Double(traceGroup + 24) != meta.time2ndOffset ||
           MVP_LittleEndian::Double(traceGroup + 32) != meta.time3rdOffset;
}

std::pair<int64_t, int64_t> IS_Waveform::RawExtremes(int32_t slot) const
{
    SlotLayout layout;
    const bool laidOut = LayoutOf(slot, layout);
    return WithSampleType(laidOut ? layout.sampleSize : 2, [&](auto type) -> std::pair<int64_t, int64_t> {
        using Sample = decltype(type);
        if constexpr (std::is_floating_point_v<Sample>) {
            return {0, 0};
        } else {
            Sample low = std::numeric_limits<Sample>::max();
            Sample high = std::numeric_limits<Sample>::min();
            for (int32_t k = 0; laidOut && k < layout.segments; ++k) {
                const uint8_t* data = Data(k, slot);
                // The producer laying another slot out with more segments
                // takes this slot's addresses away: it has none left to scan.
                if (data == nullptr) {
                    return {std::numeric_limits<Sample>::max(), std::numeric_limits<Sample>::min()};
                }
                ScanExtremes(data, layout.samples, low, high);
            }
            return {low, high};
        }
    });
}

int64_t IS_Waveform::MaxRawValue(int32_t slot) const
{
    return RawExtremes(slot).second;
}

int64_t IS_Waveform::MinRawValue(int32_t slot) const
{
    return RawExtremes(slot).first;
}

void IS_Waveform::UpdateRangeStatus(int32_t slot)
{
    const uint8_t* descriptor = SlotDescriptor(slot);
    if (descriptor == nullptr) {
        return;
    }
    const int32_t acquisition = MVP_LittleEndian::Int32(descriptor + 4);
    {
        const std::lock_guard lock(m_rangeMutex);
        if (!FollowsEvaluated(acquisition)) {
            return;
        }
    }
    const auto extremes = RawExtremes(slot);
    if (!Scanned(extremes)) {
        return;
    }
    const int32_t status = StatusOfExtremes(extremes);
    // Replies served from several threads (the network's and an in-process
    // client's) each hold a block of their own: one that evaluated a later
    // acquisition meanwhile keeps its status.
    const std::lock_guard lock(m_rangeMutex);
    if (FollowsEvaluated(acquisition)) {
        m_rangeStatus = status;
        m_evaluatedAcquisition = acquisition;
    }
}

int32_t IS_Waveform::RangeStatusOf(int32_t slot) const
{
    const uint8_t* descriptor = SlotDescriptor(slot);
    if (descriptor == nullptr || MVP_LittleEndian::Int32(descriptor + 4) == 0) {
        return -4;
    }
    const auto extremes = RawExtremes(slot);
    return Scanned(extremes) ? StatusOfExtremes(extremes) : -4;
}

bool IS_Waveform::Scanned(std::pair<int64_t, int64_t> extremes)
{
    return extremes.first <= extremes.second;
}

int32_t IS_Waveform::StatusOfExtremes(std::pair<int64_t, int64_t> extremes) const
{
    const auto [low, high] = extremes;
    const int32_t maxRaw = m_maxRaw;
    const int32_t minRaw = m_minRaw;
    const int64_t span = static_cast<int64_t>(maxRaw) - minRaw;
    const int64_t percent = high < maxRaw ? (high - low) * 100 / span : -1;
    return low > minRaw ? static_cast<int32_t>(percent) : percent != -1 ? -2 : -3;
}

bool IS_Waveform::FollowsEvaluated(int32_t acquisition) const
{
    // The acquisition number wraps in a long run: a later acquisition is a
    // step forward of less than half the number range.
    const auto step = static_cast<int32_t>(static_cast<uint32_t>(acquisition) -
                                           static_cast<uint32_t>(m_evaluatedAcquisition));
    // Nothing evaluated yet (-4): the first filled slot counts whatever its
    // number, also when the array is made after the counter passed half its
    // range.
    const bool first = m_rangeStatus == -4 && acquisition != 0;
    return step > 0 || first;
}

bool IS_Waveform::Envelope(int32_t segment, int32_t slot, int32_t samplesPerSegment, const int32_t* indexes,
                           int32_t count, uint8_t* destination) const
{
    SlotLayout layout;
    if (count > MaxEnvelopeIndexes || count < 0 || indexes == nullptr || destination == nullptr ||
        !LayoutOf(slot, layout) || segment < 0 || segment >= layout.segments ||
        samplesPerSegment > layout.samples) {
        return false;
    }
    for (int32_t j = 0; j < count; ++j) {
        if (indexes[j] < 0 || indexes[j] > samplesPerSegment - 1) {
            return false;
        }
    }
    const uint8_t* data = Data(segment, slot);
    if (data == nullptr) {
        return false;
    }
    WithSampleType(layout.sampleSize, [&](auto type) {
        using Sample = decltype(type);
        for (int32_t j = 0; j + 1 < count; ++j) {
            Sample low = std::numeric_limits<Sample>::max();
            Sample high = std::numeric_limits<Sample>::lowest();
            for (int32_t i = indexes[j]; i <= indexes[j + 1]; ++i) {
                const Sample s = SampleAt<Sample>(data, i);
                low = std::min(low, s);
                high = std::max(high, s);
            }
            PutSample(destination, 2 * j, low);
            PutSample(destination, 2 * j + 1, high);
        }
        return 0;
    });
    return true;
}

bool IS_Waveform::SetPersistenceParameters(const uint8_t* part)
{
    const std::lock_guard lock(m_persistenceMutex);
    return SetPersistenceParametersHeld(part);
}

bool IS_Waveform::SetPersistenceParametersHeld(const uint8_t* part)
{
    if (part != nullptr && std::memcmp(part, m_persistencePart.data(), m_persistencePart.size()) != 0) {
        std::memcpy(m_persistencePart.data(), part, m_persistencePart.size());
        m_resetPending = true;
        m_firstColumnTime = MVP_LittleEndian::Double(part + 0);
        m_columnStep = MVP_LittleEndian::Double(part + 8);
        m_firstRowValue = MVP_LittleEndian::Double(part + 16);
        m_rowStep = MVP_LittleEndian::Double(part + 24);
        m_mode = MVP_LittleEndian::Int32(part + 32);
        m_columns = MVP_LittleEndian::Int32(part + 40);
        m_rows = MVP_LittleEndian::Int32(part + 44);
        m_lastRowValue = m_firstRowValue + m_rowStep * m_rows;
    }
    m_persistenceOn = true;
    return m_resetPending;
}

void IS_Waveform::ResetPersistence(bool reset, int32_t slot)
{
    const std::lock_guard lock(m_persistenceMutex);
    ResetPersistenceHeld(reset, slot);
}

void IS_Waveform::ResetPersistenceHeld(bool reset, int32_t slot)
{
    if (reset) {
        m_resetPending = true;
    }
    if (!m_persistenceOn || !m_resetPending) {
        return;
    }
    m_matrix.reset();
    // Counted in reals: the factors come from a request and their product
    // may pass any integer.
    double cells = std::max(m_columns, 0.0) * std::max(m_rows, 0.0);
    m_perSegment = m_mode == 1;
    const uint8_t* descriptor = SlotDescriptor(slot);
    if (m_perSegment && descriptor != nullptr) {
        cells *= std::max(MVP_LittleEndian::Int32(descriptor + 8), int32_t{0});
    }
    const int64_t length =
        cells < 1.0 || cells > static_cast<double>(MaxMatrixCells) ? 1 : static_cast<int64_t>(cells);
    m_matrix.reset(new (std::nothrow) uint8_t[static_cast<size_t>(length)]());
    m_matrixLength = m_matrix ? length : 0;
    // A matrix that found no memory is still to be made: the next request or
    // acquisition tries again, where the same parameters would otherwise
    // find nothing pending and go without a matrix for good.
    m_resetPending = !m_matrix;
}

void IS_Waveform::AccumulatePersistence(int32_t slot)
{
    const std::lock_guard lock(m_persistenceMutex);
    AccumulatePersistenceHeld(slot);
}

void IS_Waveform::AccumulatePersistenceHeld(int32_t slot)
{
    SlotLayout layout;
    if (!m_persistenceOn || !m_matrix || !LayoutOf(slot, layout) || !std::isfinite(m_columnStep) ||
        !std::isfinite(m_rowStep) || m_columnStep == 0.0 || m_rowStep == 0.0) {
        return;
    }
    const MetaData meta = MetaDataOf(SlotDescriptor(slot));
    const double factor = meta.attenuation * meta.scaleFactor * meta.scale2ndFactor;
    const double gain = meta.gain * factor;
    const double offset = meta.offset * factor + meta.scaleOffset;
    // Traces stamped far from time 0 come with columns that start as far:
    // their base time and the first column's are taken apart first, so a
    // sample keeps the fine time since its segment's start, which added to
    // a large base time would be rounded to its precision.
    const double baseSinceFirstColumn =
        (meta.timeOffset + meta.time2ndOffset + meta.time3rdOffset + meta.delay) - m_firstColumnTime;
    const auto rows = static_cast<int64_t>(m_rows);
    const auto columns = static_cast<int64_t>(m_columns);
    const auto length = static_cast<double>(m_matrixLength);
    // The row of a value, -1 when the value is not counted. The rows run
    // downwards from the first row's value with a negative step and upwards
    // with a positive one: a value counts strictly between the two edges
    // either way.
    const double topEdge = std::max(m_firstRowValue, m_lastRowValue);
    const double bottomEdge = std::min(m_firstRowValue, m_lastRowValue);
    const auto rowOf = [&](double value) -> int64_t {
        if (!(value < topEdge && value > bottomEdge)) {
            return -1;
        }
        // A value just inside the last row's edge may round onto the row
        // past it, which is the first row of the next column: it counts in
        // the last row.
        const double row = std::min(UTlFunc::WholeSteps((value - m_firstRowValue) / m_rowStep), m_rows - 1.0);
        return row >= 0.0 && row < length ? static_cast<int64_t>(row) : -1;
    };
    WithSampleType(layout.sampleSize, [&](auto type) {
        using Sample = decltype(type);
        // Samples of one or two bytes take few values: their rows are worked
        // out once per call, by the same arithmetic.
        constexpr bool tabled = std::is_integral_v<Sample> && sizeof(Sample) <= 2;
        std::vector<int64_t> rowTable;
        if constexpr (tabled) {
            rowTable.resize(size_t{1} << (8 * sizeof(Sample)));
            for (int32_t raw = std::numeric_limits<Sample>::min(); raw <= std::numeric_limits<Sample>::max();
                 ++raw) {
                rowTable[static_cast<size_t>(raw - std::numeric_limits<Sample>::min())] =
                    rowOf(static_cast<double>(raw) * gain + offset);
            }
        }
        for (int32_t k = 0; k < layout.segments; ++k) {
            const uint8_t* data = Data(k, slot);
            if (data == nullptr) {
                continue;
            }
            const uint8_t* header = SegmentHeader(k, slot);
            const double position = header != nullptr ? MVP_LittleEndian::Double(header) : 0.0;
            const double plane =
                m_perSegment ? static_cast<double>(k) * static_cast<double>(columns * rows) : 0.0;
            if (plane >= length) {
                continue;
            }
            const auto rowAt = [&](int32_t i) -> int64_t {
                const Sample raw = SampleAt<Sample>(data, i);
                if constexpr (tabled) {
                    return rowTable[static_cast<size_t>(raw - std::numeric_limits<Sample>::min())];
                } else {
                    return rowOf(static_cast<double>(raw) * gain + offset);
                }
            };
            const auto sinceFirstColumn = [&](int32_t i) {
                return (i / meta.samplingFrequency + position) + baseSinceFirstColumn;
            };
            const auto columnAt = [&](int32_t i) {
                // Sample 30 at 1 GS/s over columns of 10 ns divides to
                // 2.9999999999999996, and that sample starts column 3. A
                // sample less than a step before the first column lies
                // before the matrix, not in its first column: the steps are
                // counted down, where a truncation would count them up to
                // 0. Only a rounding's worth before the first column is
                // still on its edge.
                const double steps = sinceFirstColumn(i) / m_columnStep;
                return steps < 0.0 && steps >= -ColumnEdgeRounding ? 0.0 : UTlFunc::WholeStepsDown(steps);
            };
            // Counts samples first to end - 1, all of the given column.
            const auto count = [&](int32_t first, int32_t end, double column) {
                // Also false for a position that is not a finite number. A
                // time past the last column is outside the matrix: in a
                // plane per segment its cell would lie in the next segment's
                // plane.
                if (!(column >= 0.0 && column < m_columns)) {
                    return;
                }
                const int64_t base = static_cast<int64_t>(column) * rows + static_cast<int64_t>(plane);
                for (int32_t i = first; i < end; ++i) {
                    const int64_t row = rowAt(i);
                    const int64_t cell = base + row;
                    if (row >= 0 && cell >= 0 && cell < m_matrixLength &&
                        m_matrix[static_cast<size_t>(cell)] != 255) {
                        ++m_matrix[static_cast<size_t>(cell)];
                    }
                }
            };
            const int32_t samples = layout.samples;
            // With a positive frequency and finite times at both ends every
            // step of a sample's column is monotonic in its index, so a
            // column's samples are one run: its end is found by doubling
            // and halving the distance, each probe by the same formula, and
            // only those probes divide.
            const bool runs = samples > 0 && meta.samplingFrequency > 0.0 &&
                              std::isfinite(sinceFirstColumn(0)) &&
                              std::isfinite(sinceFirstColumn(samples - 1));
            if (!runs) {
                for (int32_t i = 0; i < samples; ++i) {
                    count(i, i + 1, columnAt(i));
                }
                continue;
            }
            for (int32_t first = 0; first < samples;) {
                const double column = columnAt(first);
                int32_t same = first;
                int64_t distance = 1;
                while (same + distance < samples &&
                       columnAt(static_cast<int32_t>(same + distance)) == column) {
                    same = static_cast<int32_t>(same + distance);
                    distance *= 2;
                }
                int64_t differs = std::min<int64_t>(same + distance, samples);
                while (differs - same > 1) {
                    const auto middle = static_cast<int32_t>(same + (differs - same) / 2);
                    if (columnAt(middle) == column) {
                        same = middle;
                    } else {
                        differs = middle;
                    }
                }
                count(first, same + 1, column);
                first = same + 1;
            }
        }
        return 0;
    });
}

bool IS_Waveform::AnswerPersistence(const uint8_t* part, int32_t slot,
                                    const std::function<bool(const uint8_t*, int64_t)>& copy)
{
    const std::lock_guard lock(m_persistenceMutex);
    if (SetPersistenceParametersHeld(part)) {
        ResetPersistenceHeld(false, slot);
        AccumulatePersistenceHeld(slot);
    }
    // Without a matrix there is nothing to answer the header's columns and
    // rows with.
    return m_matrix != nullptr && copy(m_matrix.get(), m_matrixLength);
}

// Both take the mutex, as the acquisition thread may be counting.
void IS_Waveform::StopPersistence()
{
    const std::lock_guard lock(m_persistenceMutex);
    m_persistenceOn = false;
    m_persistencePart.fill(0);
}

void IS_Waveform::RequestPersistenceReset()
{
    const std::lock_guard lock(m_persistenceMutex);
    m_resetPending = true;
}
