#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "MorvnTestRig.h"
#include "MvDrvD1Acquisition.h"
#include "MvStatusCodes.h"

// The readout functions hand the read records to the instrument's reader
// (the test family's answers that it reads nothing): call lines, the LV
// forms' handle tests and the array they pass.
namespace morvn_d1_readout_test {

using Lines = std::vector<std::string>;

std::string Pointer(const void* pointer)
{
    char text[32];
    std::snprintf(text, sizeof text, "%p", pointer);
    return text;
}

class MorvnD1Readout : public testing::Test
{
protected:
    MorvnTestRig m_rig;
    // The fifteen 32-bit words of the parameters and the 64 bytes of the
    // data descriptor, as a caller lays them out.
    int32_t m_parameters[15] = {0, 0, 0, 1, 0, 100, 0, 132, 16, 0, 55, 55, 55, 55, 55};
    alignas(8) unsigned char m_descriptor[64] = {};
    signed char m_data[132] = {};
};

TEST_F(MorvnD1Readout, TheCallLineShowsTheTenParameterWords)
{
    auto* const parameters = reinterpret_cast<MvReadParameters*>(m_parameters);
    auto* const descriptor = reinterpret_cast<MvDataDescriptor*>(m_descriptor);
    EXPECT_EQ(MorvnD1_readData(m_rig.Handle(), 1, parameters, m_data, descriptor, nullptr),
              MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(MorvnD1_readData(m_rig.Handle(), 1, nullptr, m_data, descriptor, nullptr),
              MORVANE_ERROR_NOT_SUPPORTED);
    const Lines lines = m_rig.TakeLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "MorvnD1_readData(" + m_rig.HexHandle() + ", 1, " + Pointer(m_parameters) +
                            " = { 0, 0, 0, 1, 0, 100, 0, 132, 16, 0 } , " + Pointer(m_data) + ", " +
                            Pointer(m_descriptor) + ", (nil))\n");
    EXPECT_EQ(lines[2], "MorvnD1_readData(" + m_rig.HexHandle() + ", 1, (nil), " + Pointer(m_data) + ", " +
                            Pointer(m_descriptor) + ", (nil))\n");
}

TEST_F(MorvnD1Readout, TheLVFormsTestTheirHandleFirstAndPassTheElements)
{
    auto* const parameters = reinterpret_cast<MvReadParameters*>(m_parameters);
    auto* const descriptor = reinterpret_cast<MvDataDescriptor*>(m_descriptor);
    ViInt32* noBlock = nullptr;
    ViInt32** handleToNothing = &noBlock;
    for (const ViSession handle : {m_rig.Handle(), ViSession{0x12345}}) {
        for (ViInt32*** segDescArray : {static_cast<ViInt32***>(nullptr), &handleToNothing}) {
            EXPECT_EQ(MorvnD1_readDataLV(handle, 1, parameters, m_data, descriptor, segDescArray),
                      VI_ERROR_PARAMETER6);
            EXPECT_EQ(MorvnD1_readAveragerDataLV(handle, 1, parameters, m_data, descriptor, segDescArray),
                      VI_ERROR_PARAMETER6);
        }
    }
    alignas(8) ViInt32 block[5] = {-1};
    ViInt32* blockPointer = block;
    ViInt32** segDescHandle = &blockPointer;
    m_rig.TakeLines();
    EXPECT_EQ(MorvnD1_readDataLV(m_rig.Handle(), 1, nullptr, m_data, descriptor, &segDescHandle),
              MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(MorvnD1_readAnalyserDataLV(m_rig.Handle(), 1, nullptr, m_data, descriptor),
              MORVANE_ERROR_NOT_SUPPORTED);
    const Lines lines = m_rig.TakeLines();
    // Each wrapper: its call line, the inner call line, the inner status and
    // the status again.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[1], "MorvnD1_readData(" + m_rig.HexHandle() + ", 1, (nil), " + Pointer(m_data) + ", " +
                            Pointer(m_descriptor) + ", " + Pointer(&block[1]) + ")\n");
    EXPECT_EQ(lines[5], "MorvnD1_readData(" + m_rig.HexHandle() + ", 1, (nil), " + Pointer(m_data) + ", " +
                            Pointer(m_descriptor) + ", (nil))\n");
    EXPECT_EQ(lines[7], lines[6]);
}

TEST_F(MorvnD1Readout, HandlesThatNameNoDigitizer)
{
    auto* const parameters = reinterpret_cast<MvReadParameters*>(m_parameters);
    auto* const descriptor = reinterpret_cast<MvDataDescriptor*>(m_descriptor);
    const ViSession closed = MorvnTestRig::Open();
    ASSERT_EQ(Morvn_close(closed), VI_SUCCESS);
    for (const ViSession handle : {ViSession{0}, ViSession{0x12345}, closed}) {
        EXPECT_EQ(MorvnD1_readData(handle, 1, parameters, m_data, descriptor, nullptr), VI_ERROR_PARAMETER1);
        EXPECT_EQ(MorvnD1_readAnalyserDataLV(handle, 1, parameters, m_data, descriptor), VI_ERROR_PARAMETER1);
    }
}

} // namespace morvn_d1_readout_test
