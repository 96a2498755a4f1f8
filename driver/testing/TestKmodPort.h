#pragma once

#include "DDrIOPort.h"

namespace kmod {
class KernelModule;
}

// The device-node calls answered by the kernel module's stand-in.
class TestKmodPort : public DDrIOPort
{
public:
    explicit TestKmodPort(kmod::KernelModule& kernel) : m_kernel(kernel) {}

    int Open(const char* path, int flags) override;
    int Close(int descriptor) override;
    int Stat(const char* path, struct stat* status) override;
    int Ioctl(int descriptor, unsigned long request, void* argument) override;
    void* Mmap(void* address, size_t length, int protection, int flags, int descriptor,
               int64_t offset) override;
    int Munmap(void* address, size_t length) override;
    // The kernel module maps nothing, so nothing is ever loaded or stored.
    uint32_t Load32(const volatile void* /*address*/) override { return 0xFFFFFFFF; }
    void Store32(volatile void* /*address*/, uint32_t /*value*/) override {}

private:
    kmod::KernelModule& m_kernel;
};
