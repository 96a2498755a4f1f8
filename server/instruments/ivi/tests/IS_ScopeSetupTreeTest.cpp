#include "IS_InstrumentIviScope.h"
#include "IS_InstrumentSettingsBase.h"
#include "IS_IviLibraries.h"
#include "IviSimulation.h"
#include "ScopeStandInFixture.h"
#include "Z_Property.h"

#include <QFile>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

class IS_ScopeSetupTreeTest : public ScopeStandInFixture
{
protected:
    // The tree the scope writes, under a "top" node.
    static Z_Property Tree(IS_InstrumentIviScope& scope)
    {
        Z_Property top(Z_String("top"));
        scope.SettingsAsProperty(top);
        return top;
    }
    // The direct child of that name, else null.
    static const Z_Property* Child(const Z_Property* node, const char* name)
    {
        for (const Z_Property* child = node != nullptr ? node->Children() : nullptr; child != nullptr;
             child = child->Next()) {
            if (child->Name() == Z_String(name)) {
                return child;
            }
        }
        return nullptr;
    }
    // The named node under a setup node ("channelSetup" ...).
    static const Z_Property* Named(const Z_Property* node, const char* kind)
    {
        const Z_Property* setup = Child(node, kind);
        return setup != nullptr ? setup->Children() : nullptr;
    }
    static std::vector<std::string> ChildNames(const Z_Property* node)
    {
        std::vector<std::string> names;
        for (const Z_Property* child = node != nullptr ? node->Children() : nullptr; child != nullptr;
             child = child->Next()) {
            names.emplace_back(child->Name().Data());
        }
        return names;
    }
    // The names of the setup nodes in writing order.
    static std::vector<std::string> SetupNames(const Z_Property& top)
    {
        std::vector<std::string> names;
        const std::function<void(const Z_Property*)> visit = [&](const Z_Property* node) {
            for (; node != nullptr; node = node->Next()) {
                if (node->Type() != Z_Property::Z_PropertyType::Meta) {
                    continue;
                }
                const std::string name = node->Name().Data();
                for (const char* kind :
                     {"instrumentSetup", "channelSetup", "timebaseSetup", "triggerSetup", "trSourceSetup"}) {
                    if (name == kind && node->Children() != nullptr) {
                        names.emplace_back(node->Children()->Name().Data());
                    }
                }
                visit(node->Children());
            }
        };
        visit(top.Children());
        return names;
    }
    // The nodes of the trigger setup named trSourceConfig.
    static std::vector<const Z_Property*> Sources(const Z_Property& top)
    {
        std::vector<const Z_Property*> sources;
        const Z_Property* trigger =
            Named(Child(Named(&top, "instrumentSetup"), "triggerConfig"), "triggerSetup");
        for (const Z_Property* node = trigger != nullptr ? trigger->Children() : nullptr; node != nullptr;
             node = node->Next()) {
            if (node->Name() == Z_String("trSourceConfig")) {
                sources.push_back(node);
            }
        }
        return sources;
    }
};

