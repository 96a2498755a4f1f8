#pragma once

#include <cstdint>

namespace pcimodel {
class PciModule;
}

namespace kmod {

// The kernel module's handling of the requests of one module: decodes the
// input block, performs the request on the module and encodes the reply.
// Answers 0 or the errno of the failure: EPERM for a request it does not
// know, E2BIG for an output block too small for the reply, EINVAL for a
// malformed input block or an address outside its window.
class RequestServer
{
public:
    struct Block
    {
        const uint8_t* in;
        uint32_t inLength;
        uint8_t* out;
        uint32_t outLength;
        uint32_t returned;
    };

    static constexpr uint32_t ResourceBlockBytes = 104;
    static constexpr uint32_t MaxDmaBytes = 0xFF000;
    static constexpr uint32_t MaxListOperations = 999;
    static constexpr uint32_t EepromValues = 128;

    RequestServer(pcimodel::PciModule& module, uint32_t index);

    // `request` carries no device index.
    int Serve(uint32_t request, Block& block);
    // A list request that stops after `operations` operations, as a fault
    // that strikes in the middle of a list leaves it.
    int ServeListUpTo(Block& block, uint32_t operations);
    static bool IsWait(uint32_t request);

private:
    int GetResources(Block& block) const;
    int ReadEeprom(Block& block);
    int Init(Block& block);
    int Wait(uint32_t request, Block& block);
    int RestoreBars(Block& block);
    int InterruptStatus(Block& block);
    int Read(uint32_t request, Block& block);
    int ReadDma(Block& block);
    int ReadWrite(Block& block, uint32_t operations);
    int WriteBlock(uint32_t request, Block& block);
    int WriteDma(Block& block);
    int Operation(uint32_t operation, uint32_t value, Block& block, uint32_t& stored, uint32_t results);
    int StoreResult(uint32_t value, Block& block, uint32_t& stored, uint32_t results);
    bool IsPciBridge() const;

    pcimodel::PciModule& m_module;
    uint32_t m_index;
};

} // namespace kmod
