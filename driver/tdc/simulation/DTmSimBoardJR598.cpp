#include "DTmSimBoardJR598.h"

void DTmSimBoardJR598::CreateData()
{
    CreateGroups((Register(RegTdcControl) & 0x100) != 0 ? FullGroups : 1, DTmSimChannelTDC::SineWords,
                 [](const DTmSimChannelTDC& channel, uint32_t* words) { channel.CreateSine(words); });
}
