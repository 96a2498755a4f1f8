#include "IS_IviLibraries.h"

#include "IS_ServerBinaryFolder.h"

#include <QDir>
#include <QLibrary>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

// The class driver's prototype takes the logical name as ViRsrc: the entry is
// called through its own type.
using InitWithOptionsFn = ViStatus (*)(ViRsrc, ViBoolean, ViBoolean, ViConstString, ViSession*);
using SessionFn = ViStatus (*)(ViSession);
using LockFn = ViStatus (*)(ViSession, ViBoolean*);
using SessionOutFn = ViStatus (*)(ViSession, ViSession*);
using GetInt32Fn = ViStatus (*)(ViSession, ViConstString, ViAttr, ViInt32*);
using GetReal64Fn = ViStatus (*)(ViSession, ViConstString, ViAttr, ViReal64*);
using GetStringFn = ViStatus (*)(ViSession, ViConstString, ViAttr, ViInt32, ViChar*);
using GetBooleanFn = ViStatus (*)(ViSession, ViConstString, ViAttr, ViBoolean*);
using SetInt32Fn = ViStatus (*)(ViSession, ViConstString, ViAttr, ViInt32);
using SetReal64Fn = ViStatus (*)(ViSession, ViConstString, ViAttr, ViReal64);
using SetStringFn = ViStatus (*)(ViSession, ViConstString, ViAttr, ViConstString);
using SetBooleanFn = ViStatus (*)(ViSession, ViConstString, ViAttr, ViBoolean);
using Int32Fn = ViStatus (*)(ViSession, ViInt32);
using BooleanFn = ViStatus (*)(ViSession, ViBoolean);
using TriggerFn = ViStatus (*)(ViSession, ViInt32, ViReal64);
using EdgeFn = ViStatus (*)(ViSession, ViConstString, ViReal64, ViInt32);
using Int32OutFn = ViStatus (*)(ViSession, ViInt32*);
using Real64OutFn = ViStatus (*)(ViSession, ViReal64*);
using ChannelNameFn = ViStatus (*)(ViSession, ViInt32, ViInt32, ViChar*);
using FetchFn = ViStatus (*)(ViSession, ViConstString, ViInt32, ViReal64*, ViInt32*, ViReal64*, ViReal64*);
using ErrorMessageFn = ViStatus (*)(ViSession, ViStatus, ViChar*);
using ErrorQueryFn = ViStatus (*)(ViSession, ViInt32*, ViChar*);
using GetErrorFn = ViStatus (*)(ViSession, ViStatus*, ViInt32, ViChar*);
using WriteFn = ViStatus (*)(ViSession, ViConstString);
using ReadFn = ViStatus (*)(ViSession, ViInt32, ViChar*, ViInt32*);
using ChannelIndexFn = ViStatus (*)(ViSession, ViConstString, ViInt32*);
using NthChannelFn = ViStatus (*)(ViSession, ViInt32, ViConstString*);
using AttrInt32Fn = ViStatus (*)(ViSession, ViAttr, ViInt32*);
using RepCapFn = ViStatus (*)(ViSession, ViAttr, ViConstString*);
using RangeTableFn = ViStatus (*)(ViSession, ViConstString, ViAttr, IviRangeTable**);
using CoerceFn = ViStatus (*)(ViSession, ViConstString, ViConstString*);

struct Entries
{
    InitWithOptionsFn initWithOptions = nullptr;
    LockFn lockSession = nullptr;
    LockFn unlockSession = nullptr;
    SessionFn close = nullptr;
    SessionOutFn specificHandle = nullptr;
    GetInt32Fn getInt32 = nullptr;
    GetReal64Fn getReal64 = nullptr;
    GetStringFn getString = nullptr;
    GetBooleanFn getBoolean = nullptr;
    SetInt32Fn setInt32 = nullptr;
    SetReal64Fn setReal64 = nullptr;
    SetStringFn setString = nullptr;
    SetBooleanFn setBoolean = nullptr;
    SessionFn abort = nullptr;
    Int32Fn triggerModifier = nullptr;
    TriggerFn trigger = nullptr;
    BooleanFn initiateContinuous = nullptr;
    Int32Fn acquisitionType = nullptr;
    EdgeFn edgeTriggerSource = nullptr;
    Int32Fn triggerCoupling = nullptr;
    Int32OutFn sampleMode = nullptr;
    Real64OutFn sampleRate = nullptr;
    Int32OutFn recordLength = nullptr;
    ChannelNameFn channelName = nullptr;
    SessionFn initiate = nullptr;
    Int32OutFn acquisitionStatus = nullptr;
    FetchFn fetch = nullptr;
    ErrorMessageFn errorMessage = nullptr;
    ErrorQueryFn errorQuery = nullptr;
    GetErrorFn getError = nullptr;

