#include <gtest/gtest.h>

#include "MvAcqStatus.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Config.h"
#include "MvDrvD1Processing.h"
#include "MvDrvD1Service.h"
#include "MvDrvG2.h"
#include "MvDrvG4.h"
#include "MvDrvGeneric.h"
#include "MvDrvT3.h"
#include "MvG4Fixture.h"
#include "MvStatusCodes.h"

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

// One simulated instrument of each family opened through the generic
// interface, and every family's functions called on the handles of the
// others: each refuses a handle that is not of its family as one that names
// nothing, writes none of its outputs, and leaves the instrument's settings
// as they were.
namespace morvn_cross_family_test {

// The outputs a call may write, all set to a pattern no answer gives.
struct Outputs
{
    ViInt32 words[8];
    ViUInt32 unsignedWords[4];
    ViReal64 reals[6];
    ViBoolean flag;
    ViUInt16 module;
    ViChar text[64];
    ViInt32 table[1024];

    Outputs() { std::memset(this, 0x5A, sizeof *this); }
    bool Untouched() const
    {
        const Outputs pattern;
        return std::memcmp(this, &pattern, sizeof *this) == 0;
    }
};

// A call, and the models whose handles it takes (it is not made on them),
// or the handle it gives a meaning of its own.
struct Case
{
    const char* what;
    std::set<std::string> members;
    std::function<ViStatus(ViSession, Outputs&)> call;
};

const std::set<std::string> Converters = {"JR596", "JR576", "JR598"};
const std::set<std::string> SecondGeneration = {"NF866", "NF863"};
const std::set<std::string> ThirdGeneration = {"QNT9066", "ZNT8966", "XNT9966"};
// The XNT9966 repeats: it digitizes as well as it generates.
const std::set<std::string> Digitizing = {"KX823",   "KX996", "HQ896", "R3659E663", "KX858",
                                          "FRT3066", "NF866", "NF863", "XNT9966"};
const std::set<std::string> DigitizerModel = {"KX823", "KX996", "HQ896",   "R3659E663", "KX858",  "FRT3066",
                                              "NF866", "NF863", "QNT9066", "ZNT8966",   "XNT9966"};

std::vector<Case> Cases()
{
    return {
        // Time-to-digital converters.
        {"T3 acquire", Converters, [](ViSession h, Outputs&) { return MorvnT3_acquire(h); }},
        {"T3 acqDone", Converters, [](ViSession h, Outputs& o) { return MorvnT3_acqDone(h, &o.flag); }},
        {"T3 stop", Converters, [](ViSession h, Outputs&) { return MorvnT3_stopAcquisition(h); }},
        {"T3 wait", Converters, [](ViSession h, Outputs&) { return MorvnT3_waitForEndOfAcquisition(h, 1); }},
        {"T3 configMode", Converters, [](ViSession h, Outputs&) { return MorvnT3_configMode(h, 1, 0, 0); }},
        {"T3 getMode", Converters,
         [](ViSession h, Outputs& o) { return MorvnT3_getMode(h, &o.words[0], &o.words[1], &o.words[2]); }},
        {"T3 configChannel", Converters,
         [](ViSession h, Outputs&) { return MorvnT3_configChannel(h, 1, 0, 0.5, 0); }},
        {"T3 getChannel", Converters,
         [](ViSession h, Outputs& o) {
             return MorvnT3_getChannel(h, 1, &o.words[0], &o.reals[0], &o.words[1]);
         }},
        {"T3 getAcqConditions", Converters,
         [](ViSession h, Outputs& o) {
             return MorvnT3_getAcqConditions(h, &o.reals[0], &o.words[0], &o.words[1]);
         }},
        // Second-generation generators.
        {"G2 startGeneration", SecondGeneration,
         [](ViSession h, Outputs&) { return MorvnG2_startGeneration(h); }},
        {"G2 stopGeneration", SecondGeneration,
         [](ViSession h, Outputs&) { return MorvnG2_stopGeneration(h); }},
        {"G2 genDone", SecondGeneration, [](ViSession h, Outputs& o) { return MorvnG2_genDone(h, &o.flag); }},
        {"G2 wait", SecondGeneration,
         [](ViSession h, Outputs&) { return MorvnG2_waitForEndOfGeneration(h, 1); }},
        {"G2 configHorizontal", SecondGeneration,
         [](ViSession h, Outputs&) { return MorvnG2_configHorizontal(h, 1e-8, 0.0, 0.0); }},
        {"G2 getHorizontal", SecondGeneration,
         [](ViSession h, Outputs& o) {
             return MorvnG2_getHorizontal(h, &o.reals[0], &o.reals[1], &o.reals[2]);
         }},
        {"G2 configMemory", SecondGeneration,
         [](ViSession h, Outputs&) { return MorvnG2_configMemory(h, 1000, 1); }},
        {"G2 getMemory", SecondGeneration,
         [](ViSession h, Outputs& o) { return MorvnG2_getMemory(h, &o.words[0], &o.words[1]); }},
        {"G2 getMode", SecondGeneration,
         [](ViSession h, Outputs& o) { return MorvnG2_getMode(h, &o.words[0], &o.words[1], &o.words[2]); }},
        {"G2 getVertical", SecondGeneration,
         [](ViSession h, Outputs& o) {
             return MorvnG2_getVertical(h, 1, &o.reals[0], &o.reals[1], &o.words[0], &o.words[1]);
         }},
        {"G2 getNbrChannels", SecondGeneration,
         [](ViSession h, Outputs& o) { return MorvnG2_getNbrChannels(h, &o.words[0]); }},
        // Third-generation generators.
        {"G4 InitiateGeneration", ThirdGeneration,
         [](ViSession h, Outputs&) { return MvG4_InitiateGeneration(h); }},
        {"G4 AbortGeneration", ThirdGeneration,
         [](ViSession h, Outputs&) { return MvG4_AbortGeneration(h); }},
        {"G4 SendSoftwareTrigger", ThirdGeneration,
         [](ViSession h, Outputs&) { return MvG4_SendSoftwareTrigger(h); }},
        {"G4 ConfigureOutputEnabled", ThirdGeneration,
         [](ViSession h, Outputs&) { return MvG4_ConfigureOutputEnabled(h, "OUTPUT 1", VI_TRUE); }},
        // Session 0 names the library's own attributes.
        {"G4 GetAttributeViInt32",
         {"QNT9066", "ZNT8966", "XNT9966", "0"},
         [](ViSession h, Outputs& o) {
             return MvG4_GetAttributeViInt32(h, "", MVG4_ATTR_GEN_CHANNEL_COUNT, &o.words[0]);
         }},
        {"G4 QueryArbWfmCapabilities", ThirdGeneration,
         [](ViSession h, Outputs& o) {
             return MvG4_QueryArbWfmCapabilities(h, &o.words[0], &o.words[1], &o.words[2], &o.words[3]);
         }},
        {"G4 GetChannelName", ThirdGeneration,
         [](ViSession h, Outputs& o) { return MvG4_GetChannelName(h, 1, sizeof o.text, o.text); }},
        // Digitizer functions that need an instrument able to digitize.
        {"D1 stopAcquisition", Digitizing, [](ViSession h, Outputs&) { return MorvnD1_stopAcquisition(h); }},
        {"D1 acquireExUnlock", Digitizing, [](ViSession h, Outputs&) { return MorvnD1_acquireExUnlock(h); }},
        {"D1 configMode", Digitizing, [](ViSession h, Outputs&) { return MorvnD1_configMode(h, 0, 0, 0); }},
        {"D1 getChannelCombination", Digitizing,
         [](ViSession h, Outputs& o) { return MorvnD1_getChannelCombination(h, &o.words[0], &o.words[1]); }},
        {"D1 bestNominalSamples", Digitizing,
         [](ViSession h, Outputs& o) { return MorvnD1_bestNominalSamples(h, &o.words[0]); }},
        {"D1 getMaxInterChannelDelay", Digitizing,
         [](ViSession h, Outputs& o) { return MorvnD1_getMaxInterChannelDelay(h, &o.reals[0]); }},
        // Digitizer functions that take any instrument of the digitizer
        // model, generators included.
        {"D1 acqDone", DigitizerModel, [](ViSession h, Outputs& o) { return MorvnD1_acqDone(h, &o.flag); }},
        {"D1 acquireEx", DigitizerModel,
         [](ViSession h, Outputs&) { return MorvnD1_acquireEx(h, 0, 0, 0, 0); }},
        {"D1 forceTrigEx", DigitizerModel,
         [](ViSession h, Outputs&) { return MorvnD1_forceTrigEx(h, 0, 0, 0); }},
        {"D1 configHorizontal", DigitizerModel,
         [](ViSession h, Outputs&) { return MorvnD1_configHorizontal(h, 1e-9, 0.0); }},
        {"D1 getHorizontal", DigitizerModel,
         [](ViSession h, Outputs& o) { return MorvnD1_getHorizontal(h, &o.reals[0], &o.reals[1]); }},
        {"D1 getMemory", DigitizerModel,
         [](ViSession h, Outputs& o) { return MorvnD1_getMemory(h, &o.words[0], &o.words[1]); }},
        {"D1 getMode", DigitizerModel,
         [](ViSession h, Outputs& o) { return MorvnD1_getMode(h, &o.words[0], &o.words[1], &o.words[2]); }},
        {"D1 getModule", DigitizerModel,
         [](ViSession h, Outputs& o) { return MorvnD1_getModule(h, &o.module); }},
        {"D1 setModule", DigitizerModel, [](ViSession h, Outputs&) { return MorvnD1_setModule(h, 0); }},
        // The family features: the averagers' processing, the counter of
        // the KX823 family, the look-up table of the KX858 family.
        {"D1 procDone", {"HQ896"}, [](ViSession h, Outputs& o) { return MorvnD1_procDone(h, &o.flag); }},
        {"D1 processData", {"HQ896"}, [](ViSession h, Outputs&) { return MorvnD1_processData(h, 1, 0); }},
        {"D1 readFCounter",
         {"KX823", "HQ896", "NF866", "NF863"},
         [](ViSession h, Outputs& o) { return MorvnD1_readFCounter(h, &o.reals[0]); }},
        {"D1 writeLookUpTable",
         {"KX858", "FRT3066", "QNT9066", "ZNT8966", "XNT9966"},
         [](ViSession h, Outputs& o) { return MorvnD1_writeLookUpTable(h, 0, 0.0, 0, 1024, o.table); }},
    };
}

class MorvnCrossFamily : public MvG4Fixture
{
protected:
    void SetUp() override
    {
        std::vector<std::string> files = {"NF866DefaultFPGA1", "NF863DefaultFPGA1"};
        for (const char* fpga : {"FPGA1", "FPGA2", "FPGA2EnhDPU", "FPGA2L25", "FPGA3"}) {
            for (const char* family : {"QNT9066", "ZNT8966", "XNT9966", "KX858", "FRT3066_FRT1066_FRT9566"}) {
                files.push_back(std::string(family) + fpga);
            }
        }
        for (const char* variant : {"", "_RevD", "_F1M", "_RevD_F1M"}) {
            files.push_back(std::string("KX996_KX915_KX914") + variant);
        }
        EnterFolder(files);
        MvDrvLibrary::Register();
    }
    void TearDown() override
    {
        Morvn_closeAll();
        MvDriverFolderFixture::TearDown();
    }

