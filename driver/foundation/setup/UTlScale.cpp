#include "UTlScale.h"

UTlScale::UTlScale(double first, double last, int32_t numberOfPoints)
{
    Init(first, last, numberOfPoints);
}

void UTlScale::Init(double first, double last, int32_t numberOfPoints)
{
    if (numberOfPoints >= 2) {
        m_first = first;
        m_last = last;
        m_step = (last - first) / (numberOfPoints - 1);
        m_numberOfPoints = numberOfPoints;
    } else {
        m_first = last;
        m_last = last;
        m_step = last;
        m_numberOfPoints = 1;
    }
}
