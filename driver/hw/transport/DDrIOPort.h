#pragma once

#include <cstddef>
#include <cstdint>

struct stat;

// The system calls by which the library reaches device nodes: those of the
// C library in the product (DDrIOPosixPort), an in-process stand-in of the
// kernel module in tests. Each behaves as its system call: a failure returns
// -1 (MAP_FAILED for Mmap) and leaves the reason in errno.
class DDrIOPort
{
public:
    virtual ~DDrIOPort() = default;

    virtual int Open(const char* path, int flags) = 0;
    virtual int Close(int descriptor) = 0;
    virtual int Stat(const char* path, struct stat* status) = 0;
    virtual int Ioctl(int descriptor, unsigned long request, void* argument) = 0;
    virtual void* Mmap(void* address, size_t length, int protection, int flags, int descriptor,
                       int64_t offset) = 0;
    virtual int Munmap(void* address, size_t length) = 0;
    // A word of a window this port mapped: a bus cycle, never cached or
    // merged. Every word access to a bridge mapping goes through the port
    // that made the mapping.
    virtual uint32_t Load32(const volatile void* address) = 0;
    virtual void Store32(volatile void* address, uint32_t value) = 0;

    // The C library's port, for the life of the process.
    static DDrIOPort& System();
};
