#pragma once

#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <string>

// A C library stream that remembers, library-wide, the error number and the
// file name of the last recorded failure, so that a status message can later
// name the file and the system's reason.
class UTlFile
{
public:
    explicit UTlFile(bool recordErrors);
    virtual ~UTlFile();
    UTlFile(const UTlFile&) = delete;
    UTlFile& operator=(const UTlFile&) = delete;

    bool fopen(const std::string& path, const char* mode);
    // Opens a regular file, or a link to one, for reading with a read mode
    // ("r", "rb"). Anything else fails as a failed open: a folder with
    // EISDIR, a device or a pipe with ENXIO, and a pipe is never waited on.
    bool OpenRegularForReading(const std::string& path, const char* mode);
    // Whether the last open failed for a name that is no regular file (a
    // folder, a device, a pipe): for a search, a file not found.
    bool FailedAsNoRegularFile() const { return m_lastErrorNumber == EISDIR || m_lastErrorNumber == ENXIO; }
    // Creates the file for writing, failing when the name is taken (EEXIST,
    // a symbolic link included), with at most the given permission bits
    // (less the process's file-creation mask) from its first moment on.
    bool CreateNew(const std::string& path, uint32_t permissions);
    // 0, or EOF when the close failed; the stream is forgotten in both cases.
    int fclose();
    uint32_t fread(void* buffer, uint32_t size, uint32_t count);
    uint32_t fwrite(const void* buffer, uint32_t size, uint32_t count);
    // Writes every byte, in pieces the 32-bit count can carry; false at the
    // first piece that does not go out whole.
    bool WriteAll(const void* buffer, uint64_t size);
    int fgetc();
    char* fgets(char* buffer, int size);
    int fflush();
    // As the C library's: called on an open stream before its first read or
    // write; 0 on success.
    int setvbuf(char* buffer, int mode, size_t size);
    // Flushes the stream and hands its bytes to the disk: on some file
    // systems a full disk shows only here. 0 on success.
    int fsync();
    int fseek(int32_t offset, int origin);
    int32_t ftell();
    uint32_t size();
    int feof_() const;
    void clearerr();

    const std::string& GetDescription() const { return m_description; }
    bool IsErrorReported() const { return m_errorReported; }
    bool HasOpenFailed() const { return m_openFailed; }

    // Renames a file, replacing the one under the new name; a failure is
    // recorded under the new name. True on success.
    bool rename(const std::string& from, const std::string& to);

    static int mkdir(const char* path);
    static int rmdir(const char* path);
    static int chdir(const char* path);

    // The process-wide record of the last failure, for an operation that
    // goes round a failure it met: it puts back the record of before, so
    // that no later status message names a failure that failed nothing.
    struct LastFailure
    {
        int errorNumber = 0;
        std::string fileName;
    };
    static LastFailure GetLastFailure();
    static void RestoreLastFailure(const LastFailure& failure);

    static int32_t GlobalGetLastErrorAsMorvaneError();
    static int32_t ErrorNumberAsMorvaneError(int errorNumber);
    // The system's error number of this object's last failure, whether it
    // was recorded process-wide or not; 0 before any failure.
    int GetLastErrorNumber() const { return m_lastErrorNumber; }
    // This object's last failure as a status code; a failure that left no
    // system error number (a short write) reads as
    // MORVANE_ERROR_OTHER_WINDOWS_ERROR, never as success. For an object
    // that failed: the process-wide record may already hold another
    // thread's failure, and holds nothing without recording.
    int32_t GetFailureAsMorvaneError() const;
    int32_t GetLastErrorAsMorvaneError();
    static std::string& GetLastErrorAsString(std::string& text);
    static int32_t FileExist(const std::string& path);
    // Records the failure to open for reading a file that FileExist, which
    // records nothing, did not find: a status's text then names this file,
    // not the file of whatever failed before.
    static void RecordMissingFile(const std::string& path);

private:
    // Settles an open's outcome: the description, and the failure recorded
    // when no stream came of it. The description of an open file is made
    // before the open, so that an open short of memory for it opens
    // nothing: the open of a file for writing has already cut it to
    // nothing, and a file made new would be left behind.
    bool Opened(const std::string& path, std::string&& description, int failure, const char* mode);
    void MoveAboveStandardStreams(const char* mode);
    size_t WriteToDescriptor(const void* buffer, uint32_t size, uint32_t count);
    void RecordFailure(int errorNumber, const std::string* fileName = nullptr);

    // Process-wide record of the last failure of every recording object;
    // the name of its file is kept beside the guard, in the source.
    static int s_lastError;

    std::FILE* m_stream = nullptr;
    bool m_recordErrors;
    std::string m_description;
    bool m_errorReported = false;
    bool m_openFailed = false;
    int m_lastErrorNumber = 0;
    // Whether the open stream writes to a pipe or a socket.
    bool m_pipeOrSocket = false;
};
