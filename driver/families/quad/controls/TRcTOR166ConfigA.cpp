#include "TRcTOR166ConfigA.h"

const std::string& TRcTOR166ConfigA::GetInfo()
{
    m_name = TRcTOR866ConfigA::GetTypeName(m_type);
    return m_name;
}
