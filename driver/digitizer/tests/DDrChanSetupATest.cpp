#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "DDrChanSetupA.h"
#include "DDrStatus.h"
#include "RcSetupTestSupport.h"
#include "TestListedAfterFailedMaking.h"
#include "TRcChanDesc.h"
#include "TRcDesc.h"
#include "UTlAttrList.h"
#include "UTlCoherentEnum.h"

namespace {

class TestChanSetup : public DDrChanSetupA
{
public:
    using DDrChanSetupA::DDrChanSetupA;

    void BackAnnotate() override {}
    void SaveSetup() override {}
    DDrStatus Update() override { return DDrStatus(); }
    DDrStatus GetInfo(const char*, void*) const override { return DDrStatus(); }
};

class DDrChanSetupATest : public ::testing::Test
{
protected:
    DDrChanSetupATest() : m_desc(MvIfaceStandardLoad, MvDevTypeDigitizer)
    {
        m_desc.BuildNewFrontend(2, 4);
        m_desc.BuildNewTrigger(0, 1);
    }

    TRcChanDesc Channel(int32_t channel) const
    {
        return TRcChanDesc(m_desc, m_desc, nullptr, channel, 1, -1);
    }

    std::string Text(int32_t channel, const char* name) const
    {
        char text[64] = "absent";
        m_list.GetAttrString(channel, name, text, sizeof text);
        return text;
    }

