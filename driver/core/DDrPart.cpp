#include "DDrPart.h"

#include "DDrPartList.h"

DDrPart::DDrPart(DDrPartList& list, const char* name, int32_t value1, int32_t value2, int32_t value3,
                 int32_t value4, int32_t value5)
    : m_name(name != nullptr ? name : ""), m_values{value1, value2, value3, value4, value5}
{
    list.push_back(this);
}

// The board clears its list; each part is deleted by the object that made it.
DDrPart::~DDrPart() = default;
