#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "DDrDeviceSim.h"
#include "DDrIOInterface.h"
#include "DDrManager.h"
#include "MvDrvD1Config.h"
#include "MvDrvGeneric.h"
#include "MvDrvLibrary.h"
#include "MvStatusCodes.h"
#include "TRcSimBoardKXxxx.h"
#include "TestFailingDeviceSim.h"

namespace {

using FailingDigitizer = TestFailingDeviceSim<TRcSimBoardKXxxx>;

// A simulated KX823 on its real board, opened through the C functions.
class MorvnD1DeviceFailure : public testing::Test
{
protected:
    void SetUp() override
    {
        MvDrvLibrary::Register();
        m_previous = DDrDeviceSim::RegisterSimBoard(DDrDeviceSim::OtherFamilies, &FailingDigitizer::Make);
        const ViStatus open = MorvnD1_InitWithOptions("PCI::KX823", VI_FALSE, VI_FALSE,
                                                      "simulate=1,CalSim=1,Cal=0,NoSleep=1", &m_handle);
        // Without the safety key a simulated module opens all the same.
        ASSERT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) << std::hex << open;
    }

    void TearDown() override
    {
        FailingDigitizer::requestsToFail = 0;
        FailingDigitizer::requests.clear();
        Morvn_closeAll();
        DDrMgrDelete();
        DDrIOInterface::Delete(false);
        DDrDeviceSim::RegisterSimBoard(DDrDeviceSim::OtherFamilies, m_previous);
    }

    ViSession m_handle = 0;
    DDrDeviceSim::Maker m_previous = nullptr;
};

// The interrupt status is one request to the device: a request the module
// never answered is no status word, and the call answers its error.
TEST_F(MorvnD1DeviceFailure, AnInterruptStatusReadThatFailsAnswersItsError)
{
    for (const char* key : {"InterruptStatus", "InterruptStatus 0"}) {
        ViInt32 word = -1;
        FailingDigitizer::requestsToFail = 1;
        EXPECT_EQ(Morvn_getInstrumentInfo(m_handle, key, &word), MORVANE_ERROR_IO_DEVICE_OFF) << key;
        EXPECT_EQ(FailingDigitizer::requestsToFail, 0) << key << ": no request was made";
        FailingDigitizer::requestsToFail = 0;
        EXPECT_EQ(Morvn_getInstrumentInfo(m_handle, key, &word), VI_SUCCESS) << key;
    }
}

} // namespace
