#pragma once

#include "DTmReadoutIntMem.h"

// The internal memory read through the memory window, so that the device
// may use DMA.
class DTmReadoutIntMemDma : public DTmReadoutIntMem
{
public:
    DTmReadoutIntMemDma(HW_Control& control, HW_Reg32Bit& tdcControl);
    ~DTmReadoutIntMemDma() override;

    void AddToLoadLists() override;
    int32_t MakeRead() override;
    DDrStatus Read(uint32_t* buffer, uint32_t* count, uint32_t unitSize, uint32_t* flags) override;

private:
    std::unique_ptr<HW_Reg32Bit> m_readDataDma;
    std::unique_ptr<HW_Reg32Bit> m_indirect;
};
