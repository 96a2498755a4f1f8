#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "AWgBoardNF86x.h"
#include "AWgCalibratorStd.h"
#include "AWgChannelCntrlStd.h"
#include "AWgChannelSetupStd.h"
#include "AWgDesc.h"
#include "AWgFamily.h"
#include "FailingAllocations.h"
#include "MvStatusCodes.h"
#include "TestKX823BoardRig.h"

namespace {

std::unique_ptr<TRcBoardKX823> MakeCalBoard(DDrDevice& device, const UTlIniFile& ini, const DDrGeoMap& map)
{
    return std::make_unique<AWgBoardNF86x>(device, ini, map);
}

// An NF866 whose calibration ADC answers what a plant makes of the codes
// last written: the offset DAC, the gain DAC and the level of the waveform.
class CalRig
{
public:
    // The level in ADC counts from the offset code, the gain code and the
    // waveform's code.
    using Plant = std::function<double(int32_t offset, int32_t gain, int32_t level)>;

    explicit CalRig(Plant plantModel)
        : rig((AWgFamily::Register(), "NF866"), {}, 0, &MakeCalBoard),
          board(dynamic_cast<AWgBoardNF86x&>(*rig.board)), plant(std::move(plantModel))
    {
        rig.sim->readScript = [this](uint32_t address, uint32_t, uint32_t* out) {
            if (address != 0x888) {
                return false;
            }
            TakeWrites();
            const auto counts = static_cast<int32_t>(std::lround(plant(m_offset, m_gain, m_level)));
            out[0] = (static_cast<uint32_t>(counts) & 0xFFFu) << 16;
            return true;
        };
    }

    const AWgChannelCal& Entry(int32_t position) const
    {
        const AWgCalibratorStd& cal = *board.GetCalibrator();
        return *board.GetGenChannelCntrl(0)->GetEntry(
            cal.GetVertCalibrationIndex(0, 0, 22, cal.GetMasterGenRateFromIndex(position)));
    }

    TestKX823BoardRig rig;
    AWgBoardNF86x& board;
    Plant plant;

private:
    void TakeWrites()
    {
        for (const std::string& line : rig.sim->Take()) {
            if (line.size() < 15 || line[0] != 'W') {
                continue;
            }
            const auto address = std::strtoul(line.substr(2, 4).c_str(), nullptr, 16);
            const auto value = static_cast<uint32_t>(std::strtoul(line.substr(7).c_str(), nullptr, 16));
            if (address == 0x884) {
                m_offset = static_cast<int32_t>((value >> 20) & 0xFF);
            } else if (address == 0x980) {
                m_gain = static_cast<int32_t>((value >> 20) & 0xFF);
            } else if (address == 0x520) {
                m_level = static_cast<int32_t>(value & 0xFF);
            }
        }
    }

    int32_t m_offset = 128;
    int32_t m_gain = 128;
    int32_t m_level = 128;
};

// Offset code 100 and gain code 96 put the output right; the calibration
// reaches them as worked out beside.
double GoodPlant(int32_t offset, int32_t gain, int32_t level)
{
    const double ratio = 1.0 + (96 - gain) / 256.0;
    return (offset - 100) * 0.390625 + (level - 128) * 750.0 / 96.0 * ratio;
}

} // namespace

TEST(AWgCalibratorStd, RatesAndEntryIndices)
{
    CalRig cal(&GoodPlant);
    const AWgCalibratorStd& calibrator = *cal.board.GetCalibrator();
    const int32_t rates = calibrator.GetNbrRates();
    ASSERT_GT(rates, 0);
    ASSERT_LE(rates, AWgCalibratorStd::MaxRates);
    EXPECT_EQ(calibrator.GetNbrCalEntries(), rates * 42);
    EXPECT_EQ(calibrator.GetMasterGenRateFromIndex(rates), 105);
    EXPECT_EQ(calibrator.GetMasterGenRateFromIndex(-1), 105);
    EXPECT_EQ(calibrator.GetMasterGenRateFromIndex(0), 102);
    EXPECT_EQ(calibrator.GetIndexFromMasterGenRate(1), 0);
    const int32_t last = calibrator.GetMasterGenRateFromIndex(rates - 1);
    EXPECT_EQ(calibrator.GetVertCalibrationIndex(0, 3, 22, last), 22 * rates + rates - 1);
    EXPECT_EQ(calibrator.GetVertCalibrationIndex(0, 4, 22, 1), 22 * rates);
}

TEST(AWgCalibratorStd, BothLoopsMeetTheCodesWorkedOutByHand)
{
    // Offset: 28 codes read 11 counts, lowered by int(11 * 2.56) = 28 to 100,
    // where the reading is 0. Gain: ratios 0.8747, 1.0307 and 0.996 move the
    // code 128 to 88, 97 and 96.
    CalRig cal(&GoodPlant);
    EXPECT_EQ(cal.board.GetCalibrator()->Calibrate().GetCode(), VI_SUCCESS);
    for (int32_t position = 0; position < cal.board.GetCalibrator()->GetNbrRates(); ++position) {
        EXPECT_EQ(cal.Entry(position).offsetCode, 100) << position;
        EXPECT_EQ(cal.Entry(position).gainCode, 96) << position;
    }
}

