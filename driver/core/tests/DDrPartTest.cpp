#include <gtest/gtest.h>

#include "DDrPart.h"
#include "DDrPartList.h"
#include "DDrStatus.h"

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

} // namespace
