#pragma once

#include <array>
#include <cstdint>

#include "DTmChannelSetupA.h"
#include "UTlAttrCoherentDouble.h"
#include "UTlAttrCoherentEnum.h"
#include "UTlAttrString.h"

// A stop input (channel number 1 and up) or the common input (channel number
// -1): activation, slope, threshold and the connector's name. The common
// input cannot be disabled; pulse slopes exist on the JR576's stop inputs.
class DTmChannelSetupStd : public DTmChannelSetupA
{
public:
    DTmChannelSetupStd(const DTmDesc& desc, UTlAttrList& attributes, int32_t channel);
    ~DTmChannelSetupStd() override;

    void BackAnnotate() override;
    void SaveSetup() override;
    DDrStatus Update() override;
    Activation GetActivation() const override;
    double GetLevel() const override;
    Slope GetSlope() const override;
    DDrStatus SetActivation(const Activation& activation) override;
    DDrStatus SetLevel(const double& level) override;
    DDrStatus SetSlope(const Slope& slope) override;
    int32_t MakeParameters(DTmParametersTDC* parameters, int32_t timing) override;

    uint32_t GetActivationMask() const { return m_activationMask; }
    uint32_t GetSlopeMask() const { return m_slopeMask; }
    const char* GetConnectorName() const { return m_connectorName.Get(); }

private:
    UTlAttrCoherentEnum m_activation;
    UTlAttrCoherentEnum m_trigSlope;
    UTlAttrCoherentDouble m_trigLevel;
    UTlAttrString m_connectorName;
    uint32_t m_activationMask;
    std::array<bool, NbrActivations> m_activationAvailable{};
    uint32_t m_slopeMask;
    std::array<bool, NbrSlopes> m_slopeAvailable{};
};
