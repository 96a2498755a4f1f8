#pragma once

#include <cstdint>

class HW_ListExec;
class HW_RegisterA;

// How the board parts code a register: given a list they queue the write in
// it; given none they only set the register's requested value, which a
// later load of a named list writes.
class TRcRegisterCoding
{
public:
    static void Write(HW_ListExec* list, HW_RegisterA* reg, uint32_t value);
    // A code of 0 to last from a real: truncated toward zero, limited, 0
    // for a value that is not a number.
    static int32_t TruncClip(double value, int32_t last);
};
