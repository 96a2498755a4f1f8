#include "IS_Definitions.h"
#include "IS_FrameHeader.h"
#include "IS_IdentityBase.h"
#include "IS_InstrumentDefinition.h"
#include "IS_InstrumentFactoryMvBase.h"
#include "IS_InstrumentFactoryMvD1.h"
#include "IS_InstrumentFactoryMvG4.h"
#include "IS_InstrumentMvG4.h"
#include "IS_InstrumentServer.h"
#include "IS_InstrumentSimulatedList.h"
#include "IS_MemoryManager.h"
#include "IS_RoundToDigits.h"
#include "IS_ServiceReply.h"
#include "IS_Status.h"
#include "IS_StateMachineBase.h"
#include "MVP_TraceDataRequest.h"
#include "MVP_TraceDataRequestBuilder.h"
#include "MvDrvG4.h"
#include "MvDrvGeneric.h"
#include "MvInstrumentFixture.h"
#include "MvStatusCodes.h"
#include "QuickFactory.h"
#include "ServerSignalRecorder.h"
#include "ServerTestClient.h"
#include "Z_Property.h"

#include <QFile>
#include <QTest>

#include <array>
#include <random>
#include <vector>

namespace {

// The driver's value of a generator attribute, whatever its C type.
double DriverValue(ViSession handle, const char* output, ViAttr attribute, char type)
{
    ViStatus status = VI_SUCCESS;
    double value = -1.0;
    if (type == 'r') {
        ViReal64 real = 0.0;
        status = MvG4_GetAttributeViReal64(handle, output, attribute, &real);
        value = real;
    } else if (type == 'i') {
        ViInt32 integer = 0;
        status = MvG4_GetAttributeViInt32(handle, output, attribute, &integer);
        value = integer;
    } else {
        ViBoolean flag = VI_FALSE;
        status = MvG4_GetAttributeViBoolean(handle, output, attribute, &flag);
        value = flag;
    }
    EXPECT_EQ(VI_SUCCESS, status) << output << " " << attribute;
    return value;
}

} // namespace

// A simulated ZNT8966 as the server's generator factory finds and opens it;
// its FPGAs load the bit files written into the fixture's driver folder.
class IS_InstrumentMvG4Test : public MvInstrumentFixture
{
protected:
    void SetUp() override
    {
        MvInstrumentFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(WriteFirmware("ZNT8966"));
    }

    IS_InstrumentMvG4* OpenGenerator()
    {
        return dynamic_cast<IS_InstrumentMvG4*>(Open("ZNT8966", IS_Definitions::G4Class));
    }
};

