#include "IviSimulation.h"

#include "IviScopeModel.h"
#include "IviScript.h"
#include "IviSessionLock.h"
#include "IviStore.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace {

struct OpenSession
{
    uint32_t handle = 0;
    uint32_t specific = 0;
    std::string logicalName;
    IviSessionLock lock;
    std::unique_ptr<IviScopeModel> model;
    bool closed = false;
    int32_t pendingStatus = 0;
    std::string pendingText;
};

struct Registry
{
    std::mutex mutex;
    std::map<uint32_t, std::shared_ptr<OpenSession>> sessions; // by both handles
    std::map<std::string, std::shared_ptr<IviScript>> scripts;
    std::optional<std::string> storeText;
    uint32_t nextHandle = 1;
    std::function<void(const char*, uint32_t)> hook;
    // The calls running a hook now: a replaced hook may still be running in
    // another thread, with what the one who set it owns gone.
    int32_t hooksRunning = 0;
    std::condition_variable hookDone;
};

// The hooks this thread runs now (a hook may call the library itself).
thread_local int32_t t_hooksOfThisThread = 0;

// The registry serves its callers to the process's very end: a host's
// threads (the in-process server's machines live on to the program's end)
// may still call in while the process's static objects are destroyed, so it
// is made once and never destroyed.
Registry& TheRegistry()
{
    static Registry* const registry = new Registry;
    return *registry;
}

// The pending error of calls without a session, per thread.
thread_local int32_t t_pendingStatus = 0;
thread_local std::string t_pendingText;

std::shared_ptr<IviScript> ScriptLocked(Registry& registry, const std::string& logicalName)
{
    auto& script = registry.scripts[logicalName];
    if (!script) {
        script = std::make_shared<IviScript>();
    }
    return script;
}

std::shared_ptr<IviScript> ScriptOf(const std::string& logicalName)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    return ScriptLocked(registry, logicalName);
}

std::shared_ptr<OpenSession> Find(uint32_t handle)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    const auto found = registry.sessions.find(handle);
    return found == registry.sessions.end() ? nullptr : found->second;
}

// The newest open session of a logical name.
std::shared_ptr<OpenSession> Newest(const std::string& logicalName)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    std::shared_ptr<OpenSession> newest;
    for (const auto& [handle, session] : registry.sessions) {
        if (session->logicalName == logicalName && (!newest || session->handle > newest->handle)) {
            newest = session;
        }
    }
    return newest;
}

void EndHook(Registry& registry)
{
    --t_hooksOfThisThread;
    std::lock_guard<std::mutex> guard(registry.mutex);
    --registry.hooksRunning;
    registry.hookDone.notify_all();
}

void RunHook(const char* function, uint32_t session)
{
    std::function<void(const char*, uint32_t)> hook;
    Registry& registry = TheRegistry();
    {
        std::lock_guard<std::mutex> guard(registry.mutex);
        hook = registry.hook;
        if (!hook) {
            return;
        }
        ++registry.hooksRunning;
    }
    ++t_hooksOfThisThread;
    // A hook that throws (a test's allocation failure inside a call) has
    // ended too: counted as running, it would hold every later SetCallHook.
    try {
        hook(function, session);
    } catch (...) {
        EndHook(registry);
        throw;
    }
    EndHook(registry);
}

// Reads the newest session's model of a name under its lock.
template <typename Result, typename Read>
Result Inspect(const std::string& logicalName, Result fallback, Read read)
{
    const auto session = Newest(logicalName);
    if (!session) {
        return fallback;
    }
    const IviSessionLock::Hold hold(session->lock);
    return session->closed ? fallback : read(*session->model);
}

void SetThreadError(int32_t status, const std::string& text)
{
    // The text first: one that runs out of memory leaves the error before it
    // whole, not its text under the new status.
    t_pendingText = text;
    t_pendingStatus = status;
}

