#include <gtest/gtest.h>

#include "DDrStatus.h"
#include "DTmParametersTDC.h"
#include "DTmSupportSetupTDC.h"
#include "DTmTestDesc.h"
#include "FailingAllocations.h"
#include "MvStatusCodes.h"
#include "UTlAttrDoubleA.h"
#include "UTlAttrList.h"
#include "UTlAttrLongA.h"

#include <array>
#include <cfenv>
#include <memory>
#include <new>
#include <random>

namespace {

constexpr UTlAttrA::Consistency Requested = UTlAttrA::Consistency::SetOnly;

class SupportSetupRig
{
public:
    explicit SupportSetupRig(const char* model, const uint8_t* corrections = nullptr)
        : desc(MakeTdcDesc(model, corrections)), setup(list, *desc)
    {}

    UTlAttrLongA& Long(const char* name) { return dynamic_cast<UTlAttrLongA&>(*FindAttribute(list, name)); }
    UTlAttrDoubleA& Real(const char* name)
    {
        return dynamic_cast<UTlAttrDoubleA&>(*FindAttribute(list, name));
    }
    DTmParametersTDC Parameters()
    {
        DTmParametersTDC parameters = DTmParametersTDC::MakeDefault();
        setup.MakeParameters(&parameters);
        return parameters;
    }

    UTlAttrList list{1};
    std::unique_ptr<DTmDesc> desc;
    DTmSupportSetupTDC setup;
};

TEST(DTmSupportSetupTDC, DefaultsFollowTheModel)
{
    constexpr std::array<uint8_t, 13> factory = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 200, 201, 255};
    SupportSetupRig jr596("JR596", factory.data());
    EXPECT_EQ(jr596.Long("tcStartCount").Get(), 1);
    EXPECT_EQ(jr596.Long("tcAcqType").Get(), 1);
    EXPECT_EQ(jr596.Long("ckReference").Get(), 1);
    EXPECT_EQ(jr596.Long("Correct12").Get(), 255);
    EXPECT_EQ(jr596.Long("Correct0").Get(), 9);
    EXPECT_EQ(&jr596.setup.Correct(0), &jr596.setup.Correct(13));
    EXPECT_EQ(&jr596.setup.Correct(-4), FindAttribute(jr596.list, "Correct0"));
    EXPECT_EQ(&jr596.setup.Correct(12), FindAttribute(jr596.list, "Correct12"));
    // The debug selectors are never published.
    EXPECT_EQ(FindAttribute(jr596.list, "tcAux1Debug"), nullptr);
    const DTmParametersTDC parameters = jr596.Parameters();
    EXPECT_EQ(parameters.aux1Debug, -1);
    EXPECT_EQ(parameters.aux2Debug, -1);
    EXPECT_EQ(parameters.corrections[10], 200);
    EXPECT_EQ(parameters.acqMode, 1);
    EXPECT_EQ(parameters.clockReference, 1);

    SupportSetupRig jr576("JR576");
    EXPECT_EQ(jr576.Long("tcStartCount").Get(), 0);
    EXPECT_EQ(jr576.Long("tcAcqType").Get(), 2);
    SupportSetupRig jr598("JR598");
    EXPECT_EQ(jr598.Long("tcAcqType").Get(), 1);
}

TEST(DTmSupportSetupTDC, TimeoutInTicksOfThirtyNanoseconds)
{
    SupportSetupRig rig("JR596");
    const std::pair<double, int64_t> table[] = {
        {1e-6, 33}, {16.10612733, 536870911}, {0.0, 0}, {99.0, 536870911}};
    for (const auto& [seconds, ticks] : table) {
        rig.Real("tcTimeout").Set(seconds, Requested);
        rig.setup.Update();
        EXPECT_EQ(rig.Parameters().timeoutTicks, ticks) << seconds;
    }
}

// The ticks of a time-out on a whole number of them are those of the division
// to nearest, whatever rounding mode the caller's program runs in: 4.02 us is
// 134 ticks, 133.99999999999997 rounding downward.
TEST(DTmSupportSetupTDC, TimeoutTicksAreTheSameInEveryRoundingMode)
{
    SupportSetupRig rig("JR596");
    const std::pair<double, int64_t> table[] = {{4.02e-6, 134}, {8.22e-6, 274}, {1.557e-5, 519}};
    for (const auto& [seconds, ticks] : table) {
        rig.Real("tcTimeout").Set(seconds, Requested);
        rig.setup.Update();
        for (const int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
            const int saved = std::fegetround();
            std::fesetround(mode);
            const int64_t made = rig.Parameters().timeoutTicks;
            std::fesetround(saved);
            EXPECT_EQ(made, ticks) << seconds << " mode " << mode;
        }
    }
}