TEST_F(IS_InstrumentMvG4Test, TheGeneratorFactoryTakesTheZNT8966OfTheSimulationListAndTheDigitizersLeaveIt)
{
    const QString path = PathOf(QStringLiteral("simulation.MvConfig"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[IS_Simulation=[n=2][instr1=[model=\"ZNT8966\"]][instr2=[model=\"KX823\"]]]");
    file.close();
    const IS_InstrumentSimulatedList simulated(path);
    ASSERT_EQ(1, simulated.DefinitionsOfClass(IS_Definitions::G4Class).size());

    QuickFactory<IS_InstrumentFactoryMvG4> generators;
    QuickFactory<IS_InstrumentFactoryMvD1> digitizers;
    ViInt32 count = 0;
    Morvn_getNbrInstruments(&count);
    EXPECT_EQ(0, generators.DetectSimulated(list, simulated));
    ASSERT_EQ(1, list.Size());
    EXPECT_EQ((QStringList{"PCI::ZNT8966|simulate=1,cal=0", "PCI::INSTR0|DMA=1,cal=0"}), generators.opens);
    // The digitizers declare their KX823 and skip the generator by its
    // device type; a second pass of the generators makes nothing new.
    EXPECT_EQ(0, digitizers.DetectSimulated(list, simulated));
    EXPECT_EQ(0, generators.Detect(list));
    ASSERT_EQ(2, list.Size());
    EXPECT_NE(nullptr, dynamic_cast<IS_InstrumentMvG4*>(list.At(0)));
    EXPECT_EQ(Z_String("KX823"), list.At(1)->Identity().Model());
    EXPECT_EQ(IS_Definitions::D1Class, list.At(1)->Identity().Class());

    const IS_IdentityBase& identity = list.At(0)->Identity();
    EXPECT_EQ(IS_Definitions::G4Class, identity.Class());
    EXPECT_EQ(Z_String("ZNT8966"), identity.Model());
    EXPECT_EQ(Z_String("ZNT8966"), identity.Name());
    EXPECT_TRUE(identity.IsSimulated());
    EXPECT_EQ(QStringList{QStringLiteral("Instrument[0] model: ZNT8966, s/n: %1, options: None, firmware "
                                         "(EEPROM/CPLD): %2/%3")
                              .arg(identity.SerialNumber())
                              .arg(identity.Eeprom())
                              .arg(identity.CpldVersion())},
              Messages(TakeLines(), QStringLiteral("Instrument[0]")));
    std::array<char, 4096> models = {};
    EXPECT_EQ(0, generators.ModelList(models.data(), static_cast<int32_t>(models.size())));
    EXPECT_TRUE(QString::fromLatin1(models.data()).contains(QStringLiteral("ZNT8966")));
}

TEST_F(IS_InstrumentMvG4Test, ItsIdentityIsTheDriversAndOnlyItsDefaultMachineServesIt)
{
    IS_InstrumentMvG4* generator = OpenGenerator();
    ASSERT_NE(nullptr, generator);
    const ViSession handle = generator->Handle();
    const IS_IdentityBase& identity = generator->Identity();
    ViInt32 channels = 0;
    ASSERT_EQ(VI_SUCCESS, MvG4_GetAttributeViInt32(handle, "", MVG4_ATTR_GEN_CHANNEL_COUNT, &channels));
    EXPECT_EQ(2, channels);
    EXPECT_EQ(channels, identity.NbrChannels());
    EXPECT_EQ(channels, generator->NbrChannelInfos());
    EXPECT_EQ(1, identity.NbrModules());
    EXPECT_EQ(0, generator->NbrSlaveModules());
    // The driver's serial-number text carries the identity's number.
    EXPECT_EQ(QStringLiteral("CH%1").arg(identity.SerialNumber(), 8, 10, QLatin1Char('0')),
              generator->AttributeValueText(QStringLiteral("SERIALNBSTR")));
    Z_Property top(Z_String("top"));
    generator->IdentityAsProperty(top);
    EXPECT_EQ(Z_String("ZNT8966"), top.ValueAsString(Z_String(), Z_String("model"), -1));

    IS_StateMachineBase* machine = generator->ActiveStateMachine();
    ASSERT_NE(nullptr, machine);
    EXPECT_EQ(QStringLiteral("Not supported"), generator->Run(1));
    EXPECT_EQ(QStringLiteral("Not supported"), generator->Unlock());
    EXPECT_EQ(QStringLiteral("Not supported"), generator->AutoSetup(0, 1));
    EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"No need to change the State Machine\"]]"),
              generator->ActivateStateMachine(1));
    EXPECT_TRUE(generator->ActivateStateMachine(2).startsWith(QStringLiteral("[info=")));
    EXPECT_EQ(machine, generator->ActiveStateMachine());

    // The instrument closes its driver handle when it goes.
    list.TakeAll();
    EXPECT_EQ(VI_ERROR_PARAMETER1,
              MvG4_GetAttributeViInt32(handle, "", MVG4_ATTR_GEN_CHANNEL_COUNT, &channels));
}

TEST_F(IS_InstrumentMvG4Test, ItsAttributesAreTheGeneratorsAndWritesOnEitherSideReadBackOnTheOther)
{
    IS_InstrumentMvG4* generator = OpenGenerator();
    ASSERT_NE(nullptr, generator);
    const ViSession handle = generator->Handle();
    QStringList names;
    generator->AttributeNames(names);
    for (const char* name : {"OutputMode", "GenChannelCount", "chFuncAmplitude", "chFuncWaveform",
                             "chOutputEnabled", "chUnits", "channelUse"}) {
        EXPECT_TRUE(names.contains(QLatin1String(name))) << name;
    }
    EXPECT_FALSE(names.contains(QStringLiteral("FPGAPATH")));
    EXPECT_FALSE(names.contains(QStringLiteral("ISSIMULATED")));

    struct Write
    {
        const char* name;
        const char* text;
        const char* output;
        ViAttr attribute;
        char type;
        double driverValue;
    };
    const Write writes[] = {
        {"<ch1>chFuncAmplitude", "0.25", "OUTPUT 1", MVG4_ATTR_FUNC_AMPLITUDE, 'r', 0.25},
        {"<ch2>chFuncFrequency", "2000000", "OUTPUT 2", MVG4_ATTR_FUNC_FREQUENCY, 'r', 2e6},
        {"<ch2>chFuncWaveform", "Square", "OUTPUT 2", MVG4_ATTR_FUNC_WAVEFORM, 'i', 2},
        {"<ch2>chOutputEnabled", "1", "OUTPUT 2", MVG4_ATTR_OUTPUT_ENABLED, 'b', 1},
        {"OutputMode", "Arbitrary Waveform", "", MVG4_ATTR_OUTPUT_MODE, 'i', 1},
    };
    for (const Write& write : writes) {
        SCOPED_TRACE(write.name);
        EXPECT_EQ(0, generator->SetAttributeValueText(QLatin1String(write.name), QLatin1String(write.text)));
        EXPECT_EQ(write.driverValue, DriverValue(handle, write.output, write.attribute, write.type));
        EXPECT_EQ(QLatin1String(write.text), generator->AttributeValueText(QLatin1String(write.name)));
    }
    // The first output is left alone by the second's writes.
    EXPECT_EQ(QStringLiteral("Sine"), generator->AttributeValueText(QStringLiteral("<ch1>chFuncWaveform")));

    // What the driver's own calls configure, the server reads.
    ASSERT_EQ(VI_SUCCESS, MvG4_ConfigureStandardWaveform(handle, "OUTPUT 1", 2, 0.4, 0.0, 1e6, 0.0));
    EXPECT_EQ(QStringLiteral("Square"), generator->AttributeValueText(QStringLiteral("<ch1>chFuncWaveform")));
    EXPECT_EQ(0.4, generator->AttributeValueText(QStringLiteral("<ch1>chFuncAmplitude")).toDouble());
    EXPECT_EQ(1e6, generator->AttributeValueText(QStringLiteral("<ch1>chFuncFrequency")).toDouble());

    // Beyond its range the driver adapts the value and says so; a count it
    // reports is not written.
    EXPECT_EQ(MORVANE_WARN_SETUP_ADAPTED,
              generator->SetAttributeValueText(QStringLiteral("<ch1>chFuncAmplitude"), QStringLiteral("99")));
    const double top = DriverValue(handle, "OUTPUT 1", MVG4_ATTR_FUNC_AMPLITUDE, 'r');
    EXPECT_LT(0.4, top);
    EXPECT_LT(top, 99.0);
    EXPECT_EQ(top, generator->AttributeValueText(QStringLiteral("<ch1>chFuncAmplitude")).toDouble());
    EXPECT_EQ(static_cast<int32_t>(0x800A2304u),
              generator->SetAttributeValueText(QStringLiteral("GenChannelCount"), QStringLiteral("3")));
    EXPECT_EQ(QStringLiteral("2"), generator->AttributeValueText(QStringLiteral("GenChannelCount")));

    // Writes the driver refuses change nothing: channels beyond the two
    // outputs, a waveform name it does not know, a number for a mode.
    struct Refused
    {
        const char* name;
        const char* text;
        ViStatus status;
    };
    const Refused refused[] = {
        {"<ch3>chFuncAmplitude", "0.2", MORVANE_ERROR_ATTR_NOT_FOUND},
        {"<ch0>chFuncAmplitude", "0.2", MORVANE_ERROR_ATTR_NOT_FOUND},
        {"<ch1>chFuncWaveform", "Nope", MORVANE_ERROR_ATTR_INVALID_VALUE},
        {"OutputMode", "0.2", MORVANE_ERROR_ATTR_INVALID_VALUE},
    };
    for (const Refused& write : refused) {
        EXPECT_EQ(write.status,
                  generator->SetAttributeValueText(QLatin1String(write.name), QLatin1String(write.text)))
            << write.name;
    }
    EXPECT_EQ(top, DriverValue(handle, "OUTPUT 1", MVG4_ATTR_FUNC_AMPLITUDE, 'r'));
    EXPECT_EQ(2.0, DriverValue(handle, "OUTPUT 1", MVG4_ATTR_FUNC_WAVEFORM, 'i'));
    EXPECT_EQ(1.0, DriverValue(handle, "", MVG4_ATTR_OUTPUT_MODE, 'i'));

    // The configured outputs generate on the handle the server holds.
    EXPECT_EQ(VI_SUCCESS, MvG4_InitiateGeneration(handle));
    EXPECT_EQ(VI_SUCCESS, MvG4_AbortGeneration(handle));
}

TEST_F(IS_InstrumentMvG4Test, TheServerAndTheDriverAgreeOnRandomAmplitudesAndFrequencies)
{
    IS_InstrumentMvG4* generator = OpenGenerator();
    ASSERT_NE(nullptr, generator);
    std::mt19937 random(20261218);
    std::uniform_real_distribution<double> amplitudes(0.01, 0.4);
    std::uniform_real_distribution<double> frequencies(1e3, 1e8);
    for (int round = 0; round < 20; ++round) {
        const int32_t channel = 1 + round % 2;
        const char* output = channel == 1 ? "OUTPUT 1" : "OUTPUT 2";
        const double amplitude = amplitudes(random);
        const double frequency = frequencies(random);
        const QString prefix = QStringLiteral("<ch%1>").arg(channel);
        ASSERT_EQ(0, generator->SetAttributeValueText(prefix + QStringLiteral("chFuncAmplitude"),
                                                      QString::number(amplitude, 'g', 17)));
        ASSERT_EQ(0, generator->SetAttributeValueText(prefix + QStringLiteral("chFuncFrequency"),
                                                      QString::number(frequency, 'g', 17)));
        const double driverAmplitude =
            DriverValue(generator->Handle(), output, MVG4_ATTR_FUNC_AMPLITUDE, 'r');
        const double driverFrequency =
            DriverValue(generator->Handle(), output, MVG4_ATTR_FUNC_FREQUENCY, 'r');
        // The driver receives the value with the twelve digits the settings
        // report and save.
        EXPECT_EQ(IS_RoundToDigits(amplitude, IS_ReportedDigits), driverAmplitude);
        EXPECT_EQ(IS_RoundToDigits(frequency, IS_ReportedDigits), driverFrequency);
        // The server's text of a real carries twelve significant digits.
        EXPECT_NEAR(driverAmplitude,
                    generator->AttributeValueText(prefix + QStringLiteral("chFuncAmplitude")).toDouble(),
                    driverAmplitude * 1e-11);
        EXPECT_NEAR(driverFrequency,
                    generator->AttributeValueText(prefix + QStringLiteral("chFuncFrequency")).toDouble(),
                    driverFrequency * 1e-11);
    }
}

TEST_F(IS_InstrumentMvG4Test, ItCalibratesThroughItsDefaultMachine)
{
    IS_InstrumentMvG4* generator = OpenGenerator();
    ASSERT_NE(nullptr, generator);
    IS_StateMachineBase* machine = generator->ActiveStateMachine();
    EXPECT_TRUE(generator->SupportsCalibration());
    EXPECT_LT(0, generator->CalibrationTime());
    EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Calibrating\"]]"),
              generator->StartCalibration(false));
    ASSERT_TRUE(QTest::qWaitFor(
        [generator] { return generator->StateTime().isValid() && !generator->IsMachineBusy(); }, 20000));
    EXPECT_FALSE(generator->HasLastCalibrationError());
    EXPECT_EQ(1, Messages(TakeLines(), QStringLiteral("Calibration done!")).size());
    EXPECT_EQ(machine, generator->ActiveStateMachine());
}