TEST_F(IS_ScopeSetupTreeTest, ATwoChannelScopeWritesItsNodesInTheirOrder)
{
    IS_InstrumentIviScope* scope = Scope("Scope__0101");
    ASSERT_NE(nullptr, scope);
    const Z_Property top = Tree(*scope);
    ASSERT_EQ((std::vector<std::string>{"instrumentSetup"}), ChildNames(&top));
    const Z_Property* setup = top.Children()->Children();
    ASSERT_NE(nullptr, setup);
    EXPECT_EQ((std::vector<std::string>{"channels", "modules", "model", "nbBufferBlocks", "rnStoreFormat",
                                        "dataFormat", "instrComment", "channelConfig", "channelConfig",
                                        "timebaseConfig", "triggerConfig"}),
              ChildNames(setup));
    EXPECT_EQ(2, setup->ValueAsInteger(0, "channels", -1));
    EXPECT_EQ(64, setup->ValueAsInteger(0, "dataFormat", -1));
    std::vector<int32_t> channels;
    for (const Z_Property* node = setup->Children(); node != nullptr; node = node->Next()) {
        if (node->Name() == Z_String("channelConfig")) {
            channels.push_back(node->ValueAsInteger(0, "channel", -1));
            EXPECT_EQ((std::vector<std::string>{"channel", "channelName", "channelUse", "channelSetup"}),
                      ChildNames(node));
            EXPECT_EQ((std::vector<std::string>{"chFullScale", "chOffset", "chCoupling", "chAttenuation",
                                                "channelEnable", "chImpedance", "chBandwidthLimit", "chUnits",
                                                "chComment"}),
                      ChildNames(Named(node, "channelSetup")));
        }
    }
    EXPECT_EQ((std::vector<int32_t>{2, 1}), channels);
    for (const char* config : {"timebaseConfig", "triggerConfig"}) {
        const Z_Property* node = Child(setup, config);
        ASSERT_NE(nullptr, node) << config;
        ASSERT_NE(nullptr, node->Children());
        EXPECT_STREQ("reserved", node->Children()->Name().Data());
        EXPECT_EQ(Z_String(), node->Children()->ValueAsString());
    }
    EXPECT_EQ((std::vector<std::string>{"samples", "samplingFreq", "trDelay", "segments", "tbComment"}),
              ChildNames(Named(Child(setup, "timebaseConfig"), "timebaseSetup")));
    const Z_Property* trigger = Named(Child(setup, "triggerConfig"), "triggerSetup");
    EXPECT_EQ((std::vector<std::string>{"trClass", "trComment", "trSourceConfig", "trSourceConfig",
                                        "trSourceConfig", "trSources"}),
              ChildNames(trigger));
    EXPECT_EQ(3, trigger->ValueAsInteger(0, "trSources", -1));
    const std::vector<const Z_Property*> sources = Sources(top);
    ASSERT_EQ(3u, sources.size());
    std::vector<std::string> words;
    for (const Z_Property* source : sources) {
        words.emplace_back(source->ValueAsString(Z_String(), "trSource", -1).Data());
        const bool external = words.back() == "ext1";
        const std::vector<std::string> expected =
            external ? std::vector<std::string>{"trSource", "channelName", "trSourceSetup"}
                     : std::vector<std::string>{"trSource", "trSourceSetup"};
        EXPECT_EQ(expected, ChildNames(source));
        EXPECT_EQ(
            (std::vector<std::string>{"trSrcEnabled", "trSlope", "trCoupling", "trThres1", "trSrcComment"}),
            ChildNames(Named(source, "trSourceSetup")));
    }
    EXPECT_EQ((std::vector<std::string>{"ext1", "ch2", "ch1"}), words);
}

// The external source's leaves: the generic and the maker's scopes refuse
// channel -1 without asking the driver; the Tektronix reads the source.
TEST_F(IS_ScopeSetupTreeTest, TheExternalSourceLeavesFollowTheScopeClass)
{
    struct Case
    {
        const char* scope;
        bool readsTheSource;
    };
    for (const Case& c :
         {Case{"Scope__0101", false}, Case{"Vornell__0202", false}, Case{"Tek__0303", true}}) {
        SCOPED_TRACE(c.scope);
        IS_InstrumentIviScope* scope = Scope(c.scope);
        ASSERT_NE(nullptr, scope);
        const Z_Property top = Tree(*scope);
        const Z_Property* external = Named(Sources(top).at(0), "trSourceSetup");
        ASSERT_NE(nullptr, external);
        if (c.readsTheSource) {
            // The leaves are the attributes' reads of channel -1.
            for (const char* name : {"trSrcEnabled", "trSlope", "trCoupling", "trThres1"}) {
                double value = -1.0;
                Z_String text;
                EXPECT_EQ(0, scope->Settings()->GetValue(scope, scope->Handle(), -1, name, &value, &text))
                    << name;
                EXPECT_NE(nullptr, Child(external, name)) << name;
            }
        } else {
            EXPECT_STREQ("Off", external->ValueAsString(Z_String(), "trSrcEnabled", -1).Data());
            EXPECT_EQ(0.0, external->ValueAsReal(-1.0, "trSlope", -1));
            EXPECT_EQ(0.0, external->ValueAsReal(-1.0, "trCoupling", -1));
            EXPECT_EQ(0.0, external->ValueAsReal(-1.0, "trThres1", -1));
        }
    }
}

