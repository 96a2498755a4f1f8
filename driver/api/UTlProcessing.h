#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// Host-side summing of raw waveforms (8-bit samples as char, 16-bit as
// short) into caller-owned 32-bit sums: a view of the two arrays for the
// duration of one call, owning neither. Index and count are in samples; the
// caller keeps both inside its arrays. The data array is the caller's block
// of bytes, which a read fills at any address: its samples are taken and
// moved by their bytes.
template <typename T> class UTlProcessing
{
public:
    UTlProcessing(void* data, int32_t* sum) : m_data(static_cast<unsigned char*>(data)), m_sum(sum) {}
    virtual ~UTlProcessing() = default;
    UTlProcessing(const UTlProcessing&) = delete;
    UTlProcessing& operator=(const UTlProcessing&) = delete;

    void AddForAverage(int32_t index, int32_t count)
    {
        for (int32_t i = 0; i < count; ++i) {
            m_sum[i] = Added(m_sum[i], At(index + i));
        }
    }

    // The valid samples move to the start of the data array while they are
    // summed, so the data describe the sums afterwards.
    void AddForAccumulate(int32_t index, int32_t count)
    {
        if (index == 0) {
            AddForAverage(0, count);
            return;
        }
        for (int32_t i = 0; i < count; ++i) {
            const T value = At(index + i);
            std::memcpy(m_data + static_cast<size_t>(i) * sizeof(T), &value, sizeof value);
            m_sum[i] = Added(m_sum[i], value);
        }
    }

    // Each of the first count sums becomes its mean over the passes,
    // rounded half up: 2.5 gives 3, -2.5 gives -2, -2.7 gives -3.
    void ReplaceByMeans(int32_t count, int32_t passes)
    {
        for (int32_t i = 0; i < count; ++i) {
            m_sum[i] = static_cast<int32_t>(std::floor(static_cast<double>(m_sum[i]) / passes + 0.5));
        }
    }

private:
    // The raw sample taken as signed, whatever the signedness of char.
    static int32_t Sample(T value) { return static_cast<std::make_signed_t<T>>(value); }
    // The caller's sums are not bounded by a count of passes: summed over
    // enough accumulations they pass 32 bits and go on from the other end.
    static int32_t Added(int32_t sum, T value)
    {
        return static_cast<int32_t>(static_cast<uint32_t>(sum) + static_cast<uint32_t>(Sample(value)));
    }

    T At(int32_t index) const
    {
        T value;
        std::memcpy(&value, m_data + static_cast<size_t>(index) * sizeof(T), sizeof value);
        return value;
    }

    unsigned char* m_data;
    int32_t* m_sum;
};
