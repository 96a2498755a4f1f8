#include "DDrTundra.h"

#include "DDrAlmaNode.h"
#include "DDrIOPort.h"

void DDrTundra::Store(uint8_t* crcsr, uint32_t offset, uint32_t value)
{
    DDrAlmaNode::ProcessPort().Store32(crcsr + offset, BusWord(offset, value));
}

void DDrTundra::InitConfig(uint8_t* crcsr, uint32_t base)
{
    Store(crcsr, 0x7F3E4, base);
    Store(crcsr, 0x7F3EC, base + 0xFFFFFF);
    Store(crcsr, 0x7F3F4, 0);
    Store(crcsr, 0x7F3F8, 0x80000029);
    Store(crcsr, 0x7F240, 0x0720001F);
}

void DDrTundra::ClearConfig(uint8_t* crcsr)
{
    Store(crcsr, 0x7F3F8, 0x00000029);
}

void DDrTundra::Init(uint8_t* crcsr, uint32_t registers, uint32_t data, uint32_t group)
{
    Store(crcsr, 0x7F410, group);
    Store(crcsr, 0x7F414, 0x000000A9);
    Store(crcsr, 0x7F41C, registers + 0x8100);
    Store(crcsr, 0x7F420, 0x00000080);
    Store(crcsr, 0x7F304, registers);
    Store(crcsr, 0x7F30C, registers + 0x81FF);
    Store(crcsr, 0x7F314, 0);
    Store(crcsr, 0x7F318, 0x80000025);
    Store(crcsr, 0x7F324, data);
    Store(crcsr, 0x7F32C, data + 0xFFFFF);
    Store(crcsr, 0x7F334, 0);
    Store(crcsr, 0x7F338, 0x800707A5);
    Store(crcsr, 0x7F004, 0x000001FF);
    Store(crcsr, 0x7F010, 0xCE07F000);
    Store(crcsr, 0x7F014, 0);
}

void DDrTundra::Clear(uint8_t* crcsr)
{
    Store(crcsr, 0x7F318, 0x00000025);
    Store(crcsr, 0x7F338, 0x000007AF);
}

void DDrTundra::InitDeviceConfig(uint8_t* config, uint32_t registers, uint32_t data)
{
    DDrIOPort& port = DDrAlmaNode::ProcessPort();
    port.Store32(config + 0x04, 0x1FF);
    port.Store32(config + 0x10, registers + 0x8000);
    port.Store32(config + 0x14, registers);
    port.Store32(config + 0x18, registers + 0x8100);
    port.Store32(config + 0x1C, data);
}
