#include "KMoDriver.h"

extern "C" NTSTATUS DriverEntry(PDRIVER_OBJECT DriverObject, PUNICODE_STRING)
{
    DriverObject->DriverUnload = KMoUnload;
    DriverObject->DriverExtension->AddDevice = KMoAddDevice;
    DriverObject->MajorFunction[IRP_MJ_CREATE] = KMoMajorCreate;
    DriverObject->MajorFunction[IRP_MJ_CLOSE] = KMoMajorClose;
    DriverObject->MajorFunction[IRP_MJ_DEVICE_CONTROL] = KMoMajorDeviceControl;
    DriverObject->MajorFunction[IRP_MJ_POWER] = KMoMajorPower;
    DriverObject->MajorFunction[IRP_MJ_SYSTEM_CONTROL] = KMoMajorSystemControl;
    DriverObject->MajorFunction[IRP_MJ_PNP] = KMoMajorPnp;
    return STATUS_SUCCESS;
}

VOID KMoUnload(PDRIVER_OBJECT) {}

NTSTATUS KMoAddDevice(PDRIVER_OBJECT DriverObject, PDEVICE_OBJECT PhysicalDeviceObject)
{
    UNICODE_STRING sddl;
    RtlInitUnicodeString(&sddl, KMoDeviceSddl);
    PDEVICE_OBJECT deviceObject = nullptr;
    NTSTATUS status = IoCreateDeviceSecure(DriverObject, sizeof(KMoDeviceExtension), nullptr, KMoDeviceType,
                                           0, TRUE, &sddl, &KMoInterfaceClassGuid, &deviceObject);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    KMoDeviceExtension* ext = KMoExtension(deviceObject);
    ext->physicalDevObject = PhysicalDeviceObject;
    ext->deviceObject = deviceObject;
    ExInitializeFastMutex(&ext->openMutex);
    ExInitializeFastMutex(&ext->listMutex);
    KeInitializeSpinLock(&ext->requestLock);
    KeInitializeSpinLock(&ext->powerLock);
    KeInitializeEvent(&ext->requestsDrained, NotificationEvent, FALSE);
    KeInitializeEvent(&ext->removingEvent, NotificationEvent, FALSE);
    KeInitializeSpinLock(&ext->dmaChainLock);
    KeInitializeEvent(&ext->dmaChainWritten, NotificationEvent, FALSE);
    // Closing the request gate signals the board events, whether or not a
    // client ever sent IOCTL_INIT, which only empties them.
    KeInitializeEvent(&ext->acqEndEvent, SynchronizationEvent, FALSE);
    KeInitializeEvent(&ext->procEndEvent, SynchronizationEvent, FALSE);
    KeInitializeEvent(&ext->dmaDoneEvent, SynchronizationEvent, FALSE);
    KeInitializeEvent(&ext->dmaFree, SynchronizationEvent, TRUE);

    ext->listBuffer = static_cast<PULONG>(
        ExAllocatePoolWithTag(PagedPool, KMoListBufferWords * sizeof(ULONG), KMoListPoolTag));
    if (ext->listBuffer == nullptr) {
        IoDeleteDevice(deviceObject);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    status =
        IoRegisterDeviceInterface(PhysicalDeviceObject, &KMoInterfaceClassGuid, nullptr, &ext->interfaceName);
    if (!NT_SUCCESS(status)) {
        ExFreePoolWithTag(ext->listBuffer, KMoListPoolTag);
        IoDeleteDevice(deviceObject);
        return status;
    }
    IoSetDeviceInterfaceState(&ext->interfaceName, TRUE);
    ext->lowerDevObject = IoAttachDeviceToDeviceStack(deviceObject, PhysicalDeviceObject);
    if (ext->lowerDevObject == nullptr) {
        IoSetDeviceInterfaceState(&ext->interfaceName, FALSE);
        RtlFreeUnicodeString(&ext->interfaceName);
        ExFreePoolWithTag(ext->listBuffer, KMoListPoolTag);
        IoDeleteDevice(deviceObject);
        return STATUS_NO_SUCH_DEVICE;
    }
    deviceObject->Flags &= ~DO_DEVICE_INITIALIZING;
    deviceObject->Flags |= DO_BUFFERED_IO;
    return STATUS_SUCCESS;
}

NTSTATUS KMoMajorCreate(PDEVICE_OBJECT DeviceObject, PIRP Irp)
{
    KMoDeviceExtension* ext = KMoExtension(DeviceObject);
    NTSTATUS status = STATUS_SUCCESS;
    ExAcquireFastMutex(&ext->openMutex);
    if (ext->openCount > 0) {
        status = STATUS_UNSUCCESSFUL;
    } else {
        ++ext->openCount;
    }
    ExReleaseFastMutex(&ext->openMutex);
    Irp->IoStatus.Status = status;
    Irp->IoStatus.Information = 0;
    IoCompleteRequest(Irp, IO_NO_INCREMENT);
    return status;
}

NTSTATUS KMoMajorClose(PDEVICE_OBJECT DeviceObject, PIRP Irp)
{
    KMoDeviceExtension* ext = KMoExtension(DeviceObject);
    KIRQL oldIrql;
    KeAcquireSpinLock(&ext->powerLock, &oldIrql);
    ext->deviceInitialized = FALSE;
    const BOOLEAN needReinit = ext->deviceNeedReinit;
    KeReleaseSpinLock(&ext->powerLock, oldIrql);
    if (needReinit) {
        KMoRequestPowerAndWait(DeviceObject, PowerDeviceD0);
        KMoClearNeedReinit(ext, FALSE);
    }
    ExAcquireFastMutex(&ext->openMutex);
    if (ext->openCount > 0) {
        --ext->openCount;
    }
    ExReleaseFastMutex(&ext->openMutex);
    Irp->IoStatus.Status = STATUS_SUCCESS;
    Irp->IoStatus.Information = 0;
    IoCompleteRequest(Irp, IO_NO_INCREMENT);
    return STATUS_SUCCESS;
}

NTSTATUS KMoMajorSystemControl(PDEVICE_OBJECT DeviceObject, PIRP Irp)
{
    IoSkipCurrentIrpStackLocation(Irp);
    return IoCallDriver(KMoExtension(DeviceObject)->lowerDevObject, Irp);
}
