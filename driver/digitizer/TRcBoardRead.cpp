#include "TRcBoardRead.h"

#include "TRcChanDesc.h"

TRcBoardRead::TRcBoardRead(UTlAttrList&, const UTlIniFile&) {}

TRcBoardRead::~TRcBoardRead() = default;

DDrStatus TRcBoardRead::GetActualNbrTriggers(const TRcInstrSetup& setup,
                                             const TRcInstrStateMachine& stateMachine,
                                             const TRcChanDesc& channel, int64_t* count)
{
    int32_t segments = 0;
    GetNbrAcquiredSegments(setup, stateMachine, channel, &segments);
    if (count != nullptr) {
        *count = segments;
    }
    return DDrStatus();
}

MvReadType TRcBoardRead::GetNativeSampleType(const TRcInstrSetup&, const TRcChanDesc& channel,
                                             const MvReadDataMode&) const
{
    const int32_t bits = channel.GetNbrOfDataBits();
    if (bits <= 8) {
        return ReadInt8;
    }
    return bits <= 16 ? ReadInt16 : ReadInt32;
}

int32_t TRcBoardRead::GetBytesPerSample(const MvReadType& readType)
{
    switch (readType) {
    case ReadInt8:
        return 1;
    case ReadInt16:
        return 2;
    case ReadInt32:
        return 4;
    default:
        return 8;
    }
}
