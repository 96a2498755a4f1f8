#include "PnpManager.h"

#include "DeviceRecord.h"
#include "PciBusDevice.h"
#include "WdmKernel.h"

#include <algorithm>

namespace wdm {

PnpManager::PnpManager(DriverEntryRoutine entry)
{
    m_driver.DriverExtension = &m_extension;
    UNICODE_STRING registryPath{};
    m_entryStatus = entry(&m_driver, &registryPath);
}

PnpManager::~PnpManager()
{
    for (PciBusDevice* device : m_devices) {
        if (device->PhysicalDevice()->AttachedDevice != nullptr) {
            Send(*device, IRP_MN_REMOVE_DEVICE);
        }
    }
    if (m_driver.DriverUnload != nullptr) {
        m_driver.DriverUnload(&m_driver);
    }
}

NTSTATUS PnpManager::AddDevice(PciBusDevice& device)
{
    const NTSTATUS status = m_extension.AddDevice(&m_driver, device.PhysicalDevice());
    if (NT_SUCCESS(status) && std::find(m_devices.begin(), m_devices.end(), &device) == m_devices.end()) {
        m_devices.push_back(&device);
    }
    return status;
}

PIRP PnpManager::NewRequest(PciBusDevice& device, UCHAR major, UCHAR minor)
{
    PDEVICE_OBJECT top = IoGetAttachedDeviceReference(device.PhysicalDevice());
    PIRP irp = IoAllocateIrp(top->StackSize, FALSE);
    ObDereferenceObject(top);
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
    next->MajorFunction = major;
    next->MinorFunction = minor;
    irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
    return irp;
}

// Every request waits for its completion, as the managers' own do.
NTSTATUS PnpManager::SendToStack(PciBusDevice& device, PIRP irp)
{
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    irp->UserEvent = &done;
    PDEVICE_OBJECT top = IoGetAttachedDeviceReference(device.PhysicalDevice());
    IoCallDriver(top, irp);
    KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
    ObDereferenceObject(top);
    const NTSTATUS status = irp->IoStatus.Status;
    IoFreeIrp(irp);
    return status;
}

NTSTATUS PnpManager::Start(PciBusDevice& device)
{
    PIRP irp = NewRequest(device, IRP_MJ_PNP, IRP_MN_START_DEVICE);
    PCM_RESOURCE_LIST resources = device.Resources();
    IoGetNextIrpStackLocation(irp)->Parameters.StartDevice.AllocatedResources = resources;
    IoGetNextIrpStackLocation(irp)->Parameters.StartDevice.AllocatedResourcesTranslated = resources;
    return SendToStack(device, irp);
}

NTSTATUS PnpManager::Send(PciBusDevice& device, UCHAR minorFunction)
{
    return SendToStack(device, NewRequest(device, IRP_MJ_PNP, minorFunction));
}

NTSTATUS PnpManager::QueryCapabilities(PciBusDevice& device, USHORT version)
{
    DEVICE_CAPABILITIES capabilities{sizeof(DEVICE_CAPABILITIES), version, 0};
    PIRP irp = NewRequest(device, IRP_MJ_PNP, IRP_MN_QUERY_CAPABILITIES);
    IoGetNextIrpStackLocation(irp)->Parameters.DeviceCapabilities.Capabilities = &capabilities;
    return SendToStack(device, irp);
}

NTSTATUS PnpManager::FilterResourceRequirements(PciBusDevice& device, ULONG alternativeLists)
{
    IO_RESOURCE_REQUIREMENTS_LIST requirements{sizeof(IO_RESOURCE_REQUIREMENTS_LIST), PCIBus, 0,
                                               alternativeLists};
    PIRP irp = NewRequest(device, IRP_MJ_PNP, IRP_MN_FILTER_RESOURCE_REQUIREMENTS);
    IoGetNextIrpStackLocation(irp)->Parameters.FilterResourceRequirements.IoResourceRequirementList =
        &requirements;
    irp->IoStatus.Status = STATUS_SUCCESS;
    return SendToStack(device, irp);
}

NTSTATUS PnpManager::SystemControl(PciBusDevice& device)
{
    return SendToStack(device, NewRequest(device, IRP_MJ_SYSTEM_CONTROL, 0));
}

NTSTATUS PnpManager::SendPower(PciBusDevice& device, UCHAR minor, POWER_STATE_TYPE type, POWER_STATE state)
{
    PIRP irp = NewRequest(device, IRP_MJ_POWER, minor);
    IoGetNextIrpStackLocation(irp)->Parameters.Power.Type = type;
    IoGetNextIrpStackLocation(irp)->Parameters.Power.State = state;
    return SendToStack(device, irp);
}

NTSTATUS PnpManager::SetSystemPower(PciBusDevice& device, SYSTEM_POWER_STATE state)
{
    POWER_STATE power{};
    power.SystemState = state;
    return SendPower(device, IRP_MN_SET_POWER, SystemPowerState, power);
}

NTSTATUS PnpManager::QuerySystemPower(PciBusDevice& device, SYSTEM_POWER_STATE state)
{
    POWER_STATE power{};
    power.SystemState = state;
    return SendPower(device, IRP_MN_QUERY_POWER, SystemPowerState, power);
}

NTSTATUS PnpManager::SetDevicePower(PciBusDevice& device, DEVICE_POWER_STATE state)
{
    POWER_STATE power{};
    power.DeviceState = state;
    return SendPower(device, IRP_MN_SET_POWER, DevicePowerState, power);
}

NTSTATUS PnpManager::QueryDevicePower(PciBusDevice& device, DEVICE_POWER_STATE state)
{
    POWER_STATE power{};
    power.DeviceState = state;
    return SendPower(device, IRP_MN_QUERY_POWER, DevicePowerState, power);
}

NTSTATUS PnpManager::WaitWake(PciBusDevice& device)
{
    POWER_STATE power{};
    power.SystemState = PowerSystemWorking;
    return SendPower(device, IRP_MN_WAIT_WAKE, SystemPowerState, power);
}

DEVICE_POWER_STATE PnpManager::RecordedPower(PDEVICE_OBJECT device)
{
    return device->Record->devicePower.DeviceState;
}

ULONG PnpManager::PowerRequests(PDEVICE_OBJECT device)
{
    return device->Record->powerRequests;
}

ULONG PnpManager::PowerStarts(PDEVICE_OBJECT device)
{
    return device->Record->powerStarts;
}

} // namespace wdm
