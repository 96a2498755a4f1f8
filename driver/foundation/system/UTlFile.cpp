#include "UTlFile.h"
#include "UTlKeptTable.h"

#include "DDrLogRoute.h"

#include "UTlMutex.h"
#include "UTlMutexLocker.h"
#include "UTlPipeSignalHeld.h"

#include "MvStatusCodes.h"
#include "UTlCrt.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

int UTlFile::s_lastError = 0;

namespace {

const char* const ClosedFileDescription = "<Invalid>";
const char* const FailedOpenPrefix = "Failed to open, ";
constexpr unsigned SystemMessageBufferSize = 256;
// WriteAll hands larger contents to fwrite in pieces of this size.
constexpr uint64_t WritePiece = uint64_t{1} << 30;

// Two threads may fail at once; the later record wins, but the record itself
// must never be torn. Never destroyed by exit (an unload deletes it): an in-process server's machine
// threads still describe the driver's statuses, which reads the record,
// while exit() runs the destructors of statics.
UTlMutex& LastFileErrorMutex()
{
    static UTlMutex& mutex = UTlKeptTable::Make<UTlMutex>();
    return mutex;
}

// The name of the record, under the same guard; never destroyed by exit
// either (an unload deletes it), as those threads may also fail to open a
// file then.
std::string& LastFileName()
{
    static std::string& name = UTlKeptTable::Make<std::string>();
    return name;
}

} // namespace

UTlFile::UTlFile(bool recordErrors) : m_recordErrors(recordErrors), m_description(ClosedFileDescription) {}

UTlFile::~UTlFile()
{
    if (m_stream != nullptr) {
        const UTlPipeSignalHeld held(m_pipeOrSocket);
        std::fclose(m_stream);
    }
}

bool UTlFile::fopen(const std::string& path, const char* mode)
{
    if (m_stream != nullptr) {
        fclose();
    }
    std::string description = path;
    errno = 0;
    // Closed at an exec: a program the host starts while the file is open
    // (a log held for the instrument's life) would keep it open for as long
    // as it ran.
    const std::string closedAtExec = std::string(mode != nullptr ? mode : "") + "e";
    // The open of a pipe waits for its reader, and a signal of the host's
    // whose handler does not restart calls ends that wait, before anything
    // is opened: the open waits on.
    do {
        errno = 0;
        m_stream = std::fopen(path.c_str(), closedAtExec.c_str());
    } while (m_stream == nullptr && errno == EINTR);
    return Opened(path, std::move(description), errno, mode);
}

bool UTlFile::Opened(const std::string& path, std::string&& description, int failure, const char* mode)
{
    m_openFailed = m_stream == nullptr;
    if (m_openFailed) {
        m_description = FailedOpenPrefix + path;
        RecordFailure(failure, &path);
        return false;
    }
    MoveAboveStandardStreams(mode);
    m_description = std::move(description);
    m_pipeOrSocket = UTlPipeSignalHeld::IsNeededFor(m_stream);
    return true;
}

// A program started with a standard stream closed leaves that number free
// for the first open; a file on it would get whatever the program and the
// library write to the console. The file moves to a number of its own; one
// that cannot move stays where it is, as the file is open all the same.
void UTlFile::MoveAboveStandardStreams(const char* mode)
{
    const int descriptor = ::fileno(m_stream);
    if (descriptor > STDERR_FILENO) {
        return;
    }
    const int moved = ::fcntl(descriptor, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    std::FILE* const stream = moved >= 0 ? ::fdopen(moved, mode) : nullptr;
    if (stream == nullptr) {
        if (moved >= 0) {
            ::close(moved);
        }
        return;
    }
    std::fclose(m_stream);
    m_stream = stream;
}

bool UTlFile::OpenRegularForReading(const std::string& path, const char* mode)
{
    if (m_stream != nullptr) {
        fclose();
    }
    std::string description = path;
    errno = 0;
    // Opened without waiting: a pipe would hold a blocking open until a
    // writer came.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int failure = errno;
    if (descriptor >= 0) {
        struct stat status
        {
        };
        if (::fstat(descriptor, &status) != 0) {
            failure = errno;
        } else if (S_ISDIR(status.st_mode)) {
            failure = EISDIR;
        } else if (!S_ISREG(status.st_mode)) {
            failure = ENXIO;
        } else if (::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0) {
            failure = errno;
        } else {
            m_stream = ::fdopen(descriptor, mode);
            failure = errno;
        }
        if (m_stream == nullptr) {
            ::close(descriptor);
        }
    }
    return Opened(path, std::move(description), failure, mode);
}

bool UTlFile::CreateNew(const std::string& path, uint32_t permissions)
{
    if (m_stream != nullptr) {
        fclose();
    }
    std::string description = path;
    errno = 0;
    const int descriptor =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(permissions));
    m_stream = descriptor >= 0 ? ::fdopen(descriptor, "w") : nullptr;
    const int failure = errno;
    if (m_stream == nullptr && descriptor >= 0) {
        // The file is this call's own, made empty a moment ago.
        ::close(descriptor);
        ::unlink(path.c_str());
    }
    return Opened(path, std::move(description), failure, "w");
}

