#include "TestAlmaPort.h"

#include "AlmaNode.h"

#include <cerrno>

int TestAlmaPort::Open(const char* path, int flags)
{
    return m_node.Open(path, flags);
}

int TestAlmaPort::Close(int descriptor)
{
    return m_node.Close(descriptor);
}

int TestAlmaPort::Stat(const char* /*path*/, struct stat* /*status*/)
{
    errno = ENOENT;
    return -1;
}

int TestAlmaPort::Ioctl(int descriptor, unsigned long request, void* argument)
{
    return m_node.Ioctl(descriptor, request, argument);
}

void* TestAlmaPort::Mmap(void* /*address*/, size_t length, int /*protection*/, int /*flags*/, int descriptor,
                         int64_t offset)
{
    return m_node.Mmap(length, descriptor, offset);
}

int TestAlmaPort::Munmap(void* address, size_t length)
{
    return m_node.Munmap(address, length);
}

uint32_t TestAlmaPort::Load32(const volatile void* address)
{
    return m_node.Load32(address);
}

void TestAlmaPort::Store32(volatile void* address, uint32_t value)
{
    m_node.Store32(address, value);
}
