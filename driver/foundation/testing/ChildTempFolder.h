#pragma once

#include "LogTestFolder.h"

#include <optional>
#include <string>

#include <stdlib.h>

// The temporary folder of a test's child processes (death tests), for as
// long as it lives: a child that ends with _Exit skips the removal of the
// temporary folders it made, and those then lie in this one, which goes
// with the test. A death test of the thread-safe style runs the test again
// in its child, fixture and all, so the child's folders of the fixture lie
// there too.
class ChildTempFolder
{
public:
    ChildTempFolder()
    {
        if (const char* const previous = ::getenv("TMPDIR")) {
            m_previous = previous;
        }
        if (m_folder.IsValid()) {
            ::setenv("TMPDIR", m_folder.Path().c_str(), 1);
        }
    }
    ~ChildTempFolder()
    {
        if (m_previous) {
            ::setenv("TMPDIR", m_previous->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }
    ChildTempFolder(const ChildTempFolder&) = delete;
    ChildTempFolder& operator=(const ChildTempFolder&) = delete;

    bool IsValid() const { return m_folder.IsValid(); }

private:
    // Made first, in the temporary folder the test itself has.
    LogTestFolder m_folder;
    std::optional<std::string> m_previous;
};