    WriteFn write = nullptr;
    ReadFn read = nullptr;
    ChannelIndexFn channelIndex = nullptr;
    NthChannelFn nthChannel = nullptr;
    AttrInt32Fn attributeType = nullptr;
    AttrInt32Fn attributeFlags = nullptr;
    RepCapFn repCapName = nullptr;
    RangeTableFn rangeTable = nullptr;
    CoerceFn coerce = nullptr;
};

// The default seam: QLibrary beside the server library, else by the plain
// name on the system path.
class DefaultOpener
{
public:
    bool Open(const QString& name)
    {
        auto library = std::make_unique<QLibrary>();
        const QString folder = IS_ServerBinaryFolder();
        if (!folder.isEmpty()) {
            library->setFileName(QDir(folder).filePath(QStringLiteral("lib%1.so").arg(name)));
            if (library->load()) {
                m_libraries[name] = std::move(library);
                return true;
            }
        }
        library->setFileName(name);
        if (!library->load()) {
            return false;
        }
        m_libraries[name] = std::move(library);
        return true;
    }
    QFunctionPointer Resolve(const QString& name, const char* entry)
    {
        const auto found = m_libraries.find(name);
        return found == m_libraries.end() ? nullptr : found->second->resolve(entry);
    }
    void Release(const QString& name)
    {
        const auto found = m_libraries.find(name);
        if (found != m_libraries.end()) {
            found->second->unload();
            m_libraries.erase(found);
        }
    }

private:
    std::map<QString, std::unique_ptr<QLibrary>> m_libraries;
};

struct State
{
    std::mutex mutex;
    bool loaded = false;
    IS_IviLibraries::Seam seam;
    DefaultOpener opener;
    Entries entries;
    ViStatus engineStatus = IS_IviLibraries::EngineNotLoaded;
    ViStatus classStatus = IS_IviLibraries::ClassDriverNotLoaded;
    QString engineName;
};

State& TheState()
{
    static State state;
    return state;
}

bool Open(State& state, const QString& name)
{
    return state.seam.open ? state.seam.open(name) : state.opener.Open(name);
}

QFunctionPointer Resolve(State& state, const QString& name, const char* entry)
{
    return state.seam.resolve ? state.seam.resolve(name, entry) : state.opener.Resolve(name, entry);
}

void Release(State& state, const QString& name)
{
    if (state.seam.release) {
        state.seam.release(name);
    } else if (!state.seam.open) {
        state.opener.Release(name);
    }
}

template <typename Function> bool Bind(State& state, const QString& name, const char* entry, Function& target)
{
    target = reinterpret_cast<Function>(Resolve(state, name, entry));
    return target != nullptr;
}

void LoadEngine(State& state)
{
    for (const QString& name : {QStringLiteral("niivi"), QStringLiteral("ivi")}) {
        if (!Open(state, name)) {
            continue;
        }
        Entries& e = state.entries;
        const bool complete = Bind(state, name, "Ivi_WriteInstrData", e.write) &
                              Bind(state, name, "Ivi_ReadInstrData", e.read) &
                              Bind(state, name, "Ivi_GetChannelIndex", e.channelIndex) &
                              Bind(state, name, "Ivi_GetNthChannelString", e.nthChannel) &
                              Bind(state, name, "Ivi_GetAttributeType", e.attributeType) &
                              Bind(state, name, "Ivi_GetAttributeFlags", e.attributeFlags) &
                              Bind(state, name, "Ivi_GetAttributeRepCapName", e.repCapName) &
                              Bind(state, name, "Ivi_GetAttrRangeTable", e.rangeTable) &
                              Bind(state, name, "Ivi_CoerceChannelName", e.coerce);
        if (complete) {
            state.engineStatus = 0;
            state.engineName = name;
        } else {
            Release(state, name);
        }
        return;
    }
}

