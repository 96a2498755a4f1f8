#include "UTlLogFile.h"

#include "DDrStatus.h"
#include "UTlAtomicFile.h"
#include "UTlCrt.h"
#include "UTlKeptTable.h"
#include "UTlMutexLocker.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <utility>

#include <pthread.h>

namespace {

constexpr unsigned LogTimeBufferSize = 1024;
constexpr unsigned LogPrintfBufferSize = 1024;
constexpr unsigned LogDeviceNumberSize = 16;
constexpr const char* LogTimeSeparator = "  ";
// The buffer of an auto-write log's file: it holds the longest line of the
// driver log (8192 characters of text behind its time, prefix and device
// number) whole, so that such a line too goes out in one write.
constexpr size_t LogFileBufferSize = 16384;

// The readers' copies of the current line, one per thread that read a log.
// Not a thread-local object with a destructor: the run time keeps a library
// loaded while such a destructor is due, so a thread that had read a log
// (for ever, when it was the main thread) would keep an unload from closing
// what was left open, and the next load would find the former one's
// instruments. A copy goes when its thread ends, through a key of the
// library's own that its unload deletes, and those of the threads still
// running go with the unload.
struct ReaderCopies
{
    ReaderCopies() : made(pthread_key_create(&key, &Release) == 0) {}
    ~ReaderCopies()
    {
        if (made) {
            pthread_key_delete(key);
        }
        for (std::string* copy : copies) {
            delete copy;
        }
    }
    ReaderCopies(const ReaderCopies&) = delete;
    ReaderCopies& operator=(const ReaderCopies&) = delete;

    static void Release(void* copy);

    pthread_key_t key{};
    bool made;
    std::mutex mutex;
    std::set<std::string*> copies;
};

constinit thread_local std::string* t_readerCopy = nullptr;

// How deep the calling thread is in deliveries of lines to callbacks.
constinit thread_local int32_t t_deliveries = 0;

// Never destroyed by exit (an unload deletes it): a thread that reads a log
// while the program ends still takes its copy.
ReaderCopies& Readers()
{
    static ReaderCopies& readers = UTlKeptTable::Make<ReaderCopies>();
    return readers;
}

void ReaderCopies::Release(void* copy)
{
    t_readerCopy = nullptr;
    ReaderCopies& readers = Readers();
    {
        const std::lock_guard lock(readers.mutex);
        readers.copies.erase(static_cast<std::string*>(copy));
    }
    delete static_cast<std::string*>(copy);
}

std::string& ReaderCopy()
{
    if (t_readerCopy == nullptr) {
        ReaderCopies& readers = Readers();
        auto copy = std::make_unique<std::string>();
        {
            const std::lock_guard lock(readers.mutex);
            readers.copies.insert(copy.get());
        }
        if (readers.made) {
            pthread_setspecific(readers.key, copy.get());
        }
        t_readerCopy = copy.release();
    }
    return *t_readerCopy;
}

// Whether the whole output of a line that was cut ends with a line feed,
// the format's own or one of the text it takes in (a client's line): only a
// cut line is formatted again to tell. Without the memory for it, the
// format alone tells.
bool WholeLineEndsWithLineFeed(const char* format, unsigned length, va_list arguments)
{
    const std::unique_ptr<char[]> whole(new (std::nothrow) char[length + 1]);
    if (whole == nullptr) {
        const size_t formatLength = std::strlen(format);
        return formatLength > 0 && format[formatLength - 1] == '\n';
    }
    UTlCrt::vsnprintf(whole.get(), length + 1, format, arguments);
    return whole[length - 1] == '\n';
}

} // namespace

std::atomic<UTlLogFile::CalibrationEcho> UTlLogFile::s_calibrationEcho{nullptr};

