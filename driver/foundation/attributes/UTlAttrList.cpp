#include "UTlAttrList.h"

#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "UTlAttrDoubleA.h"
#include "UTlAttrInt64A.h"
#include "UTlAttrLongA.h"
#include "UTlDebug.h"
#include "UTlFunc.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

constexpr char DisableUpdateOption[] = "disableUpdate";
// Each line of the report of undestroyed attributes fits this buffer.
constexpr size_t UndestroyedLineSize = 256;

bool IsRegisterCategory(const UTlAttrA& attribute)
{
    const int32_t category = attribute.GetAttrDesc()->category;
    return category == MvAttrCategoryHardwareRegister || category == MvAttrCategoryRegisterEx ||
           category == MvAttrCategoryRegisterExBitField;
}

bool IsWritable(const UTlAttrA& attribute)
{
    const int32_t access = attribute.GetAttrDesc()->access;
    return access == MvAttrAccessReadWrite || access == MvAttrAccessWriteOnly;
}

UTlAttrLongA* AsRegister(UTlAttrA* attribute)
{
    return IsRegisterCategory(*attribute) ? dynamic_cast<UTlAttrLongA*>(attribute) : nullptr;
}

} // namespace

UTlAttrList::UTlAttrList() : m_enabled(false), m_instrumentId(-1) {}

UTlAttrList::UTlAttrList(int32_t instrumentId) : m_enabled(true), m_instrumentId(instrumentId) {}

UTlAttrList::~UTlAttrList()
{
    if (!m_entries.empty()) {
        ReportUndestroyed();
    }
}

void UTlAttrList::ReportUndestroyed() const
{
    char line[UndestroyedLineSize];
    UTlFunc::ClipStringIntoChar(line, sizeof line,
                                "List of undestroyed UTlAttrA objects (should always be empty):\n");
    UTlDebug::OutputString(line);
    for (const auto& [key, attribute] : m_entries) {
        std::snprintf(line, sizeof line, "Name: %s, Channel: %d\n", key.GetName().c_str(), key.GetChannel());
        UTlDebug::OutputString(line);
    }
}

void UTlAttrList::AddAttribute(UTlAttrA* attribute)
{
    if (m_closed || !m_enabled || attribute == nullptr) {
        return;
    }
    const int32_t channel = attribute->GetAttrDesc()->channel;
    const UTlAttrA::AliasList& aliases = attribute->GetAliasList();
    const size_t first = attribute->GetHideOriginalAlias() ? 1 : 0;
    try {
        for (size_t i = first; i < aliases.size(); ++i) {
            // The first registration of a key wins.
            m_entries.emplace(UTlAttrSort(aliases[i], channel), attribute);
        }
    } catch (...) {
        // All or nothing: an owner whose registration ran out of memory
        // removes only what it knows it added, and the names registered so
        // far would outlive the attribute.
        RemoveAttribute(attribute);
        throw;
    }
}

int UTlAttrList::RemoveAttribute(UTlAttrA* attribute)
{
    if (!m_enabled || attribute == nullptr) {
        return 0;
    }
    const int32_t channel = attribute->GetAttrDesc()->channel;
    int removed = 0;
    for (const std::string& alias : attribute->GetAliasList()) {
        const auto entry = m_entries.find(UTlAttrSort::View{alias, channel});
        // An entry under a shared name may belong to another attribute.
        if (entry != m_entries.end() && entry->second == attribute) {
            m_entries.erase(entry);
            ++removed;
        }
    }
    return removed;
}

void UTlAttrList::AddAttributes(std::span<UTlAttrA* const> attributes)
{
    try {
        for (UTlAttrA* attribute : attributes) {
            AddAttribute(attribute);
        }
    } catch (...) {
        // An attribute whose entries were never added has none to remove.
        RemoveAttributes(attributes);
        throw;
    }
}

