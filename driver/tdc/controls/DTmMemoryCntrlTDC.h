#pragma once

#include <memory>

#include "DTmMemoryCntrlA.h"

class DTmDesc;
class HW_Reg32Bit;
class UTlAttrList;

// The JR576's external-memory registers: bank-switch condition and counts,
// rearm request, the full-bank flag and the memory self-test.
class DTmMemoryCntrlTDC : public DTmMemoryCntrlA
{
public:
    // The largest event count the 20-bit "MaxEventCount" field holds.
    static constexpr uint32_t MaxEventCount = 0xFFFFF;
    static constexpr int32_t SelfCheckPolls = 500;
    static constexpr int32_t SelfCheckPollMicroseconds = 10000;

    DTmMemoryCntrlTDC(UTlAttrList& attributes, const DTmDesc& desc, HW_Control& control);
    ~DTmMemoryCntrlTDC() override;

    bool IsSwitchReady() const override;
    void AddToLoadLists(HW_Control* control) override;
    bool MakeRearm() override;
    bool MakeRead() override { return true; }
    bool MakeReset() override { return true; }
    bool MakeSetup(const DTmParametersTDC& parameters) override;
    bool MakeStart() override;
    bool MakeStop() override { return true; }
    bool MakeUnarm() override { return true; }
    bool MakeUnread() override { return true; }
    DDrStatus SelfCheck() override;

private:
    const DTmDesc& m_desc;
    HW_Control& m_control;
    UTlAttrList& m_attributes;
    std::unique_ptr<HW_Reg32Bit> m_extMemControl;
    std::unique_ptr<HW_Reg32Bit> m_extMemPattern;
    std::unique_ptr<HW_Reg32Bit> m_extMemStatus1;
    std::unique_ptr<HW_Reg32Bit> m_extMemStatus2;
    std::unique_ptr<HW_Reg32Bit> m_extMemTestValue;
    std::unique_ptr<HW_Reg32Bit> m_extMemTestResult;
    std::unique_ptr<HW_Reg32Bit> m_maxEventCount;
    std::unique_ptr<HW_Reg32Bit> m_maxHitCount;
};
