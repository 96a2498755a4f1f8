#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "DDrIOInterface.h"
#include "MorvnTestRig.h"
#include "MvDrvGeneric.h"
#include "MvDrvSafetyLock.h"
#include "MvStatusCodes.h"

// Every generic function answers each bad argument with its status, under
// the sanitizers: null pointers by position, out-of-range and reserved
// values, handles that name nothing.
namespace morvn_arguments_test {

using Call = std::function<ViStatus(ViSession)>;
using Case = MorvnCase;

class MorvnArguments : public testing::Test
{
protected:
    void SetUp() override { UnlockRegisterAccess(); }

    static void UnlockRegisterAccess()
    {
        if (DDrIOInterface::Get()->IsSafetyLockOn()) {
            Morvn_getVersion(MV_SAFETY_LOCK_DEFAULT_HANDLE, MV_SAFETY_LOCK_DEFAULT_ITEM, nullptr);
        }
        ASSERT_FALSE(DDrIOInterface::Get()->IsSafetyLockOn());
    }

    static void Run(const std::vector<Case>& cases, ViSession handle)
    {
        for (const Case& c : cases) {
            EXPECT_EQ(c.call(handle), c.expected) << c.what;
        }
    }

    MorvnTestRig m_rig;
    char m_text[256] = {};
    ViInt32 m_long = 0;
    ViUInt32 m_unsigned = 0;
    ViBoolean m_flag = 0;
    ViReal64 m_real = 0.0;
    ViReal32 m_single = 0.0f;
    MvAttrDescStruct m_descriptor{};
    const MvAttrDescStruct* m_descriptors = nullptr;
    IviRangeTable m_range{};
    ViChar m_device[8] = "Dev1";
    ViChar m_path[8] = "file";
};

TEST_F(MorvnArguments, LibraryFunctions)
{
    const std::vector<Case> cases = {
        {"addInLog null", [](ViSession) { return Morvn_addInLog(nullptr); }, VI_ERROR_PARAMETER1},
        {"getStatusCode null", [](ViSession) { return Morvn_getStatusCode(nullptr); }, VI_ERROR_PARAMETER1},
        {"getStatusString null", [](ViSession) { return Morvn_getStatusString(0, nullptr, 8); },
         VI_ERROR_PARAMETER2},
        {"getStatusString size -1", [&](ViSession) { return Morvn_getStatusString(0, m_text, -1); },
         VI_ERROR_PARAMETER3},
        {"getStatusString size 0", [&](ViSession) { return Morvn_getStatusString(0, m_text, 0); },
         MORVANE_ERROR_BUFFER_OVERFLOW},
        {"errorMessage null", [](ViSession h) { return Morvn_errorMessage(h, 0, nullptr, 8); },
         VI_ERROR_PARAMETER3},
        {"errorMessage size -5", [&](ViSession h) { return Morvn_errorMessage(h, 0, m_text, -5); },
         VI_ERROR_PARAMETER4},
        {"getModelList null", [](ViSession) { return Morvn_getModelList(0, nullptr, 8); },
         VI_ERROR_PARAMETER2},
        {"getModelList size 0", [&](ViSession) { return Morvn_getModelList(0, m_text, 0); },
         VI_ERROR_PARAMETER3},
        {"getModelList size -1", [&](ViSession) { return Morvn_getModelList(0, m_text, -1); },
         VI_ERROR_PARAMETER3},
        {"getModelOptions null name", [&](ViSession) { return Morvn_getModelOptions(nullptr, m_text, 8); },
         VI_ERROR_PARAMETER1},
        {"getModelOptions null buffer", [](ViSession) { return Morvn_getModelOptions("KX823", nullptr, 8); },
         VI_ERROR_PARAMETER2},
        {"getModelOptions size 0", [&](ViSession) { return Morvn_getModelOptions("KX823", m_text, 0); },
         VI_ERROR_PARAMETER3},
        {"getModelOptions unknown model", [&](ViSession) { return Morvn_getModelOptions("KX0", m_text, 8); },
         MORVANE_ERROR_INSTRUMENT_NOT_FOUND},
        {"setSimulationOptions null", [](ViSession) { return Morvn_setSimulationOptions(nullptr); },
         VI_ERROR_PARAMETER1},
        {"powerSystem state 2", [](ViSession) { return Morvn_powerSystem(2, 0); }, VI_ERROR_PARAMETER1},
        {"powerSystem state -1", [](ViSession) { return Morvn_powerSystem(-1, 0); }, VI_ERROR_PARAMETER1},
        {"powerSystem reserved", [](ViSession) { return Morvn_powerSystem(1, 5); }, VI_ERROR_PARAMETER2},
        {"powerSystem on while on", [](ViSession) { return Morvn_powerSystem(1, 0); }, VI_SUCCESS},
        {"init null handle", [](ViSession) { return Morvn_init("PCI::KX823", 0, 0, nullptr); },
         VI_ERROR_PARAMETER4},
        {"InitWithOptions null handle",
         [](ViSession) { return Morvn_InitWithOptions("PCI::KX823", 0, 0, "simulate=1", nullptr); },
         VI_ERROR_PARAMETER5},
        {"InitWithOptions null resource",
         [&](ViSession) { return Morvn_InitWithOptions(nullptr, 0, 0, "simulate=1", &m_unsigned); },
         VI_ERROR_PARAMETER1},
        {"getNbrInstruments null", [](ViSession) { return Morvn_getNbrInstruments(nullptr); },
         VI_ERROR_PARAMETER1},
        {"multiInstrAutoDefine null", [](ViSession) { return Morvn_multiInstrAutoDefine("", nullptr); },
         VI_ERROR_PARAMETER2},
        {"getDevTypeByIndex null", [](ViSession) { return Morvn_getDevTypeByIndex(0, nullptr); },
         VI_ERROR_PARAMETER2},
        {"getDevTypeByIndex past the end", [&](ViSession) { return Morvn_getDevTypeByIndex(1, &m_long); },
         VI_ERROR_PARAMETER1},
        {"getDevTypeByIndex -1", [&](ViSession) { return Morvn_getDevTypeByIndex(-1, &m_long); },
         VI_ERROR_PARAMETER1},
        {"close unknown", [](ViSession) { return Morvn_close(0x12345); }, VI_ERROR_PARAMETER1},
    };
    Run(cases, m_rig.Handle());
}

TEST_F(MorvnArguments, InstrumentFunctions)
{
    const ViReal64 notANumber = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases = {
        {"calRequired null", [](ViSession h) { return Morvn_calRequired(h, 0, nullptr); },
         VI_ERROR_PARAMETER3},
        {"powerInstr state 2", [](ViSession h) { return Morvn_powerInstr(h, 2, 0); }, VI_ERROR_PARAMETER2},
        {"powerInstr reserved", [](ViSession h) { return Morvn_powerInstr(h, 1, 1); }, VI_ERROR_PARAMETER3},
        {"setLEDColor 4", [](ViSession h) { return Morvn_setLEDColor(h, 4); }, VI_ERROR_PARAMETER2},
        {"setLEDColor -1", [](ViSession h) { return Morvn_setLEDColor(h, -1); }, VI_ERROR_PARAMETER2},
        {"getState null 2", [&](ViSession h) { return Morvn_getState(h, nullptr, &m_flag, &m_long); },
         VI_ERROR_PARAMETER2},
        {"getState null 3", [&](ViSession h) { return Morvn_getState(h, &m_long, nullptr, &m_long); },
         VI_ERROR_PARAMETER3},
        {"getState null 4", [&](ViSession h) { return Morvn_getState(h, &m_long, &m_flag, nullptr); },
         VI_ERROR_PARAMETER4},
        {"getNbrChannels null", [](ViSession h) { return Morvn_getNbrChannels(h, nullptr); },
         VI_ERROR_PARAMETER2},
        {"getChanDevType 0", [&](ViSession h) { return Morvn_getChanDevType(h, 0, &m_long); },
         VI_ERROR_PARAMETER2},
        {"getChanDevType -3", [&](ViSession h) { return Morvn_getChanDevType(h, -3, &m_long); },
         VI_ERROR_PARAMETER2},
        {"getChanDevType past the channels", [&](ViSession h) { return Morvn_getChanDevType(h, 3, &m_long); },
         VI_ERROR_PARAMETER2},
        {"getChanDevType null", [](ViSession h) { return Morvn_getChanDevType(h, 1, nullptr); },
         VI_ERROR_PARAMETER3},
        {"getDevType null", [](ViSession h) { return Morvn_getDevType(h, nullptr); }, VI_ERROR_PARAMETER2},
        {"getVersion 6", [&](ViSession h) { return Morvn_getVersion(h, 6, &m_long); }, VI_ERROR_PARAMETER2},
        {"getVersion -2", [&](ViSession h) { return Morvn_getVersion(h, -2, &m_long); }, VI_ERROR_PARAMETER2},
        {"getVersion null", [](ViSession h) { return Morvn_getVersion(h, 1, nullptr); }, VI_ERROR_PARAMETER3},
        {"getVersion 0 null", [](ViSession h) { return Morvn_getVersion(h, 0, nullptr); },
         VI_ERROR_PARAMETER3},
        {"getVersion 5 null", [](ViSession h) { return Morvn_getVersion(h, 5, nullptr); },
         VI_ERROR_PARAMETER3},
        {"getInstrumentInfo null query",
         [&](ViSession h) { return Morvn_getInstrumentInfo(h, nullptr, m_text); }, VI_ERROR_PARAMETER2},
        {"getInstrumentInfo null value", [](ViSession h) { return Morvn_getInstrumentInfo(h, "x", nullptr); },
         VI_ERROR_PARAMETER3},
        {"getInstrumentInfo start-up null value",
         [](ViSession h) { return Morvn_getInstrumentInfo(h, "#STARTUPINFO", nullptr); },
         VI_ERROR_PARAMETER3},
        {"getInstrumentData null 2",
         [&](ViSession h) { return Morvn_getInstrumentData(h, nullptr, &m_long, &m_long, &m_long); },
         VI_ERROR_PARAMETER2},
        {"getInstrumentData null 3",
         [&](ViSession h) { return Morvn_getInstrumentData(h, m_text, nullptr, &m_long, &m_long); },
         VI_ERROR_PARAMETER3},
        {"getInstrumentData null 4",
         [&](ViSession h) { return Morvn_getInstrumentData(h, m_text, &m_long, nullptr, &m_long); },
         VI_ERROR_PARAMETER4},
        {"getInstrumentData null 5",
         [&](ViSession h) { return Morvn_getInstrumentData(h, m_text, &m_long, &m_long, nullptr); },
         VI_ERROR_PARAMETER5},
        {"getHWControl null", [](ViSession h) { return Morvn_getHWControl(h, nullptr); },
         VI_ERROR_PARAMETER2},
    };
    Run(cases, m_rig.Handle());

    // The extended data by position: 2, 4, then 6 to 9.
    ViUInt32 outputs[4] = {};
    for (int missing = -2; missing < 4; ++missing) {
        ViUInt32* pointers[4] = {&outputs[0], &outputs[1], &outputs[2], &outputs[3]};
        char* name = missing == -2 ? nullptr : m_text;
        char* serial = missing == -1 ? nullptr : m_text;
        if (missing >= 0) {
            pointers[missing] = nullptr;
        }
        const ViStatus expected[] = {VI_ERROR_PARAMETER2, VI_ERROR_PARAMETER4, VI_ERROR_PARAMETER6,
                                     VI_ERROR_PARAMETER7, VI_ERROR_PARAMETER8, MORVANE_ERROR_PARAMETER9};
        EXPECT_EQ(Morvn_getInstrumentDataEx(m_rig.Handle(), name, 32, serial, 32, pointers[0], pointers[1],
                                            pointers[2], pointers[3]),
                  expected[missing + 2])
            << missing;
    }
    EXPECT_EQ(Morvn_setAttributeDouble(m_rig.Handle(), 0, "x", notANumber), VI_ERROR_PARAMETER4);
    EXPECT_EQ(Morvn_setAttrDouble(m_rig.Handle(), 0, "x", notANumber, 1), VI_ERROR_PARAMETER4);
}

TEST_F(MorvnArguments, AttributeFunctions)
{
    const std::vector<Case> cases = {
        {"getAttributeLong null name",
         [&](ViSession h) { return Morvn_getAttributeLong(h, 0, nullptr, &m_long); }, VI_ERROR_PARAMETER3},
        {"getAttrDouble null name", [&](ViSession h) { return Morvn_getAttrDouble(h, 0, nullptr, &m_real); },
         VI_ERROR_PARAMETER3},
        {"getAttributeString null name",
         [&](ViSession h) { return Morvn_getAttributeString(h, 0, nullptr, m_text, 8); },
         VI_ERROR_PARAMETER3},
        {"getAttrString null name",
         [&](ViSession h) { return Morvn_getAttrString(h, 0, nullptr, m_text, 8); }, VI_ERROR_PARAMETER3},
        {"getAttributeDescriptor null name",
         [&](ViSession h) { return Morvn_getAttributeDescriptor(h, 0, nullptr, &m_descriptor); },
         VI_ERROR_PARAMETER3},
        {"setAttributeLong null name", [](ViSession h) { return Morvn_setAttributeLong(h, 0, nullptr, 1); },
         VI_ERROR_PARAMETER3},
        {"setAttrString null name", [](ViSession h) { return Morvn_setAttrString(h, 0, nullptr, "x", 0); },
         VI_ERROR_PARAMETER3},
        {"unknown name", [&](ViSession h) { return Morvn_getAttributeLong(h, 0, "noSuchName", &m_long); },
         MORVANE_ERROR_ATTR_NOT_FOUND},
    };
    // The same answers from an instrument's list and from the driver-wide
    // list by both of its handles.
    for (const ViSession handle : {m_rig.Handle(), ViSession{0}, ViSession{0xFFFFFFFFu}}) {
        SCOPED_TRACE(handle);
        Run(cases, handle);
    }
    EXPECT_EQ(Morvn_getAllAttrDescriptors(0, &m_descriptors), VI_ERROR_PARAMETER1);
    EXPECT_EQ(Morvn_getAllAttrDescriptors(0xFFFFFFFFu, nullptr), VI_ERROR_PARAMETER2);
    EXPECT_EQ(Morvn_getAllAttrDescriptors(m_rig.Handle(), nullptr), VI_ERROR_PARAMETER2);
    // Null outputs and values on attributes that exist.
    const std::vector<Case> nullOutputs = {
        {"getAttributeLong null value",
         [](ViSession h) { return Morvn_getAttributeLong(h, 0, "logApiEnabled", nullptr); },
         VI_ERROR_PARAMETER4},
        {"getAttributeDouble null value",
         [](ViSession h) { return Morvn_getAttributeDouble(h, 0, "logApiEnabled", nullptr); },
         VI_ERROR_PARAMETER4},
        {"getAttributeString null buffer",
         [](ViSession h) { return Morvn_getAttributeString(h, 0, "logMvDrv4File", nullptr, 8); },
         VI_ERROR_PARAMETER4},
        {"getAttributeRangeTable null",
         [](ViSession h) { return Morvn_getAttributeRangeTable(h, 0, "logApiEnabled", nullptr); },
         VI_ERROR_PARAMETER4},
        {"getAttributeDescriptor null",
         [](ViSession h) { return Morvn_getAttributeDescriptor(h, 0, "logApiEnabled", nullptr); },
         VI_ERROR_PARAMETER4},
    };
    Run(nullOutputs, 0);
    // The list takes a null text as the empty one.
    EXPECT_EQ(Morvn_setAttributeString(m_rig.Handle(), 0, "CALPATH", nullptr), VI_SUCCESS);
    EXPECT_EQ(Morvn_getAttributeString(m_rig.Handle(), 0, "CALPATH", m_text, sizeof m_text), VI_SUCCESS);
    EXPECT_STREQ(m_text, "");
    EXPECT_EQ(Morvn_getAttributeString(m_rig.Handle(), 0, "CALPATH", nullptr, 8), VI_ERROR_PARAMETER4);
    EXPECT_EQ(Morvn_setAttrLock(0, 0, "logApiEnabled", 1), VI_ERROR_PARAMETER1);
    EXPECT_EQ(Morvn_setAttrLock(0xFFFFFFFFu, 0, "logApiEnabled", 1), VI_ERROR_PARAMETER1);
    EXPECT_EQ(Morvn_setAttrOption(0, "disableUpdate", 1), VI_ERROR_PARAMETER1);
    EXPECT_EQ(Morvn_setAttrOption(0xFFFFFFFFu, "disableUpdate", 1), VI_ERROR_PARAMETER1);
    EXPECT_EQ(Morvn_setAttrOption(m_rig.Handle(), nullptr, 1), MORVANE_ERROR_ATTR_NOT_FOUND);
    EXPECT_EQ(Morvn_setAttrOption(m_rig.Handle(), "disableUpdate", 2), MORVANE_ERROR_ATTR_INVALID_VALUE);
}

TEST_F(MorvnArguments, RegisterAndLogicDeviceFunctions)
{
    const std::vector<Case> cases = {
        {"getRegister reserved",
         [&](ViSession h) { return Morvn_getRegister(h, -1, "r", 1, &m_unsigned, &m_flag); },
         VI_ERROR_PARAMETER4},
        {"getRegister null value",
         [&](ViSession h) { return Morvn_getRegister(h, -1, "r", 0, nullptr, &m_flag); },
         VI_ERROR_PARAMETER5},
        {"setRegister reserved", [](ViSession h) { return Morvn_setRegister(h, -1, "r", 1, 0, 0); },
         VI_ERROR_PARAMETER4},
        {"setRegister flags 2", [](ViSession h) { return Morvn_setRegister(h, -1, "r", 0, 0, 2); },
         VI_ERROR_PARAMETER6},
        {"getRegisterByAddr reserved",
         [&](ViSession h) { return Morvn_getRegisterByAddr(h, -1, 0, 0, 1, &m_unsigned, &m_flag); },
         VI_ERROR_PARAMETER5},
        {"getRegisterByAddr null value",
         [&](ViSession h) { return Morvn_getRegisterByAddr(h, -1, 0, 0, 0, nullptr, &m_flag); },
         VI_ERROR_PARAMETER6},
        {"getRegisterByAddrMulti reserved",
         [&](ViSession h) { return Morvn_getRegisterByAddrMulti(h, -1, 0, 0, 1, 1, &m_unsigned, &m_flag); },
         VI_ERROR_PARAMETER5},
        {"getRegisterByAddrMulti count 0",
         [&](ViSession h) { return Morvn_getRegisterByAddrMulti(h, -1, 0, 0, 0, 0, &m_unsigned, &m_flag); },
         VI_ERROR_PARAMETER6},
        {"getRegisterByAddrMulti count 2147483647",
         [&](ViSession h) {
             return Morvn_getRegisterByAddrMulti(h, -1, 0, 0, 0, 0x7FFFFFFF, &m_unsigned, &m_flag);
         },
         VI_ERROR_PARAMETER6},
        {"getRegisterByAddrMulti null values",
         [&](ViSession h) { return Morvn_getRegisterByAddrMulti(h, -1, 0, 0, 0, 1, nullptr, &m_flag); },
         VI_ERROR_PARAMETER7},
        {"setRegisterByAddr reserved",
         [](ViSession h) { return Morvn_setRegisterByAddr(h, -1, 0, 0, 1, 0, 0); }, VI_ERROR_PARAMETER5},
        {"setRegisterByAddr flags 1",
         [](ViSession h) { return Morvn_setRegisterByAddr(h, -1, 0, 0, 0, 0, 1); }, VI_ERROR_PARAMETER7},
        {"configLogicDevice null name",
         [&](ViSession h) { return Morvn_configLogicDevice(h, nullptr, m_path, 0); }, VI_ERROR_PARAMETER2},
        {"configLogicDevice null name, modifier 2",
         [&](ViSession h) { return Morvn_configLogicDevice(h, nullptr, m_path, 2); },
         MORVANE_ERROR_NOT_SUPPORTED},
        {"configLogicDevice null path, modifier 2",
         [&](ViSession h) { return Morvn_configLogicDevice(h, m_device, nullptr, 2); }, VI_ERROR_PARAMETER3},
        {"configLogicDevice null path, modifier 1",
         [&](ViSession h) { return Morvn_configLogicDevice(h, m_device, nullptr, 1); },
         MORVANE_ERROR_NOT_SUPPORTED},
        {"logicDeviceIO null name",
         [&](ViSession h) { return Morvn_logicDeviceIO(h, nullptr, 0, 1, &m_long, 0, 0); },
         VI_ERROR_PARAMETER2},
        {"internalDeviceIO null name",
         [&](ViSession h) { return Morvn_internalDeviceIO(h, nullptr, 0, 1, &m_long, 0, 0); },
         VI_ERROR_PARAMETER2},
        {"internalDeviceIoReal32 null name",
         [&](ViSession h) { return Morvn_internalDeviceIoReal32(h, nullptr, 0, 1, &m_single, 0, 0, 0); },
         VI_ERROR_PARAMETER2},
    };
    Run(cases, m_rig.Handle());
}

// A well-formed call of every instrument function, for the handle tests.
std::vector<Case> InstrumentCalls(ViInt32& number, ViUInt32& unsignedNumber, ViBoolean& flag, ViReal64& real,
                                  char* text, ViChar* device)
{
    return {
        {"calibrate", [](ViSession h) { return Morvn_calibrate(h); }, 0},
        {"calibrateEx", [](ViSession h) { return Morvn_calibrateEx(h, 0, 0, 0); }, 0},
        {"calibrateCancel", [](ViSession h) { return Morvn_calibrateCancel(h); }, 0},
        {"calLoad", [](ViSession h) { return Morvn_calLoad(h, "f", 0); }, 0},
        {"calSave", [](ViSession h) { return Morvn_calSave(h, "f", 0); }, 0},
        {"calRequired", [&flag](ViSession h) { return Morvn_calRequired(h, 0, &flag); }, 0},
        {"reset", [](ViSession h) { return Morvn_reset(h); }, 0},
        {"resetMemory", [](ViSession h) { return Morvn_resetMemory(h); }, 0},
        {"suspendControl", [](ViSession h) { return Morvn_suspendControl(h); }, 0},
        {"resumeControl", [](ViSession h) { return Morvn_resumeControl(h); }, 0},
        {"powerInstr", [](ViSession h) { return Morvn_powerInstr(h, 1, 0); }, 0},
        {"restoreAfterPowerOff", [](ViSession h) { return Morvn_restoreAfterPowerOff(h, 1); }, 0},
        {"setLEDColor", [](ViSession h) { return Morvn_setLEDColor(h, 1); }, 0},
        {"getState", [&number, &flag](ViSession h) { return Morvn_getState(h, &number, &flag, &number); }, 0},
        {"getNbrChannels", [&number](ViSession h) { return Morvn_getNbrChannels(h, &number); }, 0},
        {"getChanDevType", [&number](ViSession h) { return Morvn_getChanDevType(h, 1, &number); }, 0},
        {"getDevType", [&number](ViSession h) { return Morvn_getDevType(h, &number); }, 0},
        {"getVersion", [&number](ViSession h) { return Morvn_getVersion(h, 1, &number); }, 0},
        {"getInstrumentInfo", [=](ViSession h) { return Morvn_getInstrumentInfo(h, "q", text); }, 0},
        {"getInstrumentData",
         [=, &number](ViSession h) { return Morvn_getInstrumentData(h, text, &number, &number, &number); },
         0},
        {"getInstrumentDataEx",
         [=, &unsignedNumber](ViSession h) {
             return Morvn_getInstrumentDataEx(h, text, 32, text + 64, 32, &unsignedNumber, &unsignedNumber,
                                              &unsignedNumber, &unsignedNumber);
         },
         0},
        {"getHWControl", [&unsignedNumber](ViSession h) { return Morvn_getHWControl(h, &unsignedNumber); },
         0},
        {"getRegister",
         [&unsignedNumber, &flag](ViSession h) {
             return Morvn_getRegister(h, -1, "r", 0, &unsignedNumber, &flag);
         },
         0},
        {"setRegister", [](ViSession h) { return Morvn_setRegister(h, -1, "r", 0, 0, 0); }, 0},
        {"getRegisterByAddr",
         [&unsignedNumber, &flag](ViSession h) {
             return Morvn_getRegisterByAddr(h, -1, 0, 0, 0, &unsignedNumber, &flag);
         },
         0},
        {"getRegisterByAddrMulti",
         [&unsignedNumber, &flag](ViSession h) {
             return Morvn_getRegisterByAddrMulti(h, -1, 0, 0, 0, 1, &unsignedNumber, &flag);
         },
         0},
        {"setRegisterByAddr", [](ViSession h) { return Morvn_setRegisterByAddr(h, -1, 0, 0, 0, 0, 0); }, 0},
        {"hardwareRegister", [&number](ViSession h) { return Morvn_hardwareRegister(h, 0, 0, &number); }, 0},
        {"configLogicDevice", [=](ViSession h) { return Morvn_configLogicDevice(h, device, device, 0); }, 0},
        {"logicDeviceIO",
         [=, &number](ViSession h) { return Morvn_logicDeviceIO(h, device, 0, 1, &number, 0, 0); }, 0},
        {"internalDeviceIO",
         [=, &number](ViSession h) { return Morvn_internalDeviceIO(h, device, 0, 1, &number, 0, 0); }, 0},
        {"internalDeviceIoReal32",
         [=](ViSession h) {
             ViReal32 value = 0.0f;
             return Morvn_internalDeviceIoReal32(h, device, 0, 1, &value, 0, 0, 0);
         },
         0},
        {"setAttrLock", [](ViSession h) { return Morvn_setAttrLock(h, 0, "a", 1); }, 0},
        {"setAttrOption", [](ViSession h) { return Morvn_setAttrOption(h, "disableUpdate", 0); }, 0},
        {"getAttributeDouble", [&real](ViSession h) { return Morvn_getAttributeDouble(h, 0, "a", &real); },
         0},
        {"getAllAttrDescriptors",
         [](ViSession h) {
             const MvAttrDescStruct* descriptors = nullptr;
             return Morvn_getAllAttrDescriptors(h, &descriptors);
         },
         0},
    };
}

TEST_F(MorvnArguments, HandlesThatNameNoInstrument)
{
    const ViSession closed = MorvnTestRig::Open();
    ASSERT_EQ(Morvn_close(closed), VI_SUCCESS);
    for (const Case& c : InstrumentCalls(m_long, m_unsigned, m_flag, m_real, m_text, m_device)) {
        for (const ViSession handle : {ViSession{0x12345}, closed, MV_SAFETY_LOCK_DEFAULT_HANDLE + 1}) {
            EXPECT_EQ(c.call(handle), VI_ERROR_PARAMETER1) << c.what << " " << handle;
        }
    }
    // The functions without a driver-wide list take the reserved handles
    // for instruments.
    for (const Case& c : InstrumentCalls(m_long, m_unsigned, m_flag, m_real, m_text, m_device)) {
        const std::string what = c.what;
        if (what.rfind("getAttribute", 0) == 0) {
            continue;
        }
        EXPECT_EQ(c.call(0), VI_ERROR_PARAMETER1) << c.what;
        if (what != "getAllAttrDescriptors") {
            EXPECT_EQ(c.call(0xFFFFFFFFu), VI_ERROR_PARAMETER1) << c.what;
        }
    }
}

TEST_F(MorvnArguments, SuspendedInstrumentIsRefusedBeforePointerTests)
{
    ASSERT_EQ(m_rig.Instr().MvDrv_suspendControl(true).GetCode(), VI_SUCCESS);
    const ViSession handle = m_rig.Handle();
    EXPECT_EQ(Morvn_getNbrChannels(handle, nullptr), MORVANE_ERROR_INVALID_HANDLE);
    EXPECT_EQ(Morvn_getState(handle, nullptr, nullptr, nullptr), MORVANE_ERROR_INVALID_HANDLE);
    EXPECT_EQ(Morvn_setAttributeDouble(handle, 0, "a", std::nan("")), MORVANE_ERROR_INVALID_HANDLE);
    EXPECT_EQ(Morvn_setLEDColor(handle, 9), MORVANE_ERROR_INVALID_HANDLE);
    EXPECT_EQ(Morvn_suspendControl(handle), MORVANE_ERROR_INVALID_HANDLE);
    EXPECT_EQ(Morvn_calibrateCancel(handle), MORVANE_ERROR_INVALID_HANDLE);
    EXPECT_EQ(Morvn_setRegisterByAddr(handle, -1, 0, 0, 0, 0, 0), MORVANE_ERROR_INVALID_HANDLE);
    // Where the table moves the suspension test, the argument tests come
    // first; the reading register functions have none.
    EXPECT_EQ(Morvn_configLogicDevice(handle, nullptr, m_path, 0), VI_ERROR_PARAMETER2);
    EXPECT_EQ(Morvn_configLogicDevice(handle, nullptr, m_path, 2), MORVANE_ERROR_INVALID_HANDLE);
    EXPECT_EQ(Morvn_getRegister(handle, -1, "r", 0, nullptr, nullptr), VI_ERROR_PARAMETER5);
    EXPECT_EQ(Morvn_getRegisterByAddr(handle, -1, 0, 0, 0, nullptr, nullptr), VI_ERROR_PARAMETER6);
    EXPECT_EQ(Morvn_getRegisterByAddrMulti(handle, -1, 0, 0, 0, 0, nullptr, nullptr), VI_ERROR_PARAMETER6);
    EXPECT_EQ(Morvn_resumeControl(handle), VI_SUCCESS);
    EXPECT_FALSE(m_rig.Instr().IsSuspended());
    EXPECT_EQ(Morvn_getNbrChannels(handle, &m_long), VI_SUCCESS);
    EXPECT_EQ(m_long, 2);
}

} // namespace morvn_arguments_test
