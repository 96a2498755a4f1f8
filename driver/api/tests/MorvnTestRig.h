#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "MvDrvGeneric.h"
#include "TestFamilies.h"
#include "TestInstr.h"

// One call of a table of bad arguments, on a handle, and what it answers.
struct MorvnCase
{
    const char* what;
    std::function<ViStatus(ViSession)> call;
    ViStatus expected;
};

// The test families with one simulated "KX823" opened through the C
// interface, and the driver log's lines caught on its callback channel with
// every category off but the API calls.
class MorvnTestRig
{
public:
    MorvnTestRig();
    ~MorvnTestRig();
    MorvnTestRig(const MorvnTestRig&) = delete;
    MorvnTestRig& operator=(const MorvnTestRig&) = delete;

    // Opens a simulated "KX823" through Morvn_InitWithOptions.
    static ViSession Open();
    TestInstr& Instr() const { return *TestFamilies::Instr(static_cast<int32_t>(m_handle)); }
    ViSession Handle() const { return m_handle; }
    // The handle as the call lines print it.
    std::string HexHandle() const;

    // The lines the log delivered since the last call, each without its
    // prefix (time, category and device: "hh:mm:ss  API: " for no device,
    // "hh:mm:ss  API 0x..: " for one), or with it.
    std::vector<std::string> TakeLines();
    std::vector<std::string> TakeRawLines();
    // Whether some line since the last TakeLines holds the text.
    bool Logged(const std::string& text) const;
    // A line as the library's printf-style log formats it, to compare with.
    [[gnu::format(printf, 1, 2)]] static std::string Format(const char* format, ...);

private:
    static ViInt32 KeepLine(const MvAttrDescStruct* descriptor, void* user, ViConstString line);
    static void SwitchLog();

    TestFamilies m_families;
    ViSession m_handle = 0;
    mutable std::mutex m_linesMutex;
    std::vector<std::string> m_lines;
};
