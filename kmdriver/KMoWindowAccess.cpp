#include "DDrIOCtl.h"
#include "DDrIOWire.h"
#include "KMoDriver.h"

// Reads and writes of the register windows, one range or a list of
// operations. Every count and offset comes from user mode: lengths are
// computed in 64 bits and ranges compared without wrapping.

namespace {

constexpr ULONG KMoRangeHeaderBytes = 8;

bool KMoHolds(ULONG length, ULONGLONG words)
{
    return static_cast<ULONGLONG>(length) >= 4 * words;
}

NTSTATUS KMoReadRange(KMoDeviceExtension* ext, PUCHAR block, ULONG inLength, ULONG outLength, bool advancing,
                      PULONG replyLength)
{
    if (inLength < KMoRangeHeaderBytes) {
        return STATUS_INVALID_BUFFER_SIZE;
    }
    const ULONG offset = DDrIOWire::Load32(block);
    const ULONG count = DDrIOWire::Load32(block + 4);
    if (!KMoHolds(outLength, count)) {
        return STATUS_INVALID_BUFFER_SIZE;
    }
    if (!KMoWordsInWindow(offset, advancing ? count : 1, ext->directSize)) {
        return STATUS_ALLOTTED_SPACE_EXCEEDED;
    }
    for (ULONG i = 0; i < count; ++i) {
        const ULONG value = READ_REGISTER_ULONG(KMoDirectRegister(ext, advancing ? offset + 4 * i : offset));
        DDrIOWire::Store32(block + 4 * i, value);
    }
    *replyLength = 4 * count;
    return STATUS_SUCCESS;
}

struct KMoListRun
{
    KMoDeviceExtension* ext;
    PUCHAR reply;
    ULONG limit;
    ULONG produced;
};

NTSTATUS KMoListStore(KMoListRun& run, ULONG value)
{
    if (run.produced >= run.limit) {
        return STATUS_BUFFER_OVERFLOW;
    }
    DDrIOWire::Store32(run.reply + 4 * run.produced, value);
    ++run.produced;
    return STATUS_SUCCESS;
}

NTSTATUS KMoListReadDirect(KMoListRun& run, ULONG offset, ULONG count, bool advancing)
{
    if (!KMoWordsInWindow(offset, advancing ? count : 1, run.ext->directSize)) {
        return STATUS_ALLOTTED_SPACE_EXCEEDED;
    }
    for (ULONG i = 0; i < count; ++i) {
        if (run.produced >= run.limit) {
            return STATUS_BUFFER_OVERFLOW;
        }
        KMoListStore(run,
                     READ_REGISTER_ULONG(KMoDirectRegister(run.ext, advancing ? offset + 4 * i : offset)));
    }
    return STATUS_SUCCESS;
}

NTSTATUS KMoListConfig(KMoListRun& run, ULONG offset, ULONG value, bool write)
{
    UCHAR bytes[4];
    BUS_INTERFACE_STANDARD& bus = run.ext->busInterface;
    if (write) {
        // The bus writes the bytes that lie inside the configuration space
        // and only then answers how many: a word that runs past its end
        // would be written in part. Only a word the bus reads whole is
        // written.
        if (bus.GetBusData(bus.Context, PCI_WHICHSPACE_CONFIG, bytes, offset, sizeof(bytes)) !=
            sizeof(bytes)) {
            return STATUS_ALLOTTED_SPACE_EXCEEDED;
        }
        DDrIOWire::Store32(bytes, value);
        return bus.SetBusData(bus.Context, PCI_WHICHSPACE_CONFIG, bytes, offset, sizeof(bytes)) ==
                       sizeof(bytes)
                   ? STATUS_SUCCESS
                   : STATUS_ALLOTTED_SPACE_EXCEEDED;
    }
    if (run.produced >= run.limit) {
        return STATUS_BUFFER_OVERFLOW;
    }
    if (bus.GetBusData(bus.Context, PCI_WHICHSPACE_CONFIG, bytes, offset, sizeof(bytes)) != sizeof(bytes)) {
        return STATUS_ALLOTTED_SPACE_EXCEEDED;
    }
    return KMoListStore(run, DDrIOWire::Load32(bytes));
}

// A sleep lasts until its time passes or the device starts going away; a
// list whose wait the stop cut short, or that reaches a wait once the stop
// has begun, ends there: what follows assumed the wait had passed. A device
// that left D0 during the sleep lost what the list set up before it: the
// list ends there too, as the requests after it are refused.
NTSTATUS KMoListWait(KMoDeviceExtension* ext, ULONG microseconds)
{
    if (KMoDeviceRemoving(ext)) {
        return STATUS_DEVICE_NOT_READY;
    }
    if (microseconds < KMoSleepThresholdUs) {
        KeStallExecutionProcessor(microseconds);
        return STATUS_SUCCESS;
    }
    LARGE_INTEGER interval;
    interval.QuadPart = -static_cast<LONGLONG>(microseconds) * 10;
    const NTSTATUS waited =
        KeWaitForSingleObject(&ext->removingEvent, Executive, KernelMode, FALSE, &interval);
    return waited == STATUS_TIMEOUT && !KMoRefusedByPower(ext) ? STATUS_SUCCESS : STATUS_DEVICE_NOT_READY;
}

NTSTATUS KMoListOperation(KMoListRun& run, ULONG operation, ULONG value)
{
    KMoDeviceExtension* ext = run.ext;
    const ULONG offset = operation & DDrIOCtl::AddressMask;
    switch (operation & DDrIOCtl::OperationMask) {
    case DDR_WRITE_DEV:
        if (!KMoWordsInWindow(offset, 1, ext->directSize)) {
            return STATUS_ALLOTTED_SPACE_EXCEEDED;
        }
        KMoWriteFenced(KMoDirectRegister(ext, offset), value);
        if (ext->bridgeType <= 1) {
            KMoWriteFenced(KMoControlRegister(ext, KMoRegWriteEcho), value);
        }
        return STATUS_SUCCESS;
    case DDR_READ_DEV_INC:
        return KMoListReadDirect(run, offset, value, true);
    case DDR_READ_DEV_FIXED:
        return KMoListReadDirect(run, offset, value, false);
    case DDR_WRITE_IFACE:
        if (!KMoWordsInWindow(offset, 1, ext->controlSize)) {
            return STATUS_ALLOTTED_SPACE_EXCEEDED;
        }
        KMoWriteFenced(KMoControlRegister(ext, offset), value);
        return STATUS_SUCCESS;
    case DDR_READ_IFACE:
        if (!KMoWordsInWindow(offset, 1, ext->controlSize)) {
            return STATUS_ALLOTTED_SPACE_EXCEEDED;
        }
        if (run.produced >= run.limit) {
            return STATUS_BUFFER_OVERFLOW;
        }
        return KMoListStore(run, READ_REGISTER_ULONG(KMoControlRegister(ext, offset)));
    case DDR_WAIT_1USEC:
        return KMoListWait(ext, value);
    case DDR_WRITE_CONFIG:
        return KMoListConfig(run, offset, value, true);
    case DDR_READ_CONFIG:
        return KMoListConfig(run, offset, value, false);
    default:
        return STATUS_INVALID_PARAMETER;
    }
}

} // namespace

