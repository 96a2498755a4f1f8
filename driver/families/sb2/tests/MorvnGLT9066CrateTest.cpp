// GLT9066 modules (FRT3066, FRT1066) in a modelled crate driven only through
// the C interface: opened by serial number, acquired by each engine and read
// back against the words the card's memories hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "MorvnReadRecord.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvGeneric.h"
#include "MvStatusCodes.h"
#include "TestGltCrate.h"
#include "UTlFunc.h"

namespace glt9066_crate {

constexpr int32_t Serial = 3418;
constexpr ViInt32 Samples = 256;
// The acquisition mode of the QW1066 engines and the flags of its single
// FIFO engine.
constexpr ViInt32 QW1066Mode = 11;
constexpr ViInt32 SingleFifo = 12;

// The factory look-up polynomials of an FRT1066's front ends in the second
// EEPROM: from word 42, eleven words each, a marker and ten coefficients
// (single-precision bits), every word high byte first. The coefficients are
// those of the identity.
void StoreLookUpPolynomials(pcimodel::SerialEepromSpi& eeprom, uint32_t count)
{
    constexpr uint32_t Marker = 0xE0060001;
    const auto store = [&eeprom](uint32_t word, uint32_t value) {
        for (uint32_t k = 0; k < 4; ++k) {
            eeprom.SetByte(4 * word + k, static_cast<uint8_t>(value >> (24 - 8 * k)));
        }
    };
    for (uint32_t index = 0; index < count; ++index) {
        const uint32_t first = 42 + 11 * index;
        store(first, Marker);
        for (uint32_t k = 0; k < 10; ++k) {
            store(first + 1 + k, std::bit_cast<uint32_t>(k == 1 ? 1.0f : 0.0f));
        }
    }
}

struct CrateModel
{
    const char* model;
    vmemodel::Glt9066Card::Mezzanine mezzanine;
    ViInt32 channels;
};

class MorvnGLT9066Crate : public ::testing::TestWithParam<CrateModel>
{
protected:
    MorvnGLT9066Crate() { StoreLookUpPolynomials(crate.card.Eeprom(), 4); }

    TestGltCrate crate{GetParam().model, Serial, GetParam().mezzanine};
};

// The board's self-test finds each front end of the type its model expects,
// both FPGAs run a supported firmware, and the DDR2 controllers answer on
// their page: the module opens, acquires in mode 0 and returns a record of
// every channel.
TEST_P(MorvnGLT9066Crate, OpensAcquiresAndReadsEveryChannel)
{
    const ViSession handle = crate.Open("Cal=0,FPGAFLASH=7");
    ASSERT_NE(handle, 0u);
    ViInt32 channels = 0;
    ASSERT_EQ(VI_SUCCESS, Morvn_getNbrChannels(handle, &channels));
    EXPECT_EQ(channels, GetParam().channels);
    ViInt32 kept = 0;
    ASSERT_EQ(VI_SUCCESS, TestGltCrate::AcquireOne(handle, Samples, &kept));
    ASSERT_GT(kept, 0);
    for (ViInt32 channel = 1; channel <= channels; ++channel) {
        std::vector<ViInt16> codes(static_cast<size_t>(kept) + 64);
        MvDataDescriptor descriptor{};
        EXPECT_EQ(VI_SUCCESS, MorvnReadRecord(handle, channel, ReadInt16, kept, codes, descriptor))
            << channel;
        EXPECT_EQ(descriptor.nbrReturnedSamples, kept) << channel;
    }
}

INSTANTIATE_TEST_SUITE_P(Models, MorvnGLT9066Crate,
                         ::testing::Values(CrateModel{"FRT3066", vmemodel::Glt9066Card::Mezzanine::Qw1066, 2},
                                           CrateModel{"FRT1066", vmemodel::Glt9066Card::Mezzanine::Frt1066,
                                                      4}),
                         [](const ::testing::TestParamInfo<CrateModel>& info) { return info.param.model; });

} // namespace glt9066_crate

namespace glt9066_crate {

class MorvnFRT1066Crate : public ::testing::Test
{
protected:
    MorvnFRT1066Crate() { StoreLookUpPolynomials(crate.card.Eeprom(), 4); }

    // The hardware assertions one acquisition reports.
    std::vector<std::string> AssertionsOfOneAcquisition(ViSession handle)
    {
        std::vector<std::string> reported;
        const UTlFunc::HWAssertObserver previous =
            UTlFunc::SetHWAssertObserver([&reported](const char*, const char*, int, const char* message) {
                reported.emplace_back(message);
            });
        ViInt32 kept = 0;
        EXPECT_EQ(VI_SUCCESS, TestGltCrate::AcquireOne(handle, Samples, &kept));
        UTlFunc::SetHWAssertObserver(previous);
        return reported;
    }

    TestGltCrate crate{"FRT1066", Serial, vmemodel::Glt9066Card::Mezzanine::Frt1066};
};

// The ClearADC edges the card's front end records reach the observer of
// hardware assertions. The card makes its edges at a forced trigger only,
// so a run that ends without one misses them after the stop; edges already
// there at the start are reported as well.
TEST_F(MorvnFRT1066Crate, ClearAdcEdgesReachTheAssertionObserver)
{
    const ViSession handle = crate.Open("Cal=0,FPGAFLASH=7");
    ASSERT_NE(handle, 0u);
    ASSERT_EQ(VI_SUCCESS, MorvnD1_configMode(handle, QW1066Mode, 0, SingleFifo));
    const std::string beforeStart =
        "Previous rising or falling edge on ClearADC detected before acquisition start.";
    const std::string afterStop = "Rising and falling edge on ClearADC not detected after acquisition stop.";
    EXPECT_EQ(AssertionsOfOneAcquisition(handle), std::vector<std::string>{afterStop});
    crate.card.Pin(0x4200, 0x30000);
    EXPECT_EQ(AssertionsOfOneAcquisition(handle), std::vector<std::string>{beforeStart});
}

} // namespace glt9066_crate

namespace glt9066_crate {

// "FPGAFLASH=3" names the flash's third image pair: the open loads both
// FPGAs from its zones (2 and 9), and no other image.
TEST_F(MorvnFRT1066Crate, TheFlashImageTheOptionNamesConfiguresBothFpgas)
{
    crate.card.Flash().SetZone(2, {1, 2, 3});
    crate.card.Flash().SetZone(9, {1, 2, 3});
    const ViSession handle = crate.Open("Cal=0,FPGAFLASH=3");
    ASSERT_NE(handle, 0u);
    std::vector<uint32_t> loads = crate.card.Flash().Loads();
    std::sort(loads.begin(), loads.end());
    loads.erase(std::unique(loads.begin(), loads.end()), loads.end());
    EXPECT_EQ(loads, (std::vector<uint32_t>{2, 9}));
}

} // namespace glt9066_crate
