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
#include "UTlAttrList.h"
#include "TestPartsDesc.h"
#include "TestRcBoardConf.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TRcChanDesc;
class TRcDesc;

// A trigger descriptor offering every coupling, slope and class, two
// external inputs and wide level ranges.
class TestWideTrigDesc : public TRcDescTrigA
{
public:
    int32_t GetNbrExternalTriggers() const override { return 2; }
    int32_t GetTrigCouplingInternal() const override { return 0x1F; }
    int32_t GetTrigCouplingExternal() const override { return 0x1F; }
    int32_t GetTrigSlopeInternal() const override { return 0x3F; }
    int32_t GetTrigSlopeExternal() const override { return 0x3F; }
    int32_t GetTrigClasses() const override { return 0x7F; }
    int32_t GetTrigInternalRange() const override { return 0x7FFF; }
    int32_t GetTrigExternalRange() const override { return 0x7FFF; }
    int32_t GetTrigHoldOffTypes() const override { return 0x3; }
};

// A setting of a real setup that a test writes as if it were coherent: the
// value is requested and brought into force at once.
template <typename Attribute, typename Value> class TestSetting
{
public:
    explicit TestSetting(Attribute& attribute) : m_attribute(attribute) {}
    TestSetting& operator=(Value value)
    {
        m_attribute.Set(value, UTlAttrA::Consistency::UpdateAttribute);
        return *this;
    }

private:
    Attribute& m_attribute;
};

// What a test source is built on: its own attribute list and a descriptor
// that offers everything.
struct TestTriggerSourceBase
{
    UTlAttrList ownList{1};
    TestWideTrigDesc wideDesc;
};

// A real trigger source whose settings a test writes directly, every value
// offered and the limits wide open; it starts disabled, as one the trigger
// setup did not select.
class TestTriggerSource : private TestTriggerSourceBase, public TRcTriggerSource
{
public:
    explicit TestTriggerSource(const TRcChanDesc& chanDesc);

    // On: asked for, offering only "On" and driving the trigger, as the
    // trigger setup leaves the source it selects.
    void SetEnabled(bool on);

    using TRcTriggerSource::m_hasBothImpedances;
    using TRcTriggerSource::m_isTvCapable;
    TestSetting<UTlAttrCoherentEnum, int32_t> m_trigCoupling{TRcTriggerSource::m_trigCoupling};
    TestSetting<UTlAttrCoherentLong, int32_t> m_trigHysteresis{TRcTriggerSource::m_trigHysteresis};
    TestSetting<UTlAttrCoherentEnum, int32_t> m_trigImpedance{TRcTriggerSource::m_trigImpedance};
    TestSetting<UTlAttrCoherentDouble, double> m_trigLevel{TRcTriggerSource::m_trigLevel};
    TestSetting<UTlAttrCoherentDouble, double> m_trigLevel2{TRcTriggerSource::m_trigLevel2};
    TestSetting<UTlAttrCoherentEnum, int32_t> m_trigSlope{TRcTriggerSource::m_trigSlope};
    TestSetting<UTlAttrCoherentEnum, int32_t> m_trigTVfield{TRcTriggerSource::m_trigTVfield};
    TestSetting<UTlAttrCoherentLong, int32_t> m_trigTVline{TRcTriggerSource::m_trigTVline};
    TestSetting<UTlAttrCoherentEnum, int32_t> m_trigTVstd{TRcTriggerSource::m_trigTVstd};
};

struct TestTriggerSetupBase
{
    UTlAttrList ownList{1};
    TestWideTrigDesc wideDesc;
};

// A real trigger setup over a number of modules whose sources a test adds.
class TestTriggerSetup : private TestTriggerSetupBase, public TRcTriggerSetup
{
public:
    explicit TestTriggerSetup(uint32_t nbrBoards);

    // The next internal source of the module, or its next external one.
    TestTriggerSource& AddInternal(uint32_t board, const TRcChanDesc& chanDesc);
    TestTriggerSource& AddExternal(uint32_t board, const TRcChanDesc& chanDesc);

    TestSetting<UTlAttrCoherentEnum, int32_t> m_trigClass{TRcTriggerSetup::m_trigClass};
};

// What a test connector or support setup is built on: its own attribute
// list and a descriptor with a trigger veto and no connector.
struct TestSupportBase
{
    TestSupportBase();

    UTlAttrList ownList{1};
    TestPartsDesc ownDesc;
};

// A value of a real connector that a test writes as if it were coherent.
class TestIOValue
{
public:
    explicit TestIOValue(std::function<void(double)> set) : m_set(std::move(set)) {}
    TestIOValue& operator=(double value)
    {
        m_set(value);
        return *this;
    }

private:
    std::function<void(double)> m_set;
};

// A real control I/O connector of a kind whose settings a test writes
// directly.
class TestSupportControlIO : private TestSupportBase, public TRcSupportControlIO
{
public:
    TestSupportControlIO(int32_t index, int32_t kind);

    // The signal selection; the trigger output's level in volts; the two
    // qualifiers.
    TestIOValue m_signalLong;
    TestIOValue m_signal;
    TestIOValue m_qual1;
    TestIOValue m_qual2;
};

// A real support setup without connectors of its own, whose connectors a
// test adds.
class TestSupportSetup : private TestSupportBase, public TRcSupportSetup
{
public:
    TestSupportSetup();

    TestSupportControlIO& AddControlIO(int32_t index, int32_t kind);

    TestSetting<UTlAttrCoherentEnum, int32_t> m_odlTxBitRate{TRcSupportSetup::m_odlTxBitRate};
};

// A descriptor of a module with a frequency counter.
class TestCounterDesc : public TestPartsDesc
{
public:
    FCounterType GetFCounterType() const override { return 1; }
};

struct TestFCounterBase
{
    UTlAttrList ownList{1};
    TestCounterDesc ownDesc;
};

// A real counter setup whose measure a test writes directly.
class TestFCounterSetup : private TestFCounterBase, public TRcFCounterSetup
{
public:
    TestFCounterSetup();

    TestSetting<UTlAttrCoherentEnum, int32_t> m_measureType{TRcFCounterSetup::m_measureType};
    TestSetting<UTlAttrCoherentDouble, double> m_targetValue{TRcFCounterSetup::m_targetValue};
    TestSetting<UTlAttrCoherentDouble, double> m_apertureTime{TRcFCounterSetup::m_apertureTime};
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
