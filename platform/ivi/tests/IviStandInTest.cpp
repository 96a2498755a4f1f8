#include "IviScopeDriver.h"
#include "IviSimulation.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const Store = R"(# three scopes and one that the store lists without channels
[Scope__0101]
manufacturer = Vornell Technologies
model = VS104
supportedModels = VS104, VS204
resource = TCPIP0::192.168.5.17::INSTR
simulate = 1
channels = CH1, CH2, CH3, CH4, EXT

[Tek__0202]
manufacturer = TEKTRONIX
model = DPO4104
supportedModels = DPO4104
serial = C010202
firmware = CF:91.1CT FV:v2.1
resource = TCPIP0::10.0.3.9::INSTR
simulate = 0
channels = CH1, CH2, CH3, CH4
commands = scpi
)";

class IviStandInTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IviSimulation::Reset();
        IviSimulation::SetStoreText(Store);
    }
    void TearDown() override { IviSimulation::Reset(); }

    ViSession Open(const char* name)
    {
        ViSession vi = 0;
        EXPECT_EQ(IviScope_InitWithOptions(const_cast<ViRsrc>(name), 1, 0, "", &vi), IVISIM_SUCCESS);
        return vi;
    }

    static std::string Text(ViSession vi, ViAttr id, ViConstString channel = nullptr)
    {
        ViChar buffer[256] = {};
        EXPECT_EQ(IviScope_GetAttributeViString(vi, channel, id, 256, buffer), IVISIM_SUCCESS);
        return buffer;
    }

    static std::string Query(ViSession vi, const std::string& query)
    {
        ViSession specific = 0;
        EXPECT_EQ(IviScope_GetSpecificDriverCHandle(vi, &specific), IVISIM_SUCCESS);
        EXPECT_EQ(Ivi_WriteInstrData(specific, query.c_str()), IVISIM_SUCCESS) << query;
        ViChar buffer[80];
        ViInt32 count = 0;
        EXPECT_EQ(Ivi_ReadInstrData(specific, 80, buffer, &count), IVISIM_SUCCESS) << query;
        return std::string(buffer, static_cast<size_t>(count));
    }

    static ViStatus Command(ViSession vi, const std::string& command)
    {
        ViSession specific = 0;
        EXPECT_EQ(IviScope_GetSpecificDriverCHandle(vi, &specific), IVISIM_SUCCESS);
        return Ivi_WriteInstrData(specific, command.c_str());
    }
};

TEST_F(IviStandInTest, TheRecordsKeepTheirLayout)
{
    static_assert(sizeof(void*) == 8, "the layout below is the 64-bit one");
    EXPECT_EQ(sizeof(ViSession), 4u);
    EXPECT_EQ(sizeof(ViStatus), 4u);
    EXPECT_EQ(sizeof(ViAttr), 4u);
    EXPECT_EQ(sizeof(ViInt32), 4u);
    EXPECT_EQ(sizeof(ViBoolean), 2u);
    EXPECT_EQ(sizeof(ViReal64), 8u);
    EXPECT_EQ(offsetof(IviRangeTableEntry, discreteOrMinValue), 0u);
    EXPECT_EQ(offsetof(IviRangeTableEntry, maxValue), 8u);
    EXPECT_EQ(offsetof(IviRangeTableEntry, coercedValue), 16u);
    EXPECT_EQ(offsetof(IviRangeTableEntry, cmdString), 24u);
    EXPECT_EQ(offsetof(IviRangeTableEntry, cmdValue), 32u);
    EXPECT_EQ(sizeof(IviRangeTableEntry), 40u);
    EXPECT_EQ(offsetof(IviRangeTable, type), 0u);
    EXPECT_EQ(offsetof(IviRangeTable, hasMin), 4u);
    EXPECT_EQ(offsetof(IviRangeTable, hasMax), 6u);
    EXPECT_EQ(offsetof(IviRangeTable, customInfo), 8u);
    EXPECT_EQ(offsetof(IviRangeTable, rangeValues), 16u);
    // The table ends with its pointer: no padding after it.
    EXPECT_EQ(sizeof(IviRangeTable), 24u);
}

TEST_F(IviStandInTest, ASessionReadsTheIdentityOfItsStoreEntry)
{
    const ViSession vi = Open("Scope__0101");
    ASSERT_NE(vi, 0u);
    EXPECT_EQ(Text(vi, IVISIM_ATTR_MANUFACTURER), "Vornell Technologies");
    EXPECT_EQ(Text(vi, IVISIM_ATTR_MODEL), "VS104");
    EXPECT_EQ(Text(vi, IVISIM_ATTR_SUPPORTED_MODELS), "VS104, VS204");
    EXPECT_EQ(Text(vi, IVISIM_ATTR_IO_RESOURCE_DESCRIPTOR), "TCPIP0::192.168.5.17::INSTR");
    EXPECT_EQ(Text(vi, IVISIM_ATTR_LOGICAL_NAME), "Scope__0101");
    ViInt32 count = 0;
    EXPECT_EQ(IviScope_GetAttributeViInt32(vi, nullptr, IVISIM_ATTR_CHANNEL_COUNT, &count), IVISIM_SUCCESS);
    EXPECT_EQ(count, 5);
    ViBoolean simulate = 0;
    EXPECT_EQ(IviScope_GetAttributeViBoolean(vi, nullptr, IVISIM_ATTR_SIMULATE, &simulate), IVISIM_SUCCESS);
    EXPECT_EQ(simulate, 1);
    ViChar name[256];
    EXPECT_EQ(IviScope_GetChannelName(vi, 5, 256, name), IVISIM_SUCCESS);
    EXPECT_STREQ(name, "EXT");
    EXPECT_EQ(IviScope_GetChannelName(vi, 6, 256, name), IVISIM_ERROR_UNKNOWN_CHANNEL);
    ViSession specific = 0;
    ASSERT_EQ(IviScope_GetSpecificDriverCHandle(vi, &specific), IVISIM_SUCCESS);
    ViConstString coerced = nullptr;
    EXPECT_EQ(Ivi_CoerceChannelName(specific, "ch2", &coerced), IVISIM_SUCCESS);
    EXPECT_STREQ(coerced, "CH2");
    EXPECT_EQ(Ivi_CoerceChannelName(specific, "CH9", &coerced), IVISIM_ERROR_UNKNOWN_CHANNEL);
    EXPECT_EQ(IviScope_close(vi), IVISIM_SUCCESS);
    EXPECT_EQ(IviScope_close(vi), IVISIM_ERROR_INVALID_SESSION);
    EXPECT_EQ(IviSimulation::OpenSessions(), 0);
}

} // namespace
