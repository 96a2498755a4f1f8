#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AWgFamily.h"
#include "AWgSimulatedAW.h"
#include "DDrDeviceSim.h"
#include "DTmFamily.h"
#include "DTmSimulatedDT.h"
#include "GEnFamily.h"
#include "GEnSimBoard.h"
#include "MvDrvGeneric.h"
#include "MvDrvLibrary.h"
#include "MvDriverFolderFixture.h"
#include "MvStatusCodes.h"
#include "TRcFamilyQuad.h"
#include "TRcFamilySb1.h"
#include "TRcFamilySb2.h"
#include "TRcSimBoardBrisa.h"
#include "TRcSimBoardHQxxx.h"
#include "TRcSimBoardKXxxx.h"
#include "TRcSimBoardVME2.h"
#include "TestFailingDeviceSim.h"

namespace morvn_info_key_device_failure_test {

// Each family's simulated module, entered under its family code in place of
// the product's.
struct SimEntry
{
    int32_t familyCode;
    DDrDeviceSim::Maker failing;
    DDrDeviceSim::Maker product;
};

const SimEntry SimEntries[] = {
    {DDrDeviceSim::OtherFamilies, &TestFailingDeviceSim<TRcSimBoardKXxxx>::Make, &TRcSimBoardKXxxx::Make},
    {TRcFamilySb1::DescKindHQxxx, &TestFailingDeviceSim<TRcSimBoardHQxxx>::Make, &TRcSimBoardHQxxx::Make},
    {TRcFamilySb2::DescKindGLT9006, &TestFailingDeviceSim<TRcSimBoardVME2>::Make, &TRcSimBoardVME2::Make},
    {TRcFamilyQuad::DescKindBrisa, &TestFailingDeviceSim<TRcSimBoardBrisa>::Make, &TRcSimBoardBrisa::Make},
    {AWgFamily::DescKindAWg, &TestFailingDeviceSim<AWgSimulatedAW>::Make, &AWgSimulatedAW::Make},
    {GEnFamily::DescKindGEn, &TestFailingDeviceSim<GEnSimBoard>::Make, &GEnSimBoard::Make},
    {DTmFamily::DescKindTDC, &TestFailingDeviceSim<DTmSimulatedDT>::Make, &DTmSimulatedDT::Make},
};

class MorvnInfoKeyDeviceFailure : public MvDriverFolderFixture
{
protected:
    void SetUp() override
    {
        std::vector<std::string> files = {"NF866DefaultFPGA1"};
        for (const char* fpga : {"FPGA1", "FPGA2", "FPGA2EnhDPU", "FPGA2L25", "FPGA3"}) {
            for (const char* family : {"QNT9066", "KX858", "FRT3066_FRT1066_FRT9566"}) {
                files.push_back(std::string(family) + fpga);
            }
        }
        for (const char* variant : {"", "_RevD", "_F1M", "_RevD_F1M"}) {
            files.push_back(std::string("KX996_KX915_KX914") + variant);
        }
        EnterFolder(files);
        MvDrvLibrary::Register();
        for (const SimEntry& entry : SimEntries) {
            DDrDeviceSim::RegisterSimBoard(entry.familyCode, entry.failing);
        }
    }

    void TearDown() override
    {
        TestFailingDeviceRequests::requestsToFail = 0;
        TestFailingDeviceRequests::requests.clear();
        Morvn_closeAll();
        for (const SimEntry& entry : SimEntries) {
            DDrDeviceSim::RegisterSimBoard(entry.familyCode, entry.product);
        }
        MvDriverFolderFixture::TearDown();
    }

    // Without the kernel module the search finds no access, and the HQ896
    // finds no bit file in this folder: the simulated modules open all the
    // same.
    ViSession Opened(const std::string& model)
    {
        auto& handle = m_handles[model];
        if (handle == 0) {
            const ViStatus open = Morvn_InitWithOptions(("PCI::" + model).c_str(), 0, 0,
                                                        "simulate=1,CalSim=1,Cal=0,NoSleep=1", &handle);
            EXPECT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS ||
                        open == MORVANE_ERROR_FILE_NOT_FOUND)
                << model << " " << std::hex << open;
        }
        return handle;
    }

