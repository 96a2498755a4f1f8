#pragma once

#include "DDrSettlingTime.h"
#include "DDrStatus.h"

#include <cstdint>

class HW_Control;
class HW_ListExec;
class HW_Reg32Bit;
class TRcFpgaFirmwareBrisa;

// The SRAM that the Brisa firmware fills in the peak time-to-digital mode:
// cleared by the firmware, handed to the host for reading and back, and
// tested by the firmware's own memory test. Its registers are the
// firmware's.
class TRcSramBrisa
{
public:
    static constexpr int32_t InitLength = 0x200000;
    // Bits 6-8 of "SRamTestCS", all set after a passed test.
    static constexpr uint32_t TestPassedBits = 0x1C0;

    TRcSramBrisa(HW_Control* control, const TRcFpgaFirmwareBrisa* firmware);
    virtual ~TRcSramBrisa() = default;
    TRcSramBrisa(const TRcSramBrisa&) = delete;
    TRcSramBrisa& operator=(const TRcSramBrisa&) = delete;

    // Clears the whole memory through the caller's list.
    DDrStatus Init(HW_ListExec& list);
    // Writes zeros over `length` words; the settling time it handed to the
    // list (8 ns a word, plus 1 ms).
    DDrSettlingTime Clear(HW_ListExec& list, int32_t length);
    void PrepareRead(HW_ListExec& list);
    void ReleaseAccess(HW_ListExec& list);
    // Type 0 or 1; the first failing position and its value come back when
    // the test fails.
    DDrStatus SelfTest(int32_t type, uint32_t pattern, uint32_t* errorPosition, uint32_t* errorValue);

private:
    HW_Control* m_control;
    HW_Reg32Bit* m_addressLimit;
    HW_Reg32Bit* m_errorPosition;
    HW_Reg32Bit* m_errorValue;
    HW_Reg32Bit* m_testCS;
    HW_Reg32Bit* m_testCmd;
    HW_Reg32Bit* m_testPattern;
};
