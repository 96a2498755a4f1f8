// Exported C functions of the measurement table and the status texts.
#include "MvMeasStd.h"

#include "MvMeasFunctionEntry.h"
#include "MvMeasFunctionTable.h"
#include "MvMeasStatusTable.h"

namespace {
constexpr ViInt32 libraryInterfaceVersion = 2;
} // namespace

ViStatus MvMeasInit(void)
{
    return MVMEAS_SUCCESS;
}

ViStatus MvMeasDone(void)
{
    return MVMEAS_SUCCESS;
}

ViStatus MvMeasLibraryInterfaceVersion(ViInt32* version)
{
    if (version == nullptr) {
        return MVMEAS_ERR_INVALID_PARAMETER;
    }
    *version = libraryInterfaceVersion;
    return MVMEAS_SUCCESS;
}

ViStatus MvMeasNumFunctions(ViInt32* count)
{
    if (count == nullptr) {
        return MVMEAS_ERR_INVALID_PARAMETER;
    }
    *count = MvMeasFunctionTable::FunctionCount;
    return MVMEAS_SUCCESS;
}

ViStatus MvMeasFuncName(ViInt32 index, ViChar* buffer, ViInt32 length)
{
    return MvMeasFunctionTable::CopyFunctionText(index, &MvMeasFunctionEntry::name, buffer, length);
}

ViStatus MvMeasFuncAbbrev(ViInt32 index, ViChar* buffer, ViInt32 length)
{
    return MvMeasFunctionTable::CopyFunctionText(index, &MvMeasFunctionEntry::abbreviation, buffer, length);
}

ViStatus MvMeasDescription(ViInt32 index, ViChar* buffer, ViInt32 length)
{
    return MvMeasFunctionTable::CopyFunctionText(index, &MvMeasFunctionEntry::description, buffer, length);
}

ViStatus MvMeasUnit(ViInt32 index, ViChar* buffer, ViInt32 length)
{
    return MvMeasFunctionTable::CopyFunctionText(index, &MvMeasFunctionEntry::unit, buffer, length);
}

ViStatus MvMeasNumParam(ViInt32 index, ViInt32* count)
{
    return MvMeasFunctionTable::GetParameterCount(index, count);
}

ViStatus MvMeasParamName(ViInt32 index, ViInt32 param, ViChar* buffer, ViInt32 length)
{
    return MvMeasFunctionTable::CopyParameterText(index, param, &MvMeasFunctionEntry::parameterNames, buffer,
                                                  length);
}

ViStatus MvMeasParamUnit(ViInt32 index, ViInt32 param, ViChar* buffer, ViInt32 length)
{
    return MvMeasFunctionTable::CopyParameterText(index, param, &MvMeasFunctionEntry::parameterUnits, buffer,
                                                  length);
}

ViStatus MvMeasParamDefaultValue(ViInt32 index, ViInt32 param, ViChar* buffer, ViInt32 length)
{
    return MvMeasFunctionTable::CopyParameterText(index, param, &MvMeasFunctionEntry::parameterDefaults,
                                                  buffer, length);
}

ViStatus MvMeasNumWf(ViInt32 index, ViInt32* count)
{
    return MvMeasFunctionTable::GetWaveformCount(index, count);
}

ViStatus MvMeasWfName(ViInt32 index, ViInt32 wf, ViChar* buffer, ViInt32 length)
{
    return MvMeasFunctionTable::CopyWaveformName(index, wf, buffer, length);
}

ViStatus MvMeasErrorText(ViStatus status, ViChar* buffer, ViInt32 length)
{
    return MvMeasStatusTable::CopyText(status, buffer, length);
}

ViStatus MvMeasErrMnemo(ViStatus status, ViChar* buffer, ViInt32 length)
{
    return MvMeasStatusTable::CopyMnemonic(status, buffer, length);
}
