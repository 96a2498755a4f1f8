#include "SecurityDescriptor.h"

#include <gtest/gtest.h>

using wdm::SecurityDescriptor;

TEST(SecurityDescriptor, SystemAndAdministratorsOnlyAdmitsThoseGroups)
{
    SecurityDescriptor descriptor;
    ASSERT_TRUE(descriptor.Parse(u"D:P(A;;GA;;;SY)(A;;GA;;;BA)"));
    EXPECT_TRUE(descriptor.Admits({"SY"}));
    EXPECT_TRUE(descriptor.Admits({"BU", "BA"}));
    EXPECT_FALSE(descriptor.Admits({"BU", "WD"}));
    EXPECT_FALSE(descriptor.Admits({}));
}

TEST(SecurityDescriptor, WithoutDescriptorEveryCallerIsAdmitted)
{
    const SecurityDescriptor none;
    EXPECT_FALSE(none.IsSet());
    EXPECT_TRUE(none.Admits({"BU"}));
}

TEST(SecurityDescriptor, UnreadableTextsAreRefusedAndChangeNothing)
{
    SecurityDescriptor descriptor;
    ASSERT_TRUE(descriptor.Parse(u"D:P(A;;GA;;;SY)"));
    for (const char16_t* text : {u"", u"D:(A;;GA;;;WD)", u"D:P(D;;GA;;;WD)", u"D:P(A;;GA;;;WD",
                                 u"D:P(A;;;;;WD)", u"D:P(A;;GA;;;)", u"D:Px"}) {
        EXPECT_FALSE(descriptor.Parse(text));
    }
    EXPECT_FALSE(descriptor.Admits({"WD"}));
    EXPECT_TRUE(descriptor.Admits({"SY"}));
}