std::optional<std::string> StoreText(std::string* error)
{
    {
        Registry& registry = TheRegistry();
        std::lock_guard<std::mutex> guard(registry.mutex);
        if (registry.storeText) {
            return registry.storeText;
        }
    }
    const char* path = std::getenv(IviSimulation::StoreVariable);
    if (path == nullptr || *path == '\0') {
        return std::string();
    }
    // Only a regular file is a store: a folder fails at the first read, a
    // device such as /dev/zero is read without end and a pipe holds the open
    // until a writer comes. Each is a store that cannot be read, not an
    // empty store in which no name is found.
    std::error_code unknown;
    // Closed however the read ends: a text that runs out of memory as it
    // grows would keep the store open.
    struct Closing
    {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    const std::unique_ptr<std::FILE, Closing> file(
        std::filesystem::is_regular_file(path, unknown) ? std::fopen(path, "rb") : nullptr);
    std::string text;
    bool read = file != nullptr;
    if (read) {
        char block[4096];
        size_t count = 0;
        while ((count = std::fread(block, 1, sizeof block, file.get())) > 0) {
            text.append(block, count);
        }
        read = std::ferror(file.get()) == 0;
    }
    if (!read) {
        *error = std::string("cannot read the store ") + path;
        return std::nullopt;
    }
    return text;
}

} // namespace

void IviSimulation::Reset()
{
    Registry& registry = TheRegistry();
    std::map<uint32_t, std::shared_ptr<OpenSession>> sessions;
    {
        std::lock_guard<std::mutex> guard(registry.mutex);
        sessions.swap(registry.sessions);
        registry.scripts.clear();
        registry.storeText.reset();
    }
    SetCallHook(nullptr);
    // As a close does, the caller's LockSession calls go with each session:
    // a call of another thread waiting for one ends as closed.
    for (auto& [handle, session] : sessions) {
        session->lock.Acquire();
        session->closed = true;
        session->lock.ReleaseAll();
    }
}

void IviSimulation::SetStoreText(const std::string& text)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    registry.storeText = text;
}

void IviSimulation::SetFailure(const std::string& logicalName, const std::string& function, int32_t status,
                               int32_t passingCalls, int32_t count)
{
    ScriptOf(logicalName)->SetFailure(function, status, passingCalls, count);
}

void IviSimulation::ClearFailures()
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    for (auto& [name, script] : registry.scripts) {
        script->ClearFailures();
    }
}

void IviSimulation::SetAcquisitionStatuses(const std::string& logicalName, const std::vector<int32_t>& values)
{
    ScriptOf(logicalName)->SetStatuses(values);
}

void IviSimulation::QueueInstrumentError(const std::string& logicalName, int32_t code,
                                         const std::string& text)
{
    ScriptOf(logicalName)->QueueError(code, text);
}

void IviSimulation::SetRecordLength(const std::string& logicalName, int32_t points)
{
    ScriptOf(logicalName)->SetRecordLength(points);
}

void IviSimulation::SetFetchPoints(const std::string& logicalName, int32_t points)
{
    ScriptOf(logicalName)->SetFetchPoints(points);
}

void IviSimulation::SetInitialX(const std::string& logicalName, double initialX)
{
    ScriptOf(logicalName)->SetInitialX(initialX);
}

void IviSimulation::ClearInitialX(const std::string& logicalName)
{
    ScriptOf(logicalName)->SetInitialX(std::nullopt);
}

void IviSimulation::SetReply(const std::string& logicalName, const std::string& query,
                             const std::string& reply)
{
    ScriptOf(logicalName)->SetReply(query, reply);
}

void IviSimulation::SetAttributeFacts(const std::string& logicalName, uint32_t attributeId, int32_t type,
                                      int32_t flags, bool perChannel)
{
    ScriptOf(logicalName)->SetFacts(attributeId, IviScript::Facts{type, flags, perChannel});
}

