#include "MorvnTestRig.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>

#include "MvStatusCodes.h"

MorvnTestRig::MorvnTestRig()
{
    SwitchLog();
    EXPECT_EQ(Morvn_setAttrCallBackString(0, 0, "logMvDrv4File", &MorvnTestRig::KeepLine, this), VI_SUCCESS);
    m_handle = Open();
    TakeLines();
}

MorvnTestRig::~MorvnTestRig()
{
    Morvn_setAttrCallBackString(0, 0, "logMvDrv4File", nullptr, nullptr);
    Morvn_closeAll();
}

ViSession MorvnTestRig::Open()
{
    ViSession handle = 0;
    EXPECT_EQ(Morvn_InitWithOptions("PCI::KX823", 0, 0, "simulate=1,CalSim=1,Cal=0,NoSleep=1", &handle),
              VI_SUCCESS);
    return handle;
}

std::string MorvnTestRig::HexHandle() const
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%x", m_handle);
    return hex;
}

void MorvnTestRig::SwitchLog()
{
    for (const char* name :
         {"logMvDrv4FileEnabled", "logMvDrv4StdOutEnabled", "logIOControlEnabled", "logRegistersEnabled",
          "logCalibrationEnabled", "logTOR866Enabled", "logErrorsEnabled", "logTRcInstrEnabled",
          "logTRcManagerEnabled", "logVmeEnabled", "logUserEnabled"}) {
        Morvn_setAttributeLong(0, 0, name, 0);
    }
    Morvn_setAttributeLong(0, 0, "logMvDrv4CallBackEnabled", 1);
    Morvn_setAttributeLong(0, 0, "logApiEnabled", 1);
}

ViInt32 MorvnTestRig::KeepLine(const MvAttrDescStruct*, void* user, ViConstString line)
{
    const std::string text = line != nullptr ? line : "";
    auto* const rig = static_cast<MorvnTestRig*>(user);
    const std::lock_guard lock(rig->m_linesMutex);
    rig->m_lines.push_back(text);
    return 0;
}

std::vector<std::string> MorvnTestRig::TakeLines()
{
    std::vector<std::string> lines = TakeRawLines();
    for (std::string& line : lines) {
        const size_t prefixEnd = line.find(": ");
        if (prefixEnd != std::string::npos) {
            line.erase(0, prefixEnd + 2);
        }
    }
    return lines;
}

std::vector<std::string> MorvnTestRig::TakeRawLines()
{
    std::vector<std::string> lines;
    const std::lock_guard lock(m_linesMutex);
    lines.swap(m_lines);
    return lines;
}

bool MorvnTestRig::Logged(const std::string& text) const
{
    const std::lock_guard lock(m_linesMutex);
    for (const std::string& line : m_lines) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::string MorvnTestRig::Format(const char* format, ...)
{
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    return line;
}
