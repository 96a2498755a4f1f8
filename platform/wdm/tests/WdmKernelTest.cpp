#include "BusMemory.h"
#include "FailingAllocations.h"
#include "DeviceRecord.h"
#include "DmaAdapter.h"
#include "FileRecord.h"
#include "InterruptController.h"
#include "IoManager.h"
#include "KernelClock.h"
#include "KernelProbe.h"
#include "PciBusDevice.h"
#include "PciModule.h"
#include "PnpManager.h"
#include "ProcessorPlacement.h"
#include "WdmKernel.h"
#include "WdmTestDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

pcimodel::PciModule::Setup TestModule()
{
    pcimodel::PciModule::Setup setup;
    setup.vendorId = 0x4D56;
    setup.deviceId = 0x9054;
    setup.directWindowSize = 0x1000;
    return setup;
}

constexpr GUID WdmTestInterface = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};

struct IrqlSeen
{
    KIRQL isr = 0;
    KIRQL dpc = 0;
    int claimed = 0;
    KEVENT done;
};

PDMA_ADAPTER ScatterGatherAdapter(wdm::PciBusDevice& bus, ULONG& mapRegisters)
{
    DEVICE_DESCRIPTION description{};
    description.Master = TRUE;
    description.ScatterGather = TRUE;
    description.MaximumLength = 0xFF000;
    return IoGetDmaAdapter(bus.PhysicalDevice(), &description, &mapRegisters);
}

// Keeps a thread that waits in the dispatcher from running until the test
// lets it go: a signal parks it in a handler, which tells the test it is
// there and returns only when the test writes its release. Its wait is left
// as it was, its lock given up, so the thread cannot see what the test does
// meanwhile.
class ParkedThread
{
public:
    ParkedThread()
    {
        if (pipe(s_parked) != 0 || pipe(s_released) != 0) {
            std::abort();
        }
        struct sigaction park
        {
        };
        park.sa_handler = &Park;
        sigemptyset(&park.sa_mask);
        sigaction(SIGUSR1, &park, &m_previous);
    }
    ~ParkedThread()
    {
        sigaction(SIGUSR1, &m_previous, nullptr);
        for (int descriptor : {s_parked[0], s_parked[1], s_released[0], s_released[1]}) {
            close(descriptor);
        }
    }
    ParkedThread(const ParkedThread&) = delete;
    ParkedThread& operator=(const ParkedThread&) = delete;

    static void Hold(std::thread& thread)
    {
        pthread_kill(thread.native_handle(), SIGUSR1);
        char mark = 0;
        while (read(s_parked[0], &mark, 1) != 1) {
        }
    }
    static void Release()
    {
        const char mark = 1;
        while (write(s_released[1], &mark, 1) != 1) {
        }
    }

private:
    static void Park(int)
    {
        const int error = errno;
        char mark = 1;
        while (write(s_parked[1], &mark, 1) != 1) {
        }
        while (read(s_released[0], &mark, 1) != 1) {
        }
        errno = error;
    }

    static inline int s_parked[2] = {-1, -1};
    static inline int s_released[2] = {-1, -1};
    struct sigaction m_previous
    {
    };
};

// A thread that waits for the event with a time-out of 10 ms.
std::thread WaitTenMilliseconds(KEVENT& event, NTSTATUS& waited)
{
    return std::thread([&event, &waited] {
        LARGE_INTEGER tenMs;
        tenMs.QuadPart = -100000;
        waited = KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, &tenMs);
    });
}

} // namespace

TEST(WdmStack, RequestsClimbBackThroughTheCompletionRoutines)
{
    pcimodel::PciModule module(TestModule());
    wdm::PciBusDevice bus(module, {});
    {
        wdm::PnpManager pnp(&wdmtest::TestDriverEntry);
        ASSERT_EQ(pnp.AddDevice(bus), STATUS_SUCCESS);
        PDEVICE_OBJECT fdo = bus.PhysicalDevice()->AttachedDevice;
        ASSERT_NE(fdo, nullptr);
        EXPECT_EQ(fdo->StackSize, 2);
        const int completions = wdmtest::Record().completions;
        EXPECT_EQ(pnp.Start(bus), STATUS_SUCCESS);
        EXPECT_EQ(wdmtest::Record().completions, completions + 1);
        EXPECT_EQ(wdmtest::Record().device, fdo);
        EXPECT_EQ(pnp.Send(bus, 0x07), STATUS_NOT_SUPPORTED) << "the bus leaves what it does not know";
    }
    EXPECT_EQ(bus.PhysicalDevice()->AttachedDevice, nullptr) << "the manager removed the device";
}

