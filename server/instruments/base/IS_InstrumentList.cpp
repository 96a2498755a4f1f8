#include "IS_InstrumentList.h"

#include "IS_InstrumentBase.h"

IS_InstrumentList::IS_InstrumentList() = default;

IS_InstrumentList::~IS_InstrumentList() = default;

void IS_InstrumentList::Append(std::unique_ptr<IS_InstrumentBase> instrument)
{
    const std::lock_guard lock(m_mutex);
    instrument->SetInstrumentId(static_cast<int32_t>(m_instruments.size()));
    m_instruments.push_back(std::move(instrument));
}

IS_InstrumentBase* IS_InstrumentList::At(int32_t id) const
{
    const std::lock_guard lock(m_mutex);
    if (id < 0 || static_cast<size_t>(id) >= m_instruments.size()) {
        return nullptr;
    }
    return m_instruments[static_cast<size_t>(id)].get();
}

int32_t IS_InstrumentList::Size() const
{
    const std::lock_guard lock(m_mutex);
    return static_cast<int32_t>(m_instruments.size());
}

std::vector<std::unique_ptr<IS_InstrumentBase>> IS_InstrumentList::TakeAll()
{
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_instruments, {});
}

void IS_InstrumentList::ForEach(const std::function<bool(IS_InstrumentBase&)>& visit) const
{
    const std::lock_guard lock(m_mutex);
    for (const auto& instrument : m_instruments) {
        if (!visit(*instrument)) {
            return;
        }
    }
}

IS_InstrumentBase* IS_FindById(const IS_InstrumentList& list, uint32_t handle)
{
    IS_InstrumentBase* found = nullptr;
    list.ForEach([&](IS_InstrumentBase& instrument) {
        if (instrument.Handle() == handle) {
            found = &instrument;
        }
        return found == nullptr;
    });
    return found;
}