void UTlAttrList::RemoveAttributes(std::span<UTlAttrA* const> attributes)
{
    for (UTlAttrA* attribute : attributes) {
        RemoveAttribute(attribute);
    }
}

bool UTlAttrList::AttributeExist(const UTlAttrA* attribute) const
{
    if (attribute == nullptr) {
        return false;
    }
    const int32_t channel = attribute->GetAttrDesc()->channel;
    if (m_entries.contains(UTlAttrSort::View{attribute->GetName(), channel})) {
        return true;
    }
    const UTlAttrA::AliasList& aliases = attribute->GetAliasList();
    return std::any_of(aliases.begin(), aliases.end(), [&](const std::string& alias) {
        return m_entries.contains(UTlAttrSort::View{alias, channel});
    });
}

int32_t UTlAttrList::ResolveChannel(int32_t channel) const
{
    return channel == MasterBoardChannel ? m_masterBoardId : channel;
}

bool UTlAttrList::Find(const char* name, int32_t channel, iterator& entry) const
{
    if (name == nullptr) {
        return false;
    }
    entry = m_entries.find(UTlAttrSort::View{name, ResolveChannel(channel)});
    return entry != m_entries.end();
}

void UTlAttrList::SetMasterBoardId(int32_t boardId)
{
    m_masterBoardId = boardId;
}

void UTlAttrList::SetEnabled(bool enabled)
{
    m_enabled = enabled;
}

void UTlAttrList::InstallCoertionSetup(UTlSetupBase* setup)
{
    if (!m_enabled) {
        return;
    }
    for (const auto& [key, attribute] : m_entries) {
        if (!IsRegisterCategory(*attribute)) {
            attribute->InstallCoertionSetup(setup);
        }
    }
}

void UTlAttrList::Lock()
{
    FillBuffers();
    m_closed = true;
}

void UTlAttrList::Unlock()
{
    m_closed = false;
}

void UTlAttrList::FillBuffers()
{
    if (!m_enabled) {
        return;
    }
    m_firstDescriptor = nullptr;
    if (m_descriptorCapacity < m_entries.size() && m_descriptorCapacity != MaxPublishedDescriptors) {
        // The capacity follows the records only once they are there: one
        // counted before an allocation that ran out of memory had the next
        // fill write past the smaller records, or through none.
        const size_t capacity = std::max<size_t>(std::min(m_entries.size(), MaxPublishedDescriptors), 1);
        m_descriptors = std::make_unique<MvAttrDescStruct[]>(capacity);
        m_descriptorCapacity = capacity;
    }
    MvAttrDescStruct* previous = nullptr;
    size_t count = 0;
    for (const auto& [key, attribute] : m_entries) {
        if (count == m_descriptorCapacity) {
            break;
        }
        attribute->GetAttrDesc()->instrumentId = m_instrumentId;
        MvAttrDescStruct& record = m_descriptors[count++];
        record = attribute->CopyAttrDesc();
        record.name = key.GetName().c_str();
        record.next = nullptr;
        if (previous != nullptr) {
            previous->next = &record;
        } else {
            m_firstDescriptor = &record;
        }
        previous = &record;
    }
}

const MvAttrDescStruct* UTlAttrList::GetAllDescriptors() const
{
    return m_firstDescriptor;
}

DDrStatus UTlAttrList::GetAttr(int32_t channel, const char* name, MvAttrVisibility minimum,
                               UTlAttrA*& result) const
{
    if (name == nullptr || name[0] == '\0' || strnlen(name, MaxNameLength + 1) > MaxNameLength) {
        return VI_ERROR_PARAMETER3;
    }
    iterator entry;
    if (!Find(name, channel, entry)) {
        return MORVANE_ERROR_ATTR_NOT_FOUND;
    }
    if (entry->second->GetAttrDesc()->visibility < minimum) {
        result = nullptr;
        return MORVANE_ERROR_ATTR_NOT_FOUND;
    }
    result = entry->second;
    return DDrStatus();
}

