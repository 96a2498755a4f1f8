#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "MvStatusCodes.h"
#include "TRcBoardRead.h"
#include "TRcChanDesc.h"
#include "TRcFCounterCntrlStd.h"
#include "TRcInstrStateMachine.h"
#include "TRcWformAddress.h"
#include "TestRcDescField.h"
#include "TestIniFile.h"
#include "TestPartsDesc.h"
#include "TestRcSetups.h"
#include "TestTraceDevice.h"
#include "UTlAttrList.h"

namespace fcounter_cntrl_test {

// A board reader whose segment descriptors carry scripted trigger time
// stamps (picoseconds) and answer a scripted status.
class StampReader : public TRcBoardRead
{
public:
    StampReader(UTlAttrList& list, const UTlIniFile& ini) : TRcBoardRead(list, ini) {}

    DDrStatus GetNbrAcquiredSegments(const TRcInstrSetup&, const TRcInstrStateMachine&, const TRcChanDesc&,
                                     int32_t*) override
    {
        return DDrStatus();
    }
    int32_t GetNbrBytesInSegmentImage(const TRcInstrSetup&, const TRcChanDesc&, const MvReadDataMode&,
                                      const MvReadType&) override
    {
        return 0;
    }
    DDrStatus ReadDescStd(const TRcInstrSetup&, const TRcInstrStateMachine&, int32_t, int32_t segment,
                          TRcWformAddress& address) override
    {
        const auto stamp = static_cast<uint64_t>(stamps.at(static_cast<size_t>(segment)));
        address.m_timeStampLo = static_cast<uint32_t>(stamp);
        address.m_timeStampHi = static_cast<uint32_t>(stamp >> 32);
        return segment == failingSegment ? DDrStatus(MORVANE_ERROR_IO_READ) : DDrStatus();
    }
    DDrStatus ReadDescSeq(const TRcInstrSetup&, const TRcInstrStateMachine&, int32_t,
                          TRcSqnceAddress&) override
    {
        return DDrStatus();
    }
    DDrStatus ReadSingleSegment(const TRcInstrSetup&, const TRcInstrStateMachine&, const TRcChanDesc&,
                                const TRcChanConf&, MvReadDataMode, MvReadType, int32_t, int32_t, int64_t,
                                int64_t, TRcWformAddress&, void*, uint32_t, int8_t**,
                                TRcReadDataTimer&) override
    {
        return DDrStatus();
    }
    DDrStatus ReadMultiSegment(const TRcInstrSetup&, const TRcInstrStateMachine&, const TRcChanDesc&,
                               const TRcChanConf&, MvReadDataMode, MvReadType, int32_t, uint32_t, uint32_t,
                               TRcSqnceAddress&, void*, uint32_t, int8_t**, TRcReadDataTimer&) override
    {
        return DDrStatus();
    }

    std::vector<int64_t> stamps{0, 0};
    int32_t failingSegment = -1;
};

// The counter of a one-module instrument on a device that answers the
// count registers from a script; its channel 0 is the counted signal.
class CounterRig
{
public:
    CounterRig()
    {
        TestRcDescField(desc, "mode", 1, TRcFCounterCntrlStd::FreqCounterMode);
        setup = std::make_unique<TestRcInstrSetup>(setupList, desc);
        setup->UseFCounter(true);
        channel = std::make_unique<TRcChanDesc>(desc, desc, nullptr, 0, 1, -1);
        source = &setup->trigger.AddInternal(0, *channel);
        counter = std::make_unique<TRcFCounterCntrlStd>(nullptr, desc, &device.GetControl());
    }

    void Measure(int32_t measure, double target)
    {
        setup->fcounter.m_measureType = measure;
        setup->fcounter.m_targetValue = target;
        EXPECT_EQ(counter->PrepareMeasure(*setup, *channel, setup->fcounter), 0);
        EXPECT_EQ(setup->acq.SetAcqMode(TRcFCounterCntrlStd::FreqCounterMode).GetCode(), VI_SUCCESS);
        setup->Update();
    }
    // The counter value as count 2 and count 3 carry it in their upper
    // halves; count 1 holds a word that must not matter.
    void Counts(uint32_t value)
    {
        device.Script(TRcFCounterCntrlStd::Count1Address, {0xDEADBEEF});
        device.Script(TRcFCounterCntrlStd::Count2Address, {(value & 0xFFFF0000) | 0x5A5A});
        device.Script(TRcFCounterCntrlStd::Count3Address, {(value << 16) | 0xA5A5});
    }
    int32_t Read(double* result)
    {
        return counter->ReadFCounter(reader, stateMachine, *setup, *setup, *channel, result);
    }

