#pragma once

#include "DTmChannelSetupA.h"
#include "UTlAttrCoherentDouble.h"
#include "UTlAttrString.h"

// The veto input: only its threshold can be set; it is always enabled on the
// positive edge.
class DTmChannelSetupVeto : public DTmChannelSetupA
{
public:
    DTmChannelSetupVeto(const DTmDesc& desc, UTlAttrList& attributes, int32_t channel);
    ~DTmChannelSetupVeto() override;

    void BackAnnotate() override;
    void SaveSetup() override;
    DDrStatus Update() override;
    Activation GetActivation() const override { return Enabled; }
    double GetLevel() const override;
    Slope GetSlope() const override { return PositiveEdge; }
    DDrStatus SetActivation(const Activation& activation) override;
    DDrStatus SetLevel(const double& level) override;
    DDrStatus SetSlope(const Slope& slope) override;
    int32_t MakeParameters(DTmParametersTDC* parameters, int32_t timing) override;

private:
    UTlAttrCoherentDouble m_trigLevel;
    UTlAttrString m_connectorName;
};
