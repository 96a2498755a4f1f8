#ifndef UTL_ATTR_DOUBLE_FUNCTION_CHAN_H
#define UTL_ATTR_DOUBLE_FUNCTION_CHAN_H

#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "UTlAttrDoubleA.h"

#include <cstring>

// An attribute that reads and writes its value through member functions of an owner object that take the
// channel number first. It keeps no value and ignores the lock; without a setter it cannot be written.
template <typename T> class UTlAttrDoubleFunctionChan : public UTlAttrDoubleA
{
public:
    using Getter = double (T::*)(int32_t) const;
    using Setter = DDrStatus (T::*)(int32_t, double);

    UTlAttrDoubleFunctionChan() = default;
    UTlAttrDoubleFunctionChan(T* owner, Getter getter, Setter setter, int32_t channel, const char* name,
                              MvAttrAccess access, MvAttrCategory category, MvAttrVisibility visibility,
                              int32_t number, const char* alias1 = nullptr, const char* alias2 = nullptr,
                              const char* alias3 = nullptr)
        : UTlAttrDoubleA(name, access, category, visibility, number, alias1, alias2, alias3), m_owner(owner),
          m_getter(getter), m_setter(setter), m_channel(channel)
    {}

    double Get() const override
    {
        if (m_owner == nullptr || m_getter == nullptr) {
            return 0;
        }
        return (m_owner->*m_getter)(m_channel);
    }

    DDrStatus Set(double value, const UTlAttrA::Consistency&) override
    {
        if (m_owner == nullptr || m_setter == nullptr) {
            return MORVANE_ERROR_NOT_SUPPORTED;
        }
        return (m_owner->*m_setter)(m_channel, value);
    }

    void AssignVoidPointer(void* destination) const override
    {
        if (destination != nullptr) {
            const double value = Get();
            std::memcpy(destination, &value, sizeof value);
        }
    }

private:
    T* m_owner = nullptr;
    Getter m_getter = nullptr;
    Setter m_setter = nullptr;
    int32_t m_channel = 0;
};

#endif
