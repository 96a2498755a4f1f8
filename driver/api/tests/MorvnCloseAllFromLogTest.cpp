#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "DDrManager.h"
#include "MorvnLibraryFixture.h"
#include "MorvnLogSwitches.h"
#include "MvDrvA0Devices.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Config.h"
#include "MvDrvGeneric.h"
#include "MvStatusCodes.h"
#include "TestSafetyKey.h"

namespace {

constexpr const char* CloseAllFromLogOpenOptions = "simulate=1,CalSim=1,Cal=0,NoSleep=1";

// A test whose callback on the driver log acts on the lines of the
// registers, the manager and the calls, told to the callback only; the
// callback goes and a close-all ends each test.
class MorvnLogCallbackFixture : public MorvnLibraryFixture
{
protected:
    void SetUp() override
    {
        MorvnLibraryFixture::SetUp();
        m_switches.Set();
    }

    void TearDown() override
    {
        Morvn_setAttrCallBackString(0, 0, "logMvDrv4File", nullptr, nullptr);
        m_switches.GiveBack();
        Morvn_closeAll();
        MorvnLibraryFixture::TearDown();
    }

private:
    MorvnLogSwitches m_switches{{
        {"logMvDrv4FileEnabled", 0},
        {"logMvDrv4StdOutEnabled", 0},
        {"logIOControlEnabled", 0},
        {"logRegistersEnabled", 1},
        {"logCalibrationEnabled", 0},
        {"logErrorsEnabled", 0},
        {"logTRcManagerEnabled", 1},
        {"logMvDrv4CallBackEnabled", 1},
        {"logApiEnabled", 1},
    }};
};

struct CloseAllCase
{
    const char* name;
    ViStatus (*closeAll)();
    // What it answers, and the instruments left, when it runs on the call
    // line of a count: before the count holds the manager, while the line
    // holds the device layer and its log.
    ViStatus onCallLine;
    ViInt32 leftOnCallLine;
};

// A client's callback on the driver log that calls a close-all once, on the
// first line holding a text, and keeps what it answered; with an instrument
// to close, it closes that one instead.
class MorvnCloseAllFromLog : public MorvnLogCallbackFixture,
                             public ::testing::WithParamInterface<CloseAllCase>
{
protected:
    void CloseAllOnLine(const char* text)
    {
        m_text = text;
        ASSERT_EQ(Morvn_setAttrCallBackString(0, 0, "logMvDrv4File", &MorvnCloseAllFromLog::OnLine, this),
                  VI_SUCCESS);
    }

    // The open answers and its instrument works; a close-all after it ends
    // the manager.
    void ExpectRefusedInsideAnOpen(const char* line)
    {
        CloseAllOnLine(line);
        ViSession handle = 0;
        ASSERT_EQ(Morvn_InitWithOptions("PCI::KX858", 0, 0, CloseAllFromLogOpenOptions, &handle), VI_SUCCESS);
        EXPECT_EQ(m_answers, std::vector<ViStatus>{MORVANE_WARN_INSTRUMENT_IN_USE});
        Morvn_setAttrCallBackString(0, 0, "logMvDrv4File", nullptr, nullptr);
        char name[32] = {};
        ViInt32 serial = 0;
        ViInt32 bus = 0;
        ViInt32 slot = 0;
        EXPECT_EQ(Morvn_getInstrumentData(handle, name, &serial, &bus, &slot), VI_SUCCESS);
        EXPECT_STREQ(name, "KX858");
        EXPECT_EQ(Morvn_closeAll(), VI_SUCCESS);
        EXPECT_FALSE(DDrMgrExist());
    }

    // The close-all from the line answers "in use"; the outer one ends the
    // manager.
    void ExpectRefusedInsideACloseAll(const char* line)
    {
        ViSession handle = 0;
        ASSERT_EQ(Morvn_InitWithOptions("PCI::KX858", 0, 0, CloseAllFromLogOpenOptions, &handle), VI_SUCCESS);
        CloseAllOnLine(line);
        EXPECT_EQ(Morvn_closeAll(), VI_SUCCESS);
        EXPECT_EQ(m_answers, std::vector<ViStatus>{MORVANE_WARN_INSTRUMENT_IN_USE});
        EXPECT_FALSE(DDrMgrExist());
    }

    std::vector<ViStatus> m_answers;
    ViSession m_closeOnLine = 0;

private:
    static ViInt32 OnLine(const MvAttrDescStruct*, void* user, ViConstString line)
    {
        auto* const test = static_cast<MorvnCloseAllFromLog*>(user);
        if (!test->m_closed && std::string(line).find(test->m_text) != std::string::npos) {
            test->m_closed = true;
            test->m_answers.push_back(test->m_closeOnLine != 0 ? Morvn_close(test->m_closeOnLine)
                                                               : test->GetParam().closeAll());
        }
        return 0;
    }

    std::string m_text;
    bool m_closed = false;
};

std::string Name(const ::testing::TestParamInfo<CloseAllCase>& info)
{
    return info.param.name;
}

// The open goes on with the manager, the boards and the device it is
// building after the callback returns: a close-all there, on a line of the
// manager or of a register the open writes, would free them.
TEST_P(MorvnCloseAllFromLog, InsideAnOpenOnAManagerLineIsRefused)
{
    ExpectRefusedInsideAnOpen("DDrManager: ");
}

TEST_P(MorvnCloseAllFromLog, InsideAnOpenOnARegisterLineIsRefused)
{
    ExpectRefusedInsideAnOpen("Main Control Register 1: Write");
}

// The close-all under way goes on through the instruments and boards it is
// destroying.
TEST_P(MorvnCloseAllFromLog, InsideACloseAllIsRefusedAndTheOuterOneEndsTheManager)
{
    ExpectRefusedInsideACloseAll("Main Control Register 4: Write");
}

// The close-all has still to destroy the other instrument and its module
// when the line of the first one's comes: a close of the other there would
// free them under it. The close-all closes both.
TEST_P(MorvnCloseAllFromLog, ACloseInsideACloseAllIsRefusedAndTheCloseAllClosesThatInstrument)
{
    ViSession first = 0;
    ViSession second = 0;
    ASSERT_EQ(Morvn_InitWithOptions("PCI::KX858", 0, 0, CloseAllFromLogOpenOptions, &first), VI_SUCCESS);
    ASSERT_EQ(Morvn_InitWithOptions("PCI::KX858", 0, 0, CloseAllFromLogOpenOptions, &second), VI_SUCCESS);
    m_closeOnLine = second;
    CloseAllOnLine("Main Control Register 4: Write");
    GetParam().closeAll();
    EXPECT_EQ(m_answers, std::vector<ViStatus>{MORVANE_WARN_INSTRUMENT_IN_USE});
    Morvn_setAttrCallBackString(0, 0, "logMvDrv4File", nullptr, nullptr);
    for (const ViSession handle : {first, second}) {
        char name[32] = {};
        ViInt32 serial = 0;
        ViInt32 bus = 0;
        ViInt32 slot = 0;
        EXPECT_NE(Morvn_getInstrumentData(handle, name, &serial, &bus, &slot), VI_SUCCESS) << handle;
    }
}

// On its call line the outer close-all holds the init mutex and has not yet
// begun its work.
TEST_P(MorvnCloseAllFromLog, OnTheCallLineOfACloseAllIsRefusedAndTheOuterOneEndsTheManager)
{
    ExpectRefusedInsideACloseAll("Morvn_closeAll()");
}

// The device layer writing the line stays: the close-all does not wait for
// its own thread's hold of it.
TEST_P(MorvnCloseAllFromLog, OnTheCallLineOfACountEndsAndTheCountSeesItsResult)
{
    ViSession handle = 0;
    ASSERT_EQ(Morvn_InitWithOptions("PCI::KX858", 0, 0, CloseAllFromLogOpenOptions, &handle), VI_SUCCESS);
    CloseAllOnLine("Morvn_getNbrPhysicalInstruments(");
    ViInt32 count = -1;
    EXPECT_EQ(Morvn_getNbrInstruments(&count), VI_SUCCESS);
    EXPECT_EQ(m_answers, std::vector<ViStatus>{GetParam().onCallLine});
    EXPECT_EQ(count, GetParam().leftOnCallLine);
}

using MorvnCloseInsideAFamilyCloseAll = MorvnCloseAllFromLog;

// The digitizers' close-all leaves the other instruments open: a close of
// one of those from a line of the close-all is no close the close-all would
// make, and it closes that instrument.
TEST_F(MorvnCloseInsideAFamilyCloseAll, ClosesAnInstrumentTheCloseAllLeaves)
{
    ViSession digitizer = 0;
    ViSession tdc = 0;
    ASSERT_EQ(Morvn_InitWithOptions("PCI::KX858", 0, 0, CloseAllFromLogOpenOptions, &digitizer), VI_SUCCESS);
    ASSERT_EQ(Morvn_InitWithOptions("PCI::JR596", 0, 0, CloseAllFromLogOpenOptions, &tdc), VI_SUCCESS);
    m_closeOnLine = tdc;
    CloseAllOnLine("Destroyed virtual instrument");
    EXPECT_EQ(MorvnD1_closeAll(), VI_SUCCESS);
    Morvn_setAttrCallBackString(0, 0, "logMvDrv4File", nullptr, nullptr);
    EXPECT_EQ(m_answers, std::vector<ViStatus>{VI_SUCCESS});
    for (const ViSession handle : {digitizer, tdc}) {
        char name[32] = {};
        ViInt32 serial = 0;
        ViInt32 bus = 0;
        ViInt32 slot = 0;
        EXPECT_NE(Morvn_getInstrumentData(handle, name, &serial, &bus, &slot), VI_SUCCESS) << handle;
    }
}

INSTANTIATE_TEST_SUITE_P(CloseAlls, MorvnCloseAllFromLog,
                         ::testing::Values(CloseAllCase{"Generic", &Morvn_closeAll, VI_SUCCESS, 0},
                                           CloseAllCase{"Digitizers", &MorvnD1_closeAll, VI_SUCCESS, 0},
                                           CloseAllCase{"Devices", &MorvnA0_deviceCloseAll,
                                                        MORVANE_WARN_INSTRUMENT_IN_USE, 1}),
                         Name);

// A client's callback on the driver log that runs one call of its own, on
// the first line holding a text once the manager has told that it built an
// instrument, and keeps what it answered; it follows the handle of the
// instrument built last.
class MorvnCallFromLog : public MorvnLogCallbackFixture
{
protected:
    void CallOnLine(const char* text, std::function<ViStatus()> call)
    {
        m_text = text;
        m_call = std::move(call);
        m_called = false;
        ASSERT_EQ(Morvn_setAttrCallBackString(0, 0, "logMvDrv4File", &MorvnCallFromLog::OnLine, this),
                  VI_SUCCESS);
    }

