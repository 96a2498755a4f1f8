#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A fresh temporary folder, removed with everything in it.
class TestTempFolder
{
public:
    TestTempFolder();
    ~TestTempFolder();
    TestTempFolder(const TestTempFolder&) = delete;
    TestTempFolder& operator=(const TestTempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string PathOf(const std::string& name) const { return m_path + "/" + name; }
    // Writes the file (creating the folders of a relative path); returns
    // its path.
    std::string Write(const std::string& name, const std::string& text) const;
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const;

private:
    std::string m_path;
};
