#pragma once

#include "KMoDeviceExtension.h"
#include "WdmKernel.h"

// The WDM function driver of the digitizer modules' PCI bridges: one device
// object per module, serving the kernel request protocol.

// {2827B660-0F2A-11D2-80B1-006008594F2F}: the class under which clients find
// the modules.
inline constexpr GUID KMoInterfaceClassGuid = {
    0x2827B660, 0x0F2A, 0x11D2, {0x80, 0xB1, 0x00, 0x60, 0x08, 0x59, 0x4F, 0x2F}};
// Only the system and the administrators may open a module: a client can
// write registers and configuration space and start DMA.
inline constexpr const WCHAR* KMoDeviceSddl = u"D:P(A;;GA;;;SY)(A;;GA;;;BA)";
inline constexpr ULONG KMoDeviceType = 0x100;
inline constexpr ULONG KMoDriverVersion = 0x110;
inline constexpr ULONG KMoListPoolTag = 0x62756666;
inline constexpr ULONG KMoListBufferWords = 2000;
inline constexpr ULONG KMoMaxListOperations = 999;
inline constexpr ULONG KMoMaxDmaBytes = 0xFF000;
inline constexpr ULONG KMoDmaTimeoutMs = 500;
inline constexpr ULONG KMoSleepThresholdUs = 20000;

// Bridge registers in the control window.
inline constexpr ULONG KMoRegMarbr = 0x08;
inline constexpr ULONG KMoRegWriteEcho = 0x5C;
inline constexpr ULONG KMoRegIntcsr = 0x68;
inline constexpr ULONG KMoRegCntrl = 0x6C;
inline constexpr ULONG KMoRegDmaMode0 = 0x80;
inline constexpr ULONG KMoRegDmaLocalAddr0 = 0x88;
inline constexpr ULONG KMoRegDmaDescPtr0 = 0x90;
inline constexpr ULONG KMoRegDmaDescPtrHigh0 = 0x94;
inline constexpr ULONG KMoRegDmaCsr0 = 0xA8;

inline constexpr ULONG KMoIntcsrEnables = 0x40900;
inline constexpr ULONG KMoIntcsrLocalActive = 1u << 15;
inline constexpr ULONG KMoIntcsrDmaActive = 1u << 21;
inline constexpr ULONG KMoDmaModeChained = 0x20FC0;
inline constexpr ULONG KMoDmaCsrEnableClear = 9;
inline constexpr ULONG KMoDmaCsrEnableStart = 3;
inline constexpr ULONG KMoDmaCsrClearInterrupt = 8;
inline constexpr ULONG KMoDmaCsrAbortClear = 12;
inline constexpr ULONG KMoDmaCsrDone = 0x10;
inline constexpr ULONG KMoDescriptorInHostToHost = 9;
inline constexpr ULONG KMoCntrlReset = 0x40000000;
inline constexpr ULONG KMoCntrlReload = 0x20000000;
inline constexpr ULONG KMoMarbrBit23 = 0x800000;

// Board interrupt block: word 0 enables and shows causes, word 3 acknowledges.
inline constexpr ULONG KMoBoardBlockBytes = 16;
inline constexpr ULONG KMoCauseAcqEnd = 0x2000000;
inline constexpr ULONG KMoCauseProcEnd = 0x4000000;
inline constexpr ULONG KMoAckAcqEnd = 0x82000000;
inline constexpr ULONG KMoAckProcEnd = 0x84000000;
inline constexpr ULONG KMoAckEverything = 0x9FFFFFFF;
inline constexpr ULONG KMoAckBit = 0x80000000;
inline constexpr ULONG KMoWaitTimedOut = 0x8000;

// Causes handed from the interrupt routine to the deferred procedure, one
// bit each in dpcCauses: one run of the procedure serves all handed over
// since the last.
inline constexpr LONG KMoDpcDmaDone = 0x1;
inline constexpr LONG KMoDpcAcqEnd = 0x4;
inline constexpr LONG KMoDpcProcEnd = 0x8;

