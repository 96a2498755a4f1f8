// Golden register traces of the KX858 family's board on the recording
// module: what a full load, a reload with the start, the start, the stop and
// the forced triggers write, for the KX858 and the KV3966, with and without
// calibration entries.
#include <gtest/gtest.h>

#include "MvStatusCodes.h"
#include "TRcBoardConfA.h"
#include "TRcBoardKX858.h"
#include "TRcCalAdcIndex.h"
#include "TRcCalAdcMap.h"
#include "TRcCalibratorOffsetRelAndGain.h"
#include "TRcCalibratorOffsetRelative.h"
#include "TestKX858BoardRig.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace kx858_golden {

using Trace = std::vector<std::string>;

// The register writes the module recorded since the last take.
Trace Writes(TestKX823Module& sim)
{
    Trace writes;
    for (const std::string& line : sim.Take()) {
        if (line.rfind("W ", 0) == 0) {
            writes.push_back(line);
        }
    }
    return writes;
}

// Every channel's calibration entry of the prepared setup: converter adc
// gets gain 0x90 + adc and relative offset 0x70 - adc, off the nominal 128.
void EnterCalibrations(TestKX858BoardRig& rig)
{
    const double rate = rig.conf->GetADCSampleRate();
    for (const auto& channel : rig.setup->channels) {
        TRcCalibratorOffsetRelAndGain& joint = *rig.board->GetCalAdc()->GetCalVal(
            TRcCalAdcIndex(channel->GetMultiInput(), channel->GetCalImpIndex(), rig.setup->luv.GetPath(),
                           channel->GetBandWidthLimit(), channel->GetFullScale(UTlVar::Status::Coherent),
                           rig.conf->GetDelayCase()));
        for (int32_t adc = 0; adc < 8; ++adc) {
            joint.RestoreADCGain(adc, rate, 0x90 + adc);
            joint.GetOffsetRel(adc)->SetDeltaOffset(rate, 0x70 - adc);
        }
    }
}

// A trace with some of its lines replaced.
Trace Replaced(Trace trace, const std::map<std::string, std::string>& replacements)
{
    for (std::string& line : trace) {
        if (const auto found = replacements.find(line); found != replacements.end()) {
            line = found->second;
        }
    }
    return trace;
}

// The KX858's look-up tables, one per converter into the TOR866 of its
// digitizer in the channels' order (converters 0, 2, 1, 3), written while
// the parts are prepared: the look-up port in write mode, then the 1024
// entries (the identity the cache holds).
Trace Kx858LookUpTables()
{
    Trace tables;
    for (const uint32_t tor : {0x1000u, 0x1200u, 0x1100u, 0x1300u}) {
        char line[32];
        std::snprintf(line, sizeof(line), "W %04X 0000F000", tor + 0x48);
        tables.push_back(line);
        for (uint32_t entry = 0; entry < 1024; ++entry) {
            std::snprintf(line, sizeof(line), "W %04X %08X", tor + 0x4C, (entry * 0x40u) & 0xFFFFu);
            tables.push_back(line);
        }
    }
    return tables;
}

