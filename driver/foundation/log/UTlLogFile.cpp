#include "UTlLogFile.h"

#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "UTlCrt.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace {

constexpr unsigned LogTimeBufferSize = 1024;
constexpr unsigned LogPrintfBufferSize = 1024;
constexpr unsigned LogDeviceNumberSize = 16;
constexpr const char* LogTimeSeparator = "  ";
constexpr size_t LogWriteChunk = size_t{1} << 30;

} // namespace

std::atomic<UTlLogFile::CalibrationEcho> UTlLogFile::s_calibrationEcho{nullptr};

UTlLogFile::UTlLogFile(const char* name, const char* alias, int32_t options, int32_t channel,
                       const char* fileName)
    : UTlAttrStringA(name, MvAttrAccessReadOnly, MvAttrCategoryInternal, MvAttrVisibilityPrivate, channel,
                     alias),
      m_timeStamps((options & OptionTimeStamp) != 0), m_autoWrite((options & OptionAutoWrite) != 0),
      m_flushEachLine((options & OptionFlushEachLine) != 0),
      m_echoToCalibration((options & OptionEchoToCalibration) != 0), m_options(options)
{
    if (m_autoWrite) {
        // A file that cannot be opened leaves the log in memory only.
        m_fileOpen = Open(m_file, m_options, fileName != nullptr ? fileName : DefaultFileName);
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
    return m_currentLine.c_str();
}

DDrStatus UTlLogFile::Set(const char* text, const Consistency&)
{
    return Append(text);
}

std::string UTlLogFile::TimeStamp() const
{
    char time[LogTimeBufferSize];
    return UTlCrt::strtime(time, sizeof time);
}

DDrStatus UTlLogFile::Append(const char* prefix, int32_t deviceNumber, const char* text)
{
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
    UTlCrt::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    Append(text);
    return DDrStatus();
}

DDrStatus UTlLogFile::WriteInLog()
{
    DDrStatus status;
    if (m_keepLines) {
        if (m_autoWrite && m_fileOpen) {
            m_file.fwrite(m_currentLine.data(), 1, static_cast<uint32_t>(m_currentLine.size()));
            if (m_flushEachLine) {
                m_file.fflush();
            }
        }
        m_savedLines += m_currentLine;
    }
    if (m_echoToCalibration) {
        if (const CalibrationEcho echo = s_calibrationEcho.load()) {
            echo(m_currentLine.c_str());
        }
    }
    if (m_callUserCallBack) {
        status.KeepWorse(CallUserCallBack());
    }
    return status;
}

DDrStatus UTlLogFile::Save(const char* fileName, bool recordErrors) const
{
    UTlFile file(recordErrors);
    if (!Open(file, m_options, fileName != nullptr ? fileName : "")) {
        return FileFailure(file);
    }
    // The kept lines of a long run may outgrow one 32-bit write.
    for (size_t written = 0; written < m_savedLines.size();) {
        const uint32_t chunk =
            static_cast<uint32_t>(std::min<size_t>(m_savedLines.size() - written, LogWriteChunk));
        if (file.fwrite(m_savedLines.data() + written, 1, chunk) != chunk) {
            return FileFailure(file);
        }
        written += chunk;
    }
    // A full disk shows only when the buffer goes out.
    if (file.fflush() != 0) {
        return FileFailure(file);
    }
    file.fclose();
    return DDrStatus();
}

DDrStatus UTlLogFile::FileFailure(const UTlFile& file)
{
    // This file's own failure: the process-wide record may already hold
    // another thread's, and is not written at all without recording.
    const int32_t code = UTlFile::ErrorNumberAsMorvaneError(file.GetLastErrorNumber());
    return code != VI_SUCCESS ? code : MORVANE_ERROR_OTHER_WINDOWS_ERROR;
}

void UTlLogFile::Clear()
{
    m_savedLines.clear();
    m_currentLine.clear();
}

bool UTlLogFile::Open(UTlFile& file, int32_t options, const char* fileName)
{
    return file.fopen(fileName, (options & OptionAppend) != 0 ? "a" : "w");
}

void UTlLogFile::SetCalibrationEcho(CalibrationEcho echo)
{
    s_calibrationEcho.store(echo);
}
