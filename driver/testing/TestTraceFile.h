#pragma once

#include <optional>
#include <string>

#include "TestTempFolder.h"

// Simulated digitizer inputs fed from a trace file of five codes (10, -20,
// 30, 40, -50 at a full scale of 256), turned on by the "MvDrv4.ini" of a
// temporary folder that "MorvaneDxDir" names for the life of the object. A
// manager made meanwhile reads the setting; the inputs go back to their
// own signal afterwards. Further lines of the ini file may be given, and
// other codes, one a line, in place of the five.
class TestTraceFile
{
public:
    static constexpr signed char Codes[] = {10, -20, 30, 40, -50};

    explicit TestTraceFile(const std::string& moreSettings = "",
                           const std::string& codeLines = "10\n-20\n30\n40\n-50\n");
    ~TestTraceFile();
    TestTraceFile(const TestTraceFile&) = delete;
    TestTraceFile& operator=(const TestTraceFile&) = delete;

private:
    TestTempFolder m_folder;
    std::optional<std::string> m_kept;
};
