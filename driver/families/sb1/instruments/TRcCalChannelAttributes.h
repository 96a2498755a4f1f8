#pragma once

#include "UTlAttrDoubleFunctionChan.h"
#include "UTlAttrLongFunctionChan.h"
#include "UTlAttrStringFunctionChan.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class TRcInstr;

// Per user channel of a digitizer instrument, the time stamp, its text and
// the temperature of the channel's last calibration as read-only
// attributes of the instrument, each asked of the channel's board for its
// user configuration. Channels 1 to 160 have a slot.
class TRcCalChannelAttributes
{
public:
    static constexpr int32_t MaxUserChannels = 160;

    explicit TRcCalChannelAttributes(TRcInstr& instrument);
    TRcCalChannelAttributes(const TRcCalChannelAttributes&) = delete;
    TRcCalChannelAttributes& operator=(const TRcCalChannelAttributes&) = delete;
    ~TRcCalChannelAttributes();

    // For every user channel the instrument has.
    void Add();
    void Remove();

    // Nothing (0, an empty text) for a channel the instrument does not have.
    int32_t GetLastCalTimeStamp(int32_t channel) const;
    const char* GetLastCalTimeStampString(int32_t channel) const;
    double GetLastCalTemperature(int32_t channel) const;

private:
    using LongAttr = UTlAttrLongFunctionChan<TRcCalChannelAttributes>;
    using StringAttr = UTlAttrStringFunctionChan<TRcCalChannelAttributes>;
    using DoubleAttr = UTlAttrDoubleFunctionChan<TRcCalChannelAttributes>;

    TRcInstr& m_instrument;
    std::array<std::unique_ptr<LongAttr>, MaxUserChannels> m_timeStamps;
    std::array<std::unique_ptr<StringAttr>, MaxUserChannels> m_timeStampStrings;
    std::array<std::unique_ptr<DoubleAttr>, MaxUserChannels> m_temperatures;
    // The texts the string attributes hand out, kept until the next read.
    mutable std::array<std::string, MaxUserChannels> m_timeStampTexts;
};
