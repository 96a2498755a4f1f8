#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The stand-in's store of logical names (its format: IviSimulation.h).
class IviStore
{
public:
    struct Entry
    {
        std::string logicalName;
        std::string manufacturer;
        std::string model;
        std::string supportedModels;
        std::string serial;
        std::string firmware = "1.0";
        std::string resource;
        bool simulate = true;
        std::vector<std::string> channels;
        bool scpi = false;
    };

    // The text without the blanks and line ends around it.
    static std::string Trim(const std::string& text);

    // Reads a whole store; false with the line's number and a reason in the
    // error text when a line is malformed.
    bool Parse(const std::string& text, std::string* error);
    // The entry of a logical name (compared exactly), or null.
    const Entry* Find(const std::string& logicalName) const;

private:
    std::vector<Entry> m_entries;
};
