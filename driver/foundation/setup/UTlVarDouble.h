#pragma once

#include "UTlVar.h"

class DDrStatus;

// A real setting between a minimum and a maximum. NaN is never a legal
// value: a NaN request or limit is refused and changes nothing.
class UTlVarDouble : public UTlVar
{
public:
    UTlVarDouble(double value = 0.0, double minimum = 0.0, double maximum = 0.0);

    // A value outside the limits is brought onto the nearest one, NaN onto
    // the minimum.
    void Init(double value, double minimum, double maximum);
    DDrStatus Adapt(double wanted);
    DDrStatus SetLimits(double minimum, double maximum);

    double Get() const { return m_value; }
    double GetMinimum() const { return m_minimum; }
    double GetMaximum() const { return m_maximum; }

protected:
    double m_value = 0.0;
    double m_minimum = 0.0;
    double m_maximum = 0.0;
};
