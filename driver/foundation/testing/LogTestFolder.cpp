#include "LogTestFolder.h"

#include <regex>

std::vector<std::string> LogTestFolder::WithoutTime(const std::vector<std::string>& lines)
{
    static const std::regex time("^[0-2][0-9]:[0-5][0-9]:[0-6][0-9]  ");
    std::vector<std::string> rest;
    for (const std::string& line : lines) {
        EXPECT_TRUE(std::regex_search(line, time)) << line;
        rest.push_back(line.size() >= TimeLength ? line.substr(TimeLength) : line);
    }
    return rest;
}
