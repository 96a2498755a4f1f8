#include "DTmChannelSetupVeto.h"

#include <array>

#include "DDrStatus.h"
#include "DTmParametersTDC.h"
#include "MvStatusCodes.h"
#include "UTlAttrList.h"

DTmChannelSetupVeto::DTmChannelSetupVeto(const DTmDesc& desc, UTlAttrList& attributes, int32_t channel)
    : DTmChannelSetupA(desc, attributes),
      m_trigLevel("m_trigLevel", MvAttrAccessReadWrite, MvAttrCategoryChannel, MvAttrVisibilityPublic,
                  channel, "trThres1"),
      m_connectorName("m_connectorName", MvAttrAccessReadOnly, MvAttrCategoryChannel, MvAttrVisibilityPublic,
                      channel, "chConnectorName")
{
    m_connectorName.Set("VETO IN", UTlAttrA::Consistency::SetOnly);
    m_trigLevel.Init(LevelMax, LevelMin, LevelMax);
    // Registered last and all or nothing: no destructor runs for a setup
    // whose construction threw.
    m_attributes.AddAttributes(std::array<UTlAttrA*, 2>{&m_trigLevel, &m_connectorName});
}

DTmChannelSetupVeto::~DTmChannelSetupVeto()
{
    m_attributes.RemoveAttribute(&m_trigLevel);
    m_attributes.RemoveAttribute(&m_connectorName);
}

void DTmChannelSetupVeto::BackAnnotate()
{
    m_trigLevel.BackAnnotate();
}

void DTmChannelSetupVeto::SaveSetup()
{
    m_trigLevel.SaveParam();
}

DDrStatus DTmChannelSetupVeto::Update()
{
    m_trigLevel.Update();
    return DDrStatus();
}

double DTmChannelSetupVeto::GetLevel() const
{
    return m_trigLevel.Get();
}

DDrStatus DTmChannelSetupVeto::SetActivation(const Activation&)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus DTmChannelSetupVeto::SetLevel(const double& level)
{
    m_trigLevel.Set(level, UTlAttrA::Consistency::SetOnly);
    return DDrStatus();
}

DDrStatus DTmChannelSetupVeto::SetSlope(const Slope&)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

int32_t DTmChannelSetupVeto::MakeParameters(DTmParametersTDC* parameters, int32_t)
{
    if (parameters != nullptr) {
        parameters->vetoThreshold = ThresholdCode(GetLevel());
    }
    return 0;
}
