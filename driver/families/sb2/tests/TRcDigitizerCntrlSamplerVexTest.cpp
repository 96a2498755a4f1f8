#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DDrCalProgress.h"
#include "DDrLogicDevId.h"
#include "HW_RegisterA.h"
#include "MvStatusCodes.h"
#include "PartsTestBoard.h"
#include "TRcCalDescKX858.h"
#include "TRcCalibratorSampEffFir.h"
#include "TRcChanDesc.h"
#include "TRcDigitizerCntrlSamplerVex.h"
#include "TRcCalFlags.h"
#include "TRcCalSeqSetup.h"
#include "TestCalMeasures.h"
#include "TRcFEN863KX858.h"
#include "TestIniFile.h"
#include "UTlLogFile.h"

namespace digitizer_sampler_test {

class SamplerRig : public PartsTestBoard
{
public:
    explicit SamplerRig(int32_t index)
        : chanDesc(desc, desc, nullptr, index, 1, -1),
          cntrl(parts, timers, kx858CalDesc, list, ini, desc, chanDesc, sampEff, nullptr,
                &device.GetControl(), index)
    {}

    // Name to address of every register.
    std::map<std::string, int32_t> Registers() const
    {
        std::map<std::string, int32_t> registers;
        for (const auto& reg : cntrl.GetRegisters()) {
            registers[reg->GetName()] = reg->GetAddress();
        }
        return registers;
    }

    TestIniFile ini;
    TRcCalDescKX858 kx858CalDesc{1, 1};
    TRcCalibratorSampEffFir sampEff{TRcCal::IdBoard_CalSampEfficiency, nullptr, 1, 4, calDesc};
    TRcChanDesc chanDesc;
    TRcDigitizerCntrlSamplerVex cntrl;
};

TEST(TRcDigitizerCntrlSamplerVex, TheRegisterMapOfEachDigitizer)
{
    const struct
    {
        int32_t index;
        const char* name;
        int32_t address;
    } rows[] = {
        {0, "Ch0 ADC_A Gain", 0x4040},
        {0, "Ch0 ADC_B Offset", 0x4064},
        {0, "Ch0 ADC_F Offset", 0x40A4},
        {0, "Ch0 ClkDiv_AB Reg0", 0x4100},
        {0, "Ch0 ClkDiv_EF Reg13", 0x41B4},
        {0, "Ch0 T&H_AB Common Mode", 0x4140},
        {0, "Ch0 T&H_EF Common Mode", 0x41C0},
        {0, "Ch0 FPGA FIFO Status", 0x423C},
        {0, "Ch0 Delay Off CH_F", 0x424C},
        {0, "Ch0 Data FIFO CH_A", 0x4250},
        {0, "Ch0 Input Settings", 0x4000},
        {0, "Ch0 CPLD Version", 0x401C},
        {0, "Ch0 VME_GA", 0x4264},
        {0, "Ch0 OY7166 FPGA Version", 0x4394},
        {1, "Ch1 ADC_C Gain", 0x4440},
        {1, "Ch1 ADC_H Offset", 0x44A4},
        {1, "Ch1 ClkDiv_CD Reg5", 0x4514},
        {1, "Ch1 ClkDiv_GH Reg13", 0x45B4},
        {1, "Ch1 Delay Off CH_H", 0x464C},
        {1, "Ch1 TimeBase Cntrl", 0x46C0},
        {1, "Ch1 W_Designer Reg", 0x466C},
        {1, "Ch1 OY7166 FPGA TEST Cntrl", 0x4790},
    };
    for (const int32_t index : {0, 1}) {
        SamplerRig rig(index);
        EXPECT_EQ(70u, rig.cntrl.GetRegisters().size());
        const auto registers = rig.Registers();
        for (const auto& row : rows) {
            if (row.index == index) {
                const auto found = registers.find(row.name);
                ASSERT_NE(registers.end(), found) << row.name;
                EXPECT_EQ(row.address, found->second) << row.name;
            }
        }
        EXPECT_EQ(1 << index, rig.cntrl.GetDataSourcePattern());
        EXPECT_EQ(0, rig.cntrl.GetTORCtrl(3));
    }
}

TEST(TRcDigitizerCntrlSamplerVex, AnotherDigitizersRequestIsRefusedAndCalibrationIsSkipped)
{
    SamplerRig rig(1);
    DDrLogicDevId other(DDrLogicDevId::PROTOCOL_TOR, 1, 0, 0);
    int32_t data = 0;
    EXPECT_EQ(MORVANE_ERROR_PARAM_STRING_INVALID,
              rig.cntrl.InternalDeviceIO(other, 0, 1, &data, 0, 0).GetCode());
    rig.device.TakeTrace();
    std::vector<std::string> journal;
    TestCalMeasures measures(rig.desc, journal);
    const TRcCalFlags flags{0, 0, 0, nullptr};
    UTlLogFile log{"m_calLog", "calLog", 0, 0};
    DDrCalProgress progress;
    const TRcCalStatus status =
        rig.cntrl.Calibrate(flags, TRcCalSeqSetup(), measures, log, 0, 25.0, progress);
    EXPECT_EQ(TRcCalStatus::CalSkipped, status.Get());
    EXPECT_TRUE(rig.device.TakeTrace().empty());
    EXPECT_TRUE(journal.empty());
}

} // namespace digitizer_sampler_test

namespace digitizer_sampler_test {

TEST(TRcDigitizerCntrlSamplerVex, ItsFen863RegistersUnderItsOwnPartId)
{
    for (const int32_t index : {0, 3}) {
        SamplerRig rig(index);
        EXPECT_EQ(2, rig.cntrl.GetFEN863().TRcPart::GetId()) << index;
        EXPECT_NE(TRcFEN863KX858::PartId, rig.cntrl.GetFEN863().TRcPart::GetId());
    }
}

} // namespace digitizer_sampler_test
