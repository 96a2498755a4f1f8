#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace wdm {

// Callbacks that a DMA adapter holds back, as a real adapter does while the
// map registers a transfer needs are taken, until a test lets them run.
class DeferredCallbacks
{
public:
    void Add(std::function<void()> callback);
    size_t Pending();
    // Runs the callbacks held so far, in the order they came, at
    // DISPATCH_LEVEL on the calling thread.
    void RunAll();

private:
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_callbacks;
};

} // namespace wdm
