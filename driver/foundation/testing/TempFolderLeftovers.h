#pragma once

#include "LogTestChild.h"
#include "LogTestFolder.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <stdlib.h>

// What a run of this test executable, limited to the tests the filter
// names, leaves in a temporary folder (TMPDIR) of its own that is empty
// when the run starts: the names found there after it, sorted, behind the
// run's exit code and output when it failed. The variables named are withheld
// from the run, as a test program's environment sets some for itself and
// its children (the runtime folder of Qt's).
inline std::vector<std::string> MV_TempFolderLeftovers(const std::string& filter,
                                                       const std::vector<std::string>& withheld = {})
{
    const LogTestFolder folder;
    const std::filesystem::path temp = folder.Path() / "temp";
    std::filesystem::create_directory(temp);
    std::vector<std::pair<std::string, std::optional<std::string>>> removed;
    for (const std::string& name : withheld) {
        const char* const value = ::getenv(name.c_str());
        removed.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        ::unsetenv(name.c_str());
    }
    const int code = LogTestChild::Run(folder, "TMPDIR", temp.string(), {"--gtest_filter=" + filter}, {});
    for (const auto& [name, value] : removed) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        }
    }
    std::vector<std::string> left;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(temp)) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    if (code != 0) {
        left.insert(left.begin(), "exit code " + std::to_string(code) + ":\n" + folder.Read("stdout.txt") +
                                      folder.Read("stderr.txt"));
    }
    return left;
}
