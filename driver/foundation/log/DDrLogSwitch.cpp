#include "DDrLogSwitch.h"

#include "DDrStatus.h"
#include "MvStatusCodes.h"

#include <cstring>

DDrLogSwitch::DDrLogSwitch(const char* name, const char* alias, std::atomic<int32_t>* onCount)
    : UTlAttrLongA(name, MvAttrAccessReadWrite, MvAttrCategoryInternal, MvAttrVisibilityPrivate, 0, alias),
      m_onCount(onCount)
{}

DDrLogSwitch::~DDrLogSwitch()
{
    if (m_onCount != nullptr && m_value.load(std::memory_order_relaxed) == 1) {
        m_onCount->fetch_sub(1, std::memory_order_relaxed);
    }
}

int32_t DDrLogSwitch::Get() const
{
    return m_value.load(std::memory_order_relaxed);
}

DDrStatus DDrLogSwitch::Set(int32_t value, const Consistency&)
{
    if (IsLocked()) {
        return MORVANE_ERROR_ATTR_IS_LOCKED;
    }
    const int32_t before = m_value.exchange(value, std::memory_order_relaxed);
    if (m_onCount != nullptr && (before == 1) != (value == 1)) {
        m_onCount->fetch_add(value == 1 ? 1 : -1, std::memory_order_relaxed);
    }
    return DDrStatus();
}

void DDrLogSwitch::AssignVoidPointer(void* destination) const
{
    if (destination != nullptr) {
        const int32_t value = Get();
        std::memcpy(destination, &value, sizeof value);
    }
}
