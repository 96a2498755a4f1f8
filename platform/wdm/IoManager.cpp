#include "IoManager.h"

#include "DeviceInterfaces.h"
#include "DeviceRecord.h"
#include "FileRecord.h"
#include "WdmKernel.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

namespace wdm {

CallerToken CallerToken::System()
{
    return CallerToken{{"SY", "BA", "WD"}};
}

CallerToken CallerToken::Administrator()
{
    return CallerToken{{"BA", "BU", "WD"}};
}

CallerToken CallerToken::User()
{
    return CallerToken{{"BU", "WD"}};
}

namespace {

NTSTATUS CallAndWait(PDEVICE_OBJECT device, PIRP irp)
{
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    irp->UserEvent = &done;
    IoCallDriver(device, irp);
    KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
    return irp->IoStatus.Status;
}

PIRP FileRequest(PFILE_OBJECT file, UCHAR major)
{
    PIRP irp = IoAllocateIrp(file->DeviceObject->StackSize, FALSE);
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
    next->MajorFunction = major;
    next->FileObject = file;
    return irp;
}

// Guards every file record: requests and closes come from any thread.
std::mutex& FileLock()
{
    static std::mutex lock;
    return lock;
}

// The file objects whose handles are open, under the file lock: a handle
// closed already, or one the manager never gave, names none of them and is
// refused as invalid rather than reaching freed memory.
std::set<PFILE_OBJECT>& OpenFiles()
{
    static std::set<PFILE_OBJECT> files;
    return files;
}

// The file object with its record and the close request it still holds.
void DeleteFileObject(PFILE_OBJECT file)
{
    if (file->Record->closeRequest != nullptr) {
        IoFreeIrp(file->Record->closeRequest);
    }
    delete file->Record;
    delete file;
}

// The file object's last reference went: the driver gets its close request
// and the file object goes.
NTSTATUS SendClose(PFILE_OBJECT file)
{
    const NTSTATUS status = CallAndWait(file->DeviceObject, file->Record->closeRequest);
    ObDereferenceObject(file->DeviceObject);
    DeleteFileObject(file);
    return status;
}

// A control request's system buffer, memory descriptor list and itself.
void FreeRequest(PIRP irp)
{
    if (irp->AssociatedIrp.SystemBuffer != nullptr) {
        ExFreePool(irp->AssociatedIrp.SystemBuffer);
    }
    delete irp->MdlAddress;
    IoFreeIrp(irp);
}

// A request of the file is no longer in flight: the last one of a handle
// closed meanwhile sends the close.
void EndRequest(PFILE_OBJECT file)
{
    bool last = false;
    {
        std::lock_guard lock(FileLock());
        last = --file->Record->requestsInFlight == 0 && file->Record->handleClosed;
    }
    if (last) {
        SendClose(file);
    }
}

MDL* DescribeBuffer(void* buffer, ULONG length)
{
    const auto address = reinterpret_cast<uintptr_t>(buffer);
    auto* mdl = new MDL{};
    mdl->StartVa = reinterpret_cast<PVOID>(address & ~static_cast<uintptr_t>(PAGE_SIZE - 1));
    mdl->ByteOffset = static_cast<ULONG>(address & (PAGE_SIZE - 1));
    mdl->ByteCount = length;
    mdl->MappedSystemVa = buffer;
    return mdl;
}

} // namespace

std::vector<std::u16string> IoManager::DeviceInterfaces(const GUID& interfaceClass)
{
    return wdm::DeviceInterfaces::Instance().Enabled(interfaceClass);
}

NTSTATUS IoManager::Open(const std::u16string& symbolicName, const CallerToken& caller, PFILE_OBJECT* file)
{
    PDEVICE_OBJECT physical = wdm::DeviceInterfaces::Instance().Find(symbolicName);
    if (physical == nullptr) {
        return STATUS_OBJECT_NAME_NOT_FOUND;
    }
    PDEVICE_OBJECT device = IoGetAttachedDeviceReference(physical);
    if (!device->Record->security.Admits(caller.groups)) {
        ObDereferenceObject(device);
        return STATUS_ACCESS_DENIED;
    }
    // Everything that can run out of memory is made before the driver
    // opens the file, the entry of the open handles too: afterwards the
    // open cannot fail, and before it, it gives back the reference.
    FILE_OBJECT* opened = nullptr;
    std::set<PFILE_OBJECT> entry;
    PIRP irp = nullptr;
    try {
        opened = new FILE_OBJECT{device, new FileRecord};
        entry.insert(opened);
        opened->Record->closeRequest = FileRequest(opened, IRP_MJ_CLOSE);
        irp = FileRequest(opened, IRP_MJ_CREATE);
    } catch (...) {
        if (opened != nullptr) {
            DeleteFileObject(opened);
        }
        ObDereferenceObject(device);
        throw;
    }
    const NTSTATUS status = CallAndWait(device, irp);
    IoFreeIrp(irp);
    if (!NT_SUCCESS(status)) {
        DeleteFileObject(opened);
        ObDereferenceObject(device);
        return status;
    }
    {
        std::lock_guard lock(FileLock());
        OpenFiles().insert(entry.extract(opened));
    }
    *file = opened;
    return status;
}

// Buffered requests copy the input into a system buffer that also takes
// the reply; direct requests copy the input and describe the caller's
// second buffer by a memory descriptor list.
NTSTATUS IoManager::DeviceIoControl(PFILE_OBJECT file, ULONG ioControlCode, const void* input,
                                    ULONG inputLength, void* output, ULONG outputLength, ULONG* returned)
{
    {
        std::lock_guard lock(FileLock());
        if (OpenFiles().count(file) == 0) {
            return STATUS_INVALID_HANDLE;
        }
        // The system probes the caller's buffers before it builds the
        // request: a length without its buffer names memory nobody has.
        if ((input == nullptr && inputLength > 0) || (output == nullptr && outputLength > 0)) {
            *returned = 0;
            return STATUS_ACCESS_VIOLATION;
        }
        ++file->Record->requestsInFlight;
    }
    const ULONG method = ioControlCode & 3;
    const bool buffered = method == METHOD_BUFFERED;
    const ULONG systemLength = buffered ? std::max(inputLength, outputLength) : inputLength;
    PIRP irp = nullptr;
    // A request that runs out of memory before it reaches the driver ends
    // as one that came back: left in flight, it would hold the close of its
    // handle, and the device's reference, for good.
    try {
        irp = FileRequest(file, IRP_MJ_DEVICE_CONTROL);
        if (systemLength > 0) {
            irp->AssociatedIrp.SystemBuffer = ExAllocatePoolWithTag(NonPagedPool, systemLength, 0);
            if (inputLength > 0) {
                std::memcpy(irp->AssociatedIrp.SystemBuffer, input, inputLength);
            }
        }
        if (!buffered && outputLength > 0) {
            irp->MdlAddress = DescribeBuffer(output, outputLength);
        }
    } catch (...) {
        if (irp != nullptr) {
            FreeRequest(irp);
        }
        EndRequest(file);
        throw;
    }
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
    next->Parameters.DeviceIoControl.IoControlCode = ioControlCode;
    next->Parameters.DeviceIoControl.InputBufferLength = inputLength;
    next->Parameters.DeviceIoControl.OutputBufferLength = outputLength;
    const NTSTATUS status = CallAndWait(file->DeviceObject, irp);
    ULONG information = static_cast<ULONG>(std::min<ULONG_PTR>(irp->IoStatus.Information, outputLength));
    if (buffered && NT_SUCCESS(status) && information > 0) {
        std::memcpy(output, irp->AssociatedIrp.SystemBuffer, information);
    }
    *returned = NT_SUCCESS(status) ? information : 0;
    FreeRequest(irp);
    EndRequest(file);
    return status;
}

NTSTATUS IoManager::Close(PFILE_OBJECT file)
{
    {
        std::lock_guard lock(FileLock());
        if (OpenFiles().erase(file) == 0) {
            return STATUS_INVALID_HANDLE;
        }
        file->Record->handleClosed = true;
        if (file->Record->requestsInFlight > 0) {
            return STATUS_SUCCESS;
        }
    }
    return SendClose(file);
}

} // namespace wdm
