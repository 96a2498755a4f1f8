#pragma once

#include <cstdint>

// The enumerations the instrument server shares with its callers; values
// travel as 32-bit signed integers (decimal texts over the network).
class IS_Definitions
{
public:
    enum RunMode : int32_t
    {
        RunSingle = 1,
        RunNormal = 2,
        RunAuto = 3,
        RunRead = 4,
        RunSingleShot = 5
    };

    enum AccessMode : int32_t
    {
        AccessReadOnly = 0,
        AccessReadWrite = 1,
        AccessProtected = 2
    };

    enum StateMachine : int32_t
    {
        LiveStateMachine = 0,
        SingleShotStateMachine = 1,
        DefaultStateMachine = 2
    };

    enum StorageMode : int32_t
    {
        StoreOnTheFly = 1,
        StoreAtEnd = 2
    };

    enum Class : int32_t
    {
        UnknownClass = 0,
        D1Class = 1,
        G2Class = 2,
        T3Class = 3,
        G4Class = 4,
        IviScopeClass = 5,
        // A query for every class, never the class of an instrument.
        AllClasses = 6,
        DDGenClass = 7
    };

    enum AutoSetupMode : int32_t
    {
        AutoSetupStandard = 0
    };
};