NTSTATUS KMoRead(KMoDeviceExtension* Ext, PUCHAR Block, ULONG InLength, ULONG OutLength, PULONG ReplyLength)
{
    return KMoReadRange(Ext, Block, InLength, OutLength, true, ReplyLength);
}

NTSTATUS KMoReadFixed(KMoDeviceExtension* Ext, PUCHAR Block, ULONG InLength, ULONG OutLength,
                      PULONG ReplyLength)
{
    return KMoReadRange(Ext, Block, InLength, OutLength, false, ReplyLength);
}

NTSTATUS KMoWriteBlock(KMoDeviceExtension* Ext, PUCHAR Block, ULONG InLength, BOOLEAN Advancing,
                       PULONG ReplyLength)
{
    if (InLength < KMoRangeHeaderBytes) {
        return STATUS_INVALID_BUFFER_SIZE;
    }
    const ULONG offset = DDrIOWire::Load32(Block);
    const ULONG count = DDrIOWire::Load32(Block + 4);
    if (!KMoHolds(InLength - KMoRangeHeaderBytes, count)) {
        return STATUS_INVALID_BUFFER_SIZE;
    }
    if (!KMoWordsInWindow(offset, Advancing ? count : 1, Ext->directSize)) {
        return STATUS_ALLOTTED_SPACE_EXCEEDED;
    }
    for (ULONG i = 0; i < count; ++i) {
        const ULONG value = DDrIOWire::Load32(Block + KMoRangeHeaderBytes + 4 * i);
        KMoWriteFenced(KMoDirectRegister(Ext, Advancing ? offset + 4 * i : offset), value);
    }
    *ReplyLength = 0;
    return STATUS_SUCCESS;
}