DDrStatus UTlAttrList::GetAttrLong(int32_t channel, const char* name, int32_t* value) const
{
    UTlAttrA* attribute = nullptr;
    const DDrStatus status = GetAttr(channel, name, MvAttrVisibilityPrivate, attribute);
    if (attribute == nullptr) {
        return status;
    }
    if (value == nullptr) {
        return VI_ERROR_PARAMETER4;
    }
    if (const auto* integer = dynamic_cast<const UTlAttrLongA*>(attribute)) {
        *value = integer->Get();
        return status;
    }
    if (const auto* wide = dynamic_cast<const UTlAttrInt64A*>(attribute)) {
        const int64_t wideValue = wide->Get();
        if (wideValue < std::numeric_limits<int32_t>::min() ||
            wideValue > std::numeric_limits<int32_t>::max()) {
            return MORVANE_ERROR_BUFFER_OVERFLOW;
        }
        *value = UTlFunc::Clip_s64Tos32(wideValue);
        return status;
    }
    return MORVANE_ERROR_ATTR_WRONG_TYPE;
}

DDrStatus UTlAttrList::GetAttrDouble(int32_t channel, const char* name, double* value) const
{
    UTlAttrA* attribute = nullptr;
    const DDrStatus status = GetAttr(channel, name, MvAttrVisibilityPrivate, attribute);
    if (attribute == nullptr) {
        return status;
    }
    if (value == nullptr) {
        return VI_ERROR_PARAMETER4;
    }
    const auto* real = dynamic_cast<const UTlAttrDoubleA*>(attribute);
    if (real == nullptr) {
        return MORVANE_ERROR_ATTR_WRONG_TYPE;
    }
    *value = real->Get();
    return status;
}

DDrStatus UTlAttrList::GetAttrString(int32_t channel, const char* name, char* buffer,
                                     int32_t bufferSize) const
{
    UTlAttrA* attribute = nullptr;
    const DDrStatus status = GetAttr(channel, name, MvAttrVisibilityPrivate, attribute);
    if (attribute == nullptr) {
        return status;
    }
    if (buffer == nullptr) {
        return VI_ERROR_PARAMETER4;
    }
    const char* text = attribute->GetAsString();
    if (text == nullptr) {
        return MORVANE_ERROR_ATTR_WRONG_TYPE;
    }
    // A cut text is never handed out: the buffer stays as it was.
    if (bufferSize <= 0 || std::strlen(text) >= static_cast<size_t>(bufferSize)) {
        return MORVANE_ERROR_BUFFER_OVERFLOW;
    }
    UTlFunc::ClipStringIntoChar(buffer, static_cast<uint32_t>(bufferSize), text);
    return status;
}

DDrStatus UTlAttrList::FindWritable(int32_t channel, const char* name, UTlAttrA*& attribute) const
{
    attribute = nullptr;
    const DDrStatus status = GetAttr(channel, name, MvAttrVisibilityPrivate, attribute);
    if (attribute == nullptr) {
        return status;
    }
    if (!IsWritable(*attribute)) {
        attribute = nullptr;
        return MORVANE_ERROR_ATTR_IS_READ_ONLY;
    }
    return status;
}

template <typename Write> DDrStatus UTlAttrList::WriteAndLock(UTlAttrA& attribute, bool lock, Write write)
{
    // The client's own write passes its lock; the lock then keeps the
    // library's writes away until the client lifts it.
    struct Passing
    {
        const UTlAttrA* outer;
        ~Passing() { UTlAttrA::PassLockOf(outer); }
    };
    DDrStatus status;
    {
        const Passing passing{UTlAttrA::PassLockOf(&attribute)};
        status.KeepWorse(write());
    }
    attribute.SetLocked(lock);
    return status;
}

