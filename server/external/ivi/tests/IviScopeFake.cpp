#include "IviScopeFake.h"

#include "IS_IviLibraries.h"

#include <cstring>

IviScopeFake* IviScopeFake::current = nullptr;

namespace {

IviScopeFake& F()
{
    return *IviScopeFake::current;
}

const IviScopeFake::Scope* ScopeOf(ViSession session)
{
    const auto found = F().sessions.find(session);
    return found == F().sessions.end() ? nullptr : &F().scopes[found->second];
}

std::string Channel(ViConstString channel)
{
    return channel != nullptr ? std::string(channel) : std::string();
}

void Copy(ViChar* out, ViInt32 size, const std::string& text)
{
    std::strncpy(out, text.c_str(), static_cast<size_t>(size) - 1);
    out[size - 1] = '\0';
}

extern "C" {

ViStatus FakeInit(ViRsrc name, ViBoolean, ViBoolean, ViConstString, ViSession* session)
{
    for (const auto& [id, logical] : F().sessions) {
        if (logical == name) {
            *session = id;
            return 0;
        }
    }
    return static_cast<ViStatus>(0xBFFA000Fu);
}

ViStatus FakeLock(ViSession, ViBoolean*)
{
    const std::lock_guard lock(F().mutex);
    ++F().lockDepth[std::this_thread::get_id()];
    return 0;
}

ViStatus FakeUnlock(ViSession, ViBoolean*)
{
    const std::lock_guard lock(F().mutex);
    --F().lockDepth[std::this_thread::get_id()];
    return 0;
}

ViStatus FakeClose(ViSession session)
{
    F().closed.push_back(session);
    return 0;
}

ViStatus FakeSpecific(ViSession session, ViSession* specific)
{
    *specific = session + 1000;
    return 0;
}

ViStatus FakeGetInt32(ViSession session, ViConstString channel, ViAttr id, ViInt32* value)
{
    const std::lock_guard lock(F().mutex);
    const IviScopeFake::Scope* scope = ScopeOf(session);
    if (id == 1050203 && scope != nullptr) {
        *value = static_cast<ViInt32>(scope->channels.size());
        return 0;
    }
    if (id == 1250018) {
        *value = F().triggerSlope;
        return 0;
    }
    *value = static_cast<ViInt32>(F().numbers[{Channel(channel), id}]);
    return 0;
}

ViStatus FakeGetReal64(ViSession, ViConstString channel, ViAttr id, ViReal64* value)
{
    const std::lock_guard lock(F().mutex);
    *value = F().numbers[{Channel(channel), id}];
    return 0;
}

ViStatus FakeGetString(ViSession session, ViConstString channel, ViAttr id, ViInt32 size, ViChar* value)
{
    if (F().beforeGetString) {
        F().beforeGetString();
    }
    const std::lock_guard lock(F().mutex);
    const IviScopeFake::Scope* scope = ScopeOf(session);
    std::string text;
    if (id == 1250013) {
        text = F().triggerSource;
    } else if (scope != nullptr && id == 1050304) {
        text = scope->resource;
    } else if (scope != nullptr && id == 1050305) {
        text = scope->logicalName;
    } else if (scope != nullptr && id == 1050511) {
        text = scope->maker;
    } else if (scope != nullptr && (id == 1050512 || id == 1050327)) {
        text = scope->model;
    } else {
        text = F().texts[{Channel(channel), id}];
    }
    Copy(value, size, text);
    return 0;
}

ViStatus FakeGetBoolean(ViSession session, ViConstString channel, ViAttr id, ViBoolean* value)
{
    const std::lock_guard lock(F().mutex);
    const IviScopeFake::Scope* scope = ScopeOf(session);
    if (id == 1050005 && scope != nullptr) {
        *value = scope->simulate ? 1 : 0;
        return 0;
    }
    *value = F().numbers[{Channel(channel), id}] != 0.0 ? 1 : 0;
    return 0;
}

ViStatus FakeSetInt32(ViSession, ViConstString channel, ViAttr id, ViInt32 value)
{
    const std::lock_guard lock(F().mutex);
    F().numbers[{Channel(channel), id}] = value;
    F().calls.push_back("SetInt32 " + Channel(channel) + " " + std::to_string(id) + " " +
                        std::to_string(value));
    return 0;
}

ViStatus FakeSetReal64(ViSession, ViConstString channel, ViAttr id, ViReal64 value)
{
    const std::lock_guard lock(F().mutex);
    F().numbers[{Channel(channel), id}] = value;
    F().calls.push_back("SetReal64 " + Channel(channel) + " " + std::to_string(id));
    return 0;
}

ViStatus FakeSetString(ViSession, ViConstString channel, ViAttr id, ViConstString value)
{
    const std::lock_guard lock(F().mutex);
    F().texts[{Channel(channel), id}] = value;
    return 0;
}

ViStatus FakeSetBoolean(ViSession, ViConstString channel, ViAttr id, ViBoolean value)
{
    const std::lock_guard lock(F().mutex);
    F().numbers[{Channel(channel), id}] = value;
    return 0;
}

ViStatus FakeSession(ViSession)
{
    return 0;
}

ViStatus FakeInt32(ViSession, ViInt32)
{
    return 0;
}

ViStatus FakeBoolean(ViSession, ViBoolean)
{
    return 0;
}

ViStatus FakeTrigger(ViSession, ViInt32, ViReal64)
{
    return 0;
}

ViStatus FakeEdge(ViSession, ViConstString source, ViReal64 level, ViInt32 slope)
{
    F().triggerSource = source != nullptr ? source : "";
    F().lastLevel = level;
    F().triggerSlope = slope;
    F().calls.push_back("Edge " + F().triggerSource + " " + std::to_string(slope));
    return 0;
}

ViStatus FakeInt32Out(ViSession, ViInt32* value)
{
    *value = 1000;
    return 0;
}

ViStatus FakeRate(ViSession, ViReal64* value)
{
    *value = 1.0e9;
    return 0;
}

ViStatus FakeChannelName(ViSession session, ViInt32 index, ViInt32 size, ViChar* name)
{
    const IviScopeFake::Scope* scope = ScopeOf(session);
    if (scope == nullptr || index < 1 || index > static_cast<ViInt32>(scope->channels.size())) {
        return static_cast<ViStatus>(0xBFFA0013u);
    }
    Copy(name, size, scope->channels[static_cast<size_t>(index - 1)]);
    return 0;
}

ViStatus FakeFetch(ViSession, ViConstString, ViInt32, ViReal64*, ViInt32* points, ViReal64*, ViReal64*)
{
    *points = 0;
    return 0;
}

ViStatus FakeErrorMessage(ViSession, ViStatus, ViChar* text)
{
    std::strcpy(text, "Fake failure");
    return 0;
}

ViStatus FakeErrorQuery(ViSession, ViInt32* code, ViChar* text)
{
    *code = 0;
    text[0] = '\0';
    return 0;
}

ViStatus FakeGetError(ViSession, ViStatus* code, ViInt32, ViChar* text)
{
    *code = 0;
    text[0] = '\0';
    return 0;
}

ViStatus FakeWrite(ViSession, ViConstString command)
{
    F().commands.emplace_back(command);
    F().lastQuery = command;
    return 0;
}

ViStatus FakeRead(ViSession, ViInt32 maximum, ViChar* buffer, ViInt32* count)
{
    ++F().reads;
    if (!F().readStatuses.empty()) {
        const ViStatus status = F().readStatuses.front();
        F().readStatuses.erase(F().readStatuses.begin());
        *count = 0;
        return status;
    }
    std::vector<std::string>& queue = F().replies[F().lastQuery];
    std::string reply = queue.empty() ? std::string() : queue.front();
    if (!queue.empty() && queue.size() > 1) {
        queue.erase(queue.begin());
    }
    reply = reply.substr(0, static_cast<size_t>(maximum));
    std::memcpy(buffer, reply.data(), reply.size());
    *count = static_cast<ViInt32>(reply.size());
    return 0;
}

ViStatus FakeChannelIndex(ViSession session, ViConstString name, ViInt32* index)
{
    const IviScopeFake::Scope* scope = ScopeOf(session);
    for (size_t i = 0; scope != nullptr && i < scope->channels.size(); ++i) {
        if (scope->channels[i] == name) {
            *index = static_cast<ViInt32>(i + 1);
            return 0;
        }
    }
    return static_cast<ViStatus>(0xBFFA0013u);
}

ViStatus FakeNthChannel(ViSession session, ViInt32 index, ViConstString* name)
{
    const IviScopeFake::Scope* scope = ScopeOf(session);
    if (scope == nullptr || index < 1 || index > static_cast<ViInt32>(scope->channels.size())) {
        return static_cast<ViStatus>(0xBFFA0013u);
    }
    *name = scope->channels[static_cast<size_t>(index - 1)].c_str();
    return 0;
}

ViStatus FakeType(ViSession, ViAttr id, ViInt32* type)
{
    if (F().factStatus != 0) {
        return F().factStatus;
    }
    *type = F().facts[id].type;
    return 0;
}

ViStatus FakeFlags(ViSession, ViAttr id, ViInt32* flags)
{
    *flags = F().facts[id].flags;
    return 0;
}

ViStatus FakeRepCap(ViSession, ViAttr id, ViConstString* name)
{
    *name = F().facts[id].perChannel ? "Channel" : "";
    return 0;
}

ViStatus FakeRangeTable(ViSession, ViConstString, ViAttr id, IviRangeTable** table)
{
    const auto status = F().rangeTableStatus.find(id);
    if (status != F().rangeTableStatus.end()) {
        return status->second;
    }
    const auto found = F().rangeTables.find(id);
    *table = found == F().rangeTables.end() ? nullptr : found->second;
    return 0;
}

ViStatus FakeCoerce(ViSession, ViConstString name, ViConstString* coerced)
{
    *coerced = name;
    return 0;
}

} // extern "C"

template <typename Function> QFunctionPointer P(Function function)
{
    return reinterpret_cast<QFunctionPointer>(function);
}

} // namespace

