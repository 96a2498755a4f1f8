#pragma once

#include "DDrSettlingTime.h"
#include "DDrStatus.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class HW_DeviceA;
class HW_RegisterA;
class UTlTimer;

// A named list of register operations built for one task (load the trigger
// settings, read a status) and sent to the module in as few requests as
// possible: requests of at most 299 operations, page registers written only
// when their page changes, writes to locked registers dropped. After its
// requests the list waits once, for the longest settling time its operations
// asked for.
class HW_ListExec
{
public:
    struct Command
    {
        uint32_t operation;
        uint32_t address;
        // The data word of a write, the word count of a read, the
        // microseconds of a wait.
        uint32_t value;
        HW_RegisterA* reg;
        uint32_t* result;
        std::string comment;
    };

    static constexpr size_t MaxChunk = 299;

    // The list keeps its own copy of the name: callers build names in
    // temporaries (a firmware's list names carry its prefix).
    explicit HW_ListExec(const char* name);

    // The register takes the value as its requested value first (a read
    // passes its count); a register that refuses it is still listed.
    void AddCmd(HW_RegisterA& reg, uint32_t operation, uint32_t value, uint32_t* result, const char* comment);
    void AddCmd(uint32_t address, uint32_t operation, uint32_t value, uint32_t* result, const char* comment);
    void AddPageSel(HW_RegisterA& addressRegister, uint32_t value);
    void AddSettling(const DDrSettlingTime& time);
    // Makes the settling time `delay` microseconds shorter, as when the
    // caller waited that long anyway. A settling time that wraps below zero
    // (negative as a 32-bit number) means no wait at all.
    void RemoveDelayFromSettling(int32_t delay);
    void Clear();
    // The list as Clear() and adding its operations anew would make it with
    // a new value for the last one: every listed register takes its value
    // as its requested value again. For a list rebuilt on every use with
    // only that value changing. False, and nothing done, on an empty list.
    bool RenewLastValue(uint32_t value);
    size_t Size() const { return m_commands.size(); }
    const DDrSettlingTime& GetSettling() const { return m_settling; }
    const std::vector<Command>& GetCommands() const { return m_commands; }

    DDrStatus Execute(HW_DeviceA& device);
    // The I/O timer is stopped after the requests (the caller started it);
    // the settling timer times the settling wait. Either may be null.
    DDrStatus Execute(HW_DeviceA& device, UTlTimer* ioTimer, UTlTimer* settlingTimer);

private:
    bool IsSkipped(const Command& command) const;
    // False when the reads of the chunk cannot be asked for in one request.
    bool BuildRequest(size_t first, size_t end);
    // Sends the commands [first, end) in one request and hands out its words.
    DDrStatus ExecuteChunk(HW_DeviceA& device, size_t first, size_t end);
    void Distribute(HW_DeviceA& device, size_t first, size_t end, uint32_t returnedWords, bool failed);
    void DistributeRead(HW_DeviceA& device, const Command& command, uint32_t& cursor, uint32_t returnedWords);
    void DistributeWrite(HW_DeviceA& device, const Command& command, bool failed);
    // The reads from a command on that got no word: their registers must
    // not answer an earlier read's word as the state the list was built to
    // learn.
    void ReadsFailedFrom(size_t first);

    std::string m_name;
    DDrSettlingTime m_settling;
    std::vector<Command> m_commands;
    std::vector<uint32_t> m_request;
    std::vector<uint32_t> m_results;
    std::map<int32_t, uint32_t> m_pageSelect;
    bool m_logging = false;
};

// Merges a status by keeping the larger code, read as unsigned: the rule of
// the register lists.
void HW_KeepLargerCode(DDrStatus& status, const DDrStatus& other);

// The list functions: each appends the commands of one access.
void Read(HW_ListExec& list, HW_RegisterA& reg, uint32_t* result, const char* comment = nullptr);
void Read(HW_ListExec& list, uint32_t address, uint32_t* result, const char* comment = nullptr);
void Write(HW_ListExec& list, HW_RegisterA& reg, uint32_t value, const char* comment = nullptr);
void Write(HW_ListExec& list, uint32_t address, uint32_t value, const char* comment = nullptr);
void Wait1us(HW_ListExec& list, uint32_t microseconds, const char* comment = nullptr);
void ReadConfig(HW_ListExec& list, uint32_t offset, uint32_t* result);
void WriteConfig(HW_ListExec& list, uint32_t offset, uint32_t value);
void ReadIfc(HW_ListExec& list, uint32_t address, uint32_t count, uint32_t* result);
void WriteIfc(HW_ListExec& list, uint32_t address, uint32_t value);
void ReadFixed(HW_ListExec& list, uint32_t address, uint32_t count, uint32_t* result);
void ReadInc(HW_ListExec& list, uint32_t address, uint32_t count, uint32_t* result);
// Front-end registers answer reliably on the second read, 30 us later.
void ReadFE(HW_ListExec& list, HW_RegisterA& reg, uint32_t* result, const char* comment = nullptr);
void ReadFE(HW_ListExec& list, uint32_t address, uint32_t* result);
void WriteFE(HW_ListExec& list, HW_RegisterA& reg, uint32_t value, const char* comment = nullptr);
