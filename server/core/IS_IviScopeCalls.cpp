#include "IS_IviScopeCalls.h"

#include "IS_Status.h"

namespace {

IS_IviScopeCalls::Table& TheTable()
{
    static IS_IviScopeCalls::Table table;
    return table;
}

template <typename Function, typename... Arguments>
ViStatus Call(const Function& function, Arguments... arguments)
{
    return function ? function(arguments...) : IS_Status::IviFunctionNotAvailable;
}

// The class functions take an empty channel name for attributes of the
// whole instrument.
constexpr ViConstString noChannel = "";

} // namespace

void IS_IviScopeCalls::Install(Table table)
{
    TheTable() = std::move(table);
}

void IS_IviScopeCalls::Uninstall()
{
    TheTable() = Table();
}

ViStatus IS_IviScopeCalls::LockSession(ViSession session)
{
    return Call(TheTable().lockSession, session);
}

ViStatus IS_IviScopeCalls::UnlockSession(ViSession session)
{
    return Call(TheTable().unlockSession, session);
}

ViStatus IS_IviScopeCalls::GetAttributeViString(ViSession session, ViAttr attribute, ViInt32 size,
                                                ViChar* buffer)
{
    return Call(TheTable().getAttributeViString, session, noChannel, attribute, size, buffer);
}

ViStatus IS_IviScopeCalls::GetAttributeViInt32(ViSession session, ViAttr attribute, ViInt32* value)
{
    return Call(TheTable().getAttributeViInt32, session, noChannel, attribute, value);
}

ViStatus IS_IviScopeCalls::GetAttributeViBoolean(ViSession session, ViAttr attribute, ViBoolean* value)
{
    return Call(TheTable().getAttributeViBoolean, session, noChannel, attribute, value);
}

ViStatus IS_IviScopeCalls::GetSpecificDriverCHandle(ViSession session, ViSession* handle)
{
    return Call(TheTable().getSpecificDriverCHandle, session, handle);
}

ViStatus IS_IviScopeCalls::GetChannelName(ViSession session, ViInt32 index, ViInt32 size, ViChar* name)
{
    return Call(TheTable().getChannelName, session, index, size, name);
}

ViStatus IS_IviScopeCalls::CoerceChannelName(ViSession driverHandle, ViConstString name,
                                             ViConstString* coerced)
{
    return Call(TheTable().coerceChannelName, driverHandle, name, coerced);
}

ViStatus IS_IviScopeCalls::ErrorMessage(ViSession session, ViStatus status, ViChar* message)
{
    return Call(TheTable().errorMessage, session, status, message);
}

ViStatus IS_IviScopeCalls::ErrorQuery(ViSession session, ViInt32* code, ViChar* message)
{
    return Call(TheTable().errorQuery, session, code, message);
}

ViStatus IS_IviScopeCalls::GetError(ViSession session, ViStatus* code, ViInt32 size, ViChar* message)
{
    return Call(TheTable().getError, session, code, size, message);
}

ViStatus IS_IviScopeCalls::ReportStatus(const QString& label, ViSession session, ViStatus status,
                                        const char* file, int line)
{
    return TheTable().reportStatus ? TheTable().reportStatus(label, session, status, file, line) : status;
}