TEST(WdmStack, BufferedAndDirectRequestsReachTheCallersBuffers)
{
    pcimodel::PciModule module(TestModule());
    wdm::PciBusDevice bus(module, {});
    wdm::PnpManager pnp(&wdmtest::TestDriverEntry);
    ASSERT_EQ(pnp.AddDevice(bus), STATUS_SUCCESS);
    const auto names = wdm::IoManager::DeviceInterfaces(WdmTestInterface);
    ASSERT_EQ(names.size(), 1u);
    PFILE_OBJECT file = nullptr;
    ASSERT_EQ(wdm::IoManager::Open(names[0], wdm::CallerToken::User(), &file), STATUS_SUCCESS)
        << "a device without a descriptor admits everyone";
    const uint8_t input[] = {1, 2, 3, 4};
    uint8_t output[3] = {};
    ULONG returned = 0;
    ASSERT_EQ(
        wdm::IoManager::DeviceIoControl(file, 0x80000000 | METHOD_BUFFERED, input, 4, output, 3, &returned),
        STATUS_SUCCESS);
    EXPECT_EQ(returned, 3u);
    EXPECT_EQ(output[0], 3);
    EXPECT_EQ(output[2], 1);
    uint8_t direct[8] = {};
    ASSERT_EQ(wdm::IoManager::DeviceIoControl(file, 0x80000000 | METHOD_OUT_DIRECT, input, 4, direct + 1, 4,
                                              &returned),
              STATUS_SUCCESS);
    EXPECT_EQ(returned, 4u);
    EXPECT_EQ(direct[1], 4);
    EXPECT_EQ(direct[4], 1);
    EXPECT_EQ(direct[5], 0);
    // A handle closed already, or a file object the manager never opened, is
    // refused as invalid: neither reaches the driver or drops a reference,
    // and a handle still open keeps working.
    PFILE_OBJECT open = nullptr;
    ASSERT_EQ(wdm::IoManager::Open(names[0], wdm::CallerToken::User(), &open), STATUS_SUCCESS);
    EXPECT_EQ(wdm::IoManager::Close(file), STATUS_SUCCESS);
    PDEVICE_OBJECT fdo = bus.PhysicalDevice()->AttachedDevice;
    const int references = fdo->Record->references;
    wdm::FileRecord record;
    FILE_OBJECT neverOpened{fdo, &record};
    for (PFILE_OBJECT stale : {file, &neverOpened}) {
        EXPECT_EQ(wdm::IoManager::DeviceIoControl(stale, 0x80000000 | METHOD_BUFFERED, input, 4, output, 3,
                                                  &returned),
                  STATUS_INVALID_HANDLE);
        EXPECT_EQ(wdm::IoManager::Close(stale), STATUS_INVALID_HANDLE);
    }
    EXPECT_EQ(fdo->Record->references, references);
    EXPECT_EQ(
        wdm::IoManager::DeviceIoControl(open, 0x80000000 | METHOD_BUFFERED, input, 4, output, 3, &returned),
        STATUS_SUCCESS);
    EXPECT_EQ(wdm::IoManager::Close(open), STATUS_SUCCESS);
    EXPECT_EQ(wdm::IoManager::Close(open), STATUS_INVALID_HANDLE);
}

// A caller that gives a length without its buffer is refused as the system
// refuses a buffer it cannot reach, before the request is built: the
// driver never sees it and the handle keeps working.
TEST(WdmStack, ARequestNamingALengthWithoutItsBufferIsRefusedBeforeTheDriver)
{
    pcimodel::PciModule module(TestModule());
    wdm::PciBusDevice bus(module, {});
    wdm::PnpManager pnp(&wdmtest::TestDriverEntry);
    ASSERT_EQ(pnp.AddDevice(bus), STATUS_SUCCESS);
    PFILE_OBJECT file = nullptr;
    ASSERT_EQ(wdm::IoManager::Open(wdm::IoManager::DeviceInterfaces(WdmTestInterface).at(0),
                                   wdm::CallerToken::User(), &file),
              STATUS_SUCCESS);
    const uint8_t input[] = {1, 2, 3, 4};
    uint8_t output[4] = {};
    struct Case
    {
        ULONG method;
        const void* input;
        void* output;
    };
    const Case cases[] = {{METHOD_BUFFERED, nullptr, output},
                          {METHOD_BUFFERED, input, nullptr},
                          {METHOD_OUT_DIRECT, nullptr, output},
                          {METHOD_OUT_DIRECT, input, nullptr}};
    const int controls = wdmtest::Record().controls;
    for (const Case& c : cases) {
        ULONG returned = 7;
        EXPECT_EQ(
            wdm::IoManager::DeviceIoControl(file, 0x80000000 | c.method, c.input, 4, c.output, 4, &returned),
            STATUS_ACCESS_VIOLATION)
            << "method " << c.method << (c.input == nullptr ? ", no input" : ", no output");
        EXPECT_EQ(returned, 0u);
    }
    EXPECT_EQ(wdmtest::Record().controls, controls);
    ULONG returned = 0;
    EXPECT_EQ(
        wdm::IoManager::DeviceIoControl(file, 0x80000000 | METHOD_BUFFERED, input, 4, output, 4, &returned),
        STATUS_SUCCESS);
    EXPECT_EQ(wdm::IoManager::Close(file), STATUS_SUCCESS);
}

