#pragma once

#include "UTlLogFile.h"

#include <string>
#include <vector>

// A log that keeps every line handed to it, for a test to read.
class TestLogLines : public UTlLogFile
{
public:
    TestLogLines();

    std::vector<std::string> lines;
};
