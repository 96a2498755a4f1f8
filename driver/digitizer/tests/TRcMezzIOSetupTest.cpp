#include <gtest/gtest.h>

#include "RcSetupTestSupport.h"
#include "TRcMezzIOSetup.h"
#include "TestPartsDesc.h"

#include <memory>

namespace mezz_io_setup_test {

// A module whose mezzanine I/O type, JDQ7 option and channels a test sets.
class MezzDesc : public TestPartsDesc
{
public:
    int32_t GetMezzIOType() const override { return mezzIOType; }
    bool GetHasJDQ7() const override { return jdq7; }
    int32_t GetNbrOfGenChannels() const override { return generators; }
    int32_t GetNbrOfDigChannels() const override { return digitizers; }

    int32_t mezzIOType = 1;
    bool jdq7 = false;
    int32_t generators = 0;
    int32_t digitizers = 4;
};

constexpr int32_t Module2 = 2;

// The list only stores requests, as the instrument's does before it
// updates its setups.
class MezzRig
{
public:
    MezzRig() { list.SetAttrOption("disableUpdate", 1, nullptr); }

    TRcMezzIOSetup& Make(const UTlSetupBase::Visibility& visibility = RcPublish)
    {
        setup.reset();
        setup = std::make_unique<TRcMezzIOSetup>(list, desc, DDrBoardId(2), visibility);
        return *setup;
    }
    bool Listed(const char* name) const
    {
        UTlAttrA* attribute = nullptr;
        return list.GetAttr(Module2, name, MvAttrVisibilityPrivate, attribute).GetCode() == 0;
    }
    void Request(const char* name, int32_t value) { list.SetAttrLong(Module2, name, value, false); }