// A generator model whose name does not begin as the generators' do goes to
// the digitizer factory, which leaves it; the next generator added brings it
// in with itself, and every instrument an add appends is announced.
TEST_F(IS_InstrumentMvG4Test, EveryInstrumentAnAddAppendsIsAnnounced)
{
    ASSERT_NO_FATAL_FAILURE(WriteFirmware("QNT9066"));
    IS_InstrumentFactoryMvBase::RegisterFactories();
    StartServerOnLoopback();
    IS_InstrumentServer& server = *IS_InstrumentServer::instance();
    ServerSignalRecorder recorder(server);
    server.slot_AddSimulatedInstrument(IS_InstrumentDefinition(QStringLiteral("QNT9066"), {}, 1));
    EXPECT_EQ(0, server.NbrInstruments(IS_Definitions::AllClasses));
    server.slot_AddSimulatedInstrument(IS_InstrumentDefinition(QStringLiteral("ZNT8966"), {}, 1));
    ASSERT_EQ(2, server.NbrInstruments(IS_Definitions::AllClasses));
    const QStringList lines = recorder.Take();
    for (int32_t index = 0; index < 2; ++index) {
        const IS_IdentityBase& identity = server.InstrumentAt(index)->Identity();
        EXPECT_TRUE(lines.contains(QStringLiteral("sig_AddInstrument(%1)").arg(identity.SerialNumber())))
            << identity.Model().Data() << ": " << lines.join(' ').toStdString();
    }
}

