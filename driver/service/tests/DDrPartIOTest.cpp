#include <gtest/gtest.h>

#include "DDrLogicDevId.h"
#include "DDrPartIO.h"

#include <cstdint>

namespace {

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
