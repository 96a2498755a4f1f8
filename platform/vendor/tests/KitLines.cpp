#include "KitLines.h"

#include "JtagKit.h"

pcimodel::JtagChain* KitLines::chain = nullptr;
unsigned char KitLines::levels = 0;
uint64_t KitLines::writes = 0;
uint64_t KitLines::waitedMicroseconds = 0;
uint64_t KitLines::progressCalls = 0;

void KitLines::Attach(pcimodel::JtagChain& attached)
{
    chain = &attached;
    levels = 0;
    writes = 0;
    waitedMicroseconds = 0;
    progressCalls = 0;
}

extern "C" void writePort(unsigned char pins, unsigned char value)
{
    ++KitLines::writes;
    KitLines::levels =
        static_cast<unsigned char>(value != 0 ? KitLines::levels | pins : KitLines::levels & ~pins);
    const unsigned char l = KitLines::levels;
    KitLines::chain->Drive((l & JTAG_KIT_TCK) != 0, (l & JTAG_KIT_TMS) != 0, (l & JTAG_KIT_TDI) != 0);
}

extern "C" unsigned char readPort(void)
{
    return KitLines::chain->Tdo() ? 1 : 0;
}

extern "C" void Wait1us(int32_t microseconds)
{
    KitLines::waitedMicroseconds += static_cast<uint64_t>(microseconds);
}

extern "C" void Progress(void)
{
    ++KitLines::progressCalls;
}
