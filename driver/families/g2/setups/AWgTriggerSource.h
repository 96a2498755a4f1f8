#pragma once

#include <array>
#include <cstdint>

#include "UTlAttrCoherentDouble.h"
#include "UTlAttrCoherentEnum.h"
#include "UTlSetupBase.h"

class AWgDesc;

// One external trigger input of a second-generation generator: coupling,
// level and slope, checked against what the descriptor offers. Nothing
// applies them to the hardware; they are stored, adapted and reported.
class AWgTriggerSource : public UTlSetupBase
{
public:
    static constexpr int32_t NbrCouplings = 5;
    static constexpr int32_t NbrSlopes = 6;
    static const char* const CouplingNames[NbrCouplings];
    static const char* const SlopeNames[NbrSlopes];

    explicit AWgTriggerSource(const AWgDesc& desc);
    ~AWgTriggerSource() override;

    void BackAnnotate() override;
    void SaveSetup() override;
    DDrStatus Update() override;

    bool IsCouplingAvailable(int32_t coupling) const;
    bool IsSlopeAvailable(int32_t slope) const;

    UTlAttrCoherentEnum& Coupling() { return m_coupling; }
    UTlAttrCoherentDouble& Level() { return m_level; }
    UTlAttrCoherentEnum& Slope() { return m_slope; }
    // Half the descriptor's trigger level range: the level's limits.
    double GetLevelRange() const { return m_levelRange; }

private:
    UTlAttrCoherentEnum m_coupling;
    UTlAttrCoherentDouble m_level;
    UTlAttrCoherentEnum m_slope;
    std::array<bool, NbrCouplings> m_availCoupling{};
    std::array<bool, NbrSlopes> m_availSlope{};
    double m_levelRange = 0.0;
};
