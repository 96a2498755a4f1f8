#include "UTlAttrCoherentEnum.h"

#include "DDrStatus.h"
#include "MvStatusCodes.h"

#include <algorithm>
#include <cstring>

UTlAttrCoherentEnum::UTlAttrCoherentEnum()
{
    InitRangeTable(m_table, m_entries, IVI_VAL_DISCRETE, false);
}

UTlAttrCoherentEnum::UTlAttrCoherentEnum(const char* name, MvAttrAccess access, MvAttrCategory category,
                                         int32_t number, const char* alias1, const char* alias2,
                                         const char* alias3)
    : UTlAttrCoherentEnum(name, access, category, MvAttrVisibilityPublic, number, alias1, alias2, alias3)
{}

UTlAttrCoherentEnum::UTlAttrCoherentEnum(const char* name, MvAttrAccess access, MvAttrCategory category,
                                         MvAttrVisibility visibility, int32_t number, const char* alias1,
                                         const char* alias2, const char* alias3)
    : Body(name, access, category, visibility, number, alias1, alias2, alias3)
{
    InitRangeTable(m_table, m_entries, IVI_VAL_DISCRETE, false);
}

int32_t UTlAttrCoherentEnum::Get() const
{
    return m_var.Get();
}

DDrStatus UTlAttrCoherentEnum::Set(int32_t index, const Consistency& consistency)
{
    if (IsLocked()) {
        return MORVANE_ERROR_ATTR_IS_LOCKED;
    }
    DDrStatus status = m_var.Set(index);
    if (consistency.GetLevel() == Consistency::SetOnly) {
        return status;
    }
    status = UpdateByMode(status, consistency);
    MarkAdapted(status, m_var.Get() != index);
    return status;
}

DDrStatus UTlAttrCoherentEnum::CallUserCallBack()
{
    DDrStatus status;
    if (IsStringCompatible()) {
        status = m_stringCallBacks.Call(GetAttrDesc(), GetAsString());
    }
    status.KeepWorse(UTlAttrLongA::CallUserCallBack());
    return status;
}

void UTlAttrCoherentEnum::Init(int32_t index, int32_t number, bool circular, const char* const* names,
                               bool* available, const double* values)
{
    m_var.Init(index, number, circular, names, available, values);
    FillIVITable(m_var.GetNbrEnum(), available);
}

void UTlAttrCoherentEnum::InitNames(int32_t number, std::initializer_list<const char*> names)
{
    const size_t count = static_cast<size_t>(std::max(number, 0));
    std::vector<std::string> texts(count);
    std::vector<const char*> pointers(count, nullptr);
    auto available = std::make_unique<bool[]>(std::max<size_t>(count, 1));
    size_t i = 0;
    for (const char* name : names) {
        if (i == count) {
            break;
        }
        if (name != nullptr) {
            texts[i] = name;
            available[i] = true;
        }
        ++i;
    }
    for (i = 0; i < count; ++i) {
        pointers[i] = available[i] ? texts[i].c_str() : nullptr;
    }
    const OwnNames previous = AdoptNames({std::move(texts), std::move(pointers), std::move(available)});
    Init(0, number, false, m_ownNames.data(), m_ownAvailable.get(), nullptr);
}

UTlAttrCoherentEnum::OwnNames UTlAttrCoherentEnum::AdoptNames(OwnNames next)
{
    OwnNames previous{std::move(m_ownNameTexts), std::move(m_ownNames), std::move(m_ownAvailable)};
    m_ownNameTexts = std::move(next.texts);
    m_ownNames = std::move(next.names);
    m_ownAvailable = std::move(next.available);
    return previous;
}

