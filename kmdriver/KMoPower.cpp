#include "DDrIOWire.h"
#include "KMoDriver.h"

namespace {

struct KMoPowerRequestContext
{
    KEVENT done;
    NTSTATUS status;
};

constexpr ULONG KMoConfigBar0 = 0x10;
constexpr ULONG KMoConfigBar1 = 0x14;
constexpr ULONG KMoConfigBar2 = 0x18;

VOID KMoConfigWrite32(KMoDeviceExtension* ext, ULONG offset, ULONG value)
{
    UCHAR bytes[4];
    DDrIOWire::Store32(bytes, value);
    ext->busInterface.SetBusData(ext->busInterface.Context, PCI_WHICHSPACE_CONFIG, bytes, offset,
                                 sizeof(bytes));
}

ULONG KMoPowerControlOffset(const KMoDeviceExtension* ext)
{
    return ext->bridgeType == 1 ? 0x7C : 0x44;
}

ULONG KMoDirectBarOffset(const KMoDeviceExtension* ext)
{
    return ext->bridgeType == 0 && !ext->directInBar1 ? KMoConfigBar2 : KMoConfigBar1;
}

VOID KMoSoftwareReset(KMoDeviceExtension* ext)
{
    volatile ULONG* cntrl = KMoControlRegister(ext, KMoRegCntrl);
    const ULONG former = READ_REGISTER_ULONG(cntrl);
    WRITE_REGISTER_ULONG(cntrl, former | KMoCntrlReset);
    KeStallExecutionProcessor(10);
    WRITE_REGISTER_ULONG(cntrl, former & ~KMoCntrlReset);
    KeStallExecutionProcessor(400);
}

// A device that is not started has released its windows and its bus
// interface: its power state is recorded, and the next start sets the
// bridge up again. A stop that comes during the restore waits for it.
VOID KMoPowerUpIfStarted(KMoDeviceExtension* ext)
{
    if (KMoEnterRequest(ext)) {
        KMoPowerUpDevice(ext);
        KMoLeaveRequest(ext);
    }
}

NTSTATUS KMoCompletePower(PIRP irp, NTSTATUS status)
{
    PoStartNextPowerIrp(irp);
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = 0;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

} // namespace

NTSTATUS KMoMajorPower(PDEVICE_OBJECT DeviceObject, PIRP Irp)
{
    switch (IoGetCurrentIrpStackLocation(Irp)->MinorFunction) {
    case IRP_MN_SET_POWER:
        return KMoHandleSetPower(DeviceObject, Irp);
    case IRP_MN_QUERY_POWER:
        return KMoHandleQueryPower(DeviceObject, Irp);
    default:
        return KMoPassPowerDown(DeviceObject, Irp);
    }
}

NTSTATUS KMoPassPowerDown(PDEVICE_OBJECT DeviceObject, PIRP Irp)
{
    PoStartNextPowerIrp(Irp);
    IoSkipCurrentIrpStackLocation(Irp);
    return PoCallDriver(KMoExtension(DeviceObject)->lowerDevObject, Irp);
}

NTSTATUS KMoHandleQueryPower(PDEVICE_OBJECT DeviceObject, PIRP Irp)
{
    if (KMoClientInitialized(KMoExtension(DeviceObject))) {
        return KMoCompletePower(Irp, STATUS_UNSUCCESSFUL);
    }
    return KMoPassPowerDown(DeviceObject, Irp);
}

NTSTATUS KMoHandleSetPower(PDEVICE_OBJECT DeviceObject, PIRP Irp)
{
    KMoDeviceExtension* ext = KMoExtension(DeviceObject);
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(Irp);
    const bool system = stack->Parameters.Power.Type == SystemPowerState;
    const POWER_STATE state = stack->Parameters.Power.State;
    DEVICE_POWER_STATE target = state.DeviceState;
    if (system) {
        target = state.SystemState <= PowerSystemWorking ? PowerDeviceD0 : PowerDeviceD3;
    }
    KIRQL oldIrql;
    KeAcquireSpinLock(&ext->powerLock, &oldIrql);
    const bool powerUp = target < ext->devicePower;
    KeReleaseSpinLock(&ext->powerLock, oldIrql);
    if (powerUp) {
        IoCopyCurrentIrpStackLocationToNext(Irp);
        IoSetCompletionRoutine(Irp, KMoOnFinishPowerUp, ext, TRUE, TRUE, TRUE);
        return PoCallDriver(ext->lowerDevObject, Irp);
    }
    if (system) {
        const NTSTATUS status = KMoRequestPowerAndWait(DeviceObject, target);
        if (NT_SUCCESS(status)) {
            return KMoPassPowerDown(DeviceObject, Irp);
        }
        return KMoCompletePower(Irp, status);
    }
    PoSetPowerState(DeviceObject, DevicePowerState, state);
    KeAcquireSpinLock(&ext->powerLock, &oldIrql);
    ext->devicePower = target;
    if (target >= PowerDeviceD1 && ext->deviceInitialized) {
        ext->deviceNeedReinit = TRUE;
    }
    KeReleaseSpinLock(&ext->powerLock, oldIrql);
    return KMoPassPowerDown(DeviceObject, Irp);
}

// A power-up that the lower drivers failed leaves the device neither
// recorded as powered nor restored, whether the failure pended or not.
NTSTATUS KMoOnFinishPowerUp(PDEVICE_OBJECT DeviceObject, PIRP Irp, PVOID Context)
{
    auto* ext = static_cast<KMoDeviceExtension*>(Context);
    if (Irp->PendingReturned) {
        IoMarkIrpPending(Irp);
    }
    if (!NT_SUCCESS(Irp->IoStatus.Status)) {
        PoStartNextPowerIrp(Irp);
        return STATUS_SUCCESS;
    }
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(Irp);
    const POWER_STATE state = stack->Parameters.Power.State;
    const bool system = stack->Parameters.Power.Type == SystemPowerState;
    KMoRecordPower(ext, system ? static_cast<LONG>(state.SystemState) : static_cast<LONG>(state.DeviceState));
    const bool powered =
        system ? state.SystemState == PowerSystemWorking : state.DeviceState == PowerDeviceD0;
    if (powered) {
        KMoPowerUpIfStarted(ext);
        KMoClearNeedReinit(ext, TRUE);
    }
    PoSetPowerState(DeviceObject, system ? SystemPowerState : DevicePowerState, state);
    PoStartNextPowerIrp(Irp);
    return STATUS_SUCCESS;
}

NTSTATUS KMoRequestPowerAndWait(PDEVICE_OBJECT DeviceObject, DEVICE_POWER_STATE State)
{
    KMoPowerRequestContext context{};
    KeInitializeEvent(&context.done, NotificationEvent, FALSE);
    POWER_STATE power{};
    power.DeviceState = State;
    NTSTATUS status = PoRequestPowerIrp(KMoExtension(DeviceObject)->physicalDevObject, IRP_MN_SET_POWER,
                                        power, KMoOnPowerRequestDone, &context, nullptr);
    if (status == STATUS_PENDING) {
        KeWaitForSingleObject(&context.done, Executive, KernelMode, FALSE, nullptr);
        status = context.status;
    }
    return status;
}

VOID KMoOnPowerRequestDone(PDEVICE_OBJECT, UCHAR, POWER_STATE, PVOID Context, PIO_STATUS_BLOCK IoStatus)
{
    auto* context = static_cast<KMoPowerRequestContext*>(Context);
    context->status = IoStatus->Status;
    KeSetEvent(&context->done, IO_NO_INCREMENT, FALSE);
}

VOID KMoPowerUpDevice(KMoDeviceExtension* Ext)
{
    if (Ext->bridgeType <= 2) {
        KMoConfigClearPowerState(Ext, KMoPowerControlOffset(Ext));
        KMoConfigWrite32(Ext, KMoConfigBar0, static_cast<ULONG>(Ext->controlAddr));
        KMoConfigEnableDevice(Ext);
        if (Ext->bridgeType == 0) {
            KMoSoftwareReset(Ext);
            KMoBridgeReload(Ext);
        }
        KMoConfigWrite32(Ext, KMoDirectBarOffset(Ext), static_cast<ULONG>(Ext->directAddr));
        if (Ext->bridgeType <= 1) {
            volatile ULONG* marbr = KMoControlRegister(Ext, KMoRegMarbr);
            KMoWriteFenced(marbr, READ_REGISTER_ULONG(marbr) | KMoMarbrBit23);
        }
    }
    volatile ULONG* intcsr = KMoControlRegister(Ext, KMoRegIntcsr);
    KMoWriteFenced(intcsr, READ_REGISTER_ULONG(intcsr) | KMoIntcsrEnables);
}

VOID KMoConfigClearPowerState(KMoDeviceExtension* Ext, ULONG Offset)
{
    UCHAR bytes[4];
    Ext->busInterface.GetBusData(Ext->busInterface.Context, PCI_WHICHSPACE_CONFIG, bytes, Offset,
                                 sizeof(bytes));
    KMoConfigWrite32(Ext, Offset, DDrIOWire::Load32(bytes) & ~0x3u);
}

NTSTATUS KMoRestoreBars(PDEVICE_OBJECT DeviceObject, PUCHAR Block, ULONG InLength)
{
    constexpr LONG PowerDown = -1;
    constexpr LONG PowerUp = 0;
    if (InLength < sizeof(ULONG)) {
        return STATUS_INVALID_BUFFER_SIZE;
    }
    const auto request = static_cast<LONG>(DDrIOWire::Load32(Block));
    if (request == PowerDown) {
        return KMoRequestPowerAndWait(DeviceObject, PowerDeviceD3);
    }
    if (request != PowerUp) {
        return STATUS_INVALID_DEVICE_REQUEST;
    }
    const NTSTATUS status = KMoRequestPowerAndWait(DeviceObject, PowerDeviceD0);
    KMoClearNeedReinit(KMoExtension(DeviceObject), FALSE);
    return status;
}

VOID KMoRecordPower(KMoDeviceExtension* Ext, LONG State)
{
    KIRQL oldIrql;
    KeAcquireSpinLock(&Ext->powerLock, &oldIrql);
    Ext->devicePower = State;
    KeReleaseSpinLock(&Ext->powerLock, oldIrql);
}

BOOLEAN KMoClientInitialized(KMoDeviceExtension* Ext)
{
    KIRQL oldIrql;
    KeAcquireSpinLock(&Ext->powerLock, &oldIrql);
    const BOOLEAN initialized = Ext->deviceInitialized;
    KeReleaseSpinLock(&Ext->powerLock, oldIrql);
    return initialized;
}

VOID KMoSetInitialized(KMoDeviceExtension* Ext, BOOLEAN Initialized)
{
    KIRQL oldIrql;
    KeAcquireSpinLock(&Ext->powerLock, &oldIrql);
    Ext->deviceInitialized = Initialized;
    Ext->deviceNeedReinit = FALSE;
    KeReleaseSpinLock(&Ext->powerLock, oldIrql);
}

VOID KMoClearNeedReinit(KMoDeviceExtension* Ext, BOOLEAN UnlessInitialized)
{
    KIRQL oldIrql;
    KeAcquireSpinLock(&Ext->powerLock, &oldIrql);
    if (!UnlessInitialized || !Ext->deviceInitialized) {
        Ext->deviceNeedReinit = FALSE;
    }
    KeReleaseSpinLock(&Ext->powerLock, oldIrql);
}