    void StopCalling() { Morvn_setAttrCallBackString(0, 0, "logMvDrv4File", nullptr, nullptr); }

    std::vector<ViStatus> m_answers;
    ViSession m_built = 0;

private:
    static ViInt32 OnLine(const MvAttrDescStruct*, void* user, ViConstString line)
    {
        auto* const test = static_cast<MorvnCallFromLog*>(user);
        const std::string text(line);
        const std::string built = "Built virtual instrument with Id: 0x";
        const std::size_t at = text.find(built);
        if (at != std::string::npos) {
            test->m_built = static_cast<ViSession>(std::stoul(text.substr(at + built.size()), nullptr, 16));
        }
        if (!test->m_called && test->m_built != 0 && text.find(test->m_text) != std::string::npos) {
            test->m_called = true;
            test->m_answers.push_back(test->m_call());
        }
        return 0;
    }

    std::string m_text;
    std::function<ViStatus()> m_call;
    bool m_called = false;
};

// The first open of a simulated module initialises the instrument it has
// just built and filed, whose handle its lines have told: a close of it
// there would free it under the initialisation. The close finds it in use
// and the open goes on with it.
TEST_F(MorvnCallFromLog, ACloseInsideTheFirstOpenOfASimulatedModuleFindsItInUse)
{
    CallOnLine("Main Control Register 4: Write", [this] { return Morvn_close(m_built); });
    ViSession handle = 0;
    ASSERT_EQ(Morvn_InitWithOptions("PCI::KX858", 0, 0, CloseAllFromLogOpenOptions, &handle), VI_SUCCESS);
    EXPECT_EQ(m_answers, std::vector<ViStatus>{MORVANE_ERROR_INSTRUMENT_IN_USE});
    EXPECT_EQ(handle, m_built);
    StopCalling();
    char name[32] = {};
    ViInt32 serial = 0;
    ViInt32 bus = 0;
    ViInt32 slot = 0;
    EXPECT_EQ(Morvn_getInstrumentData(handle, name, &serial, &bus, &slot), VI_SUCCESS);
    EXPECT_STREQ(name, "KX858");
    EXPECT_EQ(Morvn_close(handle), VI_SUCCESS);
}

// The definition of joined modules initialises the instrument it has just
// built and filed in the same way: the close finds it in use, and the
// instrument the definition counted stays and works.
TEST_F(MorvnCallFromLog, ACloseInsideTheDefinitionOfJoinedModulesFindsTheirInstrumentInUse)
{
    ASSERT_EQ(Morvn_setSimulationOptions("ZKBUSSIM"), VI_SUCCESS);
    for (int32_t module = 0; module < 3; ++module) {
        ViSession physical = 0;
        ASSERT_EQ(
            Morvn_InitWithOptions("PCI::KX858::PHYSICALONLY", 0, 0, CloseAllFromLogOpenOptions, &physical),
            VI_SUCCESS);
    }
    CallOnLine("PLL Init Latch/Reg: Write", [this] { return Morvn_close(m_built); });
    ViInt32 count = 0;
    EXPECT_EQ(Morvn_multiInstrAutoDefine("", &count), VI_SUCCESS);
    Morvn_setSimulationOptions("");
    EXPECT_EQ(count, 1);
    EXPECT_EQ(m_answers, std::vector<ViStatus>{MORVANE_ERROR_INSTRUMENT_IN_USE});
    StopCalling();
    ViSession handle = 0;
    ASSERT_EQ(Morvn_InitWithOptions("PCI::INSTR0", 0, 0, "Cal=0,NoSleep=1", &handle), VI_SUCCESS);
    EXPECT_EQ(handle, m_built);
    ViInt32 modules = 0;
    EXPECT_EQ(Morvn_getInstrumentInfo(handle, "NbrModulesInInstrument", &modules), VI_SUCCESS);
    EXPECT_EQ(modules, 3);
}

// A close tells that it destroys the instrument before it takes it from the
// list: a close of the same instrument on that line freed it and its module
// under the close, which then took the freed instrument from the list. The
// close there finds the instrument gone, and the first one closes it.
TEST_F(MorvnCallFromLog, ACloseOnTheLineOfAClosesDestructionFindsTheInstrumentGone)
{
    ViSession handle = 0;
    ASSERT_EQ(Morvn_InitWithOptions("PCI::KX858", 0, 0, CloseAllFromLogOpenOptions, &handle), VI_SUCCESS);
    m_built = handle;
    CallOnLine("Destroyed virtual instrument", [handle] { return Morvn_close(handle); });
    EXPECT_EQ(Morvn_close(handle), VI_SUCCESS);
    EXPECT_EQ(m_answers, std::vector<ViStatus>{VI_ERROR_PARAMETER1});
    StopCalling();
    ViInt32 count = -1;
    EXPECT_EQ(Morvn_getNbrInstruments(&count), VI_SUCCESS);
    EXPECT_EQ(count, 0);
}

struct CountOnACloseLineCase
{
    const char* name;
    ViStatus (*close)(ViSession);
};

class MorvnCountFromLog : public MorvnCallFromLog, public ::testing::WithParamInterface<CountOnACloseLineCase>
{
};

// A count defines an instrument on every module no instrument holds. Asked
// for on the line a close or a close-all tells as it frees a simulated
// module, which the closed instrument had given back, it made a new
// instrument on that module, freed under it: the next call on that
// instrument read freed memory. The count there finds the instruments as
// they stand, and what the close closed stays closed.
TEST_P(MorvnCountFromLog, OnTheLineOfAFreedModuleDefinesNothingOnIt)
{
    ViSession handle = 0;
    ASSERT_EQ(Morvn_InitWithOptions("PCI::KX858", 0, 0, CloseAllFromLogOpenOptions, &handle), VI_SUCCESS);
    m_built = handle;
    CallOnLine("Destroyed PHYSICAL instrument", [] {
        ViInt32 during = -1;
        return Morvn_getNbrInstruments(&during);
    });
    EXPECT_EQ(GetParam().close(handle), VI_SUCCESS);
    StopCalling();
    EXPECT_EQ(m_answers, std::vector<ViStatus>{VI_SUCCESS});
    // A manager made again after a close-all finds no kernel module.
    ViInt32 count = -1;
    const ViStatus counted = Morvn_getNbrInstruments(&count);
    EXPECT_TRUE(counted == VI_SUCCESS || counted == MORVANE_ERROR_NO_ACCESS) << std::hex << counted;
    EXPECT_EQ(count, 0);
    EXPECT_EQ(MorvnD1_configMemory(handle, 1000, 1), VI_ERROR_PARAMETER1);
}

INSTANTIATE_TEST_SUITE_P(
    Closes, MorvnCountFromLog,
    ::testing::Values(CountOnACloseLineCase{"Close", &Morvn_close},
                      CountOnACloseLineCase{"CloseAll", [](ViSession) { return Morvn_closeAll(); }},
                      CountOnACloseLineCase{"DigitizersCloseAll",
                                            [](ViSession) { return MorvnD1_closeAll(); }}),
    [](const ::testing::TestParamInfo<CountOnACloseLineCase>& info) { return info.param.name; });

// What stands when a close begins: modules a simulated instrument can join
// with, or one instrument of joined modules, or two single modules that an
// explicit definition can join.
enum class BeforeTheClose
{
    FreeModulesBesideOne,
    JoinedModules,
    TwoSingleModules,
};

struct JoinOnACloseLineCase
{
    const char* name;
    BeforeTheClose before;
    const char* line;
    ViStatus (*call)(const std::vector<ViSession>& opened);
    ViStatus (*close)(ViSession handle);
};

class MorvnJoinFromLog : public MorvnCallFromLog, public ::testing::WithParamInterface<JoinOnACloseLineCase>
{
protected:
    void TearDown() override
    {
        Morvn_setSimulationOptions("");
        MorvnCallFromLog::TearDown();
    }

