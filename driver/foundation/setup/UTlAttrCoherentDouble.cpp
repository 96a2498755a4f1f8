#include "UTlAttrCoherentDouble.h"

#include "DDrStatus.h"
#include "MvStatusCodes.h"

#include <cmath>

UTlAttrCoherentDouble::UTlAttrCoherentDouble(const char* name, MvAttrAccess access, MvAttrCategory category,
                                             int32_t number, const char* alias1, const char* alias2,
                                             const char* alias3)
    : UTlAttrCoherentDouble(name, access, category, MvAttrVisibilityPublic, number, alias1, alias2, alias3)
{}

UTlAttrCoherentDouble::UTlAttrCoherentDouble(const char* name, MvAttrAccess access, MvAttrCategory category,
                                             MvAttrVisibility visibility, int32_t number, const char* alias1,
                                             const char* alias2, const char* alias3)
    : Body(name, access, category, visibility, number, alias1, alias2, alias3)
{
    InitRangeTable(m_table, m_entries, IVI_VAL_RANGED, true);
}

double UTlAttrCoherentDouble::Get() const
{
    return m_var.Get();
}

double UTlAttrCoherentDouble::Get(const UTlVar::Status& status) const
{
    return m_var.Get(status);
}

DDrStatus UTlAttrCoherentDouble::Set(double value, const Consistency& consistency)
{
    if (IsLocked()) {
        return MORVANE_ERROR_ATTR_IS_LOCKED;
    }
    DDrStatus status = m_var.Set(value);
    if (status.GetSeverity() > 1 || consistency.GetLevel() == Consistency::SetOnly) {
        return status;
    }
    status = UpdateByMode(status, consistency);
    MarkAdapted(status, RealsDiffer(m_var.Get(), value));
    return status;
}

void UTlAttrCoherentDouble::Init(double value, double minimum, double maximum)
{
    m_var.Init(value, minimum, maximum);
    FillIVITable(minimum, maximum);
}

DDrStatus UTlAttrCoherentDouble::SetLimits(double minimum, double maximum)
{
    if (std::isnan(minimum) || std::isnan(maximum)) {
        return MORVANE_ERROR_ATTR_INVALID_VALUE;
    }
    const double previous = m_var.Get();
    DDrStatus status = m_var.SetLimits(minimum, maximum);
    FillIVITable(minimum, maximum);
    if (m_var.Get() != previous) {
        status.KeepWorse(CallUserCallBack());
    }
    return status;
}

DDrStatus UTlAttrCoherentDouble::Mod(double step)
{
    return m_var.Mod(step);
}

void UTlAttrCoherentDouble::FillIVITable(double minimum, double maximum)
{
    m_entries[0] = {minimum, maximum, 0.0, nullptr, 0};
    m_entries[1] = EndEntry();
    GetAttrDesc()->hasRangeTable = VI_TRUE;
}
