#include "DTmMemoryCntrlTDC.h"

#include "DDrStatus.h"
#include "DTmDesc.h"
#include "DTmParametersTDC.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "HW_Reg32BitRO.h"
#include "MvStatusCodes.h"

#include <algorithm>

namespace {

constexpr uint32_t ControlSelfTest = 1u << 4;
constexpr uint32_t ControlSwitchOnAux = 0x1000;
constexpr uint32_t ControlSwitchOnSize = 0x2000;
constexpr uint32_t ControlSwitchOnEvents = 0x4000;
constexpr uint32_t ControlRearm = 1u << 15;
constexpr uint32_t Status1TestDone = 1u << 20;
constexpr uint32_t Status1TestFailed = 1u << 21;
constexpr uint32_t Status2NoBankReady = 1u << 24;
constexpr uint32_t HitCountMask = 0x1FFFFF;
constexpr uint32_t TestPattern = 0x55555555;
constexpr uint32_t MemStatusReadFailed = 0xFFFFFFFFu;

} // namespace

DTmMemoryCntrlTDC::DTmMemoryCntrlTDC(UTlAttrList& attributes, const DTmDesc& desc, HW_Control& control)
    : m_desc(desc), m_control(control), m_attributes(attributes),
      m_extMemControl(std::make_unique<HW_Reg32Bit>(&control, "ExtMemControl", 0x21A0)),
      m_extMemPattern(std::make_unique<HW_Reg32Bit>(&control, "ExtMemPattern", 0x21A4)),
      m_extMemStatus1(std::make_unique<HW_Reg32BitRO>(&control, "ExtMemStatus1", 0x21A8)),
      m_extMemStatus2(std::make_unique<HW_Reg32BitRO>(&control, "ExtMemStatus2*", 0x21AC)),
      m_extMemTestValue(std::make_unique<HW_Reg32BitRO>(&control, "ExtMemTestValue", 0x21B0)),
      m_extMemTestResult(std::make_unique<HW_Reg32BitRO>(&control, "ExtMemTestResult", 0x21B4)),
      m_maxEventCount(std::make_unique<HW_Reg32Bit>(&control, "MaxEventCount", 0x21B8)),
      m_maxHitCount(std::make_unique<HW_Reg32Bit>(&control, "MaxHitCount", 0x21BC))
{}

DTmMemoryCntrlTDC::~DTmMemoryCntrlTDC() = default;

bool DTmMemoryCntrlTDC::IsSwitchReady() const
{
    return (m_extMemStatus2->GetReadVal() & Status2NoBankReady) == 0;
}

void DTmMemoryCntrlTDC::AddToLoadLists(HW_Control*)
{
    HW_Control& c = m_control;
    HW_Reg32Bit* const control = m_extMemControl.get();
    c.AddToList(control, "Reset");
    c.AddToList(control, "Setup");
    c.AddToList(m_maxEventCount.get(), "Setup");
    c.AddToList(m_maxHitCount.get(), "Setup");
    c.AddToList(control, "Start", "Rearm", "Switch");
    c.AddToList(m_extMemPattern.get(), "MemTest");
    c.AddToList(control, "MemTest");
    c.AddToList(m_extMemStatus1.get(), "MemStatus");
    c.AddToList(m_extMemStatus2.get(), "Status");
}

bool DTmMemoryCntrlTDC::MakeSetup(const DTmParametersTDC& parameters)
{
    uint32_t control = ControlSwitchOnEvents;
    if (parameters.switchEnable == 1) {
        control = ControlSwitchOnAux;
    } else if (parameters.switchEnable == 4) {
        control = ControlSwitchOnSize;
    }
    m_extMemControl->SetVal(control);
    // The attribute admits one event more than the field holds: the largest
    // count the field holds stands for it rather than a count of 0.
    const auto events = static_cast<uint32_t>(std::max(parameters.countEvent, 0));
    m_maxEventCount->SetVal(std::min(events, MaxEventCount));
    uint32_t hits = HitCountMask;
    if (control == ControlSwitchOnSize) {
        hits = (static_cast<uint32_t>(parameters.sizeMemory) / 4 - 1) & HitCountMask;
    }
    m_maxHitCount->SetVal(hits);
    return true;
}

bool DTmMemoryCntrlTDC::MakeStart()
{
    m_extMemControl->SetVal(m_extMemControl->RequestedVal() & ~ControlRearm);
    return true;
}

bool DTmMemoryCntrlTDC::MakeRearm()
{
    m_extMemControl->SetVal(m_extMemControl->RequestedVal() | ControlRearm);
    return true;
}

DDrStatus DTmMemoryCntrlTDC::SelfCheck()
{
    if (!m_desc.GetMemTest()) {
        return DDrStatus();
    }
    m_extMemPattern->SetVal(TestPattern);
    m_extMemControl->SetVal(0);
    DDrStatus status(m_control.Load("MemTest"));
    m_extMemPattern->SetVal(TestPattern);
    m_extMemControl->SetVal(ControlSelfTest);
    HW_KeepLargerCode(status, DDrStatus(m_control.Load("MemTest")));
    for (int32_t poll = 0; poll < SelfCheckPolls; ++poll) {
        HW_KeepLargerCode(status, DDrStatus(m_control.Read("MemStatus")));
        m_control.SleepAWhile(SelfCheckPollMicroseconds);
        const uint32_t status1 = m_extMemStatus1->GetReadVal();
        // A word of all ones is a read the module never answered, which
        // tells nothing of the memory: its flags are not a verdict.
        if (status1 == MemStatusReadFailed) {
            HW_KeepLargerCode(status, DDrStatus(MORVANE_ERROR_IO_READ));
            return status;
        }
        if ((status1 & Status1TestDone) != 0) {
            if ((status1 & Status1TestFailed) == 0) {
                return status;
            }
            break;
        }
    }
    HW_KeepLargerCode(status, DDrStatus(MORVANE_ERROR_SELFCHECK_MEMORY));
    return status;
}
