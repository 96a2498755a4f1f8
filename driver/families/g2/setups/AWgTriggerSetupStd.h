#pragma once

#include <array>
#include <memory>
#include <vector>

#include "AWgTriggerSetupA.h"
#include "UTlAttrCoherentEnum.h"
#include "UTlAttrCoherentLong.h"

class AWgDesc;

// The trigger setup of the NF866 and NF863: one source per external
// trigger input of the descriptor, the class among those it offers and the
// source pattern, whose bits must name existing sources.
class AWgTriggerSetupStd : public AWgTriggerSetupA
{
public:
    static constexpr int32_t NbrClasses = 3;
    static const char* const ClassNames[NbrClasses];

    explicit AWgTriggerSetupStd(const AWgDesc& desc);
    ~AWgTriggerSetupStd() override;

    void BackAnnotate() override;
    void SaveSetup() override;
    DDrStatus Update() override;
    AWgTriggerSource* GetSetupOfTrigSource(int32_t source) const override;
    int32_t GetTrigClass() const override;
    int32_t GetTrigSourcePattern() const override;
    DDrStatus SetTrigClass(int32_t trigClass) override;
    DDrStatus SetTrigSrcPattern(int32_t pattern) override;

    // Bit i set for every existing source i (all 32 bits from 32 sources on).
    uint32_t GetAllSourcesMask() const { return m_allSourcesMask; }

private:
    uint32_t m_allSourcesMask = 0;
    std::vector<std::unique_ptr<AWgTriggerSource>> m_sources;
    UTlAttrCoherentEnum m_trigClass;
    UTlAttrCoherentLong m_sourcePattern;
    std::array<bool, NbrClasses> m_availClass{};
};
