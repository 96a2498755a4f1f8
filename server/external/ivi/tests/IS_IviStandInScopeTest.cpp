#include "CommaLocale.h"
#include "HostLookupHold.h"
#include "IS_Definitions.h"
#include "IS_IdentityBase.h"
#include "IS_InstrumentFactoryIviScope.h"
#include "IS_InstrumentIviScope.h"
#include "IS_InstrumentList.h"
#include "IS_InstrumentSettingsBase.h"
#include "IS_InstrumentTekScope.h"
#include "IS_InstrumentVornellScope.h"
#include "IS_IviLibraries.h"
#include "IS_Options.h"
#include "IS_Status.h"
#include "IviBenchStore.h"
#include "IviSimulation.h"
#include "IviStandInLibraries.h"
#include "MissingTool.h"
#include "ServerFixture.h"
#include "Z_Property.h"

#include <QStringList>

#include <algorithm>
#include <clocale>
#include <memory>

namespace {

// The server's scopes on the IVI stand-in, its libraries opened by their
// build paths through the loader's seam.
class IS_IviStandInScopeTest : public ServerFixture
{
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        IviSimulation::Reset();
        IviSimulation::SetStoreText(IviBenchStore);
        IviStandInLibraries::Install();
        IS_InstrumentFactoryIviScope::RegisterWithServer();
    }
    // The factory's detection of the logical names listed, into the list;
    // its status.
    static int32_t Detect(IS_InstrumentList& list, const QStringList& names)
    {
        StoreOption(QStringLiteral("IviScope/LogicalNames"), names);
        IS_InstrumentFactoryIviScope factory;
        return factory.Detect(list);
    }
    // What was written to a scope since its transcript was cleared: the
    // class driver's calls and the SCPI commands, without the queries.
    static std::vector<std::string> Writes(const std::string& logical)
    {
        std::vector<std::string> written = IviSimulation::Transcript(logical);
        const std::vector<std::string> commands = IviSimulation::Commands(logical);
        written.insert(written.end(), commands.begin(), commands.end());
        written.erase(std::remove_if(written.begin(), written.end(),
                                     [](const std::string& call) { return call.ends_with('?'); }),
                      written.end());
        return written;
    }
    void TearDown() override
    {
        IS_IviLibraries::ResetSeam();
        IviSimulation::Reset();
        ServerFixture::TearDown();
    }

    HostLookupHold m_hosts{"bench",
                           {{"192.168.5.17", {"192.168.5.17"}},
                            {"192.168.5.18", {"192.168.5.18"}},
                            {"192.168.5.19", {"192.168.5.19"}}}};
};

TEST_F(IS_IviStandInScopeTest, ListedScopesJoinByTheirMakerAndAnswerThroughTheStandIn)
{
    IS_InstrumentList list;
    Detect(list, {"Scope__0101,2", "Vornell__0202,2", "Unknown__0909,2", "Tek__0303,2", "NoHost__0404,2"});
    ASSERT_EQ(3, list.Size());
    EXPECT_NE(nullptr, dynamic_cast<IS_InstrumentIviScope*>(list.At(0)));
    EXPECT_NE(nullptr, dynamic_cast<IS_InstrumentVornellScope*>(list.At(1)));
    EXPECT_NE(nullptr, dynamic_cast<IS_InstrumentTekScope*>(list.At(2)));
    EXPECT_EQ(101, list.At(0)->Identity().SerialNumber());
    EXPECT_EQ(303, list.At(2)->Identity().SerialNumber());
    const QStringList lines = TakeLines();
    EXPECT_EQ(1, Messages(lines, QStringLiteral("Cannot create the instrument Unknown__0909.")).size());
    EXPECT_EQ(1, Messages(lines, QStringLiteral("Invalid or not supported identity")).size());
    // Refused sessions are closed.
    EXPECT_EQ(3, IviSimulation::OpenSessions());

    IS_InstrumentBase& generic = *list.At(0);
    EXPECT_EQ(0, generic.SetChannelAttribute(2, "chCoupling", 0.0, "gnd"));
    EXPECT_EQ("GND", generic.ChannelAttributeValueText("chCoupling", 2));
    QStringList names;
    generic.AttributeNames(names);
    EXPECT_TRUE(names.contains(QStringLiteral("chFullScale")));
    EXPECT_TRUE(names.contains(QStringLiteral("mode")));
    EXPECT_FALSE(names.contains(QStringLiteral("trThres2")));
    for (const int32_t mode : {0, 6}) {
        EXPECT_TRUE(generic.Run(mode).contains(QString::number(static_cast<int32_t>(0x800A210A)))) << mode;
    }
    EXPECT_TRUE(IviSimulation::FrontPanelLocked("Tek__0303"));
    EXPECT_EQ(0, list.At(2)->LockFrontPanel(false));
    EXPECT_FALSE(IviSimulation::FrontPanelLocked("Tek__0303"));
    for (const char* name : {"Scope__0101", "Vornell__0202", "Tek__0303"}) {
        EXPECT_EQ(0, IviSimulation::LockDepth(name)) << name;
    }
    list.TakeAll();
    EXPECT_EQ(0, IviSimulation::OpenSessions());
}