TEST(DTmSupportSetupTDC, StartCountIsReplacedByTheModelsCount)
{
    SupportSetupRig jr596("JR596");
    jr596.Long("tcStartCount").Set(5, Requested);
    jr596.setup.Update();
    EXPECT_EQ(jr596.Long("tcStartCount").Get(), 512);
    EXPECT_EQ(jr596.Parameters().startCountFlag, 1);
    jr596.setup.Update();
    EXPECT_EQ(jr596.Long("tcStartCount").Get(), 512);
    jr596.Long("tcStartCount").Set(1, Requested);
    jr596.setup.Update();
    jr596.setup.Update();
    EXPECT_EQ(jr596.Long("tcStartCount").Get(), 1);
    EXPECT_EQ(jr596.Parameters().startCountFlag, 0);

    SupportSetupRig jr598("JR598");
    jr598.Long("tcStartCount").Set(7, Requested);
    jr598.setup.Update();
    jr598.setup.Update();
    EXPECT_EQ(jr598.Long("tcStartCount").Get(), 64);

    SupportSetupRig jr576("JR576");
    jr576.Long("tcStartCount").Set(300, Requested);
    jr576.setup.Update();
    jr576.setup.Update();
    EXPECT_EQ(jr576.Long("tcStartCount").Get(), 0);
    EXPECT_EQ(jr576.Parameters().startCountFlag, 1);
}

// The model's count is in force after the update that replaced the request:
// a JR576 asked for a start count of 1 loaded the flag of a single start
// once, and the flag of counted starts after any later update.
TEST(DTmSupportSetupTDC, StartCountIsTheModelsAfterOneUpdate)
{
    struct Case
    {
        const char* model;
        int32_t requested;
        int32_t count;
        int32_t flag;
    };
    const Case table[] = {
        {"JR576", 1, 0, 1}, {"JR576", 0, 0, 1},    {"JR576", 512, 0, 1},   {"JR596", 0, 512, 1},
        {"JR596", 1, 1, 0}, {"JR596", 2, 512, 1},  {"JR596", 999, 512, 1}, {"JR598", 0, 64, 1},
        {"JR598", 1, 1, 0}, {"JR598", 511, 64, 1}, {"JR598", -3, 64, 1},
    };
    for (const Case& entry : table) {
        SupportSetupRig rig(entry.model);
        rig.Long("tcStartCount").Set(entry.requested, Requested);
        rig.setup.Update();
        EXPECT_EQ(rig.Long("tcStartCount").Get(), entry.count) << entry.model << " " << entry.requested;
        EXPECT_EQ(rig.Parameters().startCountFlag, entry.flag) << entry.model << " " << entry.requested;
    }

    // A second update, as any later configuration runs, changes nothing.
    std::mt19937 random(576);
    std::uniform_int_distribution<int32_t> count(-8, 520);
    for (const char* model : {"JR576", "JR596", "JR598"}) {
        SupportSetupRig rig(model);
        for (int32_t trial = 0; trial < 200; ++trial) {
            const int32_t requested = trial % 4 == 0 ? 1 : count(random);
            rig.Long("tcStartCount").Set(requested, Requested);
            rig.setup.Update();
            const int32_t once = rig.Long("tcStartCount").Get();
            const int32_t flag = rig.Parameters().startCountFlag;
            rig.setup.Update();
            EXPECT_EQ(rig.Long("tcStartCount").Get(), once) << model << " " << requested;
            EXPECT_EQ(rig.Parameters().startCountFlag, flag) << model << " " << requested;
        }
    }
}

