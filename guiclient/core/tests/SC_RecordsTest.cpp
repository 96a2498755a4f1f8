#include "SC_Collector.h"
#include "SC_Identity.h"
#include "SC_InstrumentState.h"
#include "SC_SplitString.h"
#include "Z_Property.h"
#include "Z_String.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

std::unique_ptr<Z_Property> IdentityTree(const char* text)
{
    return Z_Property::FromText(text);
}

QStringList CollectorLines()
{
    QStringList lines;
    SC_Collector::instance()->TakeMessages(lines);
    return lines;
}

int32_t ChildCount(const Z_Property& node)
{
    int32_t count = 0;
    for (const Z_Property* child = node.Children(); child != nullptr; child = child->Next()) {
        ++count;
    }
    return count;
}

} // namespace

TEST(SC_SplitStringTest, SplitsAtEverySeparatorAndDropsEmptyPartsUnlessKept)
{
    struct Case
    {
        const char* text;
        const char* separator;
        bool keep;
        QStringList parts;
    };
    const Case cases[] = {
        {"", ",", false, {}},
        {"", ",", true, {}},
        {"a,,b,", ",", false, {"a", "b"}},
        {"a,,b,", ",", true, {"a", "", "b", ""}},
        {"12", ",", false, {"12"}},
        {"aXbxc", "X", false, {"a", "bxc"}},
        {"a::b", "::", false, {"a", "b"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SC_SplitString(QString::fromLatin1(c.text), QString::fromLatin1(c.separator), c.keep),
                  c.parts)
            << c.text << " keep " << c.keep;
    }
}

TEST(SC_CollectorTest, UnitsWarningReportsOnceUntilCleared)
{
    SC_Collector* collector = SC_Collector::instance();
    EXPECT_EQ(collector->objectName(), QStringLiteral("SC_Collector"));
    EXPECT_EQ(collector, SC_Collector::instance());
    CollectorLines();
    int cleared = 0;
    QObject::connect(collector, &MV_StatusCollector::sig_cleared, [&cleared] { ++cleared; });
    collector->UnitsWarning();
    collector->UnitsWarning();
    QStringList lines = CollectorLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().startsWith(QLatin1Char('E')));
    EXPECT_TRUE(
        lines.first().contains(QStringLiteral("Units cannot be determinated in the Counter Display")));
    collector->slot_clear();
    collector->UnitsWarning();
    EXPECT_EQ(CollectorLines().size(), 1);
    EXPECT_EQ(cleared, 0);
    SC_Collector::Destroy();
    EXPECT_FALSE(SC_Collector::Exists());
}

// A host that follows the collector (its log window, its status bar) learns
// of its end from its destroyed signal and asks for the collector anew
// there: it gets a new one, never the one whose destruction is under way,
// which it would go on using once that was freed.
TEST(SC_CollectorTest, TheCollectorAskedForWhileItIsDestroyedIsANewOne)
{
    SC_Collector* ending = SC_Collector::instance();
    bool existed = true;
    SC_Collector* asked = nullptr;
    QObject::connect(ending, &QObject::destroyed, [&existed, &asked] {
        existed = SC_Collector::Exists();
        asked = SC_Collector::instance();
    });
    SC_Collector::Destroy();
    EXPECT_FALSE(existed);
    ASSERT_NE(asked, nullptr);
    EXPECT_NE(asked, ending);
    ASSERT_TRUE(SC_Collector::Exists());
    EXPECT_EQ(SC_Collector::instance(), asked);
    asked->UnitsWarning();
    EXPECT_EQ(CollectorLines().size(), 1);
    SC_Collector::Destroy();
    EXPECT_FALSE(SC_Collector::Exists());
}

TEST(SC_IdentityTest, ReadsKeysAnywhereWithDefaults)
{
    const auto node = IdentityTree(
        "[identity=[sn=1234][model=\"KX823\"][deep=[channels=4]][totExtTr=-1][EEPROM=\"E12\"][CPLD=7]]");
    const SC_Identity identity(*node);
    EXPECT_EQ(identity.SerialNumber(), 1234);
    EXPECT_EQ(identity.Model(), QStringLiteral("KX823"));
    EXPECT_EQ(identity.Channels(), 4);
    EXPECT_EQ(identity.TotExtTr(), 0xFFFFFFFFu);
    EXPECT_EQ(identity.Eeprom(), QStringLiteral("E12"));
    EXPECT_EQ(identity.Cpld(), 7);
    EXPECT_EQ(identity.Options(), QString());
    EXPECT_EQ(identity.Bus(), 0);
    EXPECT_EQ(identity.GftVersion(), 0);
}

