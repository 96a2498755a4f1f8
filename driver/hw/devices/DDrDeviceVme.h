#pragma once

#include "DDrDevice.h"
#include "DDrDeviceOwner.h"

#include <atomic>
#include <cstdint>
#include <string>

class DDrIODriver;

// A module in a VME crate behind a VME bridge (bus type 7): every request
// goes to the VME driver that found it, with the bridge handle by which the
// driver knows its request server. One thread at a time holds the device
// from Open to Close; a Close from any thread frees it.
class DDrDeviceVme : public DDrDevice
{
public:
    DDrDeviceVme(DDrIODriver* driver, DDrLogFile& logFile, uint32_t handle);

    DDrStatus Open() override;
    DDrStatus Close() override;
    bool IsOpen() override;
    std::string GetBusString() const override;
    std::string GetConfigString() override;
    DDrInstrId GetFutureInstrID() const override;
    DDrStatus DeviceIOControl(uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength,
                              uint32_t* returned) override;

    // Window 1 as its bridge library mapped it, when windows 0 and 2 follow
    // it at 0x8000 and 0x8100 as the board functions expect; else null.
    void* GetBoardLibraryHandle() const override;

    // One word of the third window of the module's bridge device; the value
    // is written only when the read succeeded.
    int32_t ReadBar2Zone(uint32_t address, uint32_t* value);

    uint32_t GetHandle() const { return m_handle; }
    DDrIODriver* GetDriver() const { return m_driver; }

private:
    DDrDeviceOwner m_owner;
    // Changed under the instrument's lock (an open, a suspension, a reset),
    // and read without it by the calls that must reach an instrument busy on
    // another thread (the calibration cancel, the system's power-off), which
    // tell a suspended instrument by it.
    std::atomic<bool> m_open{false};
    uint32_t m_handle;
    DDrIODriver* m_driver;
};
