#include "TestRegisterRecorder.h"

void TestRegisterRecorder::ScriptStatus(uint32_t address, std::vector<uint32_t> words)
{
    const std::lock_guard lock(m_mutex);
    m_status[address] = std::deque<uint32_t>(words.begin(), words.end());
}

void TestRegisterRecorder::FailRequests(uint32_t request, int32_t status)
{
    const std::lock_guard lock(m_mutex);
    if (status == 0) {
        m_failing.erase(request);
        return;
    }
    m_failing[request] = status;
}

std::optional<int32_t> TestRegisterRecorder::FailureOf(uint32_t request) const
{
    const std::lock_guard lock(m_mutex);
    if (const auto failing = m_failing.find(request); failing != m_failing.end()) {
        return failing->second;
    }
    return std::nullopt;
}

bool TestRegisterRecorder::ReadScripted(uint32_t* out, uint32_t address, uint32_t count)
{
    const std::lock_guard lock(m_mutex);
    const auto scripted = m_status.find(address);
    if (scripted == m_status.end() || scripted->second.empty()) {
        return false;
    }
    std::deque<uint32_t>& words = scripted->second;
    for (uint32_t k = 0; k < count; ++k) {
        out[k] = words.front();
        if (words.size() > 1) {
            words.pop_front();
        }
    }
    return true;
}

void TestRegisterRecorder::Record(uint32_t address, uint32_t value)
{
    const std::lock_guard lock(m_mutex);
    m_writes.push_back({address, value});
}

void TestRegisterRecorder::RecordBlock(uint32_t address, const uint32_t* words, size_t count)
{
    const std::lock_guard lock(m_mutex);
    m_writes.reserve(m_writes.size() + count);
    for (size_t k = 0; k < count; ++k) {
        m_writes.push_back({address, words[k]});
    }
}

std::vector<TestRegisterRecorder::Write> TestRegisterRecorder::Writes() const
{
    const std::lock_guard lock(m_mutex);
    return m_writes;
}

std::vector<uint32_t> TestRegisterRecorder::WritesTo(uint32_t address) const
{
    const std::lock_guard lock(m_mutex);
    std::vector<uint32_t> values;
    for (const Write& write : m_writes) {
        if (write.address == address) {
            values.push_back(write.value);
        }
    }
    return values;
}

void TestRegisterRecorder::ClearWrites()
{
    const std::lock_guard lock(m_mutex);
    m_writes.clear();
}
