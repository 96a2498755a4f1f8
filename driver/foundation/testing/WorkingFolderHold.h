#pragma once

#include <filesystem>
#include <system_error>

// Runs the process in the given folder while the object lives (a folder
// that cannot be entered throws, as std::filesystem::current_path does) and
// gives the former working folder back at its end, however the test ends:
// one that stops at a failed assertion (in a folder it has removed, say)
// leaves the tests after it where it found them.
class WorkingFolderHold
{
public:
    explicit WorkingFolderHold(const std::filesystem::path& folder)
        : m_previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~WorkingFolderHold()
    {
        std::error_code ignored;
        std::filesystem::current_path(m_previous, ignored);
    }
    WorkingFolderHold(const WorkingFolderHold&) = delete;
    WorkingFolderHold& operator=(const WorkingFolderHold&) = delete;

private:
    std::filesystem::path m_previous;
};