void IviSimulation::SetRangeTable(const std::string& logicalName, uint32_t attributeId, int32_t tableType,
                                  const std::vector<RangeEntry>& entries)
{
    ScriptOf(logicalName)->SetTable(attributeId, IviScript::Table{tableType, entries});
}

int32_t IviSimulation::OpenSessions()
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    return static_cast<int32_t>(registry.sessions.size() / 2);
}

uint32_t IviSimulation::Session(const std::string& logicalName)
{
    const auto session = Newest(logicalName);
    return session ? session->handle : 0;
}

int32_t IviSimulation::LockDepth(const std::string& logicalName)
{
    const auto session = Newest(logicalName);
    return session ? session->lock.Depth() : 0;
}

int32_t IviSimulation::StatusPolls(const std::string& logicalName)
{
    return Inspect(logicalName, 0, [](IviScopeModel& model) { return model.StatusPolls(); });
}

int32_t IviSimulation::Acquisitions(const std::string& logicalName)
{
    return Inspect(logicalName, 0, [](IviScopeModel& model) { return model.Acquisitions(); });
}

std::vector<double> IviSimulation::LastWaveform(const std::string& logicalName, const std::string& channel)
{
    return Inspect(logicalName, std::vector<double>(),
                   [&](IviScopeModel& model) { return model.LastWaveform(channel); });
}

std::vector<std::string> IviSimulation::Transcript(const std::string& logicalName)
{
    return Inspect(logicalName, std::vector<std::string>(),
                   [](IviScopeModel& model) { return model.Transcript(); });
}

std::vector<std::string> IviSimulation::Commands(const std::string& logicalName)
{
    return Inspect(logicalName, std::vector<std::string>(),
                   [](IviScopeModel& model) { return model.Commands(); });
}

void IviSimulation::ClearTranscript(const std::string& logicalName)
{
    Inspect(logicalName, 0, [](IviScopeModel& model) {
        model.ClearTranscript();
        return 0;
    });
}

std::string IviSimulation::AttributeText(const std::string& logicalName, uint32_t attributeId,
                                         const std::string& channel)
{
    return Inspect(logicalName, std::string(),
                   [&](IviScopeModel& model) { return model.AttributeText(attributeId, channel); });
}

bool IviSimulation::FrontPanelLocked(const std::string& logicalName)
{
    return Inspect(logicalName, false, [](IviScopeModel& model) { return model.FrontPanelLocked(); });
}

std::vector<std::string> IviSimulation::Folders(const std::string& logicalName)
{
    return Inspect(logicalName, std::vector<std::string>(),
                   [](IviScopeModel& model) { return model.Disk().Folders(); });
}

std::vector<std::string> IviSimulation::Files(const std::string& logicalName)
{
    return Inspect(logicalName, std::vector<std::string>(),
                   [](IviScopeModel& model) { return model.Disk().Files(); });
}

std::vector<int32_t> IviSimulation::References(const std::string& logicalName)
{
    return Inspect(logicalName, std::vector<int32_t>(),
                   [](IviScopeModel& model) { return model.Disk().References(); });
}

void IviSimulation::SetCallHook(std::function<void(const char* function, uint32_t session)> hook)
{
    Registry& registry = TheRegistry();
    std::unique_lock<std::mutex> guard(registry.mutex);
    registry.hook = std::move(hook);
    // A hook that sets another waits for none of its own calls.
    registry.hookDone.wait(guard, [&] { return registry.hooksRunning == t_hooksOfThisThread; });
}

