#include "DeferredCallbacks.h"

#include "WdmKernel.h"

namespace wdm {

void DeferredCallbacks::Add(std::function<void()> callback)
{
    std::lock_guard lock(m_mutex);
    m_callbacks.push_back(std::move(callback));
}

size_t DeferredCallbacks::Pending()
{
    std::lock_guard lock(m_mutex);
    return m_callbacks.size();
}

void DeferredCallbacks::RunAll()
{
    std::deque<std::function<void()>> callbacks;
    {
        std::lock_guard lock(m_mutex);
        callbacks.swap(m_callbacks);
    }
    KIRQL oldIrql;
    KeRaiseIrql(DISPATCH_LEVEL, &oldIrql);
    for (const auto& callback : callbacks) {
        callback();
    }
    KeLowerIrql(oldIrql);
}

} // namespace wdm