    // The handles opened; the first one is closed.
    std::vector<ViSession> Open(BeforeTheClose before)
    {
        std::vector<ViSession> opened;
        if (before == BeforeTheClose::TwoSingleModules) {
            for (int32_t module = 0; module < 2; ++module) {
                ViSession handle = 0;
                const ViStatus open =
                    MorvnD1_InitWithOptions("PCI::KX823", 0, 0, CloseAllFromLogOpenOptions, &handle);
                EXPECT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) << std::hex << open;
                opened.push_back(handle);
            }
            return opened;
        }
        EXPECT_EQ(Morvn_setSimulationOptions("ZKBUSSIM"), VI_SUCCESS);
        const int32_t free = before == BeforeTheClose::JoinedModules ? 3 : 2;
        for (int32_t module = 0; module < free; ++module) {
            ViSession physical = 0;
            EXPECT_EQ(Morvn_InitWithOptions("PCI::KX858::PHYSICALONLY", 0, 0, CloseAllFromLogOpenOptions,
                                            &physical),
                      VI_SUCCESS);
        }
        ViSession handle = 0;
        if (before == BeforeTheClose::JoinedModules) {
            ViInt32 count = 0;
            EXPECT_EQ(Morvn_multiInstrAutoDefine("", &count), VI_SUCCESS);
            EXPECT_EQ(count, 1);
            EXPECT_EQ(Morvn_InitWithOptions("PCI::INSTR0", 0, 0, "Cal=0,NoSleep=1", &handle), VI_SUCCESS);
        } else {
            EXPECT_EQ(Morvn_InitWithOptions("PCI::KX858", 0, 0, CloseAllFromLogOpenOptions, &handle),
                      VI_SUCCESS);
        }
        opened.push_back(handle);
        return opened;
    }
};