void LoadClassDriver(State& state)
{
    const QString name = QStringLiteral("IviScope");
    if (!Open(state, name)) {
        state.classStatus = IS_IviLibraries::ClassDriverNotLoaded;
        return;
    }
    Entries& e = state.entries;
    const bool complete = Bind(state, name, "IviScope_InitWithOptions", e.initWithOptions) &
                          Bind(state, name, "IviScope_LockSession", e.lockSession) &
                          Bind(state, name, "IviScope_UnlockSession", e.unlockSession) &
                          Bind(state, name, "IviScope_close", e.close) &
                          Bind(state, name, "IviScope_GetSpecificDriverCHandle", e.specificHandle) &
                          Bind(state, name, "IviScope_GetAttributeViInt32", e.getInt32) &
                          Bind(state, name, "IviScope_GetAttributeViReal64", e.getReal64) &
                          Bind(state, name, "IviScope_GetAttributeViString", e.getString) &
                          Bind(state, name, "IviScope_GetAttributeViBoolean", e.getBoolean) &
                          Bind(state, name, "IviScope_SetAttributeViInt32", e.setInt32) &
                          Bind(state, name, "IviScope_SetAttributeViReal64", e.setReal64) &
                          Bind(state, name, "IviScope_SetAttributeViString", e.setString) &
                          Bind(state, name, "IviScope_SetAttributeViBoolean", e.setBoolean) &
                          Bind(state, name, "IviScope_Abort", e.abort) &
                          Bind(state, name, "IviScope_ConfigureTriggerModifier", e.triggerModifier) &
                          Bind(state, name, "IviScope_ConfigureTrigger", e.trigger) &
                          Bind(state, name, "IviScope_ConfigureInitiateContinuous", e.initiateContinuous) &
                          Bind(state, name, "IviScope_ConfigureAcquisitionType", e.acquisitionType) &
                          Bind(state, name, "IviScope_ConfigureEdgeTriggerSource", e.edgeTriggerSource) &
                          Bind(state, name, "IviScope_ConfigureTriggerCoupling", e.triggerCoupling) &
                          Bind(state, name, "IviScope_SampleMode", e.sampleMode) &
                          Bind(state, name, "IviScope_SampleRate", e.sampleRate) &
                          Bind(state, name, "IviScope_ActualRecordLength", e.recordLength) &
                          Bind(state, name, "IviScope_InitiateAcquisition", e.initiate) &
                          Bind(state, name, "IviScope_AcquisitionStatus", e.acquisitionStatus) &
                          Bind(state, name, "IviScope_FetchWaveform", e.fetch) &
                          Bind(state, name, "IviScope_error_message", e.errorMessage) &
                          Bind(state, name, "IviScope_error_query", e.errorQuery);
    if (!complete) {
        const Entries engine = e;
        e = Entries();
        e.write = engine.write;
        e.read = engine.read;
        e.channelIndex = engine.channelIndex;
        e.nthChannel = engine.nthChannel;
        e.attributeType = engine.attributeType;
        e.attributeFlags = engine.attributeFlags;
        e.repCapName = engine.repCapName;
        e.rangeTable = engine.rangeTable;
        e.coerce = engine.coerce;
        Release(state, name);
        state.classStatus = IS_IviLibraries::FunctionNotFound;
        return;
    }
    // Optional: a class driver without them still serves the rest.
    Bind(state, name, "IviScope_GetError", e.getError);
    Bind(state, name, "IviScope_GetChannelName", e.channelName);
    state.classStatus = 0;
}

State& Loaded()
{
    State& state = TheState();
    const std::lock_guard lock(state.mutex);
    if (!state.loaded) {
        state.entries = Entries();
        state.engineStatus = IS_IviLibraries::EngineNotLoaded;
        state.classStatus = IS_IviLibraries::ClassDriverNotLoaded;
        state.engineName.clear();
        LoadEngine(state);
        if (state.engineStatus != 0) {
            state.entries = Entries();
        }
        LoadClassDriver(state);
        // Only a load that ran to its end counts: after one that ran out of
        // memory part way the next call loads again, instead of answering
        // libraries that are there as missing for the rest of the process.
        state.loaded = true;
    }
    return state;
}

// A class-driver call: the load's status when the driver is not there,
// 0xBFFA0009 for a missing optional entry.
template <typename Function, typename... Arguments>
ViStatus ClassCall(Function Entries::*entry, Arguments... arguments)
{
    const State& state = Loaded();
    if (state.classStatus != 0) {
        return state.classStatus;
    }
    const Function function = state.entries.*entry;
    return function != nullptr ? function(arguments...) : IS_IviLibraries::FunctionNotFound;
}

