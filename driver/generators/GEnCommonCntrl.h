#pragma once

#include <array>
#include <cstdint>

// The board's table of per-channel generation records, one per internal
// generator channel 0 to 3, that the channel controls fill during a
// generation setup and the memory-controller generator control reads.
class GEnCommonCntrl
{
public:
    static constexpr int32_t NbrChannels = 4;

    struct Record
    {
        bool interpolated = false;
        bool enabled = false;
        int32_t opMode = 0;
        // In blocks of 8 samples.
        int32_t length = 0;
        int32_t periods = 0;
    };

    // A channel out of the table reads an empty record.
    const Record& GetRecord(int32_t channel) const
    {
        static const Record none;
        return channel >= 0 && channel < NbrChannels ? m_records[channel] : none;
    }
    void SetRecord(int32_t channel, const Record& record)
    {
        if (channel >= 0 && channel < NbrChannels) {
            m_records[channel] = record;
        }
    }

private:
    std::array<Record, NbrChannels> m_records{};
};
