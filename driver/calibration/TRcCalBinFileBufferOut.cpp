#include "TRcCalBinFileBufferOut.h"

#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "UTlAtomicFile.h"
#include "Z_ErrorException.h"
#include "Z_Property.h"
#include "Z_String.h"

#include <bit>
#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr uint32_t bufferOutGrowthFactor = 3;
constexpr char bufferOutHeaderBegin[] = "MORVANE_HDR_BEGIN";
constexpr char bufferOutHeaderEnd[] = "MORVANE_HDR_END";
constexpr char bufferOutLineEnd = 0x0A;

[[noreturn]] void BufferOutOfMemory()
{
    throw Z_ErrorException("Not enough space in memory. Calibration file buffer cannot be resized",
                           static_cast<uint32_t>(MORVANE_ERROR_OUT_OF_MEMORY));
}

// Zeroed, so that bytes skipped by Forward are the same on every run.
std::unique_ptr<unsigned char[]> BufferOutAllocate(uint32_t size)
{
    std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[size]());
    if (!bytes)
        BufferOutOfMemory();
    return bytes;
}

} // namespace

TRcCalBinFileBufferOut::TRcCalBinFileBufferOut()
    : buffer(BufferOutAllocate(InitialCapacity)), capacity(InitialCapacity)
{}

TRcCalBinFileBufferOut::~TRcCalBinFileBufferOut() = default;

void TRcCalBinFileBufferOut::MakeRoom(uint32_t itemSize)
{
    const uint64_t needed = static_cast<uint64_t>(length) + itemSize;
    if (needed < capacity)
        return;
    uint64_t grown = capacity;
    while (needed >= grown)
        grown *= bufferOutGrowthFactor;
    if (grown > std::numeric_limits<uint32_t>::max())
        BufferOutOfMemory();
    auto bigger = BufferOutAllocate(static_cast<uint32_t>(grown));
    std::memcpy(bigger.get(), buffer.get(), length);
    buffer = std::move(bigger);
    capacity = static_cast<uint32_t>(grown);
}

void TRcCalBinFileBufferOut::PutLittleEndian(uint64_t value, uint32_t size)
{
    MakeRoom(size);
    for (uint32_t i = 0; i < size; ++i)
        buffer[length + i] = static_cast<unsigned char>(value >> (8 * i));
    length += size;
}

void TRcCalBinFileBufferOut::PutChar(signed char value)
{
    PutLittleEndian(static_cast<unsigned char>(value), 1);
}

void TRcCalBinFileBufferOut::PutUChar(unsigned char value)
{
    PutLittleEndian(value, 1);
}

void TRcCalBinFileBufferOut::PutShort(int16_t value)
{
    PutLittleEndian(static_cast<uint16_t>(value), 2);
}

void TRcCalBinFileBufferOut::PutLong(int32_t value)
{
    PutLittleEndian(static_cast<uint32_t>(value), 4);
}

void TRcCalBinFileBufferOut::PutInt(int32_t value)
{
    PutLittleEndian(static_cast<uint32_t>(value), 4);
}

void TRcCalBinFileBufferOut::PutSizeT(uint32_t value)
{
    PutLittleEndian(value, 4);
}

void TRcCalBinFileBufferOut::PutTimeT(int32_t value)
{
    PutLittleEndian(static_cast<uint32_t>(value), 4);
}

void TRcCalBinFileBufferOut::PutFloat(float value)
{
    PutLittleEndian(std::bit_cast<uint32_t>(value), 4);
}

void TRcCalBinFileBufferOut::PutDouble(double value)
{
    PutLittleEndian(std::bit_cast<uint64_t>(value), 8);
}

void TRcCalBinFileBufferOut::PutCharArray(const char* text, uint32_t n)
{
    if (text == nullptr || n == 0)
        return;
    MakeRoom(n);
    std::memcpy(buffer.get() + length, text, n);
    length += n;
}

void TRcCalBinFileBufferOut::Forward(uint32_t n)
{
    MakeRoom(n);
    length += n;
}

void TRcCalBinFileBufferOut::Truncate(uint32_t newLength)
{
    if (newLength >= length)
        return;
    std::memset(buffer.get() + newLength, 0, length - newLength);
    length = newLength;
}

void TRcCalBinFileBufferOut::PutLine(const char* text, uint32_t n)
{
    PutCharArray(text, n);
    PutChar(bufferOutLineEnd);
}

void TRcCalBinFileBufferOut::PutHeader(const Z_Property& header)
{
    Z_String text;
    header.AsString(text);
    PutLine(bufferOutHeaderBegin, sizeof bufferOutHeaderBegin - 1);
    PutLine(text.Data(), text.Length());
    PutLine(bufferOutHeaderEnd, sizeof bufferOutHeaderEnd - 1);
}

DDrStatus TRcCalBinFileBufferOut::Save(const std::string& path) const
{
    return UTlAtomicFile::Save(path, buffer.get(), length, false, true);
}