// A Tektronix scope triggers on its external input as on a channel: the
// coupling of that source is read, written and kept by the tree as the
// slope and the level are, not answered "n/a" and written as AC.
TEST_F(IS_ScopeSetupTreeTest, TheTektronixExternalSourceKeepsItsTriggerCoupling)
{
    IS_InstrumentIviScope* scope = Scope("Tek__0303");
    ASSERT_NE(nullptr, scope);
    const auto write = [scope](const char* attribute, const char* value) {
        return scope->SetAttributeValueText(QLatin1String(attribute), QLatin1String(value));
    };
    const auto read = [scope](const char* attribute) {
        return scope->AttributeValueText(QLatin1String(attribute)).toStdString();
    };
    ASSERT_EQ(0, write("<ext1>trSrcEnabled", "On"));
    ASSERT_EQ("On", read("<ext1>trSrcEnabled"));
    ASSERT_EQ(0, write("<ext1>trCoupling", "HF REJECT"));
    EXPECT_EQ("HF REJECT", read("<ext1>trCoupling"));
    EXPECT_EQ("HF REJECT", read("<ch1>trCoupling"));
    Z_Property top = Tree(*scope);
    const Z_Property* external = Named(Sources(top).at(0), "trSourceSetup");
    ASSERT_NE(nullptr, external);
    EXPECT_EQ(3, external->ValueAsInteger(-1, "trCoupling", 1));
    ASSERT_EQ(0, write("<ext1>trCoupling", "DC"));
    ASSERT_EQ("DC", read("<ext1>trCoupling"));
    const QString reply = scope->Configure(&top);
    EXPECT_TRUE(reply.startsWith(QStringLiteral("[info="))) << reply.toStdString();
    EXPECT_EQ("On", read("<ext1>trSrcEnabled"));
    EXPECT_EQ("HF REJECT", read("<ext1>trCoupling"));
    EXPECT_EQ(0, IviSimulation::LockDepth("Tek__0303"));
}

