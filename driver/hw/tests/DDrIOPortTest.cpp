#include "DDrIOPort.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>

TEST(DDrIOPort, TheSystemsPortBehavesAsTheCLibrary)
{
    DDrIOPort& port = DDrIOPort::System();
    struct stat status
    {
    };
    EXPECT_EQ(port.Stat("/", &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(port.Open("/nonexistent/morvn0", O_RDWR), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(port.Ioctl(-1, 0x80002044, nullptr), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(port.Close(-1), -1);

    const int descriptor = port.Open("/dev/zero", O_RDWR);
    ASSERT_GE(descriptor, 0);
    void* page = port.Mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, descriptor, 0);
    ASSERT_NE(page, MAP_FAILED);
    EXPECT_EQ(static_cast<const unsigned char*>(page)[100], 0);
    EXPECT_EQ(port.Munmap(page, 4096), 0);
    EXPECT_EQ(port.Close(descriptor), 0);
    EXPECT_EQ(&DDrIOPort::System(), &port);
}