// The joined modules' definitions destroy instruments and make new ones on
// the modules no instrument holds. Asked for on a line a close or a
// close-all tells, they freed the instrument the close-all was destroying,
// or joined the module a close was freeing: the close-all went on with the
// freed instrument, and the next open of the joined instrument read the
// freed module. There they refuse as in use, and every instrument left
// opens.
TEST_P(MorvnJoinFromLog, OnALineOfACloseIsRefusedAndLeavesNoFreedInstrument)
{
    const std::vector<ViSession> opened = Open(GetParam().before);
    ASSERT_FALSE(HasFailure());
    m_built = opened.front();
    const auto call = GetParam().call;
    CallOnLine(GetParam().line, [call, opened] { return call(opened); });
    EXPECT_EQ(GetParam().close(opened.front()), VI_SUCCESS);
    StopCalling();
    EXPECT_EQ(m_answers, std::vector<ViStatus>{MORVANE_WARN_INSTRUMENT_IN_USE});
    Morvn_setSimulationOptions("");
    ViInt32 count = -1;
    const ViStatus counted = Morvn_getNbrInstruments(&count);
    EXPECT_TRUE(counted == VI_SUCCESS || counted == MORVANE_ERROR_NO_ACCESS) << std::hex << counted;
    for (ViInt32 position = 0; position < count; ++position) {
        const std::string resource = "PCI::INSTR" + std::to_string(position);
        ViSession handle = 0;
        EXPECT_EQ(Morvn_InitWithOptions(resource.c_str(), 0, 0, "Cal=0,NoSleep=1", &handle), VI_SUCCESS)
            << resource;
    }
}