    // Asks the key once with the module answering all its requests, then
    // again with each of them refused in turn, the answer filled with 0x5A
    // first: `check` judges each refused answer's code and the answer; the
    // key answers success again after each.
    static void RefuseEachRequest(ViSession handle, const char* key, unsigned char* answer, size_t size,
                                  const std::function<void(ViStatus)>& check)
    {
        TestFailingDeviceRequests::requests.clear();
        ASSERT_EQ(Morvn_getInstrumentInfo(handle, key, answer), VI_SUCCESS);
        const auto requests = static_cast<int64_t>(TestFailingDeviceRequests::requests.size());
        ASSERT_GT(requests, 0) << "the key reads nothing from the module";
        for (int64_t refused = 1; refused <= requests; ++refused) {
            SCOPED_TRACE("request " + std::to_string(refused) + " of " + std::to_string(requests));
            TestFailingDeviceRequests::requestsToFail = refused;
            std::memset(answer, 0x5A, size);
            check(Morvn_getInstrumentInfo(handle, key, answer));
            TestFailingDeviceRequests::requestsToFail = 0;
            EXPECT_EQ(Morvn_getInstrumentInfo(handle, key, answer), VI_SUCCESS);
        }
    }

    std::map<std::string, ViSession> m_handles;
};

// A key whose answer the module gives, on a model of each family that
// answers it, and what the key answers when the module refuses one of the
// requests it makes for it.
struct Row
{
    const char* model;
    const char* key;
    ViStatus refused;
};

// Every information key that reads the module answers an error when the
// module refused one of its requests, and a key that answers success with
// a word the module never sent would pass for a module that answered. The
// keys are asked once to count their requests; each request is then
// refused in turn, and the key answered again afterwards.
TEST_F(MorvnInfoKeyDeviceFailure, AKeyWhoseReadTheModuleRefusedAnswersAnError)
{
    const Row rows[] = {
        // The interrupt status word, one request to the device.
        {"KX823", "InterruptStatus", MORVANE_ERROR_IO_DEVICE_OFF},
        {"KX996", "InterruptStatus", MORVANE_ERROR_IO_DEVICE_OFF},
        {"HQ896", "InterruptStatus", MORVANE_ERROR_IO_DEVICE_OFF},
        {"KX858", "InterruptStatus", MORVANE_ERROR_IO_DEVICE_OFF},
        {"FRT3066", "InterruptStatus", MORVANE_ERROR_IO_DEVICE_OFF},
        {"R3659E663", "InterruptStatus", MORVANE_ERROR_IO_DEVICE_OFF},
        {"R3650E663", "InterruptStatus", MORVANE_ERROR_IO_DEVICE_OFF},
        {"QNT9066", "InterruptStatus", MORVANE_ERROR_IO_DEVICE_OFF},
        {"XNT9966", "InterruptStatus", MORVANE_ERROR_IO_DEVICE_OFF},
        {"NF866", "InterruptStatus", MORVANE_ERROR_IO_DEVICE_OFF},
        {"JR596", "InterruptStatus", MORVANE_ERROR_IO_DEVICE_OFF},
        // The master selected by number, and a module named on the bus.
        {"KX823", "INTERRUPTSTATUS 0", MORVANE_ERROR_IO_DEVICE_OFF},
        {"KX823", "ZKBUS::0::InterruptStatus", MORVANE_ERROR_IO_DEVICE_OFF},
        // Temperatures: a sensor that answered nothing has no temperature.
        {"KX823", "Temperature", MORVANE_ERROR_NOT_SUPPORTED},
        {"R3659E663", "Temperature ADC0", MORVANE_ERROR_NOT_SUPPORTED},
        {"FRT3066", "Temperature FPGA0", MORVANE_ERROR_NOT_SUPPORTED},
        {"NF866", "Temperature", MORVANE_ERROR_IO_DEVICE_OFF},
        {"JR596", "Temperature", MORVANE_ERROR_IO_DEVICE_OFF},
        // Overload flags, main-firmware versions, the averager's time stamp.
        {"KX823", "OverloadStatus 1", MORVANE_ERROR_IO_DEVICE_OFF},
        {"R3659E663", "MainFirmwareFunction", MORVANE_ERROR_IO_DEVICE_OFF},
        {"R3659E663", "MainFirmwareFullVersion", MORVANE_ERROR_IO_DEVICE_OFF},
        {"HQ896", "SSRTimeStamp", MORVANE_ERROR_IO_DEVICE_OFF},
        // The KX996's delay follows its FPGA's pipeline for the control word
        // loaded before the pipeline size is read.
        {"KX996", "DelayOffset", MORVANE_ERROR_IO_DEVICE_OFF},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.model) + " '" + row.key + "'");
        const ViSession handle = Opened(row.model);
        ASSERT_NE(handle, 0u);
        unsigned char answer[256] = {};
        RefuseEachRequest(handle, row.key, answer, sizeof answer, [&](ViStatus code) {
            EXPECT_EQ(code, row.refused);
            EXPECT_EQ(TestFailingDeviceRequests::requestsToFail, 0) << "the request was never made";
        });
    }
}

