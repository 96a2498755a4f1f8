#pragma once

#include "UTlVar.h"

class DDrStatus;

// A signed 32-bit setting between a minimum and a maximum, on multiples of a
// modulo.
class UTlVarLong : public UTlVar
{
public:
    UTlVarLong(int32_t value = 0, int32_t minimum = 0, int32_t maximum = 0, int32_t modulo = 1);

    // Clamps the value into the limits; does not round it to the modulo.
    void Init(int32_t value, int32_t minimum, int32_t maximum, int32_t modulo);
    DDrStatus SetLimits(int32_t minimum, int32_t maximum);
    void SetModulo(int32_t modulo);
    // Rounds toward zero to the modulo, then clamps into the limits.
    DDrStatus Adapt(int32_t wanted);

    int32_t Get() const { return m_value; }
    int32_t GetMinimum() const { return m_minimum; }
    int32_t GetMaximum() const { return m_maximum; }
    int32_t GetModulo() const { return m_modulo; }

protected:
    int32_t m_value = 0;
    int32_t m_minimum = 0;
    int32_t m_maximum = 0;
    int32_t m_modulo = 1;
};
