#include "TestLogLines.h"

#include "DDrStatus.h"

namespace {

ViInt32 TestLogLinesKeep(const MvAttrDescStruct*, void* user, ViConstString value)
{
    static_cast<TestLogLines*>(user)->lines.emplace_back(value != nullptr ? value : "");
    return 0;
}

} // namespace

TestLogLines::TestLogLines() : UTlLogFile("testLog", "testLogAlias", 0, 0)
{
    SetCallBackString(TestLogLinesKeep, this);
}
