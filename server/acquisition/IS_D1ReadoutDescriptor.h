#pragma once

#include "MvReadTypes.h"

#include <array>
#include <cstdint>

class IS_ChannelInfo;
class IS_IdentityBase;

// One channel's read-out record of a digitizer machine: the channel header
// (the segments, the channel's factors and offsets, the clock, the texts)
// and the read request of the channel. The time-to-digital and scope
// machines use the header alone.
struct IS_D1ReadoutDescriptor
{
    static constexpr size_t TextSize = 64;
    static constexpr size_t AcquisitionRecordSize = 64;
    using Text = std::array<char, TextSize>;
    using AcquisitionRecord = std::array<uint8_t, AcquisitionRecordSize>;

    int32_t nbrSegments = 0;
    double scaleOffset = 0.0;
    double attenuationFactor = 0.0;
    double scaleFactor = 0.0;
    double scale2ndFactor = 0.0;
    double timeOffset = 0.0;
    double time2ndOffset = 0.0;
    double time3rdOffset = 0.0;
    double samplingFrequency = 0.0;
    double triggerDelay = 0.0;
    Text unit = {};
    Text model = {};
    Text name = {};
    Text channelName = {};
    Text runMode = {};
    MvReadParameters readParameters = {};

    // The header's segments and factors as the data array copies them into
    // a block's descriptor: little-endian, the segments at 0, then the
    // scale offset, attenuation, both scale factors and the three time
    // offsets from byte 8 on.
    AcquisitionRecord ToAcquisitionRecord() const;
    // The channel's factors and offsets and the texts of the header from the
    // channel record, the instrument's identity and the run mode.
    void FillFromChannel(const IS_ChannelInfo& info, const IS_IdentityBase& identity, const char* runMode);
    // The text when it has 1 to 63 characters, else the error text.
    static void SetText(Text& field, const char* text, const char* errorText);
};