int32_t IviSimulation::Open(const char* logicalName, uint32_t* session)
{
    RunHook("IviScope_InitWithOptions", 0);
    if (session == nullptr || logicalName == nullptr) {
        SetThreadError(IVISIM_ERROR_NULL_POINTER, std::string());
        return IVISIM_ERROR_NULL_POINTER;
    }
    *session = 0;
    const std::string name = logicalName;
    const auto script = ScriptOf(name);
    const int32_t scripted = script->TakeFailure("IviScope_InitWithOptions");
    if (scripted < 0) {
        SetThreadError(scripted, name);
        return scripted;
    }
    std::string error;
    const auto text = StoreText(&error);
    IviStore store;
    if (!text || !store.Parse(*text, &error)) {
        SetThreadError(IVISIM_ERROR_STORE, error);
        return IVISIM_ERROR_STORE;
    }
    const IviStore::Entry* entry = store.Find(name);
    if (entry == nullptr) {
        SetThreadError(IVISIM_ERROR_UNKNOWN_LOGICAL_NAME, name);
        return IVISIM_ERROR_UNKNOWN_LOGICAL_NAME;
    }
    auto opened = std::make_shared<OpenSession>();
    opened->logicalName = name;
    opened->model = std::make_unique<IviScopeModel>(*entry, script);
    Registry& registry = TheRegistry();
    {
        std::lock_guard<std::mutex> guard(registry.mutex);
        opened->handle = registry.nextHandle++;
        opened->specific = registry.nextHandle++;
        // Under both handles or neither: a session whose second entry ran
        // out of memory was given to no caller, and would stay open.
        registry.sessions[opened->handle] = opened;
        try {
            registry.sessions[opened->specific] = opened;
        } catch (...) {
            registry.sessions.erase(opened->handle);
            throw;
        }
    }
    *session = opened->handle;
    return scripted;
}

int32_t IviSimulation::Close(uint32_t session)
{
    RunHook("IviScope_close", session);
    const auto found = Find(session);
    if (!found || found->handle != session) {
        SetThreadError(IVISIM_ERROR_INVALID_SESSION, std::string());
        return IVISIM_ERROR_INVALID_SESSION;
    }
    found->lock.Acquire();
    const bool closed = found->closed;
    found->closed = true;
    if (closed) {
        found->lock.Release();
        return IVISIM_ERROR_INVALID_SESSION;
    }
    // The closing thread's LockSession calls go with the session: no unlock
    // can name it any more, and the calls that wait for it end as closed.
    found->lock.ReleaseAll();
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    registry.sessions.erase(found->handle);
    registry.sessions.erase(found->specific);
    return IVISIM_SUCCESS;
}

int32_t IviSimulation::Lock(uint32_t session, uint16_t* callerHasLock)
{
    RunHook("IviScope_LockSession", session);
    const auto found = Find(session);
    if (!found) {
        SetThreadError(IVISIM_ERROR_INVALID_SESSION, std::string());
        return IVISIM_ERROR_INVALID_SESSION;
    }
    if (callerHasLock != nullptr && *callerHasLock != 0) {
        return IVISIM_SUCCESS;
    }
    found->lock.Lock();
    if (found->closed) {
        found->lock.Unlock();
        return IVISIM_ERROR_INVALID_SESSION;
    }
    if (callerHasLock != nullptr) {
        *callerHasLock = 1;
    }
    return IVISIM_SUCCESS;
}

int32_t IviSimulation::Unlock(uint32_t session, uint16_t* callerHasLock)
{
    RunHook("IviScope_UnlockSession", session);
    const auto found = Find(session);
    if (!found) {
        SetThreadError(IVISIM_ERROR_INVALID_SESSION, std::string());
        return IVISIM_ERROR_INVALID_SESSION;
    }
    if (callerHasLock != nullptr && *callerHasLock == 0) {
        return IVISIM_SUCCESS;
    }
    if (!found->lock.Unlock()) {
        return IVISIM_ERROR_NOT_LOCKED;
    }
    if (callerHasLock != nullptr) {
        *callerHasLock = 0;
    }
    return IVISIM_SUCCESS;
}