UTlLogFile::UTlLogFile(const char* name, const char* alias, int32_t options, int32_t channel,
                       const char* fileName, UTlMutex* guard)
    : UTlAttrStringA(name, MvAttrAccessReadOnly, MvAttrCategoryInternal, MvAttrVisibilityPrivate, channel,
                     alias),
      m_timeStamps((options & OptionTimeStamp) != 0), m_autoWrite((options & OptionAutoWrite) != 0),
      m_flushEachLine((options & OptionFlushEachLine) != 0),
      m_echoToCalibration((options & OptionEchoToCalibration) != 0), m_options(options), m_guard(guard)
{
    if (m_autoWrite) {
        // A file that cannot be opened leaves the log in memory only.
        m_fileOpen = Open(m_file, m_options, fileName != nullptr ? fileName : DefaultFileName);
        if (m_fileOpen) {
            // Where it cannot be set, the stream keeps a buffer of its own.
            m_fileBuffer.resize(LogFileBufferSize);
            m_file.setvbuf(m_fileBuffer.data(), _IOFBF, m_fileBuffer.size());
        }
    }
}

UTlLogFile::~UTlLogFile()
{
    if (m_fileOpen) {
        m_file.fclose();
    }
}

void UTlLogFile::AssignVoidPointer(void*) const {}

const char* UTlLogFile::Get() const
{
    const UTlMutexLocker lock(m_guard);
    if (m_deliveredLine != nullptr) {
        return m_deliveredLine->c_str();
    }
    // The current line changes with every line logged: a reader keeps a
    // copy taken under the guard.
    std::string& copy = ReaderCopy();
    copy = m_currentLine;
    return copy.c_str();
}

DDrStatus UTlLogFile::Set(const char* text, const Consistency&)
{
    return Append(text);
}

DDrStatus UTlLogFile::SetCallBackString(MvAttrCallBackString callBack, void* user)
{
    const UTlMutexLocker lock(m_guard);
    return UTlAttrStringA::SetCallBackString(callBack, user);
}

std::string UTlLogFile::TimeStamp() const
{
    char time[LogTimeBufferSize];
    return UTlCrt::strtime(time, sizeof time);
}

DDrStatus UTlLogFile::Append(const char* prefix, int32_t deviceNumber, const char* text)
{
    const UTlMutexLocker lock(m_guard);
    if (!m_keepLines && !m_callUserCallBack) {
        return DDrStatus();
    }
    const char* const body = text != nullptr ? text : "";
    if (!m_timeStamps) {
        m_currentLine = body;
        return WriteInLog();
    }
    m_currentLine = TimeStamp();
    m_currentLine += LogTimeSeparator;
    m_currentLine += prefix != nullptr ? prefix : "";
    if (deviceNumber != NoDevice) {
        char number[LogDeviceNumberSize];
        std::snprintf(number, sizeof number, " 0x%X", static_cast<uint32_t>(deviceNumber));
        m_currentLine += number;
    }
    m_currentLine += ": ";
    m_currentLine += body;
    return WriteInLog();
}

DDrStatus UTlLogFile::Append(const char* text)
{
    const UTlMutexLocker lock(m_guard);
    m_currentLine.clear();
    if (m_timeStamps) {
        m_currentLine = TimeStamp();
        m_currentLine += LogTimeSeparator;
    }
    m_currentLine += text != nullptr ? text : "";
    return WriteInLog();
}

DDrStatus UTlLogFile::Printf(const char* format, ...)
{
    if (format == nullptr) {
        return DDrStatus();
    }
    char text[LogPrintfBufferSize];
    va_list arguments;
    va_start(arguments, format);
    FormatLine(text, sizeof text, format, arguments);
    va_end(arguments);
    Append(text);
    return DDrStatus();
}

void UTlLogFile::FormatLine(char* line, unsigned size, const char* format, va_list arguments)
{
    va_list again;
    va_copy(again, arguments);
    const int length = UTlCrt::vsnprintf(line, size, format, arguments);
    if (length >= 0 && static_cast<unsigned>(length) >= size && size >= 2 &&
        WholeLineEndsWithLineFeed(format, static_cast<unsigned>(length), again)) {
        line[size - 2] = '\n';
    }
    va_end(again);
}

DDrStatus UTlLogFile::WriteInLog()
{
    DDrStatus status;
    if (m_keepLines) {
        if (m_autoWrite && m_fileOpen) {
            status = WriteInFile();
        }
        if (m_holdsLinesForSave) {
            m_savedLines += m_currentLine;
        }
    }
    if (m_echoToCalibration) {
        if (const CalibrationEcho echo = s_calibrationEcho.load()) {
            echo(m_currentLine.c_str());
        }
    }
    if (m_callUserCallBack) {
        status.KeepWorse(DeliverLine());
    }
    return status;
}

