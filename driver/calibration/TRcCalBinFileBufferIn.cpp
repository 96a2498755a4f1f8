#include "TRcCalBinFileBufferIn.h"

#include "MvStatusCodes.h"
#include "UTlCrc.h"
#include "UTlFile.h"
#include "Z_Exception.h"
#include "Z_Property.h"
#include "Z_String.h"

#include <bit>
#include <new>
#include <type_traits>

namespace {

constexpr char bufferInHeaderBegin[] = "MORVANE_HDR_BEGIN";
constexpr char bufferInHeaderEnd[] = "MORVANE_HDR_END";
constexpr unsigned char bufferInLineEnd = 0x0A;

template <std::size_t Size>
using BufferInBits = std::conditional_t<
    Size == 1, uint8_t,
    std::conditional_t<Size == 2, uint16_t, std::conditional_t<Size == 4, uint32_t, uint64_t>>>;

bool BufferInIsError(const DDrStatus& status)
{
    return status.GetSeverity() >= 2;
}

// The file's own failure: the process-wide record may already hold another
// thread's failure, or its read at a file's end, a success. A failed step
// that left no system error answers the fallback, never a success.
DDrStatus BufferInFileError(const UTlFile& file, int32_t fallback)
{
    const DDrStatus fileError = UTlFile::ErrorNumberAsMorvaneError(file.GetLastErrorNumber());
    return BufferInIsError(fileError) ? fileError : DDrStatus(fallback);
}

} // namespace

TRcCalBinFileBufferIn::TRcCalBinFileBufferIn() = default;

TRcCalBinFileBufferIn::TRcCalBinFileBufferIn(const unsigned char* bytes, uint32_t size)
    : data(bytes, bytes + size), keptValues(true)
{}

TRcCalBinFileBufferIn::~TRcCalBinFileBufferIn() = default;

DDrStatus TRcCalBinFileBufferIn::Open(const std::string& path)
{
    data.clear();
    position = 0;
    header.reset();
    masterSerial = 0;
    driverVersion.clear();
    name.clear();
    keptValues = false;
    DDrStatus status = Load(path);
    if (BufferInIsError(status))
        return status;
    status = ParseHeader();
    if (!BufferInIsError(status))
        status.KeepWorse(CheckChecksum());
    return status;
}

DDrStatus TRcCalBinFileBufferIn::Load(const std::string& path)
{
    UTlFile file(true);
    if (!file.OpenRegularForReading(path, "rb")) {
        // A folder, a device or a pipe of the name is no calibration file
        // there: a folder gave a meaningless size read as a corrupted file,
        // and a pipe held the load until a writer came.
        if (file.FailedAsNoRegularFile())
            return MORVANE_ERROR_FILE_NOT_FOUND;
        return BufferInFileError(file, MORVANE_ERROR_FILE_NOT_FOUND);
    }
    const uint32_t size = file.size();
    if (size == 0 || size > MaxFileSize) {
        file.fclose();
        return MORVANE_ERROR_CAL_FILE_CORRUPTED;
    }
    try {
        data.resize(size);
    } catch (const std::bad_alloc&) {
        file.fclose();
        return MORVANE_ERROR_OUT_OF_MEMORY;
    }
    const uint32_t read = file.fread(data.data(), 1, size);
    file.fclose();
    if (read == size)
        return VI_SUCCESS;
    std::vector<unsigned char>().swap(data);
    // A file that shrank while read leaves no system error behind; it is
    // still no calibration file.
    return BufferInFileError(file, MORVANE_ERROR_CAL_FILE_CORRUPTED);
}

std::string TRcCalBinFileBufferIn::ReadLine()
{
    std::string line;
    while (position < data.size() && line.size() < MaxLineLength) {
        const unsigned char byte = data[position++];
        if (byte == bufferInLineEnd)
            break;
        line.push_back(static_cast<char>(byte));
    }
    return line;
}

