#pragma once

#include <memory>

#include "DTmReadoutTDC.h"

class HW_Reg32Bit;

// The external two-bank memory of JR576: the amount of data and the bank
// flags come from the status word "ExtMemStatus2".
class DTmReadoutExtMem : public DTmReadoutTDC
{
public:
    static constexpr uint32_t FullBankBytes = 0x200000;

    explicit DTmReadoutExtMem(HW_Control& control);
    ~DTmReadoutExtMem() override;

    void AddToLoadLists() override;
    int32_t MakeRead() override;
    DDrStatus Read(uint32_t* buffer, uint32_t* count, uint32_t unitSize, uint32_t* flags) override;
    uint32_t Available() const override;

private:
    std::unique_ptr<HW_Reg32Bit> m_internalMemory;
    std::unique_ptr<HW_Reg32Bit> m_memDataRead;
    std::unique_ptr<HW_Reg32Bit> m_memStartAddr;
    std::unique_ptr<HW_Reg32Bit> m_memIndirect;
    std::unique_ptr<HW_Reg32Bit> m_extMemStatus2;
};
