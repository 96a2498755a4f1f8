// The best sampling interval search of the library's own simulated
// digitizers through the C interface, in the middle of a configuration,
// which suspends the updates while it writes.
#include "MorvnLibraryFixture.h"
#include "MvDrvD1Config.h"
#include "MvStatusCodes.h"

#include <cmath>
#include <random>
#include <string>
#include <utility>

namespace morvn_d1_best_samp_interval_test {

class MorvnD1BestSampInterval : public MorvnLibraryFixture
{
protected:
    struct Written
    {
        ViReal64 frequency;
        ViInt32 samples;
        ViReal64 window;
    };

    // The sampling frequency and the record in force once the frequency and
    // the record are written, the search asked or not, with the updates
    // suspended or not.
    static std::pair<ViReal64, ViInt32> Outcome(ViSession handle, const Written& written, bool suspended,
                                                bool search)
    {
        EXPECT_EQ(MorvnD1_configHorizontal(handle, 1e-7, 0.0), VI_SUCCESS);
        EXPECT_EQ(MorvnD1_configMemory(handle, 1000, 1), VI_SUCCESS);
        if (suspended) {
            EXPECT_EQ(Morvn_setAttrOption(handle, "disableUpdate", 1), VI_SUCCESS);
        }
        // A write of an integer updates the instrument even with the updates
        // suspended: the record goes first, so that the frequency waits.
        Morvn_setAttributeLong(handle, 0, "samples", written.samples);
        Morvn_setAttributeDouble(handle, 0, "samplingFreq", written.frequency);
        if (search) {
            ViReal64 interval = 0.0;
            ViInt32 nominal = 0;
            MorvnD1_bestSampInterval(handle, 1000000000, written.window, &interval, &nominal);
        }
        if (suspended) {
            EXPECT_EQ(Morvn_setAttrOption(handle, "disableUpdate", 0), VI_SUCCESS);
        }
        std::pair<ViReal64, ViInt32> now{};
        EXPECT_EQ(Morvn_getAttributeDouble(handle, 0, "samplingFreq", &now.first), VI_SUCCESS);
        EXPECT_EQ(Morvn_getAttributeLong(handle, 0, "samples", &now.second), VI_SUCCESS);
        return now;
    }
};

// A sampling frequency and a record written before the search come once the
// updates resume, as they come written at once and as they come without the
// search, whether the window is granted or refused; a frequency asked at
// 0 Hz or below too, which the grid takes as its slowest rate.
TEST_F(MorvnD1BestSampInterval, TheSearchKeepsWhatWaitsForTheUpdatesToResume)
{
    const Written cases[] = {{25000.0, 2000, 1e9}, {25000.0, 2000, 1e-5}, {1e6, 500, 1e3},
                             {1e6, 500, 1e-3},     {-1.5e6, 700, 1e-4},   {0.0, 700, 1e9}};
    std::mt19937 random(17);
    std::uniform_real_distribution<double> frequencyExponent(1.0, 10.0);
    std::uniform_real_distribution<double> windowExponent(-9.0, 9.0);
    std::uniform_int_distribution<ViInt32> records(1, 20000);
    // Discrete rates, and a synthesizer's fine grid.
    for (const char* model : {"PCI::KX823", "PCI::FRT1066", "PCI::HQ896", "PCI::KX996"}) {
        SCOPED_TRACE(model);
        const ViSession handle = OpenSimulated(model);
        ASSERT_NE(handle, 0u);
        for (const Written& written : cases) {
            SCOPED_TRACE(testing::Message() << written.frequency << " Hz, " << written.window << " s");
            const auto atOnce = Outcome(handle, written, false, false);
            EXPECT_EQ(Outcome(handle, written, false, true), atOnce);
            EXPECT_EQ(Outcome(handle, written, true, false), atOnce);
            EXPECT_EQ(Outcome(handle, written, true, true), atOnce);
        }
        for (int32_t trial = 0; trial < 10; ++trial) {
            const Written written{std::pow(10.0, frequencyExponent(random)), records(random),
                                  std::pow(10.0, windowExponent(random))};
            SCOPED_TRACE(testing::Message() << written.frequency << " Hz, " << written.samples << " samples, "
                                            << written.window << " s");
            EXPECT_EQ(Outcome(handle, written, true, true), Outcome(handle, written, true, false));
            EXPECT_EQ(Outcome(handle, written, false, true), Outcome(handle, written, false, false));
        }
        EXPECT_EQ(Morvn_close(handle), VI_SUCCESS);
    }
}

} // namespace morvn_d1_best_samp_interval_test
