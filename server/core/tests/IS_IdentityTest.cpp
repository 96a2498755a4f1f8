#include "HostLookupHold.h"
#include "IS_Definitions.h"
#include "IS_IdentityIviScope.h"
#include "IS_IdentityMv.h"
#include "IS_IviScopeCalls.h"
#include "MvDrvGeneric.h"
#include "MvStatusCodes.h"
#include "ScriptedIdentity.h"
#include "ServerFixture.h"
#include "Z_Property.h"

#include <QRegularExpression>

#include <cstring>
#include <map>
#include <string>
#include <vector>

std::vector<std::string> KeysOf(const Z_Property& tree)
{
    std::vector<std::string> keys;
    for (const Z_Property* node = tree.Children(); node != nullptr; node = node->Next()) {
        keys.emplace_back(node->Name().Data());
    }
    return keys;
}

class IS_IdentityMvTest : public ServerFixture
{
protected:
    // The first search of a process reports the missing kernel module;
    // simulated instruments open after it.
    static ViSession Open(const char* resource)
    {
        ViInt32 found = 0;
        Morvn_getNbrInstruments(&found);
        ViSession handle = 0;
        const ViStatus status =
            Morvn_InitWithOptions(resource, VI_FALSE, VI_FALSE, "simulate=1,cal=0,NoSleep=1", &handle);
        EXPECT_LE(0, status) << resource;
        return handle;
    }
};

TEST_F(IS_IdentityMvTest, ASimulatedKX823DescribesItselfThroughTheDriver)
{
    const ViSession handle = Open("PCI::KX823");
    ASSERT_NE(0u, handle);
    TakeLines();
    const IS_IdentityMv identity(handle, IS_Definitions::D1Class);
    EXPECT_EQ("Vornell Technologies", identity.Maker());
    EXPECT_STREQ("KX823", identity.Model().Data());
    ViChar model[256] = {};
    ViInt32 serial = 0;
    ViInt32 bus = 0;
    ViInt32 slot = 0;
    ASSERT_EQ(VI_SUCCESS, Morvn_getInstrumentData(handle, model, &serial, &bus, &slot));
    EXPECT_EQ(serial, identity.SerialNumber());
    EXPECT_EQ(bus, identity.BusNumber());
    EXPECT_EQ(slot, identity.SlotNumber());
    ViInt32 channels = 0;
    ASSERT_EQ(VI_SUCCESS, Morvn_getNbrChannels(handle, &channels));
    EXPECT_EQ(channels, identity.NbrChannels());
    EXPECT_EQ(1, identity.NbrModules());
    EXPECT_EQ(0, identity.ModuleNumber());
    ViInt32 common = 0;
    ViInt32 device = 0;
    ASSERT_EQ(VI_SUCCESS, Morvn_getVersion(handle, 2, &common));
    ASSERT_EQ(VI_SUCCESS, Morvn_getVersion(handle, 3, &device));
    EXPECT_EQ(QStringLiteral("C%1-D%2").arg(common).arg(device), identity.Eeprom());
    EXPECT_FALSE(identity.OptionsText().contains(QRegularExpression(QStringLiteral(",[^ ]"))));
    EXPECT_EQ(0, identity.Common());

    Z_Property tree("identity");
    identity.ToProperty(tree);
    const std::vector<std::string> expected = {
        "sn",       "moduleNumber", "bus",       "logicalDevice", "posInCrate", "crateNumber",
        "class",    "model",        "modules",   "options",       "EEPROM",     "CPLD",
        "channels", "totExtTr",     "confExtTr", "common",        "veto"};
    EXPECT_EQ(expected, KeysOf(tree));
    EXPECT_TRUE(Messages(TakeLines(), QStringLiteral("\tServer Collector")).isEmpty());
}

TEST_F(IS_IdentityMvTest, AModuleIdentityCarriesTheFiveBaseKeys)
{
    const ViSession handle = Open("PCI::KX823");
    const IS_IdentityMv module(handle, 0, IS_Definitions::D1Class);
    EXPECT_TRUE(module.IsModule());
    EXPECT_EQ(0, module.NbrChannels());
    EXPECT_STREQ("KX823", module.Model().Data());
    Z_Property tree("slave");
    module.ToProperty(tree);
    EXPECT_EQ((std::vector<std::string>{"sn", "moduleNumber", "bus", "logicalDevice", "posInCrate"}),
              KeysOf(tree));
    EXPECT_EQ(0, tree.ValueAsInteger(-5, "moduleNumber", 1));
}

