#include "ExternalTool.h"
#include "FailingAllocations.h"
#include "HostLookupHold.h"
#include "IS_AttributeIvi.h"
#include "IS_ChannelInfo.h"
#include "IS_Definitions.h"
#include "IS_IdentityIviScope.h"
#include "IS_InstrumentFactoryIviScope.h"
#include "IS_InstrumentIviScope.h"
#include "IS_InstrumentList.h"
#include "IS_InstrumentSettingsBase.h"
#include "IS_InstrumentTekScope.h"
#include "IS_InstrumentVornellScope.h"
#include "IS_IviLibraries.h"
#include "IS_Options.h"
#include "IS_Status.h"
#include "IS_TrSrcInfo.h"
#include "IviScopeFake.h"
#include "MissingTool.h"
#include "ServerFixture.h"
#include "TurkishLocale.h"
#include "Z_Property.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <new>
#include <vector>

#include <unistd.h>

namespace {

class IS_InstrumentIviScopeTest : public ServerFixture
{
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        m_fake = std::make_unique<IviScopeFake>();
        IS_InstrumentFactoryIviScope::RegisterWithServer();
    }
    void TearDown() override
    {
        m_fake.reset();
        ServerFixture::TearDown();
    }

    // A scope of the fake made as the factory makes it.
    std::unique_ptr<IS_InstrumentBase> Make(IviScopeFake::Scope scope)
    {
        m_fake->AddScope(scope);
        const ViSession session = static_cast<ViSession>(m_fake->sessions.size());
        return IS_InstrumentFactoryIviScope::MakeScope(std::make_unique<IS_IdentityIviScope>(session));
    }

    static QString Text(const Z_Property& property)
    {
        std::ostringstream out;
        out << property;
        return QString::fromStdString(out.str());
    }

    // Every lock given back once the scopes given are gone. The scope's
    // machine takes and gives the session lock on its own thread while it
    // idles, so while a scope lives that thread may hold the lock for a
    // moment, one it is about to give back; a scope's end ends its machine,
    // and what any thread still holds then it has kept. The count is read
    // under the fake's mutex as the lock calls change it.
    template <typename... Scopes> bool LocksBalancedAfterClosing(Scopes&... scopes) const
    {
        (scopes.reset(), ...);
        const std::lock_guard lock(m_fake->mutex);
        for (const auto& [thread, depth] : m_fake->lockDepth) {
            if (depth != 0) {
                return false;
            }
        }
        return true;
    }

    std::unique_ptr<IviScopeFake> m_fake;
    HostLookupHold m_hosts{"bench", {{"lab-scope", {"10.0.3.5"}}}};
};

TEST_F(IS_InstrumentIviScopeTest, ChannelAndSourceRecordsAreNamedByTheChannelCount)
{
    IviScopeFake::Scope four{"Scope__0101"};
    std::unique_ptr<IS_InstrumentBase> small = Make(four);
    ASSERT_NE(nullptr, small);
    EXPECT_EQ(4, small->NbrChannelInfos());
    EXPECT_STREQ("ch1", small->ChannelInfo(1)->Name().Data());
    EXPECT_STREQ("TRG ch4", small->TrSrcInfo(4)->Name().Data());
    EXPECT_STREQ("ext1", small->TrSrcInfo(-1)->Name().Data());
    auto& scope = dynamic_cast<IS_InstrumentIviScope&>(*small);
    EXPECT_EQ("CH2", scope.ChannelName(2));
    EXPECT_EQ("", scope.ChannelName(5));
    EXPECT_EQ("", scope.ChannelName(0));

    IviScopeFake::Scope twelve{"Scope__0202"};
    twelve.channels.clear();
    for (int n = 1; n <= 12; ++n) {
        twelve.channels.push_back("IN" + std::to_string(n));
    }
    std::unique_ptr<IS_InstrumentBase> large = Make(twelve);
    ASSERT_NE(nullptr, large);
    EXPECT_STREQ("ch01", large->ChannelInfo(1)->Name().Data());
    EXPECT_STREQ("ch12", large->ChannelInfo(12)->Name().Data());
    EXPECT_STREQ("trSrc ch12", large->TrSrcInfo(12)->Name().Data());
    EXPECT_TRUE(LocksBalancedAfterClosing(small, large));
}

TEST_F(IS_InstrumentIviScopeTest, RunModesAndMachinesAnswerAsTheScopeDoes)
{
    std::unique_ptr<IS_InstrumentBase> scope = Make({"Scope__0101"});
    ASSERT_NE(nullptr, scope);
    EXPECT_TRUE(scope->IsStateMachineActive(IS_Definitions::SingleShotStateMachine) ||
                scope->ActiveStateMachine() != nullptr);
    for (const int32_t mode : {0, 6}) {
        EXPECT_TRUE(scope->Run(mode).contains(QString::number(IS_Status::UnsupportedMode))) << mode;
    }
    EXPECT_TRUE(
        scope->ActivateStateMachine(2).contains(QStringLiteral("No need to change the State Machine")));
    EXPECT_TRUE(scope->ActivateStateMachine(2).contains(QStringLiteral("663554")));
    // The single-shot machine takes the unlock from idle.
    EXPECT_TRUE(scope->Unlock().contains(QStringLiteral("Unlocking")));
    EXPECT_TRUE(scope->StartCalibration(false).contains(QStringLiteral("Not implemented")));
    // Scopes make no driver-library call.
    double value = 0.0;
    Z_String text;
    EXPECT_EQ(IS_Status::NotSupported,
              scope->Settings()->GetValueByName(scope.get(), scope->Handle(), "<0>serial", &value, &text));
    Z_Property identity("id");
    scope->IdentityAsProperty(identity);
    EXPECT_TRUE(Text(identity).contains(QStringLiteral("IviScopeClass")));
    EXPECT_TRUE(LocksBalancedAfterClosing(scope));
}

TEST_F(IS_InstrumentIviScopeTest, AccessorsMapTextsAndNumbers)
{
    std::unique_ptr<IS_InstrumentBase> made = Make({"Scope__0101"});
    ASSERT_NE(nullptr, made);
    auto& scope = dynamic_cast<IS_InstrumentIviScope&>(*made);
    struct Case
    {
        const char* text;
        double number;
        double written;
    };
    for (const Case& c :
         {Case{"gnd", 0.0, 2.0}, Case{"xyz", 1.0, 1.0}, Case{"", 0.0, 0.0}, Case{"Dc", 0.0, 1.0}}) {
        double value = c.number;
        Z_String text(c.text);
        EXPECT_EQ(0, scope.SetChannelCoupling(2, &value, &text));
        EXPECT_EQ(c.written, (m_fake->numbers[{"CH2", IS_InstrumentIviScope::AttrVerticalCoupling}]))
            << c.text;
    }
    double format = 32.0;
    Z_String none;
    EXPECT_EQ(0, scope.SetDataFormat(0, &format, &none));
    EXPECT_EQ(64, scope.DataFormatValue());
    format = 16.0;
    scope.SetDataFormat(0, &format, &none);
    EXPECT_EQ(16, scope.DataFormatValue());
    IS_InstrumentBase::TraceMetaData metadata{};
    scope.ChannelMetadata(metadata, 1);
    EXPECT_EQ(2, metadata.sampleSize);
    EXPECT_EQ(1, metadata.nbrSegments);
    EXPECT_STREQ("S100", metadata.model.data());

    // "Off" changes no source; a source that is not the trigger's ignores
    // its level.
    m_fake->triggerSource = "CH1";
    m_fake->calls.clear();
    Z_String off("Off");
    double zero = 0.0;
    EXPECT_EQ(0, scope.SetTrSourceEnabled(3, &zero, &off));
    double level = 0.5;
    Z_String empty;
    EXPECT_EQ(0, scope.SetTrLevel(3, &level, &empty));
    EXPECT_TRUE(m_fake->calls.empty());
    Z_String on("On");
    EXPECT_EQ(0, scope.SetTrSourceEnabled(3, &zero, &on));
    EXPECT_EQ("CH3", m_fake->triggerSource);
    // An empty slope text selects the positive slope.
    EXPECT_EQ(0, scope.SetTrSlope(3, &zero, &empty));
    EXPECT_EQ(1, m_fake->triggerSlope);

    // The first field past the second of "*IDN?", or "not found".
    const std::pair<const char*, const char*> replies[] = {
        {"ACME,S100,SN42,1.0\n", "SN42"}, {"ACME,S100\n", "not found"}, {"", "not found"}};
    for (const auto& [reply, serial] : replies) {
        m_fake->replies["*IDN?"] = {reply};
        Z_String text;
        double unused = 0.0;
        scope.GetSerialNumberStr(0, &unused, &text);
        EXPECT_STREQ(serial, text.Data()) << reply;
    }
    EXPECT_TRUE(LocksBalancedAfterClosing(made));
}

