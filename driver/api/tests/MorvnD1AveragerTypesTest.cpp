// The typed averager entries on a simulated averager model: a name whose
// value is of the other type than the caller's storage is refused, and
// nothing is read from or written into that storage.
#include <gtest/gtest.h>

#include <cstring>

#include "MissingTool.h"
#include "MorvnLibraryFixture.h"
#include "MvDrvD1Averager.h"
#include "MvStatusCodes.h"
#include "TurkishLocale.h"

namespace morvn_d1_averager_types_test {

struct Keyword
{
    const char* name;
    ViUInt32 channel;
};

constexpr Keyword RealKeywords[] = {
    {"THRESHOLD", 1}, {"NoiseBase", 1}, {"STARTDELTAPOSPEAKV", 2}, {"VALIDDELTANEGPEAKV", 1}};
constexpr Keyword IntegerKeywords[] = {
    {"NBRSAMPLES", 0}, {"NOISEBASEENABLE", 1}, {"STOPDELAY", 0}, {"InvertData", 2}};

// A value with a guard word behind it: a write of eight bytes into the four
// of the value shows in the guard.
struct GuardedInt32
{
    ViInt32 value = 0x5A5A5A5A;
    ViInt32 guard = 0x5A5A5A5A;
};

class MorvnD1AveragerTypesTest : public MorvnLibraryFixture
{
protected:
    void SetUp() override
    {
        MorvnLibraryFixture::SetUp();
        handle = OpenSimulated("PCI::HQ896");
    }

    ViReal64 Real(const Keyword& keyword) const
    {
        ViReal64 value = 0;
        EXPECT_EQ(MorvnD1_getAvgConfig(handle, keyword.channel, keyword.name, &value), VI_SUCCESS)
            << keyword.name;
        return value;
    }
    ViInt32 Integer(const Keyword& keyword) const
    {
        ViInt32 value = 0;
        EXPECT_EQ(MorvnD1_getAvgConfig(handle, keyword.channel, keyword.name, &value), VI_SUCCESS)
            << keyword.name;
        return value;
    }

    ViSession handle = 0;
};

TEST_F(MorvnD1AveragerTypesTest, Int32EntriesRefuseRealNamesAndTouchNothing)
{
    for (const Keyword& keyword : RealKeywords) {
        const ViReal64 before = Real(keyword);
        GuardedInt32 read;
        EXPECT_EQ(MorvnD1_getAvgConfigInt32(handle, keyword.channel, keyword.name, &read.value),
                  VI_ERROR_PARAMETER4)
            << keyword.name;
        EXPECT_EQ(read.value, 0x5A5A5A5A) << keyword.name;
        EXPECT_EQ(read.guard, 0x5A5A5A5A) << keyword.name;
        EXPECT_EQ(MorvnD1_configAvgConfigInt32(handle, keyword.channel, keyword.name, 7), VI_ERROR_PARAMETER4)
            << keyword.name;
        EXPECT_EQ(Real(keyword), before) << keyword.name;
    }
}

TEST_F(MorvnD1AveragerTypesTest, Real64EntriesRefuseIntegerNamesAndTouchNothing)
{
    for (const Keyword& keyword : IntegerKeywords) {
        const ViInt32 before = Integer(keyword);
        unsigned char read[sizeof(ViReal64)];
        std::memset(read, 0xA5, sizeof read);
        EXPECT_EQ(MorvnD1_getAvgConfigReal64(handle, keyword.channel, keyword.name,
                                             reinterpret_cast<ViReal64*>(read)),
                  VI_ERROR_PARAMETER4)
            << keyword.name;
        for (const unsigned char byte : read) {
            EXPECT_EQ(byte, 0xA5) << keyword.name;
        }
        EXPECT_EQ(MorvnD1_configAvgConfigReal64(handle, keyword.channel, keyword.name, 3.0),
                  VI_ERROR_PARAMETER4)
            << keyword.name;
        EXPECT_EQ(Integer(keyword), before) << keyword.name;
    }
}

// A program that set a Turkish locale still finds the names written with a
// lower-case 'i'.
TEST_F(MorvnD1AveragerTypesTest, NamesMatchInAnyCaseInATurkishLocale)
{
    const ViReal64 noiseBase = Real({"NOISEBASE", 1});
    const ViInt32 noiseBaseEnable = Integer({"NOISEBASEENABLE", 1});
    const TurkishLocale turkish;
    if (!turkish.Active()) {
        MV_SKIP_FOR_MISSING_TOOL() << "localedef or the Turkish locale source is missing";
    }
    ViReal64 real = -1;
    EXPECT_EQ(MorvnD1_getAvgConfigReal64(handle, 1, "NoiseBase", &real), VI_SUCCESS);
    EXPECT_EQ(real, noiseBase);
    GuardedInt32 read;
    EXPECT_EQ(MorvnD1_getAvgConfigInt32(handle, 1, "NoiseBaseEnable", &read.value), VI_SUCCESS);
    EXPECT_EQ(read.value, noiseBaseEnable);
    EXPECT_GE(MorvnD1_configAvgConfigInt32(handle, 0, "NbrSamples", 2048), VI_SUCCESS);
    EXPECT_EQ(Integer(IntegerKeywords[0]), 2048);
}

// Storage of the name's own type goes through, and agrees with the
// untyped entries, which keep leaving the type to the name.
TEST_F(MorvnD1AveragerTypesTest, EntriesOfTheNamesTypeAgreeWithTheUntypedOnes)
{
    for (const Keyword& keyword : IntegerKeywords) {
        GuardedInt32 read;
        EXPECT_EQ(MorvnD1_getAvgConfigInt32(handle, keyword.channel, keyword.name, &read.value), VI_SUCCESS);
        EXPECT_EQ(read.value, Integer(keyword)) << keyword.name;
        EXPECT_EQ(read.guard, 0x5A5A5A5A) << keyword.name;
    }
    for (const Keyword& keyword : RealKeywords) {
        ViReal64 read = -1;
        EXPECT_EQ(MorvnD1_getAvgConfigReal64(handle, keyword.channel, keyword.name, &read), VI_SUCCESS);
        EXPECT_EQ(read, Real(keyword)) << keyword.name;
    }
    EXPECT_GE(MorvnD1_configAvgConfigInt32(handle, 0, "NbrSamples", 1024), VI_SUCCESS);
    EXPECT_EQ(Integer(IntegerKeywords[0]), 1024);
    ViReal64 threshold = 0.0;
    EXPECT_GE(MorvnD1_configAvgConfig(handle, 1, "THRESHOLD", &threshold), VI_SUCCESS);
    EXPECT_GE(MorvnD1_configAvgConfigReal64(handle, 1, "THRESHOLD", Real(RealKeywords[0])), VI_SUCCESS);
    // An unknown name stays the family's refusal, whatever the storage.
    ViInt32 unknown = 0;
    EXPECT_EQ(MorvnD1_getAvgConfigInt32(handle, 0, "NOSUCHNAME", &unknown),
              MORVANE_ERROR_PARAM_STRING_INVALID);
    EXPECT_EQ(MorvnD1_configAvgConfigReal64(handle, 0, "NOSUCHNAME", 1.0),
              MORVANE_ERROR_PARAM_STRING_INVALID);
}

} // namespace morvn_d1_averager_types_test
