#include "TRcPart.h"

TRcPart::TRcPart(DDrPartList& list, const std::string& name, int32_t value1, int32_t value2, int32_t value3,
                 int32_t value4, int32_t value5, Id id)
    : DDrPart(list, name.c_str(), value1, value2, value3, value4, value5), m_id(id)
{}