TEST_F(IS_InstrumentIviScopeTest, IviAttributesFollowTheEnginesFacts)
{
    std::unique_ptr<IS_InstrumentBase> scope = Make({"Scope__0101"});
    ASSERT_NE(nullptr, scope);
    const uint32_t handle = scope->Handle();
    m_fake->facts[900] = {1, 0x10, false};
    m_fake->facts[901] = {1, 0, true};
    m_fake->facts[902] = {4, 0, false};
    IS_AttributeIvi readOnly(handle, 900, "ro", nullptr, nullptr, nullptr, nullptr, false);
    IS_AttributeIvi integer(handle, 901, "int", nullptr, nullptr, nullptr, nullptr, false);
    IS_AttributeIvi real(handle, 902, "real", nullptr, nullptr, nullptr, nullptr, false);
    EXPECT_TRUE(readOnly.IsReadOnly());
    EXPECT_TRUE(integer.IsPerChannel());
    double value = 3.0;
    Z_String text;
    m_fake->calls.clear();
    EXPECT_EQ(IS_Status::AttributeReadOnly, readOnly.Set(scope.get(), handle, 0, &value, &text));
    EXPECT_TRUE(m_fake->calls.empty());

    // A client's text gives the number; no number, NaN or past 32 bits for
    // an integer writes nothing.
    struct Write
    {
        const char* text;
        int32_t status;
        double written;
    };
    for (const Write& w : {Write{"12", 0, 12.0}, Write{"abc", IS_Status::PropertyNotWritable, 12.0},
                           Write{"nan", IS_Status::PropertyNotWritable, 12.0},
                           Write{"5e10", IS_Status::PropertyNotWritable, 12.0}, Write{"", 0, 7.0}}) {
        double number = 7.0;
        Z_String given(w.text);
        EXPECT_EQ(w.status, integer.Set(scope.get(), handle, 2, &number, &given)) << w.text;
        EXPECT_EQ(w.written, (m_fake->numbers[{"CH2", 901}])) << w.text;
    }
    // A refused channel: "n/a" and 0, nothing asked.
    Z_String refused;
    EXPECT_EQ(0, integer.Get(scope.get(), handle, -1, &value, &refused));
    EXPECT_STREQ("n/a", refused.Data());

    // Discrete table of integers with empty command strings.
    IviRangeTableEntry entries[] = {{8, 0, 0, const_cast<ViString>(""), 0},
                                    {16, 0, 0, nullptr, 0},
                                    {64, 0, 0, const_cast<ViString>(""), 0},
                                    {0, 0, 0, IVI_RANGE_TABLE_END_STRING, 0}};
    IviRangeTable table{0, 0, 0, nullptr, entries};
    m_fake->rangeTables[901] = &table;
    Z_Property range("attrRange");
    EXPECT_EQ(0, integer.Range(scope.get(), handle, 0, &range));
    EXPECT_EQ(
        "[attrRange=\n [name=\"int\"]\n [attrType=\"long\"]\n [prefix=\"none\"]\n [rangeType=\"discrete\"]\n "
        "[1=\"8\"]\n [2=\"16\"]\n [3=\"64\"]\n [count=3]]",
        Text(range).trimmed());
    Z_Property readOnlyRange("attrRange");
    m_fake->rangeTables[900] = &table;
    EXPECT_EQ(IS_Status::AttributeReadOnly, readOnly.Range(scope.get(), handle, 0, &readOnlyRange));
    EXPECT_TRUE(Text(readOnlyRange).contains(QStringLiteral("readOnly")));

    // A range table refused by the instrument: 10 tries.
    m_fake->rangeTableStatus[902] = IS_Status::IviInstrumentStatus;
    TakeLines();
    Z_Property invalid("attrRange");
    EXPECT_EQ(IS_Status::IviInstrumentStatus, real.Range(scope.get(), handle, 0, &invalid));
    EXPECT_EQ(10, Messages(TakeLines(), QStringLiteral("Ivi_GetAttrRangeTable")).size());
    EXPECT_TRUE(Text(invalid).contains(QStringLiteral("invalid")));

    // Rounded to 12 digits.
    m_fake->numbers[{"", 902}] = 1.23456789012345;
    Z_Property values("values");
    real.PropertyOf(values, scope.get(), handle, 0);
    EXPECT_DOUBLE_EQ(1.23456789012, values.ValueAsReal(0.0, "real", 1));

    // A failed type query: every direct access is refused.
    m_fake->factStatus = static_cast<ViStatus>(0xBFFA0012u);
    IS_AttributeIvi unknown(handle, 903, "unknown", nullptr, nullptr, nullptr, nullptr, false);
    m_fake->factStatus = 0;
    EXPECT_EQ(IS_Status::UnknownValueType, unknown.Get(scope.get(), handle, 0, &value, &text));
    EXPECT_EQ(IS_Status::UnknownValueType, unknown.Set(scope.get(), handle, 0, &value, &text));
    EXPECT_TRUE(LocksBalancedAfterClosing(scope));
}

// A coupling text the class names none of is looked for, in any case, in the
// class driver's range table. Qt sets the locale of the user in the server's
// program: a Turkish one, whose case tables pair 'i' with the dotless letter,
// finds the driver's names as the "C" locale does. (The sanitizers' own
// strcasecmp compares ASCII letters whatever the locale: a build without them
// shows the difference.)
TEST_F(IS_InstrumentIviScopeTest, ACouplingOfTheDriversTableIsFoundInATurkishLocale)
{
    std::unique_ptr<IS_InstrumentBase> made = Make({"Scope__0101"});
    ASSERT_NE(nullptr, made);
    auto& scope = dynamic_cast<IS_InstrumentIviScope&>(*made);
    ViChar limited[] = "ac_limit";
    ViChar impedance[] = "Hi_Z";
    IviRangeTableEntry entries[] = {
        {1000, 0, 0, limited, 0}, {1001, 0, 0, impedance, 0}, {0, 0, 0, IVI_RANGE_TABLE_END_STRING, 0}};
    IviRangeTable table{0, 0, 0, nullptr, entries};
    m_fake->rangeTables[IS_InstrumentIviScope::AttrVerticalCoupling] = &table;
    const TurkishLocale turkish;
    if (!turkish.Active()) {
        made.reset();
        MV_SKIP_FOR_MISSING_TOOL() << "localedef or the locale sources are missing";
    }
    const std::pair<const char*, double> cases[] = {
        {"ac_limit", 1000.0}, {"AC_LIMIT", 1000.0}, {"hi_z", 1001.0}, {"HI_Z", 1001.0}};
    for (const auto& [given, written] : cases) {
        double value = 0.0;
        Z_String text(given);
        EXPECT_EQ(0, scope.SetChannelCoupling(2, &value, &text)) << given;
        EXPECT_EQ(written, (m_fake->numbers[{"CH2", IS_InstrumentIviScope::AttrVerticalCoupling}])) << given;
    }
    EXPECT_TRUE(LocksBalancedAfterClosing(made));
}