// An open or a request that runs out of memory, whichever allocation
// fails, takes back what it took: once the handles are closed the device
// holds no reference of theirs, or it would never be freed, and the
// driver got the close of every file it opened.
TEST(WdmStack, AnOpenOrARequestThatRunsOutOfMemoryLeavesNoReferenceHeld)
{
    pcimodel::PciModule module(TestModule());
    wdm::PciBusDevice bus(module, {});
    wdm::PnpManager pnp(&wdmtest::TestDriverEntry);
    ASSERT_EQ(pnp.AddDevice(bus), STATUS_SUCCESS);
    const std::u16string name = wdm::IoManager::DeviceInterfaces(WdmTestInterface).at(0);
    PDEVICE_OBJECT fdo = bus.PhysicalDevice()->AttachedDevice;
    const int references = fdo->Record->references;
    struct Case
    {
        const char* what;
        bool opens;
        ULONG method;
    };
    const Case cases[] = {{"open", true, 0},
                          {"buffered request", false, METHOD_BUFFERED},
                          {"direct request", false, METHOD_OUT_DIRECT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint8_t input[] = {1, 2, 3, 4};
        uint8_t output[4] = {};
        PFILE_OBJECT file = nullptr;
        if (!c.opens) {
            ASSERT_EQ(wdm::IoManager::Open(name, wdm::CallerToken::User(), &file), STATUS_SUCCESS);
        }
        const long failures = failing_allocations::EachAllocationFailing(
            [&] {
                if (c.opens) {
                    ASSERT_EQ(wdm::IoManager::Open(name, wdm::CallerToken::User(), &file), STATUS_SUCCESS);
                    EXPECT_EQ(wdm::IoManager::Close(file), STATUS_SUCCESS);
                } else {
                    ULONG returned = 0;
                    wdm::IoManager::DeviceIoControl(file, 0x80000000 | c.method, input, 4, output, 4,
                                                    &returned);
                }
            },
            [&](long number) {
                if (c.opens) {
                    EXPECT_EQ(fdo->Record->references, references) << number;
                }
            });
        EXPECT_GT(failures, 0);
        if (!c.opens) {
            EXPECT_EQ(wdm::IoManager::Close(file), STATUS_SUCCESS);
        }
        EXPECT_EQ(fdo->Record->references, references);
    }
}

// Clients open and close handles on any thread, each open taking a
// reference to the top of the stack and each close dropping it: the counts
// of many threads at once must balance, or a device object is freed under a
// handle or never.
TEST(WdmStack, ReferencesTakenAndDroppedOnManyThreadsAtOnceBalance)
{
    pcimodel::PciModule module(TestModule());
    wdm::PciBusDevice bus(module, {});
    wdm::PnpManager pnp(&wdmtest::TestDriverEntry);
    ASSERT_EQ(pnp.AddDevice(bus), STATUS_SUCCESS);
    PDEVICE_OBJECT fdo = bus.PhysicalDevice()->AttachedDevice;
    ASSERT_NE(fdo, nullptr);
    const int before = fdo->Record->references;
    std::atomic<bool> go{false};
    std::vector<std::thread> clients;
    for (int t = 0; t < 8; ++t) {
        clients.emplace_back([&] {
            while (!go) {
                std::this_thread::yield();
            }
            for (int i = 0; i < 20000; ++i) {
                PDEVICE_OBJECT top = IoGetAttachedDeviceReference(bus.PhysicalDevice());
                ObDereferenceObject(top);
            }
        });
    }
    go = true;
    for (std::thread& client : clients) {
        client.join();
    }
    EXPECT_EQ(fdo->Record->references, before);
}

TEST(WdmSync, EventsWaitWithTimeOutsAndSynchronisationEventsResetThemselves)
{
    KEVENT sync;
    KEVENT notification;
    KeInitializeEvent(&sync, SynchronizationEvent, FALSE);
    KeInitializeEvent(&notification, NotificationEvent, TRUE);
    LARGE_INTEGER now{};
    EXPECT_EQ(KeWaitForSingleObject(&sync, Executive, KernelMode, FALSE, &now), STATUS_TIMEOUT);
    EXPECT_EQ(KeWaitForSingleObject(&notification, Executive, KernelMode, FALSE, &now), STATUS_SUCCESS);
    EXPECT_EQ(KeReadStateEvent(&notification), 1);
    KeSetEvent(&sync, IO_NO_INCREMENT, FALSE);
    EXPECT_EQ(KeWaitForSingleObject(&sync, Executive, KernelMode, FALSE, &now), STATUS_SUCCESS);
    EXPECT_EQ(KeReadStateEvent(&sync), 0);
    std::thread setter([&sync] { KeSetEvent(&sync, IO_NO_INCREMENT, FALSE); });
    EXPECT_EQ(KeWaitForSingleObject(&sync, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);
    setter.join();
}

// A set satisfies the waits blocked on the event at that moment, a
// synchronisation event's first one, whatever comes after it: a reset that
// follows before the waiting thread has run (another thread's wait for the
// same interrupt starting over) does not take the set back from it.
TEST(WdmSync, ASetEndsTheWaitUnderwayEvenWhenAResetFollowsBeforeTheWaiterRuns)
{
    for (const EVENT_TYPE type : {NotificationEvent, SynchronizationEvent}) {
        SCOPED_TRACE(type == NotificationEvent ? "notification event" : "synchronisation event");
        const ParkedThread parking;
        wdm::KernelClock clock;
        KEVENT event;
        KeInitializeEvent(&event, type, FALSE);
        NTSTATUS waited = STATUS_PENDING;
        std::thread waiter = WaitTenMilliseconds(event, waited);
        clock.WaitForTimedWaiters(1);
        ParkedThread::Hold(waiter);
        KeSetEvent(&event, IO_NO_INCREMENT, FALSE);
        KeResetEvent(&event);
        ParkedThread::Release();
        clock.Advance(std::chrono::milliseconds(20));
        waiter.join();
        EXPECT_EQ(waited, STATUS_SUCCESS);
        EXPECT_EQ(KeReadStateEvent(&event), 0);
    }
}

// A holder of a spin lock is an ordinary thread here, which a thread at a
// real-time priority on its processor preempts: the spinner must let it run
// to its release, not spin until the kernel throttles it (or for ever, where
// the kernel does not). The spinner's own processor time tells whether it
// spun.
TEST(WdmSync, ASpinLockWaitAtRealTimePriorityLetsTheHolderOnItsProcessorRelease)
{
    cpu_set_t allowed;
    std::vector<int> cpus;
    ASSERT_TRUE(ProcessorPlacement::TwoAllowed(allowed, cpus));
    if (cpus.size() < 2) {
        GTEST_SKIP() << "needs two processors: one for the holder and the spinner, one for the test";
    }
    ASSERT_TRUE(ProcessorPlacement::OnProcessor(cpus[1]));
    KSPIN_LOCK lock;
    KeInitializeSpinLock(&lock);
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        ASSERT_TRUE(ProcessorPlacement::OnProcessor(cpus[0]));
        KIRQL oldIrql;
        KeAcquireSpinLock(&lock, &oldIrql);
        held = true;
        while (!release.load()) {
            std::this_thread::yield();
        }
        KeReleaseSpinLock(&lock, oldIrql);
    });
    while (!held.load()) {
        std::this_thread::yield();
    }
    std::atomic<int> spinning{-1};
    std::atomic<bool> acquired{false};
    double spent = 0;
    std::thread spinner([&] {
        spinning =
            ProcessorPlacement::OnProcessor(cpus[0]) && ProcessorPlacement::RealTime(pthread_self(), true)
                ? 1
                : 0;
        if (spinning == 0) {
            return;
        }
        const double start = ProcessorPlacement::CpuSeconds();
        KIRQL oldIrql;
        KeAcquireSpinLock(&lock, &oldIrql);
        spent = ProcessorPlacement::CpuSeconds() - start;
        KeReleaseSpinLock(&lock, oldIrql);
        acquired = true;
    });
    while (spinning.load() < 0) {
        std::this_thread::yield();
    }
    release = true;
    if (spinning == 1) {
        // Only so that a spinner cannot hold the test for ever: taken back
        // from real time, it lets the holder release and comes back.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!acquired.load() && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ProcessorPlacement::RealTime(spinner.native_handle(), false);
    }
    spinner.join();
    holder.join();
    sched_setaffinity(0, sizeof allowed, &allowed);
    if (spinning == 0) {
        GTEST_SKIP() << "this process may not run a thread at a real-time priority";
    }
    EXPECT_LT(spent, 0.1) << "the spinner spun " << spent << " s of processor time waiting for the holder";
}

