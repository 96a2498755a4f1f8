#pragma once

#include "IS_DataArray.h"

#include <mutex>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

// A channel's waveform array: the data array with the raw-value limits of
// the channel's converter, the range status of the latest acquisition and
// a persistence matrix that counts where samples fell (time columns, value
// rows, 8-bit cells that stop at 255).
class IS_Waveform : public IS_DataArray
{
public:
    // The largest matrix made: a request asking more gets one cell.
    static constexpr int64_t MaxMatrixCells = int64_t{1} << 28;
    static constexpr int32_t MaxEnvelopeIndexes = 10000;
    static constexpr int32_t PersistencePartSize = 48;

    // Converter bits of 0 or less (unreadable) count as 16.
    IS_Waveform(const QString& name, uint8_t* block, uint8_t* dataBase, uint64_t dataSize,
                uint64_t headerSize, int32_t descriptorSize, const uint8_t* descriptorTemplate,
                int32_t converterBits, int32_t slotCount, IS_MemoryAllocator* allocator);
    ~IS_Waveform() override;

    void FillDescriptor(int32_t slot, int32_t acquisitionNumber, int32_t segmentCount,
                        const uint8_t* acquisitionRecord) override;
    bool MetadataChanged(const uint8_t* traceGroup, int32_t slot) const override;

    int32_t MaxRawValueOfConverter() const { return m_maxRaw; }
    int32_t MinRawValueOfConverter() const { return m_minRaw; }
    // The raw-value limits of the samples a template describes: its sample
    // size and, for 2-byte samples, the converter's bits. A reused array
    // takes those of each new request.
    void SetConverterLimits(const uint8_t* descriptorTemplate, int32_t converterBits);
    // The extreme raw samples over all segments of a slot.
    int64_t MaxRawValue(int32_t slot) const;
    int64_t MinRawValue(int32_t slot) const;
    // 0-100: the share of the converter range in use; -1 overflow, -2
    // underflow, -3 both, -4 not evaluated yet. A slot without samples to
    // scan leaves the status and its acquisition unevaluated, for a reply
    // that finds its samples.
    void UpdateRangeStatus(int32_t slot);
    int32_t RangeStatus() const { return m_rangeStatus; }
    // The range status of the acquisition a slot holds (-4 none, or no
    // samples to scan), kept nowhere: the one kept is that of the
    // acquisition a trace reply evaluated last, which may be an earlier one.
    int32_t RangeStatusOf(int32_t slot) const;

    // Minimum and maximum of the samples between successive indexes, two
    // samples of the slot's type per interval.
    bool Envelope(int32_t segment, int32_t slot, int32_t samplesPerSegment, const int32_t* indexes,
                  int32_t count, uint8_t* destination) const;

    // The 48-byte persistence part of a trace request; gives whether a
    // reset is pending.
    bool SetPersistenceParameters(const uint8_t* part);
    // A per-segment matrix takes a plane for each segment of the slot: the
    // one the caller fills or holds for its reply, which no producer writes
    // meanwhile (every slot of a read-out holds one count of segments).
    void ResetPersistence(bool reset, int32_t slot = 0);
    void AccumulatePersistence(int32_t slot);
    void StopPersistence();
    void RequestPersistenceReset();
    const uint8_t* Matrix() const { return m_matrix.get(); }
    // A persistence reply's steps in one hold of the persistence lock: the
    // request's parameters, a pending reset (sized by the held slot) and the
    // count of that slot, then the matrix and its length handed to the copy;
    // gives the copy's answer, false without a matrix (it found no memory).
    // Clients ask from their own threads, and one asking for other
    // parameters between two holds would replace the matrix: a reply would
    // carry a matrix of another shape than the header it wrote. The pointer
    // must not be kept past the copy.
    bool AnswerPersistence(const uint8_t* part, int32_t slot,
                           const std::function<bool(const uint8_t*, int64_t)>& copy);
    int64_t MatrixLength() const { return m_matrixLength; }
    bool IsPersistenceOn() const { return m_persistenceOn; }

    // Set by the producer of the data.
    void SetSamplesPerSegment(int32_t samples) { m_samplesPerSegment = samples; }
    void SetSamplingInterval(double interval) { m_samplingInterval = interval; }
    void SetGain(double gain) { m_gain = gain; }
    void SetOffset(double offset) { m_offset = offset; }

private:
    // The smallest and the largest raw sample of a slot.
    std::pair<int64_t, int64_t> RawExtremes(int32_t slot) const;
    // The range status of a slot's smallest and largest raw sample.
    int32_t StatusOfExtremes(std::pair<int64_t, int64_t> extremes) const;
    // Whether the extremes came from samples: a slot with none to scan (no
    // segments or samples, or a layout the producer renewed meanwhile) gives
    // its type's opposites, whose status of -100 tells nothing of a range.
    static bool Scanned(std::pair<int64_t, int64_t> extremes);
    // Whether the acquisition comes after the one evaluated last (or is the
    // first); the caller holds the range mutex.
    bool FollowsEvaluated(int32_t acquisition) const;
    // The persistence steps, with the persistence lock held by the caller.
    bool SetPersistenceParametersHeld(const uint8_t* part);
    void ResetPersistenceHeld(bool reset, int32_t slot);
    void AccumulatePersistenceHeld(int32_t slot);

    // Read by the server's state report while an acquisition thread may
    // reuse the array for a new layout.
    std::atomic<int32_t> m_maxRaw = 0;
    std::atomic<int32_t> m_minRaw = 0;
    // Evaluated by the server's trace replies while a machine's auto-setup
    // fits the channel from it.
    std::atomic<int32_t> m_rangeStatus = -4;
    // Guards the evaluated acquisition and the status written with it.
    std::mutex m_rangeMutex;
    int32_t m_evaluatedAcquisition = 0;
    int32_t m_samplesPerSegment = 0;
    double m_samplingInterval = 0.0;
    double m_gain = 0.0;
    double m_offset = 0.0;

    std::mutex m_persistenceMutex;
    bool m_resetPending = false;
    bool m_persistenceOn = false;
    std::array<uint8_t, PersistencePartSize> m_persistencePart = {};
    double m_columnStep = 0.0;
    double m_rowStep = 0.0;
    double m_firstColumnTime = 0.0;
    double m_firstRowValue = 0.0;
    double m_rows = 0.0;
    double m_columns = 0.0;
    double m_lastRowValue = 0.0;
    int64_t m_matrixLength = 0;
    bool m_perSegment = false;
    int32_t m_mode = 2;
    std::unique_ptr<uint8_t[]> m_matrix;
};
