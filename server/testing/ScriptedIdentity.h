#pragma once

#include "IS_IdentityBase.h"

#include <cstdint>

// An identity whose record a test writes itself.
class ScriptedIdentity : public IS_IdentityBase
{
public:
    struct Record
    {
        uint32_t handle = 0;
        int32_t serialNumber = -1;
        const char* model = "";
        int32_t instrumentClass = 1;
        int32_t modules = 1;
        int32_t channels = 0;
        int32_t positionInCrate = -1;
        bool module = false;
    };

    explicit ScriptedIdentity(const Record& record);
};
