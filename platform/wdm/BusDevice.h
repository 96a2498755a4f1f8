#pragma once

#include "WdmTypes.h"

namespace wdm {

// The bus driver's side of one physical device object: it completes the
// requests that reach the bottom of the stack, answers the device
// properties and hands out the DMA adapter of its bus.
class BusDevice
{
public:
    virtual ~BusDevice() = default;
    virtual NTSTATUS Dispatch(PDEVICE_OBJECT deviceObject, PIRP irp) = 0;
    virtual NTSTATUS Property(DEVICE_REGISTRY_PROPERTY property, ULONG bufferLength, PVOID buffer,
                              PULONG resultLength) = 0;
    virtual PDMA_ADAPTER GetDmaAdapter(PDEVICE_DESCRIPTION description, PULONG numberOfMapRegisters) = 0;
};

} // namespace wdm
