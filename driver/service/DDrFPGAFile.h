#pragma once

#include "DDrStatus.h"
#include "UTlFile.h"
#include "Z_String.h"

#include <cstdint>
#include <memory>

class Z_Property;

// The reader of an FPGA bit file: an optional text header between a line
// holding "MORVANE_HDR_BEGIN" and the next line holding "MORVANE_HDR_END"
// (property text, its lines joined), then the configuration bit stream,
// handed out in blocks. A file without a complete header is bit stream from
// its first byte. The header stays queryable after the file is closed.
class DDrFPGAFile
{
public:
    static constexpr int32_t NoHeader = -9999;
    static constexpr int32_t NotFound = -999;

    explicit DDrFPGAFile(const char* path);
    ~DDrFPGAFile();
    DDrFPGAFile(const DDrFPGAFile&) = delete;
    DDrFPGAFile& operator=(const DDrFPGAFile&) = delete;

    // Opens the file and reads its header; only a file that cannot be opened
    // fails, and one longer than the signed 32-bit stream positions reach
    // (the file layer's translation of EOVERFLOW). A name that is no regular
    // file (a folder, a device, a pipe) is a file not found. Header lines of
    // any length are read whole.
    DDrStatus Open();
    // Up to the block size of bit stream into the buffer; 0 at the end or
    // when the file is not open.
    int32_t GetNextData(uint8_t* buffer);
    int32_t GetHeaderIntInfo(const char* key) const;
    Z_String GetHeaderStringInfo(const char* key) const;
    // Positions the file right after the first occurrence of the pattern in
    // the bit stream (at its start for no pattern); false when the file is
    // not open or the pattern does not occur.
    bool SetDataPointer(const uint8_t* pattern, int32_t count);
    void ResetAllDataPointer();
    void Close();

    void SetBlockSize(int32_t bytes) { m_blockSize = bytes; }
    int32_t GetBlockSize() const { return m_blockSize; }
    int32_t GetDataStart() const { return m_dataStart; }
    int32_t GetDataPos() const { return m_dataPos; }
    const Z_String& GetPath() const { return m_path; }
    bool HasHeader() const { return m_header != nullptr; }

private:
    static constexpr uint32_t LineChunkBytes = 65536;

    // Reads the header of the open file and places it at the stream.
    void ReadHeader();
    void ParseHeader(const std::string& text);

    Z_String m_path;
    int32_t m_blockSize = 0;
    std::unique_ptr<Z_Property> m_header;
    UTlFile m_file{true};
    bool m_open = false;
    int32_t m_dataPos = 0;
    int32_t m_dataStart = 0;
    Z_String m_headerMessage;
};
