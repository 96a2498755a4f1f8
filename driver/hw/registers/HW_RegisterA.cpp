#include "HW_RegisterA.h"

#include "DDrStatus.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "MvStatusCodes.h"
#include "UTlFunc.h"

#include <string>
#include <vector>

namespace {

constexpr uint32_t UnreadRegisterValue = 0xFFFFFFFF;
constexpr int RegisterBoardIdShift = 24;
constexpr const char* ManualSetListName = "Manual Set";

int32_t RegisterAttributeIdentifier(const HW_Control* set, int32_t address)
{
    if (set == nullptr || !set->GetUseAttributes()) {
        return 0;
    }
    const uint32_t board = static_cast<uint32_t>(set->GetBoardId()) << RegisterBoardIdShift;
    return static_cast<int32_t>(static_cast<uint32_t>(address) + board);
}

std::string JoinedRegisterName(const char* prefix, const char* name)
{
    return std::string(prefix != nullptr ? prefix : "") + " " + (name != nullptr ? name : "");
}

} // namespace

HW_RegisterA::HW_RegisterA(HW_Control* set, const char* name, MvAttrAccess access, int32_t address)
    : UTlAttrLongA(name, access, MvAttrCategoryHardwareRegister, MvAttrVisibilityPrivate,
                   RegisterAttributeIdentifier(set, address), name),
      m_control(set), m_address(address)
{
    // A register the set refuses (its address lies outside the window) must
    // not keep a pointer the set would never clear.
    if (m_control != nullptr && !m_control->Add(this)) {
        m_control = nullptr;
    }
}

HW_RegisterA::HW_RegisterA(HW_Control* set, const char* prefix, const char* name, MvAttrAccess access,
                           int32_t address)
    : HW_RegisterA(set, JoinedRegisterName(prefix, name).c_str(), access, address)
{}

HW_RegisterA::~HW_RegisterA()
{
    if (m_control != nullptr) {
        m_control->Remove(this);
    }
}

HW_RegisterA* HW_RegisterA::GetPageRegister(uint32_t*) const
{
    return nullptr;
}

void HW_RegisterA::AssignVoidPointer(void*) const {}

int32_t HW_RegisterA::Get() const
{
    if (!IsReadable()) {
        const uint32_t known = GetAttrDesc()->access == MvAttrAccessReadOnly ? m_readVal : m_loadedVal;
        return static_cast<int32_t>(known);
    }
    if (m_control == nullptr) {
        return static_cast<int32_t>(UnreadRegisterValue);
    }
    // Words of commands already waiting in the direct list come first; this
    // read's own word came back only when the list returned all of them.
    const uint32_t expected = m_control->XListReadCount() + 1;
    std::vector<uint32_t> words(expected, UnreadRegisterValue);
    // The attribute interface reads through a const register; a read of the
    // hardware leaves the register object as it was.
    m_control->XListAdd(const_cast<HW_RegisterA&>(*this), HW_Control::ReadDev, 1);
    const int32_t nbrRead = m_control->XListExe(words.data(), true);
    if (static_cast<uint32_t>(nbrRead) != expected) {
        bool flag = false;
        UTlFunc::_assert_HW("nbrRead == 1", "Products/DeviceDrivers/ZoKOB/HW_Register", 108,
                            "This assert indicates that the requested manual read operation failed. \n"
                            "It is probably due to an error returned by our kernel, which refused to perform "
                            "the operation, to prevent a system crash.\n",
                            flag);
    }
    return static_cast<int32_t>(words.back());
}

DDrStatus HW_RegisterA::ReadChecked(int32_t& value) const
{
    value = HW_RegisterA::Get();
    return IsReadable() && m_control != nullptr ? m_control->XListStatus() : DDrStatus();
}

DDrStatus HW_RegisterA::Set(int32_t value, const Consistency&)
{
    DDrStatus status(SetVal(static_cast<uint32_t>(value)));
    if (status.GetSeverity() > 1 || m_control == nullptr) {
        return status;
    }
    m_control->AddToList(this, ManualSetListName);
    try {
        HW_KeepLargerCode(status, DDrStatus(m_control->Load(ManualSetListName)));
    } catch (...) {
        // Left in the one-shot list, the next register set on its own would
        // write this one again.
        m_control->RemoveFromList(this, ManualSetListName);
        throw;
    }
    m_control->RemoveFromList(this, ManualSetListName);
    return status;
}

bool HW_RegisterA::IsReadable() const
{
    return true;
}

bool HW_RegisterA::IsWritable() const
{
    return true;
}

bool HW_RegisterA::HasKnownState() const
{
    return !m_unknownState;
}

uint32_t HW_RegisterA::RequestedVal() const
{
    return m_requestedVal;
}

void HW_RegisterA::Loaded()
{
    m_loadedVal = m_requestedVal;
    m_unknownState = false;
}

void HW_RegisterA::IOFailed()
{
    m_unknownState = true;
}

void HW_RegisterA::Read(uint32_t value)
{
    m_readVal = value;
    m_unknownState = false;
}

void HW_RegisterA::ReadFailed()
{
    if (IsReadable()) {
        m_readVal = UnreadRegisterValue;
    }
    IOFailed();
}

int32_t HW_RegisterA::StoreUnlessLocked(uint32_t value)
{
    if (IsLocked()) {
        return MORVANE_ERROR_ATTR_IS_LOCKED;
    }
    m_requestedVal = value;
    return VI_SUCCESS;
}
