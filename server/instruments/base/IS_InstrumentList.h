#pragma once

#include <mutex>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class IS_InstrumentBase;

// The server's instruments in registration order; an instrument's id is
// its position. Appending (the detection, a simulated instrument added
// while the server runs) and looking up may happen on different threads:
// a mutex guards the list. Instruments leave it only all together.
class IS_InstrumentList
{
public:
    IS_InstrumentList();
    ~IS_InstrumentList();
    IS_InstrumentList(const IS_InstrumentList&) = delete;
    IS_InstrumentList& operator=(const IS_InstrumentList&) = delete;

    // Gives the instrument its position as id and keeps it.
    void Append(std::unique_ptr<IS_InstrumentBase> instrument);
    // Null for an id outside the list.
    IS_InstrumentBase* At(int32_t id) const;
    int32_t Size() const;
    // Empties the list and hands the instruments out, in list order.
    std::vector<std::unique_ptr<IS_InstrumentBase>> TakeAll();
    // Visits the instruments in list order; the visit ends when it gives
    // false. The visitor must not change the list.
    void ForEach(const std::function<bool(IS_InstrumentBase&)>& visit) const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<IS_InstrumentBase>> m_instruments;
};

// The first instrument of the list whose driver handle is the one given.
IS_InstrumentBase* IS_FindById(const IS_InstrumentList& list, uint32_t handle);
