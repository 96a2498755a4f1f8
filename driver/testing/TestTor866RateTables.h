#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "TRcTor866Row.h"
#include "TestRateTables.h"

// The settings tables of the sync-bus-2 boards as their documentation
// lists them: the KX858 tables by controllers per signal (internal clock,
// external clock through the VCO, the start-stop clock), which the
// SamplerVex front end shares, its external clock without the VCO, and the
// KV3966 tables by converters per channel. Fields: row, VCO code,
// divide-by-four, output mode, power-of-two, decimal and five sparsers,
// input mode, slave mode, controllers per converter, delay case, reverse
// order.
inline constexpr const char* TestTor866Documented = R"(
# internal 1
95 -1 1 0 0 0 1 2 -1 1 0 0
96 1 1 0 1 0 1 0 -1 1 0 0
97 1 1 0 1 0 1 2 -1 1 0 0
98 1 1 0 0 0 1 0 -1 1 0 0
99 1 1 0 2 0 0 0 -1 1 0 0
100 1 1 0 0 0 1 2 -1 1 0 0
101 1 1 0 1 0 0 0 -1 1 0 0
102 -1 1 0 0 0 0 2 -1 1 0 0
103 1 1 0 0 0 0 0 -1 1 0 0
104 -1 1 0 0 0 0 2 -1 1 0 0
105 1 1 0 0 0 0 2 -1 1 0 0
106 -1 0 0 0 0 0 2 -1 1 0 0
107 1 0 0 0 0 0 2 -1 1 0 0
108 -1 0 0 0 0 0 -1 -1 1 0 0
109 -1 0 0 0 0 0 -1 -1 1 0 0
110 -1 0 0 0 0 0 -1 -1 1 0 0
111 -1 0 0 0 0 0 -1 -1 1 0 0
112 -1 0 0 0 0 0 -1 -1 1 0 0
# internal 2
95 -1 1 0 1 0 1 0 1 2 0 0
96 1 1 0 3 0 1 2 2 2 0 0
97 -1 1 0 1 0 1 2 1 2 0 0
98 1 1 0 2 0 1 2 2 2 0 0
99 1 1 0 4 0 0 2 2 2 0 0
100 1 1 0 1 0 1 2 2 2 0 0
101 1 1 0 3 0 0 2 2 2 0 0
102 -1 1 0 0 0 0 0 1 2 0 0
103 1 1 0 2 0 0 2 2 2 0 0
104 -1 1 0 0 0 0 0 1 2 0 0
105 1 1 0 1 0 0 2 2 2 0 0
106 -1 0 0 0 0 0 0 1 2 1 0
107 1 1 1 0 0 0 2 -1 1 1 0
108 -1 0 1 0 0 0 2 -1 1 1 0
109 1 0 0 0 0 0 2 -1 1 2 0
110 -1 0 0 0 0 0 -1 -1 1 0 0
111 -1 0 0 0 0 0 -1 -1 1 0 0
112 -1 0 0 0 0 0 -1 -1 1 0 0
# internal 4
95 1 1 0 2 0 1 2 2 4 0 0
96 1 1 0 4 0 1 2 2 4 0 0
97 -1 0 0 0 0 0 -1 -1 4 0 0
98 1 1 0 3 0 1 2 2 4 0 0
99 1 1 0 4 0 0 0 0 4 0 0
100 1 1 0 2 0 1 2 2 4 0 0
101 1 1 0 4 0 0 2 2 4 0 0
102 -1 1 0 1 0 0 2 2 4 0 0
103 1 1 0 3 0 0 2 2 4 0 0
104 -1 1 0 0 0 0 2 2 4 0 0
105 1 1 0 2 0 0 2 2 4 0 0
106 -1 1 2 0 0 0 2 2 2 1 0
107 1 1 2 1 0 0 2 2 2 1 1
108 -1 0 3 0 0 0 2 -1 1 0 0
109 1 1 3 0 0 0 2 -1 1 2 0
110 -1 0 3 0 0 0 2 -1 1 0 0
111 1 0 0 0 0 0 2 -1 1 3 0
112 -1 0 0 0 0 0 -1 -1 1 0 0
# external
0 3 0 0 0 0 0 2 -1 1 0 0
1 3 0 0 0 0 0 0 -1 1 0 0
2 3 0 0 1 0 0 0 -1 1 0 0
3 3 0 0 2 0 0 0 -1 1 0 0
4 3 0 0 1 0 1 0 -1 1 0 0
# vco 1
0 3 0 0 0 0 0 2 -1 1 0 0
1 3 1 0 0 0 0 2 -1 1 0 0
2 3 1 0 0 0 0 0 -1 1 0 0
3 3 1 0 1 0 0 0 -1 1 0 0
4 3 1 0 0 0 1 0 -1 1 0 0
# vco 2
0 3 0 1 0 0 0 2 -1 1 2 0
1 3 1 1 0 0 0 2 -1 1 1 0
2 3 1 0 1 0 0 2 2 2 0 0
3 3 1 0 2 0 0 2 2 2 0 0
4 3 1 0 1 0 1 2 2 2 0 0
# vco 4
0 3 0 3 0 0 0 2 -1 1 3 0
1 3 1 3 0 0 0 2 -1 1 2 0
2 3 1 2 1 0 0 2 2 2 1 1
3 3 1 0 2 0 0 2 2 4 0 0
4 3 1 0 1 0 1 2 2 4 0 0
# kv3966 internal 1
95 -1 1 4 0 0 1 2 -1 1 0 0
96 1 1 4 1 1 0 2 -1 1 0 0
97 -1 1 4 0 0 1 2 -1 1 0 0
98 1 1 4 0 1 0 2 -1 1 0 0
99 1 1 4 3 0 0 2 -1 1 0 0
100 1 1 4 0 0 1 2 -1 1 0 0
101 1 1 4 2 0 0 2 -1 1 0 0
102 -1 0 4 0 0 0 2 -1 1 0 0
103 1 1 4 1 0 0 2 -1 1 0 0
104 -1 0 4 0 0 0 2 -1 1 0 0
105 1 1 4 0 0 0 2 -1 1 0 0
106 -1 0 4 0 0 0 2 -1 1 0 0
107 -1 0 4 0 0 0 -1 -1 1 0 0
108 -1 0 4 0 0 0 -1 -1 1 0 0
109 -1 0 4 0 0 0 -1 -1 1 0 0
110 -1 0 4 0 0 0 -1 -1 1 0 0
111 -1 0 4 0 0 0 -1 -1 1 0 0
112 -1 0 4 0 0 0 -1 -1 1 0 0
# kv3966 internal 2
95 -1 1 4 1 0 1 2 -1 1 1 0
96 1 1 4 2 1 0 2 -1 1 1 0
97 -1 1 4 1 0 1 2 -1 1 1 0
98 1 1 4 1 1 0 2 -1 1 1 0
99 1 1 4 2 0 0 2 -1 1 1 0
100 1 1 4 1 0 1 2 -1 1 1 0
101 1 1 4 3 0 0 2 -1 1 1 0
102 -1 1 4 1 0 0 2 -1 1 1 0
103 1 1 4 2 0 0 2 -1 1 1 0
104 -1 0 4 1 0 0 2 -1 1 1 0
105 1 1 4 1 0 0 2 -1 1 1 0
106 -1 0 4 1 0 0 2 -1 1 0 0
107 1 1 4 0 0 0 2 -1 1 2 0
108 -1 0 4 1 0 0 2 -1 1 0 0
109 -1 0 4 0 0 0 -1 -1 1 0 0
110 -1 0 4 0 0 0 -1 -1 1 0 0
111 -1 0 4 0 0 0 -1 -1 1 0 0
112 -1 0 4 0 0 0 -1 -1 1 0 0
# kv3966 external
0 3 1 4 0 0 0 2 -1 1 2 0
1 3 1 4 1 0 0 2 -1 1 2 0
2 3 1 4 2 0 0 2 -1 1 2 0
3 3 1 4 3 0 0 2 -1 1 2 0
4 3 1 4 2 0 1 2 -1 1 2 0
# start stop
0 3 0 0 0 0 0 2 -1 1 0 0
)";

inline const std::map<std::string, TestRateTable>& TestTor866Tables()
{
    static const std::map<std::string, TestRateTable> tables = ParseTestRateTables(TestTor866Documented);
    return tables;
}

inline TestRateFields TestTor866Expected(const std::string& table, int32_t row)
{
    const TestRateTable& rows = TestTor866Tables().at(table);
    const auto found = rows.find(row);
    return found == rows.end() ? TestRateFields{-1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0} : found->second;
}

inline TestRateFields TestTor866FieldsOf(const TRcTor866Row& row)
{
    return {row.vcoFrequency, row.vcoDivider,  row.fenOutputMode,  row.sparserBin,
            row.sparserDec,   row.sparserFive, row.torInputMode,   row.torSlaveMode,
            row.torsPerAdc,   row.delayCase,   row.invertDataOrder};
}
