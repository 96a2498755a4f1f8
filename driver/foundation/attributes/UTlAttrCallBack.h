#pragma once

#include "MvAttributes.h"
#include "MvStatusCodes.h"

#include <cxxabi.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

// The user callbacks of one attribute: pairs of a function F and the user
// data given with it, newest first. Callbacks are client code: whatever one
// returns or throws, the others are still called, and nothing escapes, but
// for the end of the caller's thread inside one (pthread_exit, a
// cancellation): that unwinding must go on to the thread's start, and kept
// here it would abort the whole process.
template <typename F, typename T> class UTlAttrCallBack
{
public:
    virtual ~UTlAttrCallBack() = default;

    void Add(F function, void* user)
    {
        const std::lock_guard lock(m_mutex);
        m_callBacks.insert(m_callBacks.begin(), {function, user});
    }
    void Clear()
    {
        const std::lock_guard lock(m_mutex);
        m_callBacks.clear();
        m_clears.fetch_add(1, std::memory_order_relaxed);
    }
    bool IsEmpty() const
    {
        const std::lock_guard lock(m_mutex);
        return m_callBacks.empty();
    }

    // Returns 0, MORVANE_ERROR_ATTR_CALLBACK_STATUS when a callback returned
    // non-zero, or MORVANE_ERROR_ATTR_CALLBACK_EXCEPTION when one threw.
    int32_t Call(const MvAttrDescStruct* descriptor, T value) const
    {
        // A callback may register or remove callbacks: walk a copy. One
        // that removes them may free the user data it gave with them, so
        // once the list was emptied no entry of the copy is called again.
        std::vector<Entry> callBacks;
        uint64_t clears = 0;
        {
            const std::lock_guard lock(m_mutex);
            callBacks = m_callBacks;
            clears = m_clears.load(std::memory_order_relaxed);
        }
        int32_t result = VI_SUCCESS;
        for (const Entry& entry : callBacks) {
            if (m_clears.load(std::memory_order_relaxed) != clears) {
                break;
            }
            try {
                if (entry.first(descriptor, entry.second, value) != 0 &&
                    result != MORVANE_ERROR_ATTR_CALLBACK_EXCEPTION) {
                    result = MORVANE_ERROR_ATTR_CALLBACK_STATUS;
                }
            } catch (const abi::__forced_unwind&) {
                throw;
            } catch (...) {
                result = MORVANE_ERROR_ATTR_CALLBACK_EXCEPTION;
            }
        }
        return result;
    }

private:
    using Entry = std::pair<F, void*>;
    // The driver-wide list's attributes take registrations from clients on
    // any thread without a lock of their own; the callbacks themselves are
    // called outside it, so that they may register or remove callbacks.
    mutable std::mutex m_mutex;
    std::vector<Entry> m_callBacks;
    // Counts the emptyings, so that a pass under way sees one made by its
    // own callbacks.
    std::atomic<uint64_t> m_clears{0};
};