TEST_F(IS_IviStandInScopeTest, TheMakersScopeLocksByApplyingTheAcquisitionSettings)
{
    IS_InstrumentList list;
    Detect(list, QStringList{"Vornell__0202,2"});
    ASSERT_EQ(1, list.Size());
    IS_InstrumentBase& scope = *list.At(0);
    const uint32_t handle = scope.Handle();
    const std::vector<std::string> applied = {
        "IviScope_Abort", "IviScope_ConfigureTriggerModifier 1", "IviScope_ConfigureTrigger 1 0",
        "IviScope_ConfigureInitiateContinuous 0", "IviScope_ConfigureAcquisitionType 0"};
    // Made with every channel on and its front panel locked: the
    // acquisition settings applied.
    std::vector<std::string> made = {
        "IviScope_SetAttributeViBoolean 1250005 CH1 1", "IviScope_SetAttributeViBoolean 1250005 CH2 1",
        "IviScope_SetAttributeViBoolean 1250005 CH3 1", "IviScope_SetAttributeViBoolean 1250005 CH4 1"};
    made.insert(made.end(), applied.begin(), applied.end());
    EXPECT_EQ(made, IviSimulation::Transcript("Vornell__0202"));
    uint8_t locked = 0;
    EXPECT_EQ(0, scope.IsFrontPanelLocked(locked));
    EXPECT_EQ(1, locked);

    // Unlocking sends nothing; locking applies the settings again.
    IviSimulation::ClearTranscript("Vornell__0202");
    EXPECT_EQ(0, scope.LockFrontPanel(false));
    EXPECT_TRUE(IviSimulation::Transcript("Vornell__0202").empty());
    scope.IsFrontPanelLocked(locked);
    EXPECT_EQ(0, locked);
    EXPECT_EQ(0, scope.LockFrontPanel(true));
    EXPECT_EQ(applied, IviSimulation::Transcript("Vornell__0202"));

    // Sources named from the engine's channel table, at the level and
    // slope the driver holds; "Off" sends nothing. The level of a source
    // that is not the trigger's is not written.
    IviSimulation::ClearTranscript("Vornell__0202");
    double level = 0.25;
    Z_String none;
    EXPECT_EQ(0, scope.Settings()->SetValue(&scope, handle, 3, "trThres1", &level, &none));
    double unused = 0.0;
    Z_String off("Off");
    EXPECT_EQ(0, scope.Settings()->SetValue(&scope, handle, 3, "trSrcEnabled", &unused, &off));
    Z_String on("On");
    EXPECT_EQ(0, scope.Settings()->SetValue(&scope, handle, 3, "trSrcEnabled", &unused, &on));
    EXPECT_EQ(0, scope.Settings()->SetValue(&scope, handle, 3, "trThres1", &level, &none));
    EXPECT_EQ((std::vector<std::string>{"IviScope_ConfigureEdgeTriggerSource CH3 0 1",
                                        "IviScope_ConfigureEdgeTriggerSource CH3 0.25 1"}),
              IviSimulation::Transcript("Vornell__0202"));
    struct Read
    {
        int32_t channel;
        const char* text;
    };
    for (const Read& r : {Read{3, "On"}, Read{1, "Off"}, Read{-1, "n/a"}}) {
        double value = -1.0;
        Z_String text;
        EXPECT_EQ(0, scope.Settings()->GetValue(&scope, handle, r.channel, "trSrcEnabled", &value, &text))
            << r.channel;
        EXPECT_STREQ(r.text, text.Data()) << r.channel;
    }

    // A failing application leaves the panel locked all the same.
    constexpr int32_t refused = static_cast<int32_t>(0xBFFA0014u);
    IviSimulation::SetFailure("Vornell__0202", "IviScope_ConfigureTriggerModifier", refused);
    EXPECT_EQ(0, scope.LockFrontPanel(false));
    EXPECT_EQ(refused, scope.LockFrontPanel(true));
    scope.IsFrontPanelLocked(locked);
    EXPECT_EQ(1, locked);
    IviSimulation::ClearFailures();
    EXPECT_EQ(0, IviSimulation::LockDepth("Vornell__0202"));
    list.TakeAll();
    EXPECT_EQ(0, IviSimulation::OpenSessions());
}

TEST_F(IS_IviStandInScopeTest, TheSamplingIntervalWritesTheTimeWindowAndGivesItsStatus)
{
    IS_InstrumentList list;
    Detect(list, QStringList{"Scope__0101,2"});
    ASSERT_EQ(1, list.Size());
    auto& scope = dynamic_cast<IS_InstrumentIviScope&>(*list.At(0));
    IviSimulation::SetRecordLength("Scope__0101", 1000);
    constexpr int32_t refused = static_cast<int32_t>(0xBFFA0014u);
    struct Case
    {
        double interval;
        const char* failing;
        int32_t status;
        std::vector<std::string> calls;
    };
    // 1 ns over 1000 points: a window of 1 us, and no rate written.
    const Case cases[] = {
        {1.0e-9, "", 0, {"IviScope_SetAttributeViReal64 1250007 1e-06"}},
        {0.0, "", 0, {}},
        {1.0e-9, "IviScope_ActualRecordLength", refused, {}},
        {1.0e-9, "IviScope_SetAttributeViReal64", refused, {}},
    };
    for (const Case& c : cases) {
        IviSimulation::ClearFailures();
        if (*c.failing != '\0') {
            IviSimulation::SetFailure("Scope__0101", c.failing, refused);
        }
        IviSimulation::ClearTranscript("Scope__0101");
        double interval = c.interval;
        Z_String none;
        EXPECT_EQ(c.status, scope.SetSamplingInterval(0, &interval, &none)) << c.failing;
        EXPECT_EQ(c.calls, IviSimulation::Transcript("Scope__0101")) << c.failing;
    }
    IviSimulation::ClearFailures();
    EXPECT_EQ(0, IviSimulation::LockDepth("Scope__0101"));
}