int32_t IviSimulation::Call(uint32_t session, const char* function,
                            const std::function<int32_t(IviScopeModel&)>& call)
{
    RunHook(function, session);
    const auto found = Find(session);
    if (!found) {
        SetThreadError(IVISIM_ERROR_INVALID_SESSION, function);
        return IVISIM_ERROR_INVALID_SESSION;
    }
    const IviSessionLock::Hold hold(found->lock);
    if (found->closed) {
        return IVISIM_ERROR_INVALID_SESSION;
    }
    int32_t status = found->model->Script().TakeFailure(function);
    if (status == 0) {
        status = call(*found->model);
    }
    // The call's name first: one that runs out of memory leaves the error
    // before it whole, not its name under the new status.
    if (status != 0) {
        found->pendingText = function;
        found->pendingStatus = status;
    }
    return status;
}

int32_t IviSimulation::SpecificSession(uint32_t session, uint32_t* specific)
{
    const auto found = Find(session);
    if (!found || found->handle != session) {
        return IVISIM_ERROR_INVALID_SESSION;
    }
    *specific = found->specific;
    return IVISIM_SUCCESS;
}

int32_t IviSimulation::TakePendingError(uint32_t session, std::string* text)
{
    // The description is written before the error is cleared: a read that
    // runs out of memory as it writes it leaves the error for the next read.
    const auto take = [text](int32_t& status, std::string& elaboration) {
        std::string description;
        if (status != 0) {
            description = Description(status);
            if (!elaboration.empty()) {
                description += " (" + elaboration + ")";
            }
        }
        const int32_t taken = status;
        text->swap(description);
        status = 0;
        elaboration.clear();
        return taken;
    };
    const auto found = session == 0 ? nullptr : Find(session);
    if (found) {
        const IviSessionLock::Hold hold(found->lock);
        return take(found->pendingStatus, found->pendingText);
    }
    return take(t_pendingStatus, t_pendingText);
}

std::string IviSimulation::Description(int32_t status)
{
    switch (status) {
    case IVISIM_SUCCESS:
        return "Success";
    case IVISIM_ERROR_INSTRUMENT:
        return "Instrument error: the scope reports an error of its own";
    case IVISIM_ERROR_NOT_SUPPORTED:
        return "Function not supported by the driver";
    case IVISIM_ERROR_NULL_POINTER:
        return "A required pointer is null";
    case IVISIM_ERROR_INVALID_SESSION:
        return "Invalid session";
    case IVISIM_ERROR_UNKNOWN_ATTRIBUTE:
        return "Attribute not supported";
    case IVISIM_ERROR_INVALID_VALUE:
        return "Invalid value for the parameter or attribute";
    case IVISIM_ERROR_TYPE_MISMATCH:
        return "The attribute has another type";
    case IVISIM_ERROR_NOT_WRITABLE:
        return "The attribute is not writable";
    case IVISIM_ERROR_UNKNOWN_CHANNEL:
        // Callers take a text with "Unknown" for a code the driver does not
        // know and drop its report: a known code never reads that way.
        return "The scope has no channel of that name";
    case IVISIM_ERROR_UNKNOWN_LOGICAL_NAME:
        return "Logical name not found in the configuration store";
    case IVISIM_ERROR_STORE:
        return "The configuration store cannot be read";
    case IVISIM_ERROR_NO_ACQUISITION:
        return "No acquisition has been made";
    case IVISIM_ERROR_CHANNEL_DISABLED:
        return "The channel was not enabled for the acquisition";
    case IVISIM_ERROR_NO_REPLY:
        return "No reply is pending: read timed out";
    case IVISIM_ERROR_NOT_LOCKED:
        return "The session is not locked by this thread";
    case IVISIM_ERROR_UNEXPECTED_RESPONSE:
        return "Unexpected response from instrument.";
    case IVISIM_WARN_SETUP_ADAPTED:
        return "Warning: the setup was adapted to the instrument";
    case IVISIM_WARN_ID_QUERY_SKIPPED:
        return "Warning: the identification query was skipped";
    default:
        break;
    }
    char text[64];
    std::snprintf(text, sizeof text, "Unknown status code 0x%08X", static_cast<unsigned>(status));
    return text;
}
