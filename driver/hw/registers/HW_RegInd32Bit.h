#pragma once

#include "HW_RegisterA.h"

// A register behind a page (address) register: it is reached by writing its
// indirect address into the address register first. Its own single reads and
// writes select the page before and restore the default page after; register
// lists select pages through their page-select cache instead.
class HW_RegInd32Bit : public HW_RegisterA
{
public:
    HW_RegInd32Bit(HW_Control* set, HW_RegisterA* addressRegister, uint32_t indirectAddress,
                   uint32_t defaultIndirectAddress, const char* prefix, const char* name, MvAttrAccess access,
                   int32_t address);

    int32_t Get() const override;
    // The status of the access and of the page's selection before it: a read
    // or write under a refused selection reached another page. The default
    // page's restoring after the access does not count, the access itself
    // having been done.
    DDrStatus ReadChecked(int32_t& value) const override;
    DDrStatus Set(int32_t value, const Consistency& consistency) override;
    int32_t Size() const override;
    int32_t SetVal(uint32_t value) override;
    HW_RegisterA* GetPageRegister(uint32_t* page) const override;

    HW_RegisterA* GetIndirectRegAddrP() const { return m_addressRegister; }
    uint32_t GetIndirectAddress() const { return m_indirectAddress; }
    uint32_t GetDefaultIndirectAddress() const { return m_defaultIndirectAddress; }

private:
    // Answers the device's status of the selector's write.
    DDrStatus SelectPage(uint32_t page) const;

    HW_RegisterA* m_addressRegister;
    uint32_t m_indirectAddress;
    uint32_t m_defaultIndirectAddress;
};