TEST_F(IS_IviStandInScopeTest, TheTektronixScopeSpeaksScpiToTheStandIn)
{
    IS_InstrumentList list;
    Detect(list, {"Tek__0303,2"});
    ASSERT_EQ(1, list.Size());
    auto& scope = dynamic_cast<IS_InstrumentTekScope&>(*list.At(0));
    // Its making: the front panel locked (the settings read back in full
    // after it: queries only), real-time sampling, the scope's own waveform
    // format, acquisitions stopped.
    std::vector<std::string> making = IviSimulation::Commands("Tek__0303");
    const auto queries = std::remove_if(making.begin(), making.end(),
                                        [](const std::string& text) { return text.ends_with('?'); });
    EXPECT_NE(queries, making.end());
    making.erase(queries, making.end());
    EXPECT_EQ(
        (std::vector<std::string>{"LOCK ALL", "ACQ:SAMP RT", "SAV:WAVE:FILEF INTERN", "ACQ:STATE STOP"}),
        making);
    IviSimulation::ClearTranscript("Tek__0303");
    Z_String none;
    double points = 1048576.0;
    EXPECT_EQ(0, scope.SetRecordLength(0, &points, &none));
    double scale = 8.0;
    EXPECT_EQ(0, scope.SetChannelFullScale(3, &scale, &none));
    double offset = -0.25;
    EXPECT_EQ(0, scope.SetChannelOffset(3, &offset, &none));
    double delay = 1.5e-6;
    EXPECT_EQ(0, scope.SetTrDelay(0, &delay, &none));
    double rate = 2.5e9;
    EXPECT_EQ(0, scope.SetSampleRate(0, &rate, &none));
    // Numbers with up to 15 digits; the sample rate as the scope's own.
    EXPECT_EQ((std::vector<std::string>{"HOR:MODE:RECO 1048576", "CH3:SCA 0.8", "CH3:OFFS -0.25",
                                        "HOR:DEL:TIM 1.5e-06", "HOR:MODE:SAMPLER 2500000000"}),
              IviSimulation::Commands("Tek__0303"));
    struct Read
    {
        const char* what;
        int32_t index;
        int32_t (IS_InstrumentTekScope::*get)(int32_t, double*, Z_String*);
        double value;
    };
    for (const Read& r : {Read{"record length", 0, &IS_InstrumentTekScope::GetRecordLength, 1048576.0},
                          Read{"full scale", 3, &IS_InstrumentTekScope::GetChannelFullScale, 8.0},
                          Read{"offset", 3, &IS_InstrumentTekScope::GetChannelOffset, -0.25},
                          Read{"delay", 0, &IS_InstrumentTekScope::GetTrDelay, 1.5e-6},
                          Read{"rate", 0, &IS_InstrumentTekScope::GetSampleRate, 2.5e9}}) {
        double value = 0.0;
        Z_String text;
        EXPECT_EQ(0, (scope.*r.get)(r.index, &value, &text)) << r.what;
        EXPECT_DOUBLE_EQ(r.value, value) << r.what;
    }
    // A reply that failed reads left unread answers no later query: the
    // scope drops it when the next command comes.
    IviSimulation::SetFailure("Tek__0303", "Ivi_ReadInstrData", IS_Status::IviInstrumentStatus, 0, 10);
    double value = 0.0;
    Z_String text;
    EXPECT_EQ(IS_Status::IviInstrumentStatus, scope.GetRecordLength(0, &value, &text));
    EXPECT_EQ(0, scope.GetChannelFullScale(3, &value, &text));
    EXPECT_DOUBLE_EQ(8.0, value);
    // Values read as texts and written back, as a copy of settings does,
    // leave the scope as it was.
    IviSimulation::ClearTranscript("Tek__0303");
    for (const char* name : {"<ch3>chFullScale", "<ch3>chOffset", "samples", "trDelay"}) {
        const QString text = scope.AttributeValueText(QString::fromLatin1(name));
        EXPECT_EQ(0, scope.SetAttributeValueText(QString::fromLatin1(name), text)) << name;
    }
    std::vector<std::string> written = IviSimulation::Commands("Tek__0303");
    written.erase(std::remove_if(written.begin(), written.end(),
                                 [](const std::string& text) { return text.ends_with('?'); }),
                  written.end());
    EXPECT_EQ((std::vector<std::string>{"CH3:SCA 0.8", "CH3:OFFS -0.25", "HOR:MODE:RECO 1048576",
                                        "HOR:DEL:TIM 1.5e-06"}),
              written);
    // Saving: the folder made on the scope's disk ("C:" for a path without
    // drive, quotes doubled; an existing folder is no failure), then one
    // file per channel. A control character refuses the save, nothing sent.
    struct Save
    {
        const char* file;
        bool saved;
        const char* folderCommand;
        const char* lastFileCommand;
        const char* folder;
    };
    const Save saves[] = {
        {"/data/exp1/scope.h5", true, R"(FILESystem:MKDir "C:\data\exp1")",
         R"(SAV:WAVE CH4,"C:\data\exp1\scope_CH4.wfm")", R"(C:\data\exp1)"},
        {"/data/exp1/scope.h5", true, R"(FILESystem:MKDir "C:\data\exp1")",
         R"(SAV:WAVE CH4,"C:\data\exp1\scope_CH4.wfm")", R"(C:\data\exp1)"},
        {R"(D:\runs\a"b\scope.h5)", true, R"(FILESystem:MKDir "D:\runs\a""b")",
         R"(SAV:WAVE CH4,"D:\runs\a""b\scope_CH4.wfm")", R"(D:\runs\a"b)"},
        {"/data/a\tb/scope.h5", false, "", "", ""},
    };
    for (const Save& save : saves) {
        IviSimulation::ClearTranscript("Tek__0303");
        const int32_t status = scope.SaveWaveforms(QString::fromLatin1(save.file));
        const std::vector<std::string> commands = IviSimulation::Commands("Tek__0303");
        if (!save.saved) {
            EXPECT_NE(0, status) << save.file;
            EXPECT_TRUE(commands.empty()) << save.file;
            continue;
        }
        EXPECT_EQ(0, status) << save.file;
        ASSERT_EQ(6u, commands.size()) << save.file;
        EXPECT_EQ(save.folderCommand, commands[0]);
        EXPECT_EQ(save.lastFileCommand, commands[5]);
        const std::vector<std::string> folders = IviSimulation::Folders("Tek__0303");
        EXPECT_NE(folders.end(), std::find(folders.begin(), folders.end(), std::string(save.folder)))
            << save.file;
    }
    EXPECT_EQ(8u, IviSimulation::Files("Tek__0303").size());
    EXPECT_EQ(0, IviSimulation::LockDepth("Tek__0303"));
    list.TakeAll();
    EXPECT_EQ(0, IviSimulation::OpenSessions());
}

