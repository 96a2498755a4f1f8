#include <gtest/gtest.h>

#include "MorvnT3Fixture.h"
#include "MorvnTestRig.h"

#include <string>
#include <vector>

// The API log lines of the time-to-digital functions, letter for letter:
// the entry lines, a read's exit line and a failure's status line.
namespace {

class MorvnT3Log : public MorvnT3Fixture
{
protected:
    MorvnTestRig m_rig;
};

TEST_F(MorvnT3Log, EntryExitAndStatusLines)
{
    const ViSession handle = Open("PCI::JR596");
    const auto device = static_cast<int>(handle);
    m_rig.TakeLines();
    ASSERT_EQ(MorvnT3_acquire(handle), VI_SUCCESS);
    ASSERT_EQ(MorvnT3_waitForEndOfAcquisition(handle, 1000), VI_SUCCESS);
    std::vector<ViInt32> array(26);
    MvT3ReadParameters request = Request(nullptr, 104, 2, 0);
    request.reserved1 = 7;
    MvT3DataDescriptor descriptor{};
    ASSERT_EQ(MorvnT3_readDataInt32(handle, 3, &request, array.data(), &descriptor), VI_SUCCESS);
    EXPECT_EQ(MorvnT3_acquireEx(handle, 0, 0, 0, 1), VI_ERROR_PARAMETER5);
    EXPECT_EQ(MorvnT3_configMode(handle, 1, 0, 3), VI_SUCCESS);

    const void* const requestAddress = &request;
    const void* const arrayAddress = array.data();
    const void* const descriptorAddress = &descriptor;
    const std::vector<std::string> expected = {
        MorvnTestRig::Format("MorvnT3_acquire(%d)\n", device),
        MorvnTestRig::Format("MorvnT3_waitForEndOfAcquisition(%d, 1000)\n", device),
        MorvnTestRig::Format("MorvnT3_readDataInt32(%d, 3, %p = { %p, 104, 7, 2, 0 }, %p, %p)\n", device,
                             requestAddress, nullptr, arrayAddress, descriptorAddress),
        MorvnTestRig::Format("exit MorvnT3_readDataInt32(%d, 3, %p, %p, %p = { %p, 12, 4, 1 }) => 0\n",
                             device, requestAddress, arrayAddress, descriptorAddress, arrayAddress),
        MorvnTestRig::Format("MorvnT3_acquireEx(0x%x, 0, 0, 0, 1)\n", handle),
        "Previous API call returned a non 0 value: 0xbffc0005 (ERROR: Parameter 5 out of range)\n",
        MorvnTestRig::Format("MorvnT3_configMode(%d, 1, 0, 0x00000003)\n", device),
    };
    EXPECT_EQ(m_rig.TakeLines(), expected);
}

} // namespace
