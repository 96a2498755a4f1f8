#pragma once

#include <cstdint>
#include <memory>

class DDrStatus;
class HW_Control;
class HW_ListExec;
class HW_Reg32BitWO;

// The ADF4106 PLL synthesizer of a timebase: four registers through which
// the board forwards the chip's 24-bit latches (bits 31..8 of each word).
class TRcPLL_ADF4106
{
public:
    TRcPLL_ADF4106(HW_Control* control, uint32_t base);
    virtual ~TRcPLL_ADF4106();

    // Queues the initialisation, function, reference and N latches: R 1,
    // B 25, A 0 with the 8/9 prescaler, a feedback divide of 200.
    DDrStatus Init(HW_ListExec& list);

private:
    std::unique_ptr<HW_Reg32BitWO> m_referenceCounter;
    std::unique_ptr<HW_Reg32BitWO> m_nCounter;
    std::unique_ptr<HW_Reg32BitWO> m_functionLatch;
    std::unique_ptr<HW_Reg32BitWO> m_initLatch;
};
