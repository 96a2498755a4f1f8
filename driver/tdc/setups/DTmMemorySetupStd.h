#pragma once

#include <array>

#include "DTmMemorySetup.h"
#include "UTlAttrCoherentEnum.h"
#include "UTlAttrCoherentLong.h"

class DTmDesc;
class UTlAttrList;

// The JR576's choice of when its external memory switches banks: on the
// auxiliary input/output, after a number of events or after an amount of
// memory, published as three instrument attributes.
class DTmMemorySetupStd : public DTmMemorySetup
{
public:
    static constexpr int32_t NbrSwitchModes = 3;

    DTmMemorySetupStd(const DTmDesc& desc, UTlAttrList& attributes);
    ~DTmMemorySetupStd() override;

    void BackAnnotate() override;
    void SaveSetup() override;
    DDrStatus Update() override;
    int32_t MakeParameters(DTmParametersTDC& parameters) override;

    virtual int32_t GetSwitchEnable() const;
    virtual DDrStatus SetSwitchEnable(int32_t index);
    virtual int32_t GetNbrEventSwitch() const;
    virtual DDrStatus SetNbrEventSwitch(int32_t count);
    virtual int32_t GetMemSizeSwitch() const;
    virtual DDrStatus SetMemSizeSwitch(int32_t size);
    // The values last asked for: one written by name while the updates are
    // suspended waits there until the next update puts it in force.
    int32_t GetRequestedSwitchEnable() const;
    int32_t GetRequestedNbrEventSwitch() const;
    int32_t GetRequestedMemSizeSwitch() const;

private:
    const DTmDesc& m_desc;
    UTlAttrList& m_attributes;
    std::array<bool, NbrSwitchModes> m_switchAvailable{true, true, true};
    UTlAttrCoherentEnum m_flagSwitchEnable;
    UTlAttrCoherentLong m_nbrEventSwitch;
    UTlAttrCoherentLong m_sizeMemorySwitch;
};
