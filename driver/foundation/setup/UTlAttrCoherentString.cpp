#include "UTlAttrCoherentString.h"

#include "DDrStatus.h"
#include "MvStatusCodes.h"

UTlAttrCoherentString::UTlAttrCoherentString(const char* name, MvAttrAccess access, MvAttrCategory category,
                                             int32_t number, const char* alias1, const char* alias2,
                                             const char* alias3)
    : UTlAttrStringA(name, access, category, MvAttrVisibilityPublic, number, alias1, alias2, alias3)
{}

const char* UTlAttrCoherentString::Get() const
{
    return m_coherent.c_str();
}

const char* UTlAttrCoherentString::Get(const UTlVar::Status& status) const
{
    switch (status.GetLevel()) {
    case UTlVar::Status::Requested:
        return m_requested.c_str();
    case UTlVar::Status::Saved:
        return m_saved.c_str();
    default:
        return m_coherent.c_str();
    }
}

DDrStatus UTlAttrCoherentString::Set(const char* value, const Consistency& consistency)
{
    if (IsLocked()) {
        return MORVANE_ERROR_ATTR_IS_LOCKED;
    }
    const std::string asked = value != nullptr ? value : "";
    m_requested = asked;
    m_coherent = asked;
    if (consistency.GetLevel() == Consistency::SetOnly) {
        return DDrStatus();
    }
    DDrStatus status = UpdateByMode(DDrStatus(), consistency);
    MarkAdapted(status, m_coherent != asked);
    return status;
}

void UTlAttrCoherentString::AssignVoidPointer(void*) const {}

DDrStatus UTlAttrCoherentString::GetRangeTable(IviRangeTable*) const
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

void UTlAttrCoherentString::InstallCoertionSetup(UTlSetupBase* setup)
{
    UTlAttrCoherentA::InstallCoertionSetup(setup);
}

DDrStatus UTlAttrCoherentString::Update()
{
    if (m_coherent == m_requested) {
        return DDrStatus();
    }
    m_coherent = m_requested;
    return CallUserCallBack();
}

void UTlAttrCoherentString::BackAnnotate()
{
    m_requested = m_coherent;
}

void UTlAttrCoherentString::SaveParam()
{
    m_saved = m_coherent;
}
