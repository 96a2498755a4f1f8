#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "MvMeasStd.h"

namespace {
struct ParameterRow
{
    const char* name;
    const char* unit;
    const char* defaultValue;
};

struct TableRow
{
    const char* name;
    const char* abbreviation;
    const char* description;
    const char* unit;
    std::vector<ParameterRow> parameters;
    std::vector<const char*> extraWaveforms;
};

const std::vector<ParameterRow> periodParameters{{"Baseline", "", "Baseline"},
                                                 {"Hysteresis", "", "Hysteresis"}};
const std::vector<ParameterRow> crossingParameters{{"Crossing Level", "%", "50"}};
const std::vector<ParameterRow> edgeParameters{{"Level 1", "%", "10"}, {"Level 2", "%", "90"}};

const std::vector<TableRow> expectedTable{
    {"Peak-Peak", "PP", "Difference between maximum and minimum.", "*", {}, {}},
    {"StdDev", "StdDev", "Standard Deviation", "*", {}, {}},
    {"Minimum", "Min", "Minimum", "*", {}, {}},
    {"Maximum", "Max", "Maximum", "*", {}, {}},
    {"TMin", "TMin", "Time of Minimum", "#", {}, {}},
    {"TMax", "TMax", "Time of Maximum", "#", {}, {}},
    {"Average", "Avg", "Average", "*", {}, {}},
    {"RMS", "RMS", "RMS.", "*", {}, {}},
    {"Cycle Average", "CAvg", "Average over one period", "*", periodParameters, {}},
    {"Cycle RMS", "CRMS", "RMS over one period", "*", periodParameters, {}},
    {"Amplitude", "Amp", "Amplitude", "*", {}, {}},
    {"Base", "Base", "Base", "*", {}, {}},
    {"Top", "Top", "Top", "*", {}, {}},
    {"Overshoot", "Ovs", "Overshoot", "%", {}, {}},
    {"Preshoot", "Prs", "Preshoot", "%", {}, {}},
    {"Period", "Per", "Period", "#", periodParameters, {}},
    {"Frequency", "Freq", "Frequency", "1/#", periodParameters, {}},
    {"Positive Width", "PWid", "Positive pulse width", "#", crossingParameters, {}},
    {"Negative Width", "NWid", "Negative pulse width", "#", crossingParameters, {}},
    {"Duty Cycle", "DCyc", "Duty Cycle", "%", crossingParameters, {}},
    {"Negative Duty Cycle", "NDCyc", "Negative Duty Cycle", "%", crossingParameters, {}},
    {"Rise Time", "Rise", "Time between passage of level 1 and 2", "#", edgeParameters, {}},
    {"Fall Time", "Fall", "Time between passage of level 2 and 1", "#", edgeParameters, {}},
    {"Ch to ch delta t",
     "ChToChDT",
     "Time between the first edge following the left cursor on the 1st waveform and the last "
     "edge preceeding the right cursor on the 2nd waveform.",
     "#",
     crossingParameters,
     {"2nd waveform"}},
    {"Phase Angle",
     "Phase",
     "Phase angle with respect to the 2nd (reference) waveform.",
     "radians",
     crossingParameters,
     {"2nd waveform"}},
};

using FunctionText = ViStatus (*)(ViInt32, ViChar*, ViInt32);
using ParameterText = ViStatus (*)(ViInt32, ViInt32, ViChar*, ViInt32);

std::string FunctionTextOf(FunctionText function, ViInt32 index)
{
    std::array<char, 256> buffer{};
    EXPECT_EQ(MVMEAS_SUCCESS, function(index, buffer.data(), static_cast<ViInt32>(buffer.size())));
    return buffer.data();
}

std::string ParameterTextOf(ParameterText function, ViInt32 index, ViInt32 parameter)
{
    std::array<char, 256> buffer{};
    EXPECT_EQ(MVMEAS_SUCCESS, function(index, parameter, buffer.data(), static_cast<ViInt32>(buffer.size())));
    return buffer.data();
}

std::string StatusTextOf(FunctionText function, ViStatus status)
{
    return FunctionTextOf(function, status);
}
} // namespace