template <typename Function, typename... Arguments>
ViStatus EngineCall(Function Entries::*entry, Arguments... arguments)
{
    const State& state = Loaded();
    const Function function = state.entries.*entry;
    return state.engineStatus != 0 || function == nullptr ? state.engineStatus : function(arguments...);
}

} // namespace

void IS_IviLibraries::SetSeam(Seam seam)
{
    State& state = TheState();
    const std::lock_guard lock(state.mutex);
    state.seam = std::move(seam);
    state.loaded = false;
}

void IS_IviLibraries::ResetSeam()
{
    SetSeam(Seam());
}

ViStatus IS_IviLibraries::EngineStatus()
{
    return Loaded().engineStatus;
}

ViStatus IS_IviLibraries::ClassDriverStatus()
{
    return Loaded().classStatus;
}

QString IS_IviLibraries::EngineName()
{
    return Loaded().engineName;
}

ViStatus IS_IviLibraries::InitWithOptions(ViConstString name, ViBoolean idQuery, ViBoolean reset,
                                          ViConstString options, ViSession* session)
{
    std::string resource = name != nullptr ? name : "";
    return ClassCall(&Entries::initWithOptions, name != nullptr ? resource.data() : nullptr, idQuery, reset,
                     options, session);
}

ViStatus IS_IviLibraries::LockSession(ViSession session)
{
    return ClassCall(&Entries::lockSession, session, static_cast<ViBoolean*>(nullptr));
}

ViStatus IS_IviLibraries::UnlockSession(ViSession session)
{
    return ClassCall(&Entries::unlockSession, session, static_cast<ViBoolean*>(nullptr));
}

ViStatus IS_IviLibraries::Close(ViSession session)
{
    return ClassCall(&Entries::close, session);
}

ViStatus IS_IviLibraries::GetSpecificDriverCHandle(ViSession session, ViSession* specific)
{
    return ClassCall(&Entries::specificHandle, session, specific);
}

ViStatus IS_IviLibraries::GetAttributeViInt32(ViSession session, ViConstString channel, ViAttr id,
                                              ViInt32* value)
{
    return ClassCall(&Entries::getInt32, session, channel, id, value);
}

ViStatus IS_IviLibraries::GetAttributeViReal64(ViSession session, ViConstString channel, ViAttr id,
                                               ViReal64* value)
{
    return ClassCall(&Entries::getReal64, session, channel, id, value);
}

ViStatus IS_IviLibraries::GetAttributeViString(ViSession session, ViConstString channel, ViAttr id,
                                               ViInt32 size, ViChar* value)
{
    return ClassCall(&Entries::getString, session, channel, id, size, value);
}

ViStatus IS_IviLibraries::GetAttributeViBoolean(ViSession session, ViConstString channel, ViAttr id,
                                                ViBoolean* value)
{
    return ClassCall(&Entries::getBoolean, session, channel, id, value);
}

ViStatus IS_IviLibraries::SetAttributeViInt32(ViSession session, ViConstString channel, ViAttr id,
                                              ViInt32 value)
{
    return ClassCall(&Entries::setInt32, session, channel, id, value);
}

ViStatus IS_IviLibraries::SetAttributeViReal64(ViSession session, ViConstString channel, ViAttr id,
                                               ViReal64 value)
{
    return ClassCall(&Entries::setReal64, session, channel, id, value);
}

ViStatus IS_IviLibraries::SetAttributeViString(ViSession session, ViConstString channel, ViAttr id,
                                               ViConstString value)
{
    return ClassCall(&Entries::setString, session, channel, id, value);
}

ViStatus IS_IviLibraries::SetAttributeViBoolean(ViSession session, ViConstString channel, ViAttr id,
                                                ViBoolean value)
{
    return ClassCall(&Entries::setBoolean, session, channel, id, value);
}

ViStatus IS_IviLibraries::Abort(ViSession session)
{
    return ClassCall(&Entries::abort, session);
}

ViStatus IS_IviLibraries::ConfigureTriggerModifier(ViSession session, ViInt32 modifier)
{
    return ClassCall(&Entries::triggerModifier, session, modifier);
}

ViStatus IS_IviLibraries::ConfigureTrigger(ViSession session, ViInt32 type, ViReal64 holdoff)
{
    return ClassCall(&Entries::trigger, session, type, holdoff);
}

ViStatus IS_IviLibraries::ConfigureInitiateContinuous(ViSession session, ViBoolean continuous)
{
    return ClassCall(&Entries::initiateContinuous, session, continuous);
}

