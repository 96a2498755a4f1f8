#include "ExternalTool.h"
#include "IS_ChannelInfo.h"
#include "IS_IdentityBase.h"
#include "IS_InstrumentMvBase.h"
#include "IS_InstrumentStateBase.h"
#include "IS_TrSrcInfo.h"
#include "MissingTool.h"
#include "MvInstrumentFixture.h"
#include "RecordingSettings.h"
#include "ScriptedIdentity.h"
#include "Z_Property.h"

#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <vector>

namespace {

// An identity with the trigger-input counts a test gives.
class InputsIdentity : public ScriptedIdentity
{
public:
    InputsIdentity(int32_t modules, int32_t channels, int32_t inputs, int32_t configured)
        : ScriptedIdentity(Record{0x7777, 5150, "KX823", 1, modules, channels, -1, false})
    {
        m_totalExternalTriggers = inputs;
        m_configurableExternalTriggers = configured;
        m_moduleNumber = 0;
    }
};

// The common base over recording settings and a handle the driver does not
// know (its chain queries fail, so every module counts as a master).
class BareInstrument : public IS_InstrumentMvBase
{
public:
    explicit BareInstrument(std::unique_ptr<IS_IdentityBase> identity)
        : IS_InstrumentMvBase(std::move(identity))
    {
        CreateSettings();
    }
    QString ActivateStateMachine(int32_t) override { return QString(); }
    QString Run(int32_t) override { return QString(); }
    QString Unlock() override { return QString(); }
    std::unique_ptr<IS_InstrumentSettingsBase> NewClassSettings() override
    {
        return std::make_unique<RecordingSettings>();
    }
    RecordingSettings& Recording() { return dynamic_cast<RecordingSettings&>(*Settings()); }
};

std::vector<int32_t> SourceNumbers(const IS_InstrumentBase& instrument)
{
    std::vector<int32_t> numbers;
    for (int32_t number = -20; number <= 20; ++number) {
        if (instrument.TrSrcInfo(number) != nullptr) {
            numbers.push_back(number);
        }
    }
    return numbers;
}

} // namespace

class IS_InstrumentMvBaseTest : public MvInstrumentFixture
{
};

TEST_F(IS_InstrumentMvBaseTest, ExternalInputsAreSharedOutPerModuleAndNoneWhenTooFew)
{
    struct Case
    {
        int32_t modules;
        int32_t inputs;
        int32_t configured;
        std::vector<int32_t> numbers;
    };
    // Fewer inputs than modules divided by zero before.
    for (const Case& item :
         {Case{1, 1, 1, {-1, 1, 2, 3, 4}}, Case{2, 4, 2, {-3, -1, 1, 2, 3, 4}}, Case{2, 1, 1, {1, 2, 3, 4}},
          Case{3, 0, 0, {1, 2, 3, 4}}, Case{2, 2, 0, {1, 2, 3, 4}}}) {
        BareInstrument instrument(
            std::make_unique<InputsIdentity>(item.modules, 4, item.inputs, item.configured));
        EXPECT_EQ(item.numbers, SourceNumbers(instrument)) << item.modules << " " << item.inputs;
        EXPECT_EQ(0, instrument.NbrSlaveModules());
    }
}

TEST_F(IS_InstrumentMvBaseTest, ASingleKX823HasDefaultNamesNoSlavesAndItsIdentityBlock)
{
    IS_InstrumentBase* kx823 = Open("KX823");
    ASSERT_NE(nullptr, kx823);
    EXPECT_EQ(4, kx823->NbrChannelInfos());
    EXPECT_EQ(Z_String("ch4"), kx823->ChannelInfo(4)->Name());
    EXPECT_EQ(Z_String("TRG ch1"), kx823->TrSrcInfo(1)->Name());
    EXPECT_EQ(static_cast<uint32_t>(kx823->Identity().SerialNumber()),
              kx823->TrSrcInfo(-1)->ModuleSerialNumber());
    EXPECT_EQ(0, kx823->NbrSlaveModules());
    EXPECT_TRUE(Messages(TakeLines(), QStringLiteral("ISMASTER")).isEmpty());

    Z_Property top(Z_String("top"));
    kx823->IdentityAsProperty(top);
    Z_String text;
    const QString identity =
        QString::fromLatin1(top.AsString(text).Data()).remove(QLatin1Char('\n')).remove(QLatin1Char(' '));
    const QString tail = QStringLiteral("[class=\"D1Class\"][ZKBus=\"isMaster\"][index=%1][id=%2][slaves=0]]")
                             .arg(kx823->InstrumentId())
                             .arg(kx823->Handle());
    EXPECT_TRUE(
        identity.startsWith(QStringLiteral("[top=[identity=[sn=%1]").arg(kx823->Identity().SerialNumber())))
        << identity.toStdString();
    EXPECT_TRUE(identity.endsWith(tail)) << identity.toStdString();
    EXPECT_FALSE(identity.contains(QStringLiteral("[slave=")));

    kx823->SetLEDColor(2);
    EXPECT_EQ(2, kx823->LEDColor());
    kx823->SetLEDColor(-5);
    EXPECT_EQ(-1, kx823->LEDColor());
    EXPECT_TRUE(kx823->SupportsCalibration());
}