IviScopeFake::IviScopeFake()
{
    current = this;
    IS_IviLibraries::SetSeam({[](const QString& name) {
                                  ++current->opens;
                                  return name != QLatin1String("niivi");
                              },
                              [](const QString&, const char* entry) { return Entry(entry); },
                              [](const QString&) {}});
}

IviScopeFake::~IviScopeFake()
{
    IS_IviLibraries::ResetSeam();
    current = nullptr;
}

void IviScopeFake::AddScope(const Scope& scope)
{
    const ViSession session = static_cast<ViSession>(sessions.size() + 1);
    scopes[scope.logicalName] = scope;
    sessions[session] = scope.logicalName;
}

QFunctionPointer IviScopeFake::Entry(const char* name)
{
    static const std::map<std::string, QFunctionPointer> entries = {
        {"IviScope_InitWithOptions", P(&FakeInit)},
        {"IviScope_LockSession", P(&FakeLock)},
        {"IviScope_UnlockSession", P(&FakeUnlock)},
        {"IviScope_close", P(&FakeClose)},
        {"IviScope_GetSpecificDriverCHandle", P(&FakeSpecific)},
        {"IviScope_GetAttributeViInt32", P(&FakeGetInt32)},
        {"IviScope_GetAttributeViReal64", P(&FakeGetReal64)},
        {"IviScope_GetAttributeViString", P(&FakeGetString)},
        {"IviScope_GetAttributeViBoolean", P(&FakeGetBoolean)},
        {"IviScope_SetAttributeViInt32", P(&FakeSetInt32)},
        {"IviScope_SetAttributeViReal64", P(&FakeSetReal64)},
        {"IviScope_SetAttributeViString", P(&FakeSetString)},
        {"IviScope_SetAttributeViBoolean", P(&FakeSetBoolean)},
        {"IviScope_Abort", P(&FakeSession)},
        {"IviScope_ConfigureTriggerModifier", P(&FakeInt32)},
        {"IviScope_ConfigureTrigger", P(&FakeTrigger)},
        {"IviScope_ConfigureInitiateContinuous", P(&FakeBoolean)},
        {"IviScope_ConfigureAcquisitionType", P(&FakeInt32)},
        {"IviScope_ConfigureEdgeTriggerSource", P(&FakeEdge)},
        {"IviScope_ConfigureTriggerCoupling", P(&FakeInt32)},
        {"IviScope_SampleMode", P(&FakeInt32Out)},
        {"IviScope_SampleRate", P(&FakeRate)},
        {"IviScope_ActualRecordLength", P(&FakeInt32Out)},
        {"IviScope_GetChannelName", P(&FakeChannelName)},
        {"IviScope_InitiateAcquisition", P(&FakeSession)},
        {"IviScope_AcquisitionStatus", P(&FakeInt32Out)},
        {"IviScope_FetchWaveform", P(&FakeFetch)},
        {"IviScope_error_message", P(&FakeErrorMessage)},
        {"IviScope_error_query", P(&FakeErrorQuery)},
        {"IviScope_GetError", P(&FakeGetError)},
        {"Ivi_WriteInstrData", P(&FakeWrite)},
        {"Ivi_ReadInstrData", P(&FakeRead)},
        {"Ivi_GetChannelIndex", P(&FakeChannelIndex)},
        {"Ivi_GetNthChannelString", P(&FakeNthChannel)},
        {"Ivi_GetAttributeType", P(&FakeType)},
        {"Ivi_GetAttributeFlags", P(&FakeFlags)},
        {"Ivi_GetAttributeRepCapName", P(&FakeRepCap)},
        {"Ivi_GetAttrRangeTable", P(&FakeRangeTable)},
        {"Ivi_CoerceChannelName", P(&FakeCoerce)},
    };
    const auto found = entries.find(name);
    return found == entries.end() ? nullptr : found->second;
}