// The counter is process-wide: the names rise by one in writing order,
// whatever the first number is.
TEST_F(IS_ScopeSetupTreeTest, SetupNamesAreStoredUntilAChangeAndNoneIsAlwaysReplaced)
{
    IS_InstrumentIviScope* scope = Scope("Scope__0101");
    ASSERT_NE(nullptr, scope);
    const std::vector<std::string> kinds = {"instrumentSetup", "channelSetup", "channelSetup",
                                            "timebaseSetup",   "triggerSetup", "trSourceSetup",
                                            "trSourceSetup",   "trSourceSetup"};
    const auto expectFresh = [&kinds](const std::vector<std::string>& names) {
        ASSERT_EQ(kinds.size(), names.size());
        int first = 0;
        for (size_t k = 0; k < names.size(); ++k) {
            const size_t blank = names[k].find(' ');
            ASSERT_NE(std::string::npos, blank) << names[k];
            EXPECT_EQ(kinds[k], names[k].substr(0, blank));
            const int number = std::stoi(names[k].substr(blank + 1));
            if (k == 0) {
                first = number;
            }
            EXPECT_EQ(first + static_cast<int>(k), number) << names[k];
        }
    };
    expectFresh(SetupNames(Tree(*scope)));

    // Names are stored by configuring a tree that carries them.
    const auto configureNamed = [&](const std::vector<std::string>& names) {
        const Z_Property top = Tree(*scope);
        Z_String written;
        QString text = QString::fromLatin1(top.Children()->AsString(written).Data());
        const std::vector<std::string> generated = SetupNames(top);
        for (size_t k = 0; k < generated.size(); ++k) {
            text.replace(QStringLiteral("[%1=").arg(QString::fromStdString(generated[k])),
                         QStringLiteral("[%1=").arg(QString::fromStdString(names[k])));
        }
        EXPECT_TRUE(scope->Configure(text).startsWith(QStringLiteral("[info=")));
        scope->Settings()->MarkUnchanged();
    };
    std::vector<std::string> mine;
    for (size_t k = 0; k < kinds.size(); ++k) {
        mine.push_back("mine " + std::to_string(k));
    }
    configureNamed(mine);
    EXPECT_EQ(mine, SetupNames(Tree(*scope)));
    EXPECT_EQ(mine, SetupNames(Tree(*scope)));

    // "none" is replaced although nothing changed; the others stay.
    std::vector<std::string> withNone = mine;
    withNone[3] = "none";
    configureNamed(withNone);
    std::vector<std::string> names = SetupNames(Tree(*scope));
    ASSERT_EQ(mine.size(), names.size());
    EXPECT_EQ(0u, names[3].rfind("timebaseSetup ", 0)) << names[3];
    names[3] = mine[3];
    EXPECT_EQ(mine, names);

    // Any change renews every name.
    EXPECT_EQ(0, scope->SetChannelAttribute(1, "chOffset", 0.125, Z_String()));
    expectFresh(SetupNames(Tree(*scope)));
}

TEST_F(IS_ScopeSetupTreeTest, TheTreeConfiguresTheScopeBack)
{
    for (const char* name : {"Scope__0101", "Tek__0303"}) {
        SCOPED_TRACE(name);
        IS_InstrumentIviScope* scope = Scope(name);
        ASSERT_NE(nullptr, scope);
        ASSERT_EQ(0, scope->SetChannelAttribute(2, "chOffset", 0.5, Z_String()));
        Z_Property top = Tree(*scope);
        ASSERT_EQ(0, scope->SetChannelAttribute(2, "chOffset", 0.0, Z_String()));
        const QString reply = scope->Configure(&top);
        EXPECT_TRUE(reply.startsWith(QStringLiteral("[info="))) << reply.toStdString();
        EXPECT_FALSE(reply.contains(QStringLiteral("failed"))) << reply.toStdString();
        EXPECT_EQ(QStringLiteral("0.5"), scope->ChannelAttributeValueText("chOffset", 2));
        EXPECT_EQ(0, IviSimulation::LockDepth(name));
    }
}

// What a user tells a scope about its probes is part of the tree: the
// attenuation and the unit of a channel come back from a tree written
// before they changed.
TEST_F(IS_ScopeSetupTreeTest, TheTreeGivesBackEachChannelsAttenuationAndUnit)
{
    for (const char* name : {"Scope__0101", "Vornell__0202", "Tek__0303"}) {
        SCOPED_TRACE(name);
        IS_InstrumentIviScope* scope = Scope(name);
        ASSERT_NE(nullptr, scope);
        struct Item
        {
            const char* name;
            const char* saved;
            const char* changed;
        };
        const Item items[] = {
            {"<ch1>chAttenuation", "10", "1"}, {"<ch1>chUnits", "A", "V"}, {"<ch2>chUnits", "mbar", "V"}};
        const auto write = [scope](const char* attribute, const char* value) {
            return scope->SetAttributeValueText(QLatin1String(attribute), QLatin1String(value));
        };
        const auto read = [scope](const char* attribute) {
            return scope->AttributeValueText(QLatin1String(attribute)).toStdString();
        };
        for (const Item& item : items) {
            ASSERT_EQ(0, write(item.name, item.saved)) << item.name;
        }
        Z_Property top = Tree(*scope);
        for (const Item& item : items) {
            ASSERT_EQ(0, write(item.name, item.changed)) << item.name;
            ASSERT_EQ(item.changed, read(item.name)) << item.name;
        }
        const QString reply = scope->Configure(&top);
        EXPECT_TRUE(reply.startsWith(QStringLiteral("[info="))) << reply.toStdString();
        for (const Item& item : items) {
            EXPECT_EQ(item.saved, read(item.name)) << item.name;
        }
        EXPECT_EQ(0, IviSimulation::LockDepth(name));
    }
}

