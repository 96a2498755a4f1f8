#pragma once

#include <array>
#include <cstdint>

#include "DDrModelId.h"
#include "MvDevType.h"
#include "MvIface.h"
#include "MvModelOption.h"

// One row of the model table with its option slots resolved into copies of
// the option entries; an empty slot holds the entry of identifier 0.
struct DDrModel
{
    static constexpr int NbrOptionSlots = 16;

    const char* name;
    DDrModelId modelId;
    int32_t family;
    int32_t selfTestClass;
    MvIface iface;
    int32_t altVendor;
    MvDevType devType;
    uint32_t windowSize;
    int32_t descKind;
    std::array<MvModelOption, NbrOptionSlots> options;

    bool isCpldNbrInEeprom() const { return iface == MvIfaceStandardLoad; }
};