extern "C" NTSTATUS DriverEntry(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPath);
VOID KMoUnload(PDRIVER_OBJECT DriverObject);
NTSTATUS KMoAddDevice(PDRIVER_OBJECT DriverObject, PDEVICE_OBJECT PhysicalDeviceObject);
NTSTATUS KMoMajorCreate(PDEVICE_OBJECT DeviceObject, PIRP Irp);
NTSTATUS KMoMajorClose(PDEVICE_OBJECT DeviceObject, PIRP Irp);
NTSTATUS KMoMajorSystemControl(PDEVICE_OBJECT DeviceObject, PIRP Irp);

NTSTATUS KMoMajorPnp(PDEVICE_OBJECT DeviceObject, PIRP Irp);
NTSTATUS KMoCallLowerAndWait(PDEVICE_OBJECT DeviceObject, PIRP Irp);
NTSTATUS KMoOnLowerComplete(PDEVICE_OBJECT DeviceObject, PIRP Irp, PVOID Context);
NTSTATUS KMoFilterResourceRequirements(PDEVICE_OBJECT DeviceObject, PIRP Irp);
NTSTATUS KMoRemoveDevice(PDEVICE_OBJECT DeviceObject, PIRP Irp);
NTSTATUS KMoStartDevice(PDEVICE_OBJECT DeviceObject, PCM_PARTIAL_RESOURCE_LIST Resources);
VOID KMoStopDevice(PDEVICE_OBJECT DeviceObject);
VOID KMoReleaseResources(KMoDeviceExtension* Ext);
VOID KMoConfigEnableDevice(KMoDeviceExtension* Ext);
VOID KMoBridgeReload(KMoDeviceExtension* Ext);

BOOLEAN KMoEnterRequest(KMoDeviceExtension* Ext);
VOID KMoLeaveRequest(KMoDeviceExtension* Ext);
// Keeps the gate held on behalf of work that outlives the request in flight
// that calls it; KMoLeaveRequest ends the hold.
VOID KMoHoldRequest(KMoDeviceExtension* Ext);
// A request in flight learns that the gate closed behind it: the device is
// stopping or going away.
BOOLEAN KMoDeviceRemoving(KMoDeviceExtension* Ext);
VOID KMoOpenRequestGate(KMoDeviceExtension* Ext);
VOID KMoCloseRequestGate(KMoDeviceExtension* Ext);

// The device is not in D0, or needs re-initialisation after a power-down:
// the requests that move data or wait are refused.
BOOLEAN KMoRefusedByPower(KMoDeviceExtension* Ext);
// Records the power state the device reached.
VOID KMoRecordPower(KMoDeviceExtension* Ext, LONG State);
// A client has sent IOCTL_INIT and not closed its handle since.
BOOLEAN KMoClientInitialized(KMoDeviceExtension* Ext);
// Records whether a client has initialised the device; either way the device
// no longer needs re-initialisation.
VOID KMoSetInitialized(KMoDeviceExtension* Ext, BOOLEAN Initialized);
// The device no longer needs re-initialisation, or, with UnlessInitialized,
// only while no client has initialised it.
VOID KMoClearNeedReinit(KMoDeviceExtension* Ext, BOOLEAN UnlessInitialized);
NTSTATUS KMoMajorDeviceControl(PDEVICE_OBJECT DeviceObject, PIRP Irp);
NTSTATUS KMoMiscDeviceControl(PDEVICE_OBJECT DeviceObject, PIRP Irp, PULONG ReplyLength);
NTSTATUS KMoRead(KMoDeviceExtension* Ext, PUCHAR Block, ULONG InLength, ULONG OutLength, PULONG ReplyLength);
NTSTATUS KMoReadFixed(KMoDeviceExtension* Ext, PUCHAR Block, ULONG InLength, ULONG OutLength,
                      PULONG ReplyLength);
NTSTATUS KMoWriteBlock(KMoDeviceExtension* Ext, PUCHAR Block, ULONG InLength, BOOLEAN Advancing,
                       PULONG ReplyLength);
