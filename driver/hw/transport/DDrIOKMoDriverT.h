#pragma once

#include "DDrIODriver.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>

class DDrIOLogSink;
class DDrIOPort;

// The bus back end of the PCI and PCIe modules behind the kernel module:
// enumerates them through its library, hands each to the I/O interface as a
// PCI or PCIe device, and opens, closes and serves them by index. Requests go
// to the request log under the device's index when that log is on.
template <class Library> class DDrIOKMoDriverT : public DDrIODriver
{
public:
    static constexpr int32_t MaxDevices = 256;

    // On the C library's device nodes.
    explicit DDrIOKMoDriverT(DDrIOLogSink* log = nullptr);
    explicit DDrIOKMoDriverT(DDrIOPort& port, DDrIOLogSink* log = nullptr);
    ~DDrIOKMoDriverT() override;

    // The search kind is not used: the kernel module serves one kind.
    DDrStatus FindDevices(int32_t what, DDrIODeviceSink& sink) override;
    DDrStatus OpenDevice(int32_t index) override;
    DDrStatus CloseDevice(int32_t index) override;
    bool IsOpen(int32_t index) const override;
    DDrStatus DeviceControl(int32_t index, uint32_t code, const void* in, uint32_t inLength, void* out,
                            uint32_t outLength, uint32_t* returned) override;

    // PCI modules are told from PCIe modules by the name the kernel gave them.
    static bool IsPciDeviceName(const std::string& name);

private:
    bool InRange(int32_t index) const { return index >= 0 && index < m_nbrDevices; }

    std::unique_ptr<Library> m_library;
    DDrIOLogSink* m_log;
    std::array<std::string, MaxDevices> m_names;
    // Changed under the instrument's lock (an open, a suspension, a reset),
    // and read without it by the calls that must reach an instrument busy on
    // another thread (the calibration cancel, the system's power-off), which
    // tell a suspended instrument by it.
    std::array<std::atomic<int32_t>, MaxDevices> m_descriptors;
};

class DDrIOKMoLinuxLibrary;
extern template class DDrIOKMoDriverT<DDrIOKMoLinuxLibrary>;