// The user's comment on the scope is part of the tree, as the comments on
// its channels, timebase and trigger are: it comes back from a tree written
// before it changed.
TEST_F(IS_ScopeSetupTreeTest, TheTreeGivesBackTheInstrumentsComment)
{
    for (const char* name : {"Scope__0101", "Vornell__0202", "Tek__0303"}) {
        SCOPED_TRACE(name);
        IS_InstrumentIviScope* scope = Scope(name);
        ASSERT_NE(nullptr, scope);
        ASSERT_EQ(0, scope->SetAttributeValueText(QStringLiteral("instrComment"), QStringLiteral("bench A")));
        Z_Property top = Tree(*scope);
        EXPECT_STREQ("bench A",
                     Named(&top, "instrumentSetup")->ValueAsString(Z_String(), "instrComment", 1).Data());
        ASSERT_EQ(0, scope->SetAttributeValueText(QStringLiteral("instrComment"), QStringLiteral("-")));
        const QString reply = scope->Configure(&top);
        EXPECT_TRUE(reply.startsWith(QStringLiteral("[info="))) << reply.toStdString();
        EXPECT_EQ(QStringLiteral("bench A"), scope->AttributeValueText(QStringLiteral("instrComment")));
        EXPECT_EQ(0, IviSimulation::LockDepth(name));
    }
}

// The maker's and the Tektronix scopes take ranges from their model's range
// file: an attribute's range is its own entry, never the entries after it;
// the channel-enable words stay fixed; an attribute without entry asks the
// engine.
TEST_F(IS_ScopeSetupTreeTest, ARangeFileEntryIsTheRangeOfItsAttributeAlone)
{
    for (const char* model : {"VS102", "DPO7102"}) {
        QFile file(PathOf(QStringLiteral("driver/%1.ranges").arg(QLatin1String(model))));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            QStringLiteral("[%1=[chFullScale=[attrType='double'][prefix='channel'][rangeType='discrete']"
                           "[count=2][1=0.5][2=1.0]][channelEnable=[attrType='long']]"
                           "[trDelay=[attrType='double'][prefix='none'][rangeType='noRange']]]")
                .arg(QLatin1String(model))
                .toLatin1());
    }
    for (const char* name : {"Vornell__0202", "Tek__0303"}) {
        SCOPED_TRACE(name);
        IS_InstrumentIviScope* scope = Scope(name);
        ASSERT_NE(nullptr, scope);
        const auto range = [scope](const char* attribute) {
            const std::unique_ptr<Z_Property> tree = Z_Property::FromText(
                scope->AttributeRangeText(QLatin1String(attribute)).toLatin1().constData());
            return ChildNames(tree.get());
        };
        EXPECT_EQ((std::vector<std::string>{"chFullScale"}), range("<ch1>chFullScale"));
        EXPECT_EQ((std::vector<std::string>{"trDelay"}), range("trDelay"));
        EXPECT_EQ((std::vector<std::string>{"attrType", "prefix", "rangeType", "count", "1", "2"}),
                  range("<ch1>channelEnable"));
        const std::vector<std::string> engine = range("<ch1>chOffset");
        ASSERT_FALSE(engine.empty());
        EXPECT_EQ("name", engine.front());
    }
}

