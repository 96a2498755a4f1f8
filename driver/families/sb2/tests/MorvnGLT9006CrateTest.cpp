// A GLT9006 module in a modelled crate (a GLT9066 carrier whose descriptor
// EEPROM holds a GLT9006 image) driven only through the C interface: found,
// opened by its serial number, acquired and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "DDrIOInterface.h"
#include "Glt9066Card.h"
#include "MvDrvA0Devices.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Config.h"
#include "MvDrvGeneric.h"
#include "MvDrvSafetyLock.h"
#include "MorvnReadRecord.h"
#include "MvStatusCodes.h"
#include "TestGltCrate.h"

namespace glt9006_crate {

constexpr int32_t Serial = 3417;
constexpr ViInt32 Samples = 256;

class MorvnGLT9006Crate : public ::testing::Test
{
protected:
    ViSession Open(const char* options) const { return crate.Open(options); }

    TestGltCrate crate{"R3650E668", Serial, vmemodel::Glt9066Card::Mezzanine::Frt1066};
    vmemodel::Glt9066Card& card = crate.card;
};

ViStatus AcquireOne(ViSession handle, ViInt32* kept)
{
    return TestGltCrate::AcquireOne(handle, Samples, kept);
}

std::vector<ViInt16> ReadCodes(ViSession handle, ViInt32 channel, ViInt32 kept)
{
    std::vector<ViInt16> codes(static_cast<size_t>(kept) + 64);
    MvDataDescriptor descriptor{};
    EXPECT_EQ(VI_SUCCESS, MorvnReadRecord(handle, channel, ReadInt16, kept, codes, descriptor));
    EXPECT_EQ(kept, descriptor.nbrReturnedSamples);
    const auto first = codes.begin() + descriptor.indexFirstPoint;
    return {first, first + descriptor.nbrReturnedSamples};
}

// The volts of a record are its codes times the channel's gain less its
// offset.
void ExpectVoltsOf(ViSession handle, ViInt32 channel, const std::vector<ViInt16>& codes)
{
    const auto kept = static_cast<ViInt32>(codes.size());
    std::vector<ViReal64> volts(codes.size());
    MvDataDescriptor descriptor{};
    ASSERT_EQ(VI_SUCCESS, MorvnReadRecord(handle, channel, ReadReal64, kept, volts, descriptor));
    ASSERT_EQ(kept, descriptor.nbrReturnedSamples);
    ASSERT_NE(0.0, descriptor.vGain);
    for (ViInt32 i = 0; i < kept; ++i) {
        ASSERT_DOUBLE_EQ(descriptor.vGain * codes[static_cast<size_t>(i)] - descriptor.vOffset,
                         volts[static_cast<size_t>(descriptor.indexFirstPoint + i)])
            << "channel " << channel << " sample " << i;
    }
}

// Each channel's samples are the upper halves of one FIFO's words: internal
// channel 0 the even and 1 the odd words of FIFO 0, 2 the odd and 3 the even
// words of FIFO 1. The order is reversed because a channel descriptor numbers
// users from the board's last internal channel: user = 4 + 1 - internal - 1.
TEST_F(MorvnGLT9006Crate, SamplesAreTheCardsFifoWordsPlacedByTheFillRules)
{
    std::mt19937 random(62);
    std::array<std::vector<uint32_t>, 2> fifos;
    for (uint32_t fifo = 0; fifo < 2; ++fifo) {
        fifos[fifo].resize(8192);
        std::generate(fifos[fifo].begin(), fifos[fifo].end(), std::ref(random));
        card.SetBuffer(1, 0x80 + fifo, fifos[fifo]);
    }
    const ViSession handle = Open("Cal=0");
    ASSERT_NE(handle, 0u);
    ViInt32 kept = 0;
    ASSERT_EQ(VI_SUCCESS, AcquireOne(handle, &kept));
    ASSERT_EQ(kept, Samples);
    struct Placement
    {
        ViInt32 channel;
        uint32_t fifo;
        uint32_t phase;
    };
    for (const Placement& p :
         {Placement{1, 1, 0}, Placement{2, 1, 1}, Placement{3, 0, 1}, Placement{4, 0, 0}}) {
        std::vector<ViInt16> expected;
        for (ViInt32 k = 0; k < kept; ++k) {
            expected.push_back(
                static_cast<ViInt16>(fifos[p.fifo][2 * static_cast<size_t>(k) + p.phase] >> 16));
        }
        EXPECT_EQ(ReadCodes(handle, p.channel, kept), expected) << "channel " << p.channel;
        ExpectVoltsOf(handle, p.channel, expected);
    }
}

// Every acquisition reloads the FPGAs, which starts them afresh: one
// acquisition after another, a default open (its calibration, which the
// module cannot run, is no error) and a reset all acquire.
TEST_F(MorvnGLT9006Crate, ADefaultOpenAResetAndRepeatedAcquisitionsAcquire)
{
    const ViSession handle = Open("");
    ASSERT_NE(handle, 0u);
    for (int round = 0; round < 2; ++round) {
        ViInt32 kept = 0;
        ASSERT_EQ(VI_SUCCESS, AcquireOne(handle, &kept)) << round;
        EXPECT_EQ(ReadCodes(handle, 1, kept).size(), static_cast<size_t>(kept));
    }
    EXPECT_EQ(VI_SUCCESS, Morvn_reset(handle));
    ViInt32 kept = 0;
    EXPECT_EQ(VI_SUCCESS, AcquireOne(handle, &kept));
}

// A card whose FIFOs never fill: the start reports the library's fill time-out.
TEST_F(MorvnGLT9006Crate, AFillThatNeverEndsReportsTheLibrarysTimeOut)
{
    const ViSession handle = Open("Cal=0");
    ASSERT_NE(handle, 0u);
    card.SetFillNeverEnds(true);
    ViInt32 kept = 0;
    EXPECT_EQ(AcquireOne(handle, &kept), -1);
}

// A flash data zone is written whole, only once the key is given, and reads
// back; its size is the card's zone table's (data zone 1 is flash zone 14).
TEST_F(MorvnGLT9006Crate, AFlashZoneIsWrittenUnderTheKeyAndReadBack)
{
    const ViSession handle = Open("Cal=0");
    ASSERT_NE(handle, 0u);
    char zone[] = "FLASH1DEV1CONFIG1";
    const auto words = static_cast<ViInt32>(card.Flash().ZoneSize(14) / 4);
    std::vector<ViInt32> written(static_cast<size_t>(words));
    std::mt19937 random(6);
    std::generate(written.begin(), written.end(), [&random] { return static_cast<ViInt32>(random()); });
    EXPECT_EQ(MORVANE_ERROR_NO_ACCESS, Morvn_logicDeviceIO(handle, zone, 0, words, written.data(), 1, 0));
    ViInt32 key = 0;
    Morvn_getVersion(MV_SAFETY_LOCK_DEFAULT_HANDLE, MV_SAFETY_LOCK_DEFAULT_ITEM, &key);
    ASSERT_EQ(VI_SUCCESS, Morvn_logicDeviceIO(handle, zone, 0, words, written.data(), 1, 0));
    std::vector<ViInt32> read(written.size());
    ASSERT_EQ(VI_SUCCESS, Morvn_logicDeviceIO(handle, zone, 0, words, read.data(), 0, 0));
    EXPECT_EQ(read, written);
}

// A program that lists the devices through the service functions before it
// opens an instrument opens the module the search found.
TEST_F(MorvnGLT9006Crate, TheModuleOpensAfterTheServiceFunctionsSearched)
{
    ViInt32 found = 0;
    ASSERT_EQ(VI_SUCCESS, MorvnA0_findDevices(0, &found));
    ASSERT_GE(found, 1);
    const ViSession handle = Open("Cal=0");
    ASSERT_NE(handle, 0u);
    ViInt32 kept = 0;
    EXPECT_EQ(VI_SUCCESS, AcquireOne(handle, &kept));
    EXPECT_EQ(kept, Samples);
}

// A service program that closes every device while the module is open
// closes its instrument with them; the module is found and opens again from
// the device layer made after them.
TEST_F(MorvnGLT9006Crate, TheModuleOpensAgainAfterTheServiceFunctionsCloseEveryDevice)
{
    ASSERT_NE(Open("Cal=0"), 0u);
    ASSERT_EQ(VI_SUCCESS, MorvnA0_deviceCloseAll());
    DDrIOInterface::Get()->SetVmeBridgePort(crate.vme.port);
    DDrIOInterface::Get()->SetKernelModulePort(crate.kernelPort);
    const ViSession handle = Open("Cal=0");
    ASSERT_NE(handle, 0u);
    ViInt32 kept = 0;
    EXPECT_EQ(VI_SUCCESS, AcquireOne(handle, &kept));
    EXPECT_EQ(kept, Samples);
}

} // namespace glt9006_crate
