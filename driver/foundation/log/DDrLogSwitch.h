#pragma once

#include "UTlAttrLongA.h"

#include <atomic>
#include <cstdint>

// A channel or category switch of the driver log: a long attribute of the
// driver-wide list, private and internal, that clients write while other
// threads read it before every line. Its value is atomic, so the logging
// path reads it without a lock. A switch may count itself, while it is on,
// in a process-wide count of its category, so that a writer can pass over
// its line without reaching the log that owns the switch.
class DDrLogSwitch final : public UTlAttrLongA
{
public:
    DDrLogSwitch(const char* name, const char* alias, std::atomic<int32_t>* onCount = nullptr);
    DDrLogSwitch(const DDrLogSwitch&) = delete;
    DDrLogSwitch& operator=(const DDrLogSwitch&) = delete;
    ~DDrLogSwitch() override;

    int32_t Get() const override;
    // Refused while the attribute is locked.
    DDrStatus Set(int32_t value, const Consistency& consistency) override;
    void AssignVoidPointer(void* destination) const override;

private:
    // A switch guards no other data: the order of other memory accesses
    // around it does not matter.
    std::atomic<int32_t> m_value{0};
    std::atomic<int32_t>* m_onCount;
};
