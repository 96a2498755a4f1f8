#include "DDrIOWire.h"
#include "KMoDriver.h"

namespace {

volatile ULONG* KMoBoardWord(KMoDeviceExtension* ext, ULONG word)
{
    return ext->intrptReg + word;
}

VOID KMoSetIntcsrEnables(KMoDeviceExtension* ext)
{
    volatile ULONG* intcsr = KMoControlRegister(ext, KMoRegIntcsr);
    KMoWriteFenced(intcsr, READ_REGISTER_ULONG(intcsr) | KMoIntcsrEnables);
}

// The device has one deferred procedure, and a request for it while it is
// still queued queues nothing: the cause is added to those it will serve, so
// an end claimed while the procedure of a finished transfer waits for a
// processor is not lost with the request.
VOID KMoHandToDpc(KMoDeviceExtension* ext, LONG dpcCause)
{
    InterlockedOr(&ext->dpcCauses, dpcCause);
    IoRequestDpc(ext->deviceObject, nullptr, nullptr);
}

// Claims a pending board cause that a wait armed: acknowledges it on the
// board, hands it to the deferred procedure and disarms it, leaving armed
// the cause a wait on another thread may have armed.
VOID KMoClaimCause(KMoDeviceExtension* ext, ULONG pending, ULONG cause, ULONG acknowledge, LONG dpcCause)
{
    if ((ext->armedIntrpt & cause) == 0 || (pending & cause) == 0) {
        return;
    }
    KMoWriteFenced(KMoBoardWord(ext, 3), acknowledge);
    KMoHandToDpc(ext, dpcCause);
    ext->armedIntrpt = ext->armedIntrpt & ~cause;
    ext->claimedIntrpt = ext->claimedIntrpt | cause;
}

// A routine run holding the interrupt's lock on the board block, with the
// word it takes or gives back.
struct KMoBoardAccess
{
    KMoDeviceExtension* ext;
    ULONG word;
};

// Runs holding the interrupt's lock. An acquisition wait and a processing
// wait may run together on two threads: each adds its cause to those armed
// and enabled on the board, so neither takes the other's away.
BOOLEAN KMoArmCause(PVOID context)
{
    auto* arming = static_cast<KMoBoardAccess*>(context);
    KMoDeviceExtension* ext = arming->ext;
    ext->armedIntrpt = ext->armedIntrpt | arming->word;
    ext->claimedIntrpt = ext->claimedIntrpt & ~arming->word;
    KMoWriteFenced(KMoBoardWord(ext, 0), ext->armedIntrpt);
    return TRUE;
}

struct KMoDisarming
{
    KMoDeviceExtension* ext;
    ULONG cause;
    ULONG value;
    bool claimed;
    bool taken;
};

// Runs holding the interrupt's lock: the interrupt routine has either
// claimed the cause and queued its deferred procedure, or it finds the cause
// disarmed and leaves it pending on the board. A cause no longer armed is not
// yet a claimed one: an IOCTL_INIT sent on another thread during the wait
// clears the armed causes, and the end that wait armed for never comes.
BOOLEAN KMoDisarmCause(PVOID context)
{
    auto* disarming = static_cast<KMoDisarming*>(context);
    KMoDeviceExtension* ext = disarming->ext;
    const ULONG others = ext->armedIntrpt & ~disarming->cause;
    KMoWriteFenced(KMoBoardWord(ext, 0), others);
    disarming->value = READ_REGISTER_ULONG(KMoBoardWord(ext, 0));
    disarming->claimed = (ext->claimedIntrpt & disarming->cause) != 0;
    // The board shows the end the routine has not taken: a wait of no time
    // gives it no chance to, and an end may come as the time runs out. The
    // wait takes it off the board as the routine would, and answers it.
    disarming->taken =
        !disarming->claimed && disarming->value != 0xFFFFFFFF && (disarming->value & disarming->cause) != 0;
    if (disarming->taken) {
        KMoWriteFenced(KMoBoardWord(ext, 3), KMoAckBit | disarming->cause);
        disarming->value = READ_REGISTER_ULONG(KMoBoardWord(ext, 0));
    }
    ext->armedIntrpt = others;
    ext->claimedIntrpt = ext->claimedIntrpt & ~disarming->cause;
    return TRUE;
}

// Runs holding the interrupt's lock. The status is read on any thread, also
// while a wait runs on another, as a temperature search reads the threshold
// chip's outputs: an end that wait armed is left pending for the interrupt
// routine to claim, else the wait would run its whole time-out.
BOOLEAN KMoReadAndAcknowledge(PVOID context)
{
    auto* reading = static_cast<KMoBoardAccess*>(context);
    KMoDeviceExtension* ext = reading->ext;
    reading->word = READ_REGISTER_ULONG(KMoBoardWord(ext, 0));
    KMoWriteFenced(KMoBoardWord(ext, 3), (reading->word & ~ext->armedIntrpt) ^ KMoAckBit);
    return TRUE;
}

// Runs holding the interrupt's lock: an interrupt may come on another
// processor while a reset sends IOCTL_INIT, and the routine reads the block
// and the armed causes this sets.
BOOLEAN KMoSetBoardBlock(PVOID context)
{
    auto* setting = static_cast<KMoBoardAccess*>(context);
    KMoDeviceExtension* ext = setting->ext;
    ext->intrptReg = KMoDirectRegister(ext, setting->word);
    READ_REGISTER_ULONG(KMoBoardWord(ext, 0));
    KMoWriteFenced(KMoBoardWord(ext, 3), KMoAckEverything);
    KMoWriteFenced(KMoBoardWord(ext, 0), 0);
    ext->armedIntrpt = 0;
    ext->claimedIntrpt = 0;
    return TRUE;
}

} // namespace

