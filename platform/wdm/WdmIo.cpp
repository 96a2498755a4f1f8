#include "BusDevice.h"
#include "DeviceInterfaces.h"
#include "DeviceRecord.h"
#include "InterruptController.h"
#include "WdmInternal.h"
#include "WdmKernel.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

bool operator==(const GUID& left, const GUID& right)
{
    return left.Data1 == right.Data1 && left.Data2 == right.Data2 && left.Data3 == right.Data3 &&
           std::equal(std::begin(left.Data4), std::end(left.Data4), std::begin(right.Data4));
}

namespace {

std::u16string TextOf(PCUNICODE_STRING text)
{
    return std::u16string(text->Buffer, text->Length / sizeof(WCHAR));
}

void FreeDeviceObject(PDEVICE_OBJECT device)
{
    delete device->Record;
    delete device;
}

// The object manager's references and the device stacks are the kernel's
// shared state: any thread opens and closes handles while the plug-and-play
// manager attaches, detaches and deletes device objects. This lock keeps a
// reference count, the deletion it decides on and the walk up a stack whole.
std::mutex& ObjectLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

NTSTATUS IoCreateDevice(PDRIVER_OBJECT DriverObject, ULONG DeviceExtensionSize, PUNICODE_STRING,
                        ULONG DeviceType, ULONG DeviceCharacteristics, BOOLEAN Exclusive,
                        PDEVICE_OBJECT* DeviceObject)
{
    // Held here until the device is made whole: an allocation that runs out
    // of memory leaves nothing behind.
    auto made = std::make_unique<DEVICE_OBJECT>();
    auto record = std::make_unique<wdm::DeviceRecord>();
    if (DeviceExtensionSize > 0) {
        record->extension.reset(new unsigned char[DeviceExtensionSize]());
        made->DeviceExtension = record->extension.get();
    }
    DEVICE_OBJECT* const device = made.release();
    device->Record = record.release();
    device->DriverObject = DriverObject;
    device->DeviceType = DeviceType;
    device->Characteristics = DeviceCharacteristics;
    device->Flags = DO_DEVICE_INITIALIZING | (Exclusive ? DO_EXCLUSIVE : 0);
    device->StackSize = 1;
    device->NextDevice = DriverObject->DeviceObject;
    DriverObject->DeviceObject = device;
    *DeviceObject = device;
    return STATUS_SUCCESS;
}

NTSTATUS IoCreateDeviceSecure(PDRIVER_OBJECT DriverObject, ULONG DeviceExtensionSize,
                              PUNICODE_STRING DeviceName, ULONG DeviceType, ULONG DeviceCharacteristics,
                              BOOLEAN Exclusive, PCUNICODE_STRING DefaultSDDLString, LPCGUID DeviceClassGuid,
                              PDEVICE_OBJECT* DeviceObject)
{
    wdm::SecurityDescriptor security;
    if (DefaultSDDLString == nullptr || DeviceClassGuid == nullptr ||
        !security.Parse(TextOf(DefaultSDDLString))) {
        return STATUS_INVALID_PARAMETER;
    }
    const NTSTATUS status = IoCreateDevice(DriverObject, DeviceExtensionSize, DeviceName, DeviceType,
                                           DeviceCharacteristics, Exclusive, DeviceObject);
    if (NT_SUCCESS(status)) {
        // Moved, not copied: a copy that ran out of memory would leave the
        // driver a device object its caller never got to delete.
        (*DeviceObject)->Record->security = std::move(security);
    }
    return status;
}

VOID IoDeleteDevice(PDEVICE_OBJECT DeviceObject)
{
    PDEVICE_OBJECT* link = &DeviceObject->DriverObject->DeviceObject;
    while (*link != nullptr && *link != DeviceObject) {
        link = &(*link)->NextDevice;
    }
    if (*link == nullptr || DeviceObject->Record->deleted) {
        wdm::BugCheck("IoDeleteDevice of a device that does not exist");
    }
    if (wdm::InterruptController::Instance().DpcPending(&DeviceObject->Dpc)) {
        wdm::BugCheck("IoDeleteDevice while the device's deferred procedure is queued or running");
    }
    *link = DeviceObject->NextDevice;
    wdm::DeviceInterfaces::Instance().Forget(DeviceObject);
    bool unreferenced = false;
    {
        std::lock_guard lock(ObjectLock());
        DeviceObject->Record->deleted = true;
        unreferenced = DeviceObject->Record->references == 0;
    }
    if (unreferenced) {
        FreeDeviceObject(DeviceObject);
    }
}

PDEVICE_OBJECT IoAttachDeviceToDeviceStack(PDEVICE_OBJECT SourceDevice, PDEVICE_OBJECT TargetDevice)
{
    std::lock_guard lock(ObjectLock());
    PDEVICE_OBJECT top = TargetDevice;
    while (top->AttachedDevice != nullptr) {
        top = top->AttachedDevice;
    }
    top->AttachedDevice = SourceDevice;
    SourceDevice->StackSize = static_cast<CCHAR>(top->StackSize + 1);
    SourceDevice->Record->attachedTo = top;
    return top;
}

VOID IoDetachDevice(PDEVICE_OBJECT TargetDevice)
{
    std::lock_guard lock(ObjectLock());
    if (TargetDevice->AttachedDevice == nullptr) {
        wdm::BugCheck("IoDetachDevice of a device with nothing attached");
    }
    TargetDevice->AttachedDevice->Record->attachedTo = nullptr;
    TargetDevice->AttachedDevice = nullptr;
}

PDEVICE_OBJECT IoGetAttachedDeviceReference(PDEVICE_OBJECT DeviceObject)
{
    std::lock_guard lock(ObjectLock());
    PDEVICE_OBJECT top = DeviceObject;
    while (top->AttachedDevice != nullptr) {
        top = top->AttachedDevice;
    }
    ++top->Record->references;
    return top;
}

VOID ObDereferenceObject(PVOID Object)
{
    auto* device = static_cast<PDEVICE_OBJECT>(Object);
    bool last = false;
    {
        std::lock_guard lock(ObjectLock());
        if (device->Record->references <= 0) {
            wdm::BugCheck("ObDereferenceObject without a reference");
        }
        last = --device->Record->references == 0 && device->Record->deleted;
    }
    if (last) {
        FreeDeviceObject(device);
    }
}

NTSTATUS IoRegisterDeviceInterface(PDEVICE_OBJECT PhysicalDeviceObject, const GUID* InterfaceClassGuid,
                                   PUNICODE_STRING, PUNICODE_STRING SymbolicLinkName)
{
    if (PhysicalDeviceObject->Record->bus == nullptr) {
        return STATUS_INVALID_DEVICE_REQUEST;
    }
    const std::u16string name =
        wdm::DeviceInterfaces::Instance().Register(PhysicalDeviceObject, *InterfaceClassGuid);
    const size_t bytes = name.size() * sizeof(WCHAR);
    auto* buffer = static_cast<PWCHAR>(ExAllocatePoolWithTag(PagedPool, bytes + sizeof(WCHAR), 0));
    if (buffer == nullptr) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    std::memcpy(buffer, name.data(), bytes);
    buffer[name.size()] = 0;
    SymbolicLinkName->Buffer = buffer;
    SymbolicLinkName->Length = static_cast<USHORT>(bytes);
    SymbolicLinkName->MaximumLength = static_cast<USHORT>(bytes + sizeof(WCHAR));
    return STATUS_SUCCESS;
}

NTSTATUS IoSetDeviceInterfaceState(PUNICODE_STRING SymbolicLinkName, BOOLEAN Enable)
{
    return wdm::DeviceInterfaces::Instance().SetState(TextOf(SymbolicLinkName), Enable != FALSE)
               ? STATUS_SUCCESS
               : STATUS_OBJECT_NAME_NOT_FOUND;
}

NTSTATUS IoGetDeviceProperty(PDEVICE_OBJECT DeviceObject, DEVICE_REGISTRY_PROPERTY DeviceProperty,
                             ULONG BufferLength, PVOID PropertyBuffer, PULONG ResultLength)
{
    if (DeviceObject->Record->bus == nullptr) {
        return STATUS_INVALID_DEVICE_REQUEST;
    }
    return DeviceObject->Record->bus->Property(DeviceProperty, BufferLength, PropertyBuffer, ResultLength);
}

VOID RtlInitUnicodeString(PUNICODE_STRING DestinationString, PCWSTR SourceString)
{
    const size_t length = SourceString == nullptr ? 0 : std::char_traits<char16_t>::length(SourceString);
    DestinationString->Buffer = const_cast<PWCHAR>(SourceString);
    DestinationString->Length = static_cast<USHORT>(length * sizeof(WCHAR));
    DestinationString->MaximumLength = static_cast<USHORT>((length + 1) * sizeof(WCHAR));
}

VOID RtlFreeUnicodeString(PUNICODE_STRING UnicodeString)
{
    if (UnicodeString->Buffer != nullptr) {
        ExFreePool(UnicodeString->Buffer);
    }
    UnicodeString->Buffer = nullptr;
    UnicodeString->Length = 0;
    UnicodeString->MaximumLength = 0;
}

PIRP IoAllocateIrp(CCHAR StackSize, BOOLEAN)
{
    if (StackSize < 1 || StackSize > MaxIrpStackLocations) {
        return nullptr;
    }
    auto* irp = new IRP{};
    irp->StackCount = StackSize;
    irp->CurrentLocation = -1;
    return irp;
}

VOID IoFreeIrp(PIRP Irp)
{
    delete Irp;
}

PIRP IoBuildSynchronousFsdRequest(ULONG MajorFunction, PDEVICE_OBJECT DeviceObject, PVOID, ULONG,
                                  PLARGE_INTEGER, PKEVENT Event, PIO_STATUS_BLOCK IoStatusBlock)
{
    PIRP irp = IoAllocateIrp(DeviceObject->StackSize, FALSE);
    if (irp == nullptr) {
        return nullptr;
    }
    irp->UserEvent = Event;
    irp->UserIosb = IoStatusBlock;
    irp->FreeOnCompletion = TRUE;
    IoGetNextIrpStackLocation(irp)->MajorFunction = static_cast<UCHAR>(MajorFunction);
    return irp;
}

NTSTATUS IoCallDriver(PDEVICE_OBJECT DeviceObject, PIRP Irp)
{
    if (Irp->CurrentLocation + 1 >= Irp->StackCount) {
        wdm::BugCheck("no more stack locations");
    }
    ++Irp->CurrentLocation;
    PIO_STACK_LOCATION location = IoGetCurrentIrpStackLocation(Irp);
    location->DeviceObject = DeviceObject;
    if (location->MajorFunction == IRP_MJ_POWER) {
        ++DeviceObject->Record->powerRequests;
    }
    return DeviceObject->DriverObject->MajorFunction[location->MajorFunction](DeviceObject, Irp);
}

namespace {

bool Invokes(UCHAR control, NTSTATUS status)
{
    if (status == STATUS_CANCELLED) {
        return (control & SL_INVOKE_ON_CANCEL) != 0;
    }
    return (control & (NT_SUCCESS(status) ? SL_INVOKE_ON_SUCCESS : SL_INVOKE_ON_ERROR)) != 0;
}

void FinishRequest(PIRP irp)
{
    if (irp->UserIosb != nullptr) {
        *irp->UserIosb = irp->IoStatus;
    }
    if (irp->PowerCompletion != nullptr) {
        POWER_STATE state = irp->Stack[0].Parameters.Power.State;
        irp->PowerCompletion(irp->PowerTarget, irp->Stack[0].MinorFunction, state, irp->PowerContext,
                             &irp->IoStatus);
    }
    PKEVENT event = irp->UserEvent;
    const bool free = irp->FreeOnCompletion != FALSE;
    if (free) {
        IoFreeIrp(irp);
    }
    if (event != nullptr) {
        KeSetEvent(event, IO_NO_INCREMENT, FALSE);
    }
}

} // namespace

// Completion climbs the stack from the driver that completes: each location
// holds the routine its caller set, called with the caller's device object.
VOID IoCompleteRequest(PIRP Irp, CCHAR)
{
    while (Irp->CurrentLocation >= 0) {
        IO_STACK_LOCATION& location = Irp->Stack[Irp->CurrentLocation];
        Irp->PendingReturned = (location.Control & SL_PENDING_RETURNED) != 0;
        const PIO_COMPLETION_ROUTINE routine = location.CompletionRoutine;
        const PVOID context = location.Context;
        const UCHAR control = location.Control;
        location.CompletionRoutine = nullptr;
        location.Control = 0;
        --Irp->CurrentLocation;
        PDEVICE_OBJECT caller =
            Irp->CurrentLocation >= 0 ? Irp->Stack[Irp->CurrentLocation].DeviceObject : nullptr;
        if (routine != nullptr && Invokes(control, Irp->IoStatus.Status)) {
            if (routine(caller, Irp, context) == STATUS_MORE_PROCESSING_REQUIRED) {
                return;
            }
        } else if (Irp->PendingReturned && Irp->CurrentLocation >= 0) {
            IoMarkIrpPending(Irp);
        }
    }
    FinishRequest(Irp);
}

PIO_STACK_LOCATION IoGetCurrentIrpStackLocation(PIRP Irp)
{
    return &Irp->Stack[Irp->CurrentLocation];
}

PIO_STACK_LOCATION IoGetNextIrpStackLocation(PIRP Irp)
{
    return &Irp->Stack[Irp->CurrentLocation + 1];
}

// The lower driver takes over this location, with the completion routine
// this driver's caller set in it.
VOID IoSkipCurrentIrpStackLocation(PIRP Irp)
{
    --Irp->CurrentLocation;
}

VOID IoCopyCurrentIrpStackLocationToNext(PIRP Irp)
{
    IO_STACK_LOCATION& next = *IoGetNextIrpStackLocation(Irp);
    next = *IoGetCurrentIrpStackLocation(Irp);
    next.CompletionRoutine = nullptr;
    next.Context = nullptr;
    next.Control = 0;
}

VOID IoSetCompletionRoutine(PIRP Irp, PIO_COMPLETION_ROUTINE CompletionRoutine, PVOID Context,
                            BOOLEAN InvokeOnSuccess, BOOLEAN InvokeOnError, BOOLEAN InvokeOnCancel)
{
    IO_STACK_LOCATION& next = *IoGetNextIrpStackLocation(Irp);
    next.CompletionRoutine = CompletionRoutine;
    next.Context = Context;
    next.Control = static_cast<UCHAR>((InvokeOnSuccess ? SL_INVOKE_ON_SUCCESS : 0) |
                                      (InvokeOnError ? SL_INVOKE_ON_ERROR : 0) |
                                      (InvokeOnCancel ? SL_INVOKE_ON_CANCEL : 0));
}

VOID IoMarkIrpPending(PIRP Irp)
{
    IoGetCurrentIrpStackLocation(Irp)->Control |= SL_PENDING_RETURNED;
}

PDMA_ADAPTER IoGetDmaAdapter(PDEVICE_OBJECT PhysicalDeviceObject, PDEVICE_DESCRIPTION DeviceDescription,
                             PULONG NumberOfMapRegisters)
{
    if (PhysicalDeviceObject->Record->bus == nullptr) {
        return nullptr;
    }
    return PhysicalDeviceObject->Record->bus->GetDmaAdapter(DeviceDescription, NumberOfMapRegisters);
}
