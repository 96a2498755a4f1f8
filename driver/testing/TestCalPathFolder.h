#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "TestTempFolder.h"

// A temporary folder that "MorvaneDxDir" names for the life of the object,
// whose "MvDrv4.ini" sends calibration logs, lists and files there. A
// manager made meanwhile reads it.
class TestCalPathFolder
{
public:
    TestCalPathFolder()
    {
        const char* const kept = std::getenv("MorvaneDxDir");
        m_kept = kept == nullptr ? std::optional<std::string>() : std::string(kept);
        m_folder.Write("MvDrv4.ini", "CALPATH=" + m_folder.Path() + "\n");
        setenv("MorvaneDxDir", m_folder.Path().c_str(), 1);
    }

    ~TestCalPathFolder()
    {
        if (m_kept.has_value()) {
            setenv("MorvaneDxDir", m_kept->c_str(), 1);
        } else {
            unsetenv("MorvaneDxDir");
        }
    }

    TestCalPathFolder(const TestCalPathFolder&) = delete;
    TestCalPathFolder& operator=(const TestCalPathFolder&) = delete;

    const std::string& Path() const { return m_folder.Path(); }

private:
    TestTempFolder m_folder;
    std::optional<std::string> m_kept;
};
