#pragma once

#include <cstdint>
#include <memory>

#include "TRcChanDesc.h"
#include "TRcDesc.h"
#include "TRcInstrReadStd.h"
#include "TRcInstrStateMachine.h"
#include "TRcReadDataTimer.h"
#include "TRcReadParams.h"
#include "TRcSqnceAddress.h"
#include "TRcWformAddress.h"
#include "TestRcSetups.h"
#include "UTlAttrList.h"
#include "UTlIniFile.h"

class TRcBoardRead;

// The standard reader over one channel of an 8-bit, four-channel digitizer
// whose memory holds that many samples in that many segments, loaded; the
// board reader is the test's.
class TestRcReadout
{
public:
    TestRcReadout(int32_t samples, int32_t segments);

    // A four-channel 8-bit digitizer read from its image: with a
    // synthesized clock (its scales from the sync-bus-1 family) or with
    // fixed rates.
    static std::unique_ptr<TRcDesc> Descriptor(bool synthesized);
    // Segments of that many samples, each at the stride of its samples.
    static MvReadParameters Request(MvReadType type, MvReadDataMode mode, int32_t segments, int32_t samples);

    void UseReader(TRcBoardRead& reader);
    // One read of the request, as the instrument runs it: the timer opened,
    // the caches left as they are.
    DDrStatus Read(const MvReadParameters& request, void* data, MvDataDescriptor* descriptor, void* segDescs);

    UTlAttrList list{1};
    UTlIniFile ini{"MvDrv4.ini", "MorvaneDxDir"};
    std::unique_ptr<TRcDesc> desc;
    TestRcInstrSetup setup;
    TRcChanDesc chanDesc;
    TRcInstrStateMachine stateMachine;
    TRcReadDataTimer timer;
    TRcWformAddress wform;
    TRcSqnceAddress sqnce;
    TRcReadParams params;
    TRcInstrReadStd reader;
};