BOOLEAN KMoHasBoardBlock(KMoDeviceExtension* Ext)
{
    KIRQL oldIrql;
    KeAcquireSpinLock(&Ext->powerLock, &oldIrql);
    const BOOLEAN named = Ext->intrptReg != nullptr ? TRUE : FALSE;
    KeReleaseSpinLock(&Ext->powerLock, oldIrql);
    return named;
}

NTSTATUS KMoInitDevice(KMoDeviceExtension* Ext, PUCHAR Block, ULONG InLength)
{
    if (InLength < sizeof(ULONG)) {
        return STATUS_INVALID_BUFFER_SIZE;
    }
    const ULONG offset = DDrIOWire::Load32(Block);
    if (!KMoWordsInWindow(offset, KMoBoardBlockBytes / 4, Ext->directSize)) {
        return STATUS_ALLOTTED_SPACE_EXCEEDED;
    }
    // The interrupt routine reads the block under the interrupt's lock, the
    // requests of other threads ask under powerLock whether it is named: the
    // block is named holding both.
    KMoBoardAccess setting{Ext, offset};
    KIRQL oldIrql;
    KeAcquireSpinLock(&Ext->powerLock, &oldIrql);
    KeSynchronizeExecution(Ext->intrptObject, KMoSetBoardBlock, &setting);
    KeReleaseSpinLock(&Ext->powerLock, oldIrql);
    // A wait or a DMA read on another thread may be blocked on the events:
    // made once with the device object, they are only emptied here, since
    // initialising an event a thread waits on loses that wait from it.
    KeClearEvent(&Ext->acqEndEvent);
    KeClearEvent(&Ext->procEndEvent);
    KeClearEvent(&Ext->dmaDoneEvent);
    KMoSetIntcsrEnables(Ext);
    KMoSetInitialized(Ext, TRUE);
    return STATUS_SUCCESS;
}