TEST(AWgCalibratorStd, DeadAndConstantReadingsWarn)
{
    CalRig dead([](int32_t, int32_t, int32_t) { return 1023.0; });
    EXPECT_EQ(dead.board.GetCalibrator()->Calibrate().GetCode(), MORVANE_WARN_NOT_CALIBRATED);
    EXPECT_EQ(dead.Entry(0).offsetCode, 128);
    EXPECT_EQ(dead.Entry(0).gainCode, 128);

    // Ten passes lower the offset by int(5 * 2.56) = 12 each; two equal
    // levels say nothing of the gain.
    CalRig constant([](int32_t, int32_t, int32_t) { return 5.0; });
    EXPECT_EQ(constant.board.GetCalibrator()->Calibrate().GetCode(), MORVANE_WARN_NOT_CALIBRATED);
    EXPECT_EQ(constant.Entry(0).offsetCode, 128 - 120);
    EXPECT_EQ(constant.Entry(0).gainCode, 128);
}

TEST(AWgCalibratorStd, AFailedLoadEndsTheRunWithItsError)
{
    CalRig cal(&GoodPlant);
    cal.rig.sim->listsFail = true;
    EXPECT_EQ(cal.board.GetCalibrator()->Calibrate().GetCode(), MORVANE_ERROR_IO_WRITE);
    EXPECT_EQ(cal.Entry(0).offsetCode, 128);
}

TEST(AWgCalibratorStd, LevelsAreClippedAndFrontEndsSwitchedOff)
{
    CalRig cal(&GoodPlant);
    AWgCalibratorStd& calibrator = *cal.board.GetCalibrator();
    EXPECT_TRUE(calibrator.GetChannelSetup(0).GetCalibration());
    cal.rig.sim->Take();
    EXPECT_EQ(calibrator.GenerateLevel(0, 300).GetCode(), VI_SUCCESS);
    bool sawLevel = false;
    for (const std::string& line : cal.rig.sim->Take()) {
        if (line.rfind("W 0520 ", 0) == 0) {
            EXPECT_EQ(line, "W 0520 FFFFFFFF");
            sawLevel = true;
        }
        if (line.rfind("W 0880 ", 0) == 0) {
            EXPECT_EQ(line, "W 0880 00000000");
        }
    }
    EXPECT_TRUE(sawLevel);
}

// A level the calibration started must not keep playing when its reading
// fails, by the module's error or for want of memory: the board does not
// count the calibration's generation as its own, so its stop would leave
// the level on the output.
TEST(AWgCalibratorStd, AFailedReadingStillStopsTheLevel)
{
    using Pass = DDrStatus (AWgCalibratorStd::*)(int32_t, int32_t, int32_t);
    const struct
    {
        const char* name;
        Pass pass;
    } passes[] = {
        {"offset", &AWgCalibratorStd::CalibrateOffset},
        {"fixed gain", &AWgCalibratorStd::CalibrateFixedGain},
    };
    for (const auto& [name, pass] : passes) {
        for (const bool outOfMemory : {false, true}) {
            SCOPED_TRACE(outOfMemory ? "out of memory" : "module error");
            CalRig cal(&GoodPlant);
            TestKX823Module& sim = *cal.rig.sim;
            // The first reading is answered; what comes after it fails.
            bool armed = false;
            const TestKX823Module::ReadScript plant = sim.readScript;
            sim.readScript = [&sim, &armed, outOfMemory, plant](uint32_t address, uint32_t count,
                                                                uint32_t* out) {
                if (address == 0x888 && !armed) {
                    armed = true;
                    if (outOfMemory) {
                        failing_allocations::allocationsUntilFailure = 1;
                    } else {
                        sim.failingList = sim.requests;
                    }
                }
                return plant(address, count, out);
            };
            AWgCalibratorStd& calibrator = *cal.board.GetCalibrator();
            {
                const failing_allocations::FailingAllocations disarmed(0, true);
                if (outOfMemory) {
                    EXPECT_THROW((calibrator.*pass)(0, 0, 22), std::bad_alloc) << name;
                } else {
                    EXPECT_EQ(((calibrator.*pass)(0, 0, 22)).GetCode(), MORVANE_ERROR_IO_WRITE) << name;
                }
            }
            ASSERT_TRUE(armed) << name;
            std::optional<uint32_t> lastControl;
            for (const std::string& line : sim.Take()) {
                if (line.rfind("W 0340 ", 0) == 0) {
                    lastControl = static_cast<uint32_t>(std::strtoul(line.substr(7).c_str(), nullptr, 16));
                }
            }
            if (!lastControl) {
                ADD_FAILURE() << name << ": nothing written after the failed reading";
                continue;
            }
            EXPECT_NE(*lastControl & 0x800000u, 0u) << name << ": " << std::hex << *lastControl;
        }
    }
}