// The tree holds the slope of the trigger source as its code (1 positive,
// 0 negative), and configuring the tree back keeps it.
TEST_F(IS_ScopeSetupTreeTest, TheTriggerSlopeConfiguresBackByItsCode)
{
    for (const char* name : {"Scope__0101", "Vornell__0202", "Tek__0303"}) {
        SCOPED_TRACE(name);
        IS_InstrumentIviScope* scope = Scope(name);
        ASSERT_NE(nullptr, scope);
        ASSERT_EQ(0, scope->SetChannelAttribute(2, "trSrcEnabled", 1.0, "On"));
        ASSERT_EQ(QStringLiteral("On"), scope->ChannelAttributeValueText("trSrcEnabled", 2));
        for (const char* slope : {"Neg", "Pos", "Neg"}) {
            ASSERT_EQ(0, scope->SetChannelAttribute(2, "trSlope", 0.0, slope));
            ASSERT_EQ(QLatin1String(slope), scope->ChannelAttributeValueText("trSlope", 2));
            Z_Property top = Tree(*scope);
            const QString reply = scope->Configure(&top);
            EXPECT_TRUE(reply.startsWith(QStringLiteral("[info="))) << reply.toStdString();
            EXPECT_EQ(QLatin1String(slope), scope->ChannelAttributeValueText("trSlope", 2));
        }
        // A code written as a number sets the slope it stands for.
        for (const auto& [code, slope] : {std::pair<double, const char*>{0.0, "Neg"}, {1.0, "Pos"}}) {
            EXPECT_EQ(0, scope->SetChannelAttribute(2, "trSlope", code, Z_String()));
            EXPECT_EQ(QLatin1String(slope), scope->ChannelAttributeValueText("trSlope", 2)) << code;
        }
        EXPECT_EQ(0, IviSimulation::LockDepth(name));
    }
}

// The maker's scope triggered on its external input (as its front panel may
// leave it) has no channel as its source: each channel source reads "Off",
// the tree holds them so, and a client's enable of a channel, or a tree
// that enables one, makes that channel the source again.
TEST_F(IS_ScopeSetupTreeTest, TheMakersScopeLeavesItsExternalSourceForAChannel)
{
    IS_InstrumentIviScope* scope = Scope("Vornell__0202");
    ASSERT_NE(nullptr, scope);
    const auto trigger = [scope] {
        ASSERT_EQ(0, IS_IviLibraries::ConfigureEdgeTriggerSource(scope->Handle(), "VAL_EXTERNAL", 0.0, 1));
    };
    const auto read = [scope](const char* attribute) {
        return scope->AttributeValueText(QLatin1String(attribute)).toStdString();
    };
    ASSERT_EQ(0, scope->SetAttributeValueText(QStringLiteral("<ch2>trSrcEnabled"), QStringLiteral("On")));
    Z_Property saved = Tree(*scope);
    trigger();
    EXPECT_EQ("Off", read("<ch1>trSrcEnabled"));
    EXPECT_EQ("Off", read("<ch2>trSrcEnabled"));
    const Z_Property external = Tree(*scope);
    for (const Z_Property* source : Sources(external)) {
        EXPECT_NE(nullptr, Child(Named(source, "trSourceSetup"), "trSrcEnabled"))
            << source->ValueAsString(Z_String(), "trSource", 1).Data();
    }
    EXPECT_EQ(0, scope->SetAttributeValueText(QStringLiteral("<ch1>trSrcEnabled"), QStringLiteral("On")));
    EXPECT_EQ("On", read("<ch1>trSrcEnabled"));
    trigger();
    const QString reply = scope->Configure(&saved);
    EXPECT_TRUE(reply.startsWith(QStringLiteral("[info="))) << reply.toStdString();
    EXPECT_EQ("On", read("<ch2>trSrcEnabled"));
    EXPECT_EQ("Off", read("<ch1>trSrcEnabled"));
    EXPECT_EQ(0, IviSimulation::LockDepth("Vornell__0202"));
}

