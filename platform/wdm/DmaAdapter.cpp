#include "DmaAdapter.h"

#include "BusMemory.h"
#include "DeferredCallbacks.h"
#include "KernelProbe.h"
#include "WdmInternal.h"
#include "WdmKernel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace wdm {

DMA_OPERATIONS DmaAdapter::s_operations = {
    sizeof(DMA_OPERATIONS),        &DmaAdapter::PutDmaAdapter,        &DmaAdapter::AllocateCommonBuffer,
    &DmaAdapter::FreeCommonBuffer, &DmaAdapter::GetScatterGatherList, &DmaAdapter::PutScatterGatherList};

DmaAdapter::DmaAdapter(ULONG mapRegisters, bool dma64, bool failScatterGather, DeferredCallbacks* deferred)
    : DMA_ADAPTER{1, sizeof(DMA_ADAPTER), &s_operations}, m_mapRegisters(mapRegisters), m_dma64(dma64),
      m_failScatterGather(failScatterGather), m_deferred(deferred)
{
    KernelProbe::CountDmaAdapter(1);
}

VOID DmaAdapter::PutDmaAdapter(PDMA_ADAPTER adapter)
{
    delete static_cast<DmaAdapter*>(adapter);
    KernelProbe::CountDmaAdapter(-1);
}

PVOID DmaAdapter::AllocateCommonBuffer(PDMA_ADAPTER adapter, ULONG length, PPHYSICAL_ADDRESS logicalAddress,
                                       BOOLEAN)
{
    const auto* self = static_cast<DmaAdapter*>(adapter);
    const size_t bytes = (static_cast<size_t>(length) + PAGE_SIZE - 1) / PAGE_SIZE * PAGE_SIZE;
    void* buffer = std::aligned_alloc(PAGE_SIZE, bytes == 0 ? PAGE_SIZE : bytes);
    if (buffer == nullptr) {
        return nullptr;
    }
    std::memset(buffer, 0, bytes);
    const uint64_t address = BusMemory::Instance().Allocate(length, self->m_dma64);
    BusMemory::Instance().Add(address, buffer, length);
    logicalAddress->QuadPart = static_cast<LONGLONG>(address);
    KernelProbe::CountCommonBuffer(1);
    return buffer;
}

VOID DmaAdapter::FreeCommonBuffer(PDMA_ADAPTER, ULONG, PHYSICAL_ADDRESS logicalAddress, PVOID virtualAddress,
                                  BOOLEAN)
{
    BusMemory::Instance().Remove(static_cast<uint64_t>(logicalAddress.QuadPart));
    std::free(virtualAddress);
    KernelProbe::CountCommonBuffer(-1);
}

NTSTATUS DmaAdapter::GetScatterGatherList(PDMA_ADAPTER adapter, PDEVICE_OBJECT deviceObject, PMDL,
                                          PVOID currentVa, ULONG length,
                                          PDRIVER_LIST_CONTROL executionRoutine, PVOID context, BOOLEAN)
{
    const auto* self = static_cast<DmaAdapter*>(adapter);
    if (KeGetCurrentIrql() != DISPATCH_LEVEL) {
        BugCheck("GetScatterGatherList below DISPATCH_LEVEL");
    }
    if (self->m_failScatterGather ||
        ADDRESS_AND_SIZE_TO_SPAN_PAGES(currentVa, length) > self->m_mapRegisters) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    auto* list = new SCATTER_GATHER_LIST{
        0, 0, new SCATTER_GATHER_ELEMENT[ADDRESS_AND_SIZE_TO_SPAN_PAGES(currentVa, length)]};
    auto* host = static_cast<unsigned char*>(currentVa);
    for (ULONG remaining = length; remaining > 0;) {
        const ULONG inPage = PAGE_SIZE - static_cast<ULONG>(reinterpret_cast<uintptr_t>(host) % PAGE_SIZE);
        const ULONG piece = std::min(remaining, inPage);
        const uint64_t page = BusMemory::Instance().Allocate(PAGE_SIZE, self->m_dma64);
        const uint64_t address = page + (PAGE_SIZE - inPage);
        BusMemory::Instance().Add(address, host, piece);
        SCATTER_GATHER_ELEMENT& element = list->Elements[list->NumberOfElements++];
        element.Address.QuadPart = static_cast<LONGLONG>(address);
        element.Length = piece;
        element.Reserved = 0;
        host += piece;
        remaining -= piece;
    }
    KernelProbe::CountScatterGatherList(1);
    PIRP irp = deviceObject->CurrentIrp;
    if (self->m_deferred != nullptr) {
        self->m_deferred->Add([=] { executionRoutine(deviceObject, irp, list, context); });
    } else {
        executionRoutine(deviceObject, irp, list, context);
    }
    return STATUS_SUCCESS;
}

VOID DmaAdapter::PutScatterGatherList(PDMA_ADAPTER, PSCATTER_GATHER_LIST scatterGather, BOOLEAN)
{
    if (KeGetCurrentIrql() != DISPATCH_LEVEL) {
        BugCheck("PutScatterGatherList below DISPATCH_LEVEL");
    }
    if (scatterGather == nullptr) {
        BugCheck("PutScatterGatherList of no list");
    }
    KernelProbe::CountScatterGatherList(-1);
    for (ULONG i = 0; i < scatterGather->NumberOfElements; ++i) {
        BusMemory::Instance().Remove(static_cast<uint64_t>(scatterGather->Elements[i].Address.QuadPart));
    }
    delete[] scatterGather->Elements;
    delete scatterGather;
}

} // namespace wdm
