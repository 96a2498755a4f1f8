#pragma once

#include <functional>
#include <type_traits>

// Enters a process-wide value (a hook, a clock, a random source) through its
// static setter while the object lives, and enters at its end the one that
// was in force before: a test that stops at a failed assertion leaves no
// hook of its own (nor one bound to its local objects) to the tests after
// it. A setter that answers the value it replaced gets that one back; one
// that answers nothing gets the value given as restored.
class SettingHold
{
public:
    template <typename Value, typename Given>
    SettingHold(Value (*setter)(Value), Given&& value)
        : m_restore([setter, kept = setter(std::forward<Given>(value))] { setter(kept); })
    {}
    template <typename Value, typename Given>
    SettingHold(void (*setter)(Value), Given&& value, std::type_identity_t<Value> restored)
        : m_restore([setter, restored] { setter(restored); })
    {
        setter(std::forward<Given>(value));
    }
    ~SettingHold() { m_restore(); }
    SettingHold(const SettingHold&) = delete;
    SettingHold& operator=(const SettingHold&) = delete;

private:
    std::function<void()> m_restore;
};
