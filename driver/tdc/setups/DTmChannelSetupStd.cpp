#include "DTmChannelSetupStd.h"

#include <array>

#include "DDrStatus.h"
#include "DTmDesc.h"
#include "DTmParametersTDC.h"
#include "MvStatusCodes.h"
#include "UTlAttrList.h"

#include <cstdio>

namespace {

constexpr UTlAttrA::Consistency SetOnly = UTlAttrA::Consistency::SetOnly;

template <size_t N> void FillAvailable(std::array<bool, N>& available, uint32_t mask)
{
    for (size_t value = 0; value < N; ++value) {
        available[value] = (mask & 1u << value) != 0;
    }
}

} // namespace

DTmChannelSetupStd::DTmChannelSetupStd(const DTmDesc& desc, UTlAttrList& attributes, int32_t channel)
    : DTmChannelSetupA(desc, attributes),
      m_activation("m_activation", MvAttrAccessReadWrite, MvAttrCategoryChannel, MvAttrVisibilityPublic,
                   channel, "trActivated"),
      m_trigSlope("m_trigSlope", MvAttrAccessReadWrite, MvAttrCategoryChannel, MvAttrVisibilityPublic,
                  channel, "trSlope"),
      m_trigLevel("m_trigLevel", MvAttrAccessReadWrite, MvAttrCategoryChannel, MvAttrVisibilityPublic,
                  channel, "trThres1"),
      m_connectorName("m_connectorName", MvAttrAccessReadOnly, MvAttrCategoryChannel, MvAttrVisibilityPublic,
                      channel, "chConnectorName"),
      m_activationMask(channel == -1 ? 1u : 3u), m_slopeMask(IsJR576() && channel > 0 ? 15u : 3u)
{
    char name[32];
    if (channel <= 0) {
        std::snprintf(name, sizeof name, "COM IN");
    } else {
        std::snprintf(name, sizeof name, "INPUT %ld", static_cast<long>(channel));
    }
    m_connectorName.Set(name, SetOnly);
    m_trigLevel.Init(0.0, LevelMin, LevelMax);
    FillAvailable(m_slopeAvailable, m_slopeMask);
    m_trigSlope.Init(PositiveEdge, NbrSlopes, false, slopeNamePP, m_slopeAvailable.data(), nullptr);
    FillAvailable(m_activationAvailable, m_activationMask);
    m_activation.Init(Enabled, NbrActivations, false, activationNamePP, m_activationAvailable.data(),
                      nullptr);
    // Registered last and all or nothing: no destructor runs for a setup
    // whose construction threw.
    m_attributes.AddAttributes(
        std::array<UTlAttrA*, 4>{&m_trigSlope, &m_trigLevel, &m_activation, &m_connectorName});
}

DTmChannelSetupStd::~DTmChannelSetupStd()
{
    m_attributes.RemoveAttribute(&m_trigSlope);
    m_attributes.RemoveAttribute(&m_trigLevel);
    m_attributes.RemoveAttribute(&m_activation);
    m_attributes.RemoveAttribute(&m_connectorName);
}

void DTmChannelSetupStd::BackAnnotate()
{
    m_activation.BackAnnotate();
    m_trigSlope.BackAnnotate();
    m_trigLevel.BackAnnotate();
}

void DTmChannelSetupStd::SaveSetup()
{
    m_activation.SaveParam();
    m_trigSlope.SaveParam();
    m_trigLevel.SaveParam();
}

DDrStatus DTmChannelSetupStd::Update()
{
    m_activation.Update();
    m_trigSlope.Update();
    m_trigLevel.Update();
    return DDrStatus();
}

DTmChannelSetupA::Activation DTmChannelSetupStd::GetActivation() const
{
    return static_cast<Activation>(m_activation.Get());
}

double DTmChannelSetupStd::GetLevel() const
{
    return m_trigLevel.Get();
}

DTmChannelSetupA::Slope DTmChannelSetupStd::GetSlope() const
{
    return static_cast<Slope>(m_trigSlope.Get());
}

DDrStatus DTmChannelSetupStd::SetActivation(const Activation& activation)
{
    m_activation.Set(activation, SetOnly);
    return DDrStatus();
}

DDrStatus DTmChannelSetupStd::SetLevel(const double& level)
{
    m_trigLevel.Set(level, SetOnly);
    return DDrStatus();
}

DDrStatus DTmChannelSetupStd::SetSlope(const Slope& slope)
{
    if (slope > NegativeEdge && !IsJR576()) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    m_trigSlope.Set(slope, SetOnly);
    return DDrStatus();
}

int32_t DTmChannelSetupStd::MakeParameters(DTmParametersTDC* parameters, int32_t timing)
{
    if (parameters == nullptr || timing < 0 || timing >= DTmParametersTDC::NbrTimings) {
        return 0;
    }
    DTmParametersTDC::Timing& entry = parameters->timings[static_cast<size_t>(timing)];
    entry.threshold = ThresholdCode(GetLevel());
    const int32_t odd = timing & 1;
    switch (GetSlope()) {
    case PositiveEdge:
        entry.edge = 0;
        break;
    case NegativeEdge:
        entry.edge = 1;
        break;
    case PositivePulse:
        entry.edge = odd;
        break;
    case NegativePulse:
        entry.edge = 1 - odd;
        break;
    }
    return 0;
}
