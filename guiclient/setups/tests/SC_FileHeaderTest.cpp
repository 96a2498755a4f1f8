#include "SC_FileHeader.h"
#include "SC_InstrumentSetup.h"
#include "SC_SetupManager.h"
#include "SC_Status.h"
#include "Z_Exception.h"
#include "Z_Property.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>

namespace {

class FileHeaderTest : public ::testing::Test
{
protected:
    void TearDown() override { SC_SetupManager::Destroy(); }

    static SC_SetupManager& Manager() { return *SC_SetupManager::instance(); }

    static int32_t Read(const char* text, QStringList& messages)
    {
        std::unique_ptr<Z_Property> tree = Z_Property::FromText(text);
        EXPECT_NE(tree, nullptr) << text;
        return SC_ReadFileHeader(*tree, messages);
    }
};

TEST_F(FileHeaderTest, TheHeaderCarriesTheVersionAsTextTheTypeAndTheOrigin)
{
    Z_Property top("TOP");
    SC_WriteFileHeader(top, QStringLiteral("config"));
    std::ostringstream out;
    out << *top.Children();
    // The printer's layout aside.
    std::string text = out.str();
    std::erase_if(text, [](char c) { return c == '\n' || c == ' '; });
    EXPECT_EQ(text,
              "[MvSetup=[version=\"2\"][type=\"config\"][origin=[module=\"SC_\"][moduleVersion=\"N/A\"]]]");
}

TEST_F(FileHeaderTest, ReadingTakesEverySetupOnceAndCountsTheInstrumentConfigurations)
{
    const char* const file = "[MvSetup=[version=\"2\"][type=\"config\"]]"
                             "[instrumentConfig=[name=\"a\"]][instrumentConfig=[name=\"b\"]]"
                             "[channelSetup=[A=[fs=1]]][timebaseSetup=[T=[sr=2]]]"
                             "[trSourceSetup=[S=[trSrcEnabled=\"On\"]]][instrumentConfig=[name=\"c\"]]";
    QStringList messages;
    EXPECT_EQ(Read(file, messages), 3);
    EXPECT_EQ(messages, QStringList({QStringLiteral("Channel setup [A] loaded."),
                                     QStringLiteral("Timebase setup [T] loaded."),
                                     QStringLiteral("Trigger source setup [S] loaded.")}));
    // The same file again adds nothing, and still says so.
    messages.clear();
    EXPECT_EQ(Read(file, messages), 3);
    EXPECT_EQ(messages.size(), 3);
    EXPECT_EQ(Manager().Count(QStringLiteral("SC_ChannelSetup")), 1);
    EXPECT_EQ(Manager().Find(QStringLiteral("SC_ChannelSetup"), QStringLiteral("A"))->Origin(), 2);

    // A different A moves the held one aside.
    messages.clear();
    Read("[MvSetup=[version=\"2\"]][channelSetup=[A=[fs=9]]]", messages);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Channel setup [A] loaded.")});
    EXPECT_EQ(Manager().Names(QStringLiteral("SC_ChannelSetup")).size(), 2);
    EXPECT_NE(Manager().Find(QStringLiteral("SC_ChannelSetup"), QStringLiteral("A#")), nullptr);
    // Another different A: the held one takes the next free name.
    messages.clear();
    Read("[MvSetup=[version=\"2\"]][channelSetup=[A=[fs=5]]]", messages);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Channel setup [A] loaded.")});
    EXPECT_EQ(Manager().Names(QStringLiteral("SC_ChannelSetup")).size(), 3);
    EXPECT_NE(Manager().Find(QStringLiteral("SC_ChannelSetup"), QStringLiteral("A##")), nullptr);
    EXPECT_DOUBLE_EQ(Manager()
                         .Find(QStringLiteral("SC_ChannelSetup"), QStringLiteral("A"))
                         ->Configuration()
                         .ValueAsReal(0.0, "fs", 1),
                     5.0);
}

TEST_F(FileHeaderTest, AFirstVersionChannelWithoutASetupNameNeedsASetupOfThatName)
{
    const char* const file = "[instrumentSetup=[I=[channels=1][comment=\"c\"][channelConfig=[channel=1]]"
                             "[timebaseConfig=[setupName=\"T\"]][triggerConfig=[setupName=\"R\"]]]]";
    QStringList messages;
    Read("[MvSetup=[version=\"2\"]][timebaseSetup=[T=[sr=1]]]"
         "[triggerSetup=[R=[trSources=1][trSourceConfig=[trSource=\"ch1\"][trSourceSetup=[S=[trSrcEnabled="
         "\"On\"]]]]]]",
         messages);
    try {
        Read(file, messages);
        ADD_FAILURE() << "no exception";
    } catch (const Z_Exception& error) {
        EXPECT_EQ(error.ErrorCode(), SC_Status::ChannelSetupNotFound);
    }
    Read("[MvSetup=[version=\"2\"]][channelSetup=[not found=[fs=1]]]", messages);
    messages.clear();
    EXPECT_EQ(Read(file, messages), 0);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Instrument setup [I] loaded.")});
    const auto* setup = static_cast<const SC_InstrumentSetup*>(
        Manager().Find(QStringLiteral("SC_InstrumentSetup"), QStringLiteral("I")));
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->ChannelSetupName(1), QStringLiteral("not found"));
    EXPECT_EQ(setup->Comment(), QStringLiteral("c"));
}

