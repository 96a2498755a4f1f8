#pragma once

#include <cstdint>

#include "UTlSetupBase.h"

class DTmDesc;
class DTmParametersTDC;
class UTlAttrA;
class UTlAttrList;

// The module-wide settings of a time-to-digital converter: acquisition mode,
// start count, test trigger, time-out, clock reference, the auxiliary and
// veto connectors, clock output and the 13 time corrections.
class DTmSupportSetupA : public UTlSetupBase
{
public:
    static constexpr int32_t NbrConnectors = 3;
    // Auxiliary connectors 1 and 2, and the veto connector.
    static const int32_t connectorValidP[NbrConnectors];

    DTmSupportSetupA(UTlAttrList& attributes, const DTmDesc& desc) : m_attributes(attributes), m_desc(desc) {}
    DTmSupportSetupA(const DTmSupportSetupA&) = delete;
    DTmSupportSetupA& operator=(const DTmSupportSetupA&) = delete;

    virtual int32_t MakeParameters(DTmParametersTDC* parameters) = 0;
    virtual UTlAttrA& Correct(int32_t index) = 0;
    virtual DDrStatus ConfigControlIO(int32_t connector, int32_t signal, int32_t qualifier1,
                                      double qualifier2) = 0;
    virtual DDrStatus GetControlIO(int32_t connector, int32_t* signal, int32_t* qualifier1,
                                   double* qualifier2) = 0;

protected:
    UTlAttrList& m_attributes;
    const DTmDesc& m_desc;
};
