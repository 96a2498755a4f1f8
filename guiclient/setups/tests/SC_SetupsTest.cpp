#include "FailingAllocations.h"
#include "SC_SetupManager.h"
#include "SC_Status.h"
#include "SC_Text.h"
#include "SC_TriggerSetup.h"
#include "SC_TriggerSourceSetup.h"
#include "Z_Exception.h"
#include "Z_Property.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>
#include <sstream>
#include <string>

namespace {

std::unique_ptr<Z_Property> Tree(const char* text)
{
    std::unique_ptr<Z_Property> tree = Z_Property::FromText(text);
    EXPECT_NE(tree, nullptr) << text;
    return tree;
}

std::string Printed(const Z_Property& property)
{
    std::ostringstream out;
    out << property;
    return out.str();
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// An instrument configuration in the server's nested form: four channels
// sharing one inline channel setup, a timebase, a trigger with one source.
const char* const fourChannels =
    "[instrumentSetup=[I=[channels=4][model=\"KX823\"][instrComment=\"c\"]"
    "[channelConfig=[channel=1][channelSetup=[C=[fs=5][chComment=\"x\"]]]]"
    "[channelConfig=[channel=2][chSetupName=\"C\"]]"
    "[channelConfig=[channel=3][chSetupName=\"C\"]]"
    "[channelConfig=[channel=4][chSetupName=\"C\"]]"
    "[timebaseConfig=[timebaseSetup=[T=[sr=1.0]]]]"
    "[triggerConfig=[triggerSetup=[R=[trSources=1]"
    "[trSourceConfig=[trSource=\"ch1\"][trSourceSetup=[S=[trSrcEnabled=\"On\"][level=2]]]]]]]]]";

class SetupsTest : public ::testing::Test
{
protected:
    void TearDown() override { SC_SetupManager::Destroy(); }

    static SC_InstrumentSetup* Instantiate(const char* text, SC_InstrumentSetup* current = nullptr)
    {
        std::unique_ptr<Z_Property> root = Tree(text);
        const Z_Property* node = root->MetaProperty("instrumentSetup", -1);
        const Z_Property* definition = node->Children();
        return SC_InstrumentSetup::instantiate(*root, *definition, SC_QText(definition->Name()), 0, current);
    }

    static SC_SetupManager& Manager() { return *SC_SetupManager::instance(); }
};

TEST_F(SetupsTest, InstantiateSharesOneChannelSetupAndStripsThePartsFromTheAggregate)
{
    SC_InstrumentSetup* setup = Instantiate(fourChannels);
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->ChannelCount(), 4);
    for (int32_t position = 1; position <= 4; ++position) {
        EXPECT_EQ(setup->ChannelSetup(position), setup->ChannelSetup(1));
    }
    EXPECT_EQ(setup->ChannelSetupName(1), QStringLiteral("C"));
    EXPECT_EQ(setup->TriggerSourceSetup(QStringLiteral("ch1"))->Name(), QStringLiteral("S"));
    EXPECT_EQ(setup->Model(), QStringLiteral("KX823"));
    EXPECT_EQ(setup->Comment(), QStringLiteral("c"));
    const std::string kept = Printed(setup->Configuration());
    EXPECT_EQ(kept.find("channelSetup"), std::string::npos) << kept;
    EXPECT_EQ(kept.find("chSetupName"), std::string::npos) << kept;
    EXPECT_EQ(kept.find("triggerSetup"), std::string::npos) << kept;
    for (const char* className : {"SC_InstrumentSetup", "SC_ChannelSetup", "SC_TimebaseSetup",
                                  "SC_TriggerSetup", "SC_TriggerSourceSetup"}) {
        EXPECT_EQ(Manager().Count(QLatin1String(className)), 1) << className;
    }
}

TEST_F(SetupsTest, WritingGivesTheDefinitionFirstThenReferencesAndReadsBackEqual)
{
    SC_InstrumentSetup* setup = Instantiate(fourChannels);
    Z_Property top("top");
    setup->WriteInto(top, top);
    const std::string text = Printed(*top.Children());
    EXPECT_EQ(Count(text, "[channelSetup="), 1U) << text;
    EXPECT_EQ(Count(text, "[chSetupName="), 3U) << text;
    EXPECT_LT(text.find("[channelSetup="), text.find("[chSetupName="));
    EXPECT_EQ(Count(text, "[trSourceSetup="), 1U) << text;

    // The written form is the server's form: reading it again against the
    // current setup gives the current setup back and keeps nothing new.
    SC_InstrumentSetup* again = Instantiate(text.c_str(), setup);
    EXPECT_EQ(again, setup);
    EXPECT_EQ(Manager().Count(QStringLiteral("SC_InstrumentSetup")), 1);
}

TEST_F(SetupsTest, TwoDifferentChannelSetupsAlternatingAreEachDefinedOnce)
{
    const char* text = "[instrumentSetup=[I=[channels=3]"
                       "[channelConfig=[channel=1][channelSetup=[C=[fs=5]]]]"
                       "[channelConfig=[channel=2][channelSetup=[D=[fs=6]]]]"
                       "[channelConfig=[channel=3][chSetupName=\"D\"]]"
                       "[timebaseConfig=[timebaseSetup=[T=[sr=1]]]]"
                       "[triggerConfig=[triggerSetup=[R=[trSources=1][trSourceConfig=[trSource=\"a\"]"
                       "[trSourceSetup=[S=[l=1]]]]]]]]]";
    SC_InstrumentSetup* setup = Instantiate(text);
    Z_Property top("top");
    setup->WriteInto(top, top);
    const std::string written = Printed(*top.Children());
    EXPECT_EQ(Count(written, "[channelSetup="), 2U) << written;
    EXPECT_EQ(Count(written, "[chSetupName="), 1U) << written;
}

TEST_F(SetupsTest, ASetupTheLookupTreeHoldsIsWrittenAsAReferenceOnly)
{
    SC_InstrumentSetup* setup = Instantiate(fourChannels);
    Z_Property lookup("top");
    setup->ChannelSetup(1)->WriteInto(lookup, lookup);
    Z_Property target("target");
    setup->ChannelSetup(1)->WriteInto(target, lookup);
    EXPECT_EQ(Printed(*target.Children()).find("chSetupName"), 0U + 1U);
}

TEST_F(SetupsTest, CopiesAndEquality)
{
    std::unique_ptr<Z_Property> config = Tree("[a=1][b=\"x\"][chComment=\"c\"]");
    std::unique_ptr<Z_Property> reordered = Tree("[chComment=\"c\"][b=\"x\"][a=1]");
    SC_ChannelSetup a(*config, QStringLiteral("A"));
    SC_ChannelSetup b(*reordered, QStringLiteral("B"));
    SC_TimebaseSetup timebase(*config, QStringLiteral("A"));
    EXPECT_TRUE(a.IsEqual(b));
    EXPECT_FALSE(a.IsEqual(timebase));

    a.SetOrigin(2);
    SC_ChannelSetup copy(*config, QStringLiteral("other"));
    copy.Copy(a);
    EXPECT_EQ(copy.Name(), QStringLiteral("A*"));
    EXPECT_EQ(copy.Origin(), 0);
    SC_ChannelSetup copyOfCopy(*config, QStringLiteral("other"));
    copyOfCopy.Copy(copy);
    EXPECT_EQ(copyOfCopy.Name(), QStringLiteral("A**"));
    a.SetOrigin(0);
    EXPECT_EQ(a.Origin(), 2);
}

TEST_F(SetupsTest, CommentsAndOriginsReachTheParts)
{
    SC_InstrumentSetup* setup = Instantiate(fourChannels);
    setup->SetOrigin(2);
    EXPECT_EQ(setup->ChannelSetup(1)->Origin(), 2);
    EXPECT_EQ(setup->TimebaseSetup()->Origin(), 2);
    EXPECT_EQ(setup->TriggerSourceSetup(QStringLiteral("ch1"))->Origin(), 2);

    // The timebase has no comment key: the origin changes, no text is kept.
    setup->TimebaseSetup()->SetComment(QStringLiteral("new"));
    EXPECT_EQ(setup->TimebaseSetup()->Origin(), 1);
    EXPECT_TRUE(setup->TimebaseSetup()->Comment().isNull());
    setup->SetComment(QStringLiteral("mine"));
    EXPECT_EQ(setup->Comment(), QStringLiteral("mine"));
    EXPECT_EQ(setup->ChannelSetup(1)->Origin(), 1);
}

TEST_F(SetupsTest, DescriptionsAndSources)
{
    std::unique_ptr<Z_Property> config = Tree("[v=0.0005][n=3]");
    SC_ChannelSetup channel(*config, QStringLiteral("A"));
    EXPECT_EQ(channel.Description(), QStringLiteral("<b>v =</b> 0.0005<br><b>n =</b> 3<br>"));

    SC_InstrumentSetup* setup = Instantiate(fourChannels);
    EXPECT_TRUE(setup->Description().endsWith(QStringLiteral(
        "<br><b>Channel 4 setup</b> = C<br><b>Timebase setup</b> = T<br><b>Trigger setup</b> = R")));
    SC_TriggerSourceSetup* source = setup->TriggerSourceSetup(QStringLiteral("ch1"));
    EXPECT_TRUE(source->IsEnabled());
    source->Disable();
    EXPECT_FALSE(source->IsEnabled());
    EXPECT_FALSE(SC_TriggerSourceSetup().IsEnabled());
    // A setup put under a source name the trigger holds replaces it; under
    // a new name it is added.
    SC_TriggerSetup* trigger = setup->TriggerSetup();
    ASSERT_NE(trigger, nullptr);
    SC_TriggerSourceSetup other(*Tree("[level=1]"), QStringLiteral("S2"));
    trigger->SetTriggerSourceSetup(&other, QStringLiteral("ch1"));
    EXPECT_EQ(trigger->TriggerSourceNames(), QStringList({QStringLiteral("S2")}));
    EXPECT_EQ(trigger->TriggerSourceSetup(QStringLiteral("ch1")), &other);
    trigger->SetTriggerSourceSetup(source, QStringLiteral("ext1"));
    EXPECT_EQ(trigger->TriggerSourceNames(), QStringList({QStringLiteral("S2"), QStringLiteral("S")}));
    trigger->SetTriggerSourceSetup(source, QStringLiteral("ch1"));
    EXPECT_EQ(trigger->TriggerSourceNames(), QStringList({QStringLiteral("S"), QStringLiteral("S")}));
    EXPECT_FALSE(setup->InsertChannelSetup(0, setup->ChannelSetup(1)));
    EXPECT_FALSE(setup->InsertChannelSetup(5, setup->ChannelSetup(1)));
    EXPECT_TRUE(setup->InsertChannelSetup(4, setup->ChannelSetup(1)));
}

TEST_F(SetupsTest, AddFoldsRenamesAndKeepsByOrigin)
{
    std::unique_ptr<Z_Property> first = Tree("[v=1]");
    std::unique_ptr<Z_Property> second = Tree("[v=2]");
    SC_SetupA* a = Manager().Add(new SC_ChannelSetup(*first, QStringLiteral("A")));

    // Same name, same content: the held one, taking a non-zero origin.
    auto same = std::make_unique<SC_ChannelSetup>(*first, QStringLiteral("A"));
    same->SetOrigin(2);
    EXPECT_EQ(Manager().Add(same.get()), a);
    EXPECT_EQ(a->Origin(), 2);

    // Same name, other content: "#" until free; from a file the held one moves.
    SC_SetupA* aHash = Manager().Add(new SC_ChannelSetup(*second, QStringLiteral("A")));
    EXPECT_EQ(aHash->Name(), QStringLiteral("A#"));
    std::unique_ptr<Z_Property> third = Tree("[v=3]");
    auto fromFile = new SC_ChannelSetup(*third, QStringLiteral("A"));
    fromFile->SetOrigin(2);
    EXPECT_EQ(Manager().Add(fromFile), fromFile);
    EXPECT_EQ(fromFile->Name(), QStringLiteral("A"));
    EXPECT_EQ(a->Name(), QStringLiteral("A##"));

    // Other name, equal content: folded only when taken from an instrument.
    auto b = std::make_unique<SC_ChannelSetup>(*second, QStringLiteral("B"));
    EXPECT_EQ(Manager().Add(b.get()), aHash);
    b->SetOrigin(1);
    EXPECT_EQ(Manager().Add(b.get()), b.get());
    b.release();
    EXPECT_EQ(Manager().Names(QStringLiteral("SC_ChannelSetup"), true),
              QStringList({QStringLiteral("2@@A##"), QStringLiteral("0@@A#"), QStringLiteral("2@@A"),
                           QStringLiteral("1@@B")}));

    // Unknown classes answer empty.
    SC_SetupA stray(QStringLiteral("Other"));
    EXPECT_EQ(Manager().Add(&stray), nullptr);
    EXPECT_TRUE(Manager().Names(QStringLiteral("Other"), true).isEmpty());
    EXPECT_EQ(Manager().Find(QStringLiteral("Other"), QStringLiteral("A")), nullptr);
}

// A setup from a file that cannot be kept for want of memory leaves the held
// setup of its name as it was: that one makes room under a new name only
// for a setup that is then held.
TEST_F(SetupsTest, AFileSetupThatCannotBeKeptLeavesTheHeldOneItsName)
{
    std::unique_ptr<Z_Property> held = Tree("[v=1]");
    std::unique_ptr<Z_Property> read = Tree("[A=[v=2]]");
    SC_SetupA* a = Manager().Add(new SC_ChannelSetup(*held, QStringLiteral("A")));
    const long failures = failing_allocations::EachAllocationFailing(
        [&read] { SC_ChannelSetup::Create(*read, QStringLiteral("A"), 2); },
        [&](long number) {
            EXPECT_EQ(Manager().Names(QStringLiteral("SC_ChannelSetup")), QStringList{QStringLiteral("A")})
                << number;
            EXPECT_EQ(Manager().Find(QStringLiteral("SC_ChannelSetup"), QStringLiteral("A")), a) << number;
        });
    EXPECT_GT(failures, 0);
    EXPECT_EQ(a->Name(), QStringLiteral("A#"));
}

// A channel setup that counts the comparisons made with it.
class CountedSetup : public SC_ChannelSetup
{
public:
    using SC_ChannelSetup::SC_ChannelSetup;

