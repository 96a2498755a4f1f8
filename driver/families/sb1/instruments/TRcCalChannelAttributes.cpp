#include "TRcCalChannelAttributes.h"

#include "TRcBoard.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcInstr.h"
#include "UTlAttrList.h"

#include <cstdint>

TRcCalChannelAttributes::TRcCalChannelAttributes(TRcInstr& instrument) : m_instrument(instrument) {}

TRcCalChannelAttributes::~TRcCalChannelAttributes()
{
    Remove();
}

void TRcCalChannelAttributes::Add()
{
    for (int32_t channel = 1; channel <= MaxUserChannels; ++channel) {
        if (m_instrument.GetChanDesc(channel) == nullptr) {
            continue;
        }
        const auto index = static_cast<size_t>(channel - 1);
        m_timeStamps[index] = std::make_unique<LongAttr>(
            this, &TRcCalChannelAttributes::GetLastCalTimeStamp, nullptr, channel, "m_lastCalTimestampFunc",
            MvAttrAccessReadOnly, MvAttrCategoryChannel, MvAttrVisibilityPublic, channel, "calTimestamp");
        m_timeStampStrings[index] = std::make_unique<StringAttr>(
            this, &TRcCalChannelAttributes::GetLastCalTimeStampString, nullptr, channel,
            "m_lastCalTimestampStringFunc", MvAttrAccessReadOnly, MvAttrCategoryChannel,
            MvAttrVisibilityPublic, channel, "calTimestampString");
        m_temperatures[index] = std::make_unique<DoubleAttr>(
            this, &TRcCalChannelAttributes::GetLastCalTemperature, nullptr, channel,
            "m_lastCalTemperatureFunc", MvAttrAccessReadOnly, MvAttrCategoryChannel, MvAttrVisibilityPublic,
            channel, "calTemperature");
        m_instrument.GetAttrList().AddAttribute(m_timeStamps[index].get());
        m_instrument.GetAttrList().AddAttribute(m_timeStampStrings[index].get());
        m_instrument.GetAttrList().AddAttribute(m_temperatures[index].get());
    }
}

void TRcCalChannelAttributes::Remove()
{
    for (size_t index = 0; index < m_timeStamps.size(); ++index) {
        for (UTlAttrA* attribute : {static_cast<UTlAttrA*>(m_timeStamps[index].get()),
                                    static_cast<UTlAttrA*>(m_timeStampStrings[index].get()),
                                    static_cast<UTlAttrA*>(m_temperatures[index].get())}) {
            if (attribute != nullptr) {
                m_instrument.GetAttrList().RemoveAttribute(attribute);
            }
        }
        m_timeStamps[index].reset();
        m_timeStampStrings[index].reset();
        m_temperatures[index].reset();
    }
}

int32_t TRcCalChannelAttributes::GetLastCalTimeStamp(int32_t channel) const
{
    const TRcChanDesc* chanDesc = m_instrument.GetChanDesc(channel);
    if (chanDesc == nullptr || chanDesc->GetBoardP() == nullptr) {
        return 0;
    }
    const int64_t stamp = chanDesc->GetBoardP()->GetLastCalTimeStamp(m_instrument.GetChanConfUser(*chanDesc));
    // The 32 bits of the calibration record: from 2038-01-19 03:14:08 UTC on
    // they read negative here, and unsigned they are still the seconds.
    return static_cast<int32_t>(static_cast<uint32_t>(stamp));
}

const char* TRcCalChannelAttributes::GetLastCalTimeStampString(int32_t channel) const
{
    const TRcChanDesc* chanDesc = m_instrument.GetChanDesc(channel);
    if (chanDesc == nullptr || chanDesc->GetBoardP() == nullptr || channel < 1 || channel > MaxUserChannels) {
        return "";
    }
    std::string& text = m_timeStampTexts[static_cast<size_t>(channel - 1)];
    text = chanDesc->GetBoardP()->GetLastCalTimeStampString(m_instrument.GetChanConfUser(*chanDesc));
    return text.c_str();
}

double TRcCalChannelAttributes::GetLastCalTemperature(int32_t channel) const
{
    const TRcChanDesc* chanDesc = m_instrument.GetChanDesc(channel);
    if (chanDesc == nullptr || chanDesc->GetBoardP() == nullptr) {
        return 0.0;
    }
    return chanDesc->GetBoardP()->GetLastCalTemperature(m_instrument.GetChanConfUser(*chanDesc));
}