    // Without the kernel module the search finds no access, and the HQ896
    // finds no bit file in this folder: the simulated modules open all the
    // same.
    static ViSession OpenModel(const std::string& model)
    {
        ViSession handle = 0;
        const ViStatus open = Morvn_InitWithOptions(("PCI::" + model).c_str(), 0, 0, Options, &handle);
        EXPECT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS ||
                    open == MORVANE_ERROR_FILE_NOT_FOUND)
            << model << " " << std::hex << open;
        EXPECT_NE(handle, 0u) << model;
        return handle;
    }

    // What the instrument's settings read back as, through the functions
    // of its own family.
    static std::vector<double> Settings(const std::string& model, ViSession h)
    {
        ViInt32 a = 0;
        ViInt32 b = 0;
        ViInt32 c = 0;
        ViReal64 x = 0.0;
        ViReal64 y = 0.0;
        ViReal64 z = 0.0;
        std::vector<double> values;
        if (Converters.count(model) != 0) {
            EXPECT_EQ(MorvnT3_getMode(h, &a, &b, &c), VI_SUCCESS);
            values = {double(a), double(b), double(c)};
            EXPECT_EQ(MorvnT3_getAcqConditions(h, &x, &a, &b), VI_SUCCESS);
            values.insert(values.end(), {x, double(a), double(b)});
        } else if (ThirdGeneration.count(model) != 0) {
            EXPECT_EQ(MorvnD1_getMode(h, &a, &b, &c), VI_SUCCESS);
            values = {double(a), double(b), double(c)};
        } else {
            EXPECT_EQ(MorvnD1_getHorizontal(h, &x, &y), VI_SUCCESS) << model;
            EXPECT_EQ(MorvnD1_getVertical(h, 1, &z, &y, &a, &b), VI_SUCCESS) << model;
            values = {x, y, z, double(a), double(b)};
            EXPECT_EQ(MorvnD1_getMemory(h, &a, &b), VI_SUCCESS) << model;
            EXPECT_EQ(MorvnD1_getMode(h, &a, &b, &c), VI_SUCCESS) << model;
            values.insert(values.end(), {double(a), double(b), double(c)});
        }
        ViBoolean locked = 0;
        ViInt32 third = 0;
        EXPECT_EQ(Morvn_getState(h, &a, &locked, &third), VI_SUCCESS) << model;
        values.insert(values.end(), {double(a), double(locked)});
        return values;
    }
};

