#pragma once

#include "MvReadTypes.h"
#include "TRcChanConf.h"

class TRcBoardRead;
class TRcChanDesc;
class TRcDescBoardA;
class TRcInstrSetup;
class TRcInstrStateMachine;
class TRcSqnceAddress;
struct TRcWformAddress;

// Everything one read needs, gathered by the instrument for every read. The
// checks write adapted values back into the request; the transfer and the
// descriptors use them. Nothing here is owned.
struct TRcReadParams
{
    const TRcInstrSetup* setup = nullptr;
    const TRcInstrStateMachine* stateMachine = nullptr;
    // Samples come from the channel's board, segment descriptors from the
    // master's.
    TRcBoardRead* channelReader = nullptr;
    TRcBoardRead* masterReader = nullptr;
    const TRcDescBoardA* boardDesc = nullptr;
    TRcChanConf chanConf;
    const TRcChanDesc* chanDesc = nullptr;
    TRcWformAddress* wformAddress = nullptr;
    TRcSqnceAddress* sqnceAddress = nullptr;
    MvReadParameters request{};
    void* dataArray = nullptr;
    MvDataDescriptor* dataDesc = nullptr;
    void* segDescArray = nullptr;
    // Set when the checks refused the request: nothing was transferred, so
    // the acquisition's data are still unread.
    bool refusedBeforeTransfer = false;
};
