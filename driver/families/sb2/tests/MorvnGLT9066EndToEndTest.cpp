// A simulated FRT1066 (a GLT9066 board) driven only through the C
// interface: opened, acquired in mode 0 and read, its mezzanine I/O and
// look-up polynomial refused where the module cannot serve them, closed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Service.h"
#include "MvDrvGeneric.h"
#include "MvStatusCodes.h"
#include "TRcBoardGLT9066.h"
#include "TestMorvnCalibration.h"
#include "TestRcReadout.h"

namespace glt9066_e2e {

using MorvnGLT9066EndToEnd = TestMorvnCalibration<TRcBoardGLT9066>;

constexpr ViInt32 Samples = 1000;

TEST_F(MorvnGLT9066EndToEnd, FRT1066AcquiresInMode0AndRefusesWhatItCannotServe)
{
    ASSERT_NO_FATAL_FAILURE(Open("PCI::FRT1066"));
    ASSERT_LE(MorvnD1_configMemory(m_handle, Samples, 1), MORVANE_WARN_SETUP_ADAPTED);
    ASSERT_EQ(VI_SUCCESS, MorvnD1_acquire(m_handle));
    ASSERT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(m_handle, 1000));
    std::vector<ViInt16> codes(Samples + 64);
    MvSegmentDescriptor segment{};
    MvDataDescriptor descriptor{};
    MvReadParameters request = TestRcReadout::Request(ReadInt16, ReadModeStdW, 1, Samples);
    request.dataArraySize = static_cast<ViInt32>(codes.size() * sizeof(ViInt16));
    request.segDescArraySize = sizeof(MvSegmentDescriptor);
    ASSERT_EQ(VI_SUCCESS, MorvnD1_readData(m_handle, 1, &request, codes.data(), &descriptor, &segment));
    EXPECT_GT(descriptor.nbrReturnedSamples, 0);

    ViInt32 values[16] = {};
    struct Refusal
    {
        const char* device;
        ViInt32 registerId;
        ViInt32 count;
        ViInt32* buffer;
        ViInt32 readWrite;
        ViInt32 modifier;
        ViStatus expected;
    };
    const Refusal refusals[] = {
        {"MezzIO1", 1, 0, values, 0, 0, static_cast<ViStatus>(0xBFFC0003)},
        {"MezzIO1", 0, -1, values, 0, 0, static_cast<ViStatus>(0xBFFC0004)},
        {"MezzIO1ADC1ADC2", 0, 1, values, 0, 0, static_cast<ViStatus>(0xBFFC0004)},
        {"MezzIO1", 0, 0, nullptr, 0, 0, static_cast<ViStatus>(0xBFFC0005)},
        {"MezzIO1", 0, 0, values, 1, 0, static_cast<ViStatus>(0xBFFC0006)},
        {"MezzIO1", 0, 0, values, 0, 1, static_cast<ViStatus>(0xBFFC0007)},
        {"MezzIO1", 0, 0, values, 0, 0, MORVANE_ERROR_SETUP_NOT_AVAILABLE},
    };
    for (const Refusal& refusal : refusals) {
        std::string device = refusal.device;
        EXPECT_EQ(refusal.expected,
                  MorvnD1_logicDeviceIO(m_handle, device.data(), refusal.registerId, refusal.count,
                                        refusal.buffer, refusal.readWrite, refusal.modifier))
            << std::hex << refusal.device << " " << refusal.registerId << " " << refusal.count << " "
            << refusal.readWrite << " " << refusal.modifier;
    }

    // The C interface offers the polynomial in single precision through the
    // internal entry only; the public entry writes none without the key.
    std::string polynomial = "EEPROM2Dev1LookUpPolynom0";
    EXPECT_EQ(MORVANE_ERROR_NO_ACCESS,
              MorvnD1_logicDeviceIO(m_handle, polynomial.data(), 0, 10, values, 1, 0));
    EXPECT_EQ(VI_SUCCESS, MorvnD1_acquire(m_handle)) << "the refusals leave the instrument free";
    EXPECT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(m_handle, 1000));
    EXPECT_EQ(VI_SUCCESS, MorvnD1_close(m_handle));
}

} // namespace glt9066_e2e
