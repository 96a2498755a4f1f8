#include "IS_D1ReadoutDescriptor.h"

#include "IS_ChannelInfo.h"
#include "IS_IdentityBase.h"

#include "MVP_LittleEndian.h"

#include <cstring>

IS_D1ReadoutDescriptor::AcquisitionRecord IS_D1ReadoutDescriptor::ToAcquisitionRecord() const
{
    AcquisitionRecord record = {};
    MVP_LittleEndian::PutInt32(record.data(), nbrSegments);
    const double reals[] = {scaleOffset, attenuationFactor, scaleFactor,  scale2ndFactor,
                            timeOffset,  time2ndOffset,     time3rdOffset};
    for (size_t k = 0; k < std::size(reals); ++k) {
        MVP_LittleEndian::PutDouble(record.data() + 8 + 8 * k, reals[k]);
    }
    return record;
}

void IS_D1ReadoutDescriptor::SetText(Text& field, const char* text, const char* errorText)
{
    const size_t length = text == nullptr ? 0 : strnlen(text, TextSize);
    const char* const source = length >= 1 && length < TextSize ? text : errorText;
    field = {};
    std::memcpy(field.data(), source, std::min(strlen(source), TextSize - 1));
}

void IS_D1ReadoutDescriptor::FillFromChannel(const IS_ChannelInfo& info, const IS_IdentityBase& identity,
                                             const char* runModeText)
{
    scaleOffset = info.ScaleOffset();
    attenuationFactor = info.AttenuationFactor();
    scaleFactor = info.ScaleFactor();
    scale2ndFactor = info.Scale2ndFactor();
    timeOffset = info.TimeOffset();
    time2ndOffset = info.Time2ndOffset();
    time3rdOffset = info.Time3rdOffset();
    SetText(unit, info.Unit().Data(), "Unit error");
    SetText(model, identity.Model().Data(), "Model error");
    SetText(name, identity.Name().Data(), "Name error");
    SetText(channelName, info.Name().Data(), "Channel name error");
    SetText(runMode, runModeText, "Run mode error");
}
