#include "UTlAttrCoherentEnumLong.h"

#include "DDrStatus.h"
#include "MvStatusCodes.h"

UTlAttrCoherentEnumLong::UTlAttrCoherentEnumLong(const char* name, MvAttrAccess access,
                                                 MvAttrCategory category, int32_t number, const char* alias1,
                                                 const char* alias2, const char* alias3)
    : UTlAttrCoherentEnumLong(name, access, category, MvAttrVisibilityPublic, number, alias1, alias2, alias3)
{}

UTlAttrCoherentEnumLong::UTlAttrCoherentEnumLong(const char* name, MvAttrAccess access,
                                                 MvAttrCategory category, MvAttrVisibility visibility,
                                                 int32_t number, const char* alias1, const char* alias2,
                                                 const char* alias3)
    : Body(name, access, category, visibility, number, alias1, alias2, alias3), m_entries(1)
{
    InitRangeTable(m_table, m_entries.data(), IVI_VAL_DISCRETE, false);
}

int32_t UTlAttrCoherentEnumLong::Get() const
{
    return m_var.Get();
}

DDrStatus UTlAttrCoherentEnumLong::Set(int32_t value, const Consistency& consistency)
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

DDrStatus UTlAttrCoherentEnumLong::CallUserCallBack()
{
    DDrStatus status;
    if (IsStringCompatible()) {
        status = m_stringCallBacks.Call(GetAttrDesc(), GetAsString());
    }
    status.KeepWorse(UTlAttrLongA::CallUserCallBack());
    return status;
}

void UTlAttrCoherentEnumLong::Init(int32_t value, int32_t number, const int32_t* values,
                                   const char* const* names)
{
    m_var.Init(value, number, values, names);
    FillIVITable();
}

DDrStatus UTlAttrCoherentEnumLong::SetString(const char* text, const Consistency& consistency)
{
    if (text == nullptr) {
        return DDrStatus();
    }
    int32_t value = 0;
    DDrStatus status = m_var.GetStringVal(text, value);
    if (status.GetSeverity() > 1) {
        return status;
    }
    m_var.m_requested = value;
    if (consistency.GetLevel() != Consistency::SetOnly) {
        status = UpdateByMode(status, consistency);
    }
    return status;
}

DDrStatus UTlAttrCoherentEnumLong::SetAvailable(int32_t value, bool flag, bool* changed)
{
    DDrStatus status = m_var.SetAvailable(value, flag, changed);
    FillIVITable();
    return status;
}

const char* UTlAttrCoherentEnumLong::GetAsString() const
{
    const char* name = m_var.GetAsString();
    return name != nullptr ? name : "";
}

bool UTlAttrCoherentEnumLong::IsStringCompatible() const
{
    return m_var.IsStringCompatible();
}

DDrStatus UTlAttrCoherentEnumLong::SetAttrCallBackString(MvAttrCallBackString callBack, void* user)
{
    if (callBack == nullptr) {
        m_stringCallBacks.Clear();
    } else {
        m_stringCallBacks.Add(callBack, user);
    }
    return DDrStatus();
}

void UTlAttrCoherentEnumLong::FillIVITable()
{
    // A fresh array: a client that fetched the old table must fetch it again.
    std::vector<IviRangeTableEntry> entries;
    entries.reserve(static_cast<size_t>(m_var.GetNbrEnums()) + 1);
    for (int32_t i = 0; i < m_var.GetNbrEnums(); ++i) {
        int32_t value = 0;
        bool available = false;
        const char* name = nullptr;
        m_var.GetEnum(i, value, available, name);
        if (available) {
            const double real = value;
            entries.push_back({real, real, real, CommandText(name), value});
        }
    }
    entries.push_back(EndEntry());
    m_entries = std::move(entries);
    m_table.rangeValues = m_entries.data();
    if (m_var.IsStringCompatible()) {
        GetAttrDesc()->hasStringValue = VI_TRUE;
    }
    GetAttrDesc()->hasRangeTable = VI_TRUE;
}
