#pragma once

#include <memory>

#include "DTmReadoutTDC.h"

class HW_Reg32Bit;

// The internal memory of JR596 and JR598, read through its data port: the
// number of complete events comes from "SizeData", and bit 1 of the control
// word opens the memory for the read.
class DTmReadoutIntMem : public DTmReadoutTDC
{
public:
    DTmReadoutIntMem(HW_Control& control, HW_Reg32Bit& tdcControl);
    ~DTmReadoutIntMem() override;

    void AddToLoadLists() override;
    int32_t MakeSetup(const DTmParametersTDC& parameters) override;
    int32_t MakeRead() override;
    int32_t MakeUnread() override;
    DDrStatus Read(uint32_t* buffer, uint32_t* count, uint32_t unitSize, uint32_t* flags) override;
    uint32_t Available() const override;

    bool GetStartCountFlag() const { return m_startCountFlag; }

protected:
    uint32_t EventsStored() const;

    HW_Reg32Bit& m_tdcControl;

private:
    std::unique_ptr<HW_Reg32Bit> m_internalMemory;
    std::unique_ptr<HW_Reg32Bit> m_sizeData;
    std::unique_ptr<HW_Reg32Bit> m_readData;
    bool m_startCountFlag = false;
};
