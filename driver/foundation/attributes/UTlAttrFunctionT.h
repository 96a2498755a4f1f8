#pragma once

#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "UTlAttrA.h"
#include "UTlFunc.h"

#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

// Where a setter of a function-backed attribute takes the stored argument: channel setters want the channel
// before the value, setters with a selector argument want it after.
enum class UTlAttrFunctionSetterOrder
{
    ValueFirst,
    ArgumentFirst
};

// The body of every function-backed attribute over the typed base Base: it reads and writes the value through
// member functions of an owner object of class T, handing them the stored Argument (none or one, passed as
// the type given). It keeps no value and ignores the lock; without a setter it cannot be written.
template <typename Base, typename T, UTlAttrFunctionSetterOrder Order, typename... Argument>
class UTlAttrFunctionT : public Base
{
public:
    using Value = decltype(std::declval<const Base&>().Get());
    using Getter = Value (T::*)(Argument...) const;
    using Setter =
        std::conditional_t<Order == UTlAttrFunctionSetterOrder::ArgumentFirst,
                           DDrStatus (T::*)(Argument..., Value), DDrStatus (T::*)(Value, Argument...)>;

    // Callers hand a text attribute's AssignVoidPointer a buffer of this many bytes.
    static constexpr uint32_t AssignBufferSize = 254;

    UTlAttrFunctionT() = default;
    UTlAttrFunctionT(T* owner, Getter getter, Setter setter, Argument... argument, const char* name,
                     MvAttrAccess access, MvAttrCategory category, MvAttrVisibility visibility,
                     int32_t number, const char* alias1 = nullptr, const char* alias2 = nullptr,
                     const char* alias3 = nullptr)
        : Base(name, access, category, visibility, number, alias1, alias2, alias3), m_owner(owner),
          m_getter(getter), m_setter(setter), m_argument(argument...)
    {}

    Value Get() const override
    {
        if (m_owner == nullptr || m_getter == nullptr) {
            return EmptyValue();
        }
        return std::apply([this](const auto&... argument) { return (m_owner->*m_getter)(argument...); },
                          m_argument);
    }

    DDrStatus Set(Value value, const UTlAttrA::Consistency&) override
    {
        if (m_owner == nullptr || m_setter == nullptr) {
            return MORVANE_ERROR_NOT_SUPPORTED;
        }
        return std::apply(
            [this, value](const auto&... argument) {
                if constexpr (Order == UTlAttrFunctionSetterOrder::ArgumentFirst) {
                    return (m_owner->*m_setter)(argument..., value);
                } else {
                    return (m_owner->*m_setter)(value, argument...);
                }
            },
            m_argument);
    }

    void AssignVoidPointer(void* destination) const override
    {
        if (destination == nullptr) {
            return;
        }
        const Value value = Get();
        if constexpr (IsText) {
            // A longer text is cut to the buffer; the cut is not an error here.
            UTlFunc::ClipStringIntoChar(static_cast<char*>(destination), AssignBufferSize,
                                        value != nullptr ? value : "");
        } else {
            std::memcpy(destination, &value, sizeof value);
        }
    }

private:
    static constexpr bool IsText = std::is_same_v<Value, const char*>;

    static Value EmptyValue()
    {
        if constexpr (IsText) {
            return "";
        } else {
            return Value{};
        }
    }

    T* m_owner = nullptr;
    Getter m_getter = nullptr;
    Setter m_setter = nullptr;
    std::tuple<std::remove_cvref_t<Argument>...> m_argument{};
};
