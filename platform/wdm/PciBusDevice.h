#pragma once

#include "BusDevice.h"
#include "DeferredCallbacks.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace pcimodel {
class PciModule;
}

namespace wdm {

// The PCI bus driver's physical device object for one modelled module: it
// decodes the module's two memory windows at the addresses it assigned,
// routes its interrupt line to a vector, lends its configuration space
// through the standard bus interface, sets its power state in the
// configuration space and gives its resources to the start request, which
// finds the device in D0.
class PciBusDevice : public BusDevice
{
public:
    struct Setup
    {
        ULONG busNumber = 0;
        ULONG deviceNumber = 0;
        ULONG functionNumber = 0;
        std::u16string manufacturer = u"Morvane";
        ULONG vector = 0x51;
        KAFFINITY affinity = 1;
        bool latched = false;
        // An I/O port resource ahead of the memory windows, as a bridge that
        // also decodes its registers in I/O space has (base address register
        // 1; the direct window moves to register 2).
        bool ioPort = false;
        bool thirdMemoryWindow = false;
        bool withoutDirectWindow = false;
        ULONG mapRegisterLimit = 256;
        USHORT busInterfaceVersion = 1;
        bool failScatterGather = false;
        // The adapter holds the driver's scatter/gather callbacks back until
        // the test runs DeferredScatterGather().
        bool deferScatterGather = false;
    };

    PciBusDevice(pcimodel::PciModule& module, const Setup& setup);
    ~PciBusDevice() override;
    PciBusDevice(const PciBusDevice&) = delete;
    PciBusDevice& operator=(const PciBusDevice&) = delete;

    PDEVICE_OBJECT PhysicalDevice() const { return m_physicalDevice; }
    pcimodel::PciModule& Module() { return m_module; }
    Setup& Configuration() { return m_setup; }
    uint64_t ControlPhysical() const { return m_controlPhysical; }
    uint64_t DirectPhysical() const { return m_directPhysical; }
    // The translated resources for the next start request.
    PCM_RESOURCE_LIST Resources();
    int InterfaceReferences() const { return m_interfaceReferences; }
    DeferredCallbacks& DeferredScatterGather() { return m_deferredScatterGather; }

    NTSTATUS Dispatch(PDEVICE_OBJECT deviceObject, PIRP irp) override;
    NTSTATUS Property(DEVICE_REGISTRY_PROPERTY property, ULONG bufferLength, PVOID buffer,
                      PULONG resultLength) override;
    PDMA_ADAPTER GetDmaAdapter(PDEVICE_DESCRIPTION description, PULONG numberOfMapRegisters) override;

private:
    // Takes the device off the bus: its windows, its interrupt line and its
    // device object.
    void Withdraw();
    void AssignWindows();
    void PrepareStart();
    NTSTATUS Pnp(PIRP irp);
    NTSTATUS Power(PIRP irp);
    NTSTATUS QueryInterface(PIO_STACK_LOCATION location);
    ULONG ConfigData(bool write, PVOID buffer, ULONG offset, ULONG length);
    static ULONG GetBusData(PVOID context, ULONG dataType, PVOID buffer, ULONG offset, ULONG length);
    static ULONG SetBusData(PVOID context, ULONG dataType, PVOID buffer, ULONG offset, ULONG length);
    static VOID InterfaceReference(PVOID context);
    static VOID InterfaceDereference(PVOID context);

    pcimodel::PciModule& m_module;
    Setup m_setup;
    PDEVICE_OBJECT m_physicalDevice = nullptr;
    uint64_t m_controlPhysical;
    uint64_t m_directPhysical;
    std::mutex m_busMutex;
    std::atomic<int> m_interfaceReferences{0};
    DeferredCallbacks m_deferredScatterGather;
    std::vector<CM_PARTIAL_RESOURCE_DESCRIPTOR> m_descriptors;
    CM_FULL_RESOURCE_DESCRIPTOR m_full{};
    CM_RESOURCE_LIST m_list{};
};

} // namespace wdm