TEST(DTmSupportSetupTDC, ConnectorsAndClockOutput)
{
    SupportSetupRig rig("JR576");
    EXPECT_EQ(rig.setup.ConfigControlIO(1, 34, 0x1234 << 8 | 1, 0.0).GetCode(), 0);
    rig.setup.Update();
    DTmParametersTDC parameters = rig.Parameters();
    EXPECT_EQ(parameters.aux1Signal, 34);
    EXPECT_EQ(parameters.aux1Config, 0x123401);
    rig.setup.ConfigControlIO(1, 32, 1, 0.0);
    rig.setup.Update();
    EXPECT_EQ(rig.Parameters().aux1Config, 1);
    int32_t signal = 0;
    int32_t qualifier = 0;
    double second = 5.0;
    // The clock-output value is reported whatever the signal.
    EXPECT_EQ(rig.setup.GetControlIO(1, &signal, &qualifier, &second).GetCode(), 0);
    EXPECT_EQ(signal, 32);
    EXPECT_EQ(qualifier, 0x123401);
    EXPECT_EQ(second, 0.0);
    EXPECT_EQ(rig.setup.ConfigControlIO(13, 4, 0, 0.0).GetCode(), 0);
    rig.setup.Update();
    EXPECT_EQ(rig.setup.GetControlIO(13, &signal, &qualifier, nullptr).GetCode(), 0);
    EXPECT_EQ(signal, 4);
    EXPECT_EQ(qualifier, 0);
    EXPECT_EQ(static_cast<uint32_t>(rig.Parameters().vetoMode), 0x80000002u);
    EXPECT_EQ(rig.setup.ConfigControlIO(3, 1, 0, 0.0).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    signal = 77;
    EXPECT_EQ(rig.setup.GetControlIO(0, &signal, nullptr, nullptr).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(signal, 77);
    EXPECT_EQ(rig.setup.GetControlIO(2, nullptr, nullptr, nullptr).GetCode(), 0);
}

TEST(DTmSupportSetupTDC, VetoAndSignalsUnavailableOnJR596AreMoved)
{
    SupportSetupRig rig("JR596");
    rig.setup.ConfigControlIO(13, 4, 0, 0.0);
    rig.setup.ConfigControlIO(2, 16, 0, 0.0);
    rig.setup.Update();
    EXPECT_NE(rig.Long("tcVetoSignal").Get(), 4);
    EXPECT_EQ(rig.Long("tcAux2Signal").Get(), 16);
    rig.setup.ConfigControlIO(2, 34, 0, 0.0);
    rig.setup.Update();
    EXPECT_NE(rig.Long("tcAux2Signal").Get(), 34);
    rig.setup.ConfigControlIO(13, 3, 0, 0.0);
    rig.setup.Update();
    EXPECT_EQ(static_cast<uint32_t>(rig.Parameters().vetoMode), 0x80000001u);
}

TEST(DTmSupportSetupTDC, CalibrationClearsTheCorrections)
{
    constexpr std::array<uint8_t, 13> factory = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    SupportSetupRig rig("JR596", factory.data());
    rig.Long("tcAcqType").Set(0, Requested);
    rig.Long("tcTestTrigger").Set(1, Requested);
    rig.setup.Update();
    const DTmParametersTDC parameters = rig.Parameters();
    EXPECT_EQ(static_cast<uint32_t>(parameters.acqMode), 0x80000000u);
    EXPECT_EQ(parameters.testTrigger, 1);
    for (int32_t correction : parameters.corrections) {
        EXPECT_EQ(correction, 0);
    }
    rig.setup.MakeParameters(nullptr);
}

TEST(DTmSupportSetupTDC, DestructionTakesTheAttributesOut)
{
    UTlAttrList list{1};
    const auto desc = MakeTdcDesc("JR598");
    {
        DTmSupportSetupTDC setup(list, *desc);
        EXPECT_NE(FindAttribute(list, "ckOutput"), nullptr);
    }
    EXPECT_EQ(FindAttribute(list, "ckOutput"), nullptr);
    EXPECT_EQ(FindAttribute(list, "Correct7"), nullptr);
}

// A construction that runs out of memory while it publishes its attributes
// leaves none of them in the list: no destructor would take them out, and
// the list would keep pointers to freed attributes.
TEST(DTmSupportSetupTDC, AConstructionThatRunsOutOfMemoryLeavesNoAttributeInTheList)
{
    const auto desc = MakeTdcDesc("JR596");
    const char* const names[] = {"tcTestTrigger",   "tcStartCount",    "tcAcqType",    "tcTimeout",
                                 "tcTimeoutMode",   "ckReference",     "tcAux1Signal", "tcAux2Signal",
                                 "tcAux1Impedance", "tcAux2Impedance", "tcVetoSignal", "ckOutput",
                                 "Correct0",        "Correct12"};
    long number = 1;
    for (;; ++number) {
        UTlAttrList list{1};
        bool thrown = false;
        {
            const failing_allocations::FailingAllocations failing(number);
            try {
                std::make_unique<DTmSupportSetupTDC>(list, *desc);
            } catch (const std::bad_alloc&) {
                thrown = true;
            }
        }
        if (!thrown) {
            break;
        }
        for (const char* name : names) {
            UTlAttrList::iterator entry;
            EXPECT_FALSE(list.Find(name, 0, entry)) << name << ", allocation " << number;
        }
    }
    EXPECT_GT(number, 1);
}

} // namespace