TEST_F(IS_IdentityMvTest, ABadHandleKeepsTheStartValuesAndReportsEachCall)
{
    TakeLines();
    const IS_IdentityMv identity(0x7A7A7A7Au, IS_Definitions::T3Class);
    EXPECT_EQ(-1, identity.SerialNumber());
    EXPECT_EQ(-1, identity.BusNumber());
    EXPECT_EQ(-1, identity.SlotNumber());
    EXPECT_EQ(-1, identity.CrateNumber());
    EXPECT_EQ(1, identity.NbrModules());
    EXPECT_EQ(1, identity.Common());
    EXPECT_EQ(1, identity.Veto());
    const QStringList errors = Messages(TakeLines(), QStringLiteral("\tServer Collector"));
    EXPECT_EQ(1, errors.filter(QRegularExpression(QStringLiteral("^Morvn_getInstrumentData "))).size());
    EXPECT_EQ(1, errors.filter(QRegularExpression(QStringLiteral("^Morvn_getNbrChannels "))).size());
    EXPECT_EQ(3, errors.filter(QRegularExpression(QStringLiteral("^Morvn_getVersion "))).size());
}

TEST(IS_IdentityBase, NamesAndOptionsAsThePropertyWritesThem)
{
    ScriptedIdentity::Record record;
    record.model = "KX996";
    ScriptedIdentity identity(record);
    identity.SetName(0);
    EXPECT_STREQ("KX996", identity.Name().Data());
    identity.SetName(2);
    EXPECT_STREQ("KX996_2", identity.Name().Data());
    Z_Property tree("identity");
    identity.ToProperty(tree);
    EXPECT_STREQ("KX996_2", tree.ValueAsString("", "name", 1).Data());
    EXPECT_STREQ("None", tree.ValueAsString("", "options", 1).Data());

    ScriptedIdentity unnamed(record);
    Z_Property bare("identity");
    unnamed.ToProperty(bare);
    EXPECT_EQ(nullptr, bare.Children()->Property("name", 0));
}

// An IviScope class driver double: attributes by number, channel names by
// index, and what was reported.
class IviScopeDouble
{
public:
    std::map<ViAttr, std::string> texts;
    std::map<ViAttr, ViInt32> integers;
    std::map<ViAttr, ViBoolean> booleans;
    // What a text read answers besides its text: a warning still gives it.
    std::map<ViAttr, ViStatus> textStatuses;
    std::vector<std::string> channelNames;
    std::vector<ViStatus> reported;
    int locks = 0;
    int unlocks = 0;

    void Install()
    {
        IS_IviScopeCalls::Table table;
        table.lockSession = [this](ViSession) {
            ++locks;
            return VI_SUCCESS;
        };
        table.unlockSession = [this](ViSession) {
            ++unlocks;
            return VI_SUCCESS;
        };
        table.getAttributeViString = [this](ViSession, ViConstString, ViAttr attribute, ViInt32 size,
                                            ViChar* out) {
            const auto entry = texts.find(attribute);
            if (entry == texts.end()) {
                return failure;
            }
            std::strncpy(out, entry->second.c_str(), static_cast<size_t>(size) - 1);
            const auto status = textStatuses.find(attribute);
            return status != textStatuses.end() ? status->second : VI_SUCCESS;
        };
        table.getAttributeViInt32 = [this](ViSession, ViConstString, ViAttr attribute, ViInt32* out) {
            const auto entry = integers.find(attribute);
            return entry == integers.end() ? failure : (*out = entry->second, VI_SUCCESS);
        };
        table.getAttributeViBoolean = [this](ViSession, ViConstString, ViAttr attribute, ViBoolean* out) {
            const auto entry = booleans.find(attribute);
            return entry == booleans.end() ? failure : (*out = entry->second, VI_SUCCESS);
        };
        table.getSpecificDriverCHandle = [](ViSession, ViSession* handle) {
            *handle = 77;
            return VI_SUCCESS;
        };
        table.getChannelName = [this](ViSession, ViInt32 index, ViInt32 size, ViChar* out) {
            if (index < 1 || static_cast<size_t>(index) > channelNames.size()) {
                return failure;
            }
            std::strncpy(out, channelNames[static_cast<size_t>(index) - 1].c_str(),
                         static_cast<size_t>(size) - 1);
            return VI_SUCCESS;
        };
        table.coerceChannelName = [this](ViSession handle, ViConstString name, ViConstString* coerced) {
            coercedNames.push_back(std::to_string(handle) + ":" + name);
            *coerced = coercedNames.back().c_str();
            return VI_SUCCESS;
        };
        table.reportStatus = [this](const QString& label, ViSession, ViStatus status, const char*, int) {
            labels.append(label);
            reported.push_back(status);
            return status;
        };
        IS_IviScopeCalls::Install(std::move(table));
    }