TEST(MvMeasTable, LibraryReportsVersionAndTwentyFiveFunctions)
{
    ViInt32 version = 0;
    ViInt32 count = 0;
    EXPECT_EQ(MVMEAS_SUCCESS, MvMeasInit());
    EXPECT_EQ(MVMEAS_SUCCESS, MvMeasLibraryInterfaceVersion(&version));
    EXPECT_EQ(MVMEAS_SUCCESS, MvMeasNumFunctions(&count));
    EXPECT_EQ(MVMEAS_SUCCESS, MvMeasDone());
    EXPECT_EQ(2, version);
    EXPECT_EQ(25, count);
    EXPECT_EQ(MVMEAS_ERR_INVALID_PARAMETER, MvMeasLibraryInterfaceVersion(nullptr));
    EXPECT_EQ(MVMEAS_ERR_INVALID_PARAMETER, MvMeasNumFunctions(nullptr));
}

TEST(MvMeasTable, EveryRowHasItsTextsLetterForLetter)
{
    ASSERT_EQ(25u, expectedTable.size());
    for (ViInt32 index = 0; index < 25; ++index) {
        SCOPED_TRACE(index);
        const TableRow& row = expectedTable[static_cast<size_t>(index)];
        EXPECT_EQ(row.name, FunctionTextOf(MvMeasFuncName, index));
        EXPECT_EQ(row.abbreviation, FunctionTextOf(MvMeasFuncAbbrev, index));
        EXPECT_EQ(row.description, FunctionTextOf(MvMeasDescription, index));
        EXPECT_EQ(row.unit, FunctionTextOf(MvMeasUnit, index));
        ViInt32 parameterCount = -1;
        ASSERT_EQ(MVMEAS_SUCCESS, MvMeasNumParam(index, &parameterCount));
        ASSERT_EQ(static_cast<ViInt32>(row.parameters.size()), parameterCount);
        for (ViInt32 p = 0; p < parameterCount; ++p) {
            const ParameterRow& parameter = row.parameters[static_cast<size_t>(p)];
            EXPECT_EQ(parameter.name, ParameterTextOf(MvMeasParamName, index, p));
            EXPECT_EQ(parameter.unit, ParameterTextOf(MvMeasParamUnit, index, p));
            EXPECT_EQ(parameter.defaultValue, ParameterTextOf(MvMeasParamDefaultValue, index, p));
        }
        ViInt32 waveformCount = -1;
        ASSERT_EQ(MVMEAS_SUCCESS, MvMeasNumWf(index, &waveformCount));
        ASSERT_EQ(static_cast<ViInt32>(row.extraWaveforms.size()), waveformCount);
        for (ViInt32 w = 0; w < waveformCount; ++w) {
            EXPECT_EQ(row.extraWaveforms[static_cast<size_t>(w)], ParameterTextOf(MvMeasWfName, index, w));
        }
    }
}

TEST(MvMeasTable, BadFunctionIndexIsCheckedBeforeTheParameterIndex)
{
    char buffer[32];
    ViInt32 count = 0;
    for (const ViInt32 index : {-1, 25, 1000}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(MVMEAS_ERR_INVALID_FUNCTION, MvMeasFuncName(index, buffer, 32));
        EXPECT_EQ(MVMEAS_ERR_INVALID_FUNCTION, MvMeasFuncAbbrev(index, buffer, 32));
        EXPECT_EQ(MVMEAS_ERR_INVALID_FUNCTION, MvMeasDescription(index, buffer, 32));
        EXPECT_EQ(MVMEAS_ERR_INVALID_FUNCTION, MvMeasUnit(index, buffer, 32));
        EXPECT_EQ(MVMEAS_ERR_INVALID_FUNCTION, MvMeasNumParam(index, &count));
        EXPECT_EQ(MVMEAS_ERR_INVALID_FUNCTION, MvMeasNumWf(index, &count));
        EXPECT_EQ(MVMEAS_ERR_INVALID_FUNCTION, MvMeasParamName(index, -1, buffer, 32));
        EXPECT_EQ(MVMEAS_ERR_INVALID_FUNCTION, MvMeasParamUnit(index, 0, buffer, 32));
        EXPECT_EQ(MVMEAS_ERR_INVALID_FUNCTION, MvMeasParamDefaultValue(index, 0, buffer, 32));
        EXPECT_EQ(MVMEAS_ERR_INVALID_FUNCTION, MvMeasWfName(index, -1, buffer, 32));
    }
}

