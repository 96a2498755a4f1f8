#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "DDrIOInterface.h"
#include "MvAttributes.h"

// The manager's log lines go to a callback that keeps nothing while the
// object lives, as a user who switched that log on would have them; with
// `withApiLines`, the call and status lines of the C functions too.
class ManagerLogOn
{
public:
    explicit ManagerLogOn(bool withApiLines = false) : m_count(withApiLines ? 3 : 2)
    {
        DDrIOInterface* const io = DDrIOInterface::Get();
        for (Switch& held : Switches()) {
            io->GetAttrLong(0, held.name, &held.before);
            io->SetAttrLong(0, held.name, 1, false);
        }
        io->SetAttrCallBackString(0, "logMvDrv4File", &Ignore, nullptr);
    }
    ~ManagerLogOn()
    {
        DDrIOInterface* const io = DDrIOInterface::Get();
        io->SetAttrCallBackString(0, "logMvDrv4File", nullptr, nullptr);
        for (const Switch& held : Switches()) {
            io->SetAttrLong(0, held.name, held.before, false);
        }
    }
    ManagerLogOn(const ManagerLogOn&) = delete;
    ManagerLogOn& operator=(const ManagerLogOn&) = delete;

private:
    struct Switch
    {
        const char* name;
        int32_t before;
    };

    static ViInt32 Ignore(const MvAttrDescStruct*, void*, ViConstString) { return 0; }

    std::span<Switch> Switches() { return {m_switches, m_count}; }

    Switch m_switches[3] = {
        {"logTRcManagerEnabled", 0}, {"logMvDrv4CallBackEnabled", 0}, {"logApiEnabled", 0}};
    size_t m_count;
};
