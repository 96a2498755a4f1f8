#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "DDrIOInterface.h"
#include "DDrManager.h"
#include "MorvnTestRig.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Service.h"
#include "MvDrvSafetyLock.h"
#include "MvStatusCodes.h"
#include "UTlAttrList.h"
#include "UTlAttrLong.h"

// The digitizer functions that open, close, acquire and serve as twins of
// the generic ones, on the test family's instrument.
namespace morvn_d1_functions_test {

using Case = MorvnCase;
using Lines = std::vector<std::string>;

class MorvnD1Functions : public testing::Test
{
protected:
    MorvnTestRig m_rig;
    ViInt32 m_long = 0;
    ViBoolean m_flag = 0;
    char m_text[256] = {};
};

TEST_F(MorvnD1Functions, BadArgumentsAnswerTheirPosition)
{
    const std::vector<Case> cases = {
        {"init null handle", [](ViSession) { return MorvnD1_init("PCI::KX823", 0, 0, nullptr); },
         VI_ERROR_PARAMETER4},
        {"errorMessage null", [](ViSession h) { return MorvnD1_errorMessage(h, 0, nullptr); },
         VI_ERROR_PARAMETER3},
        {"errorMessageEx null", [](ViSession h) { return MorvnD1_errorMessageEx(h, 0, nullptr, 8); },
         VI_ERROR_PARAMETER3},
        {"errorMessageEx size -1", [&](ViSession h) { return MorvnD1_errorMessageEx(h, 0, m_text, -1); },
         VI_ERROR_PARAMETER4},
        {"getModelList null", [](ViSession) { return MorvnD1_getModelList(nullptr, 8); },
         VI_ERROR_PARAMETER1},
        {"getModelList size 0", [&](ViSession) { return MorvnD1_getModelList(m_text, 0); },
         VI_ERROR_PARAMETER2},
        {"getModelOptions null name", [&](ViSession) { return MorvnD1_getModelOptions(nullptr, m_text, 8); },
         VI_ERROR_PARAMETER1},
        {"getModelOptions null buffer",
         [](ViSession) { return MorvnD1_getModelOptions("KX823", nullptr, 8); }, VI_ERROR_PARAMETER2},
        {"getModelOptions size 0", [&](ViSession) { return MorvnD1_getModelOptions("KX823", m_text, 0); },
         VI_ERROR_PARAMETER3},
        {"getNbrPhysicalInstruments null",
         [](ViSession) { return MorvnD1_getNbrPhysicalInstruments(nullptr); }, VI_ERROR_PARAMETER1},
        {"setSimulationOptions null", [](ViSession) { return MorvnD1_setSimulationOptions(nullptr); },
         VI_ERROR_PARAMETER1},
        {"multiInstrAutoDefine null", [](ViSession) { return MorvnD1_multiInstrAutoDefine("", nullptr); },
         VI_ERROR_PARAMETER2},
        {"acquireEx reserved", [](ViSession h) { return MorvnD1_acquireEx(h, 0, 0, 0, 1); },
         VI_ERROR_PARAMETER5},
        {"acqDone null", [](ViSession h) { return MorvnD1_acqDone(h, nullptr); }, VI_ERROR_PARAMETER2},
        {"forceTrigEx type -1", [](ViSession h) { return MorvnD1_forceTrigEx(h, -1, 0, 0); },
         VI_ERROR_PARAMETER2},
        {"forceTrigEx type 2", [](ViSession h) { return MorvnD1_forceTrigEx(h, 2, 0, 0); },
         VI_ERROR_PARAMETER2},
        {"forceTrigEx modifier", [](ViSession h) { return MorvnD1_forceTrigEx(h, 1, 1, 0); },
         VI_ERROR_PARAMETER3},
        {"forceTrigEx flags", [](ViSession h) { return MorvnD1_forceTrigEx(h, 0, 0, 1); },
         VI_ERROR_PARAMETER4},
        {"getAcqStatus null 2",
         [&](ViSession h) { return MorvnD1_getAcqStatus(h, nullptr, &m_flag, &m_long); },
         VI_ERROR_PARAMETER2},
        {"getAcqStatus null 3",
         [&](ViSession h) { return MorvnD1_getAcqStatus(h, &m_long, nullptr, &m_long); },
         VI_ERROR_PARAMETER3},
        {"getAcqStatus null 4",
         [&](ViSession h) { return MorvnD1_getAcqStatus(h, &m_long, &m_flag, nullptr); },
         VI_ERROR_PARAMETER4},
        {"getVersion 6", [&](ViSession h) { return MorvnD1_getVersion(h, 6, &m_long); }, VI_ERROR_PARAMETER2},
        {"getVersion null", [](ViSession h) { return MorvnD1_getVersion(h, 0, nullptr); },
         VI_ERROR_PARAMETER3},
        {"getNbrChannels null", [](ViSession h) { return MorvnD1_getNbrChannels(h, nullptr); },
         VI_ERROR_PARAMETER2},
        {"getInstrumentInfo null query",
         [&](ViSession h) { return MorvnD1_getInstrumentInfo(h, nullptr, m_text); }, VI_ERROR_PARAMETER2},
        {"getInstrumentData null 5",
         [&](ViSession h) { return MorvnD1_getInstrumentData(h, m_text, &m_long, &m_long, nullptr); },
         VI_ERROR_PARAMETER5},
        {"setLEDColor 4", [](ViSession h) { return MorvnD1_setLEDColor(h, 4); }, VI_ERROR_PARAMETER2},
        {"logicDeviceIO null name",
         [&](ViSession h) { return MorvnD1_logicDeviceIO(h, nullptr, 0, 1, &m_long, 0, 0); },
         VI_ERROR_PARAMETER2},
        {"internalDeviceIO null name",
         [&](ViSession h) { return MorvnD1_internalDeviceIO(h, nullptr, 0, 1, &m_long, 0, 0); },
         VI_ERROR_PARAMETER2},
        {"configLogicDevice null name",
         [&](ViSession h) { return MorvnD1_configLogicDevice(h, nullptr, m_text, 0); }, VI_ERROR_PARAMETER2},
        {"configLogicDevice null path",
         [&](ViSession h) { return MorvnD1_configLogicDevice(h, m_text, nullptr, 2); }, VI_ERROR_PARAMETER3},
        {"setAttrDouble NaN on the driver-wide list",
         [](ViSession) { return MorvnD1_setAttrDouble(0xFFFFFFFFu, 0, "logApiEnabled", std::nan(""), 0); },
         VI_ERROR_PARAMETER4},
        {"getAllAttrDescriptors null", [](ViSession h) { return MorvnD1_getAllAttrDescriptors(h, nullptr); },
         VI_ERROR_PARAMETER2},
        {"getAllAttrDescriptors null, driver-wide",
         [](ViSession) { return MorvnD1_getAllAttrDescriptors(0xFFFFFFFFu, nullptr); }, VI_ERROR_PARAMETER2},
        {"getAttrLong null name", [&](ViSession h) { return MorvnD1_getAttrLong(h, 0, nullptr, &m_long); },
         VI_ERROR_PARAMETER3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(m_rig.Handle()), c.expected) << c.what;
    }
}

TEST_F(MorvnD1Functions, HandlesThatNameNoInstrument)
{
    const ViSession closed = MorvnTestRig::Open();
    ASSERT_EQ(Morvn_close(closed), VI_SUCCESS);
    const std::vector<std::function<ViStatus(ViSession)>> calls = {
        [](ViSession h) { return MorvnD1_acquire(h); },
        [](ViSession h) { return MorvnD1_acquireEx(h, 0, 0, 0, 0); },
        [&](ViSession h) { return MorvnD1_acqDone(h, &m_flag); },
        [](ViSession h) { return MorvnD1_waitForEndOfAcquisition(h, 10); },
        [](ViSession h) { return MorvnD1_forceTrigEx(h, 0, 0, 0); },
        [](ViSession h) { return MorvnD1_forceTrig(h); },
        [&](ViSession h) { return MorvnD1_getAcqStatus(h, &m_long, &m_flag, &m_long); },
        [&](ViSession h) { return MorvnD1_getVersion(h, 0, &m_long); },
        [&](ViSession h) { return MorvnD1_getNbrChannels(h, &m_long); },
        [&](ViSession h) { return MorvnD1_getInstrumentInfo(h, "q", m_text); },
        [&](ViSession h) { return MorvnD1_getInstrumentData(h, m_text, &m_long, &m_long, &m_long); },
        [](ViSession h) { return MorvnD1_calibrate(h); },
        [](ViSession h) { return MorvnD1_calibrateEx(h, 0, 0, 0); },
        [](ViSession h) { return MorvnD1_setLEDColor(h, 0); },
        [&](ViSession h) { return MorvnD1_configLogicDevice(h, m_text, m_text, 0); },
        [&](ViSession h) { return MorvnD1_logicDeviceIO(h, m_text, 0, 1, &m_long, 0, 0); },
        [&](ViSession h) { return MorvnD1_internalDeviceIO(h, m_text, 0, 1, &m_long, 0, 0); },
        [&](ViSession h) { return MorvnD1_hardwareRegister(h, 0, 0, &m_long); },
        [](ViSession h) { return MorvnD1_resetDigitizerMemory(h); },
        [](ViSession h) { return MorvnD1_reset(h); },
        [](ViSession h) { return MorvnD1_restoreAfterPowerOff(h, 1); },
        [](ViSession h) { return MorvnD1_setAttrOption(h, "disableUpdate", 0); },
        [](ViSession h) { return MorvnD1_setAttrLong(h, 0, "a", 1, 0); },
        [](ViSession h) { return MorvnD1_setAttrString(h, 0, "a", "b", 0); },
        [](ViSession h) { return MorvnD1_setAttributeString(h, 0, "a", "b"); },
        [&](ViSession h) { return MorvnD1_getAttrLong(h, 0, "a", &m_long); },
        [&](ViSession h) { return MorvnD1_getAttrString(h, 0, "a", m_text, 8); },
    };
    // The digitizer attribute functions look 0 up like any handle.
    for (size_t index = 0; index < calls.size(); ++index) {
        for (const ViSession handle : {ViSession{0}, ViSession{0x12345}, closed}) {
            EXPECT_EQ(calls[index](handle), VI_ERROR_PARAMETER1) << index << " " << handle;
        }
    }
}

TEST_F(MorvnD1Functions, EmulatorIsNotSupportedForAnyHandle)
{
    ViReal64 real = 0.0;
    for (const ViSession handle : {m_rig.Handle(), ViSession{0x12345}}) {
        EXPECT_EQ(MorvnD1_getEmulatorControl(handle, &m_long, &real, &m_long), MORVANE_ERROR_NOT_SUPPORTED);
        EXPECT_EQ(MorvnD1_getEmulatedInputSignal(handle, 1, &real, &real, &real, &m_long, &real),
                  MORVANE_ERROR_NOT_SUPPORTED);
        EXPECT_EQ(MorvnD1_configEmulatorControl(handle, 0, 0.0, 0), MORVANE_ERROR_NOT_SUPPORTED);
        EXPECT_EQ(MorvnD1_configEmulatedInputSignal(handle, 1, 0.0, 0.0, 0.0, 0, 0.0),
                  MORVANE_ERROR_NOT_SUPPORTED);
    }
}

TEST_F(MorvnD1Functions, ForcedTriggerFromAnotherThreadDuringTheWait)
{
    TestInstr& instrument = m_rig.Instr();
    const ViSession handle = m_rig.Handle();
    ViStatus forced = -1;
    instrument.m_onWait = [&] {
        std::thread trigger([&] { forced = MorvnD1_forceTrig(handle); });
        trigger.join();
    };
    EXPECT_EQ(MorvnD1_acquire(handle), VI_SUCCESS);
    EXPECT_EQ(MorvnD1_waitForEndOfAcquisition(handle, 1000), VI_SUCCESS);
    instrument.m_onWait = nullptr;
    EXPECT_EQ(forced, VI_SUCCESS);
    const Lines lines = m_rig.TakeLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "MorvnD1_forceTrig(" + m_rig.HexHandle() + ")\n"),
              lines.end());
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "MorvnD1_forceTrigEx(" + m_rig.HexHandle() + ", 0, 0, 0)\n"),
        lines.end());
}

