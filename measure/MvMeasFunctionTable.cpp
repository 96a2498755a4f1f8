#include "MvMeasFunctionTable.h"

#include "MvMeasFunctionEntry.h"
#include "MvMeasStd.h"
#include "MvMeasTextBuffer.h"

namespace {
using Entry = MvMeasFunctionEntry;

constexpr Entry::Texts periodParameterNames{"Baseline", "Hysteresis"};
constexpr Entry::Texts periodParameterUnits{"", ""};
constexpr Entry::Texts crossingParameterNames{"Crossing Level"};
constexpr Entry::Texts percentUnit{"%"};
constexpr Entry::Texts percentUnits{"%", "%"};
constexpr Entry::Texts crossingDefault{"50"};

constexpr Entry PlainEntry(const char* name, const char* abbreviation, const char* description,
                           const char* unit)
{
    return Entry{.name = name, .abbreviation = abbreviation, .description = description, .unit = unit};
}

constexpr Entry ParameterEntry(const char* name, const char* abbreviation, const char* description,
                               const char* unit, int32_t parameterCount, const Entry::Texts& parameterNames,
                               const Entry::Texts& parameterUnits, const Entry::Texts& parameterDefaults)
{
    Entry entry = PlainEntry(name, abbreviation, description, unit);
    entry.parameterCount = parameterCount;
    entry.parameterNames = parameterNames;
    entry.parameterUnits = parameterUnits;
    entry.parameterDefaults = parameterDefaults;
    return entry;
}

// "Baseline" and "Hysteresis" default to their own names: the caller puts a
// level of the waveform there, so no number fits as a default.
constexpr Entry PeriodEntry(const char* name, const char* abbreviation, const char* description,
                            const char* unit)
{
    return ParameterEntry(name, abbreviation, description, unit, 2, periodParameterNames,
                          periodParameterUnits, periodParameterNames);
}

constexpr Entry CrossingEntry(const char* name, const char* abbreviation, const char* description,
                              const char* unit)
{
    return ParameterEntry(name, abbreviation, description, unit, 1, crossingParameterNames, percentUnit,
                          crossingDefault);
}

constexpr Entry EdgeEntry(const char* name, const char* abbreviation, const char* description)
{
    return ParameterEntry(name, abbreviation, description, "#", 2, {"Level 1", "Level 2"}, percentUnits,
                          {"10", "90"});
}

constexpr Entry TwoWaveformEntry(const char* name, const char* abbreviation, const char* description,
                                 const char* unit)
{
    Entry entry = CrossingEntry(name, abbreviation, description, unit);
    entry.extraWaveformCount = 1;
    entry.extraWaveformNames = {"2nd waveform"};
    return entry;
}

constexpr std::array<Entry, MvMeasFunctionTable::FunctionCount> functionTable{
    PlainEntry("Peak-Peak", "PP", "Difference between maximum and minimum.", "*"),
    PlainEntry("StdDev", "StdDev", "Standard Deviation", "*"),
    PlainEntry("Minimum", "Min", "Minimum", "*"),
    PlainEntry("Maximum", "Max", "Maximum", "*"),
    PlainEntry("TMin", "TMin", "Time of Minimum", "#"),
    PlainEntry("TMax", "TMax", "Time of Maximum", "#"),
    PlainEntry("Average", "Avg", "Average", "*"),
    PlainEntry("RMS", "RMS", "RMS.", "*"),
    PeriodEntry("Cycle Average", "CAvg", "Average over one period", "*"),
    PeriodEntry("Cycle RMS", "CRMS", "RMS over one period", "*"),
    PlainEntry("Amplitude", "Amp", "Amplitude", "*"),
    PlainEntry("Base", "Base", "Base", "*"),
    PlainEntry("Top", "Top", "Top", "*"),
    PlainEntry("Overshoot", "Ovs", "Overshoot", "%"),
    PlainEntry("Preshoot", "Prs", "Preshoot", "%"),
    PeriodEntry("Period", "Per", "Period", "#"),
    PeriodEntry("Frequency", "Freq", "Frequency", "1/#"),
    CrossingEntry("Positive Width", "PWid", "Positive pulse width", "#"),
    CrossingEntry("Negative Width", "NWid", "Negative pulse width", "#"),
    CrossingEntry("Duty Cycle", "DCyc", "Duty Cycle", "%"),
    CrossingEntry("Negative Duty Cycle", "NDCyc", "Negative Duty Cycle", "%"),
    EdgeEntry("Rise Time", "Rise", "Time between passage of level 1 and 2"),
    EdgeEntry("Fall Time", "Fall", "Time between passage of level 2 and 1"),
    TwoWaveformEntry("Ch to ch delta t", "ChToChDT",
                     "Time between the first edge following the left cursor on the 1st waveform "
                     "and the last edge preceeding the right cursor on the 2nd waveform.",
                     "#"),
    TwoWaveformEntry("Phase Angle", "Phase", "Phase angle with respect to the 2nd (reference) waveform.",
                     "radians"),
};
} // namespace

