#pragma once

#include <cstdint>

class TestVmeRig;

// The device window of the GLT9066 carrier in slot 3 of a modelled crate,
// mapped by the VME bridge functions alone as a program would while it
// lives: the Alma node's stand-in is the process's, the module's regions sit
// at Registers and Data, and `regs` is the mapped window that the board
// library's functions take. Interrupt waits time out after 2 ms when they
// asked for less than two seconds, else after half a second.
class TestGltMap
{
public:
    static constexpr uint32_t Registers = 0xCFF00000;
    static constexpr uint32_t Data = 0xCF000000;

    explicit TestGltMap(TestVmeRig& vme);
    ~TestGltMap();
    TestGltMap(const TestGltMap&) = delete;
    TestGltMap& operator=(const TestGltMap&) = delete;

    void* regs = nullptr;
};