TEST_F(FileHeaderTest, AFirstVersionTreeIsUpgradedBeforeItIsRead)
{
    std::unique_ptr<Z_Property> tree = Z_Property::FromText(
        "[instrumentConfig=[setupName=\"I\"]][channelSetup=[N=[chBandwidthLimit=20.5][comment=\"x\"]]]");
    ASSERT_NE(tree, nullptr);
    QStringList messages;
    EXPECT_EQ(SC_ReadFileHeader(*tree, messages), 1);
    EXPECT_EQ(tree->FindString("instrSetupName") != nullptr, true);
    EXPECT_EQ(tree->FindString("setupName"), nullptr);
    const Z_Property* named = tree->Next()->Children();
    ASSERT_NE(named, nullptr);
    EXPECT_DOUBLE_EQ(named->ValueAsReal(0.0, "chBandwidthLimit", 1), 2.05e7);
    EXPECT_EQ(std::string(named->ValueAsString("", "chComment", 1).Data()), "x");
    EXPECT_EQ(messages, QStringList{QStringLiteral("Channel setup [N] loaded.")});
}

// A first-version trigger setup gets the second version's keys: its class
// and comments under their new names, one source, and the comment of the
// source setup it holds renamed too; a missing class reads "not found".
TEST_F(FileHeaderTest, AFirstVersionTriggerSetupTakesTheNewKeys)
{
    struct Case
    {
        const char* text;
        const char* trClass;
    };
    for (const Case& c :
         {Case{"[triggerSetup=[R=[class=\"Edge\"][comment=\"t\"][trSourceSetup=[S=[comment=\"s\"]]]]]",
               "Edge"},
          Case{"[triggerSetup=[R=[comment=\"t\"][trSourceSetup=[S=[comment=\"s\"]]]]]", "not found"}}) {
        SCOPED_TRACE(c.text);
        std::unique_ptr<Z_Property> tree = Z_Property::FromText(c.text);
        ASSERT_NE(tree, nullptr);
        SC_SetupManager::makePropertyCompatible(*tree);
        const Z_Property* named = tree->Children();
        ASSERT_NE(named, nullptr);
        EXPECT_EQ(std::string(named->ValueAsString("", "trClass", 1).Data()), c.trClass);
        EXPECT_EQ(named->Property("class", 1), nullptr);
        EXPECT_EQ(named->ValueAsInteger(0, "trSources", 1), 1);
        EXPECT_EQ(std::string(named->ValueAsString("", "trComment", 1).Data()), "t");
        EXPECT_EQ(named->Property("comment", 1), nullptr);
        const Z_Property* source = named->MetaProperty("trSourceSetup", -1);
        ASSERT_NE(source, nullptr);
        ASSERT_NE(source->Children(), nullptr);
        EXPECT_EQ(std::string(source->Children()->ValueAsString("", "trSrcComment", 1).Data()), "s");
    }
}

