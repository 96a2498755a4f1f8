#include "UTlAttrCoherentLong.h"

#include "DDrStatus.h"
#include "MvStatusCodes.h"

UTlAttrCoherentLong::UTlAttrCoherentLong(const char* name, MvAttrAccess access, MvAttrCategory category,
                                         int32_t number, const char* alias1, const char* alias2,
                                         const char* alias3)
    : UTlAttrCoherentLong(name, access, category, MvAttrVisibilityPublic, number, alias1, alias2, alias3)
{}

UTlAttrCoherentLong::UTlAttrCoherentLong(const char* name, MvAttrAccess access, MvAttrCategory category,
                                         MvAttrVisibility visibility, int32_t number, const char* alias1,
                                         const char* alias2, const char* alias3)
    : Body(name, access, category, visibility, number, alias1, alias2, alias3)
{
    InitRangeTable(m_table, m_entries, IVI_VAL_RANGED, true);
}

int32_t UTlAttrCoherentLong::Get() const
{
    return m_var.Get();
}

int32_t UTlAttrCoherentLong::Get(const UTlVar::Status& status) const
{
    return m_var.Get(status);
}

DDrStatus UTlAttrCoherentLong::Set(int32_t value, const Consistency& consistency)
{
    if (IsLocked()) {
        return MORVANE_ERROR_ATTR_IS_LOCKED;
    }
    m_var.m_requested = value;
    if (consistency.GetLevel() == Consistency::SetOnly) {
        return DDrStatus();
    }
    DDrStatus status = UpdateByMode(DDrStatus(), consistency);
    MarkAdapted(status, m_var.Get() != value);
    return status;
}

void UTlAttrCoherentLong::Init(int32_t value, int32_t minimum, int32_t maximum, int32_t modulo)
{
    m_var.Init(value, minimum, maximum, modulo);
    FillIVITable(minimum, maximum, m_var.GetModulo());
}

DDrStatus UTlAttrCoherentLong::SetLimits(int32_t minimum, int32_t maximum)
{
    if (minimum == m_var.GetMinimum() && maximum == m_var.GetMaximum()) {
        return DDrStatus();
    }
    const int32_t previous = m_var.Get();
    DDrStatus status = m_var.SetLimits(minimum, maximum);
    FillIVITable(minimum, maximum, m_var.GetModulo());
    if (m_var.Get() != previous) {
        status.KeepWorse(CallUserCallBack());
    }
    return status;
}

DDrStatus UTlAttrCoherentLong::SetModulo(int32_t modulo)
{
    if (modulo == m_var.GetModulo()) {
        return DDrStatus();
    }
    m_var.SetModulo(modulo);
    FillIVITable(m_var.GetMinimum(), m_var.GetMaximum(), m_var.GetModulo());
    return Update();
}

DDrStatus UTlAttrCoherentLong::Mod(int32_t step)
{
    return m_var.Mod(step);
}

void UTlAttrCoherentLong::FillIVITable(int32_t minimum, int32_t maximum, int32_t modulo)
{
    m_entries[0] = {static_cast<double>(minimum), static_cast<double>(maximum), static_cast<double>(modulo),
                    nullptr, 0};
    m_entries[1] = EndEntry();
    GetAttrDesc()->hasRangeTable = VI_TRUE;
}
