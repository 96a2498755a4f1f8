#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <stdlib.h>

// A fresh temporary folder for the files of one log test, removed after it,
// with readers that take a log file apart line by line.
class LogTestFolder
{
public:
    LogTestFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "MvLogTest.XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
        }
    }
    ~LogTestFolder()
    {
        if (!m_path.empty()) {
            std::filesystem::remove_all(m_path);
        }
    }
    LogTestFolder(const LogTestFolder&) = delete;
    LogTestFolder& operator=(const LogTestFolder&) = delete;

    bool IsValid() const { return !m_path.empty(); }
    const std::filesystem::path& Path() const { return m_path; }
    std::string PathOf(const std::string& name) const { return (m_path / name).string(); }
    bool Exists(const std::string& name) const { return std::filesystem::exists(m_path / name); }

    std::string Read(const std::string& name) const
    {
        std::ifstream stream(PathOf(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    }

    void Write(const std::string& name, const std::string& content) const
    {
        std::ofstream(PathOf(name), std::ios::binary) << content;
    }

    // The lines of a file; every line must end with a line feed.
    std::vector<std::string> Lines(const std::string& name) const { return SplitLines(Read(name)); }

    static std::vector<std::string> SplitLines(const std::string& content)
    {
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t end = content.find('\n'); end != std::string::npos; end = content.find('\n', start)) {
            lines.push_back(content.substr(start, end - start));
            start = end + 1;
        }
        EXPECT_EQ(start, content.size()) << "last line without line feed";
        return lines;
    }

    // The lines with their leading "HH:MM:SS  " checked and removed.
    // (Compiled once in LogTestFolder.cpp: the regular expression templates
    // would cost every test file that includes this header seconds.)
    static std::vector<std::string> WithoutTime(const std::vector<std::string>& lines);

    static std::string WithoutTime(const std::string& line) { return WithoutTime(std::vector{line}).front(); }

private:
    static constexpr size_t TimeLength = 10;

    std::filesystem::path m_path;
};
