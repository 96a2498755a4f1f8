#include "SC_ResourceNames.h"
#include "Z_Property.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct NameCase
{
    const char* resource;
    const char* suffix;
    const char* subResource;
    int32_t channel;
    const char* instrument;
};

TEST(SC_ResourceNamesTest, ResourceNamesComeApartAtTheirBrackets)
{
    const NameCase cases[] = {
        {"123", "", "123", -1, "123"},
        {"123<ch12>", "<ch12>", "ch12", 12, "123"},
        {"123<veto>", "<veto>", "veto", -1, "123"},
        {"123<common>", "<common>", "common", -1, "123"},
        {"123<ext2>", "<ext2>", "ext2", -1, "123"},
        {"123<chx>", "<chx>", "chx", 0, "123"},
        {"1<a><ch3>", "<a><ch3>", "ch3", 3, "1"},
        {"", "", "", -1, ""},
        {"<ch4>", "<ch4>", "ch4", 4, ""},
        {"9<ch5", "<ch5", "ch5", 5, "9"},
        {"1<>", "<>", "", -1, "1"},
    };
    for (const NameCase& entry : cases) {
        const QString resource = QString::fromLatin1(entry.resource);
        EXPECT_EQ(SC_ResourceSuffix(resource), QLatin1String(entry.suffix)) << entry.resource;
        EXPECT_EQ(SC_SubResourceOf(resource), QLatin1String(entry.subResource)) << entry.resource;
        EXPECT_EQ(SC_ChannelNumberOf(resource), entry.channel) << entry.resource;
        EXPECT_EQ(SC_InstrumentNameOf(resource), QLatin1String(entry.instrument)) << entry.resource;
    }
    EXPECT_EQ(SC_InstrumentNamesOfResources({QStringLiteral("1<ch1>"), QStringLiteral("2"),
                                             QStringLiteral("1<ch2>"), QStringLiteral("12<ch1>")}),
              QStringList({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("12")}));
}

TEST(SC_ResourceNamesTest, PropertyStringFindsTheFirstAtAnyDepthAndLoneCopiesDropSiblings)
{
    std::unique_ptr<Z_Property> tree = Z_Property::FromText("[a=[b=[sn=\"7\"]]][c=[sn=\"8\"]]");
    EXPECT_EQ(SC_PropertyString(*tree, QStringLiteral("sn")), QStringLiteral("7"));
    EXPECT_EQ(SC_PropertyString(*tree, QStringLiteral("none")), QStringLiteral("not found"));
    const Z_Property lone = SC_LoneCopy(*tree);
    EXPECT_EQ(lone.Next(), nullptr);
    EXPECT_EQ(SC_PropertyString(lone, QStringLiteral("sn")), QStringLiteral("7"));
    EXPECT_EQ(SC_PropertyString(SC_LoneCopy(*tree->Next()), QStringLiteral("sn")), QStringLiteral("8"));
}

} // namespace
