#include "GftSimulation.h"
#include "IC_IInstrument.h"
#include "IC_IServer.h"
#include "IC_Library.h"
#include "IC_ServerIdentity.h"
#include "IS_IdentityBase.h"
#include "IS_InstrumentBase.h"
#include "IS_InstrumentServer.h"
#include "IS_MemoryManager.h"
#include "IS_RightsManager.h"
#include "LocalServerFixture.h"
#include "MvISl5.h"
#include "QuickFactory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <functional>
#include <memory>
#include <vector>

namespace {

// The ids of the instruments in the order the server detects them.
constexpr int32_t DelayGenerator = 0;
constexpr int32_t Digitizer = 1;
constexpr int32_t Converter = 2;

} // namespace

// The client library over the in-process server holding one instrument of
// each kind it detects: the GFT1208 of the GftApi stand-in, a simulated
// KX823 and a simulated JR596.
class IC_WrongKindTest : public LocalServerFixture
{
protected:
    void SetUp() override
    {
        LocalServerFixture::SetUp();
        qputenv(GftSimulation::DevicesVariable, "5150");
        GftSimulation::Reset();
        IC_Library::Register();
        InstallQuickFactories();
        ASSERT_TRUE(WriteSimulationFile("[IS_Simulation=[n=2][instr1=\"KX823\"][instr2=\"JR596\"]]"));
        ASSERT_NO_FATAL_FAILURE(ConnectToLocalServer("[o=[simulation=1]]"));
    }
    void TearDown() override
    {
        LocalServerFixture::TearDown();
        qunsetenv(GftSimulation::DevicesVariable);
        GftSimulation::Reset();
    }
};

// Each request a kind of instrument does not serve answers its refusal and
// leaves the instrument where it was: no machine started or switched, no
// master, no waveform array, every attribute as it was.
TEST_F(IC_WrongKindTest, RequestsAKindDoesNotServeAreRefusedAndLeaveNothingBehind)
{
    IS_InstrumentServer& local = *IS_InstrumentServer::instance();
    ASSERT_EQ(local.NbrInstruments(IS_Definitions::AllClasses), 3);
    ASSERT_EQ(local.InstrumentAt(DelayGenerator)->Identity().Class(), IS_Definitions::DDGenClass);
    ASSERT_EQ(local.InstrumentAt(Digitizer)->Identity().Class(), IS_Definitions::D1Class);
    ASSERT_EQ(local.InstrumentAt(Converter)->Identity().Class(), IS_Definitions::T3Class);
    const auto setAttribute = [&](int32_t id, const char* name) {
        return
            [&local, id, name] { return local.SetAttribute(id, QLatin1String(name), QStringLiteral("0.5")); };
    };
    const QString unknownName = QStringLiteral("[error=[status=-2146818815][msg=\"Failed to set value 0.5 to "
                                               "attribute %1\"]]");
    struct Case
    {
        const char* what;
        int32_t id;
        std::function<QString()> call;
        QString reply;
    };
    const std::vector<Case> cases = {
        {"delay generator auto-setup", DelayGenerator,
         [&] { return instrument->AutoSetup(DelayGenerator, IS_Definitions::AutoSetupStandard, 0); },
         QStringLiteral("Not supported")},
        {"delay generator finder", DelayGenerator,
         [&] { return instrument->InstrumentFinder(DelayGenerator, 1); },
         QStringLiteral(
             "[warning=[status=663555][msg=\"Instrument Finder command not supported for DDGen\"]]")},
        {"delay generator calibration", DelayGenerator,
         [&] { return instrument->Calibrate(DelayGenerator, false); },
         QStringLiteral(
             "[warning=[status=663557][msg=\"Calibration not supported on instrument s/n 5150\"]]")},
        {"delay generator mode 6", DelayGenerator,
         [&] { return instrument->Run(DelayGenerator, IS_Definitions::RunMode(6)); },
         QStringLiteral("[error=[status=-2146819830][msg=\"Unsupported mode '6'\"]]")},
        {"digitizer's full scale on the delay generator", DelayGenerator,
         setAttribute(DelayGenerator, "<ch1>chFullScale"),
         unknownName.arg(QStringLiteral("<ch1>chFullScale"))},
        {"converter's activation on the delay generator", DelayGenerator,
         setAttribute(DelayGenerator, "<ch1>trActivated"),
         unknownName.arg(QStringLiteral("<ch1>trActivated"))},
        {"delay generator's delay on the digitizer", Digitizer, setAttribute(Digitizer, "<ch4>gft_delay"),
         unknownName.arg(QStringLiteral("<ch4>gft_delay"))},
        {"digitizer default machine", Digitizer,
         [&] { return instrument->SetActiveStateMachine(Digitizer, IS_Definitions::DefaultStateMachine); },
         QStringLiteral("[info=[status=663554][msg=\"No need to change the State Machine\"]]")},
        {"digitizer mode 0", Digitizer,
         [&] { return instrument->Run(Digitizer, IS_Definitions::RunMode(0)); },
         QStringLiteral("[error=[status=-2146819830][msg=\"Unsupported mode '0'\"]]")},
        {"converter auto-setup", Converter,
         [&] { return instrument->AutoSetup(Converter, IS_Definitions::AutoSetupStandard, 1); },
         QStringLiteral("Not supported")},
        {"converter default machine", Converter,
         [&] { return instrument->SetActiveStateMachine(Converter, IS_Definitions::DefaultStateMachine); },
         QStringLiteral("[error=[status=-2146819831][msg=\"Cannot change to an invalid State Machine\"]]")},
        {"converter machine of no kind", Converter,
         [&] { return instrument->SetActiveStateMachine(Converter, IS_Definitions::StateMachine(7)); },
         QStringLiteral("[error=[status=-2146819832][msg=\"'Default' State Machine not supported for JR596 "
                        "model\"]]")},
        {"digitizer's full scale on the converter", Converter, setAttribute(Converter, "<ch1>chFullScale"),
         unknownName.arg(QStringLiteral("<ch1>chFullScale"))},
        {"delay generator's delay on the converter", Converter, setAttribute(Converter, "<ch4>gft_delay"),
         unknownName.arg(QStringLiteral("<ch4>gft_delay"))},
    };
    // The values of every attribute an instrument lists (its configuration
    // text names its setups afresh at each read).
    const auto values = [&](int32_t id) {
        QStringList names;
        QStringList read;
        instrument->AttributesList(id, names);
        instrument->GetAttrValues(id, names, read);
        return read;
    };
    for (const Case& each : cases) {
        IS_InstrumentBase& target = *local.InstrumentAt(each.id);
        const QStringList before = values(each.id);
        const IS_StateMachineBase* machine = target.ActiveStateMachine();
        EXPECT_EQ(each.call(), each.reply) << each.what;
        EXPECT_EQ(target.CommandName(), QStringLiteral("Stop")) << each.what;
        EXPECT_EQ(target.ActiveStateMachine(), machine) << each.what;
        EXPECT_FALSE(target.IsMachineBusy()) << each.what;
        EXPECT_EQ(values(each.id), before) << each.what;
    }
    for (int32_t id = 0; id < local.NbrInstruments(IS_Definitions::AllClasses); ++id) {
        EXPECT_EQ(local.RightsManager().MasterOf(id), 0) << id;
        const IS_IdentityBase& identity = local.InstrumentAt(id)->Identity();
        for (int32_t channel = 1; channel <= identity.NbrChannels(); ++channel) {
            EXPECT_EQ(IS_MemoryManager::instance()->FindDataArray(
                          QStringLiteral("CHS::%1::ch%2").arg(identity.SerialNumber()).arg(channel)),
                      nullptr)
                << id << " " << channel;
        }
    }
}

