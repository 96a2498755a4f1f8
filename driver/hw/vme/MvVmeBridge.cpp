// The exported VME bridge functions: each the call frame around one
// operation of the process-wide bridges.
#include "MvVmeBridge.h"

#include "DDrAlmaBridge.h"
#include "DDrAlmaNode.h"
#include "DDrIOPort.h"
#include "DDrSbsBridge.h"
#include "DDrTundra.h"

namespace {

DDrAlmaBridge& Alma()
{
    return DDrAlmaBridge::Get();
}

DDrAlmaNode& Node()
{
    return DDrAlmaBridge::Get().Node();
}

DDrSbsBridge& Sbs()
{
    return DDrSbsBridge::Get();
}

uint8_t* Bytes(void* pointer)
{
    return static_cast<uint8_t*>(pointer);
}

} // namespace

ViInt32 alma_vme_init(void)
{
    return Alma().Init();
}

ViInt32 alma_vme_term(void)
{
    return Alma().Term();
}

ViInt32 alma_pci_channel_alloc(const char* name, ViUInt32 first, ViUInt32 second, ViUInt32 third,
                               ViUInt32 fourth)
{
    return Node().PciChannelAlloc(name, first, second, third, fourth);
}

ViInt32 alma_pci_channel_free(ViInt32 channel)
{
    return Node().PciChannelFree(channel);
}

ViInt32 alma_vme_channel_alloc(const char* name, ViUInt32 base, ViUInt32 size, ViUInt32 mode)
{
    return Node().VmeChannelAlloc(name, base, size, mode);
}

ViInt32 alma_vme_channel_free(ViUInt32 channel)
{
    return Node().VmeChannelFree(channel);
}

ViInt32 alma_vme_channel_getio(void* block)
{
    return Node().VmeChannelGetIo(block);
}

ViInt32 alma_vme_channel_getmem(void* block)
{
    return Node().VmeChannelGetMem(block);
}

ViInt32 alma_vme_channel_getnb(ViInt32* channels, ViInt32* second)
{
    return Node().VmeChannelGetNb(channels, second);
}

ViInt32 alma_vme_interrupt(ViInt32 first, ViInt32 second)
{
    return Node().VmeInterrupt(first, second);
}

ViInt32 alma_vme_intcontrol(ViInt32 level, ViInt32 on)
{
    return Node().VmeIntControl(level, on);
}

ViInt32 alma_vme_intr_set(ViInt32 vector)
{
    return Node().VmeIntrSet(vector);
}

ViInt32 alma_vme_intr_clr(ViInt32 handle)
{
    return Node().VmeIntrClr(handle);
}

ViInt32 alma_vme_intr_wait(ViInt32 handle)
{
    return Node().VmeIntrWait(handle);
}

ViInt32 alma_vme_set_rwam(ViInt32 value)
{
    return Node().VmeSetRwam(value);
}

ViInt32 alma_user_dma(ViUInt32 vmeAddress, void* buffer, ViUInt32 bytes, ViUInt32 mode)
{
    return Node().UserDma(vmeAddress, buffer, bytes, mode);
}

void* alma_mmap(ViUInt64 offset, ViUInt32 length)
{
    return Node().Mmap(offset, length);
}

ViInt32 alma_unmap(void* window, ViUInt32 length)
{
    return Node().Unmap(window, length);
}

ViUInt32 io_vme_read32(const void* address)
{
    return DDrAlmaNode::ProcessPort().Load32(address);
}

void io_vme_write32(void* address, ViUInt32 value)
{
    DDrAlmaNode::ProcessPort().Store32(address, value);
}

ViInt32 io_alma_init(void)
{
    return Alma().Init();
}

ViInt32 io_alma_term(void)
{
    return Alma().Term();
}

ViInt32 io_alma_alloc_crcsr(void)
{
    return Alma().AllocCrcsr();
}

ViInt32 io_alma_alloc_pciconfig(void)
{
    return Alma().AllocConfig();
}

ViInt32 io_alma_alloc_device(ViUInt32 address)
{
    return Alma().AllocDevice(address);
}

ViInt32 io_alma_free_crcsr(void)
{
    return Alma().FreeCrcsr();
}

ViInt32 io_alma_free_pciconfig(void)
{
    return Alma().FreeConfig();
}

ViInt32 io_alma_free_device(void)
{
    return Alma().FreeDevice();
}

ViInt32 io_alma_mmap_crcsr(ViInt32 slot, void** window)
{
    return Alma().MmapCrcsr(slot, window);
}

ViInt32 io_alma_mmap_pciconfig(ViInt32 select, void** window)
{
    return Alma().MmapConfig(select, window);
}

ViInt32 io_alma_mmap_device(ViUInt32 address, void** window)
{
    return Alma().MmapDevice(address, window);
}

ViInt32 io_alma_unmap_crcsr(void* window)
{
    return Alma().Unmap(window, DDrAlmaBridge::CrcsrBytes);
}

ViInt32 io_alma_unmap_pciconfig(void* window)
{
    return Alma().Unmap(window, DDrAlmaBridge::ConfigBytes);
}

