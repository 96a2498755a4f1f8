#pragma once

#include "DDrIOPort.h"

namespace vmemodel {
class AlmaNode;
}

// The device-node calls answered by the Alma VME bridge's stand-in.
class TestAlmaPort : public DDrIOPort
{
public:
    explicit TestAlmaPort(vmemodel::AlmaNode& node) : m_node(node) {}

    int Open(const char* path, int flags) override;
    int Close(int descriptor) override;
    int Stat(const char* path, struct stat* status) override;
    int Ioctl(int descriptor, unsigned long request, void* argument) override;
    void* Mmap(void* address, size_t length, int protection, int flags, int descriptor,
               int64_t offset) override;
    int Munmap(void* address, size_t length) override;
    uint32_t Load32(const volatile void* address) override;
    void Store32(volatile void* address, uint32_t value) override;

private:
    vmemodel::AlmaNode& m_node;
};
