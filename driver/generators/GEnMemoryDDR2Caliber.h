#pragma once

#include "GEnMemoryDDR2DelayPerByte.h"

#include <array>
#include <cstddef>
#include <cstdint>

class DDrStatus;
class TRcCalBinFileBufferIn;
class TRcCalBinFileBufferOut;
class TRcLUVSetup;
class UTlLogFile;

// The calibration record of one DDR2 memory: the delays of its eight byte
// lanes, lane 0 first. Sixteen signed bytes in a calibration file (data then
// sample delay, lane by lane), two CSV lines a lane.
class GEnMemoryDDR2Caliber
{
public:
    static constexpr int32_t NbrLanes = 8;
    static constexpr int32_t SavedBytes = 2 * NbrLanes;

    GEnMemoryDDR2Caliber() = default;
    // Every lane at the same delays.
    GEnMemoryDDR2Caliber(int8_t x, int8_t y);
    virtual ~GEnMemoryDDR2Caliber() = default;
    GEnMemoryDDR2Caliber(const GEnMemoryDDR2Caliber&) = default;
    GEnMemoryDDR2Caliber& operator=(const GEnMemoryDDR2Caliber&) = default;

    virtual void CalCsvOutput(const TRcLUVSetup& setup, UTlLogFile& logFile) const;
    // A buffer that cannot grow gives its exception's code.
    virtual DDrStatus CalSaveTo(TRcCalBinFileBufferOut& buffer) const;
    // Stops at the first read that fails; the later lanes keep their values.
    virtual DDrStatus CalLoadFrom(TRcCalBinFileBufferIn& buffer);

    GEnMemoryDDR2DelayPerByte& operator[](int32_t lane) { return m_lanes[static_cast<std::size_t>(lane)]; }
    const GEnMemoryDDR2DelayPerByte& operator[](int32_t lane) const
    {
        return m_lanes[static_cast<std::size_t>(lane)];
    }
    bool operator==(const GEnMemoryDDR2Caliber& other) const { return m_lanes == other.m_lanes; }

private:
    std::array<GEnMemoryDDR2DelayPerByte, NbrLanes> m_lanes{};
};