// The server runs in a Qt program, which takes the user's locale; the
// scope's replies keep their decimal points there.
TEST_F(IS_IviStandInScopeTest, TheTektronixScopesNumbersReadAlikeInACommaLocale)
{
    IS_InstrumentList list;
    Detect(list, {"Tek__0303,2"});
    ASSERT_EQ(1, list.Size());
    auto& scope = dynamic_cast<IS_InstrumentTekScope&>(*list.At(0));
    const CommaLocale comma;
    if (!comma.Active()) {
        list.TakeAll();
        MV_SKIP_FOR_MISSING_TOOL() << "localedef or the locale sources are missing";
    }
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    Z_String none;
    double scale = 8.0;
    EXPECT_EQ(0, scope.SetChannelFullScale(3, &scale, &none));
    double offset = -0.25;
    EXPECT_EQ(0, scope.SetChannelOffset(3, &offset, &none));
    double delay = 1.5e-6;
    EXPECT_EQ(0, scope.SetTrDelay(0, &delay, &none));
    struct Read
    {
        const char* what;
        int32_t index;
        int32_t (IS_InstrumentTekScope::*get)(int32_t, double*, Z_String*);
        double value;
    };
    for (const Read& r : {Read{"full scale", 3, &IS_InstrumentTekScope::GetChannelFullScale, 8.0},
                          Read{"offset", 3, &IS_InstrumentTekScope::GetChannelOffset, -0.25},
                          Read{"delay", 0, &IS_InstrumentTekScope::GetTrDelay, 1.5e-6}}) {
        double value = 0.0;
        Z_String text;
        EXPECT_EQ(0, (scope.*r.get)(r.index, &value, &text)) << r.what;
        EXPECT_DOUBLE_EQ(r.value, value) << r.what;
    }
    list.TakeAll();
    EXPECT_EQ(0, IviSimulation::OpenSessions());
}

