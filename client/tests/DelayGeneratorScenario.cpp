#include "DelayGeneratorScenario.h"

#include "ExternalTool.h"
#include "GftSimulation.h"
#include "IC_IInstrument.h"
#include "IC_IServer.h"
#include "IS_Definitions.h"
#include "MissingTool.h"
#include "Z_Property.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

constexpr uint32_t Serial = 5150;

// The event loop runs while the condition is polled.
bool Eventually(const std::function<bool()>& condition)
{
    return QTest::qWaitFor(condition, 5000);
}

QString Value(const QString& tree, const char* key)
{
    const std::unique_ptr<Z_Property> parsed = Z_Property::FromText(tree.toLatin1().constData());
    if (!parsed) {
        return QStringLiteral("not parsed");
    }
    const Z_String* text = parsed->StringChild(Z_String(key), -1);
    if (text != nullptr) {
        return QString::fromLatin1(text->Data());
    }
    const int32_t* number = parsed->FindInteger(key);
    return number != nullptr ? QString::number(*number) : QStringLiteral("not found");
}

} // namespace

QString DelayGeneratorStateValue(IC_IInstrument* instrument, const char* key)
{
    return Value(instrument->State(0), key);
}

bool DelayGeneratorShotArmed(IC_IInstrument* instrument)
{
    // "Locked" reads 1 once the arm check has read the trigger status, and
    // the check reads the arm state after it: a trigger given in between
    // fires the device under the check, which fails the shot as not armed.
    // The shot waits for its trigger once its machine runs the acquisition.
    const QString state = instrument->State(0);
    return Value(state, "CurrentState") == QLatin1String("acquisition running") &&
           Value(state, "ArmedWithLock") == QLatin1String("1");
}

bool DelayGeneratorRests(IC_IInstrument* instrument)
{
    const QString state = instrument->State(0);
    return Value(state, "CurrentState") == QLatin1String("idle") &&
           Value(state, "runMode") == QLatin1String("Stop");
}