void UTlAttrCoherentEnum::CopyCoherent(const UTlAttrLongA& other)
{
    Body::CopyCoherent(other);
    const auto* source = dynamic_cast<const UTlAttrCoherentEnum*>(&other);
    if (source == nullptr || source == this || source->m_ownAvailable == nullptr ||
        m_var.GetAvailable() != source->m_ownAvailable.get()) {
        return;
    }
    const size_t count = source->m_ownNames.size();
    std::vector<std::string> texts = source->m_ownNameTexts;
    std::vector<const char*> pointers(count, nullptr);
    auto available = std::make_unique<bool[]>(std::max<size_t>(count, 1));
    for (size_t i = 0; i < count; ++i) {
        pointers[i] = source->m_ownNames[i] != nullptr ? texts[i].c_str() : nullptr;
        available[i] = source->m_ownAvailable[i];
    }
    // The range table may still point into the names this attribute made
    // before: it is built again on the new ones before those go.
    const bool ownTable = m_ownAvailable != nullptr;
    const OwnNames previous = AdoptNames({std::move(texts), std::move(pointers), std::move(available)});
    // Init makes the copied index also the requested and the saved one.
    const int32_t requested = m_var.m_requested;
    const int32_t saved = m_var.m_saved;
    m_var.Init(m_var.Get(), m_var.GetNbrEnum(), m_var.IsCircular(), m_ownNames.data(), m_ownAvailable.get(),
               nullptr);
    m_var.m_requested = requested;
    m_var.m_saved = saved;
    if (ownTable) {
        FillIVITable(m_var.GetNbrEnum(), m_ownAvailable.get());
    }
}

DDrStatus UTlAttrCoherentEnum::SetString(const char* text, const Consistency& consistency)
{
    if (text != nullptr && m_var.HasNames()) {
        for (int32_t index = 0; index < m_var.GetNbrEnum(); ++index) {
            const char* name = m_var.ConvertToString(index);
            if (*name != '\0' && std::strcmp(name, text) == 0) {
                return Set(index, consistency);
            }
        }
    }
    return MORVANE_ERROR_ATTR_INVALID_VALUE;
}

DDrStatus UTlAttrCoherentEnum::SetAvailable(bool* available, bool* changed, bool force)
{
    bool variableChanged = false;
    DDrStatus status = m_var.SetAvailable(available, &variableChanged, force);
    if (variableChanged) {
        FillIVITable(m_var.GetNbrEnum(), available);
        status.KeepWorse(CallUserCallBack());
    }
    if (changed != nullptr) {
        *changed = variableChanged;
    }
    return status;
}

int32_t UTlAttrCoherentEnum::GetNbrEnum() const
{
    return m_var.GetNbrEnum();
}

int32_t UTlAttrCoherentEnum::GetNbrAvailable() const
{
    return m_var.GetNbrAvailable();
}

const char* UTlAttrCoherentEnum::ConvertToString(int32_t index) const
{
    return m_var.ConvertToString(index);
}

double UTlAttrCoherentEnum::ConvertToDouble(int32_t index) const
{
    return m_var.ConvertToDouble(index);
}

const char* UTlAttrCoherentEnum::GetAsString() const
{
    return m_var.ConvertToString(m_var.Get());
}

double UTlAttrCoherentEnum::GetAsDouble() const
{
    return m_var.ConvertToDouble(m_var.Get());
}

int32_t UTlAttrCoherentEnum::FindClosestEnum(double value) const
{
    return m_var.FindClosestEnum(value);
}

bool UTlAttrCoherentEnum::IsStringCompatible() const
{
    return m_var.HasNames();
}

DDrStatus UTlAttrCoherentEnum::SetAttrCallBackString(MvAttrCallBackString callBack, void* user)
{
    if (callBack == nullptr) {
        m_stringCallBacks.Clear();
    } else {
        m_stringCallBacks.Add(callBack, user);
    }
    return DDrStatus();
}

DDrStatus UTlAttrCoherentEnum::Mod(int32_t steps)
{
    return m_var.Mod(steps);
}

void UTlAttrCoherentEnum::FillIVITable(int32_t number, const bool* available)
{
    const bool named = m_var.HasNames();
    int32_t count = 0;
    for (int32_t i = 0; i < number && count < MaxTableEntries; ++i) {
        if (available == nullptr || available[i]) {
            const double index = i;
            m_entries[count++] = {index, index, index,
                                  CommandText(named ? m_var.ConvertToString(i) : m_ViStringEmpty), 0};
        }
    }
    m_entries[count] = EndEntry();
    if (named) {
        GetAttrDesc()->hasStringValue = VI_TRUE;
    }
    GetAttrDesc()->hasRangeTable = VI_TRUE;
}
