// The digitizer functions that configure the on-board averagers by
// parameter name and their arrays of gate parameters.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "DDrAvgValueType.h"
#include "DDrLog.h"
#include "MvDrvD1Averager.h"
#include "MvDrvFrame.h"
#include "MvDrvLVArray.h"
#include "TRcInstr.h"
#include "UTlFunc.h"
#include "Z_CLocaleScope.h"

namespace {

using AveragerInstr = LockedInstrumentPtrT<TRcInstr>;

constexpr uint32_t NbrAveragerChannels = 3;

// The parameter name as the families match it: at most 255 characters, upper
// case.
class UpperName
{
public:
    explicit UpperName(const char* name)
    {
        // The name matches in any case as in the C locale: a Turkish one keeps
        // a lower-case 'i' as it is.
        const Z_CLocaleScope cLocale;
        const size_t length = strnlen(name, sizeof m_text - 1);
        std::transform(name, name + length, m_text,
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        m_text[length] = '\0';
    }
    const char* Get() const { return m_text; }

private:
    char m_text[256] = {};
};

// The tests of the by-name functions after the frame; a null name has no
// name to match.
DDrStatus NameTests(uint32_t channel, const char* name)
{
    if (channel >= NbrAveragerChannels) {
        return VI_ERROR_PARAMETER2;
    }
    if (name == nullptr) {
        return VI_ERROR_PARAMETER3;
    }
    return DDrStatus();
}

DDrStatus ArrayTests(const AveragerInstr& instrument, int32_t channel, uint32_t setupType)
{
    if (channel < 1 || channel > instrument->MvDrv_getNumberOfChannels()) {
        return VI_ERROR_PARAMETER2;
    }
    if (setupType >= 2) {
        return VI_ERROR_PARAMETER3;
    }
    return DDrStatus();
}

// The call line shows the handle in decimal and the value read as a 32-bit
// integer. The typed functions give their storage type, the plain one
// leaves it to the name.
ViStatus ConfigAvgConfig(ViSession handle, ViUInt32 channel, ViConstString name, ViAddr value,
                         DDrAvgValueType type)
{
    if (value == nullptr) {
        DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_configAvgConfig(%d, %d, \"%s\", *%p)\n", handle,
                  channel, MvDrvFrame::Text(name), value);
        return MvDrvFrame::Refuse(VI_ERROR_PARAMETER4);
    }
    int32_t shown = 0;
    std::memcpy(&shown, value, sizeof shown);
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_configAvgConfig(%d, %d, \"%s\", *%p = { %d })\n", handle,
              channel, MvDrvFrame::Text(name), value, shown);
    return MvDrvFrame::Run<TRcInstr>(handle, [&](const AveragerInstr& instrument) {
        if (const DDrStatus refused = NameTests(channel, name); refused.GetCode() != VI_SUCCESS) {
            return refused;
        }
        return instrument->MvDrvD1_configAvgConfig(static_cast<int32_t>(channel), UpperName(name).Get(),
                                                   value, type);
    });
}

ViStatus GetAvgConfig(ViSession handle, ViUInt32 channel, ViConstString name, ViAddr value,
                      DDrAvgValueType type)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_getAvgConfig(0x%x, %d, '%s', %p)\n", handle, channel,
              MvDrvFrame::Text(name), value);
    return MvDrvFrame::Run<TRcInstr>(handle, [&](const AveragerInstr& instrument) {
        if (const DDrStatus refused = NameTests(channel, name); refused.GetCode() != VI_SUCCESS) {
            return refused;
        }
        if (value == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER4);
        }
        return instrument->MvDrvD1_getAvgConfig(static_cast<int32_t>(channel), UpperName(name).Get(), value,
                                                type);
    });
}

} // namespace

ViStatus MorvnD1_configAvgConfig(ViSession handle, ViUInt32 channel, ViConstString name, ViAddr value)
{
    return ConfigAvgConfig(handle, channel, name, value, DDrAvgValueType::ByName);
}

ViStatus MorvnD1_configAvgConfigInt32(ViSession handle, ViUInt32 channel, ViConstString name, ViInt32 value)
{
    return ConfigAvgConfig(handle, channel, name, &value, DDrAvgValueType::Int32);
}

ViStatus MorvnD1_configAvgConfigReal64(ViSession handle, ViUInt32 channel, ViConstString name, ViReal64 value)
{
    if (UTlFunc::IsNan(value)) {
        return MvDrvFrame::Refuse(VI_ERROR_PARAMETER4);
    }
    return ConfigAvgConfig(handle, channel, name, &value, DDrAvgValueType::Real64);
}

