#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "DDrStatus.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvG2.h"
#include "MvDrvGeneric.h"
#include "MvStatusCodes.h"

// The public header's status constants and the library's status table are
// one list seen from two sides: a caller names a code by the header's
// constant and reads its name and message through the C functions. Read
// from the header itself, every constant must be a row of the table under
// the same name and code, every message function must hand out that row,
// and the sign of the code must agree with what its name and message say.
namespace morvn_status_codes_test {

struct HeaderConstant
{
    std::string name;
    int32_t code;
};

std::vector<HeaderConstant> ReadHeaderConstants()
{
    std::ifstream header(MV_STATUS_CODES_HEADER);
    EXPECT_TRUE(header.is_open()) << MV_STATUS_CODES_HEADER;
    const std::regex definition(R"(^#define ([A-Z][A-Z0-9_]*) \(\(ViStatus\)(0x[0-9A-Fa-f]{8}|0)\)\s*$)");
    std::vector<HeaderConstant> constants;
    std::string line;
    while (std::getline(header, line)) {
        std::smatch match;
        if (std::regex_match(line, match, definition)) {
            const auto value = static_cast<uint32_t>(std::strtoul(match[2].str().c_str(), nullptr, 0));
            constants.push_back({match[1].str(), static_cast<int32_t>(value)});
        }
    }
    return constants;
}

const std::vector<HeaderConstant>& HeaderConstants()
{
    static const std::vector<HeaderConstant> constants = ReadHeaderConstants();
    return constants;
}

std::map<int32_t, DDrStatus::StatusString> TableRows()
{
    std::map<int32_t, DDrStatus::StatusString> rows;
    for (const DDrStatus::StatusString& row : DDrStatus::s_statusStrings) {
        if (row.name == nullptr) {
            break;
        }
        rows.emplace(row.code, row);
    }
    return rows;
}

std::string TableMessage(int32_t code)
{
    char text[512] = {};
    DDrStatus::GetStatus(true, code, text, sizeof text);
    return text;
}

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

TEST(MorvnStatusCodes, TheHeaderNamesEveryRowOfTheTableAndNothingElse)
{
    const std::map<int32_t, DDrStatus::StatusString> rows = TableRows();
    ASSERT_GT(HeaderConstants().size(), 300u);
    std::map<int32_t, std::string> named;
    for (const HeaderConstant& constant : HeaderConstants()) {
        SCOPED_TRACE(constant.name);
        EXPECT_TRUE(named.emplace(constant.code, constant.name).second) << "a second name for the code";
        const auto row = rows.find(constant.code);
        ASSERT_NE(row, rows.end()) << "the table has no row for the code";
        EXPECT_STREQ(row->second.name, constant.name.c_str());
    }
    for (const auto& [code, row] : rows) {
        EXPECT_EQ(named.count(code), 1u) << row.name << " has no constant in the header";
    }
}

TEST(MorvnStatusCodes, EveryMessageFunctionHandsOutTheRowOfEachConstant)
{
    const std::map<int32_t, DDrStatus::StatusString> rows = TableRows();
    for (const HeaderConstant& constant : HeaderConstants()) {
        SCOPED_TRACE(constant.name);
        const auto row = rows.find(constant.code);
        ASSERT_NE(row, rows.end());

        char name[512] = {};
        EXPECT_EQ(Morvn_getStatusString(constant.code, name, sizeof name), VI_SUCCESS);
        EXPECT_EQ(std::string(name), constant.name);
        EXPECT_EQ(Morvn_getStatusCode(constant.name.c_str()), constant.code);

        // The last file error adds the system's reason after the message,
        // so each text begins with the row's message and all four agree.
        char generic[512] = {};
        char digitizer[256] = {};
        char digitizerEx[512] = {};
        char generator[256] = {};
        EXPECT_EQ(Morvn_errorMessage(0, constant.code, generic, sizeof generic), VI_SUCCESS);
        EXPECT_EQ(MorvnD1_errorMessage(0, constant.code, digitizer), VI_SUCCESS);
        EXPECT_EQ(MorvnD1_errorMessageEx(0, constant.code, digitizerEx, sizeof digitizerEx), VI_SUCCESS);
        EXPECT_EQ(MorvnG2_errorMessage(0, constant.code, generator), VI_SUCCESS);
        EXPECT_TRUE(StartsWith(generic, row->second.message)) << generic;
        EXPECT_STREQ(digitizer, generic);
        EXPECT_STREQ(digitizerEx, generic);
        EXPECT_STREQ(generator, generic);
    }
}

TEST(MorvnStatusCodes, ErrorsAreTheCodesWithBit31AndSaySo)
{
    for (const HeaderConstant& constant : HeaderConstants()) {
        SCOPED_TRACE(constant.name);
        const bool error = constant.code < 0;
        const std::string message = TableMessage(constant.code);
        ASSERT_FALSE(message.empty());

        // Each family's names and messages begin with its kind.
        const bool errorName =
            StartsWith(constant.name, "VI_ERROR_") || StartsWith(constant.name, "MORVANE_ERROR_") ||
            StartsWith(constant.name, "MVG4_ERROR_") || StartsWith(constant.name, "UD_ERROR_");
        const bool warningName = StartsWith(constant.name, "VI_WARN_") ||
                                 StartsWith(constant.name, "MORVANE_WARN_") ||
                                 StartsWith(constant.name, "MVG4_WARN_");
        const bool successName = StartsWith(constant.name, "VI_SUCCESS");
        EXPECT_TRUE(errorName || warningName || successName ||
                    constant.name == "MVG4_UNKNOWN_PHYSICAL_IDENTIFIER");
        if (errorName) {
            EXPECT_TRUE(error);
        }
        if (warningName || successName) {
            EXPECT_FALSE(error);
        }
        const bool errorMessage = StartsWith(message, "ERROR") || StartsWith(message, "VISA Error: ") ||
                                  StartsWith(message, "uD ERROR: ");
        EXPECT_EQ(errorMessage, error) << message;
        if (warningName) {
            EXPECT_TRUE(StartsWith(message, "WARNING: ") || StartsWith(message, "WARN: ") ||
                        StartsWith(message, "VISA Warning: "))
                << message;
        }
        if (successName) {
            EXPECT_TRUE(StartsWith(message, "Operation Succeeded") || StartsWith(message, "VISA Success: "))
                << message;
        }

        const DDrStatus status(constant.code, false);
        if (constant.code == 0) {
            EXPECT_EQ(status.GetSeverity(), 0);
        } else if (error) {
            EXPECT_GE(status.GetSeverity(), 2);
        } else {
            EXPECT_EQ(status.GetSeverity(), 1);
        }
    }
}

} // namespace morvn_status_codes_test
