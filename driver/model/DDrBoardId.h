#pragma once

#include <cstdint>

// The index of a module within its instrument (0 for the first module), and
// whether it has been given one.
class DDrBoardId
{
public:
    DDrBoardId() = default;
    explicit DDrBoardId(uint32_t value) : m_value(value), m_set(true) {}

    uint32_t GetValue() const { return m_value; }
    bool IsSet() const { return m_set; }

private:
    uint32_t m_value = 0;
    bool m_set = false;
};