TEST_F(MorvnD1Functions, TheSafetyKeyFlipsTheLockSilently)
{
    ASSERT_TRUE(DDrIOInterface::Get()->IsSafetyLockOn());
    m_rig.TakeLines();
    EXPECT_EQ(MorvnD1_getVersion(MV_SAFETY_LOCK_DEFAULT_HANDLE, MV_SAFETY_LOCK_DEFAULT_ITEM, nullptr),
              VI_SUCCESS);
    EXPECT_FALSE(DDrIOInterface::Get()->IsSafetyLockOn());
    EXPECT_TRUE(m_rig.TakeLines().empty());
    EXPECT_EQ(MorvnD1_getVersion(MV_SAFETY_LOCK_DEFAULT_HANDLE, MV_SAFETY_LOCK_DEFAULT_ITEM, nullptr),
              VI_SUCCESS);
    EXPECT_TRUE(DDrIOInterface::Get()->IsSafetyLockOn());
}

TEST_F(MorvnD1Functions, AttributesOfTheDriverWideListAndOfAnInstrument)
{
    EXPECT_EQ(MorvnD1_setAttrLong(0xFFFFFFFFu, 0, "logUserEnabled", 1, 0), VI_SUCCESS);
    EXPECT_EQ(MorvnD1_getAttrLong(0xFFFFFFFFu, 0, "logUserEnabled", &m_long), VI_SUCCESS);
    EXPECT_EQ(m_long, 1);
    EXPECT_EQ(MorvnD1_setAttrLong(0, 0, "logUserEnabled", 0, 0), VI_ERROR_PARAMETER1);

    // Neither a call line nor a status for the text getter on the
    // driver-wide list, even when it fails.
    m_rig.TakeLines();
    EXPECT_EQ(MorvnD1_getAttrString(0xFFFFFFFFu, 0, "nothing", m_text, 8), MORVANE_ERROR_ATTR_NOT_FOUND);
    EXPECT_TRUE(m_rig.TakeLines().empty());

    // A long store on an instrument runs no Update.
    TestInstr& instrument = m_rig.Instr();
    UTlAttrLong attribute(0, "m_testLong", MvAttrAccessReadWrite, MvAttrCategoryInstrument,
                          MvAttrVisibilityPublic, 0, "testLong");
    UTlAttrList& list = instrument.GetAttrList();
    list.Unlock();
    list.AddAttribute(&attribute);
    list.Lock();
    instrument.m_updateStatus = MORVANE_ERROR_NO_ACCESS;
    const int32_t updates = instrument.m_updates.load();
    EXPECT_EQ(MorvnD1_setAttrLong(m_rig.Handle(), 0, "testLong", 5, 0), VI_SUCCESS);
    EXPECT_EQ(attribute.Get(), 5);
    EXPECT_EQ(instrument.m_updates.load(), updates);

    // The option's release runs Update, whose error is reported; the
    // status is logged twice.
    EXPECT_EQ(MorvnD1_setAttrOption(m_rig.Handle(), "disableUpdate", 1), VI_SUCCESS);
    m_rig.TakeLines();
    EXPECT_EQ(MorvnD1_setAttrOption(m_rig.Handle(), "disableUpdate", 0), MORVANE_ERROR_NO_ACCESS);
    EXPECT_EQ(instrument.m_updates.load(), updates + 1);
    EXPECT_EQ(m_rig.TakeLines().size(), 3u);
    list.RemoveAttribute(&attribute);

    // The call line of the descriptor array shows the caller's variable.
    const MvAttrDescStruct* descriptors = nullptr;
    EXPECT_EQ(MorvnD1_getAllAttrDescriptors(0xFFFFFFFFu, &descriptors), VI_SUCCESS);
    EXPECT_EQ(descriptors, DDrIOInterface::Get()->GetAllDescriptors());
    m_rig.TakeLines();
    EXPECT_EQ(MorvnD1_getAllAttrDescriptors(0xFFFFFFFFu, &descriptors), VI_SUCCESS);
    char pointer[32];
    std::snprintf(pointer, sizeof pointer, "%p", static_cast<const void*>(descriptors));
    EXPECT_EQ(m_rig.TakeLines(),
              Lines{"(OBSOLETE) MorvnD1_getAllAttrDescriptors(0xffffffff, " + std::string(pointer) + ")\n"});
}

