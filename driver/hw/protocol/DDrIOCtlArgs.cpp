#include "DDrIOCtlArgs.h"

#include "DDrIOWire.h"

namespace {

uint64_t ArgsAddressOf(const void* pointer)
{
    return reinterpret_cast<uintptr_t>(pointer);
}

template <typename Pointer> Pointer ArgsPointerAt(const uint8_t* bytes)
{
    return reinterpret_cast<Pointer>(static_cast<uintptr_t>(DDrIOWire::Load64(bytes)));
}

} // namespace

DDrIOCtlArgs::Block DDrIOCtlArgs::Encode() const
{
    Block block{};
    DDrIOWire::Store64(block.data(), ArgsAddressOf(in));
    DDrIOWire::Store32(block.data() + 8, inLength);
    DDrIOWire::Store64(block.data() + 12, ArgsAddressOf(out));
    DDrIOWire::Store32(block.data() + 20, outLength);
    DDrIOWire::Store64(block.data() + 24, ArgsAddressOf(returned));
    return block;
}

DDrIOCtlArgs DDrIOCtlArgs::Decode(const Block& block)
{
    DDrIOCtlArgs args;
    args.in = ArgsPointerAt<const void*>(block.data());
    args.inLength = DDrIOWire::Load32(block.data() + 8);
    args.out = ArgsPointerAt<void*>(block.data() + 12);
    args.outLength = DDrIOWire::Load32(block.data() + 20);
    args.returned = ArgsPointerAt<uint8_t*>(block.data() + 24);
    return args;
}
