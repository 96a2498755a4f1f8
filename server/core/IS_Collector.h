#pragma once

#include "MV_StatusCollector.h"

#include <mutex>
#include <QString>

#include <cstdint>

// The status collector of the server library, "Server Collector": every
// emitter of the server is attached to it with the flags 15. It lives until
// the process ends.
class IS_Collector : public MV_StatusCollector
{
    Q_OBJECT

public:
    // Throws Z_Exception "IS_Collector instantiation failed." (0x800A2003)
    // when no collector can be made.
    static IS_Collector* instance();

    // Then logs the standalone server program's path and file version.
    void OpenLogFile(const QString& path, bool append) override;

    // Keeps the driver's message of a status as the last message and logs
    // "%1 %2" (text, message): an error for a negative status, a warning for
    // a positive one but the driver's "setup adapted"; gives the status.
    int32_t ReportDriverStatus(const QString& text, int32_t status);
    // The report of an IVI status (IS_IviScopeCalls): the driver's
    // description, completed by the instrument's own error (0xBFFA0001) or
    // the session's pending error; nothing for a description holding
    // "Unknown" (the status comes back). Logged as "%1 %2" like a driver
    // status; gives the status of the error query. The driver is asked
    // before the collector's own mutex is taken: a report may come under
    // an outer session lock that another reporter waits for.
    int32_t ReportIviStatus(const QString& text, uint32_t session, int32_t status, const char* file,
                            int line);
    QString LastMessage() const;
    QString LastIviMessage() const;

private:
    IS_Collector();

    mutable std::mutex m_lastMessageMutex;
    QString m_lastMessage;
    QString m_lastIviMessage;
};
