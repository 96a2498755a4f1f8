#include "HW_RegInd32Bit.h"

#include "DDrStatus.h"
#include "HW_Control.h"

HW_RegInd32Bit::HW_RegInd32Bit(HW_Control* set, HW_RegisterA* addressRegister, uint32_t indirectAddress,
                               uint32_t defaultIndirectAddress, const char* prefix, const char* name,
                               MvAttrAccess access, int32_t address)
    : HW_RegisterA(set, prefix, name, access, address), m_addressRegister(addressRegister),
      m_indirectAddress(indirectAddress), m_defaultIndirectAddress(defaultIndirectAddress)
{}

HW_RegisterA* HW_RegInd32Bit::GetPageRegister(uint32_t* page) const
{
    *page = m_indirectAddress;
    return m_addressRegister;
}

DDrStatus HW_RegInd32Bit::SelectPage(uint32_t page) const
{
    HW_Control* set = GetControl();
    if (set == nullptr || m_addressRegister == nullptr) {
        return DDrStatus();
    }
    set->XListAdd(*m_addressRegister, HW_Control::WriteDev, page);
    set->XListExe(nullptr, true);
    return set->XListStatus();
}

int32_t HW_RegInd32Bit::Get() const
{
    if (!IsReadable()) {
        return HW_RegisterA::Get();
    }
    SelectPage(m_indirectAddress);
    const int32_t value = HW_RegisterA::Get();
    SelectPage(m_defaultIndirectAddress);
    return value;
}

DDrStatus HW_RegInd32Bit::ReadChecked(int32_t& value) const
{
    if (!IsReadable()) {
        return HW_RegisterA::ReadChecked(value);
    }
    // Under a refused selection the word read is that of whatever page the
    // selector held.
    DDrStatus status = SelectPage(m_indirectAddress);
    status.KeepWorse(HW_RegisterA::ReadChecked(value));
    SelectPage(m_defaultIndirectAddress);
    return status;
}

DDrStatus HW_RegInd32Bit::Set(int32_t value, const Consistency& consistency)
{
    DDrStatus status = SelectPage(m_indirectAddress);
    const DDrStatus written = HW_RegisterA::Set(value, consistency);
    // Under a refused selection the word went to whatever page the selector
    // held: this register's state is not known.
    if (status.GetSeverity() > 1 && written.GetSeverity() <= 1) {
        IOFailed();
    }
    status.KeepWorse(written);
    SelectPage(m_defaultIndirectAddress);
    return status;
}

int32_t HW_RegInd32Bit::Size() const
{
    return 32;
}

int32_t HW_RegInd32Bit::SetVal(uint32_t value)
{
    return StoreUnlessLocked(value);
}
