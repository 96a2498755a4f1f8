#pragma once

#include <cstdint>

// The statuses of the file storage.
struct MVP_StorageStatus
{
    static constexpr int32_t Success = 0;
    // A waveform file that is not what it should be, or an object that
    // could not be written ("File corrupted").
    static constexpr int32_t FileCorrupted = static_cast<int32_t>(0x800A7001u);
    // A header group or a time dataset of a time-data file is missing.
    static constexpr int32_t ObjectMissing = static_cast<int32_t>(0x800A7002u);
    // The file's model does not name a time-to-digital converter.
    static constexpr int32_t NotTimeData = static_cast<int32_t>(0x800A7010u);
    static constexpr int32_t StartCountNotOne = static_cast<int32_t>(0x800A7011u);
    // Thrown with "Sample size not supported".
    static constexpr uint32_t SampleSizeNotSupported = 0x800A1001u;
};
