#pragma once

#include <cstdint>

#include "UTlSetupBase.h"

class DTmDesc;
class DTmParametersTDC;
class UTlAttrList;

// The settings of one input of a time-to-digital converter (activation, edge,
// threshold), kept in attributes of the instrument's list; each input writes
// its share of the parameter block for the timing channels it feeds.
class DTmChannelSetupA : public UTlSetupBase
{
public:
    enum Activation : int32_t
    {
        Enabled = 0,
        Disabled = 1
    };
    enum Slope : int32_t
    {
        PositiveEdge = 0,
        NegativeEdge = 1,
        PositivePulse = 2,
        NegativePulse = 3
    };
    static constexpr int32_t NbrActivations = 2;
    static constexpr int32_t NbrSlopes = 4;
    static const char* const activationNamePP[NbrActivations];
    static const char* const slopeNamePP[NbrSlopes];

    static constexpr double LevelMin = -1.5;
    static constexpr double LevelMax = 1.5;
    // Bit 31 of a mode word: the input is disabled.
    static constexpr uint32_t ModeDisabled = 0x80000000u;

    DTmChannelSetupA(const DTmDesc& desc, UTlAttrList& attributes) : m_desc(desc), m_attributes(attributes) {}
    DTmChannelSetupA(const DTmChannelSetupA&) = delete;
    DTmChannelSetupA& operator=(const DTmChannelSetupA&) = delete;

    virtual Activation GetActivation() const = 0;
    virtual double GetLevel() const = 0;
    virtual Slope GetSlope() const = 0;
    virtual DDrStatus SetActivation(const Activation& activation) = 0;
    virtual DDrStatus SetLevel(const double& level) = 0;
    virtual DDrStatus SetSlope(const Slope& slope) = 0;
    virtual int32_t MakeParameters(DTmParametersTDC* parameters, int32_t timing) = 0;
    virtual DDrStatus SetSetupValues(int32_t mode, double level, int32_t reserved);
    virtual DDrStatus GetSetupValues(int32_t* mode, double* level, int32_t* reserved) const;

    // The 12-bit threshold converter code of a level from -1.5 to 1.5,
    // truncated toward zero.
    static int32_t ThresholdCode(double level);

protected:
    bool IsJR576() const;

    const DTmDesc& m_desc;
    UTlAttrList& m_attributes;
};

// Sets the target's activation, slope and level from the source's.
DTmChannelSetupA& CopySetupValues(const DTmChannelSetupA& source, DTmChannelSetupA& target);
