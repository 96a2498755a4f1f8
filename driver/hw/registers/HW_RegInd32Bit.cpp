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

void HW_RegInd32Bit::SelectPage(uint32_t page) const
{
    HW_Control* set = GetControl();
    if (set == nullptr || m_addressRegister == nullptr) {
        return;
    }
    set->XListAdd(*m_addressRegister, HW_Control::WriteDev, page);
    set->XListExe(nullptr, true);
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
    SelectPage(m_indirectAddress);
    const DDrStatus status = HW_RegisterA::ReadChecked(value);
    SelectPage(m_defaultIndirectAddress);
    return status;
}

DDrStatus HW_RegInd32Bit::Set(int32_t value, const Consistency& consistency)
{
    SelectPage(m_indirectAddress);
    DDrStatus status;
    status.KeepWorse(HW_RegisterA::Set(value, consistency));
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