TEST_F(MorvnD1Functions, SuspensionComesBeforeTheLogicDeviceTests)
{
    ASSERT_EQ(m_rig.Instr().MvDrv_suspendControl(true).GetCode(), VI_SUCCESS);
    EXPECT_EQ(MorvnD1_configLogicDevice(m_rig.Handle(), nullptr, nullptr, 0), MORVANE_ERROR_INVALID_HANDLE);
    EXPECT_EQ(MorvnD1_getAcqStatus(m_rig.Handle(), nullptr, nullptr, nullptr), MORVANE_ERROR_INVALID_HANDLE);
    EXPECT_EQ(Morvn_resumeControl(m_rig.Handle()), VI_SUCCESS);
}

TEST_F(MorvnD1Functions, OpeningAndClosingAsDigitizers)
{
    char list[4096];
    EXPECT_EQ(MorvnD1_getModelList(list, sizeof list), VI_SUCCESS);
    EXPECT_NE(std::string(list).find("KX823"), std::string::npos);
    EXPECT_EQ(std::string(list).find("Unknown"), std::string::npos);
    EXPECT_EQ(MorvnD1_errorMessage(0, VI_ERROR_PARAMETER2, m_text), VI_SUCCESS);
    EXPECT_STREQ(m_text, "ERROR: Parameter 2 out of range");
    EXPECT_EQ(MorvnD1_errorMessageEx(0, VI_ERROR_PARAMETER2, m_text, 6), MORVANE_ERROR_BUFFER_OVERFLOW);
    EXPECT_STREQ(m_text, "ERROR");

    ViSession second = 0;
    ASSERT_EQ(MorvnD1_init("PCI::KX823", 0, 0, &second), MORVANE_ERROR_INIT_STRING_INVALID);
    ASSERT_EQ(MorvnD1_InitWithOptions("PCI::KX823", 0, 0, "simulate=1,NoSleep=1,Cal=0", &second), VI_SUCCESS);
    EXPECT_EQ(MorvnD1_getNbrPhysicalInstruments(&m_long), VI_SUCCESS);
    EXPECT_EQ(m_long, 2);
    EXPECT_EQ(MorvnD1_multiInstrUndefineAll("any"), VI_SUCCESS);
    EXPECT_EQ(MorvnD1_close(second), VI_SUCCESS);
    EXPECT_EQ(MorvnD1_close(second), VI_ERROR_PARAMETER1);
    m_rig.TakeLines();
    EXPECT_EQ(MorvnD1_closeAll(), VI_SUCCESS);
    EXPECT_FALSE(DDrMgrExist());
    EXPECT_EQ(m_rig.TakeLines(), Lines{"MorvnD1_closeAll()\n"});
    EXPECT_EQ(MorvnD1_closeAll(), VI_SUCCESS);
    EXPECT_TRUE(m_rig.TakeLines().empty());
}

} // namespace morvn_d1_functions_test
