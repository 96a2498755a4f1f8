#include "DDrChanSetupA.h"

#include "DDrStatus.h"
#include "TRcChanDesc.h"
#include "UTlAttrList.h"
#include "UTlCoherentEnum.h"
#include "UTlCrt.h"
#include "UTlKeptTable.h"

#include <array>
#include <cstring>
#include <span>

const char* const DDrChanSetupA::l_couplingText[3] = {"Gnd", "DC", "AC"};
const char* const DDrChanSetupA::l_impedanceText[5] = {"Gnd", "1M", "50", "1M with 50 entry",
                                                       "50 with 1M entry"};
const char* const DDrChanSetupA::l_multiInputText[2] = {"A", "B"};
const double DDrChanSetupA::l_doubleBwlValues[6] = {0, 25000000, 700000000, 200000000, 20000000, 35000000};
const double DDrChanSetupA::l_doubleFullScale[NbrFullScales] = {
    0,    0.001, 0.0015, 0.002, 0.0025, 0.004, 0.005, 0.008, 0.01,  0.015, 0.02,  0.025, 0.04,  0.05,
    0.08, 0.1,   0.15,   0.2,   0.25,   0.4,   0.5,   0.8,   1.0,   1.75,  2.0,   2.2,   4.0,   5.0,
    8.0,  10.0,  15.0,   20.0,  25.0,   40.0,  50.0,  80.0,  100.0, 150.0, 200.0, 250.0, 400.0, 500.0};
const float DDrChanSetupA::l_floatOffsetRange[NbrOffsetRanges] = {
    0.0f,  0.01f,  0.012f, 0.015f, 0.02f,  0.025f, 0.04f,  0.05f,  0.06f,  0.08f, 0.1f,  0.12f,
    0.15f, 0.2f,   0.25f,  0.4f,   0.5f,   0.6f,   0.8f,   1.0f,   1.2f,   1.5f,  2.0f,  2.5f,
    4.0f,  5.0f,   6.0f,   8.0f,   10.0f,  12.0f,  15.0f,  20.0f,  25.0f,  40.0f, 50.0f, 60.0f,
    80.0f, 100.0f, 120.0f, 150.0f, 200.0f, 250.0f, 400.0f, 500.0f, 600.0f, 800.0f};

DDrChanSetupA::DDrChanSetupA(UTlAttrList& attrList, const TRcChanDesc& chanDesc, const Visibility& visibility)
    : m_attrList(attrList), m_type("m_type", MvAttrAccessReadOnly, MvAttrCategoryChannel,
                                   MvAttrVisibilityPublic, chanDesc.GetUserChanNbr(), "chType"),
      m_connectorName("m_connectorName", MvAttrAccessReadOnly, MvAttrCategoryChannel, MvAttrVisibilityPublic,
                      chanDesc.GetUserChanNbr(), "chConnectorName")
{
    m_connectorName.Set(chanDesc.GetName(), UTlAttrA::Consistency::SetOnly);
    m_type.Set(chanDesc.GetType(), UTlAttrA::Consistency::SetOnly);
    switch (visibility.GetLevel()) {
    case Visibility::Calibration:
        m_calState = 1;
        break;
    case Visibility::Publish: {
        // All or nothing: no destructor runs for a setup whose construction threw.
        const std::array<UTlAttrA*, 2> published{&m_type, &m_connectorName};
        m_attrList.AddAttributes(std::span(published).first(chanDesc.GetIntChanNbr() >= 0 ? 2 : 1));
        break;
    }
    default:
        break;
    }
}

// The list withdraws only this object's entries, so a setup that never
// published leaves a published twin of the same channel in place.
DDrChanSetupA::~DDrChanSetupA()
{
    m_attrList.RemoveAttribute(&m_type);
    m_attrList.RemoveAttribute(&m_connectorName);
}

DDrChanSetupA& DDrChanSetupA::Copy(const DDrChanSetupA& other)
{
    m_type.Set(other.m_type.Get(), UTlAttrA::Consistency::SetOnly);
    m_connectorName.Set(other.m_connectorName.Get(), UTlAttrA::Consistency::SetOnly);
    m_calState = other.m_calState;
    return *this;
}

void DDrChanSetupA::FromOldToNew(const MvCouplAndImp& combined, Coupling& coupling,
                                 Impedance& impedance) const
{
    switch (combined) {
    case 0:
        coupling = 0;
        impedance = 0;
        break;
    case 2:
        coupling = 2;
        impedance = 1;
        break;
    case 3:
        coupling = 1;
        impedance = 2;
        break;
    case 4:
        coupling = 2;
        impedance = 2;
        break;
    default:
        coupling = 1;
        impedance = 1;
        break;
    }
}

// The combined code has no room for the impedances 3 and 4: they map like 1
// and 2.
void DDrChanSetupA::FromNewToOld(const Coupling& coupling, const Impedance& impedance,
                                 MvCouplAndImp& combined) const
{
    const bool highImpedance = impedance == 1 || impedance == 3;
    const bool lowImpedance = impedance == 2 || impedance == 4;
    if (coupling == 0 || impedance == 0) {
        combined = 0;
    } else if (coupling == 2 && highImpedance) {
        combined = 2;
    } else if (coupling == 1 && lowImpedance) {
        combined = 3;
    } else if (coupling == 2 && lowImpedance) {
        combined = 4;
    } else {
        combined = 1;
    }
}

double DDrChanSetupA::ConvertFullScaleToVolts(MvFixedFS code)
{
    return InitFullScaleForConversion().ConvertToDouble(code);
}

const UTlCoherentEnum& DDrChanSetupA::InitFullScaleForConversion()
{
    // Never destroyed by exit (an unload deletes it): reads of a run that
    // goes on during exit() still convert.
    static const UTlCoherentEnum& conversion = UTlKeptTable::Make<UTlCoherentEnum>(
        DefaultFullScale, NbrFullScales, false, nullptr, nullptr, l_doubleFullScale);
    return conversion;
}

MvFixedFS DDrChanSetupA::NthOfferedFullScale(const char* text, const FullScaleList& offered)
{
    if (text == nullptr) {
        return -2;
    }
    if (std::strchr(text, '#') != nullptr) {
        return -1;
    }
    int32_t wanted = 0;
    if (UTlCrt::sscanf_s32(text, &wanted) != 1 || wanted < 0) {
        return -2;
    }
    for (MvFixedFS code = 0; code < NbrFullScales; ++code) {
        if (offered[static_cast<std::size_t>(code)] && wanted-- == 0) {
            return code;
        }
    }
    return -2;
}
