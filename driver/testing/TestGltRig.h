#pragma once

#include "Glt9066Card.h"
#include "TestVmeRig.h"
#include "TestWaitClock.h"

#include <cstdint>
#include <memory>

// A GLT9066 carrier in slot 3 of a modelled crate, made reachable by the VME
// bridge functions alone as a program would: the Alma node's stand-in is the
// process's, the module's regions sit at Registers and Data, and `regs` is
// its mapped device window. Waits run on the test clock; interrupt waits
// time out after 2 ms when they asked for less than two seconds, else after
// half a second.
class TestGltRig
{
public:
    static constexpr uint32_t Registers = 0xCFF00000;
    static constexpr uint32_t Data = 0xCF000000;

    explicit TestGltRig(
        vmemodel::Glt9066Card::Mezzanine mezzanine = vmemodel::Glt9066Card::Mezzanine::Frt1066);
    ~TestGltRig();
    TestGltRig(const TestGltRig&) = delete;
    TestGltRig& operator=(const TestGltRig&) = delete;

    TestWaitClock clock;
    TestVmeRig vme{{3}};
    std::unique_ptr<vmemodel::Glt9066Card> card;
    void* regs = nullptr;
};
