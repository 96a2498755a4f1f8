#include "TestIniFile.h"

TestIniFile::TestIniFile(const std::string& lines)
    : UTlIniFile(static_cast<TestTempFolder&>(*this).Write("MvDrv4.ini", lines).c_str(), nullptr)
{}
