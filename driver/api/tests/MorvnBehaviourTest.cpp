#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "DDrIOInterface.h"
#include "DDrManager.h"
#include "DDrStatus.h"
#include "MorvnTestRig.h"
#include "MvDrvGeneric.h"
#include "MvDrvSafetyLock.h"
#include "MvStatusCodes.h"
#include "TestTempFolder.h"
#include "UTlAttrList.h"
#include "UTlAttrLong.h"

namespace morvn_behaviour_test {

using Lines = std::vector<std::string>;

std::string Format(const char* format, const void* pointer)
{
    char line[256];
    std::snprintf(line, sizeof line, format, pointer);
    return line;
}

std::string StatusLine(ViStatus status)
{
    char message[256];
    DDrStatus::GetStatusDescription(status, message, sizeof message);
    char line[512];
    std::snprintf(line, sizeof line, "Previous API call returned a non 0 value: 0x%x (%s)\n",
                  static_cast<uint32_t>(status), message);
    return line;
}

class MorvnBehaviour : public testing::Test
{
protected:
    MorvnTestRig m_rig;
    ViInt32 m_long = 0;
};

TEST_F(MorvnBehaviour, CallLinesLetterForLetter)
{
    const ViSession handle = m_rig.Handle();
    const std::string h = m_rig.HexHandle();

    Morvn_getNbrInstruments(&m_long);
    Morvn_multiInstrAutoDefine("all", &m_long);
    Morvn_close(0x12345);
    ViBoolean required = 0;
    Morvn_calRequired(handle, 0, &required);
    Morvn_setAttrLong(handle, 0, "nothing", 5, 1);
    ViInt32 values[1] = {42};
    ViChar device[] = "Dev1";
    Morvn_logicDeviceIO(handle, device, 3, 1, values, 1, 0);
    Morvn_getAttributeString(handle, 0, "nothing", nullptr, 0);
    const Lines lines = m_rig.TakeLines();

    const Lines expected = {
        Format("Morvn_getNbrPhysicalInstruments(%p)\n", &m_long),
        Format("Morvn_multiInstrAutoDefine(all. %p)\n", &m_long),
        "Morvn_close(0x12345,)\n",
        StatusLine(VI_ERROR_PARAMETER1),
        "Morvn_calRequired(" + h + ", 0, " +
            std::to_string(static_cast<int32_t>(reinterpret_cast<uintptr_t>(&required))) + ")\n",
        StatusLine(MORVANE_ERROR_NOT_SUPPORTED),
        "(OBSOLETE) Morvn_setAttrLong(" + h + ", 0, 'nothing', 5, 1)\n",
        StatusLine(MORVANE_ERROR_ATTR_NOT_FOUND),
        StatusLine(MORVANE_ERROR_ATTR_NOT_FOUND),
        "Morvn_logicDeviceIO(" + h + ", 'Dev1', 3, 1, " + Format("%p", values) + " = { 0x0000002a }, 1, 0)\n",
        StatusLine(MORVANE_ERROR_NOT_SUPPORTED),
        "Morvn_getAttributeString(" + h + ", 0, 'nothing', (nil), 0)\n",
        StatusLine(MORVANE_ERROR_ATTR_NOT_FOUND),
        StatusLine(MORVANE_ERROR_ATTR_NOT_FOUND),
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(MorvnBehaviour, TheCallerTextIsLoggedAsData)
{
    ASSERT_EQ(Morvn_setAttributeLong(0, 0, "logUserEnabled", 1), VI_SUCCESS);
    m_rig.TakeLines();
    EXPECT_EQ(Morvn_addInLog("100%s %n %d\n"), VI_SUCCESS);
    EXPECT_EQ(m_rig.TakeLines(), Lines{"100%s %n %d\n"});
}

TEST_F(MorvnBehaviour, DriverWideListRouting)
{
    for (const ViSession handle : {ViSession{0}, ViSession{0xFFFFFFFFu}}) {
        m_long = 0;
        EXPECT_EQ(Morvn_getAttributeLong(handle, 0, "logApiEnabled", &m_long), VI_SUCCESS);
        EXPECT_EQ(m_long, 1);
        EXPECT_NE(Morvn_setAttributeDouble(handle, 0, "logApiEnabled", std::nan("")), VI_ERROR_PARAMETER4);
    }
    const MvAttrDescStruct* descriptors = nullptr;
    EXPECT_EQ(Morvn_getAllAttrDescriptors(0xFFFFFFFFu, &descriptors), VI_SUCCESS);
    EXPECT_EQ(descriptors, DDrIOInterface::Get()->GetAllDescriptors());
    EXPECT_EQ(Morvn_getAllAttrDescriptors(m_rig.Handle(), &descriptors), VI_SUCCESS);
    EXPECT_EQ(descriptors, m_rig.Instr().GetAttrList().GetAllDescriptors());

    // The text getter on the driver-wide list writes no call line, but its
    // failing status once.
    m_rig.TakeLines();
    char text[8];
    EXPECT_EQ(Morvn_getAttrString(0, 0, "nothing", text, sizeof text), MORVANE_ERROR_ATTR_NOT_FOUND);
    EXPECT_EQ(m_rig.TakeLines(), Lines{StatusLine(MORVANE_ERROR_ATTR_NOT_FOUND)});
}

// Update after a long store: its errors are reported, its warnings are not;
// double and text stores run no Update.
TEST_F(MorvnBehaviour, UpdateAfterALongStoreReportsItsErrors)
{
    TestInstr& instrument = m_rig.Instr();
    UTlAttrLong attribute(0, "m_testLong", MvAttrAccessReadWrite, MvAttrCategoryInstrument,
                          MvAttrVisibilityPublic, 0, "testLong");
    UTlAttrList& list = instrument.GetAttrList();
    list.Unlock();
    list.AddAttribute(&attribute);
    list.Lock();
    const ViSession handle = m_rig.Handle();
    struct Case
    {
        const char* name;
        ViStatus update;
        ViStatus expected;
    };
    // Errors merge as everywhere: the higher severity (a critical error),
    // then the larger code.
    for (const Case& c : {Case{"testLong", MORVANE_WARN_SETUP_ADAPTED, VI_SUCCESS},
                          Case{"testLong", MORVANE_ERROR_NO_ACCESS, MORVANE_ERROR_NO_ACCESS},
                          Case{"nothing", MORVANE_WARN_SETUP_ADAPTED, MORVANE_ERROR_ATTR_NOT_FOUND},
                          Case{"nothing", MORVANE_ERROR_NO_ACCESS, MORVANE_ERROR_ATTR_NOT_FOUND},
                          Case{"nothing", MORVANE_ERROR_NOT_SUPPORTED, MORVANE_ERROR_NOT_SUPPORTED}}) {
        instrument.m_updateStatus = c.update;
        const int32_t updates = instrument.m_updates.load();
        EXPECT_EQ(Morvn_setAttributeLong(handle, 0, c.name, 7), c.expected) << c.name << " " << c.update;
        EXPECT_EQ(Morvn_setAttrLong(handle, 0, c.name, 8, 0), c.expected) << c.name << " " << c.update;
        EXPECT_EQ(instrument.m_updates.load(), updates + 2);
    }
    EXPECT_EQ(attribute.Get(), 8);

    // A lock argument of 1 leaves the attribute locked for the library.
    instrument.m_updateStatus = VI_SUCCESS;
    EXPECT_EQ(Morvn_setAttrLong(handle, 0, "testLong", 9, 1), VI_SUCCESS);
    EXPECT_TRUE(attribute.IsLocked());
    EXPECT_EQ(Morvn_setAttrLock(handle, 0, "testLong", 0), VI_SUCCESS);
    EXPECT_FALSE(attribute.IsLocked());

    const int32_t updates = instrument.m_updates.load();
    EXPECT_NE(Morvn_setAttributeDouble(handle, 0, "testLong", 1.0), VI_ERROR_PARAMETER4);
    EXPECT_NE(Morvn_setAttributeString(handle, 0, "testLong", "1"), VI_ERROR_PARAMETER4);
    EXPECT_EQ(instrument.m_updates.load(), updates);

    // The option that holds the updates back: its release runs one Update,
    // whose status joins the option's.
    instrument.m_updateStatus = MORVANE_ERROR_NOT_SUPPORTED;
    EXPECT_EQ(Morvn_setAttrOption(handle, "disableUpdate", 1), VI_SUCCESS);
    EXPECT_EQ(instrument.m_updates.load(), updates);
    EXPECT_EQ(Morvn_setAttrOption(handle, "disableUpdate", 0), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(instrument.m_updates.load(), updates + 1);
    list.RemoveAttribute(&attribute);
}

TEST_F(MorvnBehaviour, SafetyLockFlipsOnTheKeyWhichNeverReachesTheLog)
{
    ASSERT_TRUE(DDrIOInterface::Get()->IsSafetyLockOn());
    const ViSession handle = m_rig.Handle();
    ViUInt32 value = 0;
    // Refused before the handle is tested.
    EXPECT_EQ(Morvn_getRegisterByAddr(0x12345, -1, 0, 0, 7, nullptr, nullptr), MORVANE_ERROR_NO_ACCESS);
    EXPECT_EQ(Morvn_getRegisterByAddrMulti(handle, -1, 0, 0, 0, 0, nullptr, nullptr),
              MORVANE_ERROR_NO_ACCESS);
    EXPECT_EQ(Morvn_setRegisterByAddr(handle, -1, 0, 0, 0, 0, 0), MORVANE_ERROR_NO_ACCESS);
    m_rig.TakeLines();

    ViInt32 version = 0;
    EXPECT_EQ(Morvn_getVersion(MV_SAFETY_LOCK_DEFAULT_HANDLE, MV_SAFETY_LOCK_DEFAULT_ITEM, &version),
              VI_ERROR_PARAMETER1);
    EXPECT_FALSE(DDrIOInterface::Get()->IsSafetyLockOn());
    const Lines lines = m_rig.TakeRawLines();
    ASSERT_EQ(lines.size(), 2u);
    // No device: the line's prefix is the category alone.
    EXPECT_NE(lines[0].find("  API: " + Format("Morvn_getVersion(0x********, ********, %p)\n", &version)),
              std::string::npos)
        << lines[0];
    for (const std::string& line : lines) {
        for (const char* key : {"5afe10cc", "5AFE10CC", "1526600908", "10cc5afe", "281828094"}) {
            EXPECT_EQ(line.find(key), std::string::npos) << line;
        }
    }

    // Open: the register functions by address reach the instrument.
    EXPECT_EQ(Morvn_getRegisterByAddr(handle, -1, 0, 0, 0, &value, nullptr), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(Morvn_getRegisterByAddr(0x12345, -1, 0, 0, 0, &value, nullptr), VI_ERROR_PARAMETER1);
    // A near miss is an ordinary call.
    EXPECT_EQ(Morvn_getVersion(MV_SAFETY_LOCK_DEFAULT_HANDLE, 1, &version), VI_ERROR_PARAMETER1);
    EXPECT_FALSE(DDrIOInterface::Get()->IsSafetyLockOn());
    EXPECT_EQ(Morvn_getVersion(MV_SAFETY_LOCK_DEFAULT_HANDLE, MV_SAFETY_LOCK_DEFAULT_ITEM, nullptr),
              VI_ERROR_PARAMETER1);
    EXPECT_TRUE(DDrIOInterface::Get()->IsSafetyLockOn());
}

TEST_F(MorvnBehaviour, CalibrationCancelReachesACalibrationOfAnotherThread)
{
    TestInstr& instrument = m_rig.Instr();
    const ViSession handle = m_rig.Handle();
    ViStatus cancelled = -1;
    instrument.m_onCalibrate = [&] {
        std::thread canceller([&] { cancelled = Morvn_calibrateCancel(handle); });
        canceller.join();
    };
    EXPECT_EQ(Morvn_calibrate(handle), VI_SUCCESS);
    instrument.m_onCalibrate = nullptr;
    EXPECT_EQ(cancelled, VI_SUCCESS);
    EXPECT_EQ(instrument.m_cancels.load(), 1);
    EXPECT_EQ(Morvn_calibrateCancel(0x12345), VI_ERROR_PARAMETER1);
}

TEST_F(MorvnBehaviour, InformationWithoutAndWithAnInstrument)
{
    char text[256] = {};
    EXPECT_EQ(Morvn_getInstrumentInfo(0x12345, "#STARTUPINFO", text), VI_SUCCESS);
    EXPECT_EQ(std::string(text).rfind("Startup Information:", 0), 0u);

    const ViSession handle = m_rig.Handle();
    for (const ViInt32 channel : {-2, -1, 1, 2}) {
        EXPECT_EQ(Morvn_getChanDevType(handle, channel, &m_long), VI_SUCCESS) << channel;
    }
    EXPECT_EQ(Morvn_getDevType(handle, &m_long), VI_SUCCESS);
    EXPECT_EQ(m_long, 1);
    m_long = 0;
    EXPECT_EQ(Morvn_getDevTypeByIndex(0, &m_long), VI_SUCCESS);
    EXPECT_EQ(m_long, 1);
    ViUInt32 reference = 7;
    EXPECT_EQ(Morvn_getHWControl(handle, &reference), VI_SUCCESS);
    EXPECT_EQ(reference, 0u);
    ViInt32 serial = 0;
    ViInt32 bus = 0;
    ViInt32 slot = 0;
    EXPECT_EQ(Morvn_getInstrumentData(handle, text, &serial, &bus, &slot), VI_SUCCESS);
    EXPECT_STREQ(text, "KX823");
    EXPECT_EQ(Morvn_getNbrInstruments(&m_long), VI_SUCCESS);
    EXPECT_EQ(m_long, 1);
}

TEST_F(MorvnBehaviour, StatusTextsClipToTheBuffer)
{
    char text[32];
    EXPECT_EQ(Morvn_getStatusString(VI_ERROR_PARAMETER1, text, sizeof text), VI_SUCCESS);
    EXPECT_STREQ(text, "VI_ERROR_PARAMETER1");
    EXPECT_EQ(Morvn_getStatusString(VI_ERROR_PARAMETER1, text, 5), MORVANE_ERROR_BUFFER_OVERFLOW);
    EXPECT_STREQ(text, "VI_E");
    EXPECT_EQ(Morvn_getStatusString(0x12345678, text, sizeof text), MORVANE_ERROR_UNKNOWN_ERROR);
    EXPECT_STREQ(text, "Unknown Error 0x12345678");
    EXPECT_EQ(Morvn_errorMessage(0x12345, VI_ERROR_PARAMETER2, text, sizeof text), VI_SUCCESS);
    EXPECT_STREQ(text, "ERROR: Parameter 2 out of range");
    EXPECT_EQ(Morvn_getStatusCode("MORVANE_ERROR_NO_ACCESS"), MORVANE_ERROR_NO_ACCESS);
    EXPECT_EQ(Morvn_getStatusCode("morvane_error_no_access"), MORVANE_ERROR_UNKNOWN_ERROR);
}

TEST_F(MorvnBehaviour, CloseAllLeavesNoManager)
{
    m_rig.TakeLines();
    EXPECT_EQ(Morvn_closeAll(), VI_SUCCESS);
    EXPECT_FALSE(DDrMgrExist());
    // The call line names no device: its prefix is the category alone.
    const Lines raw = m_rig.TakeRawLines();
    ASSERT_EQ(raw.size(), 1u);
    EXPECT_NE(raw[0].find("  API: Morvn_closeAll()\n"), std::string::npos) << raw[0];
    EXPECT_EQ(Morvn_getNbrChannels(m_rig.Handle(), &m_long), VI_ERROR_PARAMETER1);
    m_rig.TakeLines();
    // Called first, close-all makes no manager and logs nothing.
    ASSERT_EQ(Morvn_closeAll(), VI_SUCCESS);
    ASSERT_FALSE(DDrMgrExist());
    EXPECT_EQ(Morvn_closeAll(), VI_SUCCESS);
    EXPECT_FALSE(DDrMgrExist());
    EXPECT_TRUE(m_rig.TakeLines().empty());
}

// A host's one-shot callback on the driver log removes the log's callbacks
// and frees the data it gave another of them: the line under way reaches
// none of the removed ones after that (AddressSanitizer reports the read of
// the freed data otherwise).
struct OneShotHost
{
    bool removing = false;
    Lines* kept = nullptr;
};

OneShotHost oneShotHost;

ViInt32 KeepInHostData(const MvAttrDescStruct*, void* user, ViConstString line)
{
    static_cast<Lines*>(user)->push_back(line != nullptr ? line : "");
    return 0;
}

ViInt32 RemoveAllAndFree(const MvAttrDescStruct*, void*, ViConstString)
{
    // The removal's own call line comes back here first.
    if (oneShotHost.removing) {
        return 0;
    }
    oneShotHost.removing = true;
    Morvn_setAttrCallBackString(0, 0, "logMvDrv4File", nullptr, nullptr);
    delete oneShotHost.kept;
    oneShotHost.kept = nullptr;
    return 0;
}

TEST_F(MorvnBehaviour, LogCallbacksRemovedByACallbackAreNotCalledForTheLineUnderWay)
{
    ASSERT_EQ(Morvn_setAttributeLong(0, 0, "logUserEnabled", 1), VI_SUCCESS);
    oneShotHost = OneShotHost{false, new Lines};
    ASSERT_EQ(Morvn_setAttrCallBackString(0, 0, "logMvDrv4File", KeepInHostData, oneShotHost.kept),
              VI_SUCCESS);
    ASSERT_EQ(Morvn_setAttrCallBackString(0, 0, "logMvDrv4File", RemoveAllAndFree, nullptr), VI_SUCCESS);
    m_rig.TakeLines();
    EXPECT_EQ(Morvn_addInLog("one shot\n"), VI_SUCCESS);
    EXPECT_TRUE(oneShotHost.removing);
    EXPECT_EQ(oneShotHost.kept, nullptr);
    // The rig's own keeper had the removal's call line, but was removed with
    // the others before it had the user's line.
    for (const std::string& line : m_rig.TakeLines()) {
        EXPECT_EQ(line.find("one shot"), std::string::npos) << line;
    }
    EXPECT_EQ(Morvn_addInLog("after\n"), VI_SUCCESS);
    EXPECT_TRUE(m_rig.TakeLines().empty());
}

// The key moves with the ini file's two settings; a setting that would make
// an ordinary version query the key is not taken.
TEST(MorvnSafetyKey, TheIniFileMovesTheKey)
{
    const TestFamilies families;
    const TestTempFolder folder;
    const char* const previous = std::getenv("MorvaneDxDir");
    const std::string kept = previous != nullptr ? previous : "";
    setenv("MorvaneDxDir", folder.Path().c_str(), 1);
    struct Case
    {
        const char* ini;
        ViSession handle;
        ViInt32 item;
    };
    for (const Case& c : {Case{"SAFETYLOCKHANDLE=0x12345678\nSAFETYLOCKITEM=77\n", 0x12345678u, 77},
                          Case{"SAFETYLOCKHANDLE=0x12345678\nSAFETYLOCKITEM=3\n",
                               MV_SAFETY_LOCK_DEFAULT_HANDLE, MV_SAFETY_LOCK_DEFAULT_ITEM},
                          Case{"SAFETYLOCKHANDLE=0x12345678\nSAFETYLOCKITEM=5\n",
                               MV_SAFETY_LOCK_DEFAULT_HANDLE, MV_SAFETY_LOCK_DEFAULT_ITEM},
                          Case{"SAFETYLOCKHANDLE=0x12345678\nSAFETYLOCKITEM=6\n", 0x12345678u, 6},
                          Case{"SAFETYLOCKHANDLE=0x12345678\n", MV_SAFETY_LOCK_DEFAULT_HANDLE,
                               MV_SAFETY_LOCK_DEFAULT_ITEM}}) {
        folder.Write("MvDrv4.ini", c.ini);
        ASSERT_EQ(Morvn_closeAll(), VI_SUCCESS);
        const bool before = DDrIOInterface::Get()->IsSafetyLockOn();
        if (c.handle != MV_SAFETY_LOCK_DEFAULT_HANDLE) {
            EXPECT_EQ(Morvn_getVersion(MV_SAFETY_LOCK_DEFAULT_HANDLE, MV_SAFETY_LOCK_DEFAULT_ITEM, nullptr),
                      VI_ERROR_PARAMETER1);
            EXPECT_EQ(DDrIOInterface::Get()->IsSafetyLockOn(), before) << c.ini;
        }
        EXPECT_EQ(Morvn_getVersion(c.handle, c.item, nullptr), VI_ERROR_PARAMETER1);
        EXPECT_NE(DDrIOInterface::Get()->IsSafetyLockOn(), before) << c.ini;
    }
    if (previous != nullptr) {
        setenv("MorvaneDxDir", kept.c_str(), 1);
    } else {
        unsetenv("MorvaneDxDir");
    }
    Morvn_closeAll();
}

} // namespace morvn_behaviour_test