TEST_F(IS_InstrumentMvBaseTest, AThreeModuleChainNamesItsRecordsAndTagsEachModulesSources)
{
    IS_InstrumentBase* chain = Open("KX823", 1, 3);
    ASSERT_NE(nullptr, chain);
    ASSERT_EQ(3, chain->Identity().NbrModules());
    ASSERT_EQ(12, chain->Identity().NbrChannels());
    EXPECT_EQ(Z_String("ch01"), chain->ChannelInfo(1)->Name());
    EXPECT_EQ(Z_String("ch12"), chain->ChannelInfo(12)->Name());
    EXPECT_EQ(Z_String("trSrc ch07"), chain->TrSrcInfo(7)->Name());
    ASSERT_EQ(2, chain->NbrSlaveModules());
    const int32_t master = chain->Identity().SerialNumber();
    const int32_t first = chain->SlaveIdentity(0)->SerialNumber();
    const int32_t second = chain->SlaveIdentity(1)->SerialNumber();
    EXPECT_NE(master, first);
    EXPECT_NE(first, second);
    const QStringList lines = Messages(TakeLines(), QStringLiteral("detected slave module"));
    EXPECT_EQ(
        (QStringList{QStringLiteral("Master %1: detected slave module s/n %2").arg(master).arg(first),
                     QStringLiteral("Master %1: detected slave module s/n %2").arg(master).arg(second)}),
        lines);
    // The master sits at its own place in the chain; each slave at its index.
    std::map<int32_t, int32_t> serialOfModule = {{chain->Identity().ModuleNumber(), master},
                                                 {chain->SlaveIdentity(0)->ModuleNumber(), first},
                                                 {chain->SlaveIdentity(1)->ModuleNumber(), second}};
    ASSERT_EQ(3u, serialOfModule.size());
    for (int32_t channel = 1; channel <= 12; ++channel) {
        const int32_t expected = serialOfModule[(channel - 1) / 4];
        EXPECT_EQ(static_cast<uint32_t>(expected), chain->TrSrcInfo(channel)->ModuleSerialNumber())
            << channel;
        EXPECT_EQ(QString::number(expected),
                  chain->AttributeValueText(QStringLiteral("<ch%1>snModule").arg(channel)));
    }
    const int32_t inputs = chain->Identity().TotalExternalTriggers() / 3;
    for (int32_t input = 1; input <= inputs * 3; ++input) {
        const int32_t module = (input - 1) / inputs;
        ASSERT_NE(nullptr, chain->TrSrcInfo(-input));
        EXPECT_EQ(static_cast<uint32_t>(serialOfModule[module]),
                  chain->TrSrcInfo(-input)->ModuleSerialNumber());
    }
    IS_InstrumentStateBase state(3);
    chain->CopyState(state, true);
    for (int32_t module = 0; module < 3; ++module) {
        EXPECT_NE(-999, state.Temperature(module)) << module;
    }
    Z_Property top(Z_String("top"));
    chain->IdentityAsProperty(top);
    EXPECT_EQ(2, top.ValueAsInteger(-1, Z_String("slaves"), 1));
    EXPECT_NE(nullptr, top.Children()->MetaProperty(Z_String("slave"), 0));

    // Every module reads the channel numbers of its own input text.
    EXPECT_EQ(QStringLiteral("enabled"), chain->AttributeValueText(QStringLiteral("<ch9>channelEnable")));
    if (chain->SetAttributeValueText(QStringLiteral("input"), QStringLiteral("Ch2")) == 0) {
        for (int32_t channel = 1; channel <= 12; ++channel) {
            EXPECT_EQ(channel % 4 == 2 ? QStringLiteral("enabled") : QStringLiteral("disabled"),
                      chain->AttributeValueText(QStringLiteral("<ch%1>channelEnable").arg(channel)))
                << channel;
        }
    }
}