// A generator the server's add slot took after its start, and a converter
// of the detection, driven over the network with what a digitizer serves:
// each request is answered with its refusal and leaves the instrument as it
// was (machine, command, every attribute), with no waveform array made;
// trace frames naming the generator's channels, or the converter's channel
// numbers under the generator's serial, are answered empty; a multi-packet
// frame carrying a run is refused.
TEST_F(IS_InstrumentMvG4Test, DigitizerRequestsOverTheNetworkAreRefusedAndLeaveNothingBehind)
{
    ASSERT_TRUE(WriteSimulationFile("[IS_Simulation=[n=1][instr1=\"JR598\"]]"));
    StoreOption(QStringLiteral("StartUp/SimulationMode"), 1);
    IS_InstrumentFactoryMvBase::RegisterFactories();
    const quint16 port = StartServerOnLoopback();
    IS_InstrumentServer& server = *IS_InstrumentServer::instance();
    server.slot_AddSimulatedInstrument(IS_InstrumentDefinition(QStringLiteral("ZNT8966"), {}, 1));
    ASSERT_EQ(2, server.NbrInstruments(IS_Definitions::AllClasses));
    constexpr int32_t Converter = 0;
    constexpr int32_t Generator = 1;
    ASSERT_EQ(IS_Definitions::T3Class, server.InstrumentAt(Converter)->Identity().Class());
    ASSERT_NE(nullptr, dynamic_cast<IS_InstrumentMvG4*>(server.InstrumentAt(Generator)));
    const IS_IdentityBase& generator = server.InstrumentAt(Generator)->Identity();
    ServerTestClient client(port);
    ASSERT_TRUE(client.IsConnected());
    ASSERT_LT(0, client.Register());

    const auto reply = [&client](int32_t packetCode, const QString& function,
                                 const std::vector<std::optional<QString>>& params) {
        client.SendFrame(IS_FrameHeader::CommandKind, packetCode, 0,
                         ServerTestClient::CommandText(function, params));
        const auto frame = client.NextReply();
        return frame ? QString::fromUtf8(frame->second).simplified() : QStringLiteral("<no reply>");
    };
    const auto answer = [](const char* form) {
        return QStringLiteral("[Param1= %1]").arg(QLatin1String(form));
    };
    const QString notSupported = answer("[error= [status=-2146819581] [msg=\"Not supported\"]]");
    const QString noChange = answer("[info= [status=663554] [msg=\"No need to change the State Machine\"]]");
    const QString unknownName = QStringLiteral(
        "[Param1= [error= [status=-2146818815] [msg=\"Failed to set value 0.5 to attribute %1\"]]]");
    const QString noSingleShot = answer("[error= [status=-2146819832] [msg=\"'Single Shot' State Machine not "
                                        "supported for JR598 model\"]]");
    struct Case
    {
        const char* what;
        int32_t id;
        int32_t packetCode;
        QString function;
        std::vector<std::optional<QString>> params;
        QString reply;
    };
    const QString g = QString::number(Generator);
    const QString c = QString::number(Converter);
    const std::vector<Case> cases = {
        {"generator live run", Generator, 0, "Run", {g, "2"}, notSupported},
        {"generator auto mode", Generator, 0, "Run", {g, "3"}, notSupported},
        {"generator shot", Generator, 0, "Run", {g, "5"}, notSupported},
        {"generator mode 0", Generator, 0, "Run", {g, "0"}, notSupported},
        {"generator auto-setup",
         Generator,
         0,
         "AutoSetupInstrument",
         {g, "0", "1"},
         answer("[value= [msg=\"Not supported\"]]")},
        {"generator finder",
         Generator,
         0,
         "InstrumentFinder",
         {g, "2"},
         answer("[value= [msg=\"Not implemented\"]]")},
        {"generator unlock",
         Generator,
         0,
         "UnlockInstrument",
         {g},
         answer(qPrintable(
             QStringLiteral("[value= [msg=\"ZNT8966 %1: Not supported\"]]").arg(generator.SerialNumber())))},
        {"generator live machine", Generator, 0, "SetActiveStateMachine", {g, "0"}, noChange},
        {"generator single-shot machine", Generator, 0, "SetActiveStateMachine", {g, "1"}, noChange},
        {"digitizer's full scale on the generator",
         Generator,
         0,
         "SetAttributeValue",
         {g, "<ch1>chFullScale", "0.5"},
         unknownName.arg(QStringLiteral("<ch1>chFullScale"))},
        {"digitizer's sampling on the generator",
         Generator,
         0,
         "SetAttributeValue",
         {g, "samplingFreq", "0.5"},
         unknownName.arg(QStringLiteral("samplingFreq"))},
        {"converter's activation on the generator",
         Generator,
         0,
         "SetAttributeValue",
         {g, "<ch1>trActivated", "0.5"},
         unknownName.arg(QStringLiteral("<ch1>trActivated"))},
        {"generator run in several packets",
         Generator,
         2,
         "Run",
         {g, "2"},
         IS_ServiceReply::Error(static_cast<int32_t>(IS_Status::MultiPacketRefused),
                                QStringLiteral("Server can't Receive Multi-Packet in a Request"))},
        {"converter shot", Converter, 0, "Run", {c, "5"}, noSingleShot},
        {"converter read mode", Converter, 0, "Run", {c, "4"}, noSingleShot},
        {"converter single-shot machine", Converter, 0, "SetActiveStateMachine", {c, "1"}, noSingleShot},
        {"converter auto-setup",
         Converter,
         0,
         "AutoSetupInstrument",
         {c, "0", "1"},
         answer("[value= [msg=\"Not supported\"]]")},
        {"generator's amplitude on the converter",
         Converter,
         0,
         "SetAttributeValue",
         {c, "<ch1>chFuncAmplitude", "0.5"},
         unknownName.arg(QStringLiteral("<ch1>chFuncAmplitude"))},
    };
    // The values of every attribute the instrument lists.
    const auto values = [&server](int32_t id) {
        QStringList names;
        QStringList read;
        server.AttributesList(id, names);
        server.GetAttrValues(id, names, read);
        return read;
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        IS_InstrumentBase& target = *server.InstrumentAt(each.id);
        const QStringList before = values(each.id);
        const IS_StateMachineBase* machine = target.ActiveStateMachine();
        const QString command = target.CommandName();
        const QString text = reply(each.packetCode, each.function, each.params);
        EXPECT_EQ(each.reply, text);
        EXPECT_EQ(machine, target.ActiveStateMachine());
        EXPECT_EQ(command, target.CommandName());
        EXPECT_FALSE(target.IsMachineBusy());
        EXPECT_EQ(before, values(each.id));
    }
    EXPECT_EQ(2, server.NbrInstruments(IS_Definitions::AllClasses));
    for (int32_t channel = 1; channel <= 12; ++channel) {
        const QString name = QStringLiteral("CHS::%1::ch%2").arg(generator.SerialNumber()).arg(channel);
        EXPECT_EQ(nullptr, IS_MemoryManager::instance()->FindDataArray(name)) << channel;
        for (const int32_t kind :
             {MVP_TraceDataRequest::Metadata, MVP_TraceDataRequest::TraceData,
              MVP_TraceDataRequest::TraceDataTwoDescriptors, MVP_TraceDataRequest::Persistence}) {
            MVP_TraceDataRequestBuilder builder;
            builder.Begin(kind);
            builder.SetHeaderParameters({1, 2, 3, 4, 5, 6, 7, 8, 0, 0});
            if (kind == MVP_TraceDataRequest::Persistence) {
                builder.AddPersistenceMatrix(1, 0.0, 1e-9, 10, -1.0, 0.1, 10);
            } else if (kind != MVP_TraceDataRequest::Metadata) {
                builder.AddTraceGroup(1, 1e9, 0.0, 0.0, 0.0, 0.0, 100);
                builder.AddDataRange(0, 0, 10);
            }
            const auto frame =
                client.TraceRequest(name, QByteArray(reinterpret_cast<const char*>(builder.Data()),
                                                     static_cast<qsizetype>(builder.Size())));
            ASSERT_TRUE(frame) << channel << " " << kind;
            EXPECT_EQ(IS_FrameHeader::TraceRequestKind, frame->first.word0);
            EXPECT_TRUE(frame->second.isEmpty()) << channel << " " << kind;
        }
    }
}
