#include <gtest/gtest.h>

#include <map>

#include "DDrBoardId.h"
#include "DDrInstrId.h"

namespace {

TEST(DDrInstrId, DefaultIsInvalidWithIdentifierMinusOne)
{
    DDrInstrId id;
    EXPECT_EQ(id.GetId(), -1);
    EXPECT_EQ(id.GetSubId(), 0);
    EXPECT_FALSE(id.IsValid());
    id.SetSubId(3);
    EXPECT_FALSE(id.IsValid());
    id.SetId(5);
    EXPECT_TRUE(id.IsValid());
    EXPECT_TRUE(DDrInstrId(7, 0).IsValid());
}

TEST(DDrInstrId, OrdersByIdentifierThenSubIdentifierAsSignedValues)
{
    const DDrInstrId multiModule(static_cast<int32_t>(0xABCD0000u), 0);
    EXPECT_TRUE(multiModule < DDrInstrId(1, 0));
    EXPECT_FALSE(DDrInstrId(1, 0) < multiModule);
    EXPECT_TRUE(DDrInstrId(1, 0) < DDrInstrId(1, 1));
    EXPECT_TRUE(DDrInstrId(1, 5) < DDrInstrId(2, 0));
    EXPECT_FALSE(DDrInstrId(1, 1) < DDrInstrId(1, 1));

    std::map<DDrInstrId, int> registry;
    registry[DDrInstrId(1, 0)] = 10;
    registry[DDrInstrId(1, 1)] = 11;
    EXPECT_EQ(registry.size(), 2u);
    EXPECT_EQ(registry.begin()->second, 10);
}

TEST(DDrInstrId, EqualityIgnoresTheValidFlag)
{
    DDrInstrId unset;
    EXPECT_TRUE(unset == DDrInstrId(-1, 0));
    EXPECT_FALSE(DDrInstrId(1, 0) == DDrInstrId(1, 1));
}

TEST(DDrBoardId, IsSetOnlyWhenGivenAValue)
{
    const DDrBoardId unset;
    EXPECT_EQ(unset.GetValue(), 0u);
    EXPECT_FALSE(unset.IsSet());
    const DDrBoardId first(0);
    EXPECT_TRUE(first.IsSet());
    DDrBoardId copy;
    copy = DDrBoardId(3);
    EXPECT_EQ(copy.GetValue(), 3u);
    EXPECT_TRUE(copy.IsSet());
}

} // namespace