TEST(WdmSync, TimedWaitsEndWhenTheKernelClockPassesTheirTimeOut)
{
    wdm::KernelClock clock;
    KEVENT event;
    KeInitializeEvent(&event, SynchronizationEvent, FALSE);
    const uint64_t timeOuts = wdm::KernelProbe::WaitTimeOuts();
    NTSTATUS waited = STATUS_PENDING;
    std::thread waiter = WaitTenMilliseconds(event, waited);
    clock.WaitForTimedWaiters(1);
    clock.Advance(std::chrono::microseconds(9999));
    EXPECT_EQ(clock.TimedWaiters(), 1u) << "the wait ended before its time-out";
    KeStallExecutionProcessor(1);
    waiter.join();
    EXPECT_EQ(waited, STATUS_TIMEOUT) << "a busy wait passes the time on";
    EXPECT_EQ(wdm::KernelProbe::WaitTimeOuts(), timeOuts + 1);
}

TEST(WdmBus, WindowsMapOnlyInsideTheirRangesAndReachTheModule)
{
    pcimodel::PciModule module(TestModule());
    wdm::PciBusDevice bus(module, {});
    PHYSICAL_ADDRESS direct{};
    direct.QuadPart = static_cast<LONGLONG>(bus.DirectPhysical());
    auto* base = static_cast<PUCHAR>(MmMapIoSpace(direct, 0x1000, MmNonCached));
    ASSERT_NE(base, nullptr);
    WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(base + 0x40), 0x1234);
    uint32_t value = 0;
    module.ReadDirect(0x40, value);
    EXPECT_EQ(value, 0x1234u);
    module.WriteDirect(0xFFC, 0x55);
    EXPECT_EQ(READ_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(base + 0xFFC)), 0x55u);
    MmUnmapIoSpace(base, 0x1000);
    EXPECT_EQ(MmMapIoSpace(direct, 0x1001, MmNonCached), nullptr);
    direct.QuadPart += 0x800;
    EXPECT_EQ(MmMapIoSpace(direct, 0x801, MmNonCached), nullptr);
}

// A bus device whose making runs out of memory, whichever allocation fails,
// leaves neither a device object on the bus driver nor a window decoded: no
// destructor runs for it, and both went on reaching a device that was gone.
TEST(WdmBus, ABusDeviceMadeInPartOutOfMemoryLeavesNoDeviceNorWindowBehind)
{
    pcimodel::PciModule kept(TestModule());
    const wdm::PciBusDevice reference(kept, {});
    pcimodel::PciModule module(TestModule());
    wdm::PciBusDevice::Setup setup;
    setup.deviceNumber = 1;
    PHYSICAL_ADDRESS control{};
    PHYSICAL_ADDRESS direct{};
    {
        const wdm::PciBusDevice bus(module, setup);
        control.QuadPart = static_cast<LONGLONG>(bus.ControlPhysical());
        direct.QuadPart = static_cast<LONGLONG>(bus.DirectPhysical());
    }
    for (long number = 1;; ++number) {
        std::unique_ptr<wdm::PciBusDevice> made;
        {
            const failing_allocations::FailingAllocations failing(number);
            try {
                made = std::make_unique<wdm::PciBusDevice>(module, setup);
            } catch (const std::bad_alloc&) {
            }
        }
        if (made) {
            break;
        }
        SCOPED_TRACE(testing::Message() << "allocation " << number);
        EXPECT_EQ(reference.PhysicalDevice()->DriverObject->DeviceObject, reference.PhysicalDevice());
        for (const PHYSICAL_ADDRESS& window : {control, direct}) {
            void* const mapped = MmMapIoSpace(window, 4, MmNonCached);
            EXPECT_EQ(mapped, nullptr);
            if (mapped != nullptr) {
                MmUnmapIoSpace(mapped, 4);
            }
        }
    }
}

// A secured device whose making runs out of memory, whichever allocation
// fails, leaves no device object on the driver: the caller got none to
// delete.
TEST(WdmIo, ASecuredDeviceMadeInPartOutOfMemoryLeavesNoDeviceBehind)
{
    DRIVER_OBJECT driver{};
    UNICODE_STRING sddl;
    RtlInitUnicodeString(&sddl, u"D:P(A;;GA;;;SY)(A;;GA;;;BA)");
    const GUID interfaceClass{};
    for (long number = 1;; ++number) {
        PDEVICE_OBJECT device = nullptr;
        NTSTATUS status = STATUS_UNSUCCESSFUL;
        bool outOfMemory = false;
        {
            const failing_allocations::FailingAllocations failing(number);
            try {
                status = IoCreateDeviceSecure(&driver, 16, nullptr, 0x22, 0, FALSE, &sddl, &interfaceClass,
                                              &device);
            } catch (const std::bad_alloc&) {
                outOfMemory = true;
            }
        }
        if (!outOfMemory) {
            ASSERT_EQ(status, STATUS_SUCCESS);
            ASSERT_EQ(driver.DeviceObject, device);
            EXPECT_TRUE(device->Record->security.IsSet());
            IoDeleteDevice(device);
            break;
        }
        SCOPED_TRACE(testing::Message() << "allocation " << number);
        EXPECT_EQ(driver.DeviceObject, nullptr);
        if (driver.DeviceObject != nullptr) {
            IoDeleteDevice(driver.DeviceObject);
        }
    }
}

