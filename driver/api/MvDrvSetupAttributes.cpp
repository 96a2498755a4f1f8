#include "MvDrvSetupAttributes.h"

#include <cmath>

#include "MvDrvLayer.h"
#include "MvStatusCodes.h"
#include "UTlAttrDoubleA.h"
#include "UTlAttrList.h"
#include "UTlAttrLongA.h"

namespace {

template <typename Typed> Typed* Find(const UTlAttrList& list, int32_t channel, const char* name)
{
    UTlAttrA* attribute = nullptr;
    list.GetAttr(channel, name, MvAttrVisibilityPrivate, attribute);
    return dynamic_cast<Typed*>(attribute);
}

const UTlAttrA::Consistency SetOnly(UTlAttrA::Consistency::SetOnly);

} // namespace

void MvDrvSetupAttributes::Store(const char* name, int32_t value) const
{
    if (auto* const attribute = Find<UTlAttrLongA>(m_list, m_channel, name)) {
        attribute->Set(value, SetOnly);
    }
}

void MvDrvSetupAttributes::Store(const char* name, double value) const
{
    if (auto* const attribute = Find<UTlAttrDoubleA>(m_list, m_channel, name)) {
        attribute->Set(value, SetOnly);
    }
}

int32_t MvDrvSetupAttributes::Long(const char* name) const
{
    const auto* const attribute = Find<UTlAttrLongA>(m_list, m_channel, name);
    return attribute != nullptr ? attribute->Get() : 0;
}

double MvDrvSetupAttributes::Real(const char* name) const
{
    const auto* const attribute = Find<UTlAttrDoubleA>(m_list, m_channel, name);
    return attribute != nullptr ? attribute->Get() : 0.0;
}

bool MvDrvSetupAttributes::Differs(double coherent, double request)
{
    constexpr double Tolerance = 1e-15;
    return !(std::fabs(coherent - request) <= Tolerance);
}

void MvDrvSetupAttributes::UpdateKeepingErrors(DDrInstr& instrument, DDrStatus& status)
{
    MvDrv_UpdateKeepingErrors(instrument, status);
}

void MvDrvSetupAttributes::KeepAdapted(DDrStatus& status)
{
    status.KeepWorse(MORVANE_WARN_SETUP_ADAPTED);
}
