#include "UTlAttrA.h"

#include "DDrStatus.h"
#include "MvStatusCodes.h"

#include <atomic>
#include <cstdio>
#include <utility>

namespace {

// The attribute whose lock the client write in progress on this thread
// passes.
thread_local const UTlAttrA* t_lockPassed = nullptr;

constexpr uint32_t BoardIdShift = 24;
constexpr int32_t NumberInCategoryMask = 0xFFFFFF;

bool HasBoardIdentifier(MvAttrCategory category)
{
    return category >= MvAttrCategoryInternal && category <= MvAttrCategoryProfiling;
}

} // namespace

UTlAttrA::UTlAttrA() : m_valid(false), m_desc(), m_name("invalid"), m_number(0)
{
    m_desc.instrumentId = -1;
    m_desc.reserved3 = 1;
}

UTlAttrA::UTlAttrA(const char* name, MvAttrType type, MvAttrAccess access, MvAttrCategory category,
                   MvAttrVisibility visibility, int32_t number, const char* alias1, const char* alias2,
                   const char* alias3)
    : m_valid(true), m_desc(), m_name(name != nullptr ? name : ""), m_number(number)
{
    InitDescriptor(type, access, category, visibility, number);
    AddAliases(category, number, alias1, alias2, alias3);
}

UTlAttrA::~UTlAttrA() = default;

const std::string& UTlAttrA::GetName() const
{
    return m_name;
}

bool UTlAttrA::IsStringCompatible() const
{
    return false;
}

const char* UTlAttrA::GetAsString() const
{
    return nullptr;
}

DDrStatus UTlAttrA::SetString(const char*, const Consistency&)
{
    return MORVANE_ERROR_ATTR_WRONG_TYPE;
}

DDrStatus UTlAttrA::SetAttrCallBackString(MvAttrCallBackString, void*)
{
    return MORVANE_ERROR_ATTR_WRONG_TYPE;
}

void UTlAttrA::InstallCoertionSetup(UTlSetupBase*) {}

DDrStatus UTlAttrA::GetRangeTable(IviRangeTable*) const
{
    return MORVANE_ERROR_ATTR_WRONG_TYPE;
}

void UTlAttrA::InitDescriptor(MvAttrType type, MvAttrAccess access, MvAttrCategory category,
                              MvAttrVisibility visibility, int32_t number)
{
    m_desc.name = m_name.c_str();
    m_desc.instrumentId = -1;
    m_desc.type = type;
    m_desc.access = access;
    m_desc.category = category;
    m_desc.visibility = visibility;
    m_desc.channel = CalculateChannelNbr(category);
    m_desc.numberInCategory = number;
    m_desc.reserved3 = 1;
    m_desc.hasStringValue = type == MvAttrTypeString ? 1 : 0;
    if (HasBoardIdentifier(category)) {
        // The board identifier rides in the top 8 bits of the number.
        const int32_t boardId = static_cast<int32_t>(static_cast<uint32_t>(number) >> BoardIdShift);
        m_desc.numberInCategory = number & NumberInCategoryMask;
        m_desc.channel = boardId;
        m_number = boardId;
    }
}

void UTlAttrA::AddAliases(MvAttrCategory category, int32_t number, const char* alias1, const char* alias2,
                          const char* alias3)
{
    std::string prefix;
    if (category == MvAttrCategoryControlIO && number != 0) {
        // The connector number picks the letter: 1 is "A", 2 is "B".
        prefix = "ctrlIO";
        prefix += static_cast<char>('@' + number);
    }
    for (const char* alias : {alias1, alias2, alias3}) {
        if (alias != nullptr) {
            m_aliases.push_back(prefix + alias);
        }
    }
}

// The driver-wide list is written from any thread without a lock: the flag
// is read and written whole, and a client's write passes the lock without
// lifting it, so that another client's write in between is not refused.
bool UTlAttrA::IsLocked() const
{
    return t_lockPassed != this && LockFlag() != 0;
}

ViBoolean UTlAttrA::LockFlag() const
{
    return std::atomic_ref<ViBoolean>(const_cast<ViBoolean&>(m_desc.locked)).load(std::memory_order_relaxed);
}

void UTlAttrA::SetLocked(bool locked)
{
    std::atomic_ref<ViBoolean>(m_desc.locked).store(locked ? 1 : 0, std::memory_order_relaxed);
}

// The lock flag is read whole, as IsLocked reads it; the other fields change
// only while the owner builds or copies the attribute, and the list
// publishes it, which no client call overlaps.
MvAttrDescStruct UTlAttrA::CopyAttrDesc() const
{
    MvAttrDescStruct copy{};
    copy.name = m_desc.name;
    copy.instrumentId = m_desc.instrumentId;
    copy.type = m_desc.type;
    copy.access = m_desc.access;
    copy.category = m_desc.category;
    copy.visibility = m_desc.visibility;
    copy.channel = m_desc.channel;
    copy.numberInCategory = m_desc.numberInCategory;
    copy.reserved1 = m_desc.reserved1;
    copy.reserved2 = m_desc.reserved2;
    copy.reserved3 = m_desc.reserved3;
    copy.hasStringValue = m_desc.hasStringValue;
    copy.hasRangeTable = m_desc.hasRangeTable;
    copy.locked = LockFlag();
    copy.next = m_desc.next;
    return copy;
}

const UTlAttrA* UTlAttrA::PassLockOf(const UTlAttrA* attribute)
{
    return std::exchange(t_lockPassed, attribute);
}

int32_t UTlAttrA::CalculateChannelNbr(MvAttrCategory category) const
{
    if (category == MvAttrCategoryChannel) {
        return m_number;
    }
    if (category >= MvAttrCategoryInternal && category <= MvAttrCategoryRegisterExBitField) {
        return 1;
    }
    return 0;
}

void UTlAttrA::AddZkbusPrefix(int32_t number, bool hideFirst)
{
    if (m_aliases.empty()) {
        return;
    }
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "ZKBUS_%d_", number);
    m_aliases.push_back(prefix + m_aliases.back());
    m_busPrefix = 1;
    m_hideFirstAlias = hideFirst;
}

// Only a twin that was given is taken back: an owner whose creation failed
// before or while it gave its attributes their twins undoes the prefix of
// them all, and the last alias of one without a twin is its own name.
void UTlAttrA::RemoveZkbusPrefix()
{
    if (m_busPrefix != 0 && !m_aliases.empty()) {
        m_aliases.pop_back();
    }
    m_busPrefix = 0;
    m_hideFirstAlias = false;
}

void UTlAttrA::Copy(const UTlAttrA& other)
{
    m_valid = other.m_valid;
    m_name = other.m_name;
    m_aliases = other.m_aliases;
    m_desc = other.m_desc;
    m_desc.name = m_name.c_str();
    m_number = other.m_number;
    m_busPrefix = other.m_busPrefix;
}