int UTlFile::fclose()
{
    int result = 0;
    const UTlPipeSignalHeld held(m_stream != nullptr && m_pipeOrSocket);
    if (m_stream != nullptr && std::fclose(m_stream) != 0) {
        RecordFailure(errno);
        result = EOF;
    }
    m_stream = nullptr;
    m_description = ClosedFileDescription;
    return result;
}

uint32_t UTlFile::fread(void* buffer, uint32_t size, uint32_t count)
{
    if (m_stream == nullptr) {
        RecordFailure(EBADF);
        return 0;
    }
    errno = 0;
    const size_t items = std::fread(buffer, size, count, m_stream);
    if (items < count) {
        RecordFailure(errno);
    }
    return static_cast<uint32_t>(items);
}

uint32_t UTlFile::fwrite(const void* buffer, uint32_t size, uint32_t count)
{
    if (m_stream == nullptr) {
        RecordFailure(EBADF);
        return 0;
    }
    const UTlPipeSignalHeld held(m_pipeOrSocket);
    errno = 0;
    const size_t items =
        m_pipeOrSocket ? WriteToDescriptor(buffer, size, count) : std::fwrite(buffer, size, count, m_stream);
    if (items < count) {
        RecordFailure(errno);
    }
    return static_cast<uint32_t>(items);
}

// A write to a pipe or a socket waits for room, and a signal of the host's
// whose handler does not restart calls ends that wait: the C library then
// drops what its buffer held and fails the write, so a save to a viewer's
// pipe lost its content part way. Such a stream's bytes go to its
// descriptor instead, again after each interruption, and its buffer stays
// empty.
size_t UTlFile::WriteToDescriptor(const void* buffer, uint32_t size, uint32_t count)
{
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    const uint64_t whole = uint64_t{size} * count;
    uint64_t written = 0;
    while (written < whole) {
        const ssize_t piece = ::write(::fileno(m_stream), bytes + written,
                                      static_cast<size_t>(std::min<uint64_t>(whole - written, SSIZE_MAX)));
        if (piece > 0) {
            written += static_cast<uint64_t>(piece);
        } else if (piece == 0 || errno != EINTR) {
            break;
        }
    }
    return size == 0 ? 0 : static_cast<size_t>(written / size);
}

bool UTlFile::WriteAll(const void* buffer, uint64_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    for (uint64_t written = 0; written < size;) {
        const uint32_t piece = static_cast<uint32_t>(std::min(size - written, WritePiece));
        if (fwrite(bytes + written, 1, piece) != piece) {
            return false;
        }
        written += piece;
    }
    return true;
}

int UTlFile::fgetc()
{
    if (m_stream == nullptr) {
        RecordFailure(EBADF);
        return EOF;
    }
    errno = 0;
    const int character = std::fgetc(m_stream);
    if (character == EOF) {
        RecordFailure(errno);
    }
    return character;
}

char* UTlFile::fgets(char* buffer, int size)
{
    if (m_stream == nullptr) {
        RecordFailure(EBADF);
        return nullptr;
    }
    errno = 0;
    char* const line = std::fgets(buffer, size, m_stream);
    if (line == nullptr) {
        RecordFailure(errno);
    }
    return line;
}

int UTlFile::fflush()
{
    if (m_stream == nullptr) {
        RecordFailure(EBADF);
        return EOF;
    }
    const UTlPipeSignalHeld held(m_pipeOrSocket);
    const int result = std::fflush(m_stream);
    if (result != 0) {
        RecordFailure(errno);
    }
    return result;
}

int UTlFile::setvbuf(char* buffer, int mode, size_t size)
{
    if (m_stream == nullptr) {
        RecordFailure(EBADF);
        return EOF;
    }
    const int result = std::setvbuf(m_stream, buffer, mode, size);
    if (result != 0) {
        RecordFailure(errno);
    }
    return result;
}

int UTlFile::fsync()
{
    if (m_stream == nullptr) {
        RecordFailure(EBADF);
        return EOF;
    }
    const UTlPipeSignalHeld held(m_pipeOrSocket);
    if (std::fflush(m_stream) != 0 || ::fsync(::fileno(m_stream)) != 0) {
        RecordFailure(errno);
        return EOF;
    }
    return 0;
}

int UTlFile::fseek(int32_t offset, int origin)
{
    if (m_stream == nullptr) {
        RecordFailure(EBADF);
        return -1;
    }
    const int result = ::fseeko(m_stream, offset, origin);
    if (result != 0) {
        RecordFailure(errno);
    }
    return result;
}

int32_t UTlFile::ftell()
{
    if (m_stream == nullptr) {
        RecordFailure(EBADF);
        return -1;
    }
    const off_t position = ::ftello(m_stream);
    if (position < 0) {
        RecordFailure(errno);
        return -1;
    }
    // A position the 32-bit result cannot hold is refused as the 32-bit C
    // library refuses it.
    if (position > INT32_MAX) {
        RecordFailure(EOVERFLOW);
        return -1;
    }
    return static_cast<int32_t>(position);
}

