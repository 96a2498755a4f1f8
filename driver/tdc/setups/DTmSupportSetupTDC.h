#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "DTmSupportSetupA.h"
#include "UTlAttrCoherentDouble.h"
#include "UTlAttrCoherentEnum.h"
#include "UTlAttrCoherentLong.h"

// The support setup of the three models. The two debug selectors exist but
// are never published.
class DTmSupportSetupTDC : public DTmSupportSetupA
{
public:
    static constexpr int32_t NbrAuxSignals = 64;
    static constexpr int32_t NbrAcqTypes = 3;
    static constexpr int32_t NbrVetoSignals = 5;
    static constexpr int32_t NbrCorrections = 13;
    static constexpr int32_t SignalClock = 34;
    static constexpr double TimeoutMax = 16.10612733;
    static constexpr double TickSeconds = 3e-8;

    static const char* const nameTestingPP[2];
    static const char* const nameAcqTypePP[NbrAcqTypes];
    static const uint32_t modeAcqTypeP[NbrAcqTypes];
    static const char* const nameTimeoutModePP[2];
    static const char* const nameClockRefPP[2];
    static const std::array<const char*, NbrAuxSignals> nameAuxSignalPP;
    static const char* const nameAuxTermPP[2];
    static const char* const nameVetoSignalPP[NbrVetoSignals];
    static const std::array<bool, NbrAuxSignals> availAuxSignalJR576P;
    static const std::array<bool, NbrAuxSignals> availAuxSignalJR59xP;

    DTmSupportSetupTDC(UTlAttrList& attributes, const DTmDesc& desc);
    ~DTmSupportSetupTDC() override;

    void BackAnnotate() override;
    void SaveSetup() override;
    DDrStatus Update() override;
    int32_t MakeParameters(DTmParametersTDC* parameters) override;
    UTlAttrA& Correct(int32_t index) override;
    DDrStatus ConfigControlIO(int32_t connector, int32_t signal, int32_t qualifier1,
                              double qualifier2) override;
    DDrStatus GetControlIO(int32_t connector, int32_t* signal, int32_t* qualifier1,
                           double* qualifier2) override;

    // Takes the 13 corrections from the descriptor again, as current values.
    void InitCorrections();

private:
    template <typename Visit> void ForEachAttribute(Visit visit);
    UTlAttrCoherentEnum* SignalOf(int32_t connector);
    UTlAttrCoherentEnum* TermOf(int32_t connector);

    std::array<bool, 2> m_availBoth{true, true};
    std::array<bool, NbrAcqTypes> m_availAcqType{};
    std::array<bool, NbrAuxSignals> m_availAuxSignal{};
    std::array<bool, NbrVetoSignals> m_availVeto{};
    UTlAttrCoherentEnum m_attrTestTrigger;
    UTlAttrCoherentLong m_attrStartCount;
    UTlAttrCoherentEnum m_attrAcqType;
    UTlAttrCoherentDouble m_attrTimeout;
    UTlAttrCoherentEnum m_attrTimeoutMode;
    UTlAttrCoherentEnum m_attrClockRef;
    UTlAttrCoherentEnum m_attrAux1Signal;
    UTlAttrCoherentEnum m_attrAux2Signal;
    UTlAttrCoherentEnum m_attrAux1Term;
    UTlAttrCoherentEnum m_attrAux2Term;
    UTlAttrCoherentEnum m_attrVetoSignal;
    UTlAttrCoherentLong m_attrAux1Debug;
    UTlAttrCoherentLong m_attrAux2Debug;
    UTlAttrCoherentLong m_attrClockOutput;
    std::array<std::unique_ptr<UTlAttrCoherentLong>, NbrCorrections> m_attrCorrect;
    // The attributes in the list, in the order they are added: kept from
    // the constructor so that the destructor takes them back without
    // allocating.
    static constexpr size_t NbrPublished = 12 + NbrCorrections;
    std::array<UTlAttrA*, NbrPublished> m_published{};
};
