#pragma once

#include "DDrStatus.h"
#include "TRcAcqSetup.h"
#include "TRcChannelSetup.h"
#include "TRcFCounterSetup.h"
#include "TRcInstrSetup.h"
#include "TRcLUVSetup.h"
#include "TRcSupportSetup.h"
#include "TRcTbSetup.h"
#include "TRcTriggerSetup.h"
#include "TRcTriggerSource.h"
#include "TRcZkbusSetup.h"
#include "TestRcBoardConf.h"

#include <memory>
#include <vector>

class TRcChanDesc;
class TRcDesc;
class UTlAttrList;

// A trigger source whose settings a test sets.
class TestTriggerSource : public TRcTriggerSource
{
public:
    explicit TestTriggerSource(const TRcChanDesc& chanDesc) { m_chanDesc = &chanDesc; }

    // On: asked for, offering only "On" and driving the trigger, as the
    // trigger setup leaves the source it selects.
    void SetEnabled(bool on);

    using TRcTriggerSource::m_hasBothImpedances;
    using TRcTriggerSource::m_isTvCapable;
    using TRcTriggerSource::m_trigCoupling;
    using TRcTriggerSource::m_trigHysteresis;
    using TRcTriggerSource::m_trigImpedance;
    using TRcTriggerSource::m_trigLevel;
    using TRcTriggerSource::m_trigLevel2;
    using TRcTriggerSource::m_trigSlope;
    using TRcTriggerSource::m_trigTVfield;
    using TRcTriggerSource::m_trigTVline;
    using TRcTriggerSource::m_trigTVstd;
};

// A trigger setup over a number of modules whose sources a test adds.
class TestTriggerSetup : public TRcTriggerSetup
{
public:
    explicit TestTriggerSetup(uint32_t nbrBoards) { m_nbrBoards = nbrBoards; }

    // The next internal source of the module, or its next external one.
    TestTriggerSource& AddInternal(uint32_t board, const TRcChanDesc& chanDesc);
    TestTriggerSource& AddExternal(uint32_t board, const TRcChanDesc& chanDesc);

    using TRcTriggerSetup::m_trigClass;

private:
    TestTriggerSource& Own(const TRcChanDesc& chanDesc);

    std::vector<std::unique_ptr<TestTriggerSource>> m_sources;
};

// A control I/O connector of a kind whose settings a test sets.
class TestSupportControlIO : public TRcSupportControlIO
{
public:
    explicit TestSupportControlIO(int32_t kind) { m_connectorKind = kind; }

    using TRcSupportControlIO::m_qual1;
    using TRcSupportControlIO::m_qual2;
    using TRcSupportControlIO::m_signal;
    using TRcSupportControlIO::m_signalLong;
};

// A support setup whose connectors a test adds.
class TestSupportSetup : public TRcSupportSetup
{
public:
    TestSupportSetup() = default;

    TestSupportControlIO& AddControlIO(int32_t index, int32_t kind);

    using TRcSupportSetup::m_odlTxBitRate;
};

class TestFCounterSetup : public TRcFCounterSetup
{
public:
    TestFCounterSetup() = default;

    using TRcFCounterSetup::m_measureType;
};

// The setups of a one-module instrument over a descriptor: the real
// acquisition, channel-combination, sync-bus and timebase setups (published,
// so a test writes them by name) with a scripted board configuration, the
// trigger, support and counter setups a test fills, and the channel setups a
// test adds.
class TestRcInstrSetup : public TRcInstrSetup
{
public:
    TestRcInstrSetup(UTlAttrList& list, const TRcDesc& desc, bool fineTimebase = false);
    ~TestRcInstrSetup() override;

    // A published setup of the channel, found under its internal number
    // (the trigger input's under any negative one).
    TRcChannelSetup& AddChannel(const TRcChanDesc& chanDesc);
    void UseTimebase(bool present) { m_tbSetup = present ? tb.get() : nullptr; }
    void UseFCounter(bool present) { m_fcounterSetup = present ? &fcounter : nullptr; }
    // Makes the requests of the real setups coherent, as the instrument does.
    DDrStatus Update();

    UTlAttrList& list;
    TestRcBoardConf conf;
    TRcAcqSetup acq;
    TRcLUVSetup luv;
    TRcZkbusSetup zkbus;
    std::unique_ptr<TRcTbSetup> tb;
    TestTriggerSetup trigger{1};
    TestSupportSetup support;
    TestFCounterSetup fcounter;
    std::vector<std::unique_ptr<TRcChannelSetup>> channels;
};