TEST(MvMeasTable, ParameterAndWaveformIndexesOutsideTheCountsAreInvalid)
{
    char buffer[32];
    EXPECT_EQ(MVMEAS_ERR_INVALID_PARAMETER, MvMeasParamName(2, 0, buffer, 32));
    EXPECT_EQ(MVMEAS_ERR_INVALID_PARAMETER, MvMeasParamName(8, 2, buffer, 32));
    EXPECT_EQ(MVMEAS_ERR_INVALID_PARAMETER, MvMeasParamUnit(17, -1, buffer, 32));
    EXPECT_EQ(MVMEAS_ERR_INVALID_PARAMETER, MvMeasParamDefaultValue(21, 2, buffer, 32));
    EXPECT_EQ(MVMEAS_ERR_INVALID_PARAMETER, MvMeasWfName(2, 0, buffer, 32));
    EXPECT_EQ(MVMEAS_ERR_INVALID_PARAMETER, MvMeasWfName(23, 1, buffer, 32));
    EXPECT_EQ(MVMEAS_ERR_INVALID_PARAMETER, MvMeasWfName(24, -1, buffer, 32));
    EXPECT_EQ(MVMEAS_ERR_INVALID_PARAMETER, MvMeasNumParam(0, nullptr));
    EXPECT_EQ(MVMEAS_ERR_INVALID_PARAMETER, MvMeasNumWf(0, nullptr));
}

TEST(MvMeasTable, TextIsCutToTheBufferAndPaddedWithZeros)
{
    std::array<char, 24> buffer;
    buffer.fill('x');
    EXPECT_EQ(MVMEAS_SUCCESS, MvMeasFuncName(23, buffer.data(), 9));
    EXPECT_STREQ("Ch to ch", buffer.data());
    EXPECT_EQ('x', buffer[9]);

    buffer.fill('x');
    EXPECT_EQ(MVMEAS_SUCCESS, MvMeasFuncAbbrev(2, buffer.data(), 20));
    EXPECT_STREQ("Min", buffer.data());
    for (size_t i = 3; i < 20; ++i) {
        EXPECT_EQ('\0', buffer[i]) << i;
    }
    EXPECT_EQ('x', buffer[20]);

    buffer.fill('x');
    EXPECT_EQ(MVMEAS_SUCCESS, MvMeasFuncAbbrev(2, buffer.data(), 4));
    EXPECT_STREQ("Min", buffer.data());
    EXPECT_EQ(MVMEAS_SUCCESS, MvMeasFuncAbbrev(2, buffer.data(), 3));
    EXPECT_STREQ("Mi", buffer.data());
    EXPECT_EQ(MVMEAS_SUCCESS, MvMeasUnit(0, buffer.data(), 1));
    EXPECT_STREQ("", buffer.data());
}