TEST_F(MorvnCrossFamily, EachFamilyRefusesTheOthersHandlesWritingAndChangingNothing)
{
    std::map<std::string, ViSession> handles;
    for (const char* model : {"KX823", "KX996", "HQ896", "R3659E663", "KX858", "FRT3066", "JR596", "JR576",
                              "JR598", "NF866", "NF863", "QNT9066", "ZNT8966", "XNT9966"}) {
        handles[model] = OpenModel(model);
    }
    std::map<std::string, std::vector<double>> before;
    for (const auto& [model, handle] : handles) {
        before[model] = Settings(model, handle);
    }
    const ViSession closed = OpenModel("KX823");
    ASSERT_EQ(Morvn_close(closed), VI_SUCCESS);
    const std::map<std::string, ViSession> nothing = {
        {"closed", closed}, {"0", 0}, {"-1", 0xFFFFFFFF}, {"never opened", 0x7FFF1234}};

    for (const Case& c : Cases()) {
        for (const auto& [model, handle] : handles) {
            if (c.members.count(model) != 0) {
                continue;
            }
            Outputs outputs;
            EXPECT_EQ(c.call(handle, outputs), VI_ERROR_PARAMETER1) << c.what << " on " << model;
            EXPECT_TRUE(outputs.Untouched()) << c.what << " on " << model;
        }
        for (const auto& [name, handle] : nothing) {
            if (c.members.count(name) != 0) {
                continue;
            }
            Outputs outputs;
            EXPECT_EQ(c.call(handle, outputs), VI_ERROR_PARAMETER1) << c.what << " on " << name;
            EXPECT_TRUE(outputs.Untouched()) << c.what << " on " << name;
        }
    }
    for (const auto& [model, handle] : handles) {
        EXPECT_EQ(Settings(model, handle), before[model]) << model;
    }
}