const MvMeasFunctionEntry* MvMeasFunctionTable::Find(int32_t index)
{
    if (index < 0 || index >= FunctionCount) {
        return nullptr;
    }
    return &functionTable[static_cast<size_t>(index)];
}

int32_t MvMeasFunctionTable::ParameterCount(int32_t index)
{
    const MvMeasFunctionEntry* entry = Find(index);
    return entry != nullptr ? entry->parameterCount : 0;
}

ViStatus MvMeasFunctionTable::CopyFunctionText(int32_t index, TextField field, char* buffer, int32_t length)
{
    const MvMeasFunctionEntry* entry = Find(index);
    if (entry == nullptr) {
        return MVMEAS_ERR_INVALID_FUNCTION;
    }
    return MvMeasTextBuffer::Copy(entry->*field, buffer, length);
}

ViStatus MvMeasFunctionTable::CopyParameterText(int32_t index, int32_t parameter, ParameterField field,
                                                char* buffer, int32_t length)
{
    const MvMeasFunctionEntry* entry = Find(index);
    if (entry == nullptr) {
        return MVMEAS_ERR_INVALID_FUNCTION;
    }
    if (parameter < 0 || parameter >= entry->parameterCount) {
        return MVMEAS_ERR_INVALID_PARAMETER;
    }
    return MvMeasTextBuffer::Copy((entry->*field)[static_cast<size_t>(parameter)], buffer, length);
}

ViStatus MvMeasFunctionTable::CopyWaveformName(int32_t index, int32_t waveform, char* buffer, int32_t length)
{
    const MvMeasFunctionEntry* entry = Find(index);
    if (entry == nullptr) {
        return MVMEAS_ERR_INVALID_FUNCTION;
    }
    if (waveform < 0 || waveform >= entry->extraWaveformCount) {
        return MVMEAS_ERR_INVALID_PARAMETER;
    }
    return MvMeasTextBuffer::Copy(entry->extraWaveformNames[static_cast<size_t>(waveform)], buffer, length);
}

ViStatus MvMeasFunctionTable::GetParameterCount(int32_t index, int32_t* count)
{
    const MvMeasFunctionEntry* entry = Find(index);
    if (entry == nullptr) {
        return MVMEAS_ERR_INVALID_FUNCTION;
    }
    if (count == nullptr) {
        return MVMEAS_ERR_INVALID_PARAMETER;
    }
    *count = entry->parameterCount;
    return MVMEAS_SUCCESS;
}

ViStatus MvMeasFunctionTable::GetWaveformCount(int32_t index, int32_t* count)
{
    const MvMeasFunctionEntry* entry = Find(index);
    if (entry == nullptr) {
        return MVMEAS_ERR_INVALID_FUNCTION;
    }
    if (count == nullptr) {
        return MVMEAS_ERR_INVALID_PARAMETER;
    }
    *count = entry->extraWaveformCount;
    return MVMEAS_SUCCESS;
}
