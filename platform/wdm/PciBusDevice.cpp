#include "PciBusDevice.h"

#include "BusMemory.h"
#include "DeviceRecord.h"
#include "DmaAdapter.h"
#include "InterruptController.h"
#include "IoSpace.h"
#include "PciModule.h"
#include "WdmInternal.h"
#include "WdmKernel.h"

#include <algorithm>
#include <cstring>

namespace wdm {

namespace {

constexpr uint64_t FirstWindowAddress = 0xC0000000;
constexpr uint64_t WindowSpacing = 0x1000000;
constexpr uint64_t DirectWindowOffset = 0x800000;
constexpr uint64_t ThirdWindowOffset = 0xC00000;
constexpr ULONG ThirdWindowLength = 0x1000;
constexpr uint64_t FirstPortAddress = 0xE000;
constexpr uint32_t IoSpaceIndicator = 0x1;

NTSTATUS BusDispatch(PDEVICE_OBJECT deviceObject, PIRP irp)
{
    return deviceObject->Record->bus->Dispatch(deviceObject, irp);
}

DRIVER_OBJECT& PciBusDriver()
{
    static DRIVER_EXTENSION extension{nullptr};
    static DRIVER_OBJECT driver = [] {
        DRIVER_OBJECT object{};
        object.DriverExtension = &extension;
        std::fill(std::begin(object.MajorFunction), std::end(object.MajorFunction), &BusDispatch);
        return object;
    }();
    return driver;
}

CM_PARTIAL_RESOURCE_DESCRIPTOR MemoryResource(uint64_t start, ULONG length)
{
    CM_PARTIAL_RESOURCE_DESCRIPTOR descriptor{};
    descriptor.Type = CmResourceTypeMemory;
    descriptor.ShareDisposition = CmResourceShareDeviceExclusive;
    descriptor.u.Memory.Start.QuadPart = static_cast<LONGLONG>(start);
    descriptor.u.Memory.Length = length;
    return descriptor;
}

} // namespace

PciBusDevice::PciBusDevice(pcimodel::PciModule& module, const Setup& setup)
    : m_module(module), m_setup(setup),
      m_controlPhysical(FirstWindowAddress + (setup.busNumber * 32 + setup.deviceNumber) * WindowSpacing),
      m_directPhysical(m_controlPhysical + DirectWindowOffset)
{
    IoCreateDevice(&PciBusDriver(), 0, nullptr, 0, 0, FALSE, &m_physicalDevice);
    m_physicalDevice->Record->bus = this;
    m_physicalDevice->Flags &= ~DO_DEVICE_INITIALIZING;

    // No destructor runs for a device whose making throws (runs out of
    // memory): the bus driver's device and the decoded windows would go on
    // reaching a device that is gone.
    struct Unmade
    {
        PciBusDevice* device;
        ~Unmade()
        {
            if (device != nullptr) {
                device->Withdraw();
            }
        }
    } unmade{this};
    AssignWindows();
    IoSpace::Instance().AddRange(
        m_controlPhysical, pcimodel::PciModule::ControlWindowSize,
        [this](uint64_t offset) {
            std::lock_guard lock(m_busMutex);
            uint32_t value = 0;
            m_module.ReadControl(static_cast<uint32_t>(offset), value);
            return value;
        },
        [this](uint64_t offset, uint32_t value) {
            std::lock_guard lock(m_busMutex);
            m_module.WriteControl(static_cast<uint32_t>(offset), value);
        });
    IoSpace::Instance().AddRange(
        m_directPhysical, m_module.GetSetup().directWindowSize,
        [this](uint64_t offset) {
            std::lock_guard lock(m_busMutex);
            uint32_t value = 0;
            m_module.ReadDirect(static_cast<uint32_t>(offset), value);
            return value;
        },
        [this](uint64_t offset, uint32_t value) {
            std::lock_guard lock(m_busMutex);
            m_module.WriteDirect(static_cast<uint32_t>(offset), value);
        });
    m_module.AttachHost(&BusMemory::Instance());
    const ULONG vector = m_setup.vector;
    m_module.SetInterruptLine([vector] { InterruptController::Instance().Raise(vector); });
    unmade.device = nullptr;
}

PciBusDevice::~PciBusDevice()
{
    Withdraw();
}

void PciBusDevice::Withdraw()
{
    IoSpace::Instance().RemoveRange(m_controlPhysical);
    IoSpace::Instance().RemoveRange(m_directPhysical);
    m_module.SetInterruptLine({});
    m_module.AttachHost(nullptr);
    m_physicalDevice->Record->bus = nullptr;
    IoDeleteDevice(m_physicalDevice);
}

void PciBusDevice::AssignWindows()
{
    m_module.WriteConfig(0x10, static_cast<uint32_t>(m_controlPhysical));
    m_module.WriteConfig(m_setup.ioPort ? 0x18 : 0x14, static_cast<uint32_t>(m_directPhysical));
    if (m_setup.ioPort) {
        m_module.WriteConfig(0x14, static_cast<uint32_t>(FirstPortAddress) | IoSpaceIndicator);
    }
}

// A driver is started on a device in D0 with its windows assigned: the
// device may have been left in D3 while it was stopped (the system slept and
// woke, and no request powered it up again), which lost its base addresses.
void PciBusDevice::PrepareStart()
{
    std::lock_guard lock(m_busMutex);
    const uint32_t offset = m_module.PowerControlOffset();
    uint32_t value = 0;
    m_module.ReadConfig(offset, value);
    m_module.WriteConfig(offset, value & ~pcimodel::PciModule::PowerStateMask);
    AssignWindows();
}

PCM_RESOURCE_LIST PciBusDevice::Resources()
{
    m_descriptors.clear();
    if (m_setup.ioPort) {
        CM_PARTIAL_RESOURCE_DESCRIPTOR port{};
        port.Type = CmResourceTypePort;
        port.u.Port.Start.QuadPart = static_cast<LONGLONG>(FirstPortAddress);
        port.u.Port.Length = pcimodel::PciModule::ControlWindowSize;
        m_descriptors.push_back(port);
    }
    m_descriptors.push_back(MemoryResource(m_controlPhysical, pcimodel::PciModule::ControlWindowSize));
    if (!m_setup.withoutDirectWindow) {
        m_descriptors.push_back(MemoryResource(m_directPhysical, m_module.GetSetup().directWindowSize));
    }
    if (m_setup.thirdMemoryWindow) {
        m_descriptors.push_back(MemoryResource(m_controlPhysical + ThirdWindowOffset, ThirdWindowLength));
    }
    CM_PARTIAL_RESOURCE_DESCRIPTOR interrupt{};
    interrupt.Type = CmResourceTypeInterrupt;
    interrupt.ShareDisposition = CmResourceShareShared;
    interrupt.Flags = m_setup.latched ? CM_RESOURCE_INTERRUPT_LATCHED : CM_RESOURCE_INTERRUPT_LEVEL_SENSITIVE;
    interrupt.u.Interrupt.Level = m_setup.vector;
    interrupt.u.Interrupt.Vector = m_setup.vector;
    interrupt.u.Interrupt.Affinity = m_setup.affinity;
    m_descriptors.push_back(interrupt);

    m_full.InterfaceType = PCIBus;
    m_full.BusNumber = m_setup.busNumber;
    m_full.PartialResourceList =
        CM_PARTIAL_RESOURCE_LIST{1, 1, static_cast<ULONG>(m_descriptors.size()), m_descriptors.data()};
    m_list = CM_RESOURCE_LIST{1, &m_full};
    return &m_list;
}

NTSTATUS PciBusDevice::Dispatch(PDEVICE_OBJECT, PIRP irp)
{
    switch (IoGetCurrentIrpStackLocation(irp)->MajorFunction) {
    case IRP_MJ_PNP:
        return Pnp(irp);
    case IRP_MJ_POWER:
        return Power(irp);
    case IRP_MJ_SYSTEM_CONTROL: {
        const NTSTATUS status = irp->IoStatus.Status;
        IoCompleteRequest(irp, IO_NO_INCREMENT);
        return status;
    }
    default:
        irp->IoStatus.Status = STATUS_INVALID_DEVICE_REQUEST;
        IoCompleteRequest(irp, IO_NO_INCREMENT);
        return STATUS_INVALID_DEVICE_REQUEST;
    }
}

NTSTATUS PciBusDevice::Pnp(PIRP irp)
{
    PIO_STACK_LOCATION location = IoGetCurrentIrpStackLocation(irp);
    NTSTATUS status = irp->IoStatus.Status;
    switch (location->MinorFunction) {
    case IRP_MN_START_DEVICE:
        PrepareStart();
        status = STATUS_SUCCESS;
        break;
    case IRP_MN_QUERY_STOP_DEVICE:
    case IRP_MN_STOP_DEVICE:
    case IRP_MN_CANCEL_STOP_DEVICE:
    case IRP_MN_QUERY_REMOVE_DEVICE:
    case IRP_MN_CANCEL_REMOVE_DEVICE:
    case IRP_MN_SURPRISE_REMOVAL:
    case IRP_MN_REMOVE_DEVICE:
    case IRP_MN_QUERY_CAPABILITIES:
        status = STATUS_SUCCESS;
        break;
    case IRP_MN_QUERY_INTERFACE:
        if (*location->Parameters.QueryInterface.InterfaceType == GUID_BUS_INTERFACE_STANDARD) {
            status = QueryInterface(location);
        }
        break;
    default:
        break;
    }
    irp->IoStatus.Status = status;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

NTSTATUS PciBusDevice::QueryInterface(PIO_STACK_LOCATION location)
{
    if (location->Parameters.QueryInterface.Size < sizeof(BUS_INTERFACE_STANDARD) ||
        location->Parameters.QueryInterface.Version < 1) {
        return STATUS_NOT_SUPPORTED;
    }
    auto* bus = static_cast<BUS_INTERFACE_STANDARD*>(location->Parameters.QueryInterface.Interface);
    bus->Size = sizeof(BUS_INTERFACE_STANDARD);
    bus->Version = m_setup.busInterfaceVersion;
    bus->Context = this;
    bus->InterfaceReference = &PciBusDevice::InterfaceReference;
    bus->InterfaceDereference = &PciBusDevice::InterfaceDereference;
    bus->TranslateBusAddress = nullptr;
    bus->GetDmaAdapter = nullptr;
    bus->SetBusData = &PciBusDevice::SetBusData;
    bus->GetBusData = &PciBusDevice::GetBusData;
    InterfaceReference(this);
    return STATUS_SUCCESS;
}

// The bus sets the device state in the module's power management register;
// the module loses its configuration in D3.
NTSTATUS PciBusDevice::Power(PIRP irp)
{
    PIO_STACK_LOCATION location = IoGetCurrentIrpStackLocation(irp);
    NTSTATUS status = irp->IoStatus.Status;
    switch (location->MinorFunction) {
    case IRP_MN_SET_POWER:
        if (location->Parameters.Power.Type == DevicePowerState) {
            std::lock_guard lock(m_busMutex);
            const uint32_t offset = m_module.PowerControlOffset();
            uint32_t value = 0;
            m_module.ReadConfig(offset, value);
            const auto state =
                static_cast<uint32_t>(location->Parameters.Power.State.DeviceState - PowerDeviceD0);
            m_module.WriteConfig(offset, (value & ~pcimodel::PciModule::PowerStateMask) | state);
        }
        status = STATUS_SUCCESS;
        break;
    case IRP_MN_QUERY_POWER:
        status = STATUS_SUCCESS;
        break;
    case IRP_MN_WAIT_WAKE:
        status = STATUS_NOT_SUPPORTED;
        break;
    default:
        break;
    }
    PoStartNextPowerIrp(irp);
    irp->IoStatus.Status = status;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

NTSTATUS PciBusDevice::Property(DEVICE_REGISTRY_PROPERTY property, ULONG bufferLength, PVOID buffer,
                                PULONG resultLength)
{
    std::vector<unsigned char> value;
    auto word = [&value](ULONG number) {
        value.resize(sizeof(ULONG));
        std::memcpy(value.data(), &number, sizeof(ULONG));
    };
    switch (property) {
    case DevicePropertyManufacturer:
        value.resize((m_setup.manufacturer.size() + 1) * sizeof(WCHAR));
        std::memcpy(value.data(), m_setup.manufacturer.c_str(), value.size());
        break;
    case DevicePropertyBusNumber:
        word(m_setup.busNumber);
        break;
    case DevicePropertyAddress:
        word(m_setup.deviceNumber << 16 | m_setup.functionNumber);
        break;
    default:
        return STATUS_INVALID_PARAMETER;
    }
    *resultLength = static_cast<ULONG>(value.size());
    if (bufferLength < value.size()) {
        return STATUS_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, value.data(), value.size());
    return STATUS_SUCCESS;
}

PDMA_ADAPTER PciBusDevice::GetDmaAdapter(PDEVICE_DESCRIPTION description, PULONG numberOfMapRegisters)
{
    if (!description->Master || !description->ScatterGather) {
        return nullptr;
    }
    const ULONG mapRegisters = std::min(description->MaximumLength / PAGE_SIZE + 1, m_setup.mapRegisterLimit);
    *numberOfMapRegisters = mapRegisters;
    return new DmaAdapter(mapRegisters, description->Dma64BitAddresses != FALSE, m_setup.failScatterGather,
                          m_setup.deferScatterGather ? &m_deferredScatterGather : nullptr);
}

// Configuration space is reached by bytes; the module decodes whole words,
// so each word touched is read, changed and written once.
ULONG PciBusDevice::ConfigData(bool write, PVOID buffer, ULONG offset, ULONG length)
{
    std::lock_guard lock(m_busMutex);
    auto* bytes = static_cast<unsigned char*>(buffer);
    ULONG done = 0;
    while (done < length) {
        const uint32_t wordOffset = (offset + done) & ~3u;
        uint32_t word = 0;
        if (m_module.ReadConfig(wordOffset, word) != pcimodel::PciModule::Access::Done) {
            break;
        }
        for (uint32_t byte = (offset + done) & 3u; byte < 4 && done < length; ++byte, ++done) {
            const uint32_t shift = 8 * byte;
            if (write) {
                word = (word & ~(0xFFu << shift)) | static_cast<uint32_t>(bytes[done]) << shift;
            } else {
                bytes[done] = static_cast<unsigned char>(word >> shift);
            }
        }
        if (write) {
            m_module.WriteConfig(wordOffset, word);
        }
    }
    return done;
}

ULONG PciBusDevice::GetBusData(PVOID context, ULONG dataType, PVOID buffer, ULONG offset, ULONG length)
{
    if (dataType != PCI_WHICHSPACE_CONFIG) {
        return 0;
    }
    return static_cast<PciBusDevice*>(context)->ConfigData(false, buffer, offset, length);
}

ULONG PciBusDevice::SetBusData(PVOID context, ULONG dataType, PVOID buffer, ULONG offset, ULONG length)
{
    if (dataType != PCI_WHICHSPACE_CONFIG) {
        return 0;
    }
    return static_cast<PciBusDevice*>(context)->ConfigData(true, buffer, offset, length);
}

VOID PciBusDevice::InterfaceReference(PVOID context)
{
    ++static_cast<PciBusDevice*>(context)->m_interfaceReferences;
}

VOID PciBusDevice::InterfaceDereference(PVOID context)
{
    --static_cast<PciBusDevice*>(context)->m_interfaceReferences;
}

} // namespace wdm