// Texts a client empties read back empty, in the attribute reads and in the
// header of every trace, rather than as a number.
TEST_F(IS_InstrumentMvBaseTest, EmptiedTextsReadBackEmptyAndLeaveTheTraceHeaderEmpty)
{
    IS_InstrumentBase* kx823 = Open("KX823");
    ASSERT_NE(nullptr, kx823);
    for (const char* name : {"name", "rnExpName", "<ch2>chUnits", "<ch2>channelName", "<ext1>channelName"}) {
        ASSERT_EQ(0, kx823->SetAttributeValueText(QString::fromLatin1(name), QString())) << name;
        EXPECT_EQ(QString(), kx823->AttributeValueText(QString::fromLatin1(name))) << name;
        EXPECT_EQ(QString(), kx823->SoftwareAttributeValueText(QString::fromLatin1(name))) << name;
    }
    EXPECT_EQ(QString(), kx823->ChannelAttributeValueText("chUnits", 2));
    IS_InstrumentBase::TraceMetaData metadata{};
    kx823->ChannelMetadata(metadata, 2);
    EXPECT_EQ(QString(), IS_InstrumentBase::TraceMetaData::TextOf(metadata.unit));
    EXPECT_EQ(QString(), IS_InstrumentBase::TraceMetaData::TextOf(metadata.instrumentName));
    EXPECT_EQ(QString(), IS_InstrumentBase::TraceMetaData::TextOf(metadata.channelName));
    EXPECT_EQ(QStringLiteral("KX823"), IS_InstrumentBase::TraceMetaData::TextOf(metadata.model));
}

TEST_F(IS_InstrumentMvBaseTest, TheTraceDescriptorIsReadBackByPythonsStruct)
{
    BareInstrument instrument(std::make_unique<InputsIdentity>(1, 2, 1, 1));
    RecordingSettings& settings = instrument.Recording();
    struct Case
    {
        int32_t bits;
        int32_t sampleSize;
    };
    for (const Case& item : {Case{8, 1}, Case{10, 2}, Case{16, 2}, Case{24, 4}}) {
        settings.SetStored(QStringLiteral("<ch2>NBRADCBITS"), item.bits);
        IS_InstrumentBase::TraceMetaData metadata{};
        instrument.ChannelMetadata(metadata, 2);
        EXPECT_EQ(item.sampleSize, metadata.sampleSize) << item.bits;
    }
    settings.SetStored(QStringLiteral("<ch0>segments"), 3);
    settings.SetStored(QStringLiteral("<ch0>samples"), 1000);
    settings.SetStored(QStringLiteral("<ch0>samplingFreq"), 2e9);
    settings.SetStored(QStringLiteral("<ch0>trDelay"), 1e-6);
    settings.SetStored(QStringLiteral("<ch0>name"), 0.0, "KX823_2");
    settings.SetStored(QStringLiteral("<ch2>chUnits"), 0.0, "abcdefghijklmnopqrstuvwxyz0123456789ABCD");
    settings.SetStored(QStringLiteral("<ch2>channelName"), 0.0, "probe");
    settings.SetStored(QStringLiteral("<ch2>chFullScale"), 0.5);
    settings.SetStored(QStringLiteral("<ch2>chOffset"), 0.1);
    instrument.ChannelInfo(2)->SetTimeOffset(2e-9);
    instrument.ChannelInfo(2)->SetScaleFactor(3.0);
    IS_InstrumentBase::TraceMetaData metadata{};
    instrument.ChannelMetadata(metadata, 2);
    IS_InstrumentBase::TraceMetaData::Image image{};
    metadata.ToImage(image);

    const QString python = ExternalTool::Python({QStringLiteral("struct")});
    if (python.isEmpty()) {
        MV_SKIP_FOR_MISSING_TOOL() << "no Python";
    }
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("descriptor.bin")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(image.data()), static_cast<qint64>(image.size()));
    file.close();
    const ExternalTool::Result result = ExternalTool::RunPython(
        python,
        QStringLiteral("import struct, sys\n"
                       "data = open(sys.argv[1], 'rb').read()\n"
                       "f = struct.unpack('<6i13d7i64s64s64s64s64si', data)\n"
                       "text = lambda b: b.split(b'\\0')[0].decode()\n"
                       "print(*f[0:6], *['%.12g' % x for x in f[6:19]], *f[19:26], sep='|')\n"
                       "print(text(f[26]), text(f[27]), text(f[28]), text(f[29]), f[31], sep='|')\n"),
        {file.fileName()});
    ASSERT_EQ(0, result.exitCode) << result.output.toStdString();
    const QStringList lines = result.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(2, lines.size()) << result.output.toStdString();
    // Scaled full scale 1.5 around the scaled offset 0.3.
    EXPECT_EQ(
        QStringLiteral("0|0|3|1000|4|1|2000000000|1e-06|2e-09|0|0|0|0|1|3|1|0|-0.45|1.05|0|0|0|0|0|0|0"),
        lines[0]);
    EXPECT_EQ(QStringLiteral("abcdefghijklmnopqrstuvwxyz012345|KX823|KX823_2|probe|0"), lines[1]);
}
