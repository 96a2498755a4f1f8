#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

// The register side of a recording simulated module: every register write
// in order, scripted register reads (each read of a scripted address takes
// the next word, the last one stays) and request kinds made to fail. Safe
// to use from any thread.
class TestRegisterRecorder
{
public:
    struct Write
    {
        uint32_t address;
        uint32_t value;
        bool operator==(const Write&) const = default;
    };

    void ScriptStatus(uint32_t address, std::vector<uint32_t> words);
    // Requests of the kind (an IOCTL request number) fail with the status;
    // status 0 serves them again.
    void FailRequests(uint32_t request, int32_t status);
    // The status a request of the kind fails with, none when it is served.
    std::optional<int32_t> FailureOf(uint32_t request) const;
    // Answers a read of a scripted address; false leaves it to the module.
    bool ReadScripted(uint32_t* out, uint32_t address, uint32_t count);
    void Record(uint32_t address, uint32_t value);
    // A block written to one address, word by word.
    void RecordBlock(uint32_t address, const uint32_t* words, size_t count);
    std::vector<Write> Writes() const;
    // The values written to one address, in order.
    std::vector<uint32_t> WritesTo(uint32_t address) const;
    void ClearWrites();

private:
    mutable std::mutex m_mutex;
    std::vector<Write> m_writes;
    std::map<uint32_t, std::deque<uint32_t>> m_status;
    std::map<uint32_t, int32_t> m_failing;
};