    bool IsEqual(const SC_SetupA& other) const override
    {
        ++comparisons;
        return SC_ChannelSetup::IsEqual(other);
    }

    static inline int comparisons = 0;
};

TEST_F(SetupsTest, SetupsFromAFileAreNotComparedWithTheHeldOnesOfOtherNames)
{
    // Else a file of many setups takes a time that grows with their square.
    SC_SetupPtrList<CountedSetup> list;
    std::unique_ptr<Z_Property> content = Tree("[v=1]");
    CountedSetup::comparisons = 0;
    for (int index = 0; index < 200; ++index) {
        auto* setup = new CountedSetup(*content, QString::number(index));
        setup->SetOrigin(2);
        EXPECT_EQ(list.Add(setup), setup);
    }
    EXPECT_EQ(CountedSetup::comparisons, 0);
    EXPECT_EQ(list.Count(), 200);

    // One taken from an instrument still folds into an equal one.
    CountedSetup taken(*content, QStringLiteral("taken"));
    EXPECT_EQ(list.Add(&taken), list.FindByName(QStringLiteral("0")));
    EXPECT_EQ(CountedSetup::comparisons, 1);
}

TEST_F(SetupsTest, RemovalRefusesPartsInUseAndRenameMarksTheUserChange)
{
    SC_InstrumentSetup* setup = Instantiate(fourChannels);
    EXPECT_EQ(Manager().OwnerOf(QStringLiteral("SC_ChannelSetup"), QStringLiteral("C")), QStringLiteral("I"));
    EXPECT_TRUE(Manager().OwnerOf(QStringLiteral("SC_InstrumentSetup"), QStringLiteral("I")).isNull());
    EXPECT_FALSE(Manager().Remove(QStringLiteral("SC_ChannelSetup"), QStringLiteral("C")));
    EXPECT_FALSE(Manager().Remove(QStringLiteral("SC_TriggerSetup"), QStringLiteral("R")));
    // Only the parts of their own names are in use.
    EXPECT_EQ(Manager().OwnerOf(QStringLiteral("SC_TriggerSetup"), QStringLiteral("R")), QStringLiteral("I"));
    EXPECT_TRUE(Manager().OwnerOf(QStringLiteral("SC_TriggerSetup"), QStringLiteral("X")).isNull());

    Manager().Rename(QStringLiteral("SC_InstrumentSetup"), QStringLiteral("I"), QStringLiteral("J"));
    EXPECT_EQ(setup->Name(), QStringLiteral("J"));
    EXPECT_EQ(setup->ChannelSetup(2)->Origin(), 1);

    EXPECT_TRUE(Manager().Remove(QStringLiteral("SC_InstrumentSetup"), QStringLiteral("J")));
    EXPECT_TRUE(Manager().Remove(QStringLiteral("SC_ChannelSetup"), QStringLiteral("C")));
    // The trigger still uses its source, though no instrument setup is left.
    EXPECT_FALSE(Manager().Remove(QStringLiteral("SC_TriggerSourceSetup"), QStringLiteral("S")));
    EXPECT_TRUE(Manager().Remove(QStringLiteral("SC_TriggerSetup"), QStringLiteral("R")));
    EXPECT_TRUE(Manager().Remove(QStringLiteral("SC_TriggerSourceSetup"), QStringLiteral("S")));

    SC_SetupManager::Destroy();
    EXPECT_EQ(Manager().Count(QStringLiteral("SC_TimebaseSetup")), 0);
}

// A renamed setup is written under its new name into the configurations
// sent to the server and saved in files; a name that the bracket text
// cannot carry would come back as another tree, or as none, and one that
// its references read as another name ('Fast' read as Fast, a character
// outside Latin-1 read as "?") would leave them without their setup.
TEST_F(SetupsTest, ARenamedSetupReadsBackFromItsWrittenConfiguration)
{
    struct Case
    {
        const char* name;
        bool taken;
    };
    const Case cases[] = {
        {"Gain 2 V", true}, {"v1.2", true},      {"50%1", true},      {"a\\b", true},
        {"Gain=2", false},  {"[50 Ohm]", false}, {"Ch1 ]", false},    {" Fast", false},
        {"Fast ", false},   {"'Fast'", false},   {"\"Fast\"", false}, {"\"a\" \"b\"", false},
        {"'", true},        {"\"Fast", true},    {"Fast\"", true},    {"Fast \u20ac", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SC_SetupManager::Destroy();
        SC_InstrumentSetup* setup = Instantiate(fourChannels);
        const QString name = QString::fromUtf8(c.name);
        Manager().Rename(QStringLiteral("SC_InstrumentSetup"), QStringLiteral("I"), name);
        Manager().Rename(QStringLiteral("SC_ChannelSetup"), QStringLiteral("C"), name);
        EXPECT_EQ(setup->Name() == name, c.taken);
        EXPECT_EQ(setup->ChannelSetupName(1) == name, c.taken);
        const QString instrumentName = setup->Name();
        const QString channelName = setup->ChannelSetupName(1);
        Z_Property top("top");
        setup->WriteInto(top, top);
        const std::string text = Printed(*top.Children());

        // Read in a fresh manager, as after a restart: nothing is held
        // that the text does not give.
        SC_SetupManager::Destroy();
        try {
            const SC_InstrumentSetup* again = Instantiate(text.c_str());
            if (again == nullptr) {
                ADD_FAILURE() << "no setup read from\n" << text;
                continue;
            }
            EXPECT_EQ(again->Name(), instrumentName) << text;
            EXPECT_EQ(again->ChannelCount(), 4) << text;
            for (int32_t position = 1; position <= 4; ++position) {
                EXPECT_EQ(again->ChannelSetupName(position), channelName) << text;
            }
        } catch (const Z_Exception& exception) {
            ADD_FAILURE() << exception.ErrorMessage().Data() << "\n" << text;
        }
    }
}

// Each part class is looked up among the parts of its own kind only.
TEST_F(SetupsTest, AnInstrumentSetupReferencesItsPartsByClassAndName)
{
    const SC_InstrumentSetup* setup = Instantiate(fourChannels);
    ASSERT_NE(setup, nullptr);
    struct Case
    {
        const char* className;
        const char* name;
        bool referenced;
    };
    const Case cases[] = {
        {"SC_ChannelSetup", "C", true},       {"SC_ChannelSetup", "T", false},
        {"SC_TimebaseSetup", "T", true},      {"SC_TimebaseSetup", "R", false},
        {"SC_TriggerSetup", "R", true},       {"SC_TriggerSetup", "T", false},
        {"SC_TriggerSourceSetup", "S", true}, {"SC_TriggerSourceSetup", "R", false},
        {"SC_InstrumentSetup", "I", false},   {"SC_Other", "C", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(setup->References(QLatin1String(c.className), QLatin1String(c.name)), c.referenced)
            << c.className << " " << c.name;
    }
}

TEST_F(SetupsTest, EqualConfigurationsUnderOtherNamesShareOneInstrumentSetup)
{
    SC_InstrumentSetup* first = Instantiate(fourChannels);
    std::string renamed = fourChannels;
    renamed.replace(renamed.find("[I="), 3, "[K=");
    EXPECT_EQ(Instantiate(renamed.c_str()), first);
}

// A setup whose name another server's setup, or a file's, holds with other
// settings takes a new name when an instrument's configuration is read.
// The channels that share it name it too, and the server goes on naming it
// so at every later reading (every save, part setup and end of a
// calibration): those must come back as the one setup already held, not
// as one more copy each.
TEST_F(SetupsTest, ASetupReadUnderANameTakenByOtherSettingsStaysOneSetup)
{
    std::string other = fourChannels;
    other.replace(other.find("[fs=5]"), 6, "[fs=6]");
    other.replace(other.find("[I="), 3, "[K=");
    for (const bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "name taken by a file" : "name taken by another instrument");
        SC_SetupManager::Destroy();
        SC_InstrumentSetup* setup = Instantiate(fourChannels);
        if (fromFile) {
            std::unique_ptr<Z_Property> file = Tree("[channelSetup=[C=[fs=7]]]");
            QStringList messages;
            Manager().loadSetupsFromProperty(*file, messages, 2);
        } else {
            setup = Instantiate(other.c_str());
        }
        ASSERT_NE(setup, nullptr);
        const QString own = setup->ChannelSetupName(1);
        EXPECT_EQ(own.toStdString(), "C#");
        for (int read = 0; read < 3; ++read) {
            QStringList names = Manager().Names(QStringLiteral("SC_ChannelSetup"));
            names.sort();
            EXPECT_EQ(names.join(QLatin1Char(' ')).toStdString(), "C C#");
            for (int32_t position = 1; position <= 4; ++position) {
                EXPECT_EQ(setup->ChannelSetupName(position).toStdString(), own.toStdString()) << position;
            }
            EXPECT_EQ(Instantiate(fromFile ? fourChannels : other.c_str(), setup), setup);
        }
        EXPECT_EQ(Manager().Count(QStringLiteral("SC_InstrumentSetup")), fromFile ? 1 : 2);
    }
}

TEST_F(SetupsTest, ReferencesResolveInTheRootThenInTheManager)
{
    const char* withSection =
        "[triggerSetup=[X=[trSources=1][trSourceConfig=[trSource=\"a\"]"
        "[trSourceSetup=[S=[l=1]]]]]]"
        "[instrumentSetup=[I=[channels=1][channelConfig=[channel=1][channelSetup=[C=[f=1]]]]"
        "[timebaseConfig=[timebaseSetup=[T=[s=1]]]][triggerConfig=[trSetupName=\"X\"]]]]";
    EXPECT_EQ(Instantiate(withSection)->TriggerSetup()->Name(), QStringLiteral("X"));
    const char* heldOnly =
        "[instrumentSetup=[J=[channels=1][channelConfig=[channel=1][chSetupName=\"C\"]]"
        "[timebaseConfig=[tbSetupName=\"T\"]][triggerConfig=[trSetupName=\"X\"]][other=1]]]";
    SC_InstrumentSetup* second = Instantiate(heldOnly);
    EXPECT_EQ(second->ChannelSetupName(1), QStringLiteral("C"));
    EXPECT_EQ(second->TriggerSetup()->Name(), QStringLiteral("X"));
}

struct InstantiateError
{
    const char* name;
    const char* text;
    uint32_t code;
};

// GoogleTest would otherwise print the case as its bytes, padding included.
void PrintTo(const InstantiateError& error, std::ostream* out)
{
    *out << error.name;
}

class InstantiateErrorTest : public SetupsTest, public ::testing::WithParamInterface<InstantiateError>
{
};

TEST_P(InstantiateErrorTest, ThrowsTheCodeOfTheInconsistency)
{
    try {
        Instantiate(GetParam().text);
        ADD_FAILURE() << "no exception";
    } catch (const Z_Exception& error) {
        EXPECT_EQ(error.ErrorCode(), GetParam().code) << error.ErrorMessage().Data();
    }
}

#define MV_TB "[timebaseConfig=[timebaseSetup=[T=[s=1]]]]"
#define MV_TR                                                                                                \
    "[triggerConfig=[triggerSetup=[R=[trSources=1][trSourceConfig=[trSource=\"a\"][trSourceSetup=[S=[l=1]]]" \
    "]]]]"
#define MV_CH(n) "[channelConfig=[channel=" #n "][channelSetup=[C=[f=1]]]]"

INSTANTIATE_TEST_SUITE_P(
    Cases, InstantiateErrorTest,
    ::testing::Values(
        InstantiateError{"NoChannels", "[instrumentSetup=[I=[x=1]" MV_TB MV_TR "]]",
                         SC_Status::MissingProperty},
        InstantiateError{"ZeroChannels", "[instrumentSetup=[I=[channels=0]" MV_TB MV_TR "]]",
                         SC_Status::MissingProperty},
        InstantiateError{"TooMany", "[instrumentSetup=[I=[channels=1]" MV_CH(1) MV_CH(2) MV_TB MV_TR "]]",
                         SC_Status::TooManyChannelConfigs},
        InstantiateError{"TooFew", "[instrumentSetup=[I=[channels=2]" MV_CH(1) MV_TB MV_TR "]]",
                         SC_Status::ChannelConfigCountMismatch},
        InstantiateError{"EmptyChannelNode",
                         "[instrumentSetup=[I=[channels=1][channelConfig=]" MV_TB MV_TR "]]",
                         SC_Status::ChannelConfigNotFound},
        InstantiateError{"ChannelTwice",
                         "[instrumentSetup=[I=[channels=2]" MV_CH(1) MV_CH(1) MV_TB MV_TR "]]",
                         SC_Status::ChannelConfigNotFound},
        InstantiateError{"ChannelOutside", "[instrumentSetup=[I=[channels=1]" MV_CH(2) MV_TB MV_TR "]]",
                         SC_Status::ChannelConfigNotFound},
        InstantiateError{
            "NoChannelNumber",
            "[instrumentSetup=[I=[channels=1][channelConfig=[channelSetup=[C=[f=1]]]]" MV_TB MV_TR "]]",
            SC_Status::MissingProperty},
        InstantiateError{"NoTimebase", "[instrumentSetup=[I=[channels=1]" MV_CH(1) MV_TR "]]",
                         SC_Status::TimebaseConfigNotFound},
        InstantiateError{"NoTrigger", "[instrumentSetup=[I=[channels=1]" MV_CH(1) MV_TB "]]",
                         SC_Status::TriggerConfigNotFound},
        InstantiateError{
            "UnknownChannelSetup",
            "[instrumentSetup=[I=[channels=1][channelConfig=[channel=1][chSetupName=\"Z\"]]" MV_TB MV_TR "]]",
            SC_Status::ChannelSetupNotFound},
        InstantiateError{"UnknownTimebase",
                         "[instrumentSetup=[I=[channels=1]" MV_CH(1) "[timebaseConfig=[x=1]]" MV_TR "]]",
                         SC_Status::TimebaseSetupNotFound},
        InstantiateError{"UnknownTrigger",
                         "[instrumentSetup=[I=[channels=1]" MV_CH(1) MV_TB "[triggerConfig=[x=1]]]]",
                         SC_Status::TriggerSetupNotFound},
        InstantiateError{"NoSources",
                         "[instrumentSetup=[I=[channels=1]" MV_CH(1) MV_TB
                         "[triggerConfig=[triggerSetup=[R=[x=1]]]]]]",
                         SC_Status::MissingProperty},
        InstantiateError{"ZeroSources",
                         "[instrumentSetup=[I=[channels=1]" MV_CH(1) MV_TB
                         "[triggerConfig=[triggerSetup=[R=[trSources=0]]]]]]",
                         SC_Status::NoSourceConfig},
        InstantiateError{
            "TooManySources",
            "[instrumentSetup=[I=[channels=1]" MV_CH(1) MV_TB
            "[triggerConfig=[triggerSetup=[R=[trSources=1][trSourceConfig=[trSource=\"a\"]"
            "[trSourceSetup=[S=[l=1]]]][trSourceConfig=[trSource=\"b\"][trSrcSetupName=\"S\"]]]]]]]",
            SC_Status::TooManySourceConfigs},
        InstantiateError{"FewerSources",
                         "[instrumentSetup=[I=[channels=1]" MV_CH(1) MV_TB
                         "[triggerConfig=[triggerSetup=[R=[trSources=2][trSourceConfig=[trSource=\"a\"]"
                         "[trSourceSetup=[S=[l=1]]]]]]]]]",
                         SC_Status::SourceConfigCountMismatch},
        InstantiateError{"UnknownSource",
                         "[instrumentSetup=[I=[channels=1]" MV_CH(1) MV_TB
                         "[triggerConfig=[triggerSetup=[R=[trSources=1][trSourceConfig=[trSource=\"a\"]"
                         "[trSrcSetupName=\"Q\"]]]]]]]",
                         SC_Status::SourceConfigNotFound}),
    [](const ::testing::TestParamInfo<InstantiateError>& info) { return std::string(info.param.name); });

TEST_F(SetupsTest, ADefinitionThatIsNoMetaNodeGivesNoInstrumentSetup)
{
    std::unique_ptr<Z_Property> root = Tree("[instrumentSetup=[I=3]]");
    const Z_Property* definition = root->MetaProperty("instrumentSetup", -1)->Children();
    EXPECT_EQ(SC_InstrumentSetup::instantiate(*root, *definition, QStringLiteral("I"), 0, nullptr), nullptr);
}

} // namespace
