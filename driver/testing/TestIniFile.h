#pragma once

#include "TestTempFolder.h"
#include "UTlIniFile.h"

#include <string>

// The driver's ini file read from the lines a test gives, in a folder of
// its own where the test may put other files too.
class TestIniFile : public TestTempFolder, public UTlIniFile
{
public:
    explicit TestIniFile(const std::string& lines = {});
};