// The server numbers a converter's common and veto inputs -1 and -2, as it
// numbers a digitizer's first two external trigger inputs. A configuration
// of the one kind given to the other names inputs the target does not
// have: its target keeps what its own inputs under those numbers hold
// (values, comments and names), and the reply tells that not all applied.
TEST_F(IC_WrongKindTest, AConfigurationOfTheOtherKindLeavesTheInputsItDoesNotHaveAlone)
{
    struct Case
    {
        const char* what;
        int32_t from;
        int32_t to;
        // Written on the source first, so that its inputs differ from the
        // target's.
        QStringList names;
        QStringList values;
        // The target's inputs that the source's inputs would reach.
        QStringList watched;
        QStringList sources;
    };
    const std::vector<Case> cases = {
        {"digitizer to converter",
         Digitizer,
         Converter,
         {QStringLiteral("<ext1>trSlope"), QStringLiteral("<ext1>trSrcComment"),
          QStringLiteral("<ext2>trSlope"), QStringLiteral("<ext2>trSrcComment")},
         {QStringLiteral("Neg"), QStringLiteral("gate"), QStringLiteral("Neg"), QStringLiteral("clock")},
         {QStringLiteral("<common>trSlope"), QStringLiteral("<common>trThres1"),
          QStringLiteral("<common>trSrcComment"), QStringLiteral("<veto>trThres1"),
          QStringLiteral("<veto>trSrcComment")},
         {QStringLiteral("common"), QStringLiteral("veto")}},
        {"converter to digitizer",
         Converter,
         Digitizer,
         {QStringLiteral("<common>trSlope"), QStringLiteral("<common>trThres1"),
          QStringLiteral("<common>trSrcComment"), QStringLiteral("<veto>trThres1"),
          QStringLiteral("<veto>trSrcComment")},
         {QStringLiteral("Neg"), QStringLiteral("-0.2"), QStringLiteral("start"), QStringLiteral("0.3"),
          QStringLiteral("stop")},
         {QStringLiteral("<ext1>trSlope"), QStringLiteral("<ext1>trLevel1"),
          QStringLiteral("<ext1>trSrcComment"), QStringLiteral("<ext2>trSlope"),
          QStringLiteral("<ext2>trSrcComment")},
         {QStringLiteral("ext1"), QStringLiteral("ext2")}},
    };
    // The names the target's configuration gives its trigger sources.
    const auto sourceNames = [&](int32_t id, const QStringList& sources) {
        const QString configuration = instrument->Configuration(id);
        QStringList names;
        for (const QString& source : sources) {
            const QRegularExpression block(
                QStringLiteral(R"re(\[trSource="%1"\]\s*\[channelName="([^"]*)"\])re").arg(source));
            names.append(block.match(configuration).captured(1));
        }
        return names;
    };
    for (const Case& each : cases) {
        ASSERT_EQ(instrument->SetAttrValues(each.from, each.names, each.values), QString()) << each.what;
        QStringList before;
        ASSERT_EQ(instrument->GetAttrValues(each.to, each.watched, before), QString()) << each.what;
        const QStringList namesBefore = sourceNames(each.to, each.sources);
        ASSERT_FALSE(namesBefore.contains(QString())) << each.what;
        const QString reply = instrument->Configure(each.to, instrument->Configuration(each.from));
        EXPECT_TRUE(reply.startsWith(QStringLiteral("[warning="))) << each.what << ": " << qPrintable(reply);
        QStringList after;
        ASSERT_EQ(instrument->GetAttrValues(each.to, each.watched, after), QString()) << each.what;
        EXPECT_EQ(after, before) << each.what;
        EXPECT_EQ(sourceNames(each.to, each.sources), namesBefore) << each.what;
    }
}
