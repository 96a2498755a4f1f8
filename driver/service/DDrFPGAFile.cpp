#include "DDrFPGAFile.h"

#include "MvStatusCodes.h"
#include "Z_Exception.h"
#include "Z_Property.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr char HeaderBegin[] = "MORVANE_HDR_BEGIN";
constexpr char HeaderEnd[] = "MORVANE_HDR_END";
constexpr char NoHeaderInformation[] = "No header information";

} // namespace

DDrFPGAFile::DDrFPGAFile(const char* path)
    : m_path(path != nullptr ? path : ""), m_headerMessage(NoHeaderInformation)
{}

DDrFPGAFile::~DDrFPGAFile() = default;

DDrStatus DDrFPGAFile::Open()
{
    // Only a regular file is a bit file. A folder opens for reading here and
    // fails only at its first read, a device such as /dev/zero never ends
    // and a pipe holds the open until a writer comes: each of the name is
    // no file found, so that the caller goes on to the firmware folder. The
    // refusal is the process's last file failure, as any failed open: the
    // status's description must not name the file of an earlier failure.
    if (!m_file.OpenRegularForReading(m_path.Data(), "rb")) {
        if (m_file.FailedAsNoRegularFile()) {
            return MORVANE_ERROR_FILE_NOT_FOUND;
        }
        // The file's own failure: the process-wide record may already hold
        // another thread's read, a success.
        return m_file.GetFailureAsMorvaneError();
    }
    // The stream's positions are signed 32-bit: a longer file is refused as
    // a 32-bit C library refuses to open it, where reading it would step
    // the positions past their range and hand out the stream from the
    // wrong place.
    if (m_file.size() > static_cast<uint32_t>(INT32_MAX)) {
        m_file.fclose();
        return UTlFile::ErrorNumberAsMorvaneError(EOVERFLOW);
    }
    try {
        ReadHeader();
    } catch (...) {
        // The device keeps its reader for the header queries: one whose
        // header read ran out of memory would hold the file for its life
        // and hand out the bytes after wherever the read stopped as stream.
        m_file.fclose();
        throw;
    }
    m_open = true;
    return DDrStatus();
}

void DDrFPGAFile::ReadHeader()
{
    // The file is read in large blocks and cut into lines here: a file
    // without a header is read to its end for the begin line, which one
    // call per byte would make the bulk of a load.
    std::vector<char> chunk(LineChunkBytes);
    uint32_t used = 0;
    uint32_t length = 0;
    int32_t chunkStart = 0;
    std::string line;
    // A line of any length, without its line feed; false at the end of the
    // file with nothing read.
    const auto readLine = [&]() {
        line.clear();
        for (;;) {
            if (used == length) {
                chunkStart += static_cast<int32_t>(length);
                length = m_file.fread(chunk.data(), 1, LineChunkBytes);
                used = 0;
                if (length == 0) {
                    return !line.empty();
                }
            }
            const char* begin = chunk.data() + used;
            const char* end = chunk.data() + length;
            const char* feed = std::find(begin, end, '\n');
            line.append(begin, feed);
            used = static_cast<uint32_t>(feed - chunk.data());
            if (feed != end) {
                ++used;
                return true;
            }
        }
    };
    std::string text;
    bool inHeader = false;
    bool ended = false;
    while (!ended && readLine()) {
        if (line.find(HeaderBegin) != std::string::npos) {
            inHeader = true;
        } else if (inHeader && line.find(HeaderEnd) != std::string::npos) {
            ended = true;
        } else if (inHeader) {
            text += line;
        }
    }
    if (ended) {
        ParseHeader(text);
        m_file.fseek(chunkStart + static_cast<int32_t>(used), SEEK_SET);
    } else {
        m_file.clearerr();
        m_file.fseek(0, SEEK_SET);
    }
    m_dataStart = m_file.ftell();
    m_dataPos = m_dataStart;
}

void DDrFPGAFile::ParseHeader(const std::string& text)
{
    if (text.empty()) {
        return;
    }
    try {
        m_header = Z_Property::FromCStringPrivate(text.c_str(), nullptr);
    } catch (const Z_Exception& exception) {
        m_header.reset();
        m_headerMessage = exception.ErrorMessage();
    } catch (...) {
        m_header.reset();
        m_headerMessage = "Invalid header";
    }
}

int32_t DDrFPGAFile::GetNextData(uint8_t* buffer)
{
    if (!m_open || buffer == nullptr || m_blockSize <= 0) {
        return 0;
    }
    const uint32_t read = m_file.fread(buffer, 1, static_cast<uint32_t>(m_blockSize));
    m_dataPos = m_file.ftell();
    return static_cast<int32_t>(read);
}

int32_t DDrFPGAFile::GetHeaderIntInfo(const char* key) const
{
    if (!m_header) {
        return NoHeader;
    }
    const void* value =
        key != nullptr ? m_header->Value(key, Z_Property::Z_PropertyType::Integer, -1) : nullptr;
    return value != nullptr ? *static_cast<const int32_t*>(value) : NotFound;
}

Z_String DDrFPGAFile::GetHeaderStringInfo(const char* key) const
{
    if (!m_header) {
        return m_headerMessage;
    }
    const Z_Property* entry = key != nullptr ? m_header->Property(key, -1) : nullptr;
    return entry != nullptr ? entry->ValueAsString() : Z_String("not found");
}

bool DDrFPGAFile::SetDataPointer(const uint8_t* pattern, int32_t count)
{
    if (!m_open) {
        return false;
    }
    if (pattern == nullptr || count <= 0) {
        m_file.fseek(m_dataStart, SEEK_SET);
        m_dataPos = m_dataStart;
        return true;
    }
    // Compares against the last `count` bytes read, so that a partial match
    // that fails restarts at the right byte. Its room is made before the
    // file moves: a search that ran out of memory on its way would leave the
    // stream wherever it had stopped.
    std::vector<uint8_t> window;
    window.reserve(static_cast<size_t>(count) + 1);
    m_file.fseek(m_dataStart, SEEK_SET);
    int c = 0;
    while ((c = m_file.fgetc()) != EOF) {
        window.push_back(static_cast<uint8_t>(c));
        if (window.size() > static_cast<size_t>(count)) {
            window.erase(window.begin());
        }
        if (window.size() == static_cast<size_t>(count) &&
            std::equal(window.begin(), window.end(), pattern)) {
            m_dataPos = m_file.ftell();
            return true;
        }
    }
    m_file.clearerr();
    m_file.fseek(m_dataPos, SEEK_SET);
    return false;
}

void DDrFPGAFile::ResetAllDataPointer()
{
    m_dataPos = 0;
    m_dataStart = 0;
    if (m_open) {
        m_file.fseek(0, SEEK_SET);
    }
}

void DDrFPGAFile::Close()
{
    ResetAllDataPointer();
    if (m_open) {
        m_file.fclose();
        m_open = false;
    }
}