    TRcDesc m_desc;
    UTlAttrList m_list{1};
};

TEST_F(DDrChanSetupATest, PublishedSetupsShowTypeAndConnector)
{
    {
        const TestChanSetup input(m_list, Channel(1), UTlSetupBase::Visibility::Publish);
        const TestChanSetup trigger(m_list, Channel(-1), UTlSetupBase::Visibility::Publish);
        EXPECT_EQ("1GHz", Text(3, "chType"));
        EXPECT_EQ("INPUT 3", Text(3, "chConnectorName"));
        EXPECT_EQ("Trigger", Text(-1, "chType"));
        EXPECT_EQ("absent", Text(-1, "chConnectorName")) << "no connector for an internal number below 0";
        EXPECT_FALSE(input.IsCalibrating());
        // A private and a calibration setup of the same channel publish
        // nothing, and their end leaves the published entries in place.
        {
            const TestChanSetup working(m_list, Channel(1), UTlSetupBase::Visibility::Private);
            const TestChanSetup calibration(m_list, Channel(1), UTlSetupBase::Visibility::Calibration);
            EXPECT_TRUE(calibration.IsCalibrating());
            EXPECT_EQ(1, calibration.GetCalState());
            EXPECT_FALSE(working.IsCalibrating());
        }
        EXPECT_EQ("INPUT 3", Text(3, "chConnectorName"));
        EXPECT_EQ("1GHz", Text(3, "chType"));
    }
    EXPECT_EQ("absent", Text(3, "chType"));
    EXPECT_EQ("absent", Text(3, "chConnectorName"));
    EXPECT_EQ("absent", Text(-1, "chType"));
}

TEST_F(DDrChanSetupATest, CopyTakesTextsAndCalibrationState)
{
    TestChanSetup target(m_list, Channel(0), UTlSetupBase::Visibility::Publish);
    TestChanSetup source(m_list, Channel(-2), UTlSetupBase::Visibility::Private);
    source.SetCalState(2);
    target.Copy(source);
    EXPECT_EQ(2, target.GetCalState());
    EXPECT_TRUE(target.IsCalibrating());
    EXPECT_EQ("Trigger", Text(4, "chType"));
    EXPECT_EQ("PXI Star TRG", Text(4, "chConnectorName"));
}

TEST_F(DDrChanSetupATest, CouplingAndImpedanceCodings)
{
    const TestChanSetup setup(m_list, Channel(0), UTlSetupBase::Visibility::Private);
    const std::array<std::pair<int32_t, int32_t>, 8> fromCombined{
        {{0, 0}, {1, 1}, {2, 1}, {1, 2}, {2, 2}, {1, 1}, {1, 1}, {1, 1}}};
    for (MvCouplAndImp combined = 0; combined < 8; ++combined) {
        DDrChanSetupA::Coupling coupling = -1;
        DDrChanSetupA::Impedance impedance = -1;
        setup.FromOldToNew(combined == 6 ? -1 : combined, coupling, impedance);
        EXPECT_EQ(fromCombined[static_cast<std::size_t>(combined)], std::pair(coupling, impedance))
            << combined;
    }
    // By coupling (rows 0 to 3) and impedance (columns 0 to 5).
    const int32_t toCombined[4][6] = {
        {0, 0, 0, 0, 0, 0}, {0, 1, 3, 1, 3, 1}, {0, 2, 4, 2, 4, 1}, {0, 1, 1, 1, 1, 1}};
    for (int32_t coupling = 0; coupling < 4; ++coupling) {
        for (int32_t impedance = 0; impedance < 6; ++impedance) {
            MvCouplAndImp combined = -1;
            setup.FromNewToOld(coupling, impedance, combined);
            EXPECT_EQ(toCombined[coupling][impedance], combined) << coupling << ' ' << impedance;
        }
    }
}

// A published setup whose making runs out of memory, whichever allocation
// fails, leaves neither its type nor its connector in the list.
TEST_F(DDrChanSetupATest, AMakingThatRunsOutOfMemoryLeavesNoAttributeListed)
{
    const TRcChanDesc channel = Channel(1);
    const auto make = [&channel](UTlAttrList& list) {
        return std::make_unique<TestChanSetup>(list, channel, UTlSetupBase::Visibility::Publish);
    };
    EXPECT_EQ(TestWronglyListedAfterFailedMaking(make, {{"chType", 3}, {"chConnectorName", 3}}),
              std::vector<std::string>{});
}

TEST_F(DDrChanSetupATest, ClassWideTables)
{
    const std::pair<MvFixedFS, double> volts[] = {{0, 0.0},  {1, 0.001}, {13, 0.05},  {22, 1.0}, {23, 1.75},
                                                  {25, 2.2}, {34, 50.0}, {41, 500.0}, {42, 0.0}, {-1, 0.0}};
    for (const auto& [code, value] : volts) {
        EXPECT_EQ(value, DDrChanSetupA::ConvertFullScaleToVolts(code)) << code;
    }
    for (int32_t code = 1; code < DDrChanSetupA::NbrFullScales; ++code) {
        EXPECT_LT(DDrChanSetupA::l_doubleFullScale[code - 1], DDrChanSetupA::l_doubleFullScale[code]) << code;
    }
    for (int32_t code = 1; code < DDrChanSetupA::NbrOffsetRanges; ++code) {
        EXPECT_LT(DDrChanSetupA::l_floatOffsetRange[code - 1], DDrChanSetupA::l_floatOffsetRange[code])
            << code;
    }
    EXPECT_EQ(1.0f, DDrChanSetupA::l_floatOffsetRange[19]);
    EXPECT_EQ(200.0f, DDrChanSetupA::l_floatOffsetRange[40]);
    EXPECT_EQ(800.0f, DDrChanSetupA::l_floatOffsetRange[45]);
    EXPECT_EQ(35e6, DDrChanSetupA::l_doubleBwlValues[5]);
    EXPECT_STREQ("AC", DDrChanSetupA::l_couplingText[2]);
    EXPECT_STREQ("50 with 1M entry", DDrChanSetupA::l_impedanceText[4]);
    EXPECT_STREQ("B", DDrChanSetupA::l_multiInputText[1]);
    const UTlCoherentEnum& conversion = DDrChanSetupA::InitFullScaleForConversion();
    EXPECT_EQ(&conversion, &DDrChanSetupA::InitFullScaleForConversion());
    EXPECT_EQ(22, conversion.Get());
    EXPECT_EQ(42, conversion.GetNbrEnum());
}

} // namespace