DDrStatus UTlAttrList::SetAttrLong(int32_t channel, const char* name, int32_t value, bool lock)
{
    UTlAttrA* attribute = nullptr;
    const DDrStatus status = FindWritable(channel, name, attribute);
    if (attribute == nullptr) {
        return status;
    }
    auto* integer = dynamic_cast<UTlAttrLongA*>(attribute);
    if (integer == nullptr) {
        return MORVANE_ERROR_ATTR_WRONG_TYPE;
    }
    return WriteAndLock(*attribute, lock, [&] { return integer->Set(value, m_consistency); });
}

DDrStatus UTlAttrList::SetAttrDouble(int32_t channel, const char* name, double value, bool lock)
{
    UTlAttrA* attribute = nullptr;
    const DDrStatus status = FindWritable(channel, name, attribute);
    if (attribute == nullptr) {
        return status;
    }
    auto* real = dynamic_cast<UTlAttrDoubleA*>(attribute);
    if (real == nullptr) {
        return MORVANE_ERROR_ATTR_WRONG_TYPE;
    }
    return WriteAndLock(*attribute, lock, [&] { return real->Set(value, m_consistency); });
}

DDrStatus UTlAttrList::SetAttrString(int32_t channel, const char* name, const char* value, bool lock)
{
    UTlAttrA* attribute = nullptr;
    const DDrStatus status = FindWritable(channel, name, attribute);
    if (attribute == nullptr) {
        return status;
    }
    if (!attribute->IsStringCompatible()) {
        return MORVANE_ERROR_ATTR_WRONG_TYPE;
    }
    return WriteAndLock(*attribute, lock, [&] { return attribute->SetString(value, m_consistency); });
}

DDrStatus UTlAttrList::GetRegister(int32_t boardId, const char* name, int32_t, uint32_t* value,
                                   uint16_t* locked) const
{
    UTlAttrA* attribute = nullptr;
    const DDrStatus status = GetAttr(boardId, name, MvAttrVisibilityPrivate, attribute);
    if (attribute == nullptr) {
        return status;
    }
    if (value == nullptr) {
        return VI_ERROR_PARAMETER5;
    }
    const UTlAttrLongA* reg = AsRegister(attribute);
    if (reg == nullptr) {
        return MORVANE_ERROR_ATTR_WRONG_TYPE;
    }
    // A read the module refused brought no value: the caller's stays.
    int32_t read = 0;
    const DDrStatus access = reg->ReadChecked(read);
    if (access.GetSeverity() > 1) {
        return access;
    }
    *value = std::bit_cast<uint32_t>(read);
    if (locked != nullptr) {
        *locked = reg->IsLocked() ? 1 : 0;
    }
    DDrStatus answer = status;
    answer.KeepWorse(access);
    return answer;
}

DDrStatus UTlAttrList::SetRegister(int32_t boardId, const char* name, uint32_t, uint32_t value, uint16_t lock)
{
    UTlAttrA* attribute = nullptr;
    const DDrStatus status = FindWritable(boardId, name, attribute);
    if (attribute == nullptr) {
        return status;
    }
    UTlAttrLongA* reg = AsRegister(attribute);
    if (reg == nullptr) {
        return MORVANE_ERROR_ATTR_WRONG_TYPE;
    }
    return WriteAndLock(*attribute, lock == 1,
                        [&] { return reg->Set(std::bit_cast<int32_t>(value), m_consistency); });
}

DDrStatus UTlAttrList::GetAttrDescriptor(int32_t channel, const char* name,
                                         MvAttrDescStruct* destination) const
{
    if (name == nullptr || name[0] == '\0' || strnlen(name, MaxNameLength + 1) > MaxNameLength) {
        return VI_ERROR_PARAMETER3;
    }
    iterator entry;
    if (!Find(name, channel, entry)) {
        return MORVANE_ERROR_ATTR_NOT_FOUND;
    }
    if (destination == nullptr) {
        return VI_ERROR_PARAMETER4;
    }
    *destination = entry->second->CopyAttrDesc();
    destination->name = entry->first.GetName().c_str();
    destination->reserved1 = 0;
    destination->next = nullptr;
    return DDrStatus();
}