    TestPartsDesc desc;
    TestTraceDevice device;
    UTlAttrList list{1};
    UTlAttrList setupList{1};
    std::unique_ptr<TestRcInstrSetup> setup;
    std::unique_ptr<TRcChanDesc> channel;
    TestTriggerSource* source = nullptr;
    std::unique_ptr<TRcFCounterCntrlStd> counter;
    TestIniFile ini;
    StampReader reader{list, ini};
    TRcInstrStateMachine stateMachine;
};

struct MeasureCase
{
    int32_t measure;
    double target;
    int64_t gatePicoseconds;
    uint32_t count;
    bool prescaler;
    int32_t slope;
    double result;
};

// The gate is the time between the two segments' stamps; the prescaler
// divides the input by 4, so a frequency is multiplied and a period
// divided by 4 again.
TEST(TRcFCounterCntrlStd, ResultsFollowMeasureTargetStampsAndCount)
{
    const std::vector<MeasureCase> cases{
        {0, 0.0, 1000000000, 1000, true, 4, 4.0e6},
        {0, 500.0, 1000000000, 1000, false, 0, 1.0e6},
        {0, 1000.0, 1000000000, 1000, true, 4, 4.0e6},
        {1, 0.002, 1000000000, 1000, false, 0, 1.0e-6},
        {1, 0.0005, 1000000000, 1000, true, 4, 0.25e-6},
        {1, 0.002, 1000000000, 0, false, 0, 0.0},
        {0, 0.0, 0, 1000, true, 4, 0.0},
        {2, 0.0, 1000000000, 0x12345678, false, 0, 305419896.0},
        {3, 5000.0, 0, 7, false, 0, 7.0},
    };
    for (const MeasureCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "measure " << c.measure << " target " << c.target);
        CounterRig rig;
        rig.Measure(c.measure, c.target);
        EXPECT_EQ(rig.counter->GetPrescaler(), c.prescaler);
        EXPECT_EQ(rig.source->GetTrigSlope(), c.slope);
        rig.reader.stamps = {5000000, 5000000 + c.gatePicoseconds};
        rig.Counts(c.count);
        double result = -1.0;
        EXPECT_EQ(rig.Read(&result), VI_SUCCESS);
        EXPECT_DOUBLE_EQ(result, c.result);
    }
}

// The counter value takes all 32 bits: a count of 2^31 edges or more
// (a fast input over a long aperture) is that many, in every measure.
TEST(TRcFCounterCntrlStd, CountsPastTwoToTheThirtyFirstStayPositive)
{
    const std::vector<MeasureCase> cases{
        {2, 0.0, 1000000000, 0x80000000, false, 0, 2147483648.0},
        {3, 0.0, 0, 0xFFFFFFFF, false, 0, 4294967295.0},
        {0, 500.0, 10000000000000, 0xC0000000, false, 0, 3221225472.0 / 10.0},
        {1, 0.002, 10000000000000, 0x80000000, false, 0, 10.0 / 2147483648.0},
    };
    for (const MeasureCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "measure " << c.measure << " count " << c.count);
        CounterRig rig;
        rig.Measure(c.measure, c.target);
        rig.reader.stamps = {0, c.gatePicoseconds};
        rig.Counts(c.count);
        double result = -1.0;
        EXPECT_EQ(rig.Read(&result), VI_SUCCESS);
        EXPECT_DOUBLE_EQ(result, c.result);
    }
}

TEST(TRcFCounterCntrlStd, GateAndCountingSetupsAreWrittenIntoTheUserSetup)
{
    CounterRig rig;
    rig.setup->fcounter.m_apertureTime = 0.02;
    rig.Measure(0, 0.0);
    const TRcTbSetup& tb = *rig.setup->GetTbSetup();
    EXPECT_EQ(tb.GetMemSegments(UTlVar::Status::Requested), 2);
    EXPECT_DOUBLE_EQ(tb.GetDelay(UTlVar::Status::Requested), -5e-5);
    EXPECT_EQ(rig.setup->trigger.GetTrigClass(), 2);

    CounterRig count;
    count.Measure(2, 0.0);
    const TRcTbSetup& countTb = *count.setup->GetTbSetup();
    EXPECT_EQ(countTb.GetMemSegments(UTlVar::Status::Requested), 1);
    EXPECT_EQ(countTb.GetMemSamples(UTlVar::Status::Requested), 1000);
    EXPECT_DOUBLE_EQ(countTb.GetDelay(UTlVar::Status::Requested), 0.0);
}

// The high word of a stamp is signed: a gate across zero still counts its
// length.
TEST(TRcFCounterCntrlStd, StampsWithANegativeHighWordGiveThePositiveGate)
{
    CounterRig rig;
    rig.Measure(0, 500.0);
    rig.reader.stamps = {-500000000, 500000000};
    rig.Counts(2000);
    double result = 0.0;
    EXPECT_EQ(rig.Read(&result), VI_SUCCESS);
    EXPECT_DOUBLE_EQ(result, 2.0e6);
}

// No counter acquisition, a descriptor that cannot be read, a register
// list the device refuses: the status says so and the result stays.
TEST(TRcFCounterCntrlStd, FailuresWriteNoResult)
{
    CounterRig notCounting;
    notCounting.Measure(0, 500.0);
    notCounting.setup->acq.SetAcqMode(0);
    notCounting.setup->Update();
    double result = -1.0;
    EXPECT_EQ(notCounting.Read(&result), MORVANE_ERROR_NO_DATA);
    EXPECT_EQ(result, -1.0);

    CounterRig badDesc;
    badDesc.Measure(1, 0.002);
    badDesc.reader.failingSegment = 1;
    badDesc.Counts(1000);
    EXPECT_EQ(badDesc.Read(&result), MORVANE_ERROR_IO_READ);
    EXPECT_EQ(result, -1.0);

    CounterRig badList;
    badList.Measure(2, 0.0);
    badList.Counts(1000);
    badList.device.FailRequest(0, MORVANE_ERROR_IO_READ);
    EXPECT_NE(badList.Read(&result), VI_SUCCESS);
    EXPECT_EQ(result, -1.0);
}

} // namespace fcounter_cntrl_test
