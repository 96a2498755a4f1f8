#pragma once

#include "UTlAttrStringA.h"
#include "UTlFile.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

class DDrStatus;
class UTlMutex;

// A text log that is at the same time a read-only string attribute: its
// value is the line written last, and the callbacks registered on it receive
// every line. Lines are kept in memory for a later Save; in auto-write mode
// they also go to the file as they come. The driver log, the calibration
// logs and CSV outputs are built on it.
//
// It has no lock of its own: its owner serialises the writers. An owner
// whose log clients reach through an attribute list from other threads
// lends the lock it logs under (the guard): every operation of the log,
// the list's reads and callback registrations included, then takes it, so
// they never meet a line half written. The guard is recursive, so callbacks
// may log, read the log and register callbacks themselves.
class UTlLogFile : public UTlAttrStringA
{
public:
    // The bits of the option word.
    enum Option : int32_t
    {
        OptionTimeStamp = 0x1,
        OptionAutoWrite = 0x2,
        OptionFlushEachLine = 0x4,
        OptionAppend = 0x8,
        OptionEchoToCalibration = 0x10
    };

    // Receives each line of a log that echoes to the calibration category.
    using CalibrationEcho = void (*)(const char* line);

    // The file of the auto-write mode when the owner names none.
    static constexpr const char* DefaultFileName = "MvDrv4.tmp.log";
    // Device number of a line that belongs to no device.
    static constexpr int32_t NoDevice = -1;

    // The guard, when given, must outlive the log.
    UTlLogFile(const char* name, const char* alias, int32_t options, int32_t channel,
               const char* fileName = nullptr, UTlMutex* guard = nullptr);
    ~UTlLogFile() override;

    void AssignVoidPointer(void* destination) const override;
    // A copy of the current line, this thread's own: it stays valid until
    // the thread reads a log again. A callback reading the log gets the line
    // it is being handed.
    const char* Get() const override;
    DDrStatus Set(const char* text, const Consistency& consistency) override;
    DDrStatus SetCallBackString(MvAttrCallBackString callBack, void* user) override;

    // In auto-write mode a line the file did not take gives the file's
    // error; the line is still kept and handed to the callbacks.
    DDrStatus Append(const char* prefix, int32_t deviceNumber, const char* text);
    DDrStatus Append(const char* text);
    // Output longer than 1023 characters is cut.
    DDrStatus Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Formats a line into a buffer of the given size, cutting longer output.
    // A line cut there still ends with the line feed its whole text ends
    // with: lines are joined as they come, and the next one would run on
    // behind the cut one.
    static void FormatLine(char* line, unsigned size, const char* format, va_list arguments);
    // Replaces the file whole (UTlAtomicFile): a failed save leaves the
    // former file as it was.
    DDrStatus Save(const char* fileName, bool recordErrors) const;
    void Clear();
    void SetIsForSave(bool keepLines);
    // Whether the lines kept are also held in memory for a later Save. An
    // owner that never saves them (its file takes every line as it comes)
    // clears it, so that a long run does not hold each line it logged.
    void SetHoldsLinesForSave(bool holds);
    void SetCallUserCallBack(bool callUserCallBack);

    static bool Open(UTlFile& file, int32_t options, const char* fileName);

    // The device layer routes the echo to its calibration category; until
    // it does, the echo goes nowhere.
    static void SetCalibrationEcho(CalibrationEcho echo);

    // Whether the calling thread is inside a client's callback on one of its
    // lines, which runs holding the log: a call of the client there must not
    // wait for a lock whose holder may be waiting to log.
    static bool IsDeliveringOnThisThread();

private:
    DDrStatus WriteInLog();
    DDrStatus WriteInFile();
    DDrStatus DeliverLine();
    std::string TimeStamp() const;

    bool m_timeStamps;
    bool m_keepLines = true;
    bool m_holdsLinesForSave = true;
    bool m_callUserCallBack = true;
    // The kept lines one after the other, each with its own line end.
    std::string m_savedLines;
    std::string m_currentLine;
    bool m_autoWrite;
    bool m_flushEachLine;
    bool m_echoToCalibration;
    int32_t m_options;
    // The buffer of the file's stream, which must outlive the stream.
    std::vector<char> m_fileBuffer;
    // What the buffer holds: whole lines only.
    size_t m_bufferedBytes = 0;
    // A write out of the stream failed: the file may end in a piece of a
    // line, which the next line must not continue.
    bool m_fileMayEndInACutLine = false;
    UTlFile m_file{false};
    bool m_fileOpen = false;
    UTlMutex* const m_guard;
    // The line the callbacks are being handed, while they are.
    const std::string* m_deliveredLine = nullptr;

    static std::atomic<CalibrationEcho> s_calibrationEcho;
};