ViStatus CloseAllOf(ViSession)
{
    return Morvn_closeAll();
}

ViStatus DigitizersCloseAllOf(ViSession)
{
    return MorvnD1_closeAll();
}

ViStatus AutoDefine(const std::vector<ViSession>&)
{
    ViInt32 count = -1;
    return Morvn_multiInstrAutoDefine("", &count);
}

ViStatus DigitizersAutoDefine(const std::vector<ViSession>&)
{
    ViInt32 count = -1;
    return MorvnD1_multiInstrAutoDefine("", &count);
}

ViStatus UndefineAll(const std::vector<ViSession>&)
{
    return MorvnD1_multiInstrUndefineAll("");
}

ViStatus Define(const std::vector<ViSession>& opened)
{
    ViSession joined = 0;
    return MorvnD1_multiInstrDefine(opened.data(), static_cast<ViInt32>(opened.size()), opened.front(),
                                    &joined);
}

constexpr const char* FreedModuleLine = "Destroyed PHYSICAL instrument";
constexpr const char* DestroyedInstrumentLine = "Destroyed virtual instrument";

INSTANTIATE_TEST_SUITE_P(
    Closes, MorvnJoinFromLog,
    ::testing::Values(
        JoinOnACloseLineCase{"AutoDefineInAClose", BeforeTheClose::FreeModulesBesideOne, FreedModuleLine,
                             &AutoDefine, &Morvn_close},
        JoinOnACloseLineCase{"AutoDefineInACloseAll", BeforeTheClose::FreeModulesBesideOne, FreedModuleLine,
                             &AutoDefine, &CloseAllOf},
        JoinOnACloseLineCase{"DigitizersAutoDefineInADigitizersCloseAll",
                             BeforeTheClose::FreeModulesBesideOne, FreedModuleLine, &DigitizersAutoDefine,
                             &DigitizersCloseAllOf},
        JoinOnACloseLineCase{"AutoDefineOnAnInstrumentOfACloseAll", BeforeTheClose::JoinedModules,
                             DestroyedInstrumentLine, &AutoDefine, &CloseAllOf},
        JoinOnACloseLineCase{"UndefineAllOnAnInstrumentOfACloseAll", BeforeTheClose::JoinedModules,
                             DestroyedInstrumentLine, &UndefineAll, &CloseAllOf},
        JoinOnACloseLineCase{"DefineOnAnInstrumentOfACloseAll", BeforeTheClose::TwoSingleModules,
                             DestroyedInstrumentLine, &Define, &DigitizersCloseAllOf}),
    [](const ::testing::TestParamInfo<JoinOnACloseLineCase>& info) { return info.param.name; });

