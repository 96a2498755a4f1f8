#include "UTlNearestRounding.h"

#include <cfenv>

UTlNearestRounding::UTlNearestRounding() : m_mode(std::fegetround())
{
    std::fesetround(FE_TONEAREST);
}

UTlNearestRounding::~UTlNearestRounding()
{
    std::fesetround(m_mode);
}