TEST_F(IS_InstrumentIviScopeTest, ANumberWrittenAsTextCountsAsChangedOnlyWhenItDiffers)
{
    m_fake->facts[1250001] = {4, 0, true};
    m_fake->facts[1250002] = {4, 0, true};
    m_fake->facts[1250009] = {1, 0, false};
    std::unique_ptr<IS_InstrumentBase> scope = Make({"Scope__0101"});
    ASSERT_NE(nullptr, scope);
    IS_InstrumentSettingsBase& settings = *scope->Settings();
    int32_t seen = 0;
    settings.ChangedSince(seen);
    // Attributes written straight to the class driver, as a client's
    // attribute write gives them: a text.
    struct Write
    {
        const char* name;
        const char* text;
        bool changes;
    };
    for (const Write& w : {Write{"<ch1>chOffset", "0.25", true}, Write{"<ch1>chOffset", "0.25", false},
                           Write{"<ch1>chOffset", "0.250", false}, Write{"<ch1>chOffset", "-0.5", true},
                           Write{"<ch2>chFullScale", "2", true}, Write{"<ch2>chFullScale", "2e0", false},
                           Write{"samples", "1000", true}, Write{"samples", "1000", false}}) {
        EXPECT_EQ(0, scope->SetAttributeValueText(QString::fromLatin1(w.name), QString::fromLatin1(w.text)))
            << w.name << " " << w.text;
        EXPECT_EQ(w.changes, settings.ChangedSince(seen)) << w.name << " " << w.text;
    }
    // The same value as a number, as a configuration writes it, is no change
    // either.
    EXPECT_EQ(0, scope->SetAttributeText("<ch1>chOffset", -0.5, Z_String()));
    EXPECT_FALSE(settings.ChangedSince(seen));
    EXPECT_DOUBLE_EQ(-0.5, (m_fake->numbers[{"CH1", 1250002}]));
    EXPECT_DOUBLE_EQ(1000.0, (m_fake->numbers[{"", 1250009}]));
    EXPECT_TRUE(LocksBalancedAfterClosing(scope));
}

TEST_F(IS_InstrumentIviScopeTest, RangeTablesOfEachKindDescribeTheirEntries)
{
    std::unique_ptr<IS_InstrumentBase> scope = Make({"Scope__0101"});
    ASSERT_NE(nullptr, scope);
    const uint32_t handle = scope->Handle();
    ViChar volts[] = "VOLTS";
    ViChar none[] = "";
    struct Case
    {
        const char* what;
        ViInt32 iviType;
        ViInt32 tableType;
        std::vector<IviRangeTableEntry> entries;
        const char* expected;
    };
    const Case cases[] = {
        {"discrete reals",
         4,
         0,
         {{0.5, 0, 0, none, 0}, {1e-3, 0, 0, nullptr, 0}},
         "[attrType=\"double\"]\n [prefix=\"none\"]\n [rangeType=\"discrete\"]\n [1=\"0.5\"]\n "
         "[2=\"0.001\"]\n "
         "[count=2]"},
        {"discrete integers truncated",
         1,
         0,
         {{2.7, 0, 0, nullptr, 0}, {-1.5, 0, 0, nullptr, 0}},
         "[attrType=\"long\"]\n [prefix=\"none\"]\n [rangeType=\"discrete\"]\n [1=\"2\"]\n [2=\"-1\"]\n "
         "[count=2]"},
        // Numbers of more than six digits are listed whole: a record length
        // of 1048576 offered as 1.04858e+06 would read back as another one,
        // and as no integer at all.
        {"discrete integers of seven digits",
         1,
         0,
         {{1048576.0, 0, 0, nullptr, 0}, {1e6, 0, 0, nullptr, 0}, {-2000000.5, 0, 0, nullptr, 0}},
         "[attrType=\"long\"]\n [prefix=\"none\"]\n [rangeType=\"discrete\"]\n [1=\"1048576\"]\n "
         "[2=\"1000000\"]\n [3=\"-2000000\"]\n [count=3]"},
        {"discrete reals of more than six digits",
         4,
         0,
         {{1.25e9 + 7.0, 0, 0, nullptr, 0}, {2.5e-7, 0, 0, nullptr, 0}, {1e12, 0, 0, nullptr, 0}},
         "[attrType=\"double\"]\n [prefix=\"none\"]\n [rangeType=\"discrete\"]\n [1=\"1250000007\"]\n "
         "[2=\"2.5e-07\"]\n [3=\"1e+12\"]\n [count=3]"},
        {"discrete command texts",
         1,
         0,
         {{1, 0, 0, volts, 0}, {2, 0, 0, none, 0}},
         "[attrType=\"long\"]\n [prefix=\"none\"]\n [rangeType=\"discrete\"]\n [1=\"VOLTS\"]\n [2=\"2\"]\n "
         "[count=2]"},
        {"ranges",
         4,
         1,
         {{1e-3, 10.0, 1e-3, nullptr, 0}, {20.0, 50.0, 0.0, nullptr, 0}},
         "[attrType=\"double\"]\n [prefix=\"none\"]\n [rangeType=\"ranges\"]\n [1=\n  [min=0.001]\n  "
         "[max=10.]\n  [step=0.001]]\n [2=\n  [min=20.]\n  [max=50.]\n  [step=0.]]\n [count=2]"},
        // A coerced table gives the values it coerces to, in the exponent
        // form with 15 decimals that the driver-library attributes give too.
        {"coerced",
         4,
         2,
         {{0.0, 1.0, 0.5, nullptr, 0}, {1.0, 5.0, 2.5, nullptr, 0}, {5.0, 9.0, 1.0 / 3.0, nullptr, 0}},
         "[attrType=\"double\"]\n [prefix=\"none\"]\n [rangeType=\"discrete\"]\n "
         "[1=\"5.000000000000000e-01\"]\n [2=\"2.500000000000000e+00\"]\n [3=\"3.333333333333333e-01\"]\n "
         "[count=3]"},
        {"empty", 1, 1, {}, "[attrType=\"long\"]\n [prefix=\"none\"]\n [rangeType=\"ranges\"]\n [count=0]"},
    };
    ViAttr id = 950;
    for (const Case& c : cases) {
        std::vector<IviRangeTableEntry> entries = c.entries;
        entries.push_back({0, 0, 0, IVI_RANGE_TABLE_END_STRING, 0});
        IviRangeTable table{c.tableType, 0, 0, nullptr, entries.data()};
        m_fake->facts[id] = {c.iviType, 0, false};
        m_fake->rangeTables[id] = &table;
        IS_AttributeIvi attribute(handle, id, "a", nullptr, nullptr, nullptr, nullptr, false);
        Z_Property range("attrRange");
        EXPECT_EQ(0, attribute.Range(scope.get(), handle, 0, &range)) << c.what;
        EXPECT_EQ(QStringLiteral("[attrRange=\n [name=\"a\"]\n ") + QLatin1String(c.expected) +
                      QLatin1Char(']'),
                  Text(range).trimmed())
            << c.what;
        ++id;
    }
    // No table at all.
    m_fake->facts[id] = {4, 0, false};
    IS_AttributeIvi bare(handle, id, "bare", nullptr, nullptr, nullptr, nullptr, false);
    Z_Property range("attrRange");
    EXPECT_EQ(IS_Status::NoRangeTable, bare.Range(scope.get(), handle, 0, &range));
    EXPECT_TRUE(Text(range).contains(QStringLiteral("[rangeType=\"noRange\"]")));
    EXPECT_TRUE(LocksBalancedAfterClosing(scope));
}

TEST_F(IS_InstrumentIviScopeTest, ChannelEnableAndTriggerSourceReadAsWords)
{
    std::unique_ptr<IS_InstrumentBase> scope = Make({"Scope__0101"});
    ASSERT_NE(nullptr, scope);
    const uint32_t handle = scope->Handle();
    m_fake->facts[IS_AttributeIvi::ChannelEnabledId] = {13, 0, true};
    m_fake->facts[IS_AttributeIvi::TriggerSourceId] = {5, 0, false};
    IS_AttributeIvi enabled(handle, IS_AttributeIvi::ChannelEnabledId, "chEnabled", nullptr, nullptr, nullptr,
                            nullptr, false);
    m_fake->numbers[{"CH2", IS_AttributeIvi::ChannelEnabledId}] = 1.0;
    m_fake->numbers[{"CH3", IS_AttributeIvi::ChannelEnabledId}] = 0.0;
    for (const auto& [channel, word] : {std::pair<int32_t, const char*>{2, "enabled"}, {3, "disabled"}}) {
        Z_Property values("values");
        enabled.PropertyOf(values, scope.get(), handle, channel);
        EXPECT_STREQ(word, values.ValueAsString(Z_String(), "chEnabled", 1).Data()) << channel;
    }

    // Straight from the driver: a source is on when the driver's source is
    // the scope's own name of that channel, the external one for -1.
    IS_AttributeIvi source(handle, IS_AttributeIvi::TriggerSourceId, "trSrc", nullptr, nullptr, nullptr,
                           nullptr, true);
    struct Case
    {
        const char* driverSource;
        int32_t channel;
        const char* word;
    };
    for (const Case& c :
         {Case{"CH3", 3, "On"}, Case{"CH3", 1, "Off"}, Case{"CH3", -1, "Off"}, Case{"CHANNEL3", 3, "Off"},
          Case{"VAL_EXTERNAL", -1, "On"}, Case{"VAL_EXTERNAL", 1, "Off"}, Case{"CH1", 0, "Off"}}) {
        m_fake->triggerSource = c.driverSource;
        Z_Property values("values");
        source.PropertyOf(values, scope.get(), handle, c.channel);
        EXPECT_STREQ(c.word, values.ValueAsString(Z_String(), "trSrc", 1).Data())
            << c.driverSource << " " << c.channel;
    }
    // Through the scope's own accessor.
    m_fake->triggerSource = "CH2";
    IS_AttributeBase* served = scope->Settings()->FindAttribute(Z_String("trSrcEnabled"));
    ASSERT_NE(nullptr, served);
    for (const auto& [channel, word] : {std::pair<int32_t, const char*>{2, "On"}, {4, "Off"}}) {
        Z_Property values("values");
        served->PropertyOf(values, scope.get(), handle, channel);
        EXPECT_STREQ(word, values.ValueAsString(Z_String(), "trSrcEnabled", 1).Data()) << channel;
    }
    EXPECT_TRUE(LocksBalancedAfterClosing(scope));
}