DDrStatus UTlAttrList::GetAttrRangeTable(int32_t channel, const char* name, IviRangeTable* destination) const
{
    UTlAttrA* attribute = nullptr;
    const DDrStatus status = GetAttr(channel, name, MvAttrVisibilityPrivate, attribute);
    if (attribute == nullptr) {
        return status;
    }
    if (destination == nullptr) {
        return VI_ERROR_PARAMETER4;
    }
    return attribute->GetRangeTable(destination);
}

DDrStatus UTlAttrList::SetAttrLock(int32_t channel, const char* name, uint16_t lock)
{
    UTlAttrA* attribute = nullptr;
    const DDrStatus status = GetAttr(channel, name, MvAttrVisibilityPrivate, attribute);
    if (attribute != nullptr) {
        attribute->SetLocked(lock == 1);
    }
    return status;
}

template <typename Typed, typename CallBack>
DDrStatus UTlAttrList::SetTypedCallBack(int32_t channel, const char* name,
                                        DDrStatus (Typed::*setCallBack)(CallBack, void*), CallBack callBack,
                                        void* user)
{
    UTlAttrA* attribute = nullptr;
    const DDrStatus status = GetAttr(channel, name, MvAttrVisibilityPrivate, attribute);
    if (attribute == nullptr) {
        return status;
    }
    auto* typed = dynamic_cast<Typed*>(attribute);
    return typed != nullptr ? (typed->*setCallBack)(callBack, user) : MORVANE_ERROR_ATTR_WRONG_TYPE;
}

DDrStatus UTlAttrList::SetAttrCallBackLong(int32_t channel, const char* name, MvAttrCallBackLong callBack,
                                           void* user)
{
    return SetTypedCallBack(channel, name, &UTlAttrLongA::SetCallBackLong, callBack, user);
}

DDrStatus UTlAttrList::SetAttrCallBackDouble(int32_t channel, const char* name, MvAttrCallBackDouble callBack,
                                             void* user)
{
    return SetTypedCallBack(channel, name, &UTlAttrDoubleA::SetCallBackDouble, callBack, user);
}

DDrStatus UTlAttrList::SetAttrCallBackInt64(int32_t channel, const char* name, MvAttrCallBackInt64 callBack,
                                            void* user)
{
    return SetTypedCallBack(channel, name, &UTlAttrInt64A::SetCallBackInt64, callBack, user);
}

DDrStatus UTlAttrList::SetAttrCallBackString(int32_t channel, const char* name, MvAttrCallBackString callBack,
                                             void* user)
{
    UTlAttrA* attribute = nullptr;
    const DDrStatus status = GetAttr(channel, name, MvAttrVisibilityPrivate, attribute);
    if (attribute == nullptr) {
        return status;
    }
    return attribute->IsStringCompatible() ? attribute->SetAttrCallBackString(callBack, user)
                                           : MORVANE_ERROR_ATTR_WRONG_TYPE;
}

DDrStatus UTlAttrList::SetAttrOption(const char* option, int32_t value, bool* updateNeeded)
{
    bool needed = false;
    DDrStatus status;
    if (option == nullptr || std::strcmp(option, DisableUpdateOption) != 0) {
        status = MORVANE_ERROR_ATTR_NOT_FOUND;
    } else if (value == 1) {
        m_consistency = UTlAttrA::Consistency::SetOnly;
    } else if (value == 0) {
        needed = m_consistency == UTlAttrA::Consistency::SetOnly;
        m_consistency = UTlAttrA::Consistency::UpdateSetup;
    } else {
        status = MORVANE_ERROR_ATTR_INVALID_VALUE;
    }
    if (updateNeeded != nullptr) {
        *updateNeeded = needed;
    }
    return status;
}
