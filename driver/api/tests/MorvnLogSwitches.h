#pragma once

#include <utility>
#include <vector>

#include "MvDrvGeneric.h"

// Switches of the driver log that a test sets when it begins and gives back
// when it ends.
class MorvnLogSwitches
{
public:
    struct Switch
    {
        const char* name;
        ViInt32 during;
        ViInt32 before = 0;
    };

    explicit MorvnLogSwitches(std::vector<Switch> switches) : m_switches(std::move(switches)) {}

    void Set()
    {
        for (Switch& setting : m_switches) {
            Morvn_getAttributeLong(0, 0, setting.name, &setting.before);
            Morvn_setAttributeLong(0, 0, setting.name, setting.during);
        }
    }

    void GiveBack() const
    {
        for (const Switch& setting : m_switches) {
            Morvn_setAttributeLong(0, 0, setting.name, setting.before);
        }
    }

private:
    std::vector<Switch> m_switches;
};
