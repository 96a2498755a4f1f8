#include "DTmReadoutIntMemDma.h"

#include "DDrStatus.h"
#include "HW_Control.h"
#include "HW_Reg32Bit.h"

DTmReadoutIntMemDma::DTmReadoutIntMemDma(HW_Control& control, HW_Reg32Bit& tdcControl)
    : DTmReadoutIntMem(control, tdcControl),
      m_readDataDma(std::make_unique<HW_Reg32Bit>(&control, "ReadDataDma", 0x2000)),
      m_indirect(std::make_unique<HW_Reg32Bit>(&control, "Indirect", 0x2008))
{}

DTmReadoutIntMemDma::~DTmReadoutIntMemDma() = default;

void DTmReadoutIntMemDma::AddToLoadLists()
{
    DTmReadoutIntMem::AddToLoadLists();
    m_control.AddToList(m_indirect.get(), "Read");
}

int32_t DTmReadoutIntMemDma::MakeRead()
{
    DTmReadoutIntMem::MakeRead();
    m_indirect->SetVal(0);
    return 0;
}

DDrStatus DTmReadoutIntMemDma::Read(uint32_t* buffer, uint32_t* count, uint32_t unitSize, uint32_t* flags)
{
    if (flags != nullptr) {
        *flags = 0;
    }
    if (const DDrStatus failed = CheckSizeWord(EventsStored(), count); failed.GetCode() != 0) {
        return failed;
    }
    return ReadDevice(buffer, static_cast<uint32_t>(m_readDataDma->GetAddress()), EventsStored(), count,
                      unitSize);
}