// A locked acquisition holds its data for the program, and switching the
// module off loses them: the power cycle, of any family, leaves the
// instrument unlocked, so the next start goes through without an unlock. A
// digitizer's resume leaves nothing to read either and unlocks as well; a
// converter's resume refuses the locked acquisition and keeps it, with its
// data.
TEST_F(MorvnCrossFamily, APowerCycleLeavesNoAcquisitionLocked)
{
    struct Cycle
    {
        const char* what;
        bool converters;
        std::function<ViStatus(ViSession, bool)> power;
    };
    const Cycle cycles[] = {
        {"Morvn_powerInstr", true, [](ViSession h, bool on) { return Morvn_powerInstr(h, on ? 1 : 0, 0); }},
        {"Morvn_restoreAfterPowerOff", true,
         [](ViSession h, bool on) { return Morvn_restoreAfterPowerOff(h, on ? 1 : 0); }},
        {"MorvnD1_restoreAfterPowerOff", false,
         [](ViSession h, bool on) { return MorvnD1_restoreAfterPowerOff(h, on ? 1 : 0); }},
        {"Morvn_suspendControl", false,
         [](ViSession h, bool on) { return on ? Morvn_resumeControl(h) : Morvn_suspendControl(h); }},
    };
    for (const char* model : {"KX823", "KX858", "R3659E663", "JR596", "JR598"}) {
        const ViSession h = OpenModel(model);
        const bool converter = Converters.count(model) != 0;
        const auto start = [&](ViInt32 flags) {
            return converter ? MorvnT3_acquireEx(h, 0, flags, 0, 0) : MorvnD1_acquireEx(h, 0, flags, 0, 0);
        };
        const auto wait = [&] {
            return converter ? MorvnT3_waitForEndOfAcquisition(h, 1000)
                             : MorvnD1_waitForEndOfAcquisition(h, 1000);
        };
        for (const Cycle& cycle : cycles) {
            if (converter && !cycle.converters) {
                continue;
            }
            SCOPED_TRACE(std::string(model) + " " + cycle.what);
            ASSERT_GE(start(1), VI_SUCCESS);
            ASSERT_EQ(wait(), VI_SUCCESS);
            EXPECT_EQ(cycle.power(h, false), VI_SUCCESS);
            EXPECT_EQ(cycle.power(h, true), VI_SUCCESS);
            ViInt32 state = -1;
            ViBoolean locked = 1;
            ViInt32 third = 0;
            ASSERT_EQ(Morvn_getState(h, &state, &locked, &third), VI_SUCCESS);
            EXPECT_EQ(locked, 0);
            EXPECT_EQ(state, converter ? MvAcqDone : MvAcqIdle);
            EXPECT_GE(start(0), VI_SUCCESS);
            EXPECT_EQ(wait(), VI_SUCCESS);
            ASSERT_EQ(Morvn_getState(h, &state, &locked, &third), VI_SUCCESS);
            EXPECT_EQ(state, MvAcqDone);
            EXPECT_EQ(locked, 0);
        }
    }
}

} // namespace morvn_cross_family_test
