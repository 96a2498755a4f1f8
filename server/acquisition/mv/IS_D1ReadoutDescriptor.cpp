#include "IS_D1ReadoutDescriptor.h"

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
