#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include <unistd.h>

#include "DDrBoard.h"
#include "DDrIOInterface.h"
#include "DDrLogFile.h"
#include "DDrManager.h"
#include "MorvnLibraryFixture.h"
#include "MorvnLogSwitches.h"
#include "MvDrvD1Config.h"
#include "MvDrvGeneric.h"
#include "MvStatusCodes.h"

namespace {

using MorvnSimulatedOpen = MorvnLibraryFixture;

// The first open of a simulated module with its lock switched off leaves the
// lock free: an open of the same module from another thread, the lock on,
// finds it unused and gives the same instrument.
TEST_F(MorvnSimulatedOpen, TheLockSwitchedOffAtTheFirstOpenIsLeftFree)
{
    // A lock the first open kept would make the second wait for ever.
    alarm(60);
    ViSession first = 0;
    ASSERT_EQ(
        Morvn_InitWithOptions("PCI::KX858", 0, 0, "simulate=1,CalSim=1,Cal=0,NoSleep=1,Mutex=0", &first),
        VI_SUCCESS);
    ViStatus again = VI_SUCCESS;
    ViSession second = 0;
    std::thread([&] {
        again = Morvn_InitWithOptions("PCI::INSTR0", 0, 0, "Cal=0,NoSleep=1", &second);
    }).join();
    EXPECT_EQ(again, VI_SUCCESS);
    EXPECT_EQ(second, first);
    EXPECT_EQ(Morvn_close(first), VI_SUCCESS);
    alarm(0);
}

// Runs a call of another thread once a reset on this thread has cleaned one
// of its instrument's modules: on the first register line told to the
// callback after that, with the register lines switched off first (without
// a call of the library, which would take its locks in another order), so
// that the other thread's own lines do not wait for this callback.
struct CallWhileAResetCleaned
{
    static inline std::thread::id resetter;
    static inline bool ran = false;
    static inline std::function<void()> call;

    static ViInt32 OnLine(const MvAttrDescStruct*, void*, ViConstString)
    {
        if (ran || std::this_thread::get_id() != resetter || !AModuleReadsFree()) {
            return 0;
        }
        ran = true;
        DDrIOInterface::Get()->GetLogFile().SetIsRegLogEnabled(false);
        std::thread(call).join();
        return 0;
    }

    static bool AModuleReadsFree()
    {
        for (const auto& [deviceNb, board] : DDrMgr()->GetBoardList().GetBoards()) {
            if (board->GetStatus() == DDrBoard::NotCreated || board->GetStatus() == DDrBoard::Created) {
                return true;
            }
        }
        return false;
    }
};

struct WhileAResetCase
{
    const char* name;
    int32_t modules;
    // The other thread's call and what it answers.
    ViStatus (*call)(ViInt32* count);
    ViStatus answer;
};

class MorvnWhileAReset : public MorvnLibraryFixture, public ::testing::WithParamInterface<WhileAResetCase>
{
protected:
    void TearDown() override
    {
        Morvn_setAttrCallBackString(0, 0, "logMvDrv4File", nullptr, nullptr);
        m_switches.GiveBack();
        MorvnLibraryFixture::TearDown();
    }

    MorvnLogSwitches m_switches{{
        {"logMvDrv4FileEnabled", 0},
        {"logMvDrv4StdOutEnabled", 0},
        {"logIOControlEnabled", 0},
        {"logRegistersEnabled", 1},
        {"logCalibrationEnabled", 0},
        {"logErrorsEnabled", 0},
        {"logTRcManagerEnabled", 0},
        {"logMvDrv4CallBackEnabled", 1},
        {"logApiEnabled", 0},
    }};
};

// A reset cleans its instrument's modules and makes them again under the
// instrument's lock alone. A count or an automatic definition of another
// thread meanwhile took a cleaned module for a free one: it made a second
// instrument on a module of joined ones, which the reset then made again
// under it (memory of one freed under the other), and for a single module
// it answered that an instrument is in use. The modules stay the reset
// instrument's, and the count finds it alone.
TEST_P(MorvnWhileAReset, ACountOrADefinitionOfAnotherThreadLeavesTheModulesToTheInstrument)
{
    alarm(60);
    const WhileAResetCase& entry = GetParam();
    if (entry.modules > 1) {
        ASSERT_EQ(Morvn_setSimulationOptions("ZKBUSSIM"), VI_SUCCESS);
    }
    for (int32_t module = 0; module < entry.modules; ++module) {
        ViSession physical = 0;
        ASSERT_EQ(Morvn_InitWithOptions("PCI::KX858::PHYSICALONLY", 0, 0,
                                        "simulate=1,CalSim=1,Cal=0,NoSleep=1", &physical),
                  VI_SUCCESS);
    }
    ViInt32 count = 0;
    ASSERT_EQ(Morvn_multiInstrAutoDefine("", &count), VI_SUCCESS);
    Morvn_setSimulationOptions("");
    ASSERT_EQ(count, 1);
    ViSession handle = 0;
    ASSERT_EQ(Morvn_InitWithOptions("PCI::INSTR0", 0, 0, "Cal=0,NoSleep=1", &handle), VI_SUCCESS);
    ViInt32 modules = 0;
    ASSERT_EQ(Morvn_getInstrumentInfo(handle, "NbrModulesInInstrument", &modules), VI_SUCCESS);
    ASSERT_EQ(modules, entry.modules);

    m_switches.Set();
    ViStatus answered = -1;
    ViInt32 during = -1;
    CallWhileAResetCleaned::resetter = std::this_thread::get_id();
    CallWhileAResetCleaned::ran = false;
    CallWhileAResetCleaned::call = [&] { answered = entry.call(&during); };
    ASSERT_EQ(Morvn_setAttrCallBackString(0, 0, "logMvDrv4File", &CallWhileAResetCleaned::OnLine, nullptr),
              VI_SUCCESS);
    EXPECT_EQ(Morvn_reset(handle), VI_SUCCESS);
    Morvn_setAttrCallBackString(0, 0, "logMvDrv4File", nullptr, nullptr);
    m_switches.GiveBack();
    ASSERT_TRUE(CallWhileAResetCleaned::ran);
    EXPECT_EQ(answered, entry.answer) << std::hex << answered;
    EXPECT_EQ(during, 1);

    ViInt32 after = -1;
    EXPECT_EQ(Morvn_getNbrInstruments(&after), VI_SUCCESS);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(Morvn_getInstrumentInfo(handle, "NbrModulesInInstrument", &modules), VI_SUCCESS);
    EXPECT_EQ(modules, entry.modules);
    EXPECT_EQ(MorvnD1_configMemory(handle, 1000, 2), VI_SUCCESS);
    EXPECT_EQ(Morvn_close(handle), VI_SUCCESS);
    alarm(0);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, MorvnWhileAReset,
    ::testing::Values(WhileAResetCase{"CountOfOneModule", 1, &Morvn_getNbrInstruments, VI_SUCCESS},
                      WhileAResetCase{"CountOfJoinedModules", 3, &Morvn_getNbrInstruments, VI_SUCCESS},
                      WhileAResetCase{"DefinitionOfJoinedModules", 3,
                                      [](ViInt32* count) { return Morvn_multiInstrAutoDefine("", count); },
                                      MORVANE_WARN_INSTRUMENT_IN_USE}),
    [](const ::testing::TestParamInfo<WhileAResetCase>& info) { return info.param.name; });

} // namespace
