#include "DDrIOCtlArgs.h"

#include "DDrIOWire.h"

namespace {

uint64_t AddressOf(const void* pointer)
{
    return reinterpret_cast<uintptr_t>(pointer);
}

template <typename Pointer> Pointer PointerAt(const uint8_t* bytes)
{
    return reinterpret_cast<Pointer>(static_cast<uintptr_t>(DDrIOWire::Load64(bytes)));
}

} // namespace

DDrIOCtlArgs::Block DDrIOCtlArgs::Encode() const
{
    Block block{};
    DDrIOWire::Store64(block.data(), AddressOf(in));
    DDrIOWire::Store32(block.data() + 8, inLength);
    DDrIOWire::Store64(block.data() + 12, AddressOf(out));
    DDrIOWire::Store32(block.data() + 20, outLength);
    DDrIOWire::Store64(block.data() + 24, AddressOf(returned));
    return block;
}

DDrIOCtlArgs DDrIOCtlArgs::Decode(const Block& block)
{
    DDrIOCtlArgs args;
    args.in = PointerAt<const void*>(block.data());
    args.inLength = DDrIOWire::Load32(block.data() + 8);
    args.out = PointerAt<void*>(block.data() + 12);
    args.outLength = DDrIOWire::Load32(block.data() + 20);
    args.returned = PointerAt<uint8_t*>(block.data() + 24);
    return args;
}