NTSTATUS KMoWaitForBoard(KMoDeviceExtension* Ext, PUCHAR Block, ULONG InLength, ULONG OutLength, ULONG Cause,
                         PKEVENT Event, PULONG ReplyLength)
{
    if (InLength < sizeof(ULONG) || OutLength < sizeof(ULONG)) {
        return STATUS_INVALID_BUFFER_SIZE;
    }
    if (!KMoHasBoardBlock(Ext)) {
        return STATUS_DEVICE_NOT_READY;
    }
    const auto timeoutMs = static_cast<LONG>(DDrIOWire::Load32(Block));
    LARGE_INTEGER interval;
    interval.QuadPart = -static_cast<LONGLONG>(timeoutMs) * 10000;
    KeResetEvent(Event);
    KMoBoardAccess arming{Ext, Cause};
    KeSynchronizeExecution(Ext->intrptObject, KMoArmCause, &arming);
    // A stop or removal signals the event to end the wait; one that came
    // before the reset above has left its mark instead. Either way the wait
    // replies as if its time-out had passed.
    NTSTATUS waited = STATUS_TIMEOUT;
    if (timeoutMs > 0 && !KMoDeviceRemoving(Ext)) {
        waited = KeWaitForSingleObject(Event, Executive, KernelMode, FALSE, &interval);
    }
    const bool timedOut = waited == STATUS_TIMEOUT || KMoDeviceRemoving(Ext);
    KMoDisarming disarming{Ext, Cause, 0, false, false};
    KeSynchronizeExecution(Ext->intrptObject, KMoDisarmCause, &disarming);
    ULONG value = disarming.value;
    const bool claimed = disarming.claimed;
    if (timedOut && !claimed && !disarming.taken) {
        value |= KMoWaitTimedOut;
    } else {
        value &= ~KMoWaitTimedOut;
    }
    // The interrupt routine took the end while the wait was running out: its
    // deferred procedure may still be queued, and the event it sets would
    // end the next wait at once, before that wait's interrupt.
    if (claimed && waited != STATUS_SUCCESS) {
        KeFlushQueuedDpcs();
        KeResetEvent(Event);
    }
    // A stop or removal sets the event once, which ends one wait: each wait
    // it ends passes it on, so that another thread's wait for the same end
    // does not hold the stop for its whole time-out.
    if (KMoDeviceRemoving(Ext)) {
        KeSetEvent(Event, IO_NO_INCREMENT, FALSE);
    }
    // A device that left D0 while the wait ran lost the cause it armed, and
    // in D3 its board word reads all ones: the wait ends as the requests
    // after it are refused rather than answer that word.
    if (KMoRefusedByPower(Ext)) {
        return STATUS_DEVICE_NOT_READY;
    }
    DDrIOWire::Store32(Block, value);
    *ReplyLength = sizeof(ULONG);
    return STATUS_SUCCESS;
}

NTSTATUS KMoInterruptStatus(KMoDeviceExtension* Ext, PUCHAR Block, ULONG OutLength, PULONG ReplyLength)
{
    if (OutLength < sizeof(ULONG)) {
        return STATUS_INVALID_BUFFER_SIZE;
    }
    if (!KMoHasBoardBlock(Ext)) {
        return STATUS_DEVICE_NOT_READY;
    }
    KMoBoardAccess reading{Ext, 0};
    KeSynchronizeExecution(Ext->intrptObject, KMoReadAndAcknowledge, &reading);
    DDrIOWire::Store32(Block, reading.word);
    *ReplyLength = sizeof(ULONG);
    return STATUS_SUCCESS;
}

// A finished transfer and the board's ends may come together: a latched
// interrupt tells of all with one edge, so all are served in one call.
BOOLEAN KMoIsr(PKINTERRUPT, PVOID ServiceContext)
{
    auto* ext = static_cast<KMoDeviceExtension*>(ServiceContext);
    const ULONG intcsr = READ_REGISTER_ULONG(KMoControlRegister(ext, KMoRegIntcsr));
    if (intcsr == 0xFFFFFFFF) {
        return FALSE;
    }
    BOOLEAN claimed = FALSE;
    if ((intcsr & KMoIntcsrDmaActive) != 0) {
        KMoWriteFenced(KMoControlRegister(ext, KMoRegDmaCsr0), KMoDmaCsrClearInterrupt);
        KMoHandToDpc(ext, KMoDpcDmaDone);
        claimed = TRUE;
    }
    if ((intcsr & KMoIntcsrLocalActive) == 0 || ext->intrptReg == nullptr) {
        return claimed;
    }
    const ULONG pending = READ_REGISTER_ULONG(KMoBoardWord(ext, 0));
    KMoClaimCause(ext, pending, KMoCauseAcqEnd, KMoAckAcqEnd, KMoDpcAcqEnd);
    KMoClaimCause(ext, pending, KMoCauseProcEnd, KMoAckProcEnd, KMoDpcProcEnd);
    return TRUE;
}

VOID KMoDpc(PKDPC, PDEVICE_OBJECT DeviceObject, PIRP, PVOID)
{
    KMoDeviceExtension* ext = KMoExtension(DeviceObject);
    const LONG causes = InterlockedExchange(&ext->dpcCauses, 0);
    if ((causes & KMoDpcDmaDone) != 0) {
        KeSetEvent(&ext->dmaDoneEvent, IO_NO_INCREMENT, FALSE);
    }
    if ((causes & KMoDpcAcqEnd) != 0) {
        KeSetEvent(&ext->acqEndEvent, IO_NO_INCREMENT, FALSE);
    }
    if ((causes & KMoDpcProcEnd) != 0) {
        KeSetEvent(&ext->procEndEvent, IO_NO_INCREMENT, FALSE);
    }
}
