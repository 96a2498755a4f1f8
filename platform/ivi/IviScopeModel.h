#pragma once

#include "IviEngine.h"
#include "IviScopeDisk.h"
#include "IviScript.h"
#include "IviSimulation.h"
#include "IviStore.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

// One simulated scope behind a session: its attributes (values, facts and
// range tables), its acquisition, its commands and its disk. The session's
// lock serialises every use.
class IVI_SIMULATION_EXPORT IviScopeModel
{
public:
    IviScopeModel(const IviStore::Entry& entry, std::shared_ptr<IviScript> script);
    ~IviScopeModel();
    IviScopeModel(const IviScopeModel&) = delete;
    IviScopeModel& operator=(const IviScopeModel&) = delete;

    struct Attribute;

    const std::string& LogicalName() const;
    IviScript& Script() const;

    // Channels: names from 1; a name given in any case is coerced to the
    // scope's own.
    int32_t ChannelCount() const;
    ViStatus ChannelIndex(ViConstString name, ViInt32* index) const;
    ViStatus ChannelName(ViInt32 index, ViConstString* name) const;
    ViStatus CoerceChannel(ViConstString name, ViConstString* coerced) const;

    // Attributes.
    ViStatus Facts(ViAttr id, ViInt32* type, ViInt32* flags, bool* perChannel) const;
    ViStatus RepCapName(ViAttr id, ViConstString* name) const;
    ViStatus RangeTable(ViConstString channel, ViAttr id, IviRangeTablePtr* table);
    ViStatus GetNumber(ViConstString channel, ViAttr id, ViInt32 type, ViReal64* value) const;
    ViStatus GetText(ViConstString channel, ViAttr id, std::string* value) const;
    ViStatus SetNumber(ViConstString channel, ViAttr id, ViInt32 type, ViReal64 value);
    ViStatus SetText(ViConstString channel, ViAttr id, ViConstString value);
    std::string AttributeText(ViAttr id, const std::string& channel) const;

    // Configuration calls.
    ViStatus Abort();
    ViStatus ConfigureTriggerModifier(ViInt32 modifier);
    ViStatus ConfigureTrigger(ViInt32 type, ViReal64 holdoff);
    ViStatus ConfigureInitiateContinuous(ViBoolean continuous);
    ViStatus ConfigureAcquisitionType(ViInt32 type);
    ViStatus ConfigureEdgeTriggerSource(ViConstString source, ViReal64 level, ViInt32 slope);
    ViStatus ConfigureTriggerCoupling(ViInt32 coupling);
    ViStatus SampleMode(ViInt32* mode) const;
    ViStatus SampleRate(ViReal64* rate) const;
    ViStatus RecordLength(ViInt32* points) const;

    // Acquisition.
    ViStatus Initiate();
    ViStatus Status(ViInt32* status);
    ViStatus Fetch(ViConstString channel, ViInt32 size, ViReal64* waveform, ViInt32* points,
                   ViReal64* initialX, ViReal64* increment) const;
    int32_t StatusPolls() const;
    int32_t Acquisitions() const;
    std::vector<double> LastWaveform(const std::string& channel) const;

    // Raw commands and replies.
    ViStatus Write(ViConstString command);
    ViStatus Read(ViInt32 size, ViChar* buffer, ViInt32* count);
    ViStatus ErrorQuery(ViInt32* code, std::string* text);
    bool FrontPanelLocked() const;
    const IviScopeDisk& Disk() const;

    // The transcript of calls that act on the scope (the newest
    // IviSimulation::TranscriptEntries).
    void Note(const std::string& entry);
    std::vector<std::string> Transcript() const;
    std::vector<std::string> Commands() const;
    void ClearTranscript();

private:
    struct Value
    {
        double number = 0.0;
        std::string text;
    };
    struct BuiltTable;

    const Attribute* Find(ViAttr id) const;
    IviScript::Facts FactsFor(const Attribute& attribute) const;
    // The value slot of an attribute for a channel (0 when not per channel).
    ViStatus Slot(ViConstString channel, ViAttr id, IviScript::Facts* facts, int32_t* index) const;
    // Slot, then the type a call wants and, for a write, the flags.
    ViStatus Typed(ViConstString channel, ViAttr id, ViInt32 type, bool write, int32_t* index) const;
    Value ValueAt(ViAttr id, int32_t index) const;
    // The range table in force: a test's, else the scope's.
    IviScript::Table TableSpec(ViAttr id) const;
    ViStatus Check(ViAttr id, double* value) const;
    double Number(ViAttr id, int32_t channel = 0) const;
    void Store(ViAttr id, int32_t channel, double number);
    int32_t ChannelOf(ViConstString name) const;
    ViStatus Command(const std::string& command);
    ViStatus Fail(int32_t code, const std::string& text);
    void Reply(const std::string& text);
    static void Keep(std::deque<std::string>& entries, const std::string& entry);

    IviStore::Entry m_entry;
    std::shared_ptr<IviScript> m_script;
    std::map<std::pair<ViAttr, int32_t>, Value> m_values;
    std::map<ViAttr, std::unique_ptr<BuiltTable>> m_tables;
    std::vector<std::unique_ptr<BuiltTable>> m_retiredTables;
    std::map<int32_t, std::vector<double>> m_waveforms;
    // The time axis of the last acquisition's records.
    double m_initialX = 0.0;
    double m_increment = 0.0;
    bool m_initiated = false;
    int32_t m_pollsSinceInitiate = 0;
    int32_t m_statusPolls = 0;
    int32_t m_acquisitions = 0;
    int32_t m_sampleMode = 0;
    int32_t m_triggerModifier = 1;
    double m_holdoff = 0.0;
    bool m_continuous = false;
    bool m_frontPanelLocked = false;
    bool m_running = false;
    std::string m_fileFormat = "INTERN";
    std::string m_pending;
    IviScopeDisk m_disk;
    // The newest entries only: a session a live run keeps open notes a call
    // at every shot.
    std::deque<std::string> m_transcript;
    std::deque<std::string> m_commands;
};