// "FullSetup" in the parts' order: LUV selector, the four channels' front
// ends, each digitizer's gain DAC (the shared offset DAC after the even one
// of a pair) and its TOR866, support, trigger, then the timebase, ending
// with the main control register.
const Trace Kx858FullSetup{
    "W 0B00 00690000", "W 0800 00040000", "W 0804 80800000", "W 0808 10000000", "W 080C 16000000",
    "W 0810 80000000", "W 0820 00040000", "W 0824 80800000", "W 0828 10000000", "W 082C 16000000",
    "W 0830 80000000", "W 0840 00040000", "W 0844 80800000", "W 0848 10000000", "W 084C 16000000",
    "W 0850 80000000", "W 0860 00040000", "W 0864 80800000", "W 0868 10000000", "W 086C 16000000",
    "W 0870 80000000", "W 0900 08000000", "W 0B04 80800000", "W 1000 00000000", "W 1004 00000000",
    "W 1008 00000000", "W 100C 01EF2FF2", "W 1010 12F12003", "W 1014 001000FF", "W 1018 00000000",
    "W 101C 00000000", "W 1020 00000000", "W 1024 00000000", "W 1028 00000000", "W 102C 00000000",
    "W 1030 00000000", "W 1034 00000000", "W 1038 00000000", "W 103C 00000000", "W 1040 00000000",
    "W 1044 00000000", "W 1080 0001001F", "W 1084 05C03800", "W 1088 00000FFF", "W 108C 00101100",
    "W 1090 00000000", "W 1094 00000000", "W 1098 00000000", "W 109C 00000000", "W 10A0 00000000",
    "W 10A4 00000000", "W 10AC 00000000", "W 10B0 00000000", "W 10BC 0003FFE0", "W 10C0 00000000",
    "W 10C8 00000006", "W 10CC 00000000", "W 10D0 00000006", "W 10D4 00000000", "W 10DC 00000000",
    "W 10D8 00000000", "W 10E0 00000004", "W 10E4 00000003", "W 10E8 00000000", "W 10EC 00000000",
    "W 10F0 1E0C8000", "W 10F4 004C0000", "W 10F8 00000000", "W 105C 00000000", "W 1060 00000000",
    "W 10A8 02300749", "W 1064 00000000", "W 0920 08000000", "W 1100 00000000", "W 1104 00000000",
    "W 1108 00000000", "W 110C 01EF2FF2", "W 1110 12F12003", "W 1114 001000FF", "W 1118 00000000",
    "W 111C 00000000", "W 1120 00000000", "W 1124 00000000", "W 1128 00000000", "W 112C 00000000",
    "W 1130 00000000", "W 1134 00000000", "W 1138 00000000", "W 113C 00000000", "W 1140 00000000",
    "W 1144 00000000", "W 1180 0001001F", "W 1184 05C03800", "W 1188 00000FFF", "W 118C 00101100",
    "W 1190 00000000", "W 1194 00000000", "W 1198 00000000", "W 119C 00000000", "W 11A0 00000000",
    "W 11A4 00000000", "W 11AC 00000000", "W 11B0 00000000", "W 11BC 0003FFE0", "W 11C0 00000000",
    "W 11C8 00000006", "W 11CC 00000000", "W 11D0 00000006", "W 11D4 00000000", "W 11DC 00000000",
    "W 11D8 00000000", "W 11E0 00000004", "W 11E4 00000003", "W 11E8 00000000", "W 11EC 00000000",
    "W 11F0 1E008030", "W 11F4 004C0000", "W 11F8 00000000", "W 11A8 02300749", "W 1164 00000000",
    "W 0940 08000000", "W 0B08 80800000", "W 1200 00000000", "W 1204 00000000", "W 1208 00000000",
    "W 120C 01EF2FF2", "W 1210 12F12003", "W 1214 001000FF", "W 1218 00000000", "W 121C 00000000",
    "W 1220 00000000", "W 1224 00000000", "W 1228 00000000", "W 122C 00000000", "W 1230 00000000",
    "W 1234 00000000", "W 1238 00000000", "W 123C 00000000", "W 1240 00000000", "W 1244 00000000",
    "W 1280 0001001F", "W 1284 05C03800", "W 1288 00000FFF", "W 128C 00101100", "W 1290 00000000",
    "W 1294 00000000", "W 1298 00000000", "W 129C 00000000", "W 12A0 00000000", "W 12A4 00000000",
    "W 12AC 00000000", "W 12B0 00000000", "W 12BC 0003FFE0", "W 12C0 00000000", "W 12C8 00000006",
    "W 12CC 00000000", "W 12D0 00000006", "W 12D4 00000000", "W 12DC 00000000", "W 12D8 00000000",
    "W 12E0 00000004", "W 12E4 00000003", "W 12E8 00000000", "W 12EC 00000000", "W 12F0 1E008030",
    "W 12F4 004C0000", "W 12F8 00000000", "W 12A8 02300749", "W 1264 00000000", "W 0960 08000000",
    "W 1300 00000000", "W 1304 00000000", "W 1308 00000000", "W 130C 01EF2FF2", "W 1310 12F12003",
    "W 1314 001000FF", "W 1318 00000000", "W 131C 00000000", "W 1320 00000000", "W 1324 00000000",
    "W 1328 00000000", "W 132C 00000000", "W 1330 00000000", "W 1334 00000000", "W 1338 00000000",
    "W 133C 00000000", "W 1340 00000000", "W 1344 00000000", "W 1380 0001001F", "W 1384 05C03800",
    "W 1388 00000FFF", "W 138C 00101100", "W 1390 00000000", "W 1394 00000000", "W 1398 00000000",
    "W 139C 00000000", "W 13A0 00000000", "W 13A4 00000000", "W 13AC 00000000", "W 13B0 00000000",
    "W 13BC 0003FFE0", "W 13C0 00000000", "W 13C8 00000006", "W 13CC 00000000", "W 13D0 00000006",
    "W 13D4 00000000", "W 13DC 00000000", "W 13D8 00000000", "W 13E0 00000004", "W 13E4 00000003",
    "W 13E8 00000000", "W 13EC 00000000", "W 13F0 1E008030", "W 13F4 004C0000", "W 13F8 00000000",
    "W 13A8 02300749", "W 1364 00000000", "W 0A04 00000000", "W 0A34 07900000", "W 0AA0 00000000",
    "W 0A20 00000000", "W 0A24 00000000", "W 0A28 10000000", "W 0A2C 00000000", "W 0A30 38000000",
    "W 0A00 00000000", "W 0A08 00000000", "W 1A00 1E330000", "W 1A04 23800000", "W 1A08 02040000",
    "W 1A0C 00000000", "W 1A10 00FF0000", "W 1A24 00000000", "W 1A28 00000000", "W 1B00 08000000",
    "W 1A2C 00000000", "W 1A30 00000000", "W 1A34 40620000", "W 1A38 00000000", "W 1A14 58200000",
    "W 1A18 80000000", "W 1A1C 58200000", "W 1A20 80000000", "W 0A38 08000000", "W 0320 00000000",
    "W 0324 00000001", "W 032C 00000000", "W 0330 00000000", "W 030C 52020000", "W 0300 00400000"};

