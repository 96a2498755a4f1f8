#pragma once

#include <cstdint>
#include <memory>
#include <string>

class DDrStatus;
class Z_Property;

// The bytes of a calibration file collected in memory, every value
// little-endian and unpadded. Growing past the memory available throws
// Z_ErrorException with MORVANE_ERROR_OUT_OF_MEMORY.
class TRcCalBinFileBufferOut
{
public:
    static constexpr uint32_t InitialCapacity = 700000;

    TRcCalBinFileBufferOut();
    ~TRcCalBinFileBufferOut();
    TRcCalBinFileBufferOut(const TRcCalBinFileBufferOut&) = delete;
    TRcCalBinFileBufferOut& operator=(const TRcCalBinFileBufferOut&) = delete;

    void PutChar(signed char value);
    void PutUChar(unsigned char value);
    void PutShort(int16_t value);
    void PutLong(int32_t value);
    void PutInt(int32_t value);
    void PutSizeT(uint32_t value);
    void PutTimeT(int32_t value);
    void PutFloat(float value);
    void PutDouble(double value);
    void PutCharArray(const char* text, uint32_t n);
    // Skips n bytes, which stay zero.
    void Forward(uint32_t n);
    // Drops what was written past newLength (an entry that turned out to
    // have nothing to say); those bytes are zero again for Forward.
    void Truncate(uint32_t newLength);
    void PutHeader(const Z_Property& header);

    // Writes the collected bytes as the whole file: a failed save (a full
    // disk) leaves a former file at that path as it was. Failures are
    // recorded as the file layer's last error.
    DDrStatus Save(const std::string& path) const;

    const unsigned char* GetBuffer() const { return buffer.get(); }
    uint32_t GetLength() const { return length; }
    uint32_t GetCapacity() const { return capacity; }

private:
    void MakeRoom(uint32_t itemSize);
    void PutLittleEndian(uint64_t value, uint32_t size);
    void PutLine(const char* text, uint32_t n);

    std::unique_ptr<unsigned char[]> buffer;
    uint32_t capacity = 0;
    uint32_t length = 0;
};