TEST_F(IS_InstrumentIviScopeTest, TheSampleRateSetsTheTimeWindowOnly)
{
    std::unique_ptr<IS_InstrumentBase> made = Make({"Scope__0101"});
    ASSERT_NE(nullptr, made);
    auto& scope = dynamic_cast<IS_InstrumentIviScope&>(*made);
    constexpr ViAttr TimePerRecord = 1250007;
    struct Case
    {
        int32_t index;
        double rate;
        int32_t status;
        std::vector<std::string> calls;
    };
    // The record length the driver gives is 1000 points.
    const Case cases[] = {
        {0, 2.0e9, 0, {"SetReal64  1250007"}}, {0, 0.0, 0, {}}, {-1, 1.0e9, IS_Status::NegativeChannel, {}}};
    for (const Case& c : cases) {
        m_fake->calls.clear();
        m_fake->numbers[{"", TimePerRecord}] = 1.0;
        double rate = c.rate;
        Z_String none;
        EXPECT_EQ(c.status, scope.SetSampleRate(c.index, &rate, &none)) << c.rate;
        EXPECT_EQ(c.calls, m_fake->calls) << c.rate;
        EXPECT_DOUBLE_EQ(c.calls.empty() ? 1.0 : 5.0e-7, (m_fake->numbers[{"", TimePerRecord}])) << c.rate;
    }
    EXPECT_TRUE(LocksBalancedAfterClosing(made));
}

TEST_F(IS_InstrumentIviScopeTest, TheSamplingIntervalRangeInvertsTheRateRange)
{
    // The maker's scopes read their ranges from the model's file in the
    // driver folder.
    struct Case
    {
        const char* model;
        const char* file;
        const char* expected;
    };
    const Case cases[] = {
        {"VS104",
         "[VS104=[samplingFreq=[attrType='double'][prefix='none'][rangeType='ranges'][count=1]"
         "[1=[min=1.0e6][max=1.0e9][step=1.0e6]]]]",
         "[1=\n   [max=1e-06]\n   [min=1e-09]\n   [step=1e-06]]"},
        // The limits, or the count, quoted, as the discrete rates below are.
        {"VS504",
         "[VS504=[samplingFreq=[attrType='double'][prefix='none'][rangeType='ranges'][count=1]"
         "[1=[min='1.0e6'][max='1.0e9'][step='1.0e6']]]]",
         "[1=\n   [max=1e-06]\n   [min=1e-09]\n   [step=1e-06]]"},
        {"VS604",
         "[VS604=[samplingFreq=[attrType='double'][prefix='none'][rangeType='discrete'][count='2']"
         "[1='1e9'][2='4e9']]]",
         "[1=\"1e-09\"]\n  [2=\"2.5e-10\"]"},
        {"VS204",
         "[VS204=[samplingFreq=[attrType='double'][prefix='none'][rangeType='discrete'][count=3]"
         "[1='1e9'][2='4e9'][3='0']]]",
         "[1=\"1e-09\"]\n  [2=\"2.5e-10\"]\n  [3=\"0\"]"},
        // Rates written as plain numbers, as the server's own discrete
        // ranges are: an integer and a real entry are inverted alike.
        {"VS404",
         "[VS404=[samplingFreq=[attrType='double'][prefix='none'][rangeType='discrete'][count=3]"
         "[1=1000000000][2=4e9][3=0]]]",
         "[3=0]\n  [2=\"2.5e-10\"]\n  [1=\"1e-09\"]"},
        // No rate range: none for the interval either.
        {"VS304", nullptr, "[rangeType=\"noRange\"]"},
    };
    ViSession session = 0;
    for (const Case& c : cases) {
        if (c.file != nullptr) {
            QFile file(PathOf(QStringLiteral("driver/%1.ranges").arg(QLatin1String(c.model))));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.file);
            file.close();
        }
        IviScopeFake::Scope vornell{std::string("Vornell__010") + std::to_string(++session)};
        vornell.maker = "Vornell Technologies";
        vornell.model = c.model;
        std::unique_ptr<IS_InstrumentBase> scope = Make(vornell);
        ASSERT_NE(nullptr, scope) << c.model;
        Z_Property out("range");
        out.AddProperty("name", Z_String("samplingInterval"));
        EXPECT_EQ(0, scope->SamplingIntervalRange(0, &out)) << c.model;
        const QString text = Text(out);
        EXPECT_TRUE(text.contains(QLatin1String(c.expected))) << c.model << "\n" << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("[name=\"samplingInterval\"]"))) << text.toStdString();
        // A range's readers take its count as a number: a quoted one in the
        // answer would make them fail on the range it answers.
        const Z_Property* answered = out.Property("count", -1);
        if (c.file != nullptr) {
            ASSERT_NE(nullptr, answered) << c.model << "\n" << text.toStdString();
            EXPECT_EQ(Z_Property::Z_PropertyType::Integer, answered->Type()) << c.model << "\n"
                                                                             << text.toStdString();
        }
    }
    EXPECT_TRUE(LocksBalancedAfterClosing());
}

