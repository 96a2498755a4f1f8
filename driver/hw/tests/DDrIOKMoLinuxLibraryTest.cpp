#include "DDrIOCtl.h"
#include "DDrIOKMoLinuxLibrary.h"
#include "FailingAllocationsScope.h"
#include "DDrIOPort.h"
#include "KernelModule.h"
#include "MvStatusCodes.h"
#include "PciModule.h"
#include "TestKmodPort.h"
#include "TestKmodRig.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <new>
#include <string>
#include <vector>

using kmod::KernelModule;
using Layout = kmod::KernelModule::Layout;

namespace {

struct ErrnoRow
{
    int error;
    int32_t code;
    const char* name;
};

const ErrnoRow ErrnoTable[] = {
    {0, VI_SUCCESS, "VI_SUCCESS"},
    {EPERM, MORVANE_ERROR_NOT_SUPPORTED, "MORVANE_ERROR_NOT_SUPPORTED"},
    {ENOENT, MORVANE_ERROR_FILE_NOT_FOUND, "MORVANE_ERROR_FILE_NOT_FOUND"},
    {EINTR, MORVANE_ERROR_INTERRUPTED, "MORVANE_ERROR_INTERRUPTED"},
    {EIO, MORVANE_ERROR_IO_DEVICE_OFF, "MORVANE_ERROR_IO_DEVICE_OFF"},
    {ENXIO, MORVANE_ERROR_INVALID_HANDLE, "MORVANE_ERROR_INVALID_HANDLE"},
    {EBADF, MORVANE_ERROR_INVALID_HANDLE, "MORVANE_ERROR_INVALID_HANDLE"},
    {ENODEV, MORVANE_ERROR_INVALID_HANDLE, "MORVANE_ERROR_INVALID_HANDLE"},
    {E2BIG, MORVANE_ERROR_BUFFER_OVERFLOW, "MORVANE_ERROR_BUFFER_OVERFLOW"},
    {ENOMEM, MORVANE_ERROR_BUFFER_OVERFLOW, "MORVANE_ERROR_BUFFER_OVERFLOW"},
    {EACCES, MORVANE_ERROR_NO_ACCESS, "MORVANE_ERROR_NO_ACCESS"},
    {EFAULT, MORVANE_ERROR_INVALID_WINDOWS_PARAM, "MORVANE_ERROR_INVALID_WINDOWS_PARAM"},
    {EINVAL, MORVANE_ERROR_INVALID_WINDOWS_PARAM, "MORVANE_ERROR_INVALID_WINDOWS_PARAM"},
    {EBUSY, MORVANE_ERROR_DEVICE_ALREADY_OPEN, "MORVANE_ERROR_DEVICE_ALREADY_OPEN"},
    {ETIME, MORVANE_ERROR_READ_TIMEOUT, "MORVANE_ERROR_READ_TIMEOUT"},
    {EAGAIN, MORVANE_ERROR_OTHER_WINDOWS_ERROR, "MORVANE_ERROR_OTHER_WINDOWS_ERROR"},
    {ENOSPC, MORVANE_ERROR_OTHER_WINDOWS_ERROR, "MORVANE_ERROR_OTHER_WINDOWS_ERROR"},
};

// The library on the stand-in, without the driver above it.
class LibraryRig
{
public:
    LibraryRig(Layout layout, size_t modules) : kernel(layout), port(kernel), library(port)
    {
        for (size_t i = 0; i < modules; ++i) {
            kernel.AddModule(TestKmodRig::MakeModule(i));
        }
    }

    DDrStatus Find(int32_t maximum = 256) { return library.FindDevices(maximum, names, count); }

    KernelModule kernel;
    TestKmodPort port;
    DDrIOKMoLinuxLibrary library;
    std::vector<std::string> names;
    int32_t count = -1;
};

} // namespace

TEST(DDrIOKMoLinuxLibrary, TranslatesEveryErrnoOfTheTable)
{
    DDrStatus::InitStatics();
    for (const ErrnoRow& row : ErrnoTable) {
        const DDrStatus status = DDrIOKMoLinuxLibrary::TranslateError(row.error);
        EXPECT_EQ(status.GetCode(), row.code) << row.error;
        EXPECT_NE(DDrStatus::GetStatusString(row.code).find(row.name), std::string::npos) << row.error;
    }
}