TEST(MvMeasTable, EveryTextFunctionRefusesAMissingOrEmptyBuffer)
{
    std::array<char, 8> buffer;
    buffer.fill('x');
    for (const ViInt32 length : {0, -1, -1000}) {
        SCOPED_TRACE(length);
        EXPECT_EQ(MVMEAS_ERR_INVALID_PARAMETER, MvMeasFuncName(0, buffer.data(), length));
        EXPECT_EQ(MVMEAS_ERR_INVALID_PARAMETER, MvMeasFuncAbbrev(0, buffer.data(), length));
        EXPECT_EQ(MVMEAS_ERR_INVALID_PARAMETER, MvMeasDescription(0, buffer.data(), length));
        EXPECT_EQ(MVMEAS_ERR_INVALID_PARAMETER, MvMeasUnit(0, buffer.data(), length));
        EXPECT_EQ(MVMEAS_ERR_INVALID_PARAMETER, MvMeasParamName(8, 0, buffer.data(), length));
        EXPECT_EQ(MVMEAS_ERR_INVALID_PARAMETER, MvMeasParamUnit(8, 0, buffer.data(), length));
        EXPECT_EQ(MVMEAS_ERR_INVALID_PARAMETER, MvMeasParamDefaultValue(8, 0, buffer.data(), length));
        EXPECT_EQ(MVMEAS_ERR_INVALID_PARAMETER, MvMeasWfName(23, 0, buffer.data(), length));
        EXPECT_EQ(MVMEAS_ERR_INVALID_PARAMETER, MvMeasErrorText(0, buffer.data(), length));
        EXPECT_EQ(MVMEAS_ERR_INVALID_PARAMETER, MvMeasErrMnemo(0, buffer.data(), length));
    }
    EXPECT_EQ(std::string(8, 'x'), std::string(buffer.data(), buffer.size()));
    EXPECT_EQ(MVMEAS_ERR_INVALID_PARAMETER, MvMeasFuncName(0, nullptr, 8));
    EXPECT_EQ(MVMEAS_ERR_INVALID_PARAMETER, MvMeasParamName(8, 0, nullptr, 8));
    EXPECT_EQ(MVMEAS_ERR_INVALID_PARAMETER, MvMeasWfName(23, 0, nullptr, 8));
    EXPECT_EQ(MVMEAS_ERR_INVALID_PARAMETER, MvMeasErrorText(0, nullptr, 8));
    EXPECT_EQ(MVMEAS_ERR_INVALID_PARAMETER, MvMeasErrMnemo(0, nullptr, 8));
}

TEST(MvMeasTable, StatusesHaveTheirTextsAndMnemonics)
{
    struct StatusRow
    {
        ViStatus status;
        const char* text;
        const char* mnemonic;
    };
    const StatusRow rows[] = {
        {0, "No error", ""},
        {static_cast<ViStatus>(0x800A8001u), "Invalid parameter", ""},
        {static_cast<ViStatus>(0x800A8002u), "Invalid function index", ""},
        {static_cast<ViStatus>(0x800A8003u), "Could not evaluate", "---"},
        {static_cast<ViStatus>(0x800A8004u), "No samples", ""},
        {static_cast<ViStatus>(0x800A8101u), "No periods between cursors", "per"},
        {static_cast<ViStatus>(0x800A8102u), "No level crossings between cursors", ""},
        {static_cast<ViStatus>(0x800A8103u), "Using Min/Max or Initial/Final instead of proper main modes",
         ""},
        {static_cast<ViStatus>(0x800A81FFu), "Unknown error number", ""},
        {static_cast<ViStatus>(0x800A8005u), "Unknown error number", ""},
        {1, "Unknown error number", ""},
        {-1, "Unknown error number", ""},
    };
    for (const StatusRow& row : rows) {
        SCOPED_TRACE(row.status);
        EXPECT_EQ(row.text, StatusTextOf(MvMeasErrorText, row.status));
        EXPECT_EQ(row.mnemonic, StatusTextOf(MvMeasErrMnemo, row.status));
    }
}

extern "C" int MvMeasHeaderC99FunctionCount(void);

TEST(MvMeasTable, PublicHeaderIsPlainC)
{
    EXPECT_EQ(25, MvMeasHeaderC99FunctionCount());
}