TEST(WdmBus, ConfigurationSpaceIsReachedByBytesThroughTheBusInterface)
{
    pcimodel::PciModule module(TestModule());
    wdm::PciBusDevice bus(module, {});
    wdm::PnpManager pnp(&wdmtest::TestDriverEntry);
    ASSERT_EQ(pnp.AddDevice(bus), STATUS_SUCCESS);
    BUS_INTERFACE_STANDARD standard{};
    KEVENT event;
    KeInitializeEvent(&event, NotificationEvent, FALSE);
    IO_STATUS_BLOCK status{};
    PIRP irp =
        IoBuildSynchronousFsdRequest(IRP_MJ_PNP, bus.PhysicalDevice(), nullptr, 0, nullptr, &event, &status);
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
    next->MinorFunction = IRP_MN_QUERY_INTERFACE;
    next->Parameters.QueryInterface.InterfaceType = &GUID_BUS_INTERFACE_STANDARD;
    next->Parameters.QueryInterface.Size = sizeof(BUS_INTERFACE_STANDARD);
    next->Parameters.QueryInterface.Version = 1;
    next->Parameters.QueryInterface.Interface = &standard;
    irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
    IoCallDriver(bus.PhysicalDevice(), irp);
    ASSERT_EQ(status.Status, STATUS_SUCCESS);
    EXPECT_EQ(sizeof(BUS_INTERFACE_STANDARD), 64u);
    EXPECT_EQ(bus.InterfaceReferences(), 1);
    uint8_t bytes[4] = {};
    EXPECT_EQ(standard.GetBusData(standard.Context, PCI_WHICHSPACE_CONFIG, bytes, 2, 4), 4u);
    EXPECT_EQ(bytes[0], 0x54);
    EXPECT_EQ(bytes[1], 0x90);
    // The command register, little-endian as all of the space.
    uint8_t command[2] = {};
    standard.GetBusData(standard.Context, PCI_WHICHSPACE_CONFIG, command, 4, 2);
    command[0] = 0x02;
    command[1] = 0x00;
    EXPECT_EQ(standard.SetBusData(standard.Context, PCI_WHICHSPACE_CONFIG, command, 4, 2), 2u);
    uint32_t word = 0;
    module.ReadConfig(4, word);
    EXPECT_EQ(word, 0x02900002u) << "the status half is kept";
    EXPECT_EQ(standard.GetBusData(standard.Context, PCI_WHICHSPACE_CONFIG, bytes, 0xFE, 4), 2u);
    standard.InterfaceDereference(standard.Context);
    EXPECT_EQ(bus.InterfaceReferences(), 0);
}

TEST(WdmDma, ScatterGatherListsGiveOnePageAnElementAndNeedDispatchLevel)
{
    pcimodel::PciModule module(TestModule());
    wdm::PciBusDevice::Setup setup;
    setup.mapRegisterLimit = 4;
    wdm::PciBusDevice bus(module, setup);
    ULONG mapRegisters = 0;
    PDMA_ADAPTER adapter = ScatterGatherAdapter(bus, mapRegisters);
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(mapRegisters, 4u);

    auto* memory = static_cast<uint8_t*>(std::aligned_alloc(PAGE_SIZE, 4 * PAGE_SIZE));
    struct Seen
    {
        ULONG elements = 0;
        ULONG lengths[4] = {};
        uint64_t first = 0;
        PSCATTER_GATHER_LIST list = nullptr;
    } seen;
    const auto record = [](PDEVICE_OBJECT, PIRP, PSCATTER_GATHER_LIST list, PVOID context) {
        auto* out = static_cast<Seen*>(context);
        out->elements = list->NumberOfElements;
        for (ULONG i = 0; i < list->NumberOfElements; ++i) {
            out->lengths[i] = list->Elements[i].Length;
        }
        out->first = static_cast<uint64_t>(list->Elements[0].Address.QuadPart);
        out->list = list;
    };
    KIRQL old;
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    bus.PhysicalDevice()->CurrentIrp = nullptr;
    ASSERT_EQ(adapter->DmaOperations->GetScatterGatherList(adapter, bus.PhysicalDevice(), nullptr,
                                                           memory + 100, 2 * PAGE_SIZE, record, &seen, FALSE),
              STATUS_SUCCESS);
    EXPECT_EQ(seen.elements, 3u);
    EXPECT_EQ(seen.lengths[0], PAGE_SIZE - 100);
    EXPECT_EQ(seen.lengths[2], 100u);
    EXPECT_EQ(seen.first % PAGE_SIZE, 100u);
    const uint8_t pattern[2] = {0xAB, 0xCD};
    EXPECT_TRUE(wdm::BusMemory::Instance().Write(seen.first, pattern, 2));
    EXPECT_EQ(memory[100], 0xAB);
    EXPECT_FALSE(wdm::BusMemory::Instance().Write(seen.first - 1, pattern, 2)) << "before the buffer";
    EXPECT_EQ(adapter->DmaOperations->GetScatterGatherList(adapter, bus.PhysicalDevice(), nullptr,
                                                           memory + 100, 4 * PAGE_SIZE, record, &seen, FALSE),
              STATUS_INSUFFICIENT_RESOURCES)
        << "five pages, four map registers";
    adapter->DmaOperations->PutScatterGatherList(adapter, seen.list, FALSE);
    EXPECT_FALSE(wdm::BusMemory::Instance().Write(seen.first, pattern, 2)) << "given back";
    KeLowerIrql(old);
    std::free(memory);
    adapter->DmaOperations->PutDmaAdapter(adapter);
}

TEST(WdmDma, ADeferringAdapterCallsBackOnlyWhenTheTestRunsItsCallbacks)
{
    pcimodel::PciModule module(TestModule());
    wdm::PciBusDevice::Setup setup;
    setup.deferScatterGather = true;
    wdm::PciBusDevice bus(module, setup);
    ULONG mapRegisters = 0;
    PDMA_ADAPTER adapter = ScatterGatherAdapter(bus, mapRegisters);
    ASSERT_NE(adapter, nullptr);
    struct Seen
    {
        PSCATTER_GATHER_LIST list = nullptr;
        KIRQL irql = PASSIVE_LEVEL;
    } seen;
    const auto record = [](PDEVICE_OBJECT, PIRP, PSCATTER_GATHER_LIST list, PVOID context) {
        static_cast<Seen*>(context)->list = list;
        static_cast<Seen*>(context)->irql = KeGetCurrentIrql();
    };
    uint8_t buffer[64] = {};
    KIRQL old;
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    bus.PhysicalDevice()->CurrentIrp = nullptr;
    EXPECT_EQ(adapter->DmaOperations->GetScatterGatherList(adapter, bus.PhysicalDevice(), nullptr, buffer,
                                                           sizeof(buffer), record, &seen, FALSE),
              STATUS_SUCCESS);
    KeLowerIrql(old);
    EXPECT_EQ(seen.list, nullptr);
    EXPECT_EQ(bus.DeferredScatterGather().Pending(), 1u);
    bus.DeferredScatterGather().RunAll();
    ASSERT_NE(seen.list, nullptr);
    EXPECT_EQ(seen.irql, DISPATCH_LEVEL);
    EXPECT_EQ(bus.DeferredScatterGather().Pending(), 0u);
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    adapter->DmaOperations->PutScatterGatherList(adapter, seen.list, FALSE);
    KeLowerIrql(old);
    adapter->DmaOperations->PutDmaAdapter(adapter);
}

