#include "DTmChannelSetupA.h"

#include "DDrStatus.h"
#include "DTmDesc.h"
#include "MvStatusCodes.h"
#include "UTlFunc.h"

const char* const DTmChannelSetupA::activationNamePP[NbrActivations] = {"Enable", "Disable"};
const char* const DTmChannelSetupA::slopeNamePP[NbrSlopes] = {"Pos", "Neg", "PosPulse", "NegPulse"};

int32_t DTmChannelSetupA::ThresholdCode(double level)
{
    // A level typed on a whole code, -0.1 V for code 1911, may divide to one
    // last bit below it.
    return static_cast<int32_t>(UTlFunc::WholeSteps((level - LevelMin) / (LevelMax - LevelMin) * 4095.0));
}

bool DTmChannelSetupA::IsJR576() const
{
    return m_desc.GetDTmModelId() == DTmDesc::ModelJR576;
}

DDrStatus DTmChannelSetupA::SetSetupValues(int32_t mode, double level, int32_t)
{
    const auto slope = static_cast<Slope>(mode & 3);
    if (slope > NegativeEdge && !IsJR576()) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    SetSlope(slope);
    SetActivation((static_cast<uint32_t>(mode) & ModeDisabled) != 0 ? Disabled : Enabled);
    SetLevel(level);
    return Update();
}

DDrStatus DTmChannelSetupA::GetSetupValues(int32_t* mode, double* level, int32_t* reserved) const
{
    if (mode != nullptr) {
        const uint32_t disabled = GetActivation() != Enabled ? ModeDisabled : 0;
        *mode = static_cast<int32_t>(disabled | static_cast<uint32_t>(GetSlope()));
    }
    if (level != nullptr) {
        *level = GetLevel();
    }
    if (reserved != nullptr) {
        *reserved = 0;
    }
    return DDrStatus();
}

DTmChannelSetupA& CopySetupValues(const DTmChannelSetupA& source, DTmChannelSetupA& target)
{
    target.SetActivation(source.GetActivation());
    target.SetSlope(source.GetSlope());
    target.SetLevel(source.GetLevel());
    return target;
}