// A close of a simulated instrument that a client's callback asks for on a
// register line of a service call on the instrument's device.
struct CloseInsideAServiceCallCase
{
    const char* name;
    const char* line;
    ViStatus (*serviceCall)();
    ViStatus (*close)(ViSession handle);
};

class MorvnCloseInsideAServiceCall : public MorvnCallFromLog,
                                     public ::testing::WithParamInterface<CloseInsideAServiceCallCase>
{
};

// A service call reaches the simulated device by its index and holds no
// instrument: the close finds the instrument unused and closes it with its
// simulated module, whose device was freed under the call. The device the
// call is at work on stays until the call has ended, which finds it closed,
// and no later search or count finds it.
TEST_P(MorvnCloseInsideAServiceCall, ClosesTheInstrumentAndLeavesTheDeviceToTheCall)
{
    ViSession handle = 0;
    ASSERT_EQ(Morvn_InitWithOptions("PCI::KX858", 0, 0, CloseAllFromLogOpenOptions, &handle), VI_SUCCESS);
    m_built = handle;
    const TestSafetyKey key;
    const auto close = GetParam().close;
    CallOnLine(GetParam().line, [close, handle] { return close(handle); });
    EXPECT_EQ(GetParam().serviceCall(), MORVANE_ERROR_INVALID_HANDLE);
    EXPECT_EQ(m_answers, std::vector<ViStatus>{VI_SUCCESS});
    StopCalling();
    ViInt32 devices = -1;
    char text[256] = {};
    EXPECT_EQ(MorvnA0_showDevices(0, &devices, text, sizeof text), VI_SUCCESS);
    EXPECT_EQ(devices, 0);
    ViInt32 count = -1;
    EXPECT_EQ(Morvn_getNbrInstruments(&count), VI_SUCCESS);
    EXPECT_EQ(count, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, MorvnCloseInsideAServiceCall,
    ::testing::Values(
        CloseInsideAServiceCallCase{"CloseInsideARegisterRead", "HW_ListExec List: 'ReadBar1Zone'",
                                    [] {
                                        ViUInt32 value = 0;
                                        return MorvnA0_deviceReadBAR1Zone(0, 0, &value);
                                    },
                                    &Morvn_close},
        CloseInsideAServiceCallCase{"CloseAllInsideARegisterRead", "HW_ListExec List: 'ReadBar1Zone'",
                                    [] {
                                        ViUInt32 value = 0;
                                        return MorvnA0_deviceReadBAR1Zone(0, 0, &value);
                                    },
                                    [](ViSession) { return Morvn_closeAll(); }},
        CloseInsideAServiceCallCase{"CloseInsideABlockRead", "DDrDevice::Read Sim",
                                    [] {
                                        std::vector<ViInt32> words(4);
                                        ViInt32 bytes = 0;
                                        return MorvnA0_deviceBlockRead(0, words.data(), 16, 0, 4, &bytes, 0);
                                    },
                                    &Morvn_close}),
    [](const ::testing::TestParamInfo<CloseInsideAServiceCallCase>& info) { return info.param.name; });

// Calls of a client's callback into the instrument that a reset on the same
// thread has cleaned and not yet made anew.
struct InsideAResetCase
{
    const char* name;
    ViStatus (*call)(ViSession handle);
};

class MorvnCallInsideAReset : public MorvnCallFromLog, public ::testing::WithParamInterface<InsideAResetCase>
{
};

// The reset cleans the instrument, resets its modules and only then makes
// its setups again: a call that entered it on the lines of the module resets
// found no setup. The call finds no instrument there, and the reset ends
// with the instrument whole.
TEST_P(MorvnCallInsideAReset, FindsNoInstrumentAndTheResetEndsWithItWhole)
{
    ViSession handle = 0;
    ASSERT_EQ(Morvn_InitWithOptions("PCI::KX858", 0, 0, CloseAllFromLogOpenOptions, &handle), VI_SUCCESS);
    m_built = handle;
    const auto call = GetParam().call;
    CallOnLine("DevNbr", [call, handle] { return call(handle); });
    EXPECT_EQ(Morvn_reset(handle), VI_SUCCESS);
    EXPECT_EQ(m_answers, std::vector<ViStatus>{VI_ERROR_PARAMETER1});
    StopCalling();
    EXPECT_EQ(MorvnD1_configMemory(handle, 1000, 2), VI_SUCCESS);
    ViInt32 samples = 0;
    ViInt32 segments = 0;
    EXPECT_EQ(MorvnD1_getMemory(handle, &samples, &segments), VI_SUCCESS);
    EXPECT_EQ(samples, 1000);
    EXPECT_EQ(segments, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, MorvnCallInsideAReset,
    ::testing::Values(InsideAResetCase{"ConfigMemory",
                                       [](ViSession handle) { return MorvnD1_configMemory(handle, 16, 1); }},
                      InsideAResetCase{"GetMemory",
                                       [](ViSession handle) {
                                           ViInt32 samples = 0;
                                           ViInt32 segments = 0;
                                           return MorvnD1_getMemory(handle, &samples, &segments);
                                       }},
                      InsideAResetCase{
                          "ConfigHorizontal",
                          [](ViSession handle) { return MorvnD1_configHorizontal(handle, 1e-9, 0.0); }}),
    [](const ::testing::TestParamInfo<InsideAResetCase>& info) { return info.param.name; });

} // namespace
