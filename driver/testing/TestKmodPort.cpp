#include "TestKmodPort.h"

#include "KernelModule.h"

int TestKmodPort::Open(const char* path, int flags)
{
    return m_kernel.Open(path, flags);
}

int TestKmodPort::Close(int descriptor)
{
    return m_kernel.Close(descriptor);
}

int TestKmodPort::Stat(const char* path, struct stat* status)
{
    return m_kernel.Stat(path, status);
}

int TestKmodPort::Ioctl(int descriptor, unsigned long request, void* argument)
{
    return m_kernel.Ioctl(descriptor, request, argument);
}

void* TestKmodPort::Mmap(void* address, size_t length, int protection, int flags, int descriptor,
                         int64_t offset)
{
    return m_kernel.Mmap(address, length, protection, flags, descriptor, offset);
}

int TestKmodPort::Munmap(void* address, size_t length)
{
    return m_kernel.Munmap(address, length);
}
