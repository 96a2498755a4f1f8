#include "UTlAttrCoherentScale.h"

#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "UTlScale.h"

#include <algorithm>

UTlAttrCoherentScale::UTlAttrCoherentScale(const char* name, MvAttrAccess access, MvAttrCategory category,
                                           int32_t number, const char* alias1, const char* alias2,
                                           const char* alias3)
    : Body(name, access, category, MvAttrVisibilityPublic, number, alias1, alias2, alias3)
{
    InitRangeTable(m_table, m_entries, IVI_VAL_RANGED, true);
}

UTlAttrCoherentScale::UTlAttrCoherentScale(const UTlAttrCoherentScale& other) : Body()
{
    Copy(other);
    CopyCoherent(other);
    // The copied descriptor tells of a range table: the copy carries one.
    std::copy(std::begin(other.m_entries), std::end(other.m_entries), std::begin(m_entries));
    m_table = other.m_table;
    m_table.rangeValues = m_entries;
}

double UTlAttrCoherentScale::Get() const
{
    return m_var.Get();
}

double UTlAttrCoherentScale::Get(const UTlVar::Status& status) const
{
    return m_var.Get(status);
}

DDrStatus UTlAttrCoherentScale::Set(double value, const Consistency& consistency)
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

void UTlAttrCoherentScale::Init(double value, int32_t nbrScales, const UTlScale* scales)
{
    m_var.Init(value, nbrScales, scales);
    FillIVITable(nbrScales, scales);
}

void UTlAttrCoherentScale::SetScales(int32_t nbrScales, const UTlScale* scales)
{
    m_var.SetScales(nbrScales, scales);
    FillIVITable(nbrScales, scales);
}

void UTlAttrCoherentScale::GetIndices(double value, int32_t& scaleIndex, int32_t& indexFromTop,
                                      int32_t& indexFromBottom) const
{
    m_var.GetIndices(value, scaleIndex, indexFromTop, indexFromBottom);
}

int32_t UTlAttrCoherentScale::NbrScales() const
{
    return m_var.NbrScales();
}

DDrStatus UTlAttrCoherentScale::Mod(int32_t points)
{
    return m_var.Mod(points);
}

void UTlAttrCoherentScale::FillIVITable(int32_t nbrScales, const UTlScale* scales)
{
    const int32_t count = scales != nullptr ? std::clamp(nbrScales, 0, MaxTableScales) : 0;
    for (int32_t i = 0; i < count; ++i) {
        m_entries[i] = {scales[i].GetFirst(), scales[i].GetLast(), scales[i].GetStep(), m_ViStringEmpty, 0};
    }
    m_entries[count] = EndEntry();
    GetAttrDesc()->hasRangeTable = VI_TRUE;
}
