#pragma once

#include <cstdint>

#include "DDrIOInterface.h"
#include "MvAttributes.h"

// The manager's log lines go to a callback that keeps nothing while the
// object lives, as a user who switched that log on would have them.
class ManagerLogOn
{
public:
    ManagerLogOn()
    {
        DDrIOInterface* const io = DDrIOInterface::Get();
        for (Switch& held : m_switches) {
            io->GetAttrLong(0, held.name, &held.before);
            io->SetAttrLong(0, held.name, 1, false);
        }
        io->SetAttrCallBackString(0, "logMvDrv4File", &Ignore, nullptr);
    }
    ~ManagerLogOn()
    {
        DDrIOInterface* const io = DDrIOInterface::Get();
        io->SetAttrCallBackString(0, "logMvDrv4File", nullptr, nullptr);
        for (const Switch& held : m_switches) {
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

    Switch m_switches[2] = {{"logTRcManagerEnabled", 0}, {"logMvDrv4CallBackEnabled", 0}};
};