// An adapter without 64-bit addresses hands out bus addresses below 4 GB
// however many lists a long run has taken and given back: the bus space of
// lists given back is used again, and a list still held keeps its own.
TEST(WdmDma, ListsOfA32BitAdapterStayBelow4GigabytesThroughALongRun)
{
    constexpr uint64_t FourGigabytes = 0x100000000ull;
    constexpr ULONG Pages = 255;
    pcimodel::PciModule module(TestModule());
    wdm::PciBusDevice bus(module, {});
    ULONG mapRegisters = 0;
    PDMA_ADAPTER adapter = ScatterGatherAdapter(bus, mapRegisters);
    ASSERT_NE(adapter, nullptr);
    ASSERT_GE(mapRegisters, Pages);
    auto* memory = static_cast<uint8_t*>(std::aligned_alloc(PAGE_SIZE, Pages * PAGE_SIZE));
    auto* held = static_cast<uint8_t*>(std::aligned_alloc(PAGE_SIZE, PAGE_SIZE));
    const auto keep = [](PDEVICE_OBJECT, PIRP, PSCATTER_GATHER_LIST list, PVOID context) {
        *static_cast<PSCATTER_GATHER_LIST*>(context) = list;
    };
    KIRQL old;
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    bus.PhysicalDevice()->CurrentIrp = nullptr;
    PSCATTER_GATHER_LIST heldList = nullptr;
    ASSERT_EQ(adapter->DmaOperations->GetScatterGatherList(adapter, bus.PhysicalDevice(), nullptr, held,
                                                           PAGE_SIZE, keep, &heldList, FALSE),
              STATUS_SUCCESS);
    const auto heldAddress = static_cast<uint64_t>(heldList->Elements[0].Address.QuadPart);
    // More lists than the space below 4 GB holds, each page with its gap.
    const uint64_t lists = FourGigabytes / (2 * PAGE_SIZE) / Pages + 2;
    uint64_t outside = 0;
    for (uint64_t n = 0; n < lists; ++n) {
        PSCATTER_GATHER_LIST list = nullptr;
        ASSERT_EQ(adapter->DmaOperations->GetScatterGatherList(adapter, bus.PhysicalDevice(), nullptr, memory,
                                                               Pages * PAGE_SIZE, keep, &list, FALSE),
                  STATUS_SUCCESS);
        for (ULONG i = 0; i < list->NumberOfElements; ++i) {
            const auto address = static_cast<uint64_t>(list->Elements[i].Address.QuadPart);
            outside += address + list->Elements[i].Length > FourGigabytes ? 1 : 0;
            outside += address == heldAddress ? 1 : 0;
        }
        const uint8_t mark = static_cast<uint8_t>(n);
        const auto last = static_cast<uint64_t>(list->Elements[Pages - 1].Address.QuadPart);
        EXPECT_TRUE(wdm::BusMemory::Instance().Write(last, &mark, 1));
        EXPECT_EQ(memory[(Pages - 1) * PAGE_SIZE], mark);
        adapter->DmaOperations->PutScatterGatherList(adapter, list, FALSE);
        if (outside != 0) {
            break;
        }
    }
    EXPECT_EQ(outside, 0u) << "an element at or above 4 GB, or on the bus space of a list still held";
    const uint8_t mark = 0x5A;
    EXPECT_TRUE(wdm::BusMemory::Instance().Write(heldAddress, &mark, 1));
    EXPECT_EQ(held[0], mark);
    adapter->DmaOperations->PutScatterGatherList(adapter, heldList, FALSE);
    KeLowerIrql(old);
    std::free(held);
    std::free(memory);
    adapter->DmaOperations->PutDmaAdapter(adapter);
}

TEST(WdmInterrupts, AClaimedInterruptRunsItsDeferredProcedureAtDispatchLevel)
{
    static IrqlSeen seen;
    KeInitializeEvent(&seen.done, NotificationEvent, FALSE);
    DEVICE_OBJECT device{};
    IoInitializeDpcRequest(&device, [](PKDPC, PDEVICE_OBJECT, PIRP, PVOID) {
        seen.dpc = KeGetCurrentIrql();
        KeSetEvent(&seen.done, IO_NO_INCREMENT, FALSE);
    });
    PKINTERRUPT declining = nullptr;
    PKINTERRUPT claiming = nullptr;
    ASSERT_EQ(IoConnectInterrupt(
                  &declining, [](PKINTERRUPT, PVOID) -> BOOLEAN { return FALSE; }, nullptr, nullptr, 0x70, 7,
                  7, LevelSensitive, TRUE, 1, FALSE),
              STATUS_SUCCESS);
    ASSERT_EQ(IoConnectInterrupt(
                  &claiming,
                  [](PKINTERRUPT, PVOID context) -> BOOLEAN {
                      seen.isr = KeGetCurrentIrql();
                      ++seen.claimed;
                      IoRequestDpc(static_cast<PDEVICE_OBJECT>(context), nullptr, nullptr);
                      return TRUE;
                  },
                  &device, nullptr, 0x70, 9, 9, LevelSensitive, TRUE, 1, FALSE),
              STATUS_SUCCESS);
    auto& controller = wdm::InterruptController::Instance();
    const uint64_t claimed = controller.Claimed(0x70);
    controller.Raise(0x70);
    KeWaitForSingleObject(&seen.done, Executive, KernelMode, FALSE, nullptr);
    controller.WaitIdle();
    EXPECT_EQ(seen.isr, 9);
    EXPECT_EQ(seen.dpc, DISPATCH_LEVEL);
    EXPECT_EQ(controller.Claimed(0x70), claimed + 1);
    IoDisconnectInterrupt(claiming);
    IoDisconnectInterrupt(declining);
    const uint64_t declined = controller.Declined(0x70);
    controller.Raise(0x70);
    EXPECT_EQ(controller.Declined(0x70), declined + 1) << "nothing connected";
}

