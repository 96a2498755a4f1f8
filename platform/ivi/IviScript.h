#pragma once

#include "IviSimulation.h"

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// What a test scripted for one logical name, and the errors its scope
// queued: shared by every session of the name, guarded by its own mutex.
class IviScript
{
public:
    struct Facts
    {
        int32_t type = 0;
        int32_t flags = 0;
        bool perChannel = false;
    };
    struct Table
    {
        int32_t type = 0;
        std::vector<IviSimulation::RangeEntry> entries;
    };

    void SetFailure(const std::string& function, int32_t status, int32_t passingCalls, int32_t count);
    void ClearFailures();
    // The scripted status of this call of a function, or 0.
    int32_t TakeFailure(const std::string& function);

    void SetStatuses(const std::vector<int32_t>& values);
    // The value of poll number n after an initiation (from 0), if scripted.
    std::optional<int32_t> Status(int32_t poll) const;

    void QueueError(int32_t code, const std::string& text);
    bool PopError(int32_t* code, std::string* text);

    void SetRecordLength(int32_t points);
    std::optional<int32_t> RecordLength() const;
    void SetFetchPoints(int32_t points);
    std::optional<int32_t> FetchPoints() const;
    void SetInitialX(std::optional<double> initialX);
    std::optional<double> InitialX() const;
    void SetReply(const std::string& query, const std::string& reply);
    std::optional<std::string> Reply(const std::string& query) const;

    void SetFacts(uint32_t attributeId, const Facts& facts);
    std::optional<Facts> FactsOf(uint32_t attributeId) const;
    void SetTable(uint32_t attributeId, const Table& table);
    std::optional<Table> TableOf(uint32_t attributeId) const;
    // Raised by every change of facts or tables.
    int32_t FactsVersion() const;

private:
    struct Failure
    {
        std::string function;
        int32_t status = 0;
        int32_t passing = 0;
        int32_t count = -1;
    };

    mutable std::mutex m_mutex;
    std::vector<Failure> m_failures;
    std::vector<int32_t> m_statuses;
    std::deque<std::pair<int32_t, std::string>> m_errors;
    std::optional<int32_t> m_recordLength;
    std::optional<int32_t> m_fetchPoints;
    std::optional<double> m_initialX;
    std::map<std::string, std::string> m_replies;
    std::map<uint32_t, Facts> m_facts;
    std::map<uint32_t, Table> m_tables;
    int32_t m_factsVersion = 0;
};