ViStatus IS_IviLibraries::ConfigureAcquisitionType(ViSession session, ViInt32 type)
{
    return ClassCall(&Entries::acquisitionType, session, type);
}

ViStatus IS_IviLibraries::ConfigureEdgeTriggerSource(ViSession session, ViConstString source, ViReal64 level,
                                                     ViInt32 slope)
{
    return ClassCall(&Entries::edgeTriggerSource, session, source, level, slope);
}

ViStatus IS_IviLibraries::ConfigureTriggerCoupling(ViSession session, ViInt32 coupling)
{
    return ClassCall(&Entries::triggerCoupling, session, coupling);
}

ViStatus IS_IviLibraries::SampleMode(ViSession session, ViInt32* mode)
{
    return ClassCall(&Entries::sampleMode, session, mode);
}

ViStatus IS_IviLibraries::SampleRate(ViSession session, ViReal64* rate)
{
    return ClassCall(&Entries::sampleRate, session, rate);
}

ViStatus IS_IviLibraries::ActualRecordLength(ViSession session, ViInt32* length)
{
    return ClassCall(&Entries::recordLength, session, length);
}

ViStatus IS_IviLibraries::GetChannelName(ViSession session, ViInt32 index, ViInt32 size, ViChar* name)
{
    return ClassCall(&Entries::channelName, session, index, size, name);
}

ViStatus IS_IviLibraries::InitiateAcquisition(ViSession session)
{
    return ClassCall(&Entries::initiate, session);
}

ViStatus IS_IviLibraries::AcquisitionStatus(ViSession session, ViInt32* status)
{
    return ClassCall(&Entries::acquisitionStatus, session, status);
}

ViStatus IS_IviLibraries::FetchWaveform(ViSession session, ViConstString channel, ViInt32 size,
                                        ViReal64* waveform, ViInt32* points, ViReal64* initialX,
                                        ViReal64* increment)
{
    return ClassCall(&Entries::fetch, session, channel, size, waveform, points, initialX, increment);
}

ViStatus IS_IviLibraries::ErrorMessage(ViSession session, ViStatus status, ViChar* message)
{
    return ClassCall(&Entries::errorMessage, session, status, message);
}

ViStatus IS_IviLibraries::ErrorQuery(ViSession session, ViInt32* code, ViChar* message)
{
    return ClassCall(&Entries::errorQuery, session, code, message);
}

ViStatus IS_IviLibraries::GetError(ViSession session, ViStatus* code, ViInt32 size, ViChar* message)
{
    return ClassCall(&Entries::getError, session, code, size, message);
}

ViStatus IS_IviLibraries::WriteInstrData(ViSession specific, ViConstString command)
{
    return EngineCall(&Entries::write, specific, command);
}

ViStatus IS_IviLibraries::ReadInstrData(ViSession specific, ViInt32 maximum, ViChar* buffer, ViInt32* count)
{
    return EngineCall(&Entries::read, specific, maximum, buffer, count);
}

ViStatus IS_IviLibraries::GetChannelIndex(ViSession session, ViConstString name, ViInt32* index)
{
    return EngineCall(&Entries::channelIndex, session, name, index);
}

ViStatus IS_IviLibraries::GetNthChannelString(ViSession session, ViInt32 index, ViConstString* name)
{
    return EngineCall(&Entries::nthChannel, session, index, name);
}

ViStatus IS_IviLibraries::GetAttributeType(ViSession session, ViAttr id, ViInt32* type)
{
    return EngineCall(&Entries::attributeType, session, id, type);
}

ViStatus IS_IviLibraries::GetAttributeFlags(ViSession session, ViAttr id, ViInt32* flags)
{
    return EngineCall(&Entries::attributeFlags, session, id, flags);
}

ViStatus IS_IviLibraries::GetAttributeRepCapName(ViSession session, ViAttr id, ViConstString* name)
{
    return EngineCall(&Entries::repCapName, session, id, name);
}

ViStatus IS_IviLibraries::GetAttrRangeTable(ViSession session, ViConstString channel, ViAttr id,
                                            IviRangeTable** table)
{
    return EngineCall(&Entries::rangeTable, session, channel, id, table);
}

ViStatus IS_IviLibraries::CoerceChannelName(ViSession session, ViConstString name, ViConstString* coerced)
{
    return EngineCall(&Entries::coerce, session, name, coerced);
}
