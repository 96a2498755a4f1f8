#include "DDrIOWire.h"
#include "KMoDriver.h"

#include <cstdio>

namespace {

NTSTATUS KMoPassDown(KMoDeviceExtension* ext, PIRP irp)
{
    IoSkipCurrentIrpStackLocation(irp);
    return IoCallDriver(ext->lowerDevObject, irp);
}

NTSTATUS KMoCompleteWith(PIRP irp, NTSTATUS status)
{
    irp->IoStatus.Status = status;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

NTSTATUS KMoStartRequest(PDEVICE_OBJECT deviceObject, PIRP irp)
{
    NTSTATUS status = KMoCallLowerAndWait(deviceObject, irp);
    if (NT_SUCCESS(status)) {
        PCM_RESOURCE_LIST translated =
            IoGetCurrentIrpStackLocation(irp)->Parameters.StartDevice.AllocatedResourcesTranslated;
        CM_PARTIAL_RESOURCE_LIST none{1, 1, 0, nullptr};
        status = KMoStartDevice(deviceObject, translated != nullptr && translated->Count > 0
                                                  ? &translated->List[0].PartialResourceList
                                                  : &none);
    }
    return KMoCompleteWith(irp, status);
}

// The hardware is gone: nothing may reach it any more, so requests are
// refused, those running are waited for and the resources go at once.
NTSTATUS KMoSurpriseRemoval(PDEVICE_OBJECT deviceObject, PIRP irp)
{
    KMoDeviceExtension* ext = KMoExtension(deviceObject);
    KMoStopDevice(deviceObject);
    IoSetDeviceInterfaceState(&ext->interfaceName, FALSE);
    irp->IoStatus.Status = STATUS_SUCCESS;
    return KMoPassDown(ext, irp);
}

} // namespace

NTSTATUS KMoMajorPnp(PDEVICE_OBJECT DeviceObject, PIRP Irp)
{
    KMoDeviceExtension* ext = KMoExtension(DeviceObject);
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(Irp);
    switch (stack->MinorFunction) {
    case IRP_MN_START_DEVICE:
        return KMoStartRequest(DeviceObject, Irp);
    case IRP_MN_QUERY_REMOVE_DEVICE:
    case IRP_MN_QUERY_STOP_DEVICE:
        if (KMoClientInitialized(ext)) {
            return KMoCompleteWith(Irp, STATUS_UNSUCCESSFUL);
        }
        Irp->IoStatus.Status = STATUS_SUCCESS;
        return KMoPassDown(ext, Irp);
    case IRP_MN_REMOVE_DEVICE:
        return KMoRemoveDevice(DeviceObject, Irp);
    case IRP_MN_CANCEL_REMOVE_DEVICE:
        Irp->IoStatus.Status = STATUS_SUCCESS;
        return KMoPassDown(ext, Irp);
    case IRP_MN_STOP_DEVICE: {
        const NTSTATUS status = KMoPassDown(ext, Irp);
        KMoStopDevice(DeviceObject);
        return status;
    }
    case IRP_MN_SURPRISE_REMOVAL:
        return KMoSurpriseRemoval(DeviceObject, Irp);
    case IRP_MN_QUERY_CAPABILITIES:
        if (stack->Parameters.DeviceCapabilities.Capabilities->Version >= 1) {
            return KMoCompleteWith(Irp, KMoCallLowerAndWait(DeviceObject, Irp));
        }
        return KMoPassDown(ext, Irp);
    case IRP_MN_FILTER_RESOURCE_REQUIREMENTS:
        return KMoFilterResourceRequirements(DeviceObject, Irp);
    default:
        return KMoPassDown(ext, Irp);
    }
}

NTSTATUS KMoCallLowerAndWait(PDEVICE_OBJECT DeviceObject, PIRP Irp)
{
    KEVENT event;
    KeInitializeEvent(&event, NotificationEvent, FALSE);
    IoCopyCurrentIrpStackLocationToNext(Irp);
    IoSetCompletionRoutine(Irp, KMoOnLowerComplete, &event, TRUE, TRUE, TRUE);
    IoCallDriver(KMoExtension(DeviceObject)->lowerDevObject, Irp);
    KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, nullptr);
    return Irp->IoStatus.Status;
}