// The controller's thread serves an interrupt without allocating, as a
// processor taking one cannot wait for memory: with memory out there from
// the first service routine on, until the second one, both interrupts are
// served and counted instead of the exception ending the process.
TEST(WdmInterrupts, InterruptsServedWhileMemoryIsOutAreCounted)
{
    static std::atomic<int> served;
    served = 0;
    PKINTERRUPT interrupt = nullptr;
    ASSERT_EQ(IoConnectInterrupt(
                  &interrupt,
                  [](PKINTERRUPT, PVOID) -> BOOLEAN {
                      if (served++ == 0) {
                          failing_allocations::failed = false;
                          failing_allocations::allocationsUntilFailure = 1;
                      } else {
                          failing_allocations::allocationsUntilFailure = 0;
                      }
                      return TRUE;
                  },
                  nullptr, nullptr, 0x74, 9, 9, LevelSensitive, TRUE, 1, FALSE),
              STATUS_SUCCESS);
    auto& controller = wdm::InterruptController::Instance();
    // The counts are the process's: an earlier run of this test left its own.
    const uint64_t claimed = controller.Claimed(0x74);
    const uint64_t declined = controller.Declined(0x74);
    controller.Raise(0x74);
    controller.WaitIdle();
    controller.Raise(0x74);
    controller.WaitIdle();
    EXPECT_EQ(served, 2);
    EXPECT_EQ(controller.Claimed(0x74), claimed + 2);
    EXPECT_EQ(controller.Declined(0x74), declined);
    IoDisconnectInterrupt(interrupt);
}

// So is a vector raised that nothing was ever connected to, beside one that
// is: its decline is counted without allocating there either.
TEST(WdmInterrupts, AVectorNeverConnectedRaisedWhileMemoryIsOutIsCountedDeclined)
{
    PKINTERRUPT arming = nullptr;
    PKINTERRUPT disarming = nullptr;
    ASSERT_EQ(IoConnectInterrupt(
                  &arming,
                  [](PKINTERRUPT, PVOID) -> BOOLEAN {
                      failing_allocations::failed = false;
                      failing_allocations::allocationsUntilFailure = 1;
                      return TRUE;
                  },
                  nullptr, nullptr, 0x75, 9, 9, LevelSensitive, TRUE, 1, FALSE),
              STATUS_SUCCESS);
    ASSERT_EQ(IoConnectInterrupt(
                  &disarming,
                  [](PKINTERRUPT, PVOID) -> BOOLEAN {
                      failing_allocations::allocationsUntilFailure = 0;
                      return TRUE;
                  },
                  nullptr, nullptr, 0x77, 9, 9, LevelSensitive, TRUE, 1, FALSE),
              STATUS_SUCCESS);
    auto& controller = wdm::InterruptController::Instance();
    // Never asked for before the raise, in this run or an earlier one of
    // the same process: the question makes its count.
    static ULONG unseen = 0x1000;
    const ULONG never = unseen++;
    const uint64_t claimed = controller.Claimed(0x77);
    controller.Raise(0x75);
    controller.Raise(never);
    controller.Raise(0x77);
    controller.WaitIdle();
    EXPECT_EQ(controller.Declined(never), 1u);
    EXPECT_EQ(controller.Claimed(0x77), claimed + 1);
    IoDisconnectInterrupt(disarming);
    IoDisconnectInterrupt(arming);
}

// Queueing a deferred procedure from a service routine allocates nothing
// either: with memory out in the routine while it requests more procedures
// than one block of any queue holds, every one is queued and runs.
TEST(WdmInterrupts, DeferredProceduresRequestedWhileMemoryIsOutAllRun)
{
    static std::atomic<int> ran;
    static std::atomic<bool> allocationFailed;
    static DEVICE_OBJECT devices[200];
    ran = 0;
    allocationFailed = false;
    for (DEVICE_OBJECT& device : devices) {
        IoInitializeDpcRequest(&device, [](PKDPC, PDEVICE_OBJECT, PIRP, PVOID) { ++ran; });
    }
    PKINTERRUPT interrupt = nullptr;
    ASSERT_EQ(IoConnectInterrupt(
                  &interrupt,
                  [](PKINTERRUPT, PVOID) -> BOOLEAN {
                      failing_allocations::failed = false;
                      failing_allocations::allocationsUntilFailure = 1;
                      for (DEVICE_OBJECT& device : devices) {
                          IoRequestDpc(&device, nullptr, nullptr);
                      }
                      allocationFailed = failing_allocations::failed;
                      failing_allocations::allocationsUntilFailure = 0;
                      return TRUE;
                  },
                  nullptr, nullptr, 0x78, 9, 9, LevelSensitive, TRUE, 1, FALSE),
              STATUS_SUCCESS);
    auto& controller = wdm::InterruptController::Instance();
    controller.Raise(0x78);
    controller.WaitIdle();
    IoDisconnectInterrupt(interrupt);
    KeFlushQueuedDpcs();
    EXPECT_FALSE(allocationFailed);
    EXPECT_EQ(ran, 200);
}

// A routine synchronised with the interrupt never runs beside its service
// routine, even one held between two of its steps.
TEST(WdmInterrupts, ASynchronisedRoutineWaitsForTheServiceRoutineItHolds)
{
    static std::atomic<int> steps;
    steps = 0;
    DEVICE_OBJECT device{};
    IoInitializeDpcRequest(&device, [](PKDPC, PDEVICE_OBJECT, PIRP, PVOID) {});
    PKINTERRUPT interrupt = nullptr;
    ASSERT_EQ(IoConnectInterrupt(
                  &interrupt,
                  [](PKINTERRUPT, PVOID context) -> BOOLEAN {
                      ++steps;
                      IoRequestDpc(static_cast<PDEVICE_OBJECT>(context), nullptr, nullptr);
                      ++steps;
                      return TRUE;
                  },
                  &device, nullptr, 0x72, 9, 9, LevelSensitive, TRUE, 1, FALSE),
              STATUS_SUCCESS);
    auto& controller = wdm::InterruptController::Instance();
    controller.HoldDpcRequests(true);
    controller.Raise(0x72);
    controller.WaitForHeldDpcRequest();
    std::thread synchronised([interrupt] {
        EXPECT_TRUE(KeSynchronizeExecution(
            interrupt,
            [](PVOID) -> BOOLEAN {
                EXPECT_EQ(KeGetCurrentIrql(), 9);
                return steps == 2;
            },
            nullptr));
        EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
    });
    while (controller.SynchronizeWaiters() == 0) {
        std::this_thread::yield();
    }
    EXPECT_EQ(steps, 1);
    controller.HoldDpcRequests(false);
    synchronised.join();
    controller.WaitIdle();
    IoDisconnectInterrupt(interrupt);
}

