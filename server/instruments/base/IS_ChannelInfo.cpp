#include "IS_ChannelInfo.h"

#include "IS_RoundToDigits.h"

#include <cmath>

namespace {
constexpr int32_t AttenuationDigits = 10;
}

IS_ChannelInfo::IS_ChannelInfo(int32_t number) : m_number(number)
{
    m_name.Format("ch%d", number);
}

void IS_ChannelInfo::SetComment(const Z_String& comment)
{
    m_comment = comment.IsEmpty() ? Z_String("-") : comment;
}

void IS_ChannelInfo::SetAttenuation(double db)
{
    m_attenuationDb = db;
    m_attenuationFactor = IS_RoundToDigits(std::pow(10.0, db / 20.0), AttenuationDigits);
}
