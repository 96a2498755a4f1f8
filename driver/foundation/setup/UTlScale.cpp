#include "UTlScale.h"

#include "UTlFunc.h"

UTlScale::UTlScale(double first, double last, int32_t numberOfPoints)
{
    Init(first, last, numberOfPoints);
}

void UTlScale::Init(double first, double last, int32_t numberOfPoints)
{
    if (numberOfPoints >= 2) {
        m_first = first;
        m_last = last;
        // As to nearest in any rounding mode of the caller, which would move
        // the step, and every point counted from it, by units of the last
        // place.
        m_step = UTlFunc::StepsToNearest(last, first, numberOfPoints - 1);
        m_numberOfPoints = numberOfPoints;
    } else {
        m_first = last;
        m_last = last;
        m_step = last;
        m_numberOfPoints = 1;
    }
}