ViInt32 io_alma_unmap_device(void* window)
{
    return Alma().Unmap(window, DDrAlmaBridge::DeviceBytes);
}

ViInt32 io_alma_dma_read(ViUInt32 address, void* buffer, ViUInt32 words)
{
    return Alma().DmaRead(address, buffer, words);
}

ViInt32 io_alma_dma_write(ViUInt32 address, void* buffer, ViUInt32 words)
{
    return Alma().DmaWrite(address, buffer, words);
}

ViInt32 io_alma_intr_enable(ViInt32 level)
{
    return Alma().IntControl(level, true);
}

ViInt32 io_alma_intr_disable(ViInt32 level)
{
    return Alma().IntControl(level, false);
}

ViInt32 io_alma_intr_wait(ViInt32 vector, ViInt32 timeout)
{
    return Alma().IntrWait(vector, timeout);
}

void io_alma_intr_timeout_signal(int /*signal*/) {}

ViInt32 sbs_vme_init(void)
{
    return Sbs().Init();
}

ViInt32 sbs_vme_term(void)
{
    return Sbs().Term();
}

ViInt32 io_sbs_init(void)
{
    return sbs_vme_init() != 0 ? 1 : 0;
}

ViInt32 io_sbs_term(void)
{
    return sbs_vme_term();
}

ViInt32 io_sbs_alloc_crcsr(void)
{
    return Sbs().AllocCrcsr();
}

ViInt32 io_sbs_alloc_pciconfig(void)
{
    return Sbs().AllocConfig();
}

ViInt32 io_sbs_alloc_device(ViUInt32 /*address*/)
{
    return Sbs().AllocDevice();
}

ViInt32 io_sbs_free_crcsr(void)
{
    return Sbs().FreeCrcsr();
}

ViInt32 io_sbs_free_pciconfig(void)
{
    return Sbs().FreeConfig();
}

ViInt32 io_sbs_free_device(void)
{
    return Sbs().FreeDevice();
}

ViInt32 io_sbs_mmap_crcsr(ViInt32 slot, void** window)
{
    return Sbs().MmapCrcsr(slot, window);
}

ViInt32 io_sbs_mmap_pciconfig(ViInt32 select, void** window)
{
    return Sbs().MmapConfig(select, window);
}

ViInt32 io_sbs_mmap_device(ViUInt32 address, void** window)
{
    return Sbs().MmapDevice(address, window);
}

ViInt32 io_sbs_unmap_crcsr(void* window)
{
    return Sbs().UnmapCrcsr(window);
}

ViInt32 io_sbs_unmap_pciconfig(void* window)
{
    return Sbs().UnmapConfig(window);
}

ViInt32 io_sbs_unmap_device(void* window)
{
    return Sbs().UnmapDevice(window);
}

ViInt32 io_sbs_dma_read(ViUInt32 /*address*/, void* /*buffer*/, ViUInt32 /*words*/)
{
    return 0;
}

ViInt32 io_sbs_dma_write(ViUInt32 /*address*/, void* /*buffer*/, ViUInt32 /*words*/)
{
    return 0;
}

ViInt32 io_sbs_intr_enable(ViInt32 /*level*/)
{
    return 0;
}

ViInt32 io_sbs_intr_disable(ViInt32 /*level*/)
{
    return 0;
}

ViInt32 io_sbs_intr_wait(ViInt32 /*vector*/, ViInt32 /*timeout*/)
{
    return 0;
}

// A failed mapping leaves the caller's window null: nothing is stored
// through it.
ViInt32 io_tundra_init_pciconfig(void* crcsr, ViUInt32 base)
{
    if (crcsr == nullptr) {
        return -1;
    }
    DDrTundra::InitConfig(Bytes(crcsr), base);
    return 0;
}

ViInt32 io_tundra_clear_pciconfig(void* crcsr)
{
    if (crcsr == nullptr) {
        return -1;
    }
    DDrTundra::ClearConfig(Bytes(crcsr));
    return 0;
}

ViInt32 io_tundra_init(void* crcsr, ViUInt32 registers, ViUInt32 data, ViUInt32 group)
{
    if (crcsr == nullptr) {
        return -1;
    }
    DDrTundra::Init(Bytes(crcsr), registers, data, group);
    return 0;
}

ViInt32 io_tundra_clear(void* crcsr)
{
    if (crcsr == nullptr) {
        return -1;
    }
    DDrTundra::Clear(Bytes(crcsr));
    return 0;
}

ViInt32 io_tundra_pciconfig_init_altera(void* config, ViUInt32 registers, ViUInt32 data)
{
    if (config == nullptr) {
        return -1;
    }
    DDrTundra::InitDeviceConfig(Bytes(config), registers, data);
    return 0;
}

ViUInt32 swap_bytes_reg32(ViUInt32 value)
{
    return __builtin_bswap32(value);
}

ViUInt64 swap_bytes_reg64(ViUInt64 value)
{
    return __builtin_bswap64(value);
}
