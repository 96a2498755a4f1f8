#include <gtest/gtest.h>

#include "DDrIOInterface.h"
#include "DDrManager.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Config.h"
#include "MvDrvGeneric.h"
#include "MvDrvLibrary.h"
#include "MvStatusCodes.h"

// The control I/O connectors of a simulated KX823 on its real board, set and
// read back through the C functions alone.
class MorvnD1ControlIO : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MvDrvLibrary::Register();
        const ViStatus open = MorvnD1_InitWithOptions("PCI::KX823", VI_FALSE, VI_FALSE,
                                                      "simulate=1,CalSim=1,Cal=0,NoSleep=1", &handle);
        // Without the safety key a simulated module opens all the same.
        ASSERT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) << std::hex << open;
    }

    void TearDown() override
    {
        Morvn_closeAll();
        DDrMgrDelete();
        DDrIOInterface::Delete(false);
    }

    ViSession handle = 0;
};

TEST_F(MorvnD1ControlIO, ConnectorZeroListsTheModulesConnectors)
{
    ViInt32 mask = 0;
    ASSERT_EQ(VI_SUCCESS, MorvnD1_getControlIO(handle, 0, &mask, nullptr, nullptr));
    // Connectors 1, 2, 9, 11 and 12.
    EXPECT_EQ(0x1A06, mask);
}

TEST_F(MorvnD1ControlIO, EachConnectorKeepsWhatWasSet)
{
    struct Case
    {
        ViInt32 connector;
        ViInt32 signal;
        ViInt32 qualifier1;
        ViReal64 qualifier2;
    };
    // The trigger output takes its level in mV and its resynchronisation as
    // the first qualifier; values the connector holds as asked need no
    // adaptation.
    const Case cases[] = {
        {1, 6, 0, 0.0}, {2, 0, 0, 0.0}, {9, 500, 1, 0.0}, {9, -250, 0, 0.0}, {9, 0, 1, 0.0}};
    for (const Case& c : cases) {
        ASSERT_EQ(VI_SUCCESS,
                  MorvnD1_configControlIO(handle, c.connector, c.signal, c.qualifier1, c.qualifier2))
            << c.connector << " " << c.signal;
        ViInt32 signal = -1;
        ViInt32 qualifier1 = -1;
        ViReal64 qualifier2 = -1.0;
        ASSERT_EQ(VI_SUCCESS, MorvnD1_getControlIO(handle, c.connector, &signal, &qualifier1, &qualifier2));
        EXPECT_EQ(c.signal, signal) << c.connector;
        EXPECT_EQ(c.qualifier1, qualifier1) << c.connector;
        EXPECT_EQ(c.qualifier2, qualifier2) << c.connector;
    }
}

TEST_F(MorvnD1ControlIO, AConnectorTheModuleLacksIsRefused)
{
    ViInt32 signal = 0;
    for (const ViInt32 connector : {3, 10, 13, 33, -1}) {
        EXPECT_EQ(VI_ERROR_PARAMETER2, MorvnD1_getControlIO(handle, connector, &signal, nullptr, nullptr))
            << connector;
        EXPECT_EQ(VI_ERROR_PARAMETER2, MorvnD1_configControlIO(handle, connector, 0, 0, 0.0)) << connector;
    }
    EXPECT_EQ(VI_ERROR_PARAMETER3, MorvnD1_getControlIO(handle, 1, nullptr, nullptr, nullptr));
    ViReal64 nan = 0.0;
    nan = nan / nan;
    EXPECT_EQ(VI_ERROR_PARAMETER5, MorvnD1_configControlIO(handle, 1, 6, 0, nan));
}
