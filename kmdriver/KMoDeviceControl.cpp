#include "DDrIOCtl.h"
#include "DDrIOResources.h"
#include "DDrIOWire.h"
#include "KMoDriver.h"

#include <cstring>

namespace {

// The requests that move data or wait: refused while the device is not in
// D0 or needs re-initialisation after a power-down.
bool KMoIsDataRequest(ULONG code)
{
    switch (code) {
    case IOCTL_READ:
    case IOCTL_READ_FIXED:
    case IOCTL_READ_DMA:
    case IOCTL_READ_WRITE:
    case IOCTL_WRITE_BLK:
    case IOCTL_WRITE_BLK_FIXED:
    case IOCTL_WRITE_DMA:
    case IOCTL_ACQEND_WAITFOR:
    case IOCTL_PROCESS_WAITFOR:
        return true;
    default:
        return false;
    }
}

bool KMoIsMiscRequest(ULONG code)
{
    switch (code) {
    case IOCTL_GET_RESOURCES:
    case IOCTL_GET_RESOURCES_64:
    case IOCTL_INIT:
    case IOCTL_INTRPT_STATUS:
    case IOCTL_RESTORE_BARS:
        return true;
    default:
        return false;
    }
}

NTSTATUS KMoServeData(KMoDeviceExtension* ext, PIRP irp, ULONG code, PULONG replyLength)
{
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    const ULONG inLength = stack->Parameters.DeviceIoControl.InputBufferLength;
    const ULONG outLength = stack->Parameters.DeviceIoControl.OutputBufferLength;
    auto* block = static_cast<PUCHAR>(irp->AssociatedIrp.SystemBuffer);
    switch (code) {
    case IOCTL_READ:
        return KMoRead(ext, block, inLength, outLength, replyLength);
    case IOCTL_READ_FIXED:
        return KMoReadFixed(ext, block, inLength, outLength, replyLength);
    case IOCTL_READ_DMA:
        return KMoDMARead(ext, block, inLength, outLength, irp, replyLength);
    case IOCTL_READ_WRITE:
        return KMoReadWriteList(ext, block, inLength, outLength, replyLength);
    case IOCTL_WRITE_BLK:
        return KMoWriteBlock(ext, block, inLength, TRUE, replyLength);
    case IOCTL_WRITE_BLK_FIXED:
        return KMoWriteBlock(ext, block, inLength, FALSE, replyLength);
    case IOCTL_WRITE_DMA:
        return KMoWriteDma(ext, block, inLength, irp, replyLength);
    case IOCTL_ACQEND_WAITFOR:
        return KMoWaitForBoard(ext, block, inLength, outLength, KMoCauseAcqEnd, &ext->acqEndEvent,
                               replyLength);
    default:
        return KMoWaitForBoard(ext, block, inLength, outLength, KMoCauseProcEnd, &ext->procEndEvent,
                               replyLength);
    }
}

NTSTATUS KMoServeGated(PDEVICE_OBJECT deviceObject, PIRP irp, ULONG code, PULONG replyLength)
{
    KMoDeviceExtension* ext = KMoExtension(deviceObject);
    if (!KMoEnterRequest(ext)) {
        return STATUS_DEVICE_NOT_READY;
    }
    NTSTATUS status;
    if (!KMoIsDataRequest(code)) {
        status = KMoMiscDeviceControl(deviceObject, irp, replyLength);
    } else if (KMoRefusedByPower(ext)) {
        status = STATUS_DEVICE_NOT_READY;
    } else {
        status = KMoServeData(ext, irp, code, replyLength);
    }
    KMoLeaveRequest(ext);
    return status;
}

NTSTATUS KMoGetVersion(PIRP irp, PULONG replyLength)
{
    if (IoGetCurrentIrpStackLocation(irp)->Parameters.DeviceIoControl.OutputBufferLength < sizeof(ULONG)) {
        return STATUS_INVALID_BUFFER_SIZE;
    }
    DDrIOWire::Store32(static_cast<PUCHAR>(irp->AssociatedIrp.SystemBuffer), KMoDriverVersion);
    *replyLength = sizeof(ULONG);
    return STATUS_SUCCESS;
}

NTSTATUS KMoGetResources(KMoDeviceExtension* ext, PUCHAR reply, ULONG outLength, PULONG replyLength)
{
    if (outLength < DDrIOResources::Bytes) {
        return STATUS_INVALID_BUFFER_SIZE;
    }
    DDrIOResources resources;
    resources.controlPhysical = static_cast<uint32_t>(ext->controlAddr);
    resources.controlSize = static_cast<uint32_t>(ext->controlSize);
    resources.directPhysical = static_cast<uint32_t>(ext->directAddr);
    resources.directSize = static_cast<uint32_t>(ext->directSize);
    resources.bus = ext->busNumber;
    resources.slot = ext->slotNumber;
    resources.location = ext->locationText;
    resources.Encode(reply);
    *replyLength = DDrIOResources::Bytes;
    return STATUS_SUCCESS;
}

NTSTATUS KMoGetResources64(KMoDeviceExtension* ext, PUCHAR reply, ULONG outLength, PULONG replyLength)
{
    constexpr ULONG Bytes = 136;
    constexpr ULONG LocationOffset = 80;
    if (outLength < Bytes) {
        return STATUS_INVALID_BUFFER_SIZE;
    }
    std::memset(reply, 0, Bytes);
    DDrIOWire::Store64(reply, ext->controlAddr);
    DDrIOWire::Store64(reply + 16, ext->controlSize);
    DDrIOWire::Store64(reply + 24, ext->directAddr);
    DDrIOWire::Store64(reply + 40, ext->directSize);
    DDrIOWire::Store32(reply + 48, ext->busNumber);
    DDrIOWire::Store32(reply + 52, ext->slotNumber);
    std::memcpy(reply + LocationOffset, ext->locationText,
                strnlen(ext->locationText, sizeof(ext->locationText)));
    *replyLength = Bytes;
    return STATUS_SUCCESS;
}

} // namespace

