#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>

// The calls of other threads than the server's (a host's own, through the
// client proxies) that use the server's instruments: the server's thread,
// about to delete the instruments it took out of its list, waits for the
// calls that may still hold one of them. A call that comes later finds
// them no more, so it is not waited for, and a thread that keeps calling
// holds the deletion no longer than its calls under way.
class IS_InstrumentUsers
{
public:
    // One call's use, for its duration; a use of no users counts nowhere.
    class Use
    {
    public:
        explicit Use(IS_InstrumentUsers* users);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        IS_InstrumentUsers* m_users;
        uint64_t m_generation = 0;
    };

    // Returns once every use begun before it has ended. A thread that
    // itself holds a use (a host's code the call reached clears the
    // instruments) cannot wait for its own: it returns at once.
    void WaitForEarlierUses();

private:
    uint64_t Enter();
    void Leave(uint64_t generation);

    std::mutex m_mutex;
    std::condition_variable m_ended;
    uint64_t m_generation = 0;
    // The uses under way by the generation they began in.
    std::map<uint64_t, int32_t> m_uses;
};