// The generic and the maker's scopes read their external input as no
// source: a tree saved while the scope triggered there holds every source
// "Off", and configured back over a channel source it leaves that channel
// on, which no write of the tree can switch off. The enable that does not
// hold fails the reply, and the Tektronix, which enables its external
// input back, answers the tree as configured.
TEST_F(IS_ScopeSetupTreeTest, AChannelSourceTheTreeCannotSwitchOffFailsTheReply)
{
    for (const auto& [name, givesBack] : {std::pair<const char*, bool>{"Scope__0101", false},
                                          {"Vornell__0202", false},
                                          {"Tek__0303", true}}) {
        SCOPED_TRACE(name);
        IS_InstrumentIviScope* scope = Scope(name);
        ASSERT_NE(nullptr, scope);
        const auto read = [scope](const char* attribute) {
            return scope->AttributeValueText(QLatin1String(attribute)).toStdString();
        };
        ASSERT_EQ(0, IS_IviLibraries::ConfigureEdgeTriggerSource(scope->Handle(), "VAL_EXTERNAL", 0.0, 1));
        const QString tree = scope->SettingsText();
        ASSERT_EQ(0, scope->SetAttributeValueText(QStringLiteral("<ch1>trSrcEnabled"), QStringLiteral("On")));
        ASSERT_EQ("On", read("<ch1>trSrcEnabled"));
        const QString reply = scope->ConfigureFromText(tree);
        if (givesBack) {
            EXPECT_TRUE(reply.startsWith(QStringLiteral("[info="))) << reply.toStdString();
            EXPECT_EQ("On", read("<ext1>trSrcEnabled"));
            EXPECT_EQ("Off", read("<ch1>trSrcEnabled"));
        } else {
            EXPECT_EQ("On", read("<ch1>trSrcEnabled"));
            EXPECT_TRUE(reply.startsWith(QStringLiteral("[warning="))) << reply.toStdString();
            EXPECT_TRUE(reply.contains(QStringLiteral("attributes set, 1 failed ("))) << reply.toStdString();
        }
        EXPECT_EQ(0, IviSimulation::LockDepth(name));
    }
}

// A scope that triggers on its external input takes no slope, level or
// coupling from a channel source's items, and the generic and the maker's
// scopes hold the trigger's values under the channel sources alone: a tree
// saved there and configured back over other values leaves them, and each
// of those items fails the reply. The Tektronix gives them back.
TEST_F(IS_ScopeSetupTreeTest, TriggerValuesOfAnExternalSourceTheTreeCannotGiveBackFailTheReply)
{
    struct Trigger
    {
        double level;
        ViInt32 slope;
        ViInt32 coupling;
    };
    const Trigger saved{0.5, 1, 1};
    const Trigger changed{-1.25, 0, 0};
    for (const auto& [name, failures] :
         {std::pair<const char*, int32_t>{"Scope__0101", 6}, {"Vornell__0202", 6}, {"Tek__0303", 0}}) {
        SCOPED_TRACE(name);
        IS_InstrumentIviScope* scope = Scope(name);
        ASSERT_NE(nullptr, scope);
        const auto trigger = [scope](const Trigger& values) {
            ASSERT_EQ(0, IS_IviLibraries::ConfigureEdgeTriggerSource(scope->Handle(), "VAL_EXTERNAL",
                                                                     values.level, values.slope));
            ASSERT_EQ(0, IS_IviLibraries::ConfigureTriggerCoupling(scope->Handle(), values.coupling));
        };
        const auto held = [scope] {
            return std::vector<std::string>{
                scope->AttributeValueText(QStringLiteral("<ch1>trThres1")).toStdString(),
                scope->AttributeValueText(QStringLiteral("<ch1>trSlope")).toStdString(),
                scope->AttributeValueText(QStringLiteral("<ch1>trCoupling")).toStdString()};
        };
        trigger(saved);
        const std::vector<std::string> savedTexts = held();
        const QString tree = scope->SettingsText();
        trigger(changed);
        const std::vector<std::string> changedTexts = held();
        ASSERT_NE(savedTexts, changedTexts);

        const QString reply = scope->ConfigureFromText(tree);
        EXPECT_EQ("Off", scope->AttributeValueText(QStringLiteral("<ch1>trSrcEnabled")).toStdString());
        if (failures == 0) {
            EXPECT_TRUE(reply.startsWith(QStringLiteral("[info="))) << reply.toStdString();
            EXPECT_EQ(savedTexts, held());
        } else {
            EXPECT_EQ(changedTexts, held());
            EXPECT_TRUE(reply.contains(QStringLiteral("attributes set, %1 failed (").arg(failures)))
                << reply.toStdString();
        }
        EXPECT_EQ(0, IviSimulation::LockDepth(name));
    }
}