// The KV3966 has no look-up tables: its front end's two channels, the
// digitizer's TOR866, support, trigger and timebase.
const Trace Kv3966FullSetup{
    "W 4000 00040000", "W 4004 80800000", "W 4008 10000000", "W 400C 16000000", "W 4010 80000000",
    "W 40C0 00B40000", "W 40C4 80800000", "W 40C8 80800000", "W 40DC 00120000", "W 40CC 00400000",
    "W 40D4 00000000", "W 40D8 00000000", "W 40D0 84240000", "W 4020 00040000", "W 4024 80800000",
    "W 4028 10000000", "W 402C 16000000", "W 4030 80000000", "W 1000 00000000", "W 1004 00000000",
    "W 1008 00000000", "W 100C 01EF2FF2", "W 1010 12F12003", "W 1014 001000FF", "W 1018 00000000",
    "W 101C 00000000", "W 1020 00000000", "W 1024 00000000", "W 1028 00000000", "W 102C 00000000",
    "W 1030 00000000", "W 1034 00000000", "W 1038 00000000", "W 103C 00000000", "W 1040 00000000",
    "W 1044 00000000", "W 1080 00087FE0", "W 1084 01000062", "W 1088 20000000", "W 108C 00100200",
    "W 1090 00000000", "W 1094 00000000", "W 1098 00000000", "W 109C 00000000", "W 10A0 00000000",
    "W 10A4 00000000", "W 10AC 00000000", "W 10B0 00000000", "W 10BC 0003FFE0", "W 10C0 00000000",
    "W 10C8 00000006", "W 10CC 00000000", "W 10D0 00000006", "W 10D4 00000000", "W 10DC 00000000",
    "W 10D8 00000000", "W 10E0 00000004", "W 10E4 00000003", "W 10E8 00000000", "W 10EC 00000000",
    "W 10F0 1E0D8000", "W 10F4 004C0000", "W 10F8 00000000", "W 105C 00000000", "W 1060 00000000",
    "W 10A8 02300749", "W 1064 00000000", "W 0A04 00000000", "W 0A18 80000000", "W 0A00 000E0000",
    "W 0A10 00000000", "W 0A08 00000000", "W 1A00 1E330000", "W 1A04 23800000", "W 1A08 02040000",
    "W 1A0C 00000000", "W 1A10 00010000", "W 1A24 00000000", "W 1A28 00000000", "W 1B00 80000000",
    "W 1A2C 00000000", "W 1A30 00000000", "W 1A34 40620000", "W 1A38 00000000", "W 1A14 00000000",
    "W 1A18 00000000", "W 1A1C 00000000", "W 1A20 00000000", "W 0A14 08000000", "W 0320 00000000",
    "W 0324 00000001", "W 032C 00000000", "W 0330 00000000", "W 030C 52020000", "W 0300 00400000"};