// A Tektronix scope's numbers are its replies to queries. A reply holding
// no number read as 0 with success (a full scale of 0 gave a run an
// infinite gain); it fails now as an unexpected response and leaves number
// and text as they were. A reply that starts with a number reads as before.
TEST_F(IS_IviStandInScopeTest, ATektronixReplyWithoutANumberIsNoValue)
{
    IS_InstrumentList list;
    Detect(list, {"Tek__0303,2"});
    ASSERT_EQ(1, list.Size());
    auto& scope = dynamic_cast<IS_InstrumentTekScope&>(*list.At(0));
    struct Read
    {
        const char* query;
        const char* reply;
        int32_t index;
        int32_t (IS_InstrumentTekScope::*get)(int32_t, double*, Z_String*);
        int32_t status;
        double value;
        const char* text;
    };
    constexpr int32_t None = IS_Status::IviUnexpectedResponse;
    const Read reads[] = {
        {"CH1:SCA?", "", 1, &IS_InstrumentTekScope::GetChannelFullScale, None, 7.0, "kept"},
        {"CH1:SCA?", "   ", 1, &IS_InstrumentTekScope::GetChannelFullScale, None, 7.0, "kept"},
        {"CH1:SCA?", "OFF", 1, &IS_InstrumentTekScope::GetChannelFullScale, None, 7.0, "kept"},
        {"CH1:SCA?", " 5.0E-1", 1, &IS_InstrumentTekScope::GetChannelFullScale, 0, 5.0, "kept"},
        {"CH1:SCA?", "2.5E-1V", 1, &IS_InstrumentTekScope::GetChannelFullScale, 0, 2.5, "kept"},
        {"CH2:OFFS?", "", 2, &IS_InstrumentTekScope::GetChannelOffset, None, 7.0, "kept"},
        {"CH2:OFFS?", "0.0E+0", 2, &IS_InstrumentTekScope::GetChannelOffset, 0, 0.0, "kept"},
        {"HOR:MODE:RECO?", "", 0, &IS_InstrumentTekScope::GetRecordLength, None, 7.0, "kept"},
        {"HOR:MODE:RECO?", "1000", 0, &IS_InstrumentTekScope::GetRecordLength, 0, 1000.0,
         "1.000000000000000e+03"},
        {"HOR:MODE:SAMPLER?", "", 0, &IS_InstrumentTekScope::GetSampleRate, None, 7.0, "kept"},
        {"HOR:ACQDURATION?", "", 0, &IS_InstrumentTekScope::GetTimeWindow, None, 7.0, "kept"},
        {"HOR:DEL:TIM?", "", 0, &IS_InstrumentTekScope::GetTrDelay, None, 7.0, "kept"},
    };
    for (const Read& r : reads) {
        SCOPED_TRACE(std::string(r.query) + " answered '" + r.reply + "'");
        IviSimulation::SetReply("Tek__0303", r.query, r.reply);
        double value = 7.0;
        Z_String text("kept");
        EXPECT_EQ(r.status, (scope.*r.get)(r.index, &value, &text));
        EXPECT_EQ(r.value, value);
        EXPECT_STREQ(r.text, text.Data());
    }
    // Through the settings, as a client reads it: the read fails.
    double value = 7.0;
    Z_String text;
    EXPECT_EQ(None, scope.Settings()->GetValue(&scope, scope.Handle(), 0, "trDelay", &value, &text));
    EXPECT_EQ(0, IviSimulation::LockDepth("Tek__0303"));
    list.TakeAll();
    EXPECT_EQ(0, IviSimulation::OpenSessions());
}

// The failed read reaches the status log by the class driver's text of
// the status: a text that read as unknown would drop the report.
TEST_F(IS_IviStandInScopeTest, ATektronixReplyWithoutANumberIsReported)
{
    IS_InstrumentList list;
    Detect(list, {"Tek__0303,2"});
    ASSERT_EQ(1, list.Size());
    auto& scope = dynamic_cast<IS_InstrumentTekScope&>(*list.At(0));
    IviSimulation::SetReply("Tek__0303", "CH1:SCA?", "");
    TakeLines();
    double value = 7.0;
    Z_String text;
    ASSERT_EQ(IS_Status::IviUnexpectedResponse, scope.GetChannelFullScale(1, &value, &text));
    const QStringList errors = TakeMessagesOf(QLatin1Char('E'));
    ASSERT_EQ(1, errors.size()) << TakeLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("GetChannelFullScale: handle '%1' ").arg(scope.Handle())))
        << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains(QStringLiteral("response"), Qt::CaseInsensitive))
        << errors[0].toStdString();
    list.TakeAll();
}

TEST_F(IS_IviStandInScopeTest, WithoutTheLibrariesNoScopeIsOpened)
{
    IS_IviLibraries::SetSeam({[](const QString&) { return false; },
                              [](const QString&, const char*) { return QFunctionPointer(nullptr); },
                              [](const QString&) {}});
    IS_InstrumentList list;
    EXPECT_EQ(IS_IviLibraries::ClassDriverNotLoaded, Detect(list, {"Scope__0101,2"}));
    EXPECT_EQ(0, list.Size());
}

TEST_F(IS_IviStandInScopeTest, ACouplingTextThatIsNoThirtyTwoBitCodeIsRefused)
{
    IS_InstrumentList list;
    Detect(list, QStringList{"Scope__0101,2"});
    ASSERT_EQ(1, list.Size());
    IS_InstrumentBase& scope = *list.At(0);
    ASSERT_EQ(0, scope.SetAttributeValueText(QStringLiteral("<ch2>chCoupling"), QStringLiteral("gnd")));
    ASSERT_EQ(0, scope.SetAttributeValueText(QStringLiteral("<ch1>trCoupling"), QStringLiteral("dc")));
    for (const char* text :
         {"nan", "-nan", "inf", "1e400", "-1e400", "99999999999", "2147483648", "-2147483649"}) {
        EXPECT_EQ(IS_Status::PropertyNotWritable,
                  scope.SetAttributeValueText(QStringLiteral("<ch2>chCoupling"), QString::fromLatin1(text)))
            << text;
        EXPECT_EQ(IS_Status::PropertyNotWritable,
                  scope.SetAttributeValueText(QStringLiteral("<ch1>trCoupling"), QString::fromLatin1(text)))
            << text;
    }
    EXPECT_EQ(QStringLiteral("GND"), scope.AttributeValueText(QStringLiteral("<ch2>chCoupling")));
    EXPECT_EQ(QStringLiteral("DC"), scope.AttributeValueText(QStringLiteral("<ch1>trCoupling")));
    // A number that is a code still gives it.
    EXPECT_EQ(0, scope.SetAttributeValueText(QStringLiteral("<ch2>chCoupling"), QStringLiteral("0")));
    EXPECT_EQ(QStringLiteral("AC"), scope.AttributeValueText(QStringLiteral("<ch2>chCoupling")));
    list.TakeAll();
}

