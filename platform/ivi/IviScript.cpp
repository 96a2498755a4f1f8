#include "IviScript.h"

#include <algorithm>

void IviScript::SetFailure(const std::string& function, int32_t status, int32_t passingCalls, int32_t count)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    std::erase_if(m_failures, [&](const Failure& failure) { return failure.function == function; });
    if (count != 0) {
        m_failures.push_back(Failure{function, status, std::max(passingCalls, 0), count});
    }
}

void IviScript::ClearFailures()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_failures.clear();
}

int32_t IviScript::TakeFailure(const std::string& function)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    for (auto it = m_failures.begin(); it != m_failures.end(); ++it) {
        if (it->function != function) {
            continue;
        }
        if (it->passing > 0) {
            --it->passing;
            return 0;
        }
        const int32_t status = it->status;
        if (it->count > 0 && --it->count == 0) {
            m_failures.erase(it);
        }
        return status;
    }
    return 0;
}

void IviScript::SetStatuses(const std::vector<int32_t>& values)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_statuses = values;
}

std::optional<int32_t> IviScript::Status(int32_t poll) const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_statuses.empty()) {
        return std::nullopt;
    }
    const auto index = std::min(static_cast<size_t>(std::max(poll, 0)), m_statuses.size() - 1);
    return m_statuses[index];
}

void IviScript::QueueError(int32_t code, const std::string& text)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // A scope's queue is short: the oldest errors go first, once the newest
    // is in, so that an error that runs out of memory leaves them all.
    m_errors.emplace_back(code, text);
    if (m_errors.size() > 32) {
        m_errors.pop_front();
    }
}

bool IviScript::PopError(int32_t* code, std::string* text)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_errors.empty()) {
        return false;
    }
    *code = m_errors.front().first;
    *text = m_errors.front().second;
    m_errors.pop_front();
    return true;
}

void IviScript::SetRecordLength(int32_t points)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_recordLength = points < 0 ? std::nullopt : std::optional<int32_t>(points);
}

std::optional<int32_t> IviScript::RecordLength() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_recordLength;
}

void IviScript::SetFetchPoints(int32_t points)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_fetchPoints = points < 0 ? std::nullopt : std::optional<int32_t>(points);
}

std::optional<int32_t> IviScript::FetchPoints() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_fetchPoints;
}

void IviScript::SetInitialX(std::optional<double> initialX)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_initialX = initialX;
}

std::optional<double> IviScript::InitialX() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_initialX;
}

void IviScript::SetReply(const std::string& query, const std::string& reply)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_replies[query] = reply;
}

std::optional<std::string> IviScript::Reply(const std::string& query) const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    const auto found = m_replies.find(query);
    if (found == m_replies.end()) {
        return std::nullopt;
    }
    return found->second;
}

void IviScript::SetFacts(uint32_t attributeId, const Facts& facts)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_facts[attributeId] = facts;
    ++m_factsVersion;
}

std::optional<IviScript::Facts> IviScript::FactsOf(uint32_t attributeId) const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    const auto found = m_facts.find(attributeId);
    if (found == m_facts.end()) {
        return std::nullopt;
    }
    return found->second;
}

void IviScript::SetTable(uint32_t attributeId, const Table& table)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_tables[attributeId] = table;
    ++m_factsVersion;
}

std::optional<IviScript::Table> IviScript::TableOf(uint32_t attributeId) const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    const auto found = m_tables.find(attributeId);
    if (found == m_tables.end()) {
        return std::nullopt;
    }
    return found->second;
}

int32_t IviScript::FactsVersion() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_factsVersion;
}