TEST_F(FileHeaderTest, PartNodesInsideAnotherPartsDefinitionAreRead)
{
    // The timebase and trigger nodes are found at any depth of the instrument
    // setup, here inside a part definition that its own configuration leaves
    // out.
    const std::string timebase = "[timebaseConfig=[timebaseSetup=[T=[s=1]]]]";
    const std::string trigger =
        "[triggerConfig=[triggerSetup=[R=[trSources=1][trSourceConfig=[trSource=\"a\"]"
        "[trSourceSetup=[S=[l=1]]]]]]]";
    const std::string head = "[MvSetup=[version=\"2\"]]";
    const std::string instrument = "[instrumentSetup=[I=[channels=1][channelConfig=[channel=1]";
    for (const std::string& text :
         {head + instrument + "[channelSetup=[C=[f=1]" + timebase + trigger + "]]]]]]",
          head + instrument + "[channelSetup=[C=[f=1]]]][timebaseConfig=[timebaseSetup=[T=[s=1]" + trigger +
              "]]]]]",
          head +
              "[timebaseSetup=[T=[s=1]]][triggerSetup=[R=[trSources=1][trSourceConfig=[trSource=\"a\"]"
              "[trSourceSetup=[S=[l=1]]]]]]" +
              instrument +
              "[channelSetup=[C=[f=1][timebaseConfig=[tbSetupName=\"T\"]][triggerConfig=[trSetupName=\"R\"]]"
              "]]]]]"}) {
        QStringList messages;
        Read(text.c_str(), messages);
        EXPECT_TRUE(messages.contains(QStringLiteral("Instrument setup [I] loaded."))) << text;
        const auto* setup = static_cast<const SC_InstrumentSetup*>(
            Manager().Find(QStringLiteral("SC_InstrumentSetup"), QStringLiteral("I")));
        ASSERT_NE(setup, nullptr) << text;
        EXPECT_EQ(setup->ChannelSetupName(1), QStringLiteral("C"));
        EXPECT_NE(setup->TimebaseSetup(), nullptr);
        EXPECT_NE(setup->TriggerSetup(), nullptr);
        SC_SetupManager::Destroy();
    }
}

// An instrument setup in the server's nested form: channels, a timebase
// and a trigger's sources, each part taken from a pool of named parts so
// that instruments and channels share some of them; every part name
// always stands for the same settings.
class RandomSetups
{
public:
    explicit RandomSetups(unsigned seed) : m_random(seed) {}

    std::string Instrument(int index)
    {
        const int channels = 1 + Pick(4);
        std::string text = "[instrumentSetup=[I" + std::to_string(index) +
                           "=[channels=" + std::to_string(channels) +
                           "][model=\"KX823\"][instrComment=\"c\"]" + Values("i");
        for (int channel = 1; channel <= channels; ++channel) {
            text +=
                "[channelConfig=[channel=" + std::to_string(channel) + "]" + Part("channelSetup", "c") + "]";
        }
        text += "[timebaseConfig=" + Part("timebaseSetup", "t") + "]";
        const int sources = 1 + Pick(3);
        text += "[triggerConfig=[triggerSetup=[" + Name("r") + "=[trSources=" + std::to_string(sources) + "]";
        for (int source = 0; source < sources; ++source) {
            text += "[trSourceConfig=[trSource=\"ext" + std::to_string(source) + "\"]" +
                    Part("trSourceSetup", "s") + "]";
        }
        return text + "]]]]]";
    }

private:
    int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(m_random); }

    // Names the trees carry as they are, dots and blanks included.
    std::string Name(const char* kind)
    {
        static const char* const names[] = {"A", "B", "Gain 2 V", "v1.2", "50%1"};
        return names[Pick(5)] + std::string(kind);
    }

    std::string Values(const char* prefix)
    {
        std::string text;
        for (int index = 0, count = 1 + Pick(4); index < count; ++index) {
            const std::string values[] = {
                std::to_string(Pick(2000) - 1000), std::to_string(Pick(100000) / 7.0),
                "\"t" + std::to_string(Pick(50)) + "\"", "[q=" + std::to_string(Pick(9)) + "][r=\"x\"]"};
            text += "[" + std::string(prefix) + std::to_string(index) + "=" + values[Pick(4)] + "]";
        }
        return text;
    }

    std::string Part(const char* section, const char* kind)
    {
        const std::string name = Name(kind);
        auto [held, fresh] = m_parts.try_emplace(std::string(section) + "." + name);
        if (fresh) {
            held->second = Values(kind);
        }
        return "[" + std::string(section) + "=[" + name + "=" + held->second + "]]";
    }

    std::mt19937 m_random;
    std::map<std::string, std::string> m_parts;
};