TEST_F(IS_InstrumentIviScopeTest, TheTraceDescriptorIsReadBackByPythonsStruct)
{
    // Full scale and offset per channel.
    m_fake->facts[1250001] = {4, 0, true};
    m_fake->facts[1250002] = {4, 0, true};
    std::unique_ptr<IS_InstrumentBase> made = Make({"Scope__0101"});
    ASSERT_NE(nullptr, made);
    auto& scope = dynamic_cast<IS_InstrumentIviScope&>(*made);
    m_fake->numbers[{"", 1250009}] = 2500.0;
    m_fake->numbers[{"", 1250109}] = -2.5e-7;
    m_fake->numbers[{"CH3", 1250001}] = 4.0;
    m_fake->numbers[{"CH3", 1250002}] = 0.5;
    double format = 16.0;
    Z_String none;
    scope.SetDataFormat(0, &format, &none);
    Z_String probe("probe3");
    double unused = 0.0;
    ASSERT_EQ(0, scope.Settings()->SetValue(&scope, scope.Handle(), 3, "channelName", &unused, &probe));
    Z_String name("bench scope");
    ASSERT_EQ(0, scope.Settings()->SetValue(&scope, scope.Handle(), 0, "name", &unused, &name));
    scope.ChannelInfo(3)->SetTimeOffset(3e-9);
    IS_InstrumentBase::TraceMetaData metadata{};
    scope.ChannelMetadata(metadata, 3);
    IS_InstrumentBase::TraceMetaData::Image image{};
    metadata.ToImage(image);

    const QString python = ExternalTool::Python({QStringLiteral("struct")});
    if (python.isEmpty()) {
        MV_SKIP_FOR_MISSING_TOOL() << "no Python";
    }
    QFile file(PathOf(QStringLiteral("descriptor.bin")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(image.data()), static_cast<qint64>(image.size()));
    file.close();
    const ExternalTool::Result result = ExternalTool::RunPython(
        python,
        QStringLiteral("import struct, sys\n"
                       "data = open(sys.argv[1], 'rb').read()\n"
                       "assert len(data) == struct.calcsize('<6i13d7i64s64s64s64s64si') == 480\n"
                       "f = struct.unpack('<6i13d7i64s64s64s64s64si', data)\n"
                       "text = lambda b: b.split(b'\\0')[0].decode()\n"
                       "print(*f[0:6], *['%.12g' % x for x in f[6:19]], *f[19:26], sep='|')\n"
                       "print(text(f[26]), text(f[27]), text(f[28]), text(f[29]), text(f[30]), f[31], "
                       "sep='|')\n"),
        {file.fileName()});
    ASSERT_EQ(0, result.exitCode) << result.output.toStdString();
    const QStringList lines = result.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(2, lines.size()) << result.output.toStdString();
    EXPECT_EQ(
        QStringLiteral("0|0|1|2500|2|1|1000000000|-2.5e-07|3e-09|0|0|0|0|1|1|1|0|-1.5|2.5|0|0|0|0|0|0|0"),
        lines[0]);
    EXPECT_EQ(QStringLiteral("V|S100|bench scope|probe3|Stop|0"), lines[1]);
}

// The server declares the IVI calls with the driver's Vi types and range
// table; the stand-in has its own copy, checked against the same layout.
TEST(IS_IviLayoutTest, TheRangeTableHasTheEnginesLayout)
{
    EXPECT_EQ(4u, sizeof(ViSession));
    EXPECT_EQ(4u, sizeof(ViAttr));
    EXPECT_EQ(0u, offsetof(IviRangeTableEntry, discreteOrMinValue));
    EXPECT_EQ(8u, offsetof(IviRangeTableEntry, maxValue));
    EXPECT_EQ(16u, offsetof(IviRangeTableEntry, coercedValue));
    EXPECT_EQ(24u, offsetof(IviRangeTableEntry, cmdString));
    EXPECT_EQ(32u, offsetof(IviRangeTableEntry, cmdValue));
    EXPECT_EQ(40u, sizeof(IviRangeTableEntry));
    EXPECT_EQ(0u, offsetof(IviRangeTable, type));
    EXPECT_EQ(4u, offsetof(IviRangeTable, hasMin));
    EXPECT_EQ(6u, offsetof(IviRangeTable, hasMax));
    EXPECT_EQ(8u, offsetof(IviRangeTable, customInfo));
    EXPECT_EQ(16u, offsetof(IviRangeTable, rangeValues));
    EXPECT_EQ(24u, sizeof(IviRangeTable));
}

TEST_F(IS_InstrumentIviScopeTest, TektronixScopesSpeakScpi)
{
    IviScopeFake::Scope tek{"Tek__0303"};
    tek.maker = "TEKTRONIX";
    std::unique_ptr<IS_InstrumentBase> made = Make(tek);
    ASSERT_NE(nullptr, made);
    auto& scope = dynamic_cast<IS_InstrumentTekScope&>(*made);
    const std::vector<std::string> start = {"LOCK ALL", "ACQ:SAMP RT", "SAV:WAVE:FILEF INTERN",
                                            "ACQ:STATE STOP"};
    std::vector<std::string> sent;
    for (const std::string& command : m_fake->commands) {
        if (std::find(start.begin(), start.end(), command) != start.end()) {
            sent.push_back(command);
        }
    }
    EXPECT_EQ(start, sent);

    m_fake->commands.clear();
    double scale = 8.0;
    Z_String none;
    EXPECT_EQ(0, scope.SetChannelFullScale(3, &scale, &none));
    double points = 1048576.0;
    EXPECT_EQ(0, scope.SetRecordLength(0, &points, &none));
    EXPECT_EQ((std::vector<std::string>{"CH3:SCA 0.8", "HOR:MODE:RECO 1048576"}), m_fake->commands);

    m_fake->replies["CH2:SCA?"] = {"5.0E-1\n"};
    double full = 0.0;
    Z_String text;
    EXPECT_EQ(0, scope.GetChannelFullScale(2, &full, &text));
    EXPECT_EQ(5.0, full);
    // The reply is a tenth of the full scale: handed on as the text, it
    // would read and copy as 0.5.
    EXPECT_STREQ("", text.Data());
    EXPECT_EQ(QStringLiteral("5"), scope.AttributeValueText(QStringLiteral("<ch2>chFullScale")));
    Z_String refused;
    EXPECT_EQ(IS_Status::NegativeChannel, scope.GetChannelFullScale(0, &full, &refused));
    EXPECT_STREQ("n/a", refused.Data());

    for (const auto& [reply, locked] : {std::pair<const char*, uint8_t>{"ALL\n", 1}, {"NONE\n", 0}}) {
        m_fake->replies["LOCK?"] = {reply};
        uint8_t flag = 7;
        EXPECT_EQ(0, scope.IsFrontPanelLocked(flag));
        EXPECT_EQ(locked, flag) << reply;
    }

    // A read that keeps failing by the instrument's own error: 10 tries.
    m_fake->reads = 0;
    m_fake->readStatuses.assign(12, IS_Status::IviInstrumentStatus);
    TakeLines();
    EXPECT_EQ(IS_Status::IviInstrumentStatus, scope.GetRecordLength(0, &full, &text));
    EXPECT_EQ(10, m_fake->reads);
    EXPECT_EQ(10, Messages(TakeLines(), QStringLiteral("Ivi_ReadInstrData of [HOR:MODE:RECO?]")).size());
    m_fake->readStatuses.clear();

    m_fake->commands.clear();
    EXPECT_EQ(0, scope.SaveWaveforms(QStringLiteral("D:\\runs\\exp\"1\\scope.h5")));
    ASSERT_FALSE(m_fake->commands.empty());
    EXPECT_EQ("FILESystem:MKDir \"D:\\runs\\exp\"\"1\"", m_fake->commands.front());
    // A "%" in the folder or file name is part of the name.
    m_fake->commands.clear();
    EXPECT_EQ(0, scope.SaveWaveforms(QStringLiteral("D:\\runs\\50%1\\run%2.h5")));
    const auto firstSave =
        std::find_if(m_fake->commands.begin(), m_fake->commands.end(),
                     [](const std::string& command) { return command.rfind("SAV:WAVE CH1,", 0) == 0; });
    ASSERT_NE(firstSave, m_fake->commands.end());
    EXPECT_EQ("SAV:WAVE CH1,\"D:\\runs\\50%1\\run%2_CH1.wfm\"", *firstSave);
    m_fake->commands.clear();
    EXPECT_NE(0, scope.SaveWaveforms(QStringLiteral("D:\\runs\\a\nb\\scope.h5")));
    EXPECT_TRUE(m_fake->commands.empty());
    EXPECT_TRUE(LocksBalancedAfterClosing(made));
}

// A Tektronix scope whose making runs out of memory once it has locked its
// front panel (its settings being read for the locked panel) unlocks the
// panel again before the exception goes on: no destructor runs for it, and
// the scope's panel stayed locked for whoever stands at it.
TEST_F(IS_InstrumentIviScopeTest, ATektronixScopeMadeInPartOutOfMemoryUnlocksItsFrontPanel)
{
    IviScopeFake::Scope tek{"Tek__0303"};
    tek.maker = "TEKTRONIX";
    m_fake->AddScope(tek);
    auto identity = std::make_unique<IS_IdentityIviScope>(1);
    ASSERT_TRUE(identity->IsComplete());
    m_fake->commands.clear();
    const std::thread::id making = std::this_thread::get_id();
    m_fake->beforeGetString = [making] {
        if (std::this_thread::get_id() == making) {
            throw std::bad_alloc();
        }
    };
    EXPECT_THROW(IS_InstrumentFactoryIviScope::MakeScope(std::move(identity)), std::bad_alloc);
    m_fake->beforeGetString = nullptr;
    const std::vector<std::string>& sent = m_fake->commands;
    const auto locked = std::find(sent.begin(), sent.end(), "LOCK ALL");
    ASSERT_NE(sent.end(), locked);
    EXPECT_EQ("LOCK NON", sent.back());
    EXPECT_EQ(std::vector<ViSession>{1}, m_fake->closed);
    EXPECT_TRUE(LocksBalancedAfterClosing());
}

// A scope's answer to an integer attribute that no 32-bit integer holds
// writes no child into the configuration; one that fits is written whole.
TEST_F(IS_InstrumentIviScopeTest, AnIntegerAnswerPast32BitsWritesNoConfigurationChild)
{
    IviScopeFake::Scope tek{"Tek__0303"};
    tek.maker = "TEKTRONIX";
    m_fake->facts[1250009] = {1, 0, false};
    std::unique_ptr<IS_InstrumentBase> made = Make(tek);
    ASSERT_NE(nullptr, made);
    IS_AttributeBase* samples = made->Settings()->FindAttribute("samples");
    ASSERT_NE(nullptr, samples);
    const std::pair<const char*, const char*> cases[] = {{"2147483648\n", ""},
                                                         {"-1E308\n", ""},
                                                         {"9.9E37\n", ""},
                                                         {"2147483647\n", "2147483647"},
                                                         {"1000\n", "1000"}};
    for (const auto& [reply, written] : cases) {
        m_fake->replies["HOR:MODE:RECO?"] = {reply};
        Z_Property property("setup");
        samples->PropertyOf(property, made.get(), made->Handle(), 0);
        const int32_t* child = property.FindInteger("samples");
        EXPECT_EQ(QString::fromLatin1(written), child != nullptr ? QString::number(*child) : QString())
            << reply;
    }
}

TEST_F(IS_InstrumentIviScopeTest, TheFactoryOpensListedNamesByTheirNumberAndMaker)
{
    IviScopeFake::Scope generic{"Scope__0101"};
    IviScopeFake::Scope vornell{"Vornell__0202"};
    vornell.maker = "Vornell Instruments";
    IviScopeFake::Scope tek{"Tek__0303"};
    tek.maker = "tektronix";
    IviScopeFake::Scope tekMore{"TekMore__0404"};
    tekMore.maker = "Tektronix Inc";
    IviScopeFake::Scope noHost{"NoHost__0505"};
    noHost.resource = "TCPIP0::unknown-host::INSTR";
    // A model text of the scope's own is shown as it stands, placeholders and all.
    IviScopeFake::Scope percent{"Percent__0606"};
    percent.model = "S%3%1";
    for (const auto& scope : {generic, vornell, tek, tekMore, noHost, percent}) {
        m_fake->AddScope(scope);
    }
    StoreOption(QStringLiteral("IviScope/LogicalNames"),
                QStringList{"Scope__0101,2", "Vornell__0202,2", "Other,0", "NoComma", "Tek__0303,2",
                            "TekMore__0404,2", "Unknown__0909,2", "NoHost__0505,2", "Percent__0606,2"});
    IS_InstrumentList list;
    IS_InstrumentFactoryIviScope factory;
    factory.Detect(list);
    ASSERT_EQ(5, list.Size());
    EXPECT_NE(nullptr, dynamic_cast<IS_InstrumentIviScope*>(list.At(0)));
    EXPECT_NE(nullptr, dynamic_cast<IS_InstrumentVornellScope*>(list.At(1)));
    EXPECT_NE(nullptr, dynamic_cast<IS_InstrumentTekScope*>(list.At(2)));
    EXPECT_EQ(nullptr, dynamic_cast<IS_InstrumentTekScope*>(list.At(3)));
    EXPECT_EQ(101, list.At(0)->Identity().SerialNumber());
    const QStringList lines = TakeLines();
    EXPECT_EQ(1, Messages(lines, QStringLiteral("Cannot create the instrument Unknown__0909.")).size());
    EXPECT_EQ(1, Messages(lines, QStringLiteral("Invalid or not supported identity")).size());
    EXPECT_EQ(4, Messages(lines, QStringLiteral("model: S100")).size());
    EXPECT_EQ(1, Messages(lines, QStringLiteral("model: S%3%1, s/n: 606, options: ")).size());

    uint8_t locked = 0;
    EXPECT_EQ(0, list.At(1)->IsFrontPanelLocked(locked));
    EXPECT_EQ(1, locked);
    EXPECT_EQ(0, list.At(1)->LockFrontPanel(false));
    list.At(1)->IsFrontPanelLocked(locked);
    EXPECT_EQ(0, locked);

    IS_Options::instance()->SetValue(QStringLiteral("IviScope/SkipInitOnStartup"), 1);
    IS_InstrumentList none;
    IS_InstrumentFactoryIviScope skipping;
    EXPECT_EQ(0, skipping.Detect(none));
    EXPECT_EQ(0, none.Size());
    // The detected scopes end with the list's hand-out, and their machines with them.
    list.TakeAll();
    EXPECT_TRUE(LocksBalancedAfterClosing());
}

// A detection that runs out of memory once a scope's session is open and
// locked (its identity being read) gives the lock back and closes the
// session, once, before the exception goes on to the server, and the next
// detection makes the scope.
TEST_F(IS_InstrumentIviScopeTest, ADetectionThatRunsOutOfMemoryClosesTheSessionItOpened)
{
    m_fake->AddScope({"Scope__0101"});
    StoreOption(QStringLiteral("IviScope/LogicalNames"), QStringList{"Scope__0101,2"});
    bool thrown = false;
    m_fake->beforeGetString = [&thrown] {
        if (!thrown) {
            thrown = true;
            throw std::bad_alloc();
        }
    };
    IS_InstrumentList list;
    IS_InstrumentFactoryIviScope factory;
    EXPECT_THROW(factory.Detect(list), std::bad_alloc);
    m_fake->beforeGetString = nullptr;
    EXPECT_EQ(0, list.Size());
    ASSERT_EQ(1u, m_fake->sessions.size());
    EXPECT_EQ(std::vector<ViSession>{m_fake->sessions.begin()->first}, m_fake->closed);
    factory.Detect(list);
    EXPECT_EQ(1, list.Size());
    list.TakeAll();
}

// A detection whose memory runs out as the scope's instrument is allocated,
// before the instrument takes the session, gives the lock back and closes
// the session before the exception goes on, and the next detection makes
// the scope: the session was counted as the instrument's from the call on,
// so it stayed open for good.
TEST_F(IS_InstrumentIviScopeTest, ADetectionOutOfMemoryForTheInstrumentClosesTheSession)
{
    struct Case
    {
        const char* maker;
        // The instrument's allocation, the one that fails.
        std::size_t size;
    };
    const Case cases[] = {{"TEKTRONIX", sizeof(IS_InstrumentTekScope)},
                          {"Vornell Instruments", sizeof(IS_InstrumentVornellScope)},
                          {"Generic", sizeof(IS_InstrumentIviScope)}};
    StoreOption(QStringLiteral("IviScope/LogicalNames"), QStringList{"Scope__0101,2"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maker);
        m_fake.reset();
        m_fake = std::make_unique<IviScopeFake>();
        IviScopeFake::Scope scope{"Scope__0101"};
        scope.maker = c.maker;
        m_fake->AddScope(scope);
        // From the identity's first read on, once the session is open and
        // locked: nothing it allocates comes near an instrument's size.
        std::optional<failing_allocations::AllocationCeiling> ceiling;
        m_fake->beforeGetString = [&ceiling, &c] {
            if (!ceiling) {
                ceiling.emplace(c.size - 1);
            }
        };
        IS_InstrumentList list;
        IS_InstrumentFactoryIviScope factory;
        EXPECT_THROW(factory.Detect(list), std::bad_alloc);
        ASSERT_TRUE(failing_allocations::failed);
        ceiling.reset();
        m_fake->beforeGetString = nullptr;
        EXPECT_EQ(0, list.Size());
        EXPECT_EQ(std::vector<ViSession>{1}, m_fake->closed);
        EXPECT_TRUE(LocksBalancedAfterClosing());
        factory.Detect(list);
        EXPECT_EQ(1, list.Size());
        list.TakeAll();
    }
}

// A range file cut short does not parse: its scope is left out with the
// reason, and the scope listed after it is still opened. The detection
// throws nothing to the server, whose start would end there.
TEST_F(IS_InstrumentIviScopeTest, AScopeWhoseRangeFileDoesNotParseIsLeftOut)
{
    QFile file(PathOf(QStringLiteral("driver/VS104.ranges")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[VS104=[samplingFreq=[attrType='double'][prefix='none'");
    file.close();
    IviScopeFake::Scope vornell{"Vornell__0202"};
    vornell.maker = "Vornell Instruments";
    vornell.model = "VS104";
    m_fake->AddScope(vornell);
    m_fake->AddScope({"Scope__0101"});
    StoreOption(QStringLiteral("IviScope/LogicalNames"), QStringList{"Vornell__0202,2", "Scope__0101,2"});
    IS_InstrumentList list;
    IS_InstrumentFactoryIviScope factory;
    EXPECT_NO_THROW(factory.Detect(list));
    ASSERT_EQ(1, list.Size());
    EXPECT_EQ(101, list.At(0)->Identity().SerialNumber());
    const QStringList lines = TakeLines();
    EXPECT_EQ(1, Messages(lines, QStringLiteral("Cannot create the instrument Vornell__0202.")).size())
        << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(1, Messages(lines, QStringLiteral("Bad Property file syntax")).size())
        << lines.join(QLatin1Char('\n')).toStdString();
    // The scope made in part closed its session, once.
    ViSession refused = 0;
    for (const auto& [session, name] : m_fake->sessions) {
        if (name == "Vornell__0202") {
            refused = session;
        }
    }
    EXPECT_EQ(1, std::count(m_fake->closed.begin(), m_fake->closed.end(), refused));
}

// A range file cut short just after a bracket is cut short as well: the
// lists it leaves open held entries that the scope took for all there is
// (a range without its maximum and step, the ranges of the attributes after
// the cut gone). It is left out with the reason, as one cut inside a value;
// a whole file with line ends or text after it is used. An empty file, cut
// before its first bracket, is refused as well.
TEST_F(IS_InstrumentIviScopeTest, ARangeFileCutAfterABracketIsLeftOutAsAnyCutFile)
{
    const std::string whole =
        "[VS104=[samplingFreq=[attrType='double'][prefix='none'][rangeType='ranges'][count=1]"
        "[1=[min=1.0e6][max=1.0e9][step=1.0e6]]]]";
    struct Case
    {
        std::string text;
        bool used;
    };
    const Case cases[] = {
        {whole.substr(0, whole.find("[rangeType")), false},
        {whole.substr(0, whole.find("[step")), false},
        {whole.substr(0, whole.size() - 1), false},
        {whole.substr(0, whole.size() - 3), false},
        {whole, true},
        {whole + "\r\n", true},
        {"\xEF\xBB\xBF" + whole + "\n", true},
        {whole + "\nsaved by hand\n", true},
        {"", false},
        {" \r\n", false},
    };
    int32_t serial = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QFile file(PathOf(QStringLiteral("driver/VS104.ranges")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.text.data(), static_cast<qint64>(c.text.size()));
        file.close();
        const std::string name = "Vornell__0" + std::to_string(++serial);
        IviScopeFake::Scope vornell{name};
        vornell.maker = "Vornell Instruments";
        vornell.model = "VS104";
        m_fake->AddScope(vornell);
        StoreOption(QStringLiteral("IviScope/LogicalNames"),
                    QStringList{QString::fromStdString(name) + ",2"});
        IS_InstrumentList list;
        IS_InstrumentFactoryIviScope factory;
        EXPECT_NO_THROW(factory.Detect(list));
        const QStringList lines = TakeLines();
        EXPECT_EQ(c.used ? 1 : 0, list.Size()) << lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(c.used ? 0 : 1, Messages(lines, QStringLiteral("Bad Property file syntax")).size())
            << lines.join(QLatin1Char('\n')).toStdString();
        list.TakeAll();
    }
}

// A folder that bears the range file's name is no range file: its first
// read threw out of the scope's creation. The scope is opened as with no
// range file, and nothing says a range file is used.
TEST_F(IS_InstrumentIviScopeTest, AFolderOfTheRangeFilesNameIsNoRangeFile)
{
    ASSERT_TRUE(QDir().mkpath(PathOf(QStringLiteral("driver/VS104.ranges"))));
    IviScopeFake::Scope vornell{"Vornell__0202"};
    vornell.maker = "Vornell Instruments";
    vornell.model = "VS104";
    m_fake->AddScope(vornell);
    StoreOption(QStringLiteral("IviScope/LogicalNames"), QStringList{"Vornell__0202,2"});
    IS_InstrumentList list;
    IS_InstrumentFactoryIviScope factory;
    EXPECT_NO_THROW(factory.Detect(list));
    EXPECT_EQ(1, list.Size());
    const QStringList lines = TakeLines();
    EXPECT_TRUE(Messages(lines, QStringLiteral("attribute range file")).isEmpty())
        << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(Messages(lines, QStringLiteral("Cannot create the instrument")).isEmpty())
        << lines.join(QLatin1Char('\n')).toStdString();
    list.TakeAll();
}

TEST_F(IS_InstrumentIviScopeTest, TwoThreadsLoadOnceAndGiveEveryLockBack)
{
    IviScopeFake::Scope generic{"Scope__0101"};
    m_fake->AddScope(generic);
    // Both threads ask before anything is loaded.
    IS_IviLibraries::SetSeam({[](const QString& name) {
                                  ++IviScopeFake::current->opens;
                                  return name != QLatin1String("niivi");
                              },
                              [](const QString&, const char* entry) { return IviScopeFake::Entry(entry); },
                              [](const QString&) {}});
    m_fake->opens = 0;
    std::atomic<int> ready{0};
    const auto load = [&ready] {
        ++ready;
        while (ready < 2) {
            std::this_thread::yield();
        }
        EXPECT_EQ(0, IS_IviLibraries::ClassDriverStatus());
    };
    std::thread first(load);
    std::thread second(load);
    first.join();
    second.join();
    // "niivi", "ivi" and "IviScope", once each.
    EXPECT_EQ(3, m_fake->opens.load());

    std::unique_ptr<IS_InstrumentBase> made =
        IS_InstrumentFactoryIviScope::MakeScope(std::make_unique<IS_IdentityIviScope>(1));
    ASSERT_NE(nullptr, made);
    auto& scope = dynamic_cast<IS_InstrumentIviScope&>(*made);
    const auto read = [&scope](int32_t channel) {
        for (int i = 0; i < 50; ++i) {
            double value = 0.0;
            Z_String text;
            EXPECT_EQ(0, scope.GetChannelCoupling(channel, &value, &text));
        }
    };
    std::thread one(read, 1);
    std::thread two(read, 2);
    one.join();
    two.join();
    EXPECT_TRUE(LocksBalancedAfterClosing(made));
}

// The session calls of a detection in order ("close 1", "unlock 1" ...),
// through the fake; the specific driver session is refused from its second
// request on, so the identity reads but the scope cannot start.
struct SessionTrail
{
    static std::vector<std::string>& Calls()
    {
        static std::vector<std::string> calls;
        return calls;
    }
    static int& SpecificRequests()
    {
        static int requests = 0;
        return requests;
    }
    template <typename Call> static Call* Fake(const char* entry)
    {
        return reinterpret_cast<Call*>(IviScopeFake::Entry(entry));
    }
    static ViStatus Close(ViSession session)
    {
        Calls().push_back("close " + std::to_string(session));
        return Fake<ViStatus(ViSession)>("IviScope_close")(session);
    }
    // Run, when set, as an unlock returns.
    static std::function<void()>& AfterUnlock()
    {
        static std::function<void()> afterUnlock;
        return afterUnlock;
    }
    static ViStatus Unlock(ViSession session, ViBoolean* acquired)
    {
        Calls().push_back("unlock " + std::to_string(session));
        const ViStatus status =
            Fake<ViStatus(ViSession, ViBoolean*)>("IviScope_UnlockSession")(session, acquired);
        if (AfterUnlock()) {
            AfterUnlock()();
        }
        return status;
    }
    static ViStatus Specific(ViSession session, ViSession* specific)
    {
        if (++SpecificRequests() > 1) {
            return static_cast<ViStatus>(0xBFFA0012u);
        }
        return Fake<ViStatus(ViSession, ViSession*)>("IviScope_GetSpecificDriverCHandle")(session, specific);
    }
    // The trail in place of the fake's close and unlock, with the specific
    // driver session refused after the identity's or not.
    static void Install(bool startRefused)
    {
        Calls().clear();
        SpecificRequests() = 0;
        AfterUnlock() = nullptr;
        static bool refused = false;
        refused = startRefused;
        IS_IviLibraries::SetSeam({[](const QString& name) { return name != QLatin1String("niivi"); },
                                  [](const QString&, const char* entry) -> QFunctionPointer {
                                      const std::string name(entry);
                                      if (name == "IviScope_close") {
                                          return reinterpret_cast<QFunctionPointer>(&Close);
                                      }
                                      if (name == "IviScope_UnlockSession") {
                                          return reinterpret_cast<QFunctionPointer>(&Unlock);
                                      }
                                      if (refused && name == "IviScope_GetSpecificDriverCHandle") {
                                          return reinterpret_cast<QFunctionPointer>(&Specific);
                                      }
                                      return IviScopeFake::Entry(entry);
                                  },
                                  [](const QString&) {}});
    }
};

// A fresh fake of one scope of the maker, its session calls on the trail.
void TrailedScope(std::unique_ptr<IviScopeFake>& fake, const char* maker)
{
    fake.reset();
    fake = std::make_unique<IviScopeFake>();
    IviScopeFake::Scope scope{"Scope__0101"};
    scope.maker = maker;
    fake->AddScope(scope);
    SessionTrail::Install(false);
}

TEST_F(IS_InstrumentIviScopeTest, AScopeThatCannotStartLeavesItsClosedSessionAlone)
{
    m_fake->AddScope({"Scope__0101"});
    SessionTrail::Install(true);
    StoreOption(QStringLiteral("IviScope/LogicalNames"), QStringList{"Scope__0101,2"});
    IS_InstrumentList list;
    IS_InstrumentFactoryIviScope factory;
    factory.Detect(list);
    EXPECT_EQ(0, list.Size());
    EXPECT_EQ(1, Messages(TakeLines(), QStringLiteral("Cannot create the instrument Scope__0101.")).size());
    const std::vector<std::string>& calls = SessionTrail::Calls();
    const auto closed = std::find(calls.begin(), calls.end(), "close 1");
    ASSERT_NE(calls.end(), closed);
    EXPECT_EQ(1, std::count(calls.begin(), calls.end(), "close 1"));
    // Nothing reaches a session after its close: a closed handle may
    // already name another session.
    EXPECT_EQ(std::vector<std::string>(), std::vector<std::string>(closed + 1, calls.end()));
}

// A scope whose making runs out of memory once it has taken the session (its
// settings being read as the front panel locks) ends closing the session,
// and the detection, whose lock went with the session, leaves the closed
// handle alone as the exception goes on.
TEST_F(IS_InstrumentIviScopeTest, AScopeMadeInPartOutOfMemoryLeavesItsClosedSessionAlone)
{
    for (const char* maker : {"TEKTRONIX", "Vornell Instruments"}) {
        SCOPED_TRACE(maker);
        TrailedScope(m_fake, maker);
        // The identity reads four texts and the supported models; the next
        // text read on this thread is the scope's own.
        int reads = 0;
        const std::thread::id detecting = std::this_thread::get_id();
        m_fake->beforeGetString = [&reads, detecting] {
            if (std::this_thread::get_id() == detecting && ++reads == 6) {
                throw std::bad_alloc();
            }
        };
        StoreOption(QStringLiteral("IviScope/LogicalNames"), QStringList{"Scope__0101,2"});
        IS_InstrumentList list;
        IS_InstrumentFactoryIviScope factory;
        EXPECT_THROW(factory.Detect(list), std::bad_alloc);
        m_fake->beforeGetString = nullptr;
        EXPECT_EQ(0, list.Size());
        const std::vector<std::string>& calls = SessionTrail::Calls();
        const auto closed = std::find(calls.begin(), calls.end(), "close 1");
        ASSERT_NE(calls.end(), closed);
        EXPECT_EQ(1, std::count(calls.begin(), calls.end(), "close 1"));
        EXPECT_EQ(std::vector<std::string>(), std::vector<std::string>(closed + 1, calls.end()));
    }
}

// A scope made whole whose detection runs out of memory after it is either
// listed, named, its session given back by the detection, or not listed at
// all: one that could not be listed ends with the closing of its session,
// and the detection's lock went with it, so the detection leaves the closed
// handle alone as the exception goes on. Listed before it was named, a
// naming cut short left a listed scope with no name.
TEST_F(IS_InstrumentIviScopeTest, AScopeMadeWholeIsListedNamedOrLeavesItsClosedSessionAlone)
{
    StoreOption(QStringLiteral("IviScope/LogicalNames"), QStringList{"Scope__0101,2"});
    for (const char* maker : {"Generic", "TEKTRONIX", "Vornell Instruments"}) {
        SCOPED_TRACE(maker);
        const auto freshScope = [this, maker] { TrailedScope(m_fake, maker); };
        // A whole detection counts the unlocks on its thread: the one before
        // the detection's own ends the making of the scope.
        freshScope();
        const std::thread::id detecting = std::this_thread::get_id();
        int unlocks = 0;
        SessionTrail::AfterUnlock() = [&unlocks, detecting] {
            unlocks += std::this_thread::get_id() == detecting ? 1 : 0;
        };
        {
            IS_InstrumentList list;
            IS_InstrumentFactoryIviScope factory;
            factory.Detect(list);
            // The scope's end unlocks too.
            SessionTrail::AfterUnlock() = nullptr;
            ASSERT_EQ(1, list.Size());
        }
        long thrown = 0;
        for (long number = 1;; ++number) {
            SCOPED_TRACE(number);
            freshScope();
            std::optional<failing_allocations::FailingAllocations> failing;
            SessionTrail::AfterUnlock() = [&failing, number, unlocks, detecting, seen = 0]() mutable {
                if (std::this_thread::get_id() == detecting && ++seen == unlocks - 1) {
                    failing.emplace(number, true);
                }
            };
            IS_InstrumentList list;
            IS_InstrumentFactoryIviScope factory;
            try {
                factory.Detect(list);
            } catch (const std::bad_alloc&) {
                ++thrown;
            }
            SessionTrail::AfterUnlock() = nullptr;
            const bool failed = failing && failing_allocations::failed;
            failing.reset();
            if (list.Size() == 1) {
                EXPECT_NE(0u, list.At(0)->Identity().Name().Length());
            }
            list.TakeAll();
            const std::vector<std::string>& calls = SessionTrail::Calls();
            const auto closed = std::find(calls.begin(), calls.end(), "close 1");
            ASSERT_NE(calls.end(), closed);
            EXPECT_EQ(1, std::count(calls.begin(), calls.end(), "close 1"));
            EXPECT_EQ(std::vector<std::string>(), std::vector<std::string>(closed + 1, calls.end()));
            if (!failed) {
                break;
            }
        }
        EXPECT_LT(0, thrown);
    }
}

} // namespace

// The count of the rate range may come from the model's file as written, in
// any of the forms its numbers take. The interval range is built from the
// entries the range holds: a count far beyond them made one request look up
// every number up to it, for hours at the largest.
TEST_F(IS_InstrumentIviScopeTest, TheSamplingIntervalRangeTakesOnlyTheEntriesTheFileHolds)
{
    const char* const counts[] = {"2147483647", "0x7FFFFFFF", "2.1e9"};
    ViSession session = 0;
    for (const char* count : counts) {
        QFile file(PathOf(QStringLiteral("driver/VS104.ranges")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(
            QByteArray("[VS104=[samplingFreq=[attrType='double'][prefix='none'][rangeType='ranges'][count=") +
            count + "][1=[min=1.0e6][max=1.0e9][step=1.0e6]]]]");
        file.close();
        IviScopeFake::Scope vornell{std::string("Vornell__020") + std::to_string(++session)};
        vornell.maker = "Vornell Technologies";
        vornell.model = "VS104";
        std::unique_ptr<IS_InstrumentBase> scope = Make(vornell);
        ASSERT_NE(nullptr, scope) << count;
        Z_Property out("range");
        out.AddProperty("name", Z_String("samplingInterval"));
        // The watchdog of a request that does not end.
        ::alarm(60);
        EXPECT_EQ(0, scope->SamplingIntervalRange(0, &out)) << count;
        ::alarm(0);
        const QString text = Text(out);
        EXPECT_TRUE(text.contains(QLatin1String("[1=\n   [max=1e-06]\n   [min=1e-09]\n   [step=1e-06]]")))
            << count << "\n"
            << text.toStdString();
    }
    EXPECT_TRUE(LocksBalancedAfterClosing());
}
