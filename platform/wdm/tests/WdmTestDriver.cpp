#include "WdmTestDriver.h"

#include "WdmKernel.h"

namespace wdmtest {

namespace {

constexpr GUID TestInterface = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};

struct TestExtension
{
    PDEVICE_OBJECT lower;
    UNICODE_STRING name;
};

NTSTATUS PassDown(PDEVICE_OBJECT device, PIRP irp)
{
    IoSkipCurrentIrpStackLocation(irp);
    return IoCallDriver(static_cast<TestExtension*>(device->DeviceExtension)->lower, irp);
}

NTSTATUS OnComplete(PDEVICE_OBJECT device, PIRP, PVOID context)
{
    ++static_cast<Seen*>(context)->completions;
    Record().device = device;
    return STATUS_SUCCESS;
}

NTSTATUS Pnp(PDEVICE_OBJECT device, PIRP irp)
{
    auto* ext = static_cast<TestExtension*>(device->DeviceExtension);
    if (IoGetCurrentIrpStackLocation(irp)->MinorFunction == IRP_MN_REMOVE_DEVICE) {
        IoSetDeviceInterfaceState(&ext->name, FALSE);
        RtlFreeUnicodeString(&ext->name);
        const NTSTATUS status = PassDown(device, irp);
        IoDetachDevice(ext->lower);
        IoDeleteDevice(device);
        return status;
    }
    IoCopyCurrentIrpStackLocationToNext(irp);
    IoSetCompletionRoutine(irp, OnComplete, &Record(), TRUE, TRUE, TRUE);
    return IoCallDriver(ext->lower, irp);
}

NTSTATUS CreateClose(PDEVICE_OBJECT, PIRP irp)
{
    if (IoGetCurrentIrpStackLocation(irp)->MajorFunction == IRP_MJ_CREATE) {
        ++Record().creates;
    }
    irp->IoStatus.Status = STATUS_SUCCESS;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return STATUS_SUCCESS;
}

// Echoes the input reversed, as many bytes as the output takes.
NTSTATUS Control(PDEVICE_OBJECT, PIRP irp)
{
    ++Record().controls;
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    const ULONG in = stack->Parameters.DeviceIoControl.InputBufferLength;
    const ULONG out = stack->Parameters.DeviceIoControl.OutputBufferLength;
    auto* bytes = static_cast<PUCHAR>(irp->AssociatedIrp.SystemBuffer);
    ULONG count = in < out ? in : out;
    if ((stack->Parameters.DeviceIoControl.IoControlCode & 3) == METHOD_OUT_DIRECT) {
        auto* target = static_cast<PUCHAR>(MmGetSystemAddressForMdlSafe(irp->MdlAddress, NormalPagePriority));
        for (ULONG i = 0; i < count; ++i) {
            target[i] = bytes[in - 1 - i];
        }
    } else {
        for (ULONG i = 0; i < count / 2; ++i) {
            const UCHAR swap = bytes[i];
            bytes[i] = bytes[count - 1 - i];
            bytes[count - 1 - i] = swap;
        }
    }
    irp->IoStatus.Status = STATUS_SUCCESS;
    irp->IoStatus.Information = count;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return STATUS_SUCCESS;
}

NTSTATUS AddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT physical)
{
    PDEVICE_OBJECT device = nullptr;
    IoCreateDevice(driver, sizeof(TestExtension), nullptr, 0x22, 0, FALSE, &device);
    auto* ext = static_cast<TestExtension*>(device->DeviceExtension);
    IoRegisterDeviceInterface(physical, &TestInterface, nullptr, &ext->name);
    IoSetDeviceInterfaceState(&ext->name, TRUE);
    ext->lower = IoAttachDeviceToDeviceStack(device, physical);
    device->Flags &= ~DO_DEVICE_INITIALIZING;
    return STATUS_SUCCESS;
}

} // namespace

Seen& Record()
{
    static Seen seen;
    return seen;
}

NTSTATUS TestDriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING)
{
    driver->DriverExtension->AddDevice = AddDevice;
    driver->MajorFunction[IRP_MJ_PNP] = Pnp;
    driver->MajorFunction[IRP_MJ_POWER] = PassDown;
    driver->MajorFunction[IRP_MJ_CREATE] = CreateClose;
    driver->MajorFunction[IRP_MJ_CLOSE] = CreateClose;
    driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = Control;
    return STATUS_SUCCESS;
}

} // namespace wdmtest
