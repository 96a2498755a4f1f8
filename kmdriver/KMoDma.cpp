#include "DDrIOWire.h"
#include "KMoDriver.h"

#include <algorithm>

namespace {

constexpr ULONG KMoType0LastDescriptor = 0xF;
constexpr ULONG KMoWideLastDescriptor = 1;

ULONG KMoDescriptorBytes(const KMoDeviceExtension* ext)
{
    return ext->bridgeType == 2 ? 24 : 16;
}

VOID KMoWriteDescriptor(KMoDeviceExtension* ext, ULONG index, ULONGLONG host, ULONG bytes, bool last)
{
    const ULONG size = KMoDescriptorBytes(ext);
    auto* descriptor = static_cast<PUCHAR>(ext->descBlockVirt) + static_cast<size_t>(index) * size;
    const ULONGLONG next = ext->descBlockPhys + static_cast<ULONGLONG>(size) * (index + 1);
    const auto nextLow = static_cast<ULONG>(next);
    DDrIOWire::Store32(descriptor, static_cast<ULONG>(host));
    DDrIOWire::Store32(descriptor + 8, bytes);
    if (ext->bridgeType == 0) {
        DDrIOWire::Store32(descriptor + 4, ext->dmaLocalAddr);
        DDrIOWire::Store32(descriptor + 12,
                           last ? KMoType0LastDescriptor : nextLow + KMoDescriptorInHostToHost);
        return;
    }
    DDrIOWire::Store32(descriptor + 4, static_cast<ULONG>(host >> 32));
    DDrIOWire::Store32(descriptor + 12, last ? KMoWideLastDescriptor : nextLow);
    if (ext->bridgeType == 2) {
        DDrIOWire::Store32(descriptor + 16, last ? 0 : static_cast<ULONG>(next >> 32));
        DDrIOWire::Store32(descriptor + 20, 0);
    }
}

// Runs holding the interrupt's lock: once the channel's interrupt is
// cleared here, the interrupt routine queues no deferred procedure for this
// transfer that it has not queued already. Answers whether the channel had
// ended its transfer. A status of all ones is no channel's: the module has
// left the bus, and its done bit says nothing of the buffer.
BOOLEAN KMoStopTimedOutChannel(PVOID context)
{
    auto* ext = static_cast<KMoDeviceExtension*>(context);
    volatile ULONG* csr = KMoControlRegister(ext, KMoRegDmaCsr0);
    KMoWriteFenced(csr, 0);
    const ULONG status = READ_REGISTER_ULONG(csr);
    const bool done = status != 0xFFFFFFFF && (status & KMoDmaCsrDone) != 0;
    KMoWriteFenced(csr, done ? KMoDmaCsrClearInterrupt : KMoDmaCsrAbortClear);
    return done ? TRUE : FALSE;
}

// The adapter may call back after GetScatterGatherList has returned, when
// map registers come free: the transfer starts only once the callback has
// written the chain, and a read waits for that no longer than for the
// transfer itself. A callback that comes after its read gave up finds
// another serial number and only gives its list back. Until it has, it holds
// the request gate: a stop must not give the adapter back, nor a removal
// delete the extension, under a callback the adapter still owes.
ULONG KMoExpectChain(KMoDeviceExtension* ext)
{
    KIRQL oldIrql;
    KeAcquireSpinLock(&ext->dmaChainLock, &oldIrql);
    ext->dmaSgList = nullptr;
    const ULONG serial = ++ext->dmaChainSerial;
    KeReleaseSpinLock(&ext->dmaChainLock, oldIrql);
    KeClearEvent(&ext->dmaChainWritten);
    return serial;
}

LARGE_INTEGER KMoDmaTimeout()
{
    LARGE_INTEGER timeout;
    timeout.QuadPart = -static_cast<LONGLONG>(KMoDmaTimeoutMs) * 10000;
    return timeout;
}

bool KMoAwaitChain(KMoDeviceExtension* ext)
{
    LARGE_INTEGER timeout = KMoDmaTimeout();
    if (KeWaitForSingleObject(&ext->dmaChainWritten, Executive, KernelMode, FALSE, &timeout) ==
        STATUS_SUCCESS) {
        return true;
    }
    KIRQL oldIrql;
    KeAcquireSpinLock(&ext->dmaChainLock, &oldIrql);
    const bool written = ext->dmaSgList != nullptr;
    if (!written) {
        ++ext->dmaChainSerial;
        ++ext->dmaChainsOwed;
        KMoHoldRequest(ext);
    }
    KeReleaseSpinLock(&ext->dmaChainLock, oldIrql);
    return written;
}

VOID KMoWriteChain(KMoDeviceExtension* ext, PSCATTER_GATHER_LIST scatterGather)
{
    const ULONG capacity = ext->descBlockSize / KMoDescriptorBytes(ext);
    ULONG remaining = ext->dmaLength;
    for (ULONG i = 0; i < scatterGather->NumberOfElements && i < capacity && remaining > 0; ++i) {
        const SCATTER_GATHER_ELEMENT& element = scatterGather->Elements[i];
        const ULONG bytes = std::min(element.Length, remaining);
        KMoWriteDescriptor(ext, i, static_cast<ULONGLONG>(element.Address.QuadPart), bytes,
                           bytes == remaining);
        remaining -= bytes;
    }
    const auto first = static_cast<ULONGLONG>(ext->descBlockPhys);
    KMoWriteFenced(KMoControlRegister(ext, KMoRegDmaDescPtr0),
                   static_cast<ULONG>(first) + KMoDescriptorInHostToHost);
    KMoWriteFenced(KMoControlRegister(ext, KMoRegDmaDescPtrHigh0), static_cast<ULONG>(first >> 32));
    KMoWriteFenced(KMoControlRegister(ext, KMoRegDmaLocalAddr0), ext->dmaLocalAddr);
}

NTSTATUS KMoCheckDmaBuffer(KMoDeviceExtension* ext, ULONG outLength)
{
    if (ADDRESS_AND_SIZE_TO_SPAN_PAGES(ext->dmaVirtAddr, ext->dmaLength) > ext->nbrMapRegisters) {
        return STATUS_INVALID_BUFFER_SIZE;
    }
    if (outLength < ext->dmaLength) {
        return STATUS_INVALID_BUFFER_SIZE;
    }
    return ext->dmaLength > KMoMaxDmaBytes ? STATUS_INVALID_PARAMETER : STATUS_SUCCESS;
}

NTSTATUS KMoReadByDma(KMoDeviceExtension* Ext, PUCHAR Block, ULONG OutLength, PIRP Irp, PULONG ReplyLength)
{
    Ext->dmaLocalAddr = DDrIOWire::Load32(Block);
    Ext->dmaMdl = Irp->MdlAddress;
    Ext->dmaVirtAddr = MmGetMdlVirtualAddress(Ext->dmaMdl);
    Ext->dmaLength = MmGetMdlByteCount(Ext->dmaMdl);
    NTSTATUS status = KMoCheckDmaBuffer(Ext, OutLength);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    // The channel reads every word at the one board address (constant local
    // address): outside the direct window it would read past it, and report
    // done over a buffer it never filled.
    if (!KMoWordsInWindow(Ext->dmaLocalAddr, 1, Ext->directSize)) {
        return STATUS_ALLOTTED_SPACE_EXCEEDED;
    }
    const ULONG serial = KMoExpectChain(Ext);
    KIRQL oldIrql;
    KeRaiseIrql(DISPATCH_LEVEL, &oldIrql);
    status = Ext->dmaAdapterP->DmaOperations->GetScatterGatherList(
        Ext->dmaAdapterP, Ext->deviceObject, Ext->dmaMdl, Ext->dmaVirtAddr, Ext->dmaLength, KMoBuildDMAChain,
        reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(serial)), FALSE);
    KeLowerIrql(oldIrql);
    if (!NT_SUCCESS(status)) {
        Ext->dmaTimedOut = TRUE;
        return status;
    }
    if (!KMoAwaitChain(Ext)) {
        Ext->dmaTimedOut = TRUE;
        return STATUS_IO_TIMEOUT;
    }
    KeResetEvent(&Ext->dmaDoneEvent);
    volatile ULONG* mode = KMoControlRegister(Ext, KMoRegDmaMode0);
    WRITE_REGISTER_ULONG(mode, READ_REGISTER_ULONG(mode) | KMoDmaModeChained);
    KMoWriteFenced(KMoControlRegister(Ext, KMoRegDmaCsr0), KMoDmaCsrEnableClear);
    KMoWriteFenced(KMoControlRegister(Ext, KMoRegDmaCsr0), KMoDmaCsrEnableStart);
    LARGE_INTEGER timeout = KMoDmaTimeout();
    if (KeWaitForSingleObject(&Ext->dmaDoneEvent, Executive, KernelMode, FALSE, &timeout) == STATUS_TIMEOUT) {
        const BOOLEAN ended = KeSynchronizeExecution(Ext->intrptObject, KMoStopTimedOutChannel, Ext);
        // The channel may have ended as the wait ran out: the deferred
        // procedure of its interrupt may still be queued, and the event it
        // sets would end the next read at once, before that read's transfer.
        KeFlushQueuedDpcs();
        KeResetEvent(&Ext->dmaDoneEvent);
        // A channel that reports its transfer done has moved the whole
        // buffer: only its interrupt came late, and the data is the read's.
        Ext->dmaTimedOut = ended ? FALSE : TRUE;
    } else {
        Ext->dmaTimedOut = FALSE;
    }
    KeRaiseIrql(DISPATCH_LEVEL, &oldIrql);
    Ext->dmaAdapterP->DmaOperations->PutScatterGatherList(Ext->dmaAdapterP, Ext->dmaSgList, FALSE);
    KeLowerIrql(oldIrql);
    Ext->dmaSgList = nullptr;
    if (Ext->dmaTimedOut) {
        return STATUS_IO_TIMEOUT;
    }
    // A device that left D0 while the transfer ran lost the bridge's
    // registers under it: a channel that then reports done may have moved
    // nothing. The read fails as the requests after it are refused.
    if (KMoRefusedByPower(Ext)) {
        return STATUS_DEVICE_NOT_READY;
    }
    *ReplyLength = Ext->dmaLength;
    return STATUS_SUCCESS;
}

} // namespace