void DelayGeneratorScenario(IC_IServer* server, IC_IInstrument* instrument, const QString& destination)
{
    const auto Attribute = [instrument](const QString& name) {
        QStringList values;
        instrument->GetAttrValues(0, {name}, values);
        return values.value(0);
    };
    const auto Acquisitions = [instrument] { return DelayGeneratorStateValue(instrument, "acq").toInt(); };
    const auto Rests = [instrument] { return DelayGeneratorRests(instrument); };
    int32_t count = 0;
    EXPECT_EQ(server->NbrInstruments(count, IS_Definitions::DDGenClass), QString());
    ASSERT_EQ(count, 1);
    const QString identity = instrument->Identity(0);
    EXPECT_EQ(Value(identity, "gft_boardType"), QStringLiteral("1003"));
    EXPECT_EQ(Value(identity, "gft_hostname"), QStringLiteral("None"));
    EXPECT_EQ(Value(identity, "model"), QStringLiteral("GFT1208"));

    QStringList names;
    instrument->AttributesList(0, names);
    EXPECT_TRUE(names.contains(QStringLiteral("gft_delay")));
    QStringList ranges;
    instrument->GetAttrRanges(0, {QStringLiteral("gft_amplitude")}, ranges);
    ASSERT_EQ(ranges.size(), 1);
    EXPECT_TRUE(ranges[0].contains(QStringLiteral("[min=2.5]")));

    // Configure with the tree read, one delay changed. The in-process
    // server and its instruments outlive the library's exit, so a run
    // again in the same process finds the delay the last run set: the
    // delay is set back to 0 first. The channels are listed from the last
    // down, so the delay sought must come before the next channel's block.
    instrument->SetAttrValues(0, {QStringLiteral("<ch4>gft_delay")}, {QStringLiteral("0")});
    ASSERT_EQ(Attribute(QStringLiteral("<ch4>gft_delay")), QStringLiteral("0"));
    QString configuration = instrument->Configuration(0);
    const int channel = configuration.indexOf(QStringLiteral("[channel=4]"));
    ASSERT_GE(channel, 0);
    const int delay = configuration.indexOf(QStringLiteral("[gft_delay=0.]"), channel);
    const int next = configuration.indexOf(QStringLiteral("[channelConfig="), channel);
    ASSERT_GT(delay, channel);
    ASSERT_TRUE(next < 0 || delay < next) << configuration.toStdString();
    configuration.replace(delay, 14, QStringLiteral("[gft_delay=1.234567]"));
    const QString reply = instrument->Configure(0, configuration);
    EXPECT_TRUE(reply.isEmpty() || reply.startsWith(QStringLiteral("[info="))) << reply.toStdString();
    EXPECT_EQ(Attribute(QStringLiteral("<ch4>gft_delay")), QStringLiteral("1.234567"));

    // Generation at 50 kHz.
    instrument->SetAttrValues(0, {QStringLiteral("gft_frequency")}, {QStringLiteral("50000")});
    instrument->Run(0, IS_Definitions::RunMode(3));
    const int32_t first = Acquisitions();
    ASSERT_TRUE(Eventually([&] { return Acquisitions() > first; }));
    const int32_t second = Acquisitions();
    ASSERT_TRUE(Eventually([&] { return Acquisitions() > second; }));
    const QString state = instrument->State(0);
    EXPECT_TRUE(state.contains(QStringLiteral("[GFT1208=")));
    EXPECT_EQ(Value(state, "temp"), QStringLiteral("251"));
    // The command reads "Stop" a moment before the machine rests in idle,
    // where the shot's run is taken.
    instrument->Stop(0);
    ASSERT_TRUE(Eventually(Rests));

    // One single shot into the run folder.
    instrument->SetAttrValues(0, {QStringLiteral("rnDestination"), QStringLiteral("rnExpName")},
                              {destination, QStringLiteral("Shot1")});
    const int32_t shots = Acquisitions();
    instrument->Run(0, IS_Definitions::RunMode(5));
    ASSERT_TRUE(Eventually([&] { return DelayGeneratorShotArmed(instrument); }));
    GftSimulation::Trigger(Serial);
    ASSERT_TRUE(Eventually(Rests));
    // A failed shot rests too; one that failed once its data files were made
    // leaves them without a header.
    ASSERT_EQ(Acquisitions(), shots + 1) << instrument->State(0).toStdString();
    const QDir run(destination + QStringLiteral("/Shot1"));
    EXPECT_TRUE(run.exists(QStringLiteral("InstrConf_5150.MvConfig")));
    EXPECT_TRUE(run.exists(QStringLiteral("InstrRecoveryInfo_5150.txt")));
    const QStringList files = run.entryList({QStringLiteral("*.h5")}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QString file = run.filePath(files.first());
    QFile written(file);
    // The server keeps the shot's local copy in the folder TEMP names, else
    // in the working folder, which ctest shares among the test programs it
    // runs at once: there the other program's shot of the same serial
    // writes over this copy, removes it or holds it open so that this shot
    // cannot arm. The caller names a folder of its own.
    const QString temporary = qEnvironmentVariable("TEMP");
    ASSERT_FALSE(temporary.isEmpty()) << "TEMP must name the program's own folder";
    QFile copy(QDir(temporary).filePath(files.first()));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << copy.fileName().toStdString();
    EXPECT_EQ(written.readAll(), copy.readAll());
    copy.close();
    copy.remove();

    const QString python = ExternalTool::Python({QStringLiteral("h5py")});
    if (!python.isEmpty()) {
        const auto result = ExternalTool::RunPython(python, QStringLiteral(R"(
import sys, h5py
with h5py.File(sys.argv[1], "r") as f:
    header = f["Header"]
    print(header.attrs["Trigger status"].dtype, int(header.attrs["Trigger status"]))
    print(f["Header/RunParameters"].attrs["activeChannels"])
    print(f["Header/Instrument/Channel.ch4"].attrs["delay"])
)"),
                                                    {file});
        ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
        EXPECT_TRUE(result.output.contains(QStringLiteral("uint16 255"))) << result.output.toStdString();
        EXPECT_TRUE(result.output.contains(QStringLiteral("1,2,3,4,5,6,7,8"))) << result.output.toStdString();
        EXPECT_TRUE(result.output.contains(QStringLiteral("1.234567"))) << result.output.toStdString();
    } else {
        EXPECT_FALSE(ToolsRequired()) << "MV_REQUIRE_TOOLS=1 and Python with h5py is missing";
    }
    // The reference tool reads the header the same way.
    const QString h5dump = ExternalTool::H5dump();
    if (!h5dump.isEmpty()) {
        const auto dump = ExternalTool::Run(h5dump, {QStringLiteral("-A"), file});
        ASSERT_EQ(dump.exitCode, 0) << dump.output.toStdString();
        const int at = dump.output.indexOf(QStringLiteral("ATTRIBUTE \"Trigger status\""));
        ASSERT_GE(at, 0) << dump.output.toStdString();
        EXPECT_TRUE(dump.output.mid(at, 200).contains(QStringLiteral("H5T_STD_U16LE")));
        EXPECT_TRUE(dump.output.mid(at, 200).contains(QStringLiteral("255")));
        EXPECT_TRUE(dump.output.contains(QStringLiteral("\"1,2,3,4,5,6,7,8\"")));
    } else {
        EXPECT_FALSE(ToolsRequired()) << "MV_REQUIRE_TOOLS=1 and h5dump is missing";
    }
    EXPECT_TRUE(instrument->Unlock(0).contains(QStringLiteral("Unlocking")));
    ASSERT_TRUE(Eventually([&] { return Value(instrument->State(0), "Locked") == QLatin1String("0"); }));
}