// A real value written through a scope's accessor (the trigger level, the
// Tektronix scope's SCPI settings) is a number as one written straight to
// the driver is: a text that is none is refused and changes nothing, where
// the accessor took its number, 0, and set the level or offset to 0 V.
TEST_F(IS_IviStandInScopeTest, ARealValueThroughAnAccessorRefusesATextThatIsNoNumber)
{
    IS_InstrumentList list;
    Detect(list, {"Scope__0101,2", "Tek__0303,2"});
    ASSERT_EQ(2, list.Size());
    struct Case
    {
        int32_t scope;
        const char* name;
    };
    for (const Case& c : {Case{0, "<ch1>trThres1"}, Case{1, "<ch1>trThres1"}, Case{1, "<ext1>trThres1"},
                          Case{1, "<ch2>chOffset"}, Case{1, "<ch2>chFullScale"}, Case{1, "trDelay"}}) {
        IS_InstrumentBase& scope = *list.At(c.scope);
        const QString name = QLatin1String(c.name);
        if (name.endsWith(QLatin1String("trThres1"))) {
            ASSERT_EQ(0, scope.SetAttributeValueText(name.left(name.indexOf(QLatin1Char('>')) + 1) +
                                                         QStringLiteral("trSrcEnabled"),
                                                     QStringLiteral("On")))
                << c.name;
        }
        ASSERT_EQ(0, scope.SetAttributeValueText(name, QStringLiteral("0.5"))) << c.name;
        const std::string logical = c.scope == 0 ? "Scope__0101" : "Tek__0303";
        for (const char* text : {"abc", "nan", "0.5x", "1,5"}) {
            IviSimulation::ClearTranscript(logical);
            EXPECT_EQ(IS_Status::PropertyNotWritable, scope.SetAttributeValueText(name, QLatin1String(text)))
                << c.name << " " << text;
            const std::vector<std::string> written = Writes(logical);
            EXPECT_TRUE(written.empty()) << c.name << " " << text << ": " << written.front();
            EXPECT_EQ(0.5, scope.AttributeValueText(name).toDouble()) << c.name << " " << text;
        }
        EXPECT_EQ(0, scope.SetAttributeValueText(name, QStringLiteral("0.25"))) << c.name;
        EXPECT_EQ(0.25, scope.AttributeValueText(name).toDouble()) << c.name;
    }
    for (const char* name : {"Scope__0101", "Tek__0303"}) {
        EXPECT_EQ(0, IviSimulation::LockDepth(name)) << name;
    }
    list.TakeAll();
}

// A trigger source is enabled, or its slope set, at the level the scope
// holds: a level the driver cannot give stops the write with the read's
// status, where it was taken as 0 V and the scope's level moved to 0 V
// with success answered.
TEST_F(IS_IviStandInScopeTest, ASourceOrSlopeWhoseLevelCannotBeReadChangesNothing)
{
    IS_InstrumentList list;
    Detect(list, {"Scope__0101,2", "Vornell__0202,2", "Tek__0303,2"});
    ASSERT_EQ(3, list.Size());
    constexpr int32_t refused = static_cast<int32_t>(0xBFFA0014u);
    const std::pair<const char*, const char*> writes[] = {{"<ch2>trSrcEnabled", "On"},
                                                          {"<ch1>trSlope", "Neg"}};
    for (const char* logical : {"Scope__0101", "Vornell__0202", "Tek__0303"}) {
        IS_InstrumentBase& scope = *list.At(logical[0] == 'S' ? 0 : logical[0] == 'V' ? 1 : 2);
        for (const auto& [name, text] : writes) {
            SCOPED_TRACE(std::string(logical) + " " + name);
            IviSimulation::ClearFailures();
            ASSERT_EQ(0,
                      scope.SetAttributeValueText(QStringLiteral("<ch1>trSrcEnabled"), QStringLiteral("On")));
            ASSERT_EQ(0, scope.SetAttributeValueText(QStringLiteral("<ch1>trSlope"), QStringLiteral("Pos")));
            ASSERT_EQ(0,
                      scope.SetAttributeValueText(QStringLiteral("<ch1>trThres1"), QStringLiteral("0.25")));
            IviSimulation::SetFailure(logical, "IviScope_GetAttributeViReal64", refused);
            IviSimulation::ClearTranscript(logical);
            EXPECT_EQ(refused, scope.SetAttributeValueText(QLatin1String(name), QLatin1String(text)));
            EXPECT_TRUE(IviSimulation::Transcript(logical).empty());
            IviSimulation::ClearFailures();
            EXPECT_EQ(0.25, std::stod(IviSimulation::AttributeText(logical, 1250017)));
            EXPECT_EQ("CH1", IviSimulation::AttributeText(logical, 1250013));
            EXPECT_EQ("1", IviSimulation::AttributeText(logical, 1250018));
            EXPECT_EQ(0, IviSimulation::LockDepth(logical));
        }
    }
    list.TakeAll();
}

