#include <gtest/gtest.h>

#include "DDrFpgaFirmwareGeneric.h"
#include "DDrFpgaFirmwareQW1066.h"
#include "DDrFpgaFirmwareQW9566.h"
#include "HW_ListExec.h"
#include "HW_Reg32Bit.h"
#include "MvStatusCodes.h"
#include "TRcQW1066FIRFilter.h"
#include "TRcQW1066LookUpTable.h"
#include "TestTraceDevice.h"

#include <algorithm>
#include <string>
#include <vector>

namespace fpga_firmware_test {

using Trace = std::vector<std::string>;

size_t CountLines(const Trace& trace, const std::string& prefix)
{
    return static_cast<size_t>(std::count_if(trace.begin(), trace.end(), [&](const std::string& line) {
        return line.compare(0, prefix.size(), prefix) == 0;
    }));
}

TEST(DDrFpgaFirmwareTest, GenericRegistersFollowTheRegisterConfiguration)
{
    TestTraceDevice device;
    const struct
    {
        MvFPGARegConf regConf;
        int32_t registers;
        int32_t userRegisters;
        const char* firstName;
        int32_t firstAddress;
        const char* firstUserName;
        int32_t firstUserAddress;
    } cases[] = {
        {0, 16, 16, "FPGA 2 User Register 00", 0xD40, "FPGA 2 User Register 00", 0xD40},
        {1, 256, 128, "FPGA 2 Morvane Register 000", 0x2800, "FPGA 2 User Register 000", 0x2A00},
        {2, 256, 128, "FPGA 2 Register 0x2800", 0x2800, "FPGA 2 Register 0x2A00", 0x2A00},
        {3, 1024, 1024, "F02-R0000", 0xA000, "F02-R0000", 0xA000},
        {7, 256, 128, "FPGA 2 Morvane Register 000", 0x2800, "FPGA 2 User Register 000", 0x2A00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.regConf);
        DDrFpgaFirmwareGeneric model(&device.GetControl(), c.regConf, 2);
        EXPECT_EQ(model.GetNbrRegs(), c.registers);
        EXPECT_EQ(model.GetNbrUserRegs(), c.userRegisters);
        EXPECT_EQ(model.GetRegP(0)->GetName(), c.firstName);
        EXPECT_EQ(model.GetRegP(0)->GetAddress(), c.firstAddress);
        EXPECT_EQ(model.GetUserRegP(0)->GetName(), c.firstUserName);
        EXPECT_EQ(model.GetUserRegP(0)->GetAddress(), c.firstUserAddress);
        EXPECT_EQ(model.GetRegP(c.registers - 1)->GetAddress(), c.firstAddress + 4 * (c.registers - 1));
        EXPECT_EQ(model.GetRegP(c.registers), nullptr);
        EXPECT_TRUE(model.IsSupported());
    }
    for (const MvFPGARegConf regConf : {4, 5, 6, -1}) {
        DDrFpgaFirmwareGeneric model(&device.GetControl(), regConf, 0);
        EXPECT_EQ(model.GetNbrRegs(), 0);
        EXPECT_EQ(model.GetRegP(0), nullptr);
        int32_t word = 0;
        EXPECT_EQ(model.LogicDeviceIO(0, 1, &word, 1, 0, true).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    }
    EXPECT_TRUE(device.trace.empty());
}

TEST(DDrFpgaFirmwareTest, GenericTransfersResolveUserAndAbsoluteNumbers)
{
    TestTraceDevice device;
    device.Script(0x2800, {0x11, 0x22});
    DDrFpgaFirmwareGeneric model(&device.GetControl(), 1, 2);
    int32_t words[3] = {7, 8, 9};
    EXPECT_EQ(model.LogicDeviceIO(127, 3, words, 1, 0, false).GetCode(), VI_SUCCESS);
    EXPECT_EQ(model.LogicDeviceIO(128, 1, words, 1, 0, false).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(model.LogicDeviceIO(256, 1, words, 1, 0, true).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(model.LogicDeviceIO(0x7FFFFFFF, 1, words, 1, 0, false).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(model.LogicDeviceIO(0, 2, words, 0, 0, true).GetCode(), VI_SUCCESS);
    EXPECT_EQ(model.LogicDeviceIO(0, 2, nullptr, 0, 0, true).GetCode(), MORVANE_ERROR_DATA_ARRAY);
    EXPECT_EQ(model.LogicDeviceIO(0, -1, words, 0, 0, true).GetCode(), MORVANE_ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(device.TakeTrace(), (Trace{"block 2BFC 3", "read 2800 2"}));
    EXPECT_EQ(device.blocks[0], (std::vector<uint32_t>{7, 8, 9}));
    EXPECT_EQ(words[0], 0x11);
    EXPECT_EQ(words[1], 0x22);

    // All 16 registers of configuration 0 are user registers.
    DDrFpgaFirmwareGeneric small(&device.GetControl(), 0, 1);
    EXPECT_EQ(small.LogicDeviceIO(5, 1, words, 1, 0, false).GetCode(), VI_SUCCESS);
    EXPECT_EQ(small.LogicDeviceIO(5, 1, words, 1, 0, true).GetCode(), VI_SUCCESS);
    EXPECT_EQ(small.LogicDeviceIO(16, 1, words, 1, 0, false).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(device.TakeTrace(), (Trace{"block 0CD4 1", "block 0CD4 1"}));
}

TEST(DDrFpgaFirmwareTest, MezzanineModelsTakeAbsoluteNumberedTransfersAndNameRegistersOnOneDevice)
{
    TestTraceDevice device;
    DDrFpgaFirmwareQW9566 named(&device.GetControl(), 6, 16);
    ASSERT_TRUE(named.HasNamedRegisters());
    EXPECT_EQ(named.GetNumberedRegP(31)->GetName(), "FPGA16 Register 31");
    EXPECT_EQ(named.GetNumberedRegP(31)->GetAddress(), 0x427C);
    EXPECT_EQ(named.GetNumberedRegP(32), nullptr);
    EXPECT_EQ(named.GetRegP(DDrFpgaFirmwareQW::MAIN_STATUS)->GetName(), "FPGA16 MAIN_STATUS");
    EXPECT_EQ(named.GetRegP(DDrFpgaFirmwareQW::MAIN_STATUS)->GetAddress(), 0x4200);
    EXPECT_EQ(named.GetRegP(DDrFpgaFirmwareQW::FIRMWARE_VERSION)->GetAddress(), 0x427C);
    EXPECT_FALSE(named.GetRegP(DDrFpgaFirmwareQW::MAIN_CONTROL)->IsReadable());
    EXPECT_FALSE(named.GetRegP(DDrFpgaFirmwareQW::MAIN_STATUS)->IsWritable());
    EXPECT_EQ(named.GetNbrUserRegs(), 0);
    int32_t word = 5;
    EXPECT_EQ(named.LogicDeviceIO(31, 1, &word, 1, 0, true).GetCode(), VI_SUCCESS);
    EXPECT_EQ(named.LogicDeviceIO(0, 1, &word, 1, 0, false).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(named.LogicDeviceIO(32, 1, &word, 1, 0, true).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(device.TakeTrace(), (Trace{"block 427C 1"}));

    device.Script(0x4200, {0xA, 0xB});
    uint32_t status = 0;
    EXPECT_EQ(named.ReadMainStatus(&status).GetCode(), VI_SUCCESS);
    EXPECT_EQ(status, 0xBu);
    EXPECT_EQ(device.TakeTrace(),
              (Trace{"wait 1000", "R 4200 = 0000000A", "wait 30", "R 4200 = 0000000B", "wait 30"}));

    DDrFpgaFirmwareQW1066 plain(&device.GetControl(), 4, 0);
    EXPECT_FALSE(plain.HasNamedRegisters());
    EXPECT_EQ(plain.GetRegP(DDrFpgaFirmwareQW::MAIN_STATUS), nullptr);
    EXPECT_EQ(plain.ReadMainStatus(&status).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(plain.LoadFull(false).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(plain.GetVersion(&status).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    HW_ListExec list("init");
    EXPECT_EQ(plain.Init(list).GetCode(), VI_SUCCESS);
    EXPECT_TRUE(device.trace.empty());
}

TEST(DDrFpgaFirmwareTest, Qw9566InitRunsTheCallersListAndLacksTheBoardFunctionsOnARealModule)
{
    for (const auto bus : {DDrDevice::BusPCI, DDrDevice::BusSimulated}) {
        for (const MvFPGARegConf regConf : {4, 6}) {
            TestTraceDevice device(bus);
            DDrFpgaFirmwareQW9566 model(&device.GetControl(), regConf, 16);
            HW_ListExec list("caller");
            Write(list, 0x4204, 3);
            const bool missing = regConf == 6 && bus != DDrDevice::BusSimulated;
            EXPECT_EQ(model.Init(list).GetCode(), missing ? MORVANE_ERROR_NOT_SUPPORTED : VI_SUCCESS);
            EXPECT_EQ(list.Size(), 0u);
            EXPECT_EQ(model.LoadFull().GetCode(), missing ? MORVANE_ERROR_NOT_SUPPORTED : VI_SUCCESS);
            EXPECT_EQ(device.TakeTrace(), (Trace{"W 4204 00000003"}));
        }
    }
}

TEST(DDrFpgaFirmwareTest, Qw1066InitResetsTheDesignAndChecksTheExternalClock)
{
    TestTraceDevice device;
    DDrFpgaFirmwareQW1066 model(&device.GetControl(), 5, 16);
    device.Script(0x421C, {0, DDrFpgaFirmwareQW1066::AllLocked});
    HW_ListExec list("caller");
    EXPECT_EQ(model.Init(list).GetCode(), VI_SUCCESS);
    EXPECT_EQ(list.Size(), 0u);
    EXPECT_EQ(device.TakeTrace(),
              (Trace{"W 4200 00010000", "wait 30", "wait 100", "W 4200 00000000", "wait 30", "wait 100000",
                     "R 421C = 00000000", "wait 30", "R 421C = 0F770000", "wait 30"}));

    // The external clock's DCM (bit 17) unlocked: a warning on a real
    // module, an error once the mezzanine is to acquire.
    device.Script(0x421C, {0x0F750000});
    EXPECT_EQ(model.Init(list).GetCode(), MORVANE_WARN_CLOCK_SOURCE);
    device.TakeTrace();
    EXPECT_EQ(model.LoadFull(true).GetCode(), MORVANE_ERROR_CLOCK_SOURCE);
    EXPECT_EQ(device.TakeTrace().size(), 10u);

    TestTraceDevice simulated(DDrDevice::BusSimulated);
    DDrFpgaFirmwareQW1066 simulatedModel(&simulated.GetControl(), 5, 16);
    EXPECT_EQ(simulatedModel.Init(list).GetCode(), VI_SUCCESS);

    // A failed request is the result.
    device.Script(0x421C, {DDrFpgaFirmwareQW1066::AllLocked});
    device.FailRequest(0, MORVANE_ERROR_IO_WRITE);
    EXPECT_EQ(model.Init(list).GetCode(), MORVANE_ERROR_IO_WRITE);
}

TEST(DDrFpgaFirmwareTest, Qw1066LoadFullStartsTheAcquisitionUnlessATestPatternRuns)
{
    TestTraceDevice device;
    DDrFpgaFirmwareQW1066 model(&device.GetControl(), 5, 16);
    device.Script(0x421C, {DDrFpgaFirmwareQW1066::AllLocked});
    const Trace start{"W 4220 00010000", "wait 30"};
    const Trace check{"wait 1000", "R 4224 = 00000000", "wait 30", "R 4224 = 00000000", "wait 30"};
    for (const int32_t pattern : {0, 3}) {
        model.SetTestPattern(pattern);
        EXPECT_EQ(model.LoadFull(false).GetCode(), VI_SUCCESS);
        Trace trace = device.TakeTrace();
        ASSERT_EQ(trace.size(), 10 + check.size() + (pattern == 0 ? start.size() : 0));
        trace.erase(trace.begin(), trace.begin() + 10);
        Trace expected = pattern == 0 ? start : Trace{};
        expected.insert(expected.end(), check.begin(), check.end());
        EXPECT_EQ(trace, expected);
    }
}

TEST(DDrFpgaFirmwareTest, Qw1066LoadsTablesInChunksAndChecksTheirStatus)
{
    TestTraceDevice device;
    DDrFpgaFirmwareQW1066 model(&device.GetControl(), 5, 16);
    TRcQW1066FIRFilter filter;
    std::vector<int32_t> coefficients(TRcQW1066FIRFilter::NbrValues);
    for (size_t i = 0; i < coefficients.size(); ++i) {
        coefficients[i] = static_cast<int32_t>(1000 + i);
    }
    ASSERT_EQ(filter.LoadFromValues32(coefficients.data(), TRcQW1066FIRFilter::NbrValues, true).GetCode(), 0);
    uint32_t requests = device.requests;
    EXPECT_EQ(model.LoadFIRFilter(filter, 1).GetCode(), VI_SUCCESS);
    // Reset and start, four quarters of 41 coefficients, the final status.
    EXPECT_EQ(device.requests - requests, 6u);
    Trace trace = device.TakeTrace();
    EXPECT_EQ(Trace(trace.begin(), trace.begin() + 5),
              (Trace{"W 4240 00020000", "wait 30", "R 4244 = 00000000", "wait 30", "R 4244 = 00000000"}));
    // Enciphered, 16-bit coefficients.
    EXPECT_EQ(trace[6], "W 4240 000D0000");
    EXPECT_EQ(CountLines(trace, "W 4248 "), 164u);
    EXPECT_EQ(trace[12], "W 4248 000003E8");
    // The last coefficient, then the final status read twice.
    EXPECT_EQ(trace[trace.size() - 6], "W 4248 0000048B");

    TRcQW1066LookUpTable table(1, 12);
    requests = device.requests;
    EXPECT_EQ(model.LoadLookup(5, table).GetCode(), VI_SUCCESS);
    EXPECT_EQ(device.requests - requests, 34u);
    trace = device.TakeTrace();
    EXPECT_EQ(trace[6], "W 4230 00050000");
    EXPECT_EQ(CountLines(trace, "W 4238 "), 4096u);

    // A chunk the module refuses fails the load, unless the module is
    // simulated and refuses it as not supported.
    for (const auto bus : {DDrDevice::BusPCI, DDrDevice::BusSimulated}) {
        TestTraceDevice refusing(bus);
        DDrFpgaFirmwareQW1066 refused(&refusing.GetControl(), 5, 16);
        refusing.FailRequest(2, MORVANE_ERROR_NOT_SUPPORTED);
        EXPECT_EQ(refused.LoadFIRFilter(filter, 0).GetCode(),
                  bus == DDrDevice::BusPCI ? MORVANE_ERROR_NOT_SUPPORTED : VI_SUCCESS);
        EXPECT_EQ(refusing.requests, 6u);
    }

    device.Script(0x427C, {1, 0x0102});
    uint32_t version = 0;
    EXPECT_EQ(model.GetVersion(&version).GetCode(), VI_SUCCESS);
    EXPECT_EQ(version, 0x0102u);
}

} // namespace fpga_firmware_test