    UTlAttrList list{1};
    MezzDesc desc;
    std::unique_ptr<TRcMezzIOSetup> setup;
};

TEST(TRcMezzIOSetup, OnlyAMezzanineWithConvertersListsItsAttributesYetEveryOneUpdates)
{
    MezzRig rig;
    rig.desc.mezzIOType = 0;
    TRcMezzIOSetup& plain = rig.Make();
    EXPECT_FALSE(rig.Listed("mezzIOClock"));
    EXPECT_EQ(plain.GetAcqSize(), 0);
    EXPECT_EQ(plain.GetAdcNbr(), 0);
    bool changed = true;
    EXPECT_EQ(plain.Update(false, &changed).GetCode(), 0);
    EXPECT_FALSE(changed);
    EXPECT_DOUBLE_EQ(plain.GetFreqAdcAux(), 6.25e7);

    rig.desc.mezzIOType = 1;
    TRcMezzIOSetup& full = rig.Make();
    for (const char* name :
         {"mezzIOAcqMode", "mezzIOClock", "mezzIOGenMode", "mezzIOAcqSize", "mezzIOAcqBits", "mezzIONbrAdc",
          "mezzIOGenBits", "mezzIONbrDac", "mezzIOFreqDacAux", "mezzIOFreqAdcAux", "mezzIOGenSinusDDSFreq",
          "mezzIOGenFixedVal", "mezzIOGenPeriod"}) {
        EXPECT_TRUE(rig.Listed(name)) << name;
    }
    EXPECT_EQ(full.GetAcqSize(), 8192);
    EXPECT_EQ(full.GetAdcNbr(), 1);
    EXPECT_EQ(full.GetDacNbr(), 1);
    EXPECT_DOUBLE_EQ(full.GetFreqAdcAux(), 0.0);
    rig.Make(RcCalibration);
    EXPECT_FALSE(rig.Listed("mezzIOClock"));
}

TEST(TRcMezzIOSetup, TheJDQ7OptionGivesTwoConvertersInNoneOutAndTheFastConverterClock)
{
    MezzRig rig;
    rig.desc.jdq7 = true;
    TRcMezzIOSetup& setup = rig.Make();
    EXPECT_EQ(setup.GetAdcNbr(), 2);
    EXPECT_EQ(setup.GetDacNbr(), 0);
    setup.Update(false, nullptr);
    EXPECT_DOUBLE_EQ(setup.GetFreqAdcAux(), 1.25e8);
    EXPECT_DOUBLE_EQ(setup.GetFreqDacAux(), 1.25e8);
}

TEST(TRcMezzIOSetup, TheClockChoiceFollowsTheModeAndSetsTheFrequenciesOfAGenerator)
{
    MezzRig rig;
    rig.desc.digitizers = 0;
    rig.desc.generators = 2;
    TRcMezzIOSetup& setup = rig.Make();
    rig.Request("mezzIOClock", 1);
    rig.list.SetAttrDouble(Module2, "mezzIOGenSinusDDSFreq", 5e7, false);
    bool changed = false;
    setup.Update(false, &changed);
    EXPECT_EQ(setup.GetClock(), 0);
    EXPECT_EQ(RcOffered(rig.list, Module2, "mezzIOClock"), (std::vector<int32_t>{0}));
    EXPECT_DOUBLE_EQ(setup.GetFreqDacAux(), 8.4e7);
    EXPECT_DOUBLE_EQ(setup.GetFreqAdcAux(), 2.1e7);
    EXPECT_DOUBLE_EQ(setup.GetDacFreq(), 4.2e7);
    EXPECT_TRUE(changed);

    rig.Request("mezzIOClock", 2);
    rig.list.SetAttrDouble(Module2, "mezzIOGenSinusDDSFreq", 9e7, false);
    setup.Update(true, &changed);
    EXPECT_EQ(RcOffered(rig.list, Module2, "mezzIOClock"), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(setup.GetClock(), 2);
    EXPECT_DOUBLE_EQ(setup.GetFreqDacAux(), 1.25e8);
    EXPECT_DOUBLE_EQ(setup.GetFreqAdcAux(), 6.25e7);
    EXPECT_DOUBLE_EQ(setup.GetDacFreq(), 6.25e7);
    EXPECT_TRUE(changed);
    setup.Update(true, &changed);
    EXPECT_FALSE(changed);

    // Back to synchronous: the clock is adapted, which is a change.
    setup.BackAnnotate();
    setup.Update(false, &changed);
    EXPECT_EQ(setup.GetClock(), 0);
    EXPECT_TRUE(changed);
}

TEST(TRcMezzIOSetup, ADigitizerKeepsItsConverterClocksAndOffersNoDoubledClock)
{
    MezzRig rig;
    TRcMezzIOSetup& setup = rig.Make();
    rig.Request("mezzIOClock", 2);
    setup.Update(true, nullptr);
    EXPECT_EQ(RcOffered(rig.list, Module2, "mezzIOClock"), (std::vector<int32_t>{1}));
    EXPECT_EQ(setup.GetClock(), 1);
    EXPECT_DOUBLE_EQ(setup.GetFreqDacAux(), 1.25e8);
    EXPECT_DOUBLE_EQ(setup.GetFreqAdcAux(), 6.25e7);
}

TEST(TRcMezzIOSetup, GenerationValuesKeepTheirPublishedLimitsAndReportChanges)
{
    MezzRig rig;
    TRcMezzIOSetup& setup = rig.Make();
    struct Case
    {
        const char* name;
        int32_t value;
        int32_t coherent;
    };
    for (const Case& c :
         {Case{"mezzIOGenFixedVal", 5000, 2048}, Case{"mezzIOGenFixedVal", -5000, -2048},
          Case{"mezzIOGenPeriod", 300, 255}, Case{"mezzIOGenMode", 6, 6}, Case{"mezzIOAcqMode", 1, 1}}) {
        rig.Request(c.name, c.value);
        bool changed = false;
        setup.Update(false, &changed);
        int32_t value = 0;
        rig.list.GetAttrLong(Module2, c.name, &value);
        EXPECT_EQ(value, c.coherent) << c.name;
        // The acquisition mode is no generation setting.
        EXPECT_EQ(changed, std::string(c.name) != "mezzIOAcqMode") << c.name;
    }
    UTlAttrList otherList(1);
    TRcMezzIOSetup copy(otherList, rig.desc, DDrBoardId(0), RcPrivate);
    setup.SaveSetup();
    copy.Copy(setup);
    EXPECT_EQ(copy.GetDacVal(), -2048);
    EXPECT_EQ(copy.GetDacPeriod(), 255);
    EXPECT_EQ(copy.GetGenMode(), 6);
    EXPECT_EQ(copy.GetAcqMode(), 1);
}

} // namespace mezz_io_setup_test