// The C library writes a buffer out when it is full, wherever a line ends:
// a line was cut in two there, and another log on the same file (another
// instrument's calibration log, another program's driver log) put its lines
// into the cut. A line goes into the buffer only where it fits with room to
// spare, so the buffer never fills and goes out, whole lines only, when it
// is flushed here or when the program ends. (A line longer than the buffer
// still goes out as the library writes it.)
//
// A full disk takes part of what goes out and the C library drops the rest:
// the file then ends in a piece of a line, and the next line starts on a
// line of its own (an empty one where the disk had taken nothing).
DDrStatus UTlLogFile::WriteInFile()
{
    DDrStatus status;
    const size_t size = m_currentLine.size();
    const size_t separator = m_fileMayEndInACutLine ? 1 : 0;
    if (m_bufferedBytes > 0 && m_bufferedBytes + separator + size >= m_fileBuffer.size()) {
        // A full disk must not pass for a written line.
        if (m_file.fflush() != 0) {
            status = m_file.GetFailureAsMorvaneError();
            m_fileMayEndInACutLine = true;
        }
        m_bufferedBytes = 0;
    }
    if (m_fileMayEndInACutLine) {
        if (!m_file.WriteAll("\n", 1)) {
            return m_file.GetFailureAsMorvaneError();
        }
        m_fileMayEndInACutLine = false;
        m_bufferedBytes += 1;
    }
    if (!m_file.WriteAll(m_currentLine.data(), size)) {
        m_fileMayEndInACutLine = true;
        return m_file.GetFailureAsMorvaneError();
    }
    m_bufferedBytes += size;
    if (m_flushEachLine) {
        m_bufferedBytes = 0;
        if (m_file.fflush() != 0) {
            m_fileMayEndInACutLine = true;
            return m_file.GetFailureAsMorvaneError();
        }
    }
    return status;
}

DDrStatus UTlLogFile::DeliverLine()
{
    // A callback may log again and so replace the current line: each
    // delivery hands out a copy of its own line.
    // The caller's thread may also end inside a callback: its unwinding
    // takes the copy with it, and the log hands it out no more.
    const std::string line = m_currentLine;
    struct Delivering
    {
        const std::string*& delivered;
        const std::string* const outer;
        ~Delivering()
        {
            delivered = outer;
            --t_deliveries;
        }
    } const delivering{m_deliveredLine, std::exchange(m_deliveredLine, &line)};
    ++t_deliveries;
    return CallUserCallBack();
}

bool UTlLogFile::IsDeliveringOnThisThread()
{
    return t_deliveries > 0;
}

DDrStatus UTlLogFile::Save(const char* fileName, bool recordErrors) const
{
    const UTlMutexLocker lock(m_guard);
    return UTlAtomicFile::Save(fileName != nullptr ? fileName : "", m_savedLines.data(), m_savedLines.size(),
                               (m_options & OptionAppend) != 0, recordErrors);
}

void UTlLogFile::Clear()
{
    const UTlMutexLocker lock(m_guard);
    m_savedLines.clear();
    m_currentLine.clear();
}

void UTlLogFile::SetIsForSave(bool keepLines)
{
    const UTlMutexLocker lock(m_guard);
    m_keepLines = keepLines;
}

void UTlLogFile::SetHoldsLinesForSave(bool holds)
{
    const UTlMutexLocker lock(m_guard);
    m_holdsLinesForSave = holds;
}

void UTlLogFile::SetCallUserCallBack(bool callUserCallBack)
{
    const UTlMutexLocker lock(m_guard);
    m_callUserCallBack = callUserCallBack;
}

// The file is emptied at the start unless appending is asked for, and then
// always written at its end: another log on the same file (another
// instrument's, another program's in the same folder) writes there too, and
// a write position of its own would land over those lines or past the end
// that other log emptied.
bool UTlLogFile::Open(UTlFile& file, int32_t options, const char* fileName)
{
    if ((options & OptionAppend) == 0 && !file.fopen(fileName, "w")) {
        return false;
    }
    return file.fopen(fileName, "a");
}

void UTlLogFile::SetCalibrationEcho(CalibrationEcho echo)
{
    s_calibrationEcho.store(echo);
}