BOOLEAN KMoRefusedByPower(KMoDeviceExtension* Ext)
{
    KIRQL oldIrql;
    KeAcquireSpinLock(&Ext->powerLock, &oldIrql);
    const BOOLEAN refused =
        Ext->devicePower > PowerDeviceD0 || (Ext->deviceNeedReinit && Ext->deviceInitialized);
    KeReleaseSpinLock(&Ext->powerLock, oldIrql);
    return refused;
}

NTSTATUS KMoMajorDeviceControl(PDEVICE_OBJECT DeviceObject, PIRP Irp)
{
    const ULONG code = IoGetCurrentIrpStackLocation(Irp)->Parameters.DeviceIoControl.IoControlCode;
    ULONG replyLength = 0;
    NTSTATUS status;
    if (code == IOCTL_NOP) {
        status = STATUS_SUCCESS;
    } else if (code == IOCTL_GET_VERSION) {
        status = KMoGetVersion(Irp, &replyLength);
    } else if (KMoIsDataRequest(code) || KMoIsMiscRequest(code)) {
        status = KMoServeGated(DeviceObject, Irp, code, &replyLength);
    } else {
        status = STATUS_INVALID_DEVICE_REQUEST;
    }
    Irp->IoStatus.Status = status;
    Irp->IoStatus.Information = NT_SUCCESS(status) ? replyLength : 0;
    IofCompleteRequest(Irp, IO_NO_INCREMENT);
    return status;
}

NTSTATUS KMoMiscDeviceControl(PDEVICE_OBJECT DeviceObject, PIRP Irp, PULONG ReplyLength)
{
    KMoDeviceExtension* ext = KMoExtension(DeviceObject);
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(Irp);
    const ULONG inLength = stack->Parameters.DeviceIoControl.InputBufferLength;
    const ULONG outLength = stack->Parameters.DeviceIoControl.OutputBufferLength;
    auto* block = static_cast<PUCHAR>(Irp->AssociatedIrp.SystemBuffer);
    switch (stack->Parameters.DeviceIoControl.IoControlCode) {
    case IOCTL_GET_RESOURCES:
        return KMoGetResources(ext, block, outLength, ReplyLength);
    case IOCTL_GET_RESOURCES_64:
        return KMoGetResources64(ext, block, outLength, ReplyLength);
    case IOCTL_GET_VERSION:
        return KMoGetVersion(Irp, ReplyLength);
    case IOCTL_INIT:
        return KMoInitDevice(ext, block, inLength);
    case IOCTL_INTRPT_STATUS:
        return KMoInterruptStatus(ext, block, outLength, ReplyLength);
    case IOCTL_RESTORE_BARS:
        return KMoRestoreBars(DeviceObject, block, inLength);
    default:
        return STATUS_INVALID_DEVICE_REQUEST;
    }
}
