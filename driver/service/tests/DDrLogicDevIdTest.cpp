#include <gtest/gtest.h>

#include "DDrLogicDevId.h"
#include "MvStatusCodes.h"

#include <string>

namespace {

using Id = DDrLogicDevId;

struct NameCase
{
    const char* name;
    bool valid;
    int32_t protocol;
    int32_t block;
    int32_t device;
    int32_t content;
    int32_t index;
};

// Invalid rows give the members the parse had set when it stopped.
const NameCase NameCases[] = {
    {"block1dev2", true, Id::PROTOCOL_FPGA, 1, 2, -1, -1},
    {"BLOCK1DEV2", true, Id::PROTOCOL_FPGA, 1, 2, -1, -1},
    {"Block1DevAll", true, Id::PROTOCOL_FPGA, 1, 0, -1, -1},
    {"Block1DevAllLookUp0", true, Id::PROTOCOL_FPGA, 1, 0, -1, -1},
    {"Block1Dev0", false, Id::PROTOCOL_FPGA, 1, 0, -1, -1},
    {"Block1Dev10", false, Id::PROTOCOL_FPGA, 1, 0, -1, -1},
    {"Block1DevX", false, Id::PROTOCOL_FPGA, 1, 0, -1, -1},
    {"Block1Dev2Config3", true, Id::PROTOCOL_FLASH, 1, 2, -1, 3},
    {"Block%1dDev9", false, Id::PROTOCOL_FPGA, 0, 0, -1, -1},
    {"Flash1Config3", true, Id::PROTOCOL_FLASH, 1, 0, -1, 3},
    {"Flash1ConfigAll", true, Id::PROTOCOL_FLASH, 1, 0, -1, 1},
    {"Block3Dev2ConfigAll", true, Id::PROTOCOL_FLASH, 3, 2, -1, 3},
    {"EEPROM2Dev1LookUp3", true, Id::PROTOCOL_EEPROM, 2, 1, Id::CONTENT_LOOKUP, 3},
    {"EEPROM2Dev1LookUp4", false, Id::PROTOCOL_EEPROM, 2, 1, Id::CONTENT_LOOKUP, 4},
    {"EEPROM2Dev1LookUp-1", false, Id::PROTOCOL_EEPROM, 2, 1, Id::CONTENT_LOOKUP, -1},
    // No number after the keyword: scratch B still holds the device number.
    {"EEPROM2Dev3LookUp", true, Id::PROTOCOL_EEPROM, 2, 3, Id::CONTENT_LOOKUP, 3},
    {"EEPROM2Dev1LookUpPolynom7", true, Id::PROTOCOL_EEPROM, 2, 1, Id::CONTENT_LOOKUPPOLYNOM, 7},
    {"EEPROM2Dev1LookUpPolynom8", false, Id::PROTOCOL_EEPROM, 2, 1, Id::CONTENT_LOOKUPPOLYNOM, 8},
    {"EEPROM2Dev1ADCDelays1", true, Id::PROTOCOL_EEPROM, 2, 1, Id::CONTENT_ADCDELAYS, 1},
    {"EEPROM2Dev1ADCDelays2", true, Id::PROTOCOL_EEPROM, 2, 1, Id::CONTENT_ADCDELAYS, 2},
    {"EEPROM2Dev1ADCDelays4", true, Id::PROTOCOL_EEPROM, 2, 1, Id::CONTENT_ADCDELAYS, 4},
    {"EEPROM2Dev1ADCDelays3", false, Id::PROTOCOL_EEPROM, 2, 1, Id::CONTENT_ADCDELAYS, 3},
    {"EEPROM2Dev1FIRFilterC2", true, Id::PROTOCOL_EEPROM, 2, 1, Id::CONTENT_FIRFILTER, 3},
    {"EEPROM2Dev1FIRFilterC4", true, Id::PROTOCOL_EEPROM, 2, 1, Id::CONTENT_FIRFILTER, 5},
    {"EEPROM2Dev1FIRFilterC", true, Id::PROTOCOL_EEPROM, 2, 1, Id::CONTENT_FIRFILTER, 5},
    {"EEPROM2Dev1FIRFilter4", true, Id::PROTOCOL_EEPROM, 2, 1, Id::CONTENT_FIRFILTER, 4},
    {"EEPROM2Dev1FIRFilter2", true, Id::PROTOCOL_EEPROM, 2, 1, Id::CONTENT_FIRFILTER, 2},
    {"EEPROM2Dev1FIRFilter24", false, Id::PROTOCOL_EEPROM, 2, 1, Id::CONTENT_FIRFILTER, -1},
    {"EEPROM2Dev1FIRFilter", false, Id::PROTOCOL_EEPROM, 2, 1, Id::CONTENT_FIRFILTER, -1},
    {"EEPROM2Dev1BoardID", true, Id::PROTOCOL_EEPROM, 2, 1, Id::CONTENT_BOARDID, 0},
    {"EEPROM2Dev1ADCGainOffset", true, Id::PROTOCOL_EEPROM, 2, 1, Id::CONTENT_ADCGAINOFFSET, -1},
    {"EEPROM2Dev1Config1LookUp0", true, Id::PROTOCOL_FLASH, 2, 1, -1, 1},
    {"Block1Dev2Garbage", true, Id::PROTOCOL_FPGA, 1, 2, -1, -1},
    {"Block1", false, Id::PROTOCOL_FPGA, 1, 0, -1, -1},
    {"CPLD1", false, Id::PROTOCOL_CPLD1, 0, 0, -1, -1},
    {"CPLD1Dev3", true, Id::PROTOCOL_CPLD1, 0, 3, -1, -1},
    {"CPLD2Dev1", true, Id::PROTOCOL_CPLD2, 0, 1, -1, -1},
    {"MezzIO1ADC1ADC2", true, Id::PROTOCOL_MEZZIO, 1, 0, Id::CONTENT_MEZZIO_DUAL, -1},
    {"MezzIO1", true, Id::PROTOCOL_MEZZIO, 1, 0, Id::CONTENT_MEZZIO_SINGLE, -1},
    {"TDC12", true, Id::PROTOCOL_TDC, 12, 0, -1, -1},
    {"TOR3", true, Id::PROTOCOL_TOR, 3, 0, -1, -1},
    // A number too large for 32 bits clamps.
    {"TDC99999999999", true, Id::PROTOCOL_TDC, 2147483647, 0, -1, -1},
    {"TOR-99999999999", true, Id::PROTOCOL_TOR, -2147483647 - 1, 0, -1, -1},
    {"TOR", true, Id::PROTOCOL_TOR, 0, 0, -1, -1},
    {"FIRQW1066", true, Id::PROTOCOL_FIRFILTER, 0, 0, -1, -1},
    {"ADCDELAYS", true, Id::PROTOCOL_ADCDELAYS, 0, 0, -1, -1},
    {"ADCQW1066", true, Id::PROTOCOL_ADCDELAYS, 0, 0, -1, -1},
    {"Garbage", false, Id::PROTOCOL_NONE, 0, 0, -1, -1},
    {"", false, Id::PROTOCOL_NONE, 0, 0, -1, -1},
};

class DDrLogicDevIdNames : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(DDrLogicDevIdNames, ParseGivesTheMembersOfTheName)
{
    const NameCase& row = GetParam();
    Id id;
    const DDrStatus status = id.ExtractDeviceType(row.name);
    EXPECT_EQ(status.GetCode(), row.valid ? VI_SUCCESS : MORVANE_ERROR_PARAM_STRING_INVALID);
    EXPECT_EQ(id.m_valid, row.valid);
    EXPECT_EQ(id.m_protocol, row.protocol);
    EXPECT_EQ(id.m_block, row.block);
    EXPECT_EQ(id.m_device, row.device);
    EXPECT_EQ(id.m_content, row.content);
    EXPECT_EQ(id.m_index, row.index);
}

INSTANTIATE_TEST_SUITE_P(Names, DDrLogicDevIdNames, ::testing::ValuesIn(NameCases));

TEST(DDrLogicDevIdTest, BuiltIdentifiersAndEmptyOnesHaveTheirInitialValues)
{
    const Id empty;
    EXPECT_FALSE(empty.m_valid);
    EXPECT_EQ(empty.m_protocol, Id::PROTOCOL_NONE);
    EXPECT_EQ(empty.m_content, Id::CONTENT_NONE);
    EXPECT_EQ(empty.m_index, 0);
    const Id built(Id::PROTOCOL_FPGA, 2, 3, 7);
    EXPECT_TRUE(built.m_valid);
    EXPECT_EQ(built.m_block, 2);
    EXPECT_EQ(built.m_device, 3);
    EXPECT_EQ(built.m_content, Id::CONTENT_NONE);
    EXPECT_EQ(built.m_index, 7);
}

TEST(DDrLogicDevIdTest, OnlyTheFirst255CharactersOfANameAreRead)
{
    // The number after "TDC" may follow blanks; the cut falls between its
    // two digits.
    const std::string name = "TDC" + std::string(251, ' ') + "12";
    Id id;
    EXPECT_EQ(id.ExtractDeviceType(name.c_str()).GetCode(), VI_SUCCESS);
    EXPECT_EQ(id.m_block, 1);
    Id none;
    EXPECT_EQ(none.ExtractDeviceType(nullptr).GetCode(), MORVANE_ERROR_PARAM_STRING_INVALID);
    EXPECT_FALSE(none.m_valid);
}

} // namespace
