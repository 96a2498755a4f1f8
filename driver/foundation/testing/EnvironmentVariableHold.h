#pragma once

#include <optional>
#include <string>

#include <stdlib.h>

// Gives an environment variable a value (or unsets it, given none) while
// the object lives, and puts back at its end what the process had before,
// set or unset: a test that stops at a failed assertion leaves the variable
// to the tests after it as it found it. Set changes it again meanwhile.
class EnvironmentVariableHold
{
public:
    EnvironmentVariableHold(const char* name, const char* value) : m_name(name)
    {
        if (const char* const previous = ::getenv(name)) {
            m_kept = previous;
        }
        Set(value);
    }
    // Keeps the variable as it is until Set changes it.
    explicit EnvironmentVariableHold(const char* name) : EnvironmentVariableHold(name, ::getenv(name)) {}
    ~EnvironmentVariableHold() { Set(m_kept ? m_kept->c_str() : nullptr); }
    EnvironmentVariableHold(const EnvironmentVariableHold&) = delete;
    EnvironmentVariableHold& operator=(const EnvironmentVariableHold&) = delete;

    void Set(const char* value) const
    {
        if (value != nullptr) {
            ::setenv(m_name.c_str(), value, 1);
        } else {
            ::unsetenv(m_name.c_str());
        }
    }

private:
    std::string m_name;
    std::optional<std::string> m_kept;
};