// The Tektronix scope's record length and sampling rate are numbers with no
// words, sent through their accessors as the number of the write: a
// client's text that is none was taken for 0 and sent as "HOR:MODE:RECO 0",
// which a scope sets to its shortest record, or "HOR:MODE:SAMPLER 0", and
// "nan" was sent as it was; it is refused with 0x800A2004 and nothing is
// sent, as a record length written straight to the class driver refuses it.
TEST_F(IS_IviStandInScopeTest, ATektronixRecordLengthOrSampleRateRefusesATextThatIsNoNumber)
{
    IS_InstrumentList list;
    Detect(list, {"Tek__0303,2"});
    ASSERT_EQ(1, list.Size());
    IS_InstrumentBase& scope = *list.At(0);
    struct Case
    {
        const char* name;
        const char* before;
        const char* after;
        std::vector<std::string> sent;
    };
    for (const Case& c :
         {Case{"samples", "2000", "5000", {"HOR:MODE:RECO?", "HOR:MODE:RECO 5000"}},
          Case{"samplingFreq", "1e9", "2.5e9", {"HOR:MODE:SAMPLER?", "HOR:MODE:SAMPLER 2500000000"}}}) {
        SCOPED_TRACE(c.name);
        const QString name = QLatin1String(c.name);
        ASSERT_EQ(0, scope.SetAttributeValueText(name, QLatin1String(c.before)));
        for (const char* text : {"abc", "nan", "2000x", "1,5", " "}) {
            IviSimulation::ClearTranscript("Tek__0303");
            EXPECT_EQ(IS_Status::PropertyNotWritable, scope.SetAttributeValueText(name, QLatin1String(text)))
                << text;
            const std::vector<std::string> written = Writes("Tek__0303");
            EXPECT_TRUE(written.empty()) << text << ": " << written.front();
            EXPECT_EQ(QString::fromLatin1(c.before).toDouble(), scope.AttributeValueText(name).toDouble())
                << text;
        }
        IviSimulation::ClearTranscript("Tek__0303");
        EXPECT_EQ(0, scope.SetAttributeValueText(name, QLatin1String(c.after)));
        EXPECT_EQ(c.sent, IviSimulation::Commands("Tek__0303"));
    }
    EXPECT_EQ(0, IviSimulation::LockDepth("Tek__0303"));
    list.TakeAll();
}

// A configuration gives its numbers as reals, and a real of its text may be
// NaN ("[chOffset=nan]"): that is no value of a numeric attribute, as the
// text "nan" is none. It was handed on as the number, so a Tektronix scope
// was sent "CH2:OFFS nan", ten times over as the scope's error was retried,
// and the class driver was asked to write it; it is refused with 0x800A2004
// and nothing is sent, whether the attribute has an accessor or not.
TEST_F(IS_IviStandInScopeTest, ANotANumberRealOfAConfigurationIsRefusedAndSendsNothing)
{
    IS_InstrumentList list;
    Detect(list, {"Scope__0101,2", "Tek__0303,2"});
    ASSERT_EQ(2, list.Size());
    struct Case
    {
        int32_t scope;
        const char* prefix;
        const char* name;
    };
    for (const Case& c :
         {Case{0, "<ch1>", "trThres1"}, Case{0, "<ch2>", "chOffset"}, Case{0, "<ch2>", "chFullScale"},
          Case{0, "", "trDelay"}, Case{0, "", "samples"}, Case{1, "<ch1>", "trThres1"},
          Case{1, "<ch2>", "chOffset"}, Case{1, "<ch2>", "chFullScale"}, Case{1, "", "trDelay"},
          Case{1, "", "samples"}, Case{1, "", "samplingFreq"}}) {
        IS_InstrumentBase& scope = *list.At(c.scope);
        const std::string logical = c.scope == 0 ? "Scope__0101" : "Tek__0303";
        const QString name = QLatin1String(c.prefix) + QLatin1String(c.name);
        SCOPED_TRACE(logical + " " + name.toStdString());
        if (std::string(c.name) == "trThres1") {
            ASSERT_EQ(0, scope.SetAttributeValueText(QLatin1String(c.prefix) + QStringLiteral("trSrcEnabled"),
                                                     QStringLiteral("On")));
        }
        const QString before = scope.AttributeValueText(name);
        IviSimulation::ClearTranscript(logical);
        const std::unique_ptr<Z_Property> item =
            Z_Property::FromText((std::string("[") + c.name + "=nan]").c_str());
        ASSERT_EQ(Z_Property::Z_PropertyType::Real, item->Type());
        EXPECT_EQ(IS_Status::PropertyNotWritable,
                  scope.SetAttributeFromProperty(item.get(), Z_String(c.prefix)));
        const std::vector<std::string> written = Writes(logical);
        EXPECT_TRUE(written.empty()) << written.front();
        EXPECT_EQ(before, scope.AttributeValueText(name));
    }
    for (const char* name : {"Scope__0101", "Tek__0303"}) {
        EXPECT_EQ(0, IviSimulation::LockDepth(name)) << name;
    }
    list.TakeAll();
}

