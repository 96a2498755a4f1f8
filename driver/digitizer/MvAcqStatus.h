#pragma once

#include <cstdint>

// Where the current acquisition of an instrument stands, as the state queries
// report it.
enum MvAcqStatus : int32_t
{
    MvAcqDone = 0,
    MvAcqStopped = 1,
    // The pre-trigger memory still fills.
    MvAcqStarted = 2,
    // Waiting for the trigger.
    MvAcqArmed = 3,
    // The post-trigger memory fills.
    MvAcqTriggered = 4,
    // Nothing acquired since initialisation or reset.
    MvAcqIdle = 5,
    MvAcqIOError = 6,
};
