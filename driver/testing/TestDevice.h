#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "DDrDevice.h"
#include "DDrStatus.h"
#include "PciModule.h"
#include "RequestServer.h"
#include "TestModuleImage.h"

class TestDesc;

// A module on the PCI bus whose requests a modelled PCI module serves, as
// the kernel module would: the descriptor comes from the module's bridge
// EEPROM, which holds the image of a module of the test's model, and the
// module's configuration identity is that image's word 0, as the bridge
// loads it. Resources
// (bus position, resource name), the kernel's version, the power request and
// the open are the test's.
class TestDevice : public DDrDevice
{
public:
    struct Setup
    {
        const char* model = "KX823";
        int32_t serial = 1000;
        int32_t bus = 1;
        int32_t slot = 2;
        std::string resourceName;
        // None: the board type of the model's test family.
        std::optional<int32_t> boardType;
        bool resourcesFail = false;
    };

    explicit TestDevice(const Setup& setup);
    ~TestDevice() override;

    DDrStatus Open() override;
    DDrStatus Close() override;
    bool IsOpen() override { return m_open; }
    std::string GetBusString() const override { return "BusPCI"; }
    std::string GetConfigString() override { return {}; }
    DDrInstrId GetFutureInstrID() const override;
    DDrStatus DeviceIOControl(uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength,
                              uint32_t* returned) override;

    // The descriptor read at the first open, a TestDesc while the test
    // families are entered.
    TestDesc& GetTestDesc() const;
    // Applied to the descriptor now and at every open, as a module whose
    // EEPROM says so.
    void SetCrcOk(bool crcOk);
    void SetValid(bool valid);
    void SetOpenStatus(const DDrStatus& status) { m_openStatus = status; }
    void SetKernelVersion(uint32_t version) { m_kernelVersion = version; }
    void SetPowerStatus(const DDrStatus& status) { m_powerStatus = status; }
    int32_t GetOpenCount() const { return m_openCount; }

    // Devices alive, so tests see that closing frees them.
    static int32_t GetAlive() { return s_alive.load(); }

private:
    DDrStatus Resources(void* out, uint32_t outLength, uint32_t* returned) const;
    void ApplyToDescriptor() const;

    static std::atomic<int32_t> s_alive;

    Setup m_setup;
    TestModuleImage::Image m_image;
    pcimodel::PciModule m_module;
    kmod::RequestServer m_server;
    bool m_open = false;
    int32_t m_openCount = 0;
    DDrStatus m_openStatus;
    DDrStatus m_powerStatus;
    // Until the test sets one, the kernel reports no version.
    uint32_t m_kernelVersion = UINT32_MAX;
    bool m_crcOk = true;
    bool m_valid = true;
};
