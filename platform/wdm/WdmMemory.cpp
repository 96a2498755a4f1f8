#include "IoSpace.h"
#include "KernelProbe.h"
#include "WdmInternal.h"
#include "WdmKernel.h"

#include <cstdlib>
#include <cstring>

namespace {

// Pool memory is not zeroed by the kernel; the pattern shows a driver that
// relies on it.
constexpr unsigned char FreshPoolPattern = 0xCD;

} // namespace

PVOID ExAllocatePoolWithTag(POOL_TYPE, SIZE_T NumberOfBytes, ULONG)
{
    void* memory = std::malloc(NumberOfBytes == 0 ? 1 : NumberOfBytes);
    if (memory != nullptr) {
        std::memset(memory, FreshPoolPattern, NumberOfBytes);
        wdm::KernelProbe::CountPool(1);
    }
    return memory;
}

VOID ExFreePoolWithTag(PVOID P, ULONG)
{
    ExFreePool(P);
}

VOID ExFreePool(PVOID P)
{
    if (P == nullptr) {
        wdm::BugCheck("ExFreePool of a null pointer");
    }
    std::free(P);
    wdm::KernelProbe::CountPool(-1);
}

PVOID MmGetMdlVirtualAddress(PMDL Mdl)
{
    return static_cast<unsigned char*>(Mdl->StartVa) + Mdl->ByteOffset;
}

ULONG MmGetMdlByteCount(PMDL Mdl)
{
    return Mdl->ByteCount;
}

ULONG MmGetMdlByteOffset(PMDL Mdl)
{
    return Mdl->ByteOffset;
}

PVOID MmGetSystemAddressForMdlSafe(PMDL Mdl, ULONG)
{
    return Mdl->MappedSystemVa;
}

ULONG ADDRESS_AND_SIZE_TO_SPAN_PAGES(PVOID Va, ULONG Size)
{
    const uint64_t offset = reinterpret_cast<uintptr_t>(Va) & (PAGE_SIZE - 1);
    return static_cast<ULONG>((offset + Size + PAGE_SIZE - 1) >> PAGE_SHIFT);
}

PVOID MmMapIoSpace(PHYSICAL_ADDRESS PhysicalAddress, SIZE_T NumberOfBytes, MEMORY_CACHING_TYPE)
{
    return wdm::IoSpace::Instance().Map(static_cast<uint64_t>(PhysicalAddress.QuadPart), NumberOfBytes);
}

VOID MmUnmapIoSpace(PVOID BaseAddress, SIZE_T)
{
    wdm::IoSpace::Instance().Unmap(BaseAddress);
}

ULONG READ_REGISTER_ULONG(volatile ULONG* Register)
{
    return wdm::IoSpace::Instance().Read(Register);
}

VOID WRITE_REGISTER_ULONG(volatile ULONG* Register, ULONG Value)
{
    wdm::IoSpace::Instance().Write(Register, Value);
}
