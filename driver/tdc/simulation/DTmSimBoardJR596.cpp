#include "DTmSimBoardJR596.h"

void DTmSimBoardJR596::CreateData()
{
    const bool full = (Register(RegTdcControl) & 0x100) != 0;
    if ((Register(RegCalibration) & 4) != 0) {
        CreateGroups(full ? FullSampleGroups : 1, 1, [](const DTmSimChannelTDC& channel, uint32_t* words) {
            *words = channel.CreateSample();
        });
    } else {
        CreateGroups(full ? FullRampGroups : 1, 2,
                     [](const DTmSimChannelTDC& channel, uint32_t* words) { channel.CreateRamp(words); });
    }
}
