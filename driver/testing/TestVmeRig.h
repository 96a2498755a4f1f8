#pragma once

#include "AlmaNode.h"
#include "PciModule.h"
#include "TestAlmaPort.h"
#include "VmeCrate.h"

#include <cstdint>
#include <memory>
#include <vector>

// A crate of modelled modules behind their Tsi148 bridges, reached through
// the Alma bridge node's stand-in as the product reaches a real crate. Each
// module's bridge EEPROM holds the descriptor image of a KV360 whose serial
// number is its slot; its acquisition memory counts up from 0.
class TestVmeRig
{
public:
    static constexpr uint32_t MemoryWords = 0x10000;
    // Room for a read of more than one 4 MB transfer.
    static constexpr uint32_t LargeMemoryWords = 0x200000;
    static constexpr uint32_t DataPort = 0x1000;

    // Modules in the given slots; device windows of 32 KB unless given.
    explicit TestVmeRig(const std::vector<uint32_t>& slots, uint32_t deviceWindow = 0x8000,
                        uint32_t memoryWords = MemoryWords);

    static std::shared_ptr<pcimodel::PciModule> MakeModule(uint32_t slot, uint32_t deviceWindow,
                                                           uint32_t memoryWords = MemoryWords);

    vmemodel::VmeCrate crate;
    vmemodel::AlmaNode node{crate};
    TestAlmaPort port{node};
    std::vector<std::shared_ptr<pcimodel::PciModule>> modules;
};
