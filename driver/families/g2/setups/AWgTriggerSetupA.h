#pragma once

#include <cstdint>

#include "UTlSetupBase.h"

class AWgTriggerSource;

// The trigger settings of a second-generation generator: the class and the
// pattern of external sources that may start the generation.
class AWgTriggerSetupA : public UTlSetupBase
{
public:
    ~AWgTriggerSetupA() override;

    // External sources are numbered -1 to -n; any other number gives none.
    virtual AWgTriggerSource* GetSetupOfTrigSource(int32_t source) const = 0;
    virtual int32_t GetTrigClass() const = 0;
    virtual int32_t GetTrigSourcePattern() const = 0;
    virtual DDrStatus SetTrigClass(int32_t trigClass) = 0;
    virtual DDrStatus SetTrigSrcPattern(int32_t pattern) = 0;

    // The number of external trigger sources (none for a negative count).
    int32_t GetNbrTrigSources() const { return m_nbrTrigSources; }

protected:
    int32_t m_nbrTrigSources = 0;
};