    static constexpr ViStatus failure = static_cast<ViStatus>(0xBFFA0012u);
    // The engine keeps the coerced names; the caller copies each at once.
    std::vector<std::string> coercedNames;
    QStringList labels;
};

class IS_IdentityIviScopeTest : public ServerFixture
{
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        m_scope.texts = {{1050304, "TCPIP0::scope-7::INSTR"},
                         {1050305, "Lab__1234abc"},
                         {1050511, "Scopes Inc"},
                         {1050512, "DSO2"},
                         {1050327, "DSO1, DSO2 ,MSO4"}};
        m_scope.integers = {{1050203, 4}};
        m_scope.booleans = {{1050005, 1}};
        m_scope.channelNames = {"CH1", "MATH", "IN2", "CH3"};
        m_scope.Install();
    }

    IviScopeDouble m_scope;
    HostLookupHold m_hosts{"bench", {{"scope-7", {"192.168.5.17", "10.0.0.1"}}}};
};

TEST_F(IS_IdentityIviScopeTest, AScopeTakesItsPlaceFromItsHostsAddress)
{
    const IS_IdentityIviScope identity(9);
    EXPECT_EQ(IS_Definitions::IviScopeClass, identity.Class());
    EXPECT_STREQ("IviScope", identity.DriverKind().Data());
    EXPECT_EQ(5, identity.BusNumber());
    EXPECT_EQ(5, identity.CrateNumber());
    EXPECT_EQ(17, identity.SlotNumber());
    EXPECT_EQ(17, identity.PositionInCrate());
    EXPECT_EQ(1234, identity.SerialNumber());
    EXPECT_EQ("Scopes Inc", identity.Maker());
    EXPECT_STREQ("DSO2", identity.Model().Data());
    EXPECT_EQ(3, identity.NbrChannels());
    EXPECT_EQ((std::vector<std::string>{"CH1", "IN2", "CH3"}), identity.ChannelNames());
    EXPECT_EQ((std::vector<std::string>{"77:CH1", "77:IN2", "77:CH3"}), identity.CoercedChannelNames());
    EXPECT_TRUE(identity.IsSimulated());
    EXPECT_EQ(1, identity.NbrModules());
    EXPECT_TRUE(identity.IsComplete());
    EXPECT_TRUE(m_scope.reported.empty());
    EXPECT_EQ(m_scope.locks, m_scope.unlocks);
}

TEST_F(IS_IdentityIviScopeTest, AHostWithoutAddressLeavesTheIdentityIncomplete)
{
    m_scope.texts[1050304] = "TCPIP0::nowhere::INSTR";
    const IS_IdentityIviScope identity(9);
    EXPECT_EQ(-1, identity.SerialNumber());
    EXPECT_EQ(-1, identity.BusNumber());
    EXPECT_EQ(-1, identity.SlotNumber());
    EXPECT_TRUE(identity.Maker().isEmpty());
    EXPECT_STREQ("", identity.Model().Data());
    EXPECT_EQ(0, identity.NbrChannels());
    EXPECT_FALSE(identity.IsComplete());
    EXPECT_EQ(1, m_scope.unlocks);
}

TEST_F(IS_IdentityIviScopeTest, SerialNumbersComeFromTheLeadingDigitsAfterTheMark)
{
    const std::pair<const char*, int32_t> cases[] = {
        {"Lab__98765", 9876}, {"Lab__12", 12}, {"Lab__abc", 0}, {"Lab", 0}, {"a__b__77", 0}};
    for (const auto& [name, serial] : cases) {
        m_scope.texts[1050305] = name;
        EXPECT_EQ(serial, IS_IdentityIviScope(9).SerialNumber()) << name;
    }
}