// A front end's CPLD field answers success and -1 when there is no value
// to give: a field whose read the module refused has none, where the field
// of a word never read would pass for front-end type 0 or revision 0.
TEST_F(MorvnInfoKeyDeviceFailure, AFrontEndFieldWhoseReadTheModuleRefusedAnswersNoValue)
{
    const std::pair<const char*, const char*> keys[] = {
        {"FRT1066", "CPLDOFFE CH1 VAR0"}, {"FRT9566", "CPLDOFFE CH1 VAR0"},  {"FRT9566", "CPLDOFFE CH1 VAR1"},
        {"KX823", "CPLDOFFE CH1 VAR0"},   {"KX858", "CPLDOFFE CH1 VAR1"},    {"KX310HZ", "CPLDOFFE CH1 VAR0"},
        {"KX310HZ", "CPLDOFFE CH1 VAR7"}, {"KX310HZ", "CPLDOFFE CH2 VAR14"},
    };
    for (const auto& [model, key] : keys) {
        SCOPED_TRACE(std::string(model) + " '" + key + "'");
        const ViSession handle = Opened(model);
        ASSERT_NE(handle, 0u);
        ViInt32 answered = -2;
        TestFailingDeviceRequests::requests.clear();
        ASSERT_EQ(Morvn_getInstrumentInfo(handle, key, &answered), VI_SUCCESS);
        ASSERT_GE(answered, 0);
        const auto requests = static_cast<int64_t>(TestFailingDeviceRequests::requests.size());
        ASSERT_GT(requests, 0) << "the key reads nothing from the module";
        for (int64_t refused = 1; refused <= requests; ++refused) {
            SCOPED_TRACE("request " + std::to_string(refused) + " of " + std::to_string(requests));
            TestFailingDeviceRequests::requestsToFail = refused;
            ViInt32 answer = -2;
            EXPECT_EQ(Morvn_getInstrumentInfo(handle, key, &answer), VI_SUCCESS);
            EXPECT_EQ(answer, -1);
            TestFailingDeviceRequests::requestsToFail = 0;
            EXPECT_EQ(Morvn_getInstrumentInfo(handle, key, &answer), VI_SUCCESS);
            EXPECT_EQ(answer, answered) << "the next read answers";
        }
    }
}

// A key answers 0 unless it has a value to give: a word whose read the
// module refused is none, and the key's error comes with the 0 rather than
// the unread word (all bits set) or a field of it, which would pass for a
// firmware version or function the module gave. The widest answer, the
// averager's time stamp, takes eight bytes.
TEST_F(MorvnInfoKeyDeviceFailure, AKeyWhoseReadTheModuleRefusedAnswersZero)
{
    const std::pair<const char*, const char*> keys[] = {
        {"KX823", "InterruptStatus"},
        {"KX823", "OverloadStatus 1"},
        {"R3659E663", "MainFirmwareFunction"},
        {"R3659E663", "MainFirmwareFullVersion"},
        {"HQ896", "SSRTimeStamp"},
        {"KX996", "DelayOffset"},
    };
    for (const auto& [model, key] : keys) {
        SCOPED_TRACE(std::string(model) + " '" + key + "'");
        const ViSession handle = Opened(model);
        ASSERT_NE(handle, 0u);
        unsigned char answer[8] = {};
        RefuseEachRequest(handle, key, answer, sizeof answer, [&](ViStatus code) {
            EXPECT_EQ(code, MORVANE_ERROR_IO_DEVICE_OFF);
            uint32_t word = 0xDEADu;
            std::memcpy(&word, answer, sizeof word);
            EXPECT_EQ(word, 0u);
        });
    }
}

} // namespace morvn_info_key_device_failure_test
