#include "KMoDriver.h"

// Requests that touch the device pass the gate; a stop or a removal closes
// it and waits until the requests already through have left, so the
// windows, the interrupt and the adapter are released under nobody's feet.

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

VOID KMoLeaveRequest(KMoDeviceExtension* Ext)
{
    KIRQL oldIrql;
    KeAcquireSpinLock(&Ext->requestLock, &oldIrql);
    if (--Ext->requestsInFlight == 0 && !Ext->acceptingRequests) {
        KeSetEvent(&Ext->requestsDrained, IO_NO_INCREMENT, FALSE);
    }
    KeReleaseSpinLock(&Ext->requestLock, oldIrql);
}

VOID KMoOpenRequestGate(KMoDeviceExtension* Ext)
{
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
    if (busy) {
        KeWaitForSingleObject(&Ext->requestsDrained, Executive, KernelMode, FALSE, nullptr);
    }
}