TEST(DDrIOKMoLinuxLibrary, PerDeviceLayoutNamesDevicesWithTheirIdentity)
{
    LibraryRig rig(Layout::PerDeviceNodes, 3);
    rig.kernel.RemoveNode(1);
    const DDrStatus status = rig.Find();
    EXPECT_EQ(status.GetCode(), VI_SUCCESS);
    EXPECT_EQ(rig.library.GetType(), DDrIOKMoLinuxLibrary::TypePerDeviceNodes);
    const std::vector<std::string> expected = {"/dev/morvn0[4d560000]", "/dev/morvn2[4d560000]"};
    EXPECT_EQ(rig.names, expected) << "a missing node is skipped, the others keep their numbers";
    EXPECT_EQ(rig.count, 2);
    EXPECT_EQ(rig.kernel.OpenDescriptors(), 0u) << "the enumeration node is closed again";
}

// A search that runs out of memory while it names the devices still closes
// the enumeration node it opened: the descriptor would stay held to the
// process's end, one more with each search tried again.
TEST(DDrIOKMoLinuxLibrary, ASearchThatRunsOutOfMemoryClosesTheEnumerationNode)
{
    for (long number = 1;; ++number) {
        LibraryRig rig(Layout::PerDeviceNodes, 3);
        {
            const failing_allocations::FailingAllocations failing(number);
            try {
                (void)rig.Find();
            } catch (const std::bad_alloc&) {
            }
        }
        const bool reached = failing_allocations::failed;
        EXPECT_EQ(rig.kernel.OpenDescriptors(), 0u) << "allocation " << number;
        if (!reached) {
            break;
        }
    }
}

TEST(DDrIOKMoLinuxLibrary, PerDeviceLayoutNamesADeviceWhoseNodeCannotBeExamined)
{
    LibraryRig rig(Layout::PerDeviceNodes, 2);
    rig.kernel.FailStat("/dev/morvn1", EACCES);
    const DDrStatus status = rig.Find();
    EXPECT_EQ(status.GetCode(), MORVANE_ERROR_NO_ACCESS);
    EXPECT_EQ(rig.count, 2);
    EXPECT_EQ(rig.names[1], "/dev/morvn1[4d560002]");
}

TEST(DDrIOKMoLinuxLibrary, SingleNodeLayoutKeepsTheSharedNodeOpen)
{
    LibraryRig rig(Layout::SingleNode, 3);
    EXPECT_EQ(rig.Find().GetCode(), VI_SUCCESS);
    EXPECT_EQ(rig.library.GetType(), DDrIOKMoLinuxLibrary::TypeSingleNode);
    const std::vector<std::string> expected = {"/dev/morvnPCI[0]", "/dev/morvnPCI[1]", "/dev/morvnPCI[2]"};
    EXPECT_EQ(rig.names, expected);
    EXPECT_EQ(rig.kernel.OpenDescriptors(), 1u);

    int32_t descriptor = -1;
    ASSERT_EQ(rig.library.OpenDevice("/dev/morvnPCI[2]", descriptor).GetCode(), VI_SUCCESS);
    rig.kernel.ClearJournal();
    uint8_t version[4];
    EXPECT_EQ(rig.library.DeviceControl(descriptor, IOCTL_NOP, nullptr, 0, version, 4, nullptr).GetCode(),
              VI_SUCCESS);
    ASSERT_EQ(rig.kernel.Journal().size(), 1u);
    EXPECT_EQ(rig.kernel.Journal()[0].code, IOCTL_NOP + 0x00020000u);
    EXPECT_EQ(rig.library.CloseDevice(descriptor).GetCode(), VI_SUCCESS);
    EXPECT_EQ(rig.kernel.OpenDescriptors(), 1u) << "closing a device of the shared node closes nothing";
}

TEST(DDrIOKMoLinuxLibrary, WithoutAnAnsweringNodeTheSearchFailsAndIsTriedAgain)
{
    LibraryRig rig(Layout::PerDeviceNodes, 1);
    rig.kernel.FailOpen(KernelModule::ControlNode, ENOENT);
    DDrStatus status = rig.Find();
    EXPECT_EQ(status.GetCode(), MORVANE_ERROR_NO_ACCESS);
    EXPECT_EQ(rig.count, 0);
    EXPECT_EQ(rig.library.GetType(), DDrIOKMoLinuxLibrary::TypeUnknown);

    rig.kernel.FailOpen(KernelModule::ControlNode, 0);
    rig.kernel.InjectFault({IOCTL_GET_VERSION, EIO});
    status = rig.Find();
    EXPECT_EQ(status.GetCode(), MORVANE_ERROR_IO_DEVICE_OFF) << "at least no access, the larger code kept";
    EXPECT_EQ(rig.library.GetType(), DDrIOKMoLinuxLibrary::TypeUnknown);
    EXPECT_EQ(rig.kernel.OpenDescriptors(), 0u);

    EXPECT_EQ(rig.Find().GetCode(), VI_SUCCESS);
    EXPECT_EQ(rig.count, 1);
}

