#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>

// Rate tables written out in a test as text: a line "# name" opens a table,
// each following line is a row number and its eleven fields.
using TestRateFields = std::array<int32_t, 11>;
using TestRateTable = std::map<int32_t, TestRateFields>;

inline std::map<std::string, TestRateTable> ParseTestRateTables(const char* text)
{
    std::map<std::string, TestRateTable> parsed;
    std::istringstream lines(text);
    std::string line;
    TestRateTable* current = nullptr;
    while (std::getline(lines, line)) {
        if (line.empty()) {
            continue;
        }
        if (line[0] == '#') {
            current = &parsed[line.substr(2)];
            continue;
        }
        std::istringstream cells(line);
        int32_t row = 0;
        cells >> row;
        TestRateFields fields{};
        for (int32_t& field : fields) {
            cells >> field;
        }
        (*current)[row] = fields;
    }
    return parsed;
}
