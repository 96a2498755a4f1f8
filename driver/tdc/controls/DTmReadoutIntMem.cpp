#include "DTmReadoutIntMem.h"

#include "DDrStatus.h"
#include "DTmParametersTDC.h"
#include "HW_Control.h"
#include "HW_Reg32BitRO.h"

namespace {

constexpr uint32_t ControlReadMemory = 1u << 1;

} // namespace

DTmReadoutIntMem::DTmReadoutIntMem(HW_Control& control, HW_Reg32Bit& tdcControl)
    : DTmReadoutTDC(control), m_tdcControl(tdcControl),
      m_internalMemory(std::make_unique<HW_Reg32Bit>(&control, "InternalMemory", 0x2160)),
      m_sizeData(std::make_unique<HW_Reg32BitRO>(&control, "SizeData", 0x2164)),
      m_readData(std::make_unique<HW_Reg32Bit>(&control, "ReadData", 0x2168))
{}

DTmReadoutIntMem::~DTmReadoutIntMem() = default;

void DTmReadoutIntMem::AddToLoadLists()
{
    m_control.AddToList(m_sizeData.get(), "SizeData");
    m_control.AddToList(&m_tdcControl, "Read", "Unread");
}

int32_t DTmReadoutIntMem::MakeSetup(const DTmParametersTDC& parameters)
{
    m_startCountFlag = parameters.startCountFlag == 1;
    return 0;
}

int32_t DTmReadoutIntMem::MakeRead()
{
    m_tdcControl.SetVal(m_tdcControl.RequestedVal() | ControlReadMemory);
    return 0;
}

int32_t DTmReadoutIntMem::MakeUnread()
{
    m_tdcControl.SetVal(m_tdcControl.RequestedVal() & ~ControlReadMemory);
    return 0;
}

uint32_t DTmReadoutIntMem::EventsStored() const
{
    return m_sizeData->GetReadVal();
}

uint32_t DTmReadoutIntMem::Available() const
{
    const uint32_t events = EventsStored();
    return events == 0xFFFFFFFFu ? 0 : events;
}

DDrStatus DTmReadoutIntMem::Read(uint32_t* buffer, uint32_t* count, uint32_t unitSize, uint32_t* flags)
{
    if (flags != nullptr) {
        *flags = 0;
    }
    if (const DDrStatus failed = CheckSizeWord(EventsStored(), count); failed.GetCode() != 0) {
        return failed;
    }
    return ReadDevice(buffer, static_cast<uint32_t>(m_readData->GetAddress()), EventsStored(), count,
                      unitSize);
}