NTSTATUS KMoOnLowerComplete(PDEVICE_OBJECT, PIRP, PVOID Context)
{
    KeSetEvent(static_cast<PKEVENT>(Context), IO_NO_INCREMENT, FALSE);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

NTSTATUS KMoFilterResourceRequirements(PDEVICE_OBJECT DeviceObject, PIRP Irp)
{
    auto* requirements = reinterpret_cast<PIO_RESOURCE_REQUIREMENTS_LIST>(Irp->IoStatus.Information);
    if (requirements == nullptr) {
        requirements = IoGetCurrentIrpStackLocation(Irp)
                           ->Parameters.FilterResourceRequirements.IoResourceRequirementList;
    }
    if (requirements != nullptr && requirements->AlternativeLists == 1) {
        return KMoCompleteWith(Irp, KMoCallLowerAndWait(DeviceObject, Irp));
    }
    return KMoPassDown(KMoExtension(DeviceObject), Irp);
}

NTSTATUS KMoRemoveDevice(PDEVICE_OBJECT DeviceObject, PIRP Irp)
{
    KMoDeviceExtension* ext = KMoExtension(DeviceObject);
    KMoStopDevice(DeviceObject);
    IoSetDeviceInterfaceState(&ext->interfaceName, FALSE);
    RtlFreeUnicodeString(&ext->interfaceName);
    ExFreePoolWithTag(ext->listBuffer, KMoListPoolTag);
    ext->listBuffer = nullptr;
    Irp->IoStatus.Status = STATUS_SUCCESS;
    PDEVICE_OBJECT lower = ext->lowerDevObject;
    const NTSTATUS status = KMoPassDown(ext, Irp);
    IoDetachDevice(lower);
    IoDeleteDevice(DeviceObject);
    return status;
}

namespace {

NTSTATUS KMoMapWindow(const CM_PARTIAL_RESOURCE_DESCRIPTOR& resource, ULONGLONG& addr, PUCHAR& base,
                      ULONGLONG& size)
{
    base = static_cast<PUCHAR>(MmMapIoSpace(resource.u.Memory.Start, resource.u.Memory.Length, MmNonCached));
    if (base == nullptr) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    addr = static_cast<ULONGLONG>(resource.u.Memory.Start.QuadPart);
    size = resource.u.Memory.Length;
    return STATUS_SUCCESS;
}

NTSTATUS KMoTakeResources(KMoDeviceExtension* ext, PCM_PARTIAL_RESOURCE_LIST resources)
{
    ULONG memories = 0;
    for (ULONG i = 0; i < resources->Count; ++i) {
        const CM_PARTIAL_RESOURCE_DESCRIPTOR& resource = resources->PartialDescriptors[i];
        NTSTATUS status = STATUS_SUCCESS;
        switch (resource.Type) {
        case CmResourceTypePort:
            ext->directInBar1 = FALSE;
            break;
        case CmResourceTypeInterrupt:
            ext->intrptLevel = resource.u.Interrupt.Level;
            ext->intrptVector = resource.u.Interrupt.Vector;
            ext->intrptAffinity = resource.u.Interrupt.Affinity;
            ext->intrptIrql = static_cast<KIRQL>(resource.u.Interrupt.Level);
            ext->intrptMode = resource.Flags != 0 ? Latched : LevelSensitive;
            break;
        case CmResourceTypeMemory:
            if (memories == 0) {
                status = KMoMapWindow(resource, ext->controlAddr, ext->controlBase, ext->controlSize);
            } else if (memories == 1) {
                status = KMoMapWindow(resource, ext->directAddr, ext->directBase, ext->directSize);
            }
            ++memories;
            break;
        default:
            break;
        }
        if (!NT_SUCCESS(status)) {
            return status;
        }
    }
    // Both windows carry every request of the protocol; without them the
    // device cannot be served.
    return ext->controlSize == 0 || ext->directSize == 0 ? STATUS_DEVICE_CONFIGURATION_ERROR : STATUS_SUCCESS;
}

NTSTATUS KMoQueryBusInterface(KMoDeviceExtension* ext)
{
    KEVENT event;
    KeInitializeEvent(&event, NotificationEvent, FALSE);
    IO_STATUS_BLOCK ioStatus{};
    PDEVICE_OBJECT top = IoGetAttachedDeviceReference(ext->deviceObject);
    PIRP irp = IoBuildSynchronousFsdRequest(IRP_MJ_PNP, top, nullptr, 0, nullptr, &event, &ioStatus);
    if (irp == nullptr) {
        ObDereferenceObject(top);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
    next->MinorFunction = IRP_MN_QUERY_INTERFACE;
    next->Parameters.QueryInterface.InterfaceType = &GUID_BUS_INTERFACE_STANDARD;
    next->Parameters.QueryInterface.Size = sizeof(BUS_INTERFACE_STANDARD);
    next->Parameters.QueryInterface.Version = 1;
    next->Parameters.QueryInterface.Interface = &ext->busInterface;
    next->Parameters.QueryInterface.InterfaceSpecificData = nullptr;
    irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
    NTSTATUS status = IoCallDriver(top, irp);
    if (status == STATUS_PENDING) {
        KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, nullptr);
    }
    status = ioStatus.Status;
    ObDereferenceObject(top);
    if (NT_SUCCESS(status) && ext->busInterface.Version != 1) {
        return STATUS_UNSUCCESSFUL;
    }
    return status;
}

NTSTATUS KMoReadLocation(KMoDeviceExtension* ext)
{
    ULONG length = 0;
    ULONG address = 0;
    NTSTATUS status = IoGetDeviceProperty(ext->physicalDevObject, DevicePropertyBusNumber, sizeof(ULONG),
                                          &ext->busNumber, &length);
    if (NT_SUCCESS(status)) {
        status = IoGetDeviceProperty(ext->physicalDevObject, DevicePropertyAddress, sizeof(ULONG), &address,
                                     &length);
    }
    if (!NT_SUCCESS(status)) {
        return status;
    }
    ext->slotNumber = (address >> 16) & 0x1F;
    std::snprintf(ext->locationText, sizeof(ext->locationText), "Morvane: Bus%2x Slot%2x", ext->busNumber,
                  ext->slotNumber);
    return STATUS_SUCCESS;
}

VOID KMoReadBridgeType(KMoDeviceExtension* ext)
{
    constexpr ULONG Plx9054 = 0x9054;
    constexpr ULONG Plx9080 = 0x9080;
    // The configuration space is little-endian whatever the host.
    UCHAR ids[4] = {};
    ext->busInterface.GetBusData(ext->busInterface.Context, PCI_WHICHSPACE_CONFIG, ids, 0, sizeof(ids));
    ext->deviceId = DDrIOWire::Load32(ids) >> 16;
    ext->bridgeType = ext->deviceId == Plx9054 || ext->deviceId == Plx9080 ? 0 : ext->deviceId & 0xF;
    ext->descBlockSize = ext->bridgeType == 2 ? 6144 : 4096;
}

NTSTATUS KMoPrepareDma(KMoDeviceExtension* ext)
{
    DEVICE_DESCRIPTION description{};
    description.Version = DEVICE_DESCRIPTION_VERSION;
    description.Master = TRUE;
    description.ScatterGather = TRUE;
    description.Dma32BitAddresses = TRUE;
    description.Dma64BitAddresses = ext->bridgeType == 2 ? TRUE : FALSE;
    description.InterfaceType = PCIBus;
    description.MaximumLength = KMoMaxDmaBytes;
    ext->dmaAdapterP = IoGetDmaAdapter(ext->physicalDevObject, &description, &ext->nbrMapRegisters);
    if (ext->dmaAdapterP == nullptr) {
        return STATUS_UNSUCCESSFUL;
    }
    PHYSICAL_ADDRESS logical{};
    ext->descBlockVirt = ext->dmaAdapterP->DmaOperations->AllocateCommonBuffer(
        ext->dmaAdapterP, ext->descBlockSize, &logical, TRUE);
    if (ext->descBlockVirt == nullptr) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    ext->descBlockPhys = static_cast<ULONGLONG>(logical.QuadPart);
    return STATUS_SUCCESS;
}

NTSTATUS KMoStartSteps(PDEVICE_OBJECT deviceObject, PCM_PARTIAL_RESOURCE_LIST resources)
{
    KMoDeviceExtension* ext = KMoExtension(deviceObject);
    NTSTATUS status = KMoTakeResources(ext, resources);
    if (NT_SUCCESS(status)) {
        status = KMoQueryBusInterface(ext);
    }
    if (NT_SUCCESS(status)) {
        status = KMoReadLocation(ext);
    }
    if (!NT_SUCCESS(status)) {
        return status;
    }
    KMoReadBridgeType(ext);
    KMoConfigEnableDevice(ext);
    if (ext->bridgeType == 0) {
        KMoBridgeReload(ext);
    }
    status = KMoPrepareDma(ext);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    WRITE_REGISTER_ULONG(KMoControlRegister(ext, KMoRegDmaCsr0), KMoDmaCsrClearInterrupt);
    status = IoConnectInterrupt(&ext->intrptObject, KMoIsr, ext, nullptr, ext->intrptVector, ext->intrptIrql,
                                ext->intrptIrql, static_cast<KINTERRUPT_MODE>(ext->intrptMode), TRUE,
                                ext->intrptAffinity, FALSE);
    if (!NT_SUCCESS(status)) {
        ext->intrptObject = nullptr;
        return status;
    }
    IoInitializeDpcRequest(deviceObject, KMoDpc);
    return STATUS_SUCCESS;
}

} // namespace

NTSTATUS KMoStartDevice(PDEVICE_OBJECT DeviceObject, PCM_PARTIAL_RESOURCE_LIST Resources)
{
    KMoDeviceExtension* ext = KMoExtension(DeviceObject);
    KMoRecordPower(ext, PowerDeviceD0);
    KMoSetInitialized(ext, FALSE);
    ext->directSize = 0;
    ext->controlSize = 0;
    ext->directInBar1 = TRUE;
    ext->intrptReg = nullptr;
    // A stop and a new start may come while a client keeps its handle open:
    // that handle stays the one open, so the count and its mutex (set up
    // with the device object) are left as they are.

    const NTSTATUS status = KMoStartSteps(DeviceObject, Resources);
    if (!NT_SUCCESS(status)) {
        KMoReleaseResources(ext);
        return status;
    }
    ext->deviceStarted = TRUE;
    KMoOpenRequestGate(ext);
    return STATUS_SUCCESS;
}

VOID KMoStopDevice(PDEVICE_OBJECT DeviceObject)
{
    KMoDeviceExtension* ext = KMoExtension(DeviceObject);
    if (!ext->deviceStarted) {
        return;
    }
    ext->deviceStarted = FALSE;
    KMoCloseRequestGate(ext);
    KMoReleaseResources(ext);
}

// Gives back whatever a start took, whether it completed or not.
VOID KMoReleaseResources(KMoDeviceExtension* Ext)
{
    if (Ext->descBlockVirt != nullptr) {
        PHYSICAL_ADDRESS logical{};
        logical.QuadPart = static_cast<LONGLONG>(Ext->descBlockPhys);
        Ext->dmaAdapterP->DmaOperations->FreeCommonBuffer(Ext->dmaAdapterP, Ext->descBlockSize, logical,
                                                          Ext->descBlockVirt, TRUE);
        Ext->descBlockVirt = nullptr;
    }
    if (Ext->dmaAdapterP != nullptr) {
        Ext->dmaAdapterP->DmaOperations->PutDmaAdapter(Ext->dmaAdapterP);
        Ext->dmaAdapterP = nullptr;
    }
    // A deferred procedure the interrupt queued outlives it: it must have
    // run before a new start initialises it again or the removal deletes
    // the device object that holds it.
    if (Ext->intrptObject != nullptr) {
        IoDisconnectInterrupt(Ext->intrptObject);
        Ext->intrptObject = nullptr;
        KeFlushQueuedDpcs();
    }
    if (Ext->controlBase != nullptr) {
        MmUnmapIoSpace(Ext->controlBase, Ext->controlSize);
        Ext->controlBase = nullptr;
    }
    if (Ext->directBase != nullptr) {
        MmUnmapIoSpace(Ext->directBase, Ext->directSize);
        Ext->directBase = nullptr;
    }
    Ext->controlSize = 0;
    Ext->directSize = 0;
    Ext->intrptReg = nullptr;
    KMoSetInitialized(Ext, FALSE);
    if (Ext->busInterface.InterfaceDereference != nullptr) {
        Ext->busInterface.InterfaceDereference(Ext->busInterface.Context);
    }
    Ext->busInterface = BUS_INTERFACE_STANDARD{};
}

VOID KMoConfigEnableDevice(KMoDeviceExtension* Ext)
{
    constexpr ULONG CommandOffset = 4;
    constexpr UCHAR IoMemoryAndBusMaster = 0x7;
    // The enable bits lie in the command register's low byte, the first in
    // the little-endian configuration space; its high byte is left alone.
    UCHAR command[2] = {};
    Ext->busInterface.GetBusData(Ext->busInterface.Context, PCI_WHICHSPACE_CONFIG, command, CommandOffset,
                                 sizeof(command));
    command[0] |= IoMemoryAndBusMaster;
    Ext->busInterface.SetBusData(Ext->busInterface.Context, PCI_WHICHSPACE_CONFIG, command, CommandOffset,
                                 sizeof(command));
}

VOID KMoBridgeReload(KMoDeviceExtension* Ext)
{
    volatile ULONG* cntrl = KMoControlRegister(Ext, KMoRegCntrl);
    const ULONG former = READ_REGISTER_ULONG(cntrl);
    WRITE_REGISTER_ULONG(cntrl, former | KMoCntrlReload);
    KeStallExecutionProcessor(2000);
    WRITE_REGISTER_ULONG(cntrl, former & ~KMoCntrlReload);
    WRITE_REGISTER_ULONG(cntrl, former);
}