// The trigger coupling's range is the engine's table, whose texts are the
// driver's command strings: each text the range offers sets the coupling of
// its entry, in any case, and not the AC that a text read as no number
// gave. The server's own words and the codes set theirs as before.
TEST_F(IS_IviStandInScopeTest, ATriggerCouplingTheRangeOffersSetsItsEntry)
{
    IS_InstrumentList list;
    Detect(list, QStringList{"Scope__0101,2"});
    ASSERT_EQ(1, list.Size());
    IS_InstrumentBase& scope = *list.At(0);
    ASSERT_EQ(QStringLiteral("On"), scope.AttributeValueText(QStringLiteral("<ch1>trSrcEnabled")));
    const QString range = scope.AttributeRangeText(QStringLiteral("<ch1>trCoupling"));
    for (const char* offered : {"HFREJ", "LFREJ", "NOISEREJ"}) {
        EXPECT_TRUE(range.contains(QStringLiteral("\"%1\"").arg(QLatin1String(offered))))
            << offered << " in " << range.toStdString();
    }
    for (const auto& [text, coupling] : {std::pair<const char*, const char*>{"HFREJ", "HF REJECT"},
                                         {"DC", "DC"},
                                         {"lfrej", "LF REJECT"},
                                         {"NOISEREJ", "NOISE REJECT"},
                                         {"AC", "AC"},
                                         {"hf reject", "HF REJECT"},
                                         {"4", "LF REJECT"},
                                         {"xyz", "AC"}}) {
        EXPECT_EQ(0, scope.SetAttributeValueText(QStringLiteral("<ch1>trCoupling"), QLatin1String(text)))
            << text;
        EXPECT_EQ(QLatin1String(coupling), scope.AttributeValueText(QStringLiteral("<ch1>trCoupling")))
            << text;
    }
    EXPECT_EQ(0, IviSimulation::LockDepth("Scope__0101"));
    list.TakeAll();
}

// A generic scope and the maker's whose channel tables list the external
// input before the channels: the input is no channel of the instrument, so
// channel n is the driver's entry n + 1.
class IS_IviStandInScopeExtFirstTest : public IS_IviStandInScopeTest
{
protected:
    void SetUp() override
    {
        IS_IviStandInScopeTest::SetUp();
        const auto entry = [](const char* name, const char* maker) {
            return std::string("\n[") + name + "]\nmanufacturer = " + maker +
                   "\nmodel = VS104\nsupportedModels = VS104\nresource = TCPIP0::192.168.5.17::INSTR\n"
                   "simulate = 1\nchannels = EXT, CH1, CH2\n";
        };
        const std::string store = IviBenchStore + entry("ExtFirst__0505", "Generic Scopes") +
                                  entry("ExtVornell__0606", "Vornell Technologies");
        IviSimulation::SetStoreText(store);
        Detect(m_list, QStringList{"ExtFirst__0505,2", "ExtVornell__0606,2"});
    }
    void TearDown() override
    {
        m_list.TakeAll();
        IS_IviStandInScopeTest::TearDown();
    }

    IS_InstrumentList m_list;
};

TEST_F(IS_IviStandInScopeExtFirstTest, AChannelsConnectorIsItsOwnDriverEntry)
{
    ASSERT_EQ(2, m_list.Size());
    for (int32_t scope = 0; scope < 2; ++scope) {
        IS_InstrumentBase& instrument = *m_list.At(scope);
        ASSERT_EQ(2, instrument.NbrChannelInfos());
        for (const auto& [channel, connector] : {std::pair{1, "CH1"}, std::pair{2, "CH2"}}) {
            EXPECT_EQ(QString::fromLatin1(connector),
                      instrument.AttributeValueText(QStringLiteral("<ch%1>chConnectorName").arg(channel)))
                << "scope " << scope << " channel " << channel;
        }
        EXPECT_EQ(QStringLiteral("EXTERNAL"),
                  instrument.AttributeValueText(QStringLiteral("<ext1>chConnectorName")));
    }
}

// The maker's scope names a trigger source from the engine's channel table:
// enabling channel 1 selects CH1, not the external input listed before it,
// and only that channel reads as the source.
TEST_F(IS_IviStandInScopeExtFirstTest, TheMakersScopeEnablesTheChannelAsked)
{
    ASSERT_EQ(2, m_list.Size());
    IS_InstrumentBase& scope = *m_list.At(1);
    ASSERT_NE(nullptr, dynamic_cast<IS_InstrumentVornellScope*>(&scope));
    for (const int32_t channel : {1, 2}) {
        ASSERT_EQ(0, scope.SetAttributeValueText(QStringLiteral("<ch%1>trSrcEnabled").arg(channel),
                                                 QStringLiteral("On")));
        EXPECT_EQ(QStringLiteral("CH%1").arg(channel).toStdString(),
                  IviSimulation::AttributeText("ExtVornell__0606", IS_InstrumentIviScope::AttrTriggerSource));
        for (const int32_t read : {1, 2}) {
            EXPECT_EQ(read == channel ? QStringLiteral("On") : QStringLiteral("Off"),
                      scope.AttributeValueText(QStringLiteral("<ch%1>trSrcEnabled").arg(read)))
                << "enabled " << channel << ", read " << read;
        }
    }
}

} // namespace
