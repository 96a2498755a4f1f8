#include "DDrIOPosixPort.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

int DDrIOPosixPort::Open(const char* path, int flags)
{
    return ::open(path, flags);
}

int DDrIOPosixPort::Close(int descriptor)
{
    return ::close(descriptor);
}

int DDrIOPosixPort::Stat(const char* path, struct stat* status)
{
    return ::stat(path, status);
}

int DDrIOPosixPort::Ioctl(int descriptor, unsigned long request, void* argument)
{
    return ::ioctl(descriptor, request, argument);
}

void* DDrIOPosixPort::Mmap(void* address, size_t length, int protection, int flags, int descriptor,
                           int64_t offset)
{
    return ::mmap(address, length, protection, flags, descriptor, static_cast<off_t>(offset));
}

int DDrIOPosixPort::Munmap(void* address, size_t length)
{
    return ::munmap(address, length);
}

uint32_t DDrIOPosixPort::Load32(const volatile void* address)
{
    return *static_cast<const volatile uint32_t*>(address);
}

void DDrIOPosixPort::Store32(volatile void* address, uint32_t value)
{
    *static_cast<volatile uint32_t*>(address) = value;
}
