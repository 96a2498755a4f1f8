#pragma once

#include <cstdint>

class UTlIniFile;

// The pair of handle and version item that flips the lock of the register
// access by address: the default of the public header, or the two settings
// of the ini file when both are given and the item is no version item.
class MvDrvSafetyKey
{
public:
    static bool Matches(const UTlIniFile& iniFile, uint32_t handle, int32_t item);
};
