#include "MvG4Frame.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "MvStatusCodes.h"
#include "TRcChanDesc.h"

namespace {

struct AttributeRow
{
    uint32_t identifier;
    const char* name;
};

// The IVI identifiers, ascending; the names the generator's attributes
// answer to. Names that no list defines answer "not found".
constexpr std::array<AttributeRow, 76> AttributeTable = {{
    {1050002, "RangeCheck"},
    {1050003, "QueryInstrumentStatus"},
    {1050004, "Cache"},
    {1050005, "Simulate"},
    {1050006, "RecordCoercions"},
    {1050007, "DriverSetup"},
    {1050021, "InterchangeCheck"},
    {1050203, "GenChannelCount"},
    {1050301, "ClassDriverPrefix"},
    {1050302, "SpecificDriverPrefix"},
    {1050303, "SpecificDriverLocator"},
    {1050304, "IOResourceLocator"},
    {1050305, "LogicalName"},
    {1050327, "SupportedInstrumentModels"},
    {1050401, "GroupCapabilities"},
    {1050510, "InstrumentFirmwareRevision"},
    {1050511, "InstrumentManufacturer"},
    {1050512, "InstrumentModel"},
    {1050513, "SpecificDriverVendor"},
    {1050514, "SpecificDriverDescription"},
    {1050515, "SpecificDriverClassSpecMajorVersion"},
    {1050516, "SpecificDriverClassSpecMinorVersion"},
    {1050517, "ClassDriverVendor"},
    {1050518, "ClassDriverDescription"},
    {1050519, "ClassDriverClassSpecMajorVersion"},
    {1050520, "ClassDriverClassSpecMinorVersion"},
    {1050551, "SpecificDriverRevision"},
    {1050552, "ClassDriverRevision"},
    {1250001, "OutputMode"},
    {1250002, "RefClockSource"},
    {1250003, "chOutputEnabled"},
    {1250004, "chOutputImpedance"},
    {1250005, "chOperationMode"},
    {1250097, "ExtClockThreshold"},
    {1250098, "ExtClockFrequency"},
    {1250099, "chInterpolated"},
    {1250101, "chFuncWaveform"},
    {1250102, "chFuncAmplitude"},
    {1250103, "chFuncDCOffset"},
    {1250104, "chFuncFrequency"},
    {1250105, "chFuncStartPhase"},
    {1250106, "chFuncDutyCycleHigh"},
    {1250201, "chArbWaveformHandle"},
    {1250202, "chArbGain"},
    {1250203, "chArbOffset"},
    {1250204, "ArbSampleRate"},
    {1250205, "MaxNumWaveforms"},
    {1250206, "WaveformQuantum"},
    {1250207, "MinWaveformSize"},
    {1250208, "MaxWaveformSize"},
    {1250209, "ArbFrequency"},
    {1250211, "ArbSequenceHandle"},
    {1250212, "MaxNumSequences"},
    {1250213, "MinSequenceLength"},
    {1250214, "MaxSequenceLength"},
    {1250215, "MaxLoopCount"},
    {1250302, "TriggerSource"},
    {1250310, "InternalTriggerRate"},
    {1250350, "BurstCount"},
    {1250401, "AMEnabled"},
    {1250402, "AMSource"},
    {1250403, "AMInternalDepth"},
    {1250404, "AMInternalWaveform"},
    {1250405, "AMInternalFrequency"},
    {1250501, "FMEnabled"},
    {1250502, "FMSource"},
    {1250503, "FMInternalDeviation"},
    {1250504, "FMInternalWaveform"},
    {1250505, "FMInternalFrequency"},
    {1250601, "chFpgaWaveform"},
    {1250602, "chFpgaAmplitude"},
    {1250603, "chFpgaDCOffset"},
    {1250604, "chFpgaFrequency"},
    {1250605, "chFpgaStartPhase"},
    {1250606, "chFpgaDutyCycleHigh"},
    {1250610, "FpgaMode"},
}};

constexpr const char ChannelPrefix[] = "OUTPUT";
constexpr size_t ChannelPrefixLength = sizeof(ChannelPrefix) - 1;

} // namespace

int32_t MvG4Frame::MapStatus(int32_t code)
{
    switch (code) {
    case MORVANE_ERROR_ATTR_NOT_FOUND:
        return MVG4_ERROR_ATTRIBUTE_NOT_SUPPORTED;
    case MORVANE_ERROR_ATTR_IS_READ_ONLY:
        return MVG4_ERROR_ATTR_NOT_WRITEABLE;
    case MORVANE_ERROR_ATTR_IS_WRITE_ONLY:
        return MVG4_ERROR_ATTR_NOT_READABLE;
    case MORVANE_WARN_SETUP_ADAPTED:
        return MVG4_ERROR_VALUE_NOT_SUPPORTED;
    case MORVANE_ERROR_BUFFER_OVERFLOW:
        return VI_SUCCESS_MAX_CNT;
    default:
        return code;
    }
}

int32_t MvG4Frame::AttributeName(uint32_t identifier, const char** name)
{
    for (const AttributeRow& row : AttributeTable) {
        if (row.identifier == identifier) {
            *name = row.name;
            return VI_SUCCESS;
        }
    }
    *name = nullptr;
    return MVG4_ERROR_ATTRIBUTE_NOT_SUPPORTED;
}

int32_t MvG4Frame::ChannelNumber(const GEnInstr& instrument, const char* name, int32_t* channel)
{
    if (channel == nullptr) {
        return MVG4_ERROR_NULL_POINTER;
    }
    if (name == nullptr || name[0] == '\0') {
        *channel = 0;
        return MVG4_ERROR_BADLY_FORMED_SELECTOR;
    }
    if (std::strlen(name) < ChannelPrefixLength ||
        strncasecmp(name, ChannelPrefix, ChannelPrefixLength) != 0) {
        return MVG4_ERROR_UNKNOWN_NAME_IN_SELECTOR;
    }
    // A number too large for a long is still a number read whole: it names
    // no channel, which the look-up below answers.
    const char* number = name + ChannelPrefixLength;
    if (*number != '\0') {
        char* end = nullptr;
        std::strtol(number, &end, 10);
        if (end == number || *end != '\0') {
            return MVG4_ERROR_BADLY_FORMED_SELECTOR;
        }
    }
    const TRcChanDesc* desc = instrument.GetGenChanDesc(name);
    if (desc == nullptr) {
        return MVG4_ERROR_INVALID_RANGE_IN_SELECTOR;
    }
    *channel = desc->GetUserChanNbr();
    return VI_SUCCESS;
}