DDrStatus TRcCalBinFileBufferIn::ParseHeader()
{
    bool begun = false;
    std::string text;
    for (;;) {
        if (position >= data.size())
            return MORVANE_ERROR_CAL_FILE_CORRUPTED;
        const std::string line = ReadLine();
        if (!begun) {
            begun = line.find(bufferInHeaderBegin) != std::string::npos;
            continue;
        }
        if (line.find(bufferInHeaderEnd) != std::string::npos)
            break;
        text += line;
    }
    return ReadHeaderValues(text);
}

DDrStatus TRcCalBinFileBufferIn::CheckChecksum()
{
    uint32_t stored = 0;
    // A file that ends before its checksum is as corrupted as a wrong one.
    if (BufferInIsError(Get_u32(&stored)))
        return MORVANE_ERROR_CAL_FILE_CORRUPTED;
    const UTlCrc crc;
    const auto* payload = reinterpret_cast<const signed char*>(data.data() + position);
    const uint32_t computed = crc.Calculate(payload, static_cast<unsigned>(data.size() - position));
    return (computed == stored) ? VI_SUCCESS : MORVANE_ERROR_CAL_FILE_CORRUPTED;
}

DDrStatus TRcCalBinFileBufferIn::ReadHeaderValues(const std::string& text)
{
    try {
        header = Z_Property::FromCStringPrivate(text.c_str(), nullptr);
    } catch (const Z_Exception&) {
        header.reset();
        return MORVANE_ERROR_CAL_FILE_CORRUPTED;
    }
    if (!header)
        return MORVANE_ERROR_CAL_FILE_CORRUPTED;
    const int32_t* serial = header->FindInteger("masterSerial");
    const Z_String* version = header->FindString("driverVersion");
    const Z_String* fileName = header->FindString("name");
    if (serial == nullptr || version == nullptr || fileName == nullptr)
        return MORVANE_ERROR_CAL_FILE_CORRUPTED;
    masterSerial = *serial;
    driverVersion.assign(version->Data(), version->Length());
    name.assign(fileName->Data(), fileName->Length());
    return VI_SUCCESS;
}

bool TRcCalBinFileBufferIn::Take(uint32_t size, bool advance, uint64_t& raw)
{
    if (position > data.size() || data.size() - position < size)
        return false;
    raw = 0;
    for (uint32_t i = 0; i < size; ++i)
        raw |= static_cast<uint64_t>(data[position + i]) << (8 * i);
    if (advance)
        position += size;
    return true;
}

template <typename Value> DDrStatus TRcCalBinFileBufferIn::GetValue(Value* value, bool advance)
{
    using Bits = BufferInBits<sizeof(Value)>;
    if (value == nullptr)
        return VI_ERROR_PARAMETER1;
    uint64_t raw = 0;
    if (!Take(sizeof(Value), advance, raw))
        return MORVANE_ERROR_CAL_BUFFER_OUT_OF_BOUNDS;
    *value = std::bit_cast<Value>(static_cast<Bits>(raw));
    return VI_SUCCESS;
}

DDrStatus TRcCalBinFileBufferIn::Get_s8(signed char* value)
{
    return GetValue(value, true);
}

DDrStatus TRcCalBinFileBufferIn::Get_u8(unsigned char* value, Increment increment)
{
    return GetValue(value, increment == Advance);
}

DDrStatus TRcCalBinFileBufferIn::Get_s16(int16_t* value)
{
    return GetValue(value, true);
}

DDrStatus TRcCalBinFileBufferIn::Get_s32(int32_t* value)
{
    return GetValue(value, true);
}

DDrStatus TRcCalBinFileBufferIn::Get_u32(uint32_t* value)
{
    return GetValue(value, true);
}

DDrStatus TRcCalBinFileBufferIn::Get_size_t(uint32_t* value)
{
    return GetValue(value, true);
}

DDrStatus TRcCalBinFileBufferIn::Get_time_t(int32_t* value)
{
    return GetValue(value, true);
}

DDrStatus TRcCalBinFileBufferIn::Get_f32(float* value)
{
    return GetValue(value, true);
}

DDrStatus TRcCalBinFileBufferIn::Get_f64(double* value)
{
    return GetValue(value, true);
}

bool TRcCalBinFileBufferIn::IsAtEnd() const
{
    return position >= data.size();
}
