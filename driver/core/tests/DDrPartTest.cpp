#include <gtest/gtest.h>

#include "DDrPart.h"
#include "DDrPartIO.h"
#include "DDrPartList.h"
#include "DDrStatus.h"

class DDrLogicDevId
{
};

namespace {

class CountingPart : public DDrPart
{
public:
    CountingPart(DDrPartList& list, const char* name) : DDrPart(list, name, 30, 60, 5, 20, 20) {}
    DDrStatus Power(HW_ListExec&, const PowerState&) override { return DDrStatus(); }
    DDrStatus Init(HW_ListExec&) override { return DDrStatus(); }
    DDrStatus Reset(HW_ListExec&) override { return DDrStatus(); }
    DDrStatus DeviceIO(DDrPartIO&) override { return DDrStatus(); }
    DDrStatus GetRegisters(std::list<HW_RegisterA*>&) override { return DDrStatus(); }
};

TEST(DDrPart, PartsJoinTheirListInCreationOrder)
{
    DDrPartList list;
    const CountingPart adc(list, "TRcADC12Bits_ADS5463");
    const CountingPart dac(list, "Dac");
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ(&adc, list.front());
    EXPECT_EQ(&dac, list.back());
    EXPECT_EQ("TRcADC12Bits_ADS5463", adc.GetName());
    EXPECT_EQ(60, adc.GetValue(1));
}

TEST(DDrPartIO, ArraysByIndex)
{
    const DDrLogicDevId device;
    int32_t first[2] = {};
    int32_t second[2] = {};
    const DDrPartIO one(device, 7, 2, first, 1, 0);
    EXPECT_EQ(1, one.GetNbrArrays());
    EXPECT_EQ(first, one.Get(DDrPartIO::First));
    EXPECT_EQ(nullptr, one.Get(DDrPartIO::Second));
    EXPECT_EQ(&device, &one.GetLogicDevice());
    const DDrPartIO two(device, 7, 2, first, second, 0, 3);
    EXPECT_EQ(2, two.GetNbrArrays());
    EXPECT_EQ(second, two.Get(DDrPartIO::Second));
    EXPECT_EQ(3, two.GetModifier());
}

} // namespace
