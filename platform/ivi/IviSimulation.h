#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#if defined(__GNUC__)
#define IVI_SIMULATION_EXPORT __attribute__((visibility("default")))
#else
#define IVI_SIMULATION_EXPORT
#endif

class IviScopeModel;

// The stand-in's sessions and its test face. A session opens one logical
// name of the store: the file named by the environment variable
// "MV_IVI_STORE", or the text a test sets. The store holds one section per
// logical name:
//
//   # a comment
//   [Scope__0101]
//   manufacturer = Vornell Technologies      (the identity texts)
//   model = VS104
//   supportedModels = VS104, VS204
//   serial = B0101                           ("*IDN?" third field; optional)
//   firmware = 1.2                           (optional)
//   resource = TCPIP0::192.168.5.17::INSTR
//   simulate = 1
//   channels = CH1, CH2, CH3, CH4            (names; "EXT" and the like may
//                                             stand among them)
//   commands = scpi                          ("scpi": the SCPI set of the
//                                             Tektronix scopes; "idn", the
//                                             default: "*IDN?" only)
//
// Keys and section names are taken as written; blanks around "=" and ","
// are dropped. Scripts and facts are kept by logical name and apply to every
// session of that name, opened before or after. Every operation is
// thread-safe. Values use the stand-in's plain types: statuses and
// attribute identifiers are those of IviEngine.h and IviScopeDriver.h.
class IVI_SIMULATION_EXPORT IviSimulation
{
public:
    static constexpr const char* StoreVariable = "MV_IVI_STORE";

    // Forgets the store text, every script and fact and closes every session.
    static void Reset();
    // Replaces the file named by the environment with this text.
    static void SetStoreText(const std::string& text);

    // Status scripts. The calls of a function ("IviScope_FetchWaveform",
    // "Ivi_ReadInstrData", "IviScope_InitWithOptions" ...) on a logical name
    // return the status after passingCalls calls went through, for count
    // calls (-1: until cleared). A failing call changes nothing.
    static void SetFailure(const std::string& logicalName, const std::string& function, int32_t status,
                           int32_t passingCalls = 0, int32_t count = -1);
    static void ClearFailures();
    // The values that successive acquisition status polls give after an
    // initiation; the last one repeats. Without a script a poll gives 1
    // (complete) after an initiation and 0 before any.
    static void SetAcquisitionStatuses(const std::string& logicalName, const std::vector<int32_t>& values);
    // An error of the scope's own, for IviScope_error_query.
    static void QueueInstrumentError(const std::string& logicalName, int32_t code, const std::string& text);

    // Scripted values (a negative length or count clears its script).
    static void SetRecordLength(const std::string& logicalName, int32_t points);
    static void SetFetchPoints(const std::string& logicalName, int32_t points);
    static void SetInitialX(const std::string& logicalName, double initialX);
    static void ClearInitialX(const std::string& logicalName);
    // The reply to a query text, in place of the scope's own ("\n" is added).
    static void SetReply(const std::string& logicalName, const std::string& query, const std::string& reply);

    // Attribute facts: overrides of an attribute's type, flags and
    // per-channel fact, and of its range table (an empty entry list: no
    // table). Entries are {minimum or value, maximum, coerced value or step,
    // command text}.
    struct RangeEntry
    {
        double value = 0.0;
        double maximum = 0.0;
        double coerced = 0.0;
        std::string command;
        int32_t commandValue = 0;
    };
    static void SetAttributeFacts(const std::string& logicalName, uint32_t attributeId, int32_t type,
                                  int32_t flags, bool perChannel);
    static void SetRangeTable(const std::string& logicalName, uint32_t attributeId, int32_t tableType,
                              const std::vector<RangeEntry>& entries);

    // Reading the scopes (the newest open session of a logical name; false
    // or empty results when none is open).
    static int32_t OpenSessions();
    static uint32_t Session(const std::string& logicalName);
    // Nested LockSession calls not yet given back on the newest session.
    static int32_t LockDepth(const std::string& logicalName);
    static int32_t StatusPolls(const std::string& logicalName);
    static int32_t Acquisitions(const std::string& logicalName);
    static std::vector<double> LastWaveform(const std::string& logicalName, const std::string& channel);
    // Every call that acts on the scope, as "function argument ...", and the
    // raw commands alone: the newest TranscriptEntries of each.
    static constexpr size_t TranscriptEntries = 4096;
    static std::vector<std::string> Transcript(const std::string& logicalName);
    static std::vector<std::string> Commands(const std::string& logicalName);
    static void ClearTranscript(const std::string& logicalName);
    // An attribute's value as text ("" for a channel that is not per channel).
    static std::string AttributeText(const std::string& logicalName, uint32_t attributeId,
                                     const std::string& channel = std::string());
    static bool FrontPanelLocked(const std::string& logicalName);
    // The scope's disk: folders, saved waveform files, references by number.
    static std::vector<std::string> Folders(const std::string& logicalName);
    static std::vector<std::string> Files(const std::string& logicalName);
    static std::vector<int32_t> References(const std::string& logicalName);

    // Runs before each call, outside every lock, with the function's name
    // and the session: lets a test hold a call. Returns once no other thread
    // runs the hook it replaced.
    static void SetCallHook(std::function<void(const char* function, uint32_t session)> hook);

    // The library calls' side.
    static int32_t Open(const char* logicalName, uint32_t* session);
    static int32_t Close(uint32_t session);
    static int32_t Lock(uint32_t session, uint16_t* callerHasLock);
    static int32_t Unlock(uint32_t session, uint16_t* callerHasLock);
    // Runs a call on the scope of a session (class or specific) under the
    // session's lock: the scripted status when one is due, 0xBFFA0041 for an
    // unknown session, else the call's own status. A failing status becomes
    // the session's pending error.
    static int32_t Call(uint32_t session, const char* function,
                        const std::function<int32_t(IviScopeModel&)>& call);
    static int32_t SpecificSession(uint32_t session, uint32_t* specific);
    // The session's pending error (0: the calling thread's error of calls
    // without a session) as code and text, cleared by the read.
    static int32_t TakePendingError(uint32_t session, std::string* text);
    static std::string Description(int32_t status);
};
