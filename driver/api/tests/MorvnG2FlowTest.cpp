#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "MorvnG2Fixture.h"
#include "MvDrvD1Acquisition.h"

using MorvnG2Flow = MorvnG2Fixture;

TEST_F(MorvnG2Flow, OpenCountAndClose)
{
    const ViSession nf866 = Open("NF866");
    const ViSession nf863 = Open("NF863");
    ViInt32 count = 0;
    EXPECT_EQ(MorvnG2_getNbrPhysicalInstruments(&count), VI_SUCCESS);
    EXPECT_EQ(count, 2);
    ViInt32 channels = 0;
    EXPECT_EQ(MorvnG2_getNbrChannels(nf866, &channels), VI_SUCCESS);
    EXPECT_EQ(channels, 1);
    ViInt32 triggers = 0;
    EXPECT_EQ(MorvnG2_getInstrumentInfo(nf863, "NbrTriggers", &triggers), VI_SUCCESS);
    EXPECT_EQ(triggers, 3);
    EXPECT_EQ(MorvnG2_getInstrumentInfo(nf866, "nbrtriggers", &triggers), VI_SUCCESS);
    EXPECT_EQ(triggers, 1);
    EXPECT_EQ(MorvnG2_closeAll(), VI_SUCCESS);
    // A new manager searches again and finds no kernel module.
    const ViStatus recount = MorvnG2_getNbrPhysicalInstruments(&count);
    EXPECT_TRUE(recount == VI_SUCCESS || recount == MORVANE_ERROR_NO_ACCESS) << std::hex << recount;
    EXPECT_EQ(count, 0);
}