NTSTATUS KMoWriteDma(KMoDeviceExtension* Ext, PUCHAR Block, ULONG InLength, PIRP Irp, PULONG ReplyLength)
{
    if (InLength < KMoRangeHeaderBytes) {
        return STATUS_INVALID_BUFFER_SIZE;
    }
    const ULONG offset = DDrIOWire::Load32(Block);
    const ULONG count = DDrIOWire::Load32(Block + 4);
    if (count > 0 && (Irp->MdlAddress == nullptr || !KMoHolds(MmGetMdlByteCount(Irp->MdlAddress), count))) {
        return STATUS_INVALID_BUFFER_SIZE;
    }
    if (!KMoWordsInWindow(offset, 1, Ext->directSize)) {
        return STATUS_ALLOTTED_SPACE_EXCEEDED;
    }
    if (count > 0) {
        auto* data = static_cast<PUCHAR>(MmGetSystemAddressForMdlSafe(Irp->MdlAddress, NormalPagePriority));
        if (data == nullptr) {
            return STATUS_INSUFFICIENT_RESOURCES;
        }
        for (ULONG i = 0; i < count; ++i) {
            KMoWriteFenced(KMoDirectRegister(Ext, offset), DDrIOWire::Load32(data + 4 * i));
        }
    }
    *ReplyLength = 0;
    return STATUS_SUCCESS;
}

NTSTATUS KMoReadWriteList(KMoDeviceExtension* Ext, PUCHAR Block, ULONG InLength, ULONG OutLength,
                          PULONG ReplyLength)
{
    if (InLength < KMoRangeHeaderBytes) {
        return STATUS_INVALID_BUFFER_SIZE;
    }
    const ULONG count = DDrIOWire::Load32(Block);
    const ULONG limit = DDrIOWire::Load32(Block + 4);
    if (count > KMoMaxListOperations || !KMoHolds(InLength, 2ull * count + 2) ||
        !KMoHolds(OutLength, limit)) {
        return STATUS_INVALID_BUFFER_SIZE;
    }
    // The reply overwrites the system buffer the list arrived in. The device
    // has one list buffer: a list sent on another thread while this one runs
    // or sleeps waits until it is through.
    ExAcquireFastMutex(&Ext->listMutex);
    for (ULONG i = 0; i < 2 * count + 2; ++i) {
        Ext->listBuffer[i] = DDrIOWire::Load32(Block + 4 * i);
    }
    KMoListRun run{Ext, Block, limit, 0};
    NTSTATUS status = STATUS_SUCCESS;
    for (ULONG i = 0; i < count && NT_SUCCESS(status); ++i) {
        status = KMoListOperation(run, Ext->listBuffer[2 + 2 * i], Ext->listBuffer[3 + 2 * i]);
    }
    ExReleaseFastMutex(&Ext->listMutex);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    *ReplyLength = 4 * run.produced;
    return STATUS_SUCCESS;
}
