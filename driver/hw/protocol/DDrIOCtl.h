#pragma once

#include <cstdint>

// The kernel request protocol: every hardware access of the library ends in
// one of these requests, served by the Linux kernel module, the Windows
// kernel-mode driver, the VME request server or the simulated device.
// Codes are of device type 0x8000, with the function in bits 2-13 and the
// transfer method in bits 0-1.

inline constexpr uint32_t IOCTL_ACQEND_WAITFOR = 0x80002000;
inline constexpr uint32_t IOCTL_READ_EEPROM = 0x80002010;
inline constexpr uint32_t IOCTL_FIND_DEVICES = 0x80002020;
inline constexpr uint32_t IOCTL_GET_NUMBER_DEVICES = 0x80002024;
inline constexpr uint32_t IOCTL_GET_RESOURCES = 0x80002040;
inline constexpr uint32_t IOCTL_GET_VERSION = 0x80002044;
inline constexpr uint32_t IOCTL_INIT = 0x80002050;
inline constexpr uint32_t IOCTL_PROCESS_WAITFOR = 0x8000205C;
inline constexpr uint32_t IOCTL_RESTORE_BARS = 0x80002064;
inline constexpr uint32_t IOCTL_GET_RESOURCES_64 = 0x80002080;
inline constexpr uint32_t IOCTL_INTRPT_STATUS = 0x8000208C;
// Both reads and both block writes share one name on the wire; the forms
// differ in whether the address advances.
inline constexpr uint32_t IOCTL_READ = 0x80002100;
inline constexpr uint32_t IOCTL_READ_FIXED = 0x80002104;
inline constexpr uint32_t IOCTL_READ_DMA = 0x8000210A;
inline constexpr uint32_t IOCTL_READ_WRITE = 0x80002114;
inline constexpr uint32_t IOCTL_WRITE_BLK = 0x80002140;
inline constexpr uint32_t IOCTL_WRITE_BLK_FIXED = 0x80002144;
inline constexpr uint32_t IOCTL_WRITE_DMA = 0x80002149;
inline constexpr uint32_t IOCTL_NOP = 0x8000214C;

// Operations of an IOCTL_READ_WRITE list, in bits 28-31 of the operation
// word; the byte address fills bits 0-27.
inline constexpr uint32_t DDR_WRITE_DEV = 0x00000000;
inline constexpr uint32_t DDR_READ_DEV_INC = 0x10000000;
inline constexpr uint32_t DDR_READ_DEV_FIXED = 0x20000000;
inline constexpr uint32_t DDR_WRITE_IFACE = 0x30000000;
inline constexpr uint32_t DDR_READ_IFACE = 0x40000000;
inline constexpr uint32_t DDR_WAIT_1USEC = 0x50000000;
inline constexpr uint32_t DDR_WRITE_DIR = 0x60000000;
inline constexpr uint32_t DDR_READ_DIR = 0x70000000;
inline constexpr uint32_t DDR_WRITE_CONFIG = 0x80000000;
inline constexpr uint32_t DDR_READ_CONFIG = 0x90000000;

class DDrIOCtl
{
public:
    static constexpr uint32_t DeviceIndexMask = 0x0FFF0000;
    static constexpr uint32_t OperationMask = 0xF0000000;
    static constexpr uint32_t AddressMask = 0x0FFFFFFF;
    static constexpr uint32_t ResourceBlockBytes = 104;
    static constexpr uint32_t FindDevicesBlockBytes = 1028;
    static constexpr uint32_t MaxDevices = 256;
    static constexpr uint32_t MaxDmaBytes = 0xFF000;
    static constexpr uint32_t EepromWords = 128;
    // Set in the answer of a wait whose time-out expired first.
    static constexpr uint32_t WaitTimeOutBit = 0x8000;
    // The PCI vendor identifier of the maker's modules, which the kernel
    // servers accept and the device classification recognises; the module
    // descriptor's word 0 carries it (DDrDesc::VendorIdMaker).
    static constexpr uint16_t VendorId = 0x4D56;
    // The maker's IEEE manufacturer identifier, which a VME module's
    // configuration ROM carries.
    static constexpr uint32_t IeeeManufacturerId = 0x004D56;

    // The code of a request for one of several devices behind one node.
    static constexpr uint32_t WithDeviceIndex(uint32_t code, uint32_t index)
    {
        return code + ((index << 16) & DeviceIndexMask);
    }
    static constexpr uint32_t RequestOf(uint32_t code) { return code & ~DeviceIndexMask; }

    static constexpr bool IsWriteOperation(uint32_t operation)
    {
        const uint32_t kind = operation & OperationMask;
        return kind == DDR_WRITE_DEV || kind == DDR_WRITE_IFACE || kind == DDR_WRITE_DIR ||
               kind == DDR_WRITE_CONFIG;
    }
    static constexpr bool IsReadOperation(uint32_t operation)
    {
        const uint32_t kind = operation & OperationMask;
        return kind == DDR_READ_DEV_INC || kind == DDR_READ_DEV_FIXED || kind == DDR_READ_IFACE ||
               kind == DDR_READ_DIR || kind == DDR_READ_CONFIG;
    }
    // The words a server returns for one operation: a device read returns
    // its count, an interface or configuration read one word whatever its
    // count, and the direct-window operations are never served.
    static constexpr uint32_t ResultWords(uint32_t operation, uint32_t value)
    {
        switch (operation & OperationMask) {
        case DDR_READ_DEV_INC:
        case DDR_READ_DEV_FIXED:
            return value;
        case DDR_READ_IFACE:
        case DDR_READ_CONFIG:
            return 1;
        default:
            return 0;
        }
    }
};
