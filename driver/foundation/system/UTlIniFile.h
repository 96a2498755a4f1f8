#pragma once

#include <cstdint>
#include <map>
#include <string>

class UTlFile;

// The read-only table of the driver's ini file: one "NAME=value" setting per
// line, names upper-cased, environment references expanded in values. Read
// once at construction and shared by reference.
class UTlIniFile
{
public:
    UTlIniFile(const char* fileName, const char* folderVariable);
    virtual ~UTlIniFile() = default;

    // Keys are looked up exactly: the upper-case name followed by "=".
    const std::string& GetValue(const char* key) const;
    bool GetValueAsLong(const char* key, int32_t& value) const;
    bool GetValueAsDouble(const char* key, double& value) const;
    std::string GetInfo() const;

    static const std::string emptyResult;

private:
    bool Open(UTlFile& file, const char* fileName, const char* folderVariable);
    void ReadLines(UTlFile& file);
    void ParseLine(std::string line);
    static std::string ExpandEnvironment(std::string value);

    std::map<std::string, std::string> m_table;
    std::string m_description;
};