TEST(SC_IdentityTest, WriteToGivesSevenModuleKeysOrSixteenInstrumentKeysWithDefaults)
{
    const auto node = IdentityTree("[identity=[sn=77][model=\"M\"][veto=1]]");
    const SC_Identity identity(*node);
    struct Case
    {
        bool module;
        const char* name;
        int32_t keys;
    };
    for (const Case& c : {Case{true, "slave", 7}, Case{false, "identity", 16}}) {
        auto parent = IdentityTree("[config=[x=1]]");
        Z_Property& returned = identity.WriteTo(*parent, c.module);
        EXPECT_EQ(&returned, parent.get());
        const Z_Property* written = parent->MetaProperty(Z_String(c.name), 1);
        ASSERT_NE(written, nullptr) << c.name;
        EXPECT_EQ(ChildCount(*written), c.keys) << c.name;
        EXPECT_EQ(written->ValueAsInteger(-1, Z_String("sn")), 77);
        EXPECT_EQ(written->ValueAsInteger(-1, Z_String("bus")), 0);
        EXPECT_STREQ(written->ValueAsString(Z_String("?"), Z_String("options")).Data(), "");
        EXPECT_EQ(written->Property(Z_String("model"), 1) != nullptr, !c.module);
        const SC_Identity back(*written);
        EXPECT_EQ(back.SerialNumber(), 77);
        EXPECT_EQ(back.Veto(), c.module ? 0 : 1);
    }
}

TEST(SC_IdentityTest, HtmlDescriptionFragments)
{
    struct Case
    {
        const char* node;
        bool module;
        const char* text;
    };
    const Case cases[] = {
        {"[identity=[model=\"KX823\"][channels=4][sn=12][crateNumber=2][posInCrate=5][bus=3][logicalDevice=9]"
         "[moduleNumber=0][options=\"MEM\"][EEPROM=\"E1\"][CPLD=4]]",
         false,
         "Model: KX823, 4 channels.<br>S/N: 12, crate 2, slot 5<br>Bus 3, logical device 9<br>Module 0"
         "<br>Options: MEM<br>Firmware (EEPROM/CPLD): E1/4<br>"},
        {"[identity=[model=\"KX823\"][modules=1][channels=4]]", false,
         "Model: KX823, 4 channels.<br>S/N: 0, crate 0, slot 0<br>Bus 0, logical device 0<br>Module 0"
         "<br>Options: <br>Firmware (EEPROM/CPLD): /0<br>"},
        {"[identity=[model=\"KX823\"][modules=3][channels=12]]", false,
         "Model: KX823, 3 modules, 12 channels.<br>S/N: 0, crate 0, slot 0<br>Bus 0, logical device "
         "0<br>Module 0"
         "<br>Options: <br>Firmware (EEPROM/CPLD): /0<br>"},
        {"[slave=[model=\"KX823\"][sn=8][moduleNumber=2][posInCrate=3]]", true,
         "S/N: 8, slot 3<br>Bus 0, logical device 0<br>Module 2<br>Options: <br>Firmware (EEPROM/CPLD): "
         "/0<br>"},
        {"[identity=[model=\"GFT1208\"][gft_version=3][gft_revision=14]]", false,
         "Model: GFT1208, 0 channels.<br>S/N: 0, crate 0, slot 0<br>Bus 0, logical device 0<br>Module 0"
         "<br>Options: <br>Version 3, Revision 14<br>"},
        {"[identity=[model=\"gft1208\"][gft_version=3]]", false,
         "Model: gft1208, 0 channels.<br>S/N: 0, crate 0, slot 0<br>Bus 0, logical device 0<br>Module 0"
         "<br>Options: <br>Firmware (EEPROM/CPLD): /0<br>"},
    };
    for (const Case& c : cases) {
        const auto node = IdentityTree(c.node);
        EXPECT_EQ(SC_Identity(*node).HtmlDescription(c.module), QString::fromLatin1(c.text)) << c.node;
    }
}
