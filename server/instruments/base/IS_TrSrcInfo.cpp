#include "IS_TrSrcInfo.h"

IS_TrSrcInfo::IS_TrSrcInfo(int32_t number, bool level1Readable, bool level2Readable)
    : m_number(number), m_level1Readable(level1Readable), m_level2Readable(level2Readable)
{
    if (number > 0) {
        m_name.Format("TRG ch%d", number);
    } else {
        m_name.Format("ext%lld", -static_cast<long long>(number));
    }
}

void IS_TrSrcInfo::SetComment(const Z_String& comment)
{
    m_comment = comment.IsEmpty() ? Z_String("-") : comment;
}