// With calibration entries the gain DACs hold the converters' gains (in bits
// 20-27) and a shared offset DAC both digitizers' relative offsets, the
// even one in bits 16-23, the odd one in 24-31.
const std::map<std::string, std::string> Kx858Calibrated{
    {"W 0900 08000000", "W 0900 09000000"}, {"W 0B04 80800000", "W 0B04 6F700000"},
    {"W 0920 08000000", "W 0920 09100000"}, {"W 0940 08000000", "W 0940 09200000"},
    {"W 0B08 80800000", "W 0B08 6D6E0000"}, {"W 0960 08000000", "W 0960 09300000"}};
const std::map<std::string, std::string> Kv3966Calibrated{{"W 40C4 80800000", "W 40C4 91900000"},
                                                          {"W 40C8 80800000", "W 40C8 91900000"}};

// The reload writes each memory controller's reload registers, then the
// start.
const Trace Kx858Reload{"W 10C8 00000006", "W 10F4 004C0000", "W 105C 00000000", "W 1060 00000000",
                        "W 10A8 02300749", "W 11C8 00000006", "W 11F4 004C0000", "W 11A8 02300749",
                        "W 12C8 00000006", "W 12F4 004C0000", "W 12A8 02300749", "W 13C8 00000006",
                        "W 13F4 004C0000", "W 13A8 02300749", "W 0300 00410000"};
const Trace Kv3966Reload{"W 10C8 00000006", "W 10F4 004C0000", "W 105C 00000000",
                         "W 1060 00000000", "W 10A8 02300749", "W 0300 00410000"};

struct GoldenCase
{
    const char* model;
    bool calibrated;
    Trace fullSetup;
    Trace reload;
};

TEST(TRcBoardKX858Golden, FullSetupReloadStartStopAndForcedTrigger)
{
    Trace kx858 = Kx858LookUpTables();
    kx858.insert(kx858.end(), Kx858FullSetup.begin(), Kx858FullSetup.end());
    const std::vector<GoldenCase> cases{
        {"KX858", false, kx858, Kx858Reload},
        // The tables went out with the first load and are not written again.
        {"KX858", true, Replaced(Kx858FullSetup, Kx858Calibrated), Kx858Reload},
        {"KV3966", false, Kv3966FullSetup, Kv3966Reload},
        {"KV3966", true, Replaced(Kv3966FullSetup, Kv3966Calibrated), Kv3966Reload},
    };
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.model << (c.calibrated ? " calibrated" : ""));
        TestKX858BoardRig rig(c.model);
        ASSERT_LE(rig.created.GetSeverity(), 1);
        if (c.calibrated) {
            // The entries are found under the configuration a load prepared.
            ASSERT_LE(rig.LoadFull().GetSeverity(), 1);
            EnterCalibrations(rig);
        }
        rig.sim->Take();
        ASSERT_LE(rig.LoadFull().GetSeverity(), 1);
        EXPECT_EQ(Writes(*rig.sim), c.fullSetup);
        EXPECT_EQ(VI_SUCCESS, rig.board->LoadFullStart().GetCode());
        EXPECT_EQ(Writes(*rig.sim), (Trace{"W 0300 00410000"}));
        EXPECT_EQ(VI_SUCCESS, rig.board->AcqStop().GetCode());
        EXPECT_EQ(Writes(*rig.sim), (Trace{"W 0300 00C00000"}));
        EXPECT_EQ(VI_SUCCESS, rig.board->LoadPartialAndStart(rig.setup->acq).GetCode());
        EXPECT_EQ(Writes(*rig.sim), c.reload);
        // The forced trigger through the first memory controller, and the
        // hardware-like one as a pulse of the timebase's trigger bit.
        EXPECT_EQ(VI_SUCCESS, rig.board->AcqForceTrigger(rig.setup->acq, 0, 0, 0).GetCode());
        EXPECT_EQ(Writes(*rig.sim), (Trace{"W 10F4 034C0000", "W 10F8 00001000"}));
        EXPECT_EQ(VI_SUCCESS, rig.board->AcqForceTrigger(rig.setup->acq, 1, 0, 0).GetCode());
        EXPECT_EQ(Writes(*rig.sim), (Trace{"W 1A2C 20000000", "W 1A2C 00000000"}));
    }
}

} // namespace kx858_golden
