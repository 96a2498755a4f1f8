#include "DDrGltWindow.h"

#include "DDrIOInterface.h"
#include "MvVmeBridge.h"

uint32_t DDrGltWindow::Read(uint32_t offset) const
{
    return io_vme_read32(m_regs + offset);
}

void DDrGltWindow::Write(uint32_t offset, uint32_t value) const
{
    io_vme_write32(m_regs + offset, value);
}

void DDrGltWindow::Write(uint32_t offset, uint32_t value, int32_t microseconds) const
{
    Write(offset, value);
    Delay(microseconds);
}

void DDrGltWindow::WriteMezzanine(uint32_t offset, uint32_t value) const
{
    Write(offset, value, MezzanineWaitMicroseconds);
}

uint32_t DDrGltWindow::ReadMezzanine(uint32_t offset) const
{
    Read(offset);
    Delay(MezzanineWaitMicroseconds);
    const uint32_t value = Read(offset);
    Delay(MezzanineWaitMicroseconds);
    return value;
}

int32_t DDrGltWindow::BurstWrite(uint32_t port, uint32_t vmeAddress, const uint32_t* buffer,
                                 int32_t words) const
{
    if (words < 0 || (buffer == nullptr && words > 0)) {
        return -1;
    }
    Write(BurstPortRegister, port);
    return io_alma_dma_write(vmeAddress, const_cast<uint32_t*>(buffer), static_cast<ViUInt32>(words));
}

int32_t DDrGltWindow::BurstRead(uint32_t port, uint32_t vmeAddress, uint32_t* buffer, int32_t words) const
{
    if (words < 0 || (buffer == nullptr && words > 0)) {
        return -1;
    }
    Write(BurstPortRegister, port);
    return io_alma_dma_read(vmeAddress, buffer, static_cast<ViUInt32>(words));
}

void DDrGltWindow::Delay(int32_t microseconds)
{
    DDrIOInterface::SleepAWhile(microseconds);
}