std::string WrittenAlone(const SC_SetupA& setup)
{
    Z_Property top("top");
    setup.WriteInto(top, top);
    std::ostringstream out;
    out << *top.Children();
    return out.str();
}

// The setups taken from instruments, written as a configuration file writes
// them (the parts first, each once), come back from the file in a fresh
// manager, as after a restart, with their names, settings and sharing.
TEST_F(FileHeaderTest, RandomSetupsComeBackFromTheirFileAsTheyWere)
{
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        SC_SetupManager::Destroy();
        RandomSetups random(seed);
        std::map<QString, std::string> taken;
        for (int index = 0, count = 1 + static_cast<int>(seed % 4); index < count; ++index) {
            const std::string text = random.Instrument(index);
            std::unique_ptr<Z_Property> root = Z_Property::FromText(text.c_str());
            const Z_Property* definition = root->MetaProperty("instrumentSetup", -1)->Children();
            const SC_InstrumentSetup* setup = SC_InstrumentSetup::instantiate(
                *root, *definition, QString::fromLatin1(definition->Name().Data()), 0, nullptr);
            ASSERT_NE(setup, nullptr) << text;
            taken[setup->Name()] = WrittenAlone(*setup);
        }
        Z_Property top("TOP");
        SC_WriteFileHeader(top, QStringLiteral("config"));
        for (const char* className : {"SC_ChannelSetup", "SC_TimebaseSetup", "SC_TriggerSourceSetup",
                                      "SC_TriggerSetup", "SC_InstrumentSetup"}) {
            for (const QString& name : Manager().Names(QLatin1String(className))) {
                Manager().Find(QLatin1String(className), name)->WriteInto(top, top);
            }
        }
        std::ostringstream file;
        file << *top.Children();
        SC_SetupManager::Destroy();
        QStringList messages;
        Read(file.str().c_str(), messages);
        for (const auto& [name, written] : taken) {
            const SC_SetupA* setup = Manager().Find(QStringLiteral("SC_InstrumentSetup"), name);
            ASSERT_NE(setup, nullptr) << file.str();
            EXPECT_EQ(WrittenAlone(*setup), written) << file.str();
        }
    }
}

TEST_F(FileHeaderTest, MalformedSectionsStopTheRead)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    for (const Case& entry :
         {Case{"[MvSetup=[version=\"2\"]][channelSetup=[A=[fs=1]]][channelSetup=5]",
               "SC_SetupManager::loadSetupsFromProperty\nInvalid or corrupted file, bad property."},
          Case{"[xSetupData=[a=1]]",
               "SC_SetupManager::makePropertyCompatible\nInvalid or corrupted file, bad property."}}) {
        QStringList messages;
        try {
            Read(entry.text, messages);
            ADD_FAILURE() << entry.text;
        } catch (const Z_Exception& error) {
            EXPECT_EQ(error.ErrorCode(), SC_Status::BadFileProperty);
            EXPECT_STREQ(error.ErrorMessage().Data(), entry.message);
        }
    }
    // The sections before the bad one stay.
    EXPECT_EQ(Manager().Count(QStringLiteral("SC_ChannelSetup")), 1);
}

} // namespace
