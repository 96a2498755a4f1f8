#pragma once

#include <array>
#include <cstdint>

class DDrStatus;
class TRcCalBinFileBufferIn;
class TRcCalBinFileBufferOut;
class TRcLUVSetup;
class UTlLogFile;

// The DMY calibration record of one generator channel: twenty signed bytes
// in the calibration file, one CSV line each.
class TRcTor866CaliberDMY
{
public:
    static constexpr int32_t NbrValues = 20;

    DDrStatus CalSaveTo(TRcCalBinFileBufferOut& buffer) const;
    // Stops at the first read that fails; the later bytes keep their values.
    DDrStatus CalLoadFrom(TRcCalBinFileBufferIn& buffer);
    void CalCsvOutput(const TRcLUVSetup& setup, UTlLogFile& logFile) const;

    int8_t GetValue(int32_t index) const { return m_values[index]; }
    void SetValue(int32_t index, int8_t value) { m_values[index] = value; }

private:
    std::array<int8_t, NbrValues> m_values{};
};
