#include "DDrSbsBridge.h"

#include "MvVmeBridge.h"

bt_str2dev_fn bt_str2dev_dyn = nullptr;
bt_gen_name_fn bt_gen_name_dyn = nullptr;
bt_open_fn bt_open_dyn = nullptr;
bt_close_fn bt_close_dyn = nullptr;
bt_chkerr_fn bt_chkerr_dyn = nullptr;
bt_clrerr_fn bt_clrerr_dyn = nullptr;
bt_perror_fn bt_perror_dyn = nullptr;
bt_strerror_fn bt_strerror_dyn = nullptr;
bt_init_fn bt_init_dyn = nullptr;
bt_read_fn bt_read_dyn = nullptr;
bt_write_fn bt_write_dyn = nullptr;
bt_get_info_fn bt_get_info_dyn = nullptr;
bt_set_info_fn bt_set_info_dyn = nullptr;
bt_icbr_install_fn bt_icbr_install_dyn = nullptr;
bt_icbr_remove_fn bt_icbr_remove_dyn = nullptr;
bt_lock_fn bt_lock_dyn = nullptr;
bt_unlock_fn bt_unlock_dyn = nullptr;
bt_mmap_fn bt_mmap_dyn = nullptr;
bt_unmmap_fn bt_unmmap_dyn = nullptr;
bt_bind_fn bt_bind_dyn = nullptr;
bt_unbind_fn bt_unbind_dyn = nullptr;
bt_dev2str_fn bt_dev2str_dyn = nullptr;
bt_ctrl_fn bt_ctrl_dyn = nullptr;

namespace {

constexpr int32_t CrcsrDevice = 5;
constexpr int32_t BusDevice = 3;
constexpr uint32_t CrcsrModifier = 0x2F;
constexpr uint32_t ConfigModifier = 0x0D;
constexpr uint32_t DeviceModifier = 0x09;
constexpr int32_t ReadWrite = 3;
constexpr int32_t NoSwap = 8;
constexpr uint32_t CrcsrBytes = 0x80000;
constexpr uint32_t ConfigBytes = 0x80000;
constexpr uint32_t DeviceBytes = 0x10000;
constexpr int32_t AddressModifierInfo = 5;
constexpr int32_t MmapModifierInfo = 6;

} // namespace

DDrSbsBridge& DDrSbsBridge::Get()
{
    static DDrSbsBridge bridge;
    return bridge;
}

int32_t DDrSbsBridge::Init()
{
    m_loaded = false;
    return 1;
}

int32_t DDrSbsBridge::Term()
{
    if (m_loaded) {
        bt_str2dev_dyn = nullptr;
        bt_gen_name_dyn = nullptr;
        bt_open_dyn = nullptr;
        bt_close_dyn = nullptr;
        bt_chkerr_dyn = nullptr;
        bt_clrerr_dyn = nullptr;
        bt_perror_dyn = nullptr;
        bt_strerror_dyn = nullptr;
        bt_init_dyn = nullptr;
        bt_read_dyn = nullptr;
        bt_write_dyn = nullptr;
        bt_get_info_dyn = nullptr;
        bt_set_info_dyn = nullptr;
        bt_icbr_install_dyn = nullptr;
        bt_icbr_remove_dyn = nullptr;
        bt_lock_dyn = nullptr;
        bt_unlock_dyn = nullptr;
        bt_mmap_dyn = nullptr;
        bt_unmmap_dyn = nullptr;
        bt_bind_dyn = nullptr;
        bt_unbind_dyn = nullptr;
        bt_dev2str_dyn = nullptr;
        bt_ctrl_dyn = nullptr;
        m_loaded = false;
    }
    return 0;
}

bool DDrSbsBridge::Open(void*& handle, int32_t logicalDevice, uint32_t modifier)
{
    if (bt_gen_name_dyn == nullptr || bt_open_dyn == nullptr || bt_clrerr_dyn == nullptr ||
        bt_set_info_dyn == nullptr) {
        return false;
    }
    char name[256] = {};
    if (bt_gen_name_dyn(0, logicalDevice, name, sizeof name) == nullptr) {
        return false;
    }
    if (bt_open_dyn(&handle, name, ReadWrite) != 0) {
        return false;
    }
    if (bt_clrerr_dyn(handle) == 0 && bt_set_info_dyn(handle, AddressModifierInfo, modifier) == 0 &&
        bt_set_info_dyn(handle, MmapModifierInfo, modifier) == 0) {
        return true;
    }
    // A handle without its address modifier would map another address
    // space: it is closed, so that the next mapping opens one of its own.
    Close(handle);
    handle = nullptr;
    return false;
}

int32_t DDrSbsBridge::AllocCrcsr()
{
    return Open(m_crcsr, CrcsrDevice, CrcsrModifier) ? 0 : -1;
}

int32_t DDrSbsBridge::AllocConfig()
{
    return Open(m_config, BusDevice, ConfigModifier) ? 0 : 1;
}

int32_t DDrSbsBridge::AllocDevice()
{
    return Open(m_device, BusDevice, DeviceModifier) ? 0 : 1;
}

int32_t DDrSbsBridge::Close(void*& handle)
{
    if (bt_close_dyn == nullptr || bt_close_dyn(handle) != 0) {
        return 1;
    }
    handle = nullptr;
    return 0;
}

int32_t DDrSbsBridge::FreeCrcsr()
{
    return Close(m_crcsr);
}

int32_t DDrSbsBridge::FreeConfig()
{
    return Close(m_config);
}

int32_t DDrSbsBridge::FreeDevice()
{
    return Close(m_device);
}

int32_t DDrSbsBridge::Map(void* handle, void** window, uint32_t offset, uint32_t bytes)
{
    if (window == nullptr) {
        return -1;
    }
    void* mapped = nullptr;
    if (bt_mmap_dyn == nullptr || bt_mmap_dyn(handle, &mapped, offset, bytes, ReadWrite, NoSwap) != 0 ||
        mapped == nullptr) {
        return 1;
    }
    *window = mapped;
    return 0;
}

int32_t DDrSbsBridge::MmapCrcsr(int32_t slot, void** window)
{
    return Map(m_crcsr, window, static_cast<uint32_t>(slot) * CrcsrBytes, CrcsrBytes);
}

int32_t DDrSbsBridge::MmapConfig(int32_t select, void** window)
{
    return Map(m_config, window, 1u << (static_cast<uint32_t>(select) & 31), ConfigBytes);
}

int32_t DDrSbsBridge::MmapDevice(uint32_t address, void** window)
{
    if (m_device == nullptr && AllocDevice() != 0) {
        return 1;
    }
    return Map(m_device, window, address, DeviceBytes);
}

int32_t DDrSbsBridge::Unmap(void* handle, void* window, uint32_t bytes)
{
    return bt_unmmap_dyn == nullptr || bt_unmmap_dyn(handle, window, bytes) != 0 ? 1 : 0;
}

int32_t DDrSbsBridge::UnmapCrcsr(void* window)
{
    return Unmap(m_crcsr, window, CrcsrBytes);
}

int32_t DDrSbsBridge::UnmapConfig(void* window)
{
    return Unmap(m_config, window, ConfigBytes);
}

int32_t DDrSbsBridge::UnmapDevice(void* window)
{
    return Unmap(m_device, window, DeviceBytes);
}
