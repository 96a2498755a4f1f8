#include "DeviceRecord.h"
#include "WdmInternal.h"
#include "WdmKernel.h"

VOID PoStartNextPowerIrp(PIRP Irp)
{
    ++IoGetCurrentIrpStackLocation(Irp)->DeviceObject->Record->powerStarts;
}

NTSTATUS PoCallDriver(PDEVICE_OBJECT DeviceObject, PIRP Irp)
{
    return IoCallDriver(DeviceObject, Irp);
}

// The power manager sends the request to the top of the device's stack and
// reports its end through the completion function; the request is always
// under way when the call returns.
NTSTATUS PoRequestPowerIrp(PDEVICE_OBJECT DeviceObject, UCHAR MinorFunction, POWER_STATE PowerState,
                           PREQUEST_POWER_COMPLETE CompletionFunction, PVOID Context, PIRP* Irp)
{
    if (MinorFunction != IRP_MN_SET_POWER && MinorFunction != IRP_MN_QUERY_POWER) {
        return STATUS_INVALID_PARAMETER;
    }
    PDEVICE_OBJECT top = IoGetAttachedDeviceReference(DeviceObject);
    PIRP irp = IoAllocateIrp(top->StackSize, FALSE);
    if (irp == nullptr) {
        ObDereferenceObject(top);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
    next->MajorFunction = IRP_MJ_POWER;
    next->MinorFunction = MinorFunction;
    next->Parameters.Power.Type = DevicePowerState;
    next->Parameters.Power.State = PowerState;
    irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
    irp->PowerCompletion = CompletionFunction;
    irp->PowerContext = Context;
    irp->PowerTarget = DeviceObject;
    irp->FreeOnCompletion = TRUE;
    if (Irp != nullptr) {
        *Irp = irp;
    }
    IoCallDriver(top, irp);
    ObDereferenceObject(top);
    return STATUS_PENDING;
}

POWER_STATE PoSetPowerState(PDEVICE_OBJECT DeviceObject, POWER_STATE_TYPE Type, POWER_STATE State)
{
    POWER_STATE previous = DeviceObject->Record->devicePower;
    if (Type == DevicePowerState) {
        DeviceObject->Record->devicePower = State;
    }
    return previous;
}