uint32_t UTlFile::size()
{
    if (m_stream == nullptr) {
        RecordFailure(EBADF);
        return 0;
    }
    const off_t position = ::ftello(m_stream);
    ::fseeko(m_stream, 0, SEEK_SET);
    const off_t start = ::ftello(m_stream);
    ::fseeko(m_stream, 0, SEEK_END);
    const off_t end = ::ftello(m_stream);
    if (::fseeko(m_stream, position, SEEK_SET) != 0) {
        RecordFailure(errno);
    }
    const off_t length = end - start;
    return static_cast<uint32_t>(std::clamp<off_t>(length, 0, UINT32_MAX));
}

int UTlFile::feof_() const
{
    return m_stream != nullptr ? std::feof(m_stream) : 1;
}

void UTlFile::clearerr()
{
    if (m_stream != nullptr) {
        std::clearerr(m_stream);
    }
}

bool UTlFile::rename(const std::string& from, const std::string& to)
{
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        RecordFailure(errno, &to);
        return false;
    }
    return true;
}

int UTlFile::mkdir(const char* path)
{
    return ::mkdir(path, 0777);
}

int UTlFile::rmdir(const char* path)
{
    return ::rmdir(path);
}

int UTlFile::chdir(const char* path)
{
    return ::chdir(path);
}

UTlFile::LastFailure UTlFile::GetLastFailure()
{
    const UTlMutexLocker lock(&LastFileErrorMutex());
    return LastFailure{s_lastError, LastFileName()};
}

void UTlFile::RestoreLastFailure(const LastFailure& failure)
{
    const UTlMutexLocker lock(&LastFileErrorMutex());
    s_lastError = failure.errorNumber;
    LastFileName() = failure.fileName;
}

int32_t UTlFile::GlobalGetLastErrorAsMorvaneError()
{
    int lastError = 0;
    {
        const UTlMutexLocker lock(&LastFileErrorMutex());
        lastError = s_lastError;
    }
    const int32_t code = ErrorNumberAsMorvaneError(lastError);
    if (code == MORVANE_ERROR_OTHER_WINDOWS_ERROR) {
        DDrLogRoute::Manager("UTlFile::GlobalGetLastErrorAsMorvaneError, Other windows error: 0x%X\n",
                             static_cast<unsigned>(lastError));
    }
    return code;
}

int32_t UTlFile::ErrorNumberAsMorvaneError(int errorNumber)
{
    switch (errorNumber) {
    case 0:
        return VI_SUCCESS;
    case ENOENT:
        return MORVANE_ERROR_FILE_NOT_FOUND;
    case EACCES:
        return MORVANE_ERROR_NO_ACCESS;
    case EINVAL:
        return MORVANE_ERROR_INVALID_CHARS_IN_PATH;
    default:
        return MORVANE_ERROR_OTHER_WINDOWS_ERROR;
    }
}

int32_t UTlFile::GetFailureAsMorvaneError() const
{
    const int32_t code = ErrorNumberAsMorvaneError(m_lastErrorNumber);
    return code != VI_SUCCESS ? code : MORVANE_ERROR_OTHER_WINDOWS_ERROR;
}

int32_t UTlFile::GetLastErrorAsMorvaneError()
{
    m_errorReported = true;
    return GlobalGetLastErrorAsMorvaneError();
}

std::string& UTlFile::GetLastErrorAsString(std::string& text)
{
    int lastError = 0;
    std::string fileName;
    {
        const UTlMutexLocker lock(&LastFileErrorMutex());
        lastError = s_lastError;
        fileName = LastFileName();
    }
    char message[SystemMessageBufferSize] = "";
    UTlCrt::strerror(message, sizeof message, lastError);
    text = "'" + fileName + "'" + " (" + message + ")";
    return text;
}

void UTlFile::RecordMissingFile(const std::string& path)
{
    UTlFile(true).OpenRegularForReading(path, "rb");
}

int32_t UTlFile::FileExist(const std::string& path)
{
    // Only a regular file, or a link to one, is a file: a folder opens for
    // reading here and fails only at its first read, a device such as
    // /dev/zero is read without end, and a pipe holds the open until a
    // writer comes. None of them may hide the file looked for in the next
    // place, and a pipe is never opened.
    struct stat status
    {
    };
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return MORVANE_ERROR_FILE_NOT_FOUND;
    }
    std::FILE* const stream = std::fopen(path.c_str(), "r");
    if (stream == nullptr) {
        return MORVANE_ERROR_FILE_NOT_FOUND;
    }
    std::fclose(stream);
    return VI_SUCCESS;
}

void UTlFile::RecordFailure(int errorNumber, const std::string* fileName)
{
    m_lastErrorNumber = errorNumber;
    if (!m_recordErrors) {
        return;
    }
    const UTlMutexLocker lock(&LastFileErrorMutex());
    s_lastError = errorNumber;
    if (fileName != nullptr) {
        LastFileName() = *fileName;
    }
}
