#include "KMoDriver.h"

// Requests that touch the device pass the gate; a stop or a removal closes
// it and waits until the requests already through have left, so the
// windows, the interrupt and the adapter are released under nobody's feet.
// Closing also tells the requests in flight that the device is going away
// and wakes those that wait, so that no time-out holds the stop.

BOOLEAN KMoEnterRequest(KMoDeviceExtension* Ext)
{
    KIRQL oldIrql;
    KeAcquireSpinLock(&Ext->requestLock, &oldIrql);
    const BOOLEAN accepted = Ext->acceptingRequests;
    if (accepted) {
        ++Ext->requestsInFlight;
    }
    KeReleaseSpinLock(&Ext->requestLock, oldIrql);
    return accepted;
}

// The caller is itself in flight, so a stop cannot have finished waiting:
// the hold is counted even while the gate is closing.
VOID KMoHoldRequest(KMoDeviceExtension* Ext)
{
    KIRQL oldIrql;
    KeAcquireSpinLock(&Ext->requestLock, &oldIrql);
    ++Ext->requestsInFlight;
    KeReleaseSpinLock(&Ext->requestLock, oldIrql);
}

VOID KMoLeaveRequest(KMoDeviceExtension* Ext)
{
    KIRQL oldIrql;
    KeAcquireSpinLock(&Ext->requestLock, &oldIrql);
    if (--Ext->requestsInFlight == 0 && !Ext->acceptingRequests) {
        KeSetEvent(&Ext->requestsDrained, IO_NO_INCREMENT, FALSE);
    }
    KeReleaseSpinLock(&Ext->requestLock, oldIrql);
}

BOOLEAN KMoDeviceRemoving(KMoDeviceExtension* Ext)
{
    KIRQL oldIrql;
    KeAcquireSpinLock(&Ext->requestLock, &oldIrql);
    const BOOLEAN removing = !Ext->acceptingRequests;
    KeReleaseSpinLock(&Ext->requestLock, oldIrql);
    return removing;
}

VOID KMoOpenRequestGate(KMoDeviceExtension* Ext)
{
    KeClearEvent(&Ext->removingEvent);
    KIRQL oldIrql;
    KeAcquireSpinLock(&Ext->requestLock, &oldIrql);
    Ext->acceptingRequests = TRUE;
    KeReleaseSpinLock(&Ext->requestLock, oldIrql);
}

VOID KMoCloseRequestGate(KMoDeviceExtension* Ext)
{
    KIRQL oldIrql;
    KeAcquireSpinLock(&Ext->requestLock, &oldIrql);
    Ext->acceptingRequests = FALSE;
    const bool busy = Ext->requestsInFlight > 0;
    if (busy) {
        KeResetEvent(&Ext->requestsDrained);
    }
    KeReleaseSpinLock(&Ext->requestLock, oldIrql);
    KeSetEvent(&Ext->removingEvent, IO_NO_INCREMENT, FALSE);
    KeSetEvent(&Ext->acqEndEvent, IO_NO_INCREMENT, FALSE);
    KeSetEvent(&Ext->procEndEvent, IO_NO_INCREMENT, FALSE);
    if (busy) {
        KeWaitForSingleObject(&Ext->requestsDrained, Executive, KernelMode, FALSE, nullptr);
        // The last to leave signals while it still holds the lock. A late
        // adapter callback holds no reference to the device: the removal
        // must not delete the extension before that callback has let go of
        // the lock in it.
        KeAcquireSpinLock(&Ext->requestLock, &oldIrql);
        KeReleaseSpinLock(&Ext->requestLock, oldIrql);
    }
}
