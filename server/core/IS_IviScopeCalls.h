#pragma once

#include "MvVisaTypes.h"

#include <QString>

#include <functional>

// The IviScope class functions and the IVI engine's channel-name coercion as
// the server reaches them: through a table that the external instruments'
// load-on-demand layer fills, with its status report of IVI calls
// (IS_ReportStatus). Without an entry a call answers the IVI engine's
// "function not supported" and reports nothing.
class IS_IviScopeCalls
{
public:
    struct Table
    {
        std::function<ViStatus(ViSession)> lockSession;
        std::function<ViStatus(ViSession)> unlockSession;
        std::function<ViStatus(ViSession, ViConstString, ViAttr, ViInt32, ViChar*)> getAttributeViString;
        std::function<ViStatus(ViSession, ViConstString, ViAttr, ViInt32*)> getAttributeViInt32;
        std::function<ViStatus(ViSession, ViConstString, ViAttr, ViBoolean*)> getAttributeViBoolean;
        std::function<ViStatus(ViSession, ViSession*)> getSpecificDriverCHandle;
        std::function<ViStatus(ViSession, ViInt32, ViInt32, ViChar*)> getChannelName;
        std::function<ViStatus(ViSession, ViConstString, ViConstString*)> coerceChannelName;
        // The driver's texts of a status: its description, the instrument's
        // own error and the session's pending error (256-byte buffers).
        std::function<ViStatus(ViSession, ViStatus, ViChar*)> errorMessage;
        std::function<ViStatus(ViSession, ViInt32*, ViChar*)> errorQuery;
        std::function<ViStatus(ViSession, ViStatus*, ViInt32, ViChar*)> getError;
        // (label, session, status, source file, line) → status.
        std::function<ViStatus(const QString&, ViSession, ViStatus, const char*, int)> reportStatus;
    };

    static void Install(Table table);
    static void Uninstall();

    static ViStatus LockSession(ViSession session);
    static ViStatus UnlockSession(ViSession session);
    static ViStatus GetAttributeViString(ViSession session, ViAttr attribute, ViInt32 size, ViChar* buffer);
    static ViStatus GetAttributeViInt32(ViSession session, ViAttr attribute, ViInt32* value);
    static ViStatus GetAttributeViBoolean(ViSession session, ViAttr attribute, ViBoolean* value);
    static ViStatus GetSpecificDriverCHandle(ViSession session, ViSession* handle);
    static ViStatus GetChannelName(ViSession session, ViInt32 index, ViInt32 size, ViChar* name);
    static ViStatus CoerceChannelName(ViSession driverHandle, ViConstString name, ViConstString* coerced);
    static ViStatus ErrorMessage(ViSession session, ViStatus status, ViChar* message);
    static ViStatus ErrorQuery(ViSession session, ViInt32* code, ViChar* message);
    static ViStatus GetError(ViSession session, ViStatus* code, ViInt32 size, ViChar* message);
    static ViStatus ReportStatus(const QString& label, ViSession session, ViStatus status, const char* file,
                                 int line);
};