TEST_F(IS_IdentityIviScopeTest, TheSupportedModelMustMatchAnEntryExactly)
{
    const std::pair<const char*, bool> cases[] = {
        {"DSO2", true}, {"MSO4", true}, {"dso2", false}, {"DSO", false}};
    for (const auto& [model, supported] : cases) {
        m_scope.texts[1050512] = model;
        EXPECT_EQ(supported, IS_IdentityIviScope(9).IsSupportedModel()) << model;
    }
}

// A model whose name holds a blank is found in the list that names it so,
// whose blanks after the commas do not count; a blank inside a name does,
// so a name with one more or one fewer is another model. The blanks an
// instrument pads its model with are no part of the name either.
TEST_F(IS_IdentityIviScopeTest, AModelWhoseNameHoldsABlankIsSupportedWhereListed)
{
    const std::pair<const char*, bool> cases[] = {
        {"DSO-X 3034A", true},  {"MSO-X 4104A", true},  {"DSO-X 3034", false},   {"DSO2", true},
        {"DSO-X3034A", false},  {"DSO 2", false},       {"MSO-X  4104A", false}, {"DSO2 ", true},
        {" DSO-X 3034A", true}, {"DSO-X 3034A  ", true}};
    m_scope.texts[1050327] = "DSO2, DSO-X 3034A,MSO-X 4104A";
    for (const auto& [model, supported] : cases) {
        m_scope.texts[1050512] = model;
        const IS_IdentityIviScope identity(9);
        EXPECT_EQ(supported, identity.IsSupportedModel()) << model;
        EXPECT_EQ(supported, identity.IsComplete()) << model;
    }
}

// A scope placed and supported is still no instrument of the server when
// none of its repeated capabilities is a channel.
TEST_F(IS_IdentityIviScopeTest, AScopeWithoutChannelsIsIncomplete)
{
    const std::pair<std::vector<std::string>, bool> cases[] = {
        {{"MATH", "REF1"}, false}, {{}, false}, {{"MATH", "IN1"}, true}};
    for (const auto& [names, complete] : cases) {
        m_scope.channelNames = names;
        m_scope.integers[1050203] = static_cast<ViInt32>(names.size());
        const IS_IdentityIviScope identity(9);
        EXPECT_TRUE(identity.IsSupportedModel()) << names.size();
        EXPECT_EQ(complete, identity.IsComplete()) << names.size();
    }
}

TEST_F(IS_IdentityIviScopeTest, AWarningOnAPlaceReadDoesNotEndTheUpdate)
{
    // A warning is no failure: the channels are read all the same, whichever
    // of the place's texts it comes with.
    constexpr ViStatus warning = 0x3FFC0101;
    for (const ViAttr attribute : {1050304, 1050305, 1050511, 1050512}) {
        m_scope.textStatuses = {{attribute, warning}};
        m_scope.reported.clear();
        const IS_IdentityIviScope identity(9);
        EXPECT_EQ(1234, identity.SerialNumber()) << attribute;
        EXPECT_STREQ("DSO2", identity.Model().Data()) << attribute;
        EXPECT_EQ(3, identity.NbrChannels()) << attribute;
        EXPECT_TRUE(identity.IsSimulated()) << attribute;
        EXPECT_TRUE(m_scope.reported.empty()) << attribute;
    }
}

TEST_F(IS_IdentityIviScopeTest, AFailingCallEndsTheUpdateAndIsReported)
{
    m_scope.texts.erase(1050511);
    const IS_IdentityIviScope identity(9);
    EXPECT_EQ(std::vector<ViStatus>{IviScopeDouble::failure}, m_scope.reported);
    EXPECT_EQ(QStringList{"Update: handle '9'"}, m_scope.labels);
    EXPECT_EQ(0, identity.NbrChannels());
    EXPECT_EQ(1, m_scope.unlocks);

    IS_IviScopeCalls::Uninstall();
    const IS_IdentityIviScope unloaded(9);
    EXPECT_EQ(-1, unloaded.SerialNumber());
    EXPECT_FALSE(unloaded.IsSupportedModel());
}
