#pragma once

#include <cstdint>

// The third-generation generators QNT9066, ZNT8966 and XNT9966: enters their
// descriptor class for descriptor kind 9, their simulated module for
// family code 9, their timebase control as the GLT timebase's generator
// maker, their board for board type -9 and their calibration sequence as
// the calibrator's generator sequence. Called by the shared library's load and by the test
// programs that need the family.
class GEnFamily
{
public:
    static constexpr int32_t DescKindGEn = 9;

    static void Register();
};