// The bridge has one channel and the extension the state of one transfer: a
// read sent on another thread while one runs waits for it to end. The read
// runs at PASSIVE_LEVEL throughout, as its flush of the deferred procedures
// after a time-out must.
NTSTATUS KMoDMARead(KMoDeviceExtension* Ext, PUCHAR Block, ULONG InLength, ULONG OutLength, PIRP Irp,
                    PULONG ReplyLength)
{
    if (InLength < sizeof(ULONG) || Irp->MdlAddress == nullptr) {
        return STATUS_INVALID_BUFFER_SIZE;
    }
    if (!KMoHasBoardBlock(Ext)) {
        return STATUS_DEVICE_NOT_READY;
    }
    KeWaitForSingleObject(&Ext->dmaFree, Executive, KernelMode, FALSE, nullptr);
    const NTSTATUS status = KMoReadByDma(Ext, Block, OutLength, Irp, ReplyLength);
    KeSetEvent(&Ext->dmaFree, IO_NO_INCREMENT, FALSE);
    return status;
}

VOID KMoBuildDMAChain(PDEVICE_OBJECT DeviceObject, PIRP, PSCATTER_GATHER_LIST ScatterGather, PVOID Context)
{
    KMoDeviceExtension* ext = KMoExtension(DeviceObject);
    KIRQL oldIrql;
    KeAcquireSpinLock(&ext->dmaChainLock, &oldIrql);
    if (reinterpret_cast<ULONG_PTR>(Context) != ext->dmaChainSerial) {
        const bool owed = ext->dmaChainsOwed > 0;
        if (owed) {
            --ext->dmaChainsOwed;
        }
        KeReleaseSpinLock(&ext->dmaChainLock, oldIrql);
        ext->dmaAdapterP->DmaOperations->PutScatterGatherList(ext->dmaAdapterP, ScatterGather, FALSE);
        if (owed) {
            KMoLeaveRequest(ext);
        }
        return;
    }
    KMoWriteChain(ext, ScatterGather);
    ext->dmaSgList = ScatterGather;
    KeReleaseSpinLock(&ext->dmaChainLock, oldIrql);
    KeSetEvent(&ext->dmaChainWritten, IO_NO_INCREMENT, FALSE);
}