NTSTATUS KMoWriteDma(KMoDeviceExtension* Ext, PUCHAR Block, ULONG InLength, PIRP Irp, PULONG ReplyLength);
NTSTATUS KMoReadWriteList(KMoDeviceExtension* Ext, PUCHAR Block, ULONG InLength, ULONG OutLength,
                          PULONG ReplyLength);

NTSTATUS KMoInitDevice(KMoDeviceExtension* Ext, PUCHAR Block, ULONG InLength);
// IOCTL_INIT has named the board block on this start of the device, as the
// waits, the interrupt status and the DMA read need.
BOOLEAN KMoHasBoardBlock(KMoDeviceExtension* Ext);
NTSTATUS KMoWaitForBoard(KMoDeviceExtension* Ext, PUCHAR Block, ULONG InLength, ULONG OutLength, ULONG Cause,
                         PKEVENT Event, PULONG ReplyLength);
NTSTATUS KMoInterruptStatus(KMoDeviceExtension* Ext, PUCHAR Block, ULONG OutLength, PULONG ReplyLength);
BOOLEAN KMoIsr(PKINTERRUPT Interrupt, PVOID ServiceContext);
VOID KMoDpc(PKDPC Dpc, PDEVICE_OBJECT DeviceObject, PIRP Irp, PVOID Context);
NTSTATUS KMoDMARead(KMoDeviceExtension* Ext, PUCHAR Block, ULONG InLength, ULONG OutLength, PIRP Irp,
                    PULONG ReplyLength);
VOID KMoBuildDMAChain(PDEVICE_OBJECT DeviceObject, PIRP Irp, PSCATTER_GATHER_LIST ScatterGather,
                      PVOID Context);

NTSTATUS KMoMajorPower(PDEVICE_OBJECT DeviceObject, PIRP Irp);
NTSTATUS KMoPassPowerDown(PDEVICE_OBJECT DeviceObject, PIRP Irp);
NTSTATUS KMoHandleQueryPower(PDEVICE_OBJECT DeviceObject, PIRP Irp);
NTSTATUS KMoHandleSetPower(PDEVICE_OBJECT DeviceObject, PIRP Irp);
NTSTATUS KMoOnFinishPowerUp(PDEVICE_OBJECT DeviceObject, PIRP Irp, PVOID Context);
NTSTATUS KMoRequestPowerAndWait(PDEVICE_OBJECT DeviceObject, DEVICE_POWER_STATE State);
VOID KMoOnPowerRequestDone(PDEVICE_OBJECT DeviceObject, UCHAR MinorFunction, POWER_STATE PowerState,
                           PVOID Context, PIO_STATUS_BLOCK IoStatus);
VOID KMoPowerUpDevice(KMoDeviceExtension* Ext);
VOID KMoConfigClearPowerState(KMoDeviceExtension* Ext, ULONG Offset);
NTSTATUS KMoRestoreBars(PDEVICE_OBJECT DeviceObject, PUCHAR Block, ULONG InLength);

inline KMoDeviceExtension* KMoExtension(PDEVICE_OBJECT DeviceObject)
{
    return static_cast<KMoDeviceExtension*>(DeviceObject->DeviceExtension);
}

inline volatile ULONG* KMoControlRegister(KMoDeviceExtension* Ext, ULONG Offset)
{
    return reinterpret_cast<volatile ULONG*>(Ext->controlBase + Offset);
}

inline volatile ULONG* KMoDirectRegister(KMoDeviceExtension* Ext, ULONG Offset)
{
    return reinterpret_cast<volatile ULONG*>(Ext->directBase + Offset);
}

// Count words from the offset lie wholly inside a window of the size; the
// comparison cannot wrap whatever the caller sent.
inline bool KMoWordsInWindow(ULONG Offset, ULONGLONG Count, ULONGLONG Size)
{
    return Offset % 4 == 0 && Offset <= Size && Count <= (Size - Offset) / 4;
}

inline VOID KMoWriteFenced(volatile ULONG* Register, ULONG Value)
{
    WRITE_REGISTER_ULONG(Register, Value);
    KeMemoryBarrier();
}
