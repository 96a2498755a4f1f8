#include "DTmReadoutExtMem.h"

#include "DDrStatus.h"
#include "HW_Control.h"
#include "HW_Reg32BitRO.h"

namespace {

constexpr uint32_t StatusBankFull = 1u << 26;
constexpr uint32_t StatusOtherBank = 1u << 27;
constexpr uint32_t StatusAmountMask = 0x7FFFFF;

} // namespace

DTmReadoutExtMem::DTmReadoutExtMem(HW_Control& control)
    : DTmReadoutTDC(control),
      m_internalMemory(std::make_unique<HW_Reg32Bit>(&control, "InternalMemory", 0x2160)),
      m_memDataRead(std::make_unique<HW_Reg32Bit>(&control, "MemDataRead", 0x2000)),
      m_memStartAddr(std::make_unique<HW_Reg32Bit>(&control, "MemStartAddr", 0x2004)),
      m_memIndirect(std::make_unique<HW_Reg32Bit>(&control, "MemIndirect", 0x2008)),
      m_extMemStatus2(std::make_unique<HW_Reg32BitRO>(&control, "ExtMemStatus2", 0x21AC))
{}

DTmReadoutExtMem::~DTmReadoutExtMem() = default;

void DTmReadoutExtMem::AddToLoadLists()
{
    m_control.AddToList(m_extMemStatus2.get(), "SizeData");
    m_control.AddToList(m_memStartAddr.get(), "Read");
    m_control.AddToList(m_memIndirect.get(), "Read");
}

int32_t DTmReadoutExtMem::MakeRead()
{
    m_memStartAddr->SetVal(0);
    m_memIndirect->SetVal(0);
    return 0;
}

uint32_t DTmReadoutExtMem::Available() const
{
    const uint32_t status = m_extMemStatus2->GetReadVal();
    if (status == 0xFFFFFFFFu) {
        return 0;
    }
    return (status & StatusBankFull) != 0 ? FullBankBytes : status & StatusAmountMask;
}

DDrStatus DTmReadoutExtMem::Read(uint32_t* buffer, uint32_t* count, uint32_t unitSize, uint32_t* flags)
{
    const uint32_t status = m_extMemStatus2->GetReadVal();
    if (const DDrStatus failed = CheckSizeWord(status, count); failed.GetCode() != 0) {
        if (flags != nullptr) {
            *flags = 0;
        }
        return failed;
    }
    const DDrStatus result =
        ReadDevice(buffer, static_cast<uint32_t>(m_memDataRead->GetAddress()), Available(), count, unitSize);
    if (flags != nullptr) {
        *flags = ((status & StatusBankFull) != 0 ? 2u : 0u) + ((status & StatusOtherBank) != 0 ? 1u : 0u);
    }
    return result;
}