ViStatus MorvnD1_getAvgConfig(ViSession handle, ViUInt32 channel, ViConstString name, ViAddr value)
{
    return GetAvgConfig(handle, channel, name, value, DDrAvgValueType::ByName);
}

ViStatus MorvnD1_getAvgConfigInt32(ViSession handle, ViUInt32 channel, ViConstString name, ViInt32* value)
{
    return GetAvgConfig(handle, channel, name, value, DDrAvgValueType::Int32);
}

ViStatus MorvnD1_getAvgConfigReal64(ViSession handle, ViUInt32 channel, ViConstString name, ViReal64* value)
{
    return GetAvgConfig(handle, channel, name, value, DDrAvgValueType::Real64);
}

// Objects to store need an array to come from.
ViStatus MorvnD1_configSetupArray(ViSession handle, ViInt32 channel, ViUInt32 setupType, ViInt32 nbrObjects,
                                  ViAddr objects)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_configSetupArray(0x%x, %d, %d, %d, %p)\n", handle, channel,
              setupType, nbrObjects, objects);
    return MvDrvFrame::Run<TRcInstr>(handle, [&](const AveragerInstr& instrument) {
        if (const DDrStatus refused = ArrayTests(instrument, channel, setupType);
            refused.GetCode() != VI_SUCCESS) {
            return refused;
        }
        if (nbrObjects > 0 && objects == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER5);
        }
        return instrument->MvDrvD1_configSetupArray(channel, static_cast<int32_t>(setupType), nbrObjects,
                                                    objects);
    });
}

ViStatus MorvnD1_getSetupArray(ViSession handle, ViInt32 channel, ViUInt32 setupType,
                               ViInt32 nbrObjectsWanted, ViAddr objects, ViInt32* nbrObjectsObtained)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_getSetupArray(0x%x, %d, %d, %d, %p, %p)\n", handle,
              channel, setupType, nbrObjectsWanted, objects, static_cast<void*>(nbrObjectsObtained));
    return MvDrvFrame::Run<TRcInstr>(
        handle, MvDrvFrame::NoSuspensionTest, [&](const AveragerInstr& instrument) {
            if (const DDrStatus refused = ArrayTests(instrument, channel, setupType);
                refused.GetCode() != VI_SUCCESS) {
                return refused;
            }
            if (nbrObjectsWanted > 0 && objects == nullptr) {
                return DDrStatus(VI_ERROR_PARAMETER5);
            }
            if (nbrObjectsObtained == nullptr) {
                return DDrStatus(VI_ERROR_PARAMETER6);
            }
            return instrument->MvDrvD1_getSetupArray(channel, static_cast<int32_t>(setupType),
                                                     nbrObjectsWanted, objects, nbrObjectsObtained);
        });
}

// A setup type other than 0 is refused without a status line.
ViStatus MorvnD1_configSetupArrayLV(ViSession handle, ViInt32 channel, ViUInt32 setupType, ViInt32 nbrObjects,
                                    ViInt32*** arrayHandle)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_configSetupArrayLV(0x%x, %d, %d, %d, %p)\n", handle,
              channel, setupType, nbrObjects, static_cast<void*>(arrayHandle));
    if (setupType != 0) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    void* const elements = MvDrvLVArray::Elements(arrayHandle);
    if (elements == nullptr) {
        return MvDrvFrame::Refuse(VI_ERROR_PARAMETER5);
    }
    return MvDrvFrame::Refuse(MorvnD1_configSetupArray(handle, channel, 0, nbrObjects, elements));
}

ViStatus MorvnD1_getSetupArrayLV(ViSession handle, ViInt32 channel, ViUInt32 setupType,
                                 ViInt32 nbrObjectsWanted, ViInt32*** arrayHandle,
                                 ViInt32* nbrObjectsObtained)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_getSetupArrayLV(0x%x, %d, %d, %d, %p, %p)\n", handle,
              channel, setupType, nbrObjectsWanted, static_cast<void*>(arrayHandle),
              static_cast<void*>(nbrObjectsObtained));
    if (setupType != 0) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    void* const elements = MvDrvLVArray::Elements(arrayHandle);
    if (elements == nullptr) {
        return MvDrvFrame::Refuse(VI_ERROR_PARAMETER5);
    }
    return MvDrvFrame::Refuse(
        MorvnD1_getSetupArray(handle, channel, 0, nbrObjectsWanted, elements, nbrObjectsObtained));
}
