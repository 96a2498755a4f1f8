#pragma once

#include "WdmTypes.h"

namespace wdm {

class DeferredCallbacks;

// A bus-master DMA adapter of one device: common buffers and scatter/gather
// lists whose elements are bus addresses of the stand-in's bus memory, one
// element per page. The driver's callback gets the list at once, or later
// from the deferred callbacks when they are given. The adapter is freed by
// its PutDmaAdapter operation.
class DmaAdapter : public DMA_ADAPTER
{
public:
    DmaAdapter(ULONG mapRegisters, bool dma64, bool failScatterGather, DeferredCallbacks* deferred);

    ULONG MapRegisters() const { return m_mapRegisters; }

private:
    static VOID PutDmaAdapter(PDMA_ADAPTER adapter);
    static PVOID AllocateCommonBuffer(PDMA_ADAPTER adapter, ULONG length, PPHYSICAL_ADDRESS logicalAddress,
                                      BOOLEAN cacheEnabled);
    static VOID FreeCommonBuffer(PDMA_ADAPTER adapter, ULONG length, PHYSICAL_ADDRESS logicalAddress,
                                 PVOID virtualAddress, BOOLEAN cacheEnabled);
    static NTSTATUS GetScatterGatherList(PDMA_ADAPTER adapter, PDEVICE_OBJECT deviceObject, PMDL mdl,
                                         PVOID currentVa, ULONG length, PDRIVER_LIST_CONTROL executionRoutine,
                                         PVOID context, BOOLEAN writeToDevice);
    static VOID PutScatterGatherList(PDMA_ADAPTER adapter, PSCATTER_GATHER_LIST scatterGather,
                                     BOOLEAN writeToDevice);
    static DMA_OPERATIONS s_operations;

    ULONG m_mapRegisters;
    bool m_dma64;
    bool m_failScatterGather;
    DeferredCallbacks* m_deferred;
};

} // namespace wdm