namespace {

// Connects once while the process's address space leaves no room for a
// thread's stack, then once with the limit put back: 0 when the first connect
// failed with a status and left nothing connected and the second serves.
int ConnectWithoutRoomForTheControllerThread()
{
    static std::atomic<int> served;
    const auto routine = [](PKINTERRUPT, PVOID) -> BOOLEAN {
        ++served;
        return TRUE;
    };
    rlimit kept{};
    ::getrlimit(RLIMIT_AS, &kept);
    std::size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    // Far less than a thread's stack beyond what the process maps.
    const rlim_t bound =
        static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (rlim_t{1} << 20);
    const rlimit lowered{bound, kept.rlim_max};
    PKINTERRUPT refused = reinterpret_cast<PKINTERRUPT>(&served);
    NTSTATUS status = STATUS_SUCCESS;
    if (::setrlimit(RLIMIT_AS, &lowered) == 0) {
        status = IoConnectInterrupt(&refused, routine, nullptr, nullptr, 0x73, 9, 9, LevelSensitive, TRUE, 1,
                                    FALSE);
        ::setrlimit(RLIMIT_AS, &kept);
    }
    auto& controller = wdm::InterruptController::Instance();
    controller.Raise(0x73);
    const bool declined = controller.Declined(0x73) == 1;
    PKINTERRUPT interrupt = nullptr;
    const bool connected = IoConnectInterrupt(&interrupt, routine, nullptr, nullptr, 0x73, 9, 9,
                                              LevelSensitive, TRUE, 1, FALSE) == STATUS_SUCCESS;
    controller.Raise(0x73);
    controller.WaitIdle();
    const bool servedOnce = served == 1;
    IoDisconnectInterrupt(interrupt);
    return status == STATUS_INSUFFICIENT_RESOURCES && refused == nullptr && declined && connected &&
                   servedOnce
               ? 0
               : 1;
}

} // namespace

// The controller's thread is started by the first connect; where the
// process cannot start a thread, the connect fails with a status, as the
// device's start expects of it, and connects nothing. Run in a fresh child,
// whose controller has started no thread yet.
TEST(WdmInterruptsDeathTest, AConnectWithoutAThreadForTheControllerFailsAndALaterOneServes)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(ConnectWithoutRoomForTheControllerThread()), ::testing::ExitedWithCode(0), "");
}

TEST(WdmInterrupts, ADeferredProcedureOutlivesItsInterruptUntilAFlush)
{
    static std::atomic<int> ran;
    ran = 0;
    DEVICE_OBJECT device{};
    IoInitializeDpcRequest(&device, [](PKDPC, PDEVICE_OBJECT, PIRP, PVOID) { ++ran; });
    PKINTERRUPT interrupt = nullptr;
    ASSERT_EQ(IoConnectInterrupt(
                  &interrupt,
                  [](PKINTERRUPT, PVOID context) -> BOOLEAN {
                      IoRequestDpc(static_cast<PDEVICE_OBJECT>(context), nullptr, nullptr);
                      return TRUE;
                  },
                  &device, nullptr, 0x71, 9, 9, LevelSensitive, TRUE, 1, FALSE),
              STATUS_SUCCESS);
    auto& controller = wdm::InterruptController::Instance();
    controller.HoldDpcs(true);
    controller.Raise(0x71);
    controller.WaitIdle();
    IoDisconnectInterrupt(interrupt);
    EXPECT_TRUE(controller.DpcPending(&device.Dpc)) << "the disconnect leaves it queued";
    EXPECT_EQ(ran, 0);
    KeFlushQueuedDpcs();
    EXPECT_EQ(ran, 1) << "a flush runs it, held or not";
    EXPECT_FALSE(controller.DpcPending(&device.Dpc));
    controller.HoldDpcs(false);
}

TEST(WdmPower, TheBusSetsTheDeviceStateInTheModulesPowerRegister)
{
    pcimodel::PciModule module(TestModule());
    wdm::PciBusDevice bus(module, {});
    wdm::PnpManager pnp(&wdmtest::TestDriverEntry);
    ASSERT_EQ(pnp.AddDevice(bus), STATUS_SUCCESS);
    EXPECT_EQ(pnp.SetDevicePower(bus, PowerDeviceD3), STATUS_SUCCESS);
    EXPECT_EQ(module.PowerState(), 3u);
    struct Done
    {
        KEVENT event;
        NTSTATUS status = STATUS_PENDING;
    } done;
    KeInitializeEvent(&done.event, NotificationEvent, FALSE);
    POWER_STATE d0{};
    d0.DeviceState = PowerDeviceD0;
    EXPECT_EQ(PoRequestPowerIrp(
                  bus.PhysicalDevice(), IRP_MN_SET_POWER, d0,
                  [](PDEVICE_OBJECT, UCHAR, POWER_STATE, PVOID context, PIO_STATUS_BLOCK status) {
                      auto* out = static_cast<Done*>(context);
                      out->status = status->Status;
                      KeSetEvent(&out->event, IO_NO_INCREMENT, FALSE);
                  },
                  &done, nullptr),
              STATUS_PENDING);
    KeWaitForSingleObject(&done.event, Executive, KernelMode, FALSE, nullptr);
    EXPECT_EQ(done.status, STATUS_SUCCESS);
    EXPECT_EQ(module.PowerState(), 0u);
}