// A client writes a value as text: the slope's codes, which the tree holds
// and the engine's range offers, set the slope they stand for as they do
// written as numbers, and the words set theirs in any case.
TEST_F(IS_ScopeSetupTreeTest, ASlopeCodeWrittenAsTextSetsTheSlopeItStandsFor)
{
    for (const char* name : {"Scope__0101", "Vornell__0202", "Tek__0303"}) {
        SCOPED_TRACE(name);
        IS_InstrumentIviScope* scope = Scope(name);
        ASSERT_NE(nullptr, scope);
        ASSERT_EQ(0, scope->SetAttributeValueText(QStringLiteral("<ch2>trSrcEnabled"), QStringLiteral("On")));
        for (const auto& [text, slope] : {std::pair<const char*, const char*>{"0", "Neg"},
                                          {"1", "Pos"},
                                          {"0.0", "Neg"},
                                          {"Pos", "Pos"},
                                          {"neg", "Neg"},
                                          {"POS", "Pos"}}) {
            EXPECT_EQ(0, scope->SetAttributeValueText(QStringLiteral("<ch2>trSlope"), QLatin1String(text)))
                << text;
            EXPECT_EQ(QLatin1String(slope), scope->AttributeValueText(QStringLiteral("<ch2>trSlope")))
                << text;
        }
        EXPECT_EQ(0, IviSimulation::LockDepth(name));
    }
}

// The sample rate is written as the time window of the record length in
// force, so a tree configured back over another record length keeps its
// rate only when its record length is written first.
TEST_F(IS_ScopeSetupTreeTest, TheTimebaseConfiguresBackOverAnotherRecordLength)
{
    for (const char* name : {"Scope__0101", "Vornell__0202", "Tek__0303"}) {
        SCOPED_TRACE(name);
        IS_InstrumentIviScope* scope = Scope(name);
        ASSERT_NE(nullptr, scope);
        ASSERT_EQ(0, scope->SetChannelAttribute(0, "samples", 2000.0, Z_String()));
        ASSERT_EQ(0, scope->SetChannelAttribute(0, "samplingFreq", 4e9, Z_String()));
        ASSERT_EQ(4e9, scope->AttributeDouble("samplingFreq", 0));
        Z_Property top = Tree(*scope);
        for (const double samples : {500.0, 2000.0, 8000.0}) {
            ASSERT_EQ(0, scope->SetChannelAttribute(0, "samples", samples, Z_String()));
            const QString reply = scope->Configure(&top);
            EXPECT_TRUE(reply.startsWith(QStringLiteral("[info="))) << reply.toStdString();
            EXPECT_EQ(2000.0, scope->AttributeDouble("samples", 0)) << samples;
            EXPECT_EQ(4e9, scope->AttributeDouble("samplingFreq", 0)) << samples;
        }
        EXPECT_EQ(0, IviSimulation::LockDepth(name));
    }
}

} // namespace