TEST(DDrIOKMoLinuxLibrary, TheSystemsPortFindsNoKernelModuleOnThisMachine)
{
    DDrIOKMoLinuxLibrary library;
    std::vector<std::string> names;
    int32_t count = -1;
    EXPECT_EQ(library.FindDevices(256, names, count).GetCode(), MORVANE_ERROR_NO_ACCESS);
    EXPECT_EQ(count, 0);
    int32_t descriptor = 0;
    EXPECT_EQ(library.OpenDevice("/dev/morvn0[4d560000]", descriptor).GetCode(), MORVANE_ERROR_NO_ACCESS);
    EXPECT_EQ(descriptor, -1);
    EXPECT_EQ(library.CloseDevice(3).GetCode(), MORVANE_ERROR_NO_ACCESS);
    EXPECT_EQ(library.DeviceControl(-1, IOCTL_NOP, nullptr, 0, nullptr, 0, nullptr).GetCode(),
              MORVANE_ERROR_INVALID_HANDLE);
}

class DDrIOKMoLinuxLibraryLayout : public ::testing::TestWithParam<Layout>
{
};

TEST_P(DDrIOKMoLinuxLibraryLayout, MoreThan256DevicesFailTheWholeEnumeration)
{
    LibraryRig rig(GetParam(), 2);
    rig.kernel.DeclareModules(257);
    const DDrStatus status = rig.Find();
    EXPECT_EQ(status.GetCode(), MORVANE_ERROR_TOO_MANY_DEVICES);
    EXPECT_EQ(status.GetSeverity(), 3) << "a critical status";
    EXPECT_EQ(rig.count, 0);
    EXPECT_TRUE(rig.names.empty());

    rig.kernel.DeclareModules(256);
    EXPECT_EQ(rig.Find().GetSeverity(), 0);
    EXPECT_EQ(rig.Find(255).GetCode(), MORVANE_ERROR_TOO_MANY_DEVICES) << "the caller's maximum counts";
}

TEST_P(DDrIOKMoLinuxLibraryLayout, OpensOnlyNamesOfItsOwnLayout)
{
    LibraryRig rig(GetParam(), 1);
    ASSERT_EQ(rig.Find().GetCode(), VI_SUCCESS);
    const bool single = GetParam() == Layout::SingleNode;
    const std::string foreign = single ? "/dev/morvn0[4d560000]" : "/dev/morvnPCI[0]";
    int32_t descriptor = 7;
    EXPECT_EQ(rig.library.OpenDevice(foreign, descriptor).GetCode(), MORVANE_ERROR_INVALID_HANDLE);
    EXPECT_EQ(descriptor, -1);
    EXPECT_EQ(rig.library.OpenDevice("garbage", descriptor).GetCode(), MORVANE_ERROR_INVALID_HANDLE);
    ASSERT_EQ(rig.library.OpenDevice(rig.names[0], descriptor).GetCode(), VI_SUCCESS);
    EXPECT_NE(descriptor, -1);
    EXPECT_EQ(rig.library.CloseDevice(-1).GetCode(), MORVANE_ERROR_INVALID_HANDLE);
    EXPECT_EQ(rig.library.CloseDevice(descriptor).GetCode(), VI_SUCCESS);
}

TEST_P(DDrIOKMoLinuxLibraryLayout, CopiesTheReturnedCountEvenWhenTheRequestFails)
{
    LibraryRig rig(GetParam(), 1);
    ASSERT_EQ(rig.Find().GetCode(), VI_SUCCESS);
    int32_t descriptor = -1;
    ASSERT_EQ(rig.library.OpenDevice(rig.names[0], descriptor).GetCode(), VI_SUCCESS);
    rig.kernel.InjectFault({IOCTL_READ_WRITE, EIO, 0, 1, 1});
    const uint32_t list[] = {2, 2, DDR_READ_DEV_FIXED | 0x10, 1, DDR_READ_DEV_FIXED | 0x10, 1};
    uint32_t results[2] = {};
    uint32_t returned = 99;
    const DDrStatus status = rig.library.DeviceControl(descriptor, IOCTL_READ_WRITE, list, sizeof list,
                                                       results, sizeof results, &returned);
    EXPECT_EQ(status.GetCode(), MORVANE_ERROR_IO_DEVICE_OFF);
    EXPECT_EQ(returned, 4u);
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, DDrIOKMoLinuxLibraryLayout,
                         ::testing::Values(Layout::SingleNode, Layout::PerDeviceNodes));
