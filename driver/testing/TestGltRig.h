#pragma once

#include "Glt9066Card.h"
#include "TestGltMap.h"
#include "TestVmeRig.h"
#include "TestWaitClock.h"

#include <cstdint>
#include <memory>

// A GLT9066 carrier in slot 3 of a modelled crate, made reachable by the VME
// bridge functions alone as a program would (see TestGltMap): `regs` is its
// mapped device window. Waits run on the test clock.
class TestGltRig
{
public:
    static constexpr uint32_t Registers = TestGltMap::Registers;
    static constexpr uint32_t Data = TestGltMap::Data;

    explicit TestGltRig(
        vmemodel::Glt9066Card::Mezzanine mezzanine = vmemodel::Glt9066Card::Mezzanine::Frt1066);
    TestGltRig(const TestGltRig&) = delete;
    TestGltRig& operator=(const TestGltRig&) = delete;

    TestWaitClock clock;
    TestVmeRig vme{{3}};
    std::unique_ptr<vmemodel::Glt9066Card> card;

private:
    // Installs the card's ROM before the bridge is mapped.
    static TestVmeRig& WithRom(TestVmeRig& vme, const vmemodel::Glt9066Card& card);
    TestGltMap m_map;

public:
    void* regs = nullptr;
};
