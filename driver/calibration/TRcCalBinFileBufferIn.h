#pragma once

#include "DDrStatus.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Z_Property;

// A whole calibration file in memory: its header checked, its checksum
// verified, its payload handed out value by value. No read ever goes past
// the data; such a read reports MORVANE_ERROR_CAL_BUFFER_OUT_OF_BOUNDS and
// changes nothing.
class TRcCalBinFileBufferIn
{
public:
    enum Increment
    {
        Peek = 0,
        Advance = 1
    };

    // Larger files are taken for corrupted rather than read.
    static constexpr uint32_t MaxFileSize = 0x0FFFFFFF;
    static constexpr uint32_t MaxLineLength = 1000;

    TRcCalBinFileBufferIn();
    // Values the driver kept aside in memory itself: no header, no checksum.
    TRcCalBinFileBufferIn(const unsigned char* bytes, uint32_t size);
    ~TRcCalBinFileBufferIn();
    TRcCalBinFileBufferIn(const TRcCalBinFileBufferIn&) = delete;
    TRcCalBinFileBufferIn& operator=(const TRcCalBinFileBufferIn&) = delete;

    DDrStatus Open(const std::string& path);

    DDrStatus Get_s8(signed char* value);
    DDrStatus Get_u8(unsigned char* value, Increment increment);
    DDrStatus Get_s16(int16_t* value);
    DDrStatus Get_s32(int32_t* value);
    DDrStatus Get_u32(uint32_t* value);
    DDrStatus Get_size_t(uint32_t* value);
    DDrStatus Get_time_t(int32_t* value);
    DDrStatus Get_f32(float* value);
    DDrStatus Get_f64(double* value);
    bool IsAtEnd() const;
    // Kept values put a part's whole calibration back: a part that makes
    // entries as it loads forgets first those the kept values do not hold.
    bool IsKeptValues() const { return keptValues; }

    uint32_t GetPosition() const { return position; }
    uint32_t GetSize() const { return static_cast<uint32_t>(data.size()); }
    const Z_Property* GetHeader() const { return header.get(); }
    int32_t GetMasterSerial() const { return masterSerial; }
    const std::string& GetDriverVersion() const { return driverVersion; }
    const std::string& GetName() const { return name; }

private:
    DDrStatus Load(const std::string& path);
    DDrStatus ParseHeader();
    DDrStatus ReadHeaderValues(const std::string& text);
    DDrStatus CheckChecksum();
    std::string ReadLine();
    bool Take(uint32_t size, bool advance, uint64_t& raw);
    template <typename Value> DDrStatus GetValue(Value* value, bool advance);

    std::vector<unsigned char> data;
    uint32_t position = 0;
    std::unique_ptr<Z_Property> header;
    int32_t masterSerial = 0;
    std::string driverVersion;
    std::string name;
    bool keptValues = false;
};
