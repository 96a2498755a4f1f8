#include "DriverInstrumentFixture.h"
#include "IS_InstrumentSettingsBase.h"
#include "MvDrvGeneric.h"
#include "ScriptedInstrument.h"
#include "Z_Property.h"

#include <QRegularExpression>

// A simulated KX823 configured with the settings tree it wrote: the
// server's own configuration text applies clean, a changed value takes,
// an unknown name is the one failure.
class IS_InstrumentKX823Test : public DriverInstrumentFixture
{
protected:
    void SetUp() override
    {
        DriverInstrumentFixture::SetUp();
        kx823 = Open("KX823");
        ASSERT_NE(nullptr, kx823);
    }

    ScriptedInstrument* kx823 = nullptr;
};

TEST_F(IS_InstrumentKX823Test, ItsOwnTreeConfiguresBackClean)
{
    const QString tree = kx823->SettingsText();
    const QString reply = kx823->ConfigureFromText(tree);
    EXPECT_TRUE(reply.startsWith(QStringLiteral("[info=[status=0][msg=\"KX823 "))) << reply.toStdString();
    EXPECT_TRUE(reply.contains(QStringLiteral("configured: 4 channels, "))) << reply.toStdString();
    EXPECT_FALSE(reply.contains(QStringLiteral("failed"))) << reply.toStdString();
}

TEST_F(IS_InstrumentKX823Test, AChangedOffsetTakesAndAnUnknownNameIsTheOneFailure)
{
    QString tree = kx823->SettingsText();
    const qsizetype first = tree.indexOf(QStringLiteral("[chOffset=0.]"));
    ASSERT_LE(0, first);
    tree.replace(first, 13, QStringLiteral("[chOffset=0.25]"));
    EXPECT_TRUE(kx823->ConfigureFromText(tree).startsWith(QStringLiteral("[info=[status=0]")));
    EXPECT_EQ(0.25, kx823->AttributeDouble("chOffset", 4));
    EXPECT_EQ(0.0, kx823->AttributeDouble("chOffset", 3));
    tree.replace(QStringLiteral("[banks=1]"), QStringLiteral("[banks=1][noSuchAttribute=3]"));
    const QString reply = kx823->ConfigureFromText(tree);
    EXPECT_TRUE(reply.startsWith(QStringLiteral("[warning=[status=-2146820092]"))) << reply.toStdString();
    EXPECT_TRUE(reply.contains(QRegularExpression(QStringLiteral("attributes set, 1 failed \\("))))
        << reply.toStdString();
}

TEST_F(IS_InstrumentKX823Test, AQuotedNumberConfiguresItsValueAndAWordIsRefused)
{
    EXPECT_TRUE(kx823->ConfigureFromText(QStringLiteral("[samples=\"2000\"][trDelay=\"1e-6\"]"))
                    .startsWith(QStringLiteral("[info=")));
    EXPECT_EQ(2000, kx823->AttributeLong("samples", 0));
    EXPECT_EQ(1e-6, kx823->AttributeDouble("trDelay", 0));
    const QString reply = kx823->ConfigureFromText(QStringLiteral("[samples=\"many\"]"));
    EXPECT_TRUE(reply.contains(QStringLiteral("1 failed"))) << reply.toStdString();
    EXPECT_EQ(2000, kx823->AttributeLong("samples", 0));
}

// A text attribute configured through the configuration text reads back as
// written, the same as when it is set by name, and the tree it then writes
// configures back to the same value: a folder of the calibration files may
// hold letters beyond ASCII.
TEST_F(IS_InstrumentKX823Test, TextsBeyondAsciiSurviveTheConfigurationText)
{
    const QString base = kx823->SettingsText();
    ASSERT_TRUE(base.contains(QStringLiteral("[CALPATH=\".\"]"))) << base.toStdString();
    const QString folders[] = {QStringLiteral("/tmp/r\u00e9glages"),
                               QStringLiteral("/tmp/\u00b5V \u00e0 \u00ff"),
                               QStringLiteral("/tmp/\u4e2d\u6587"), QStringLiteral("/tmp/plain")};
    for (const QString& folder : folders) {
        SCOPED_TRACE(folder.toStdString());
        QString tree = base;
        tree.replace(QStringLiteral("[CALPATH=\".\"]"), QStringLiteral("[CALPATH=\"%1\"]").arg(folder));
        ASSERT_TRUE(kx823->ConfigureFromText(tree).startsWith(QStringLiteral("[info=[status=0]")));
        EXPECT_EQ(kx823->AttributeValueText(QStringLiteral("CALPATH")), folder);
        const QString written = kx823->SettingsText();
        EXPECT_TRUE(written.contains(QStringLiteral("[CALPATH=\"%1\"]").arg(folder)))
            << written.toStdString();
        ASSERT_TRUE(kx823->ConfigureFromText(written).startsWith(QStringLiteral("[info=[status=0]")));
        EXPECT_EQ(kx823->AttributeValueText(QStringLiteral("CALPATH")), folder);

        ASSERT_EQ(kx823->SetAttributeValueText(QStringLiteral("CALPATH"), QStringLiteral(".")), 0);
        ASSERT_EQ(kx823->SetAttributeValueText(QStringLiteral("CALPATH"), folder), 0);
        EXPECT_TRUE(kx823->SettingsText().contains(QStringLiteral("[CALPATH=\"%1\"]").arg(folder)))
            << "set by name";
    }
}

// A real written as a client's text is written with the digits the settings
// report and save, so the tree the instrument then writes configures it back
// to the very value that was in force: a setting saved and loaded again does
// not move. The driver's own value is compared, not its reported text.
TEST_F(IS_InstrumentKX823Test, AValueSetAsTextIsTheValueItsTreeConfiguresBack)
{
    struct Case
    {
        const char* name;
        int32_t channel;
        const char* text;
    };
    const Case cases[] = {
        {"chOffset", 1, "0.1234567890123456"},
        {"chOffset", 2, "0.33333333333333331"},
        {"chOffset", 3, "-0.30000000000000004"},
        {"chOffset", 4, "+1.0000000000000002"},
        {"trDelay", 0, "1.2345678901234567e-06"},
        {"trDelay", 0, "2.5000000000000002e-10"},
        {"trDelay", 0, "9.8765432109876543"},
        {"ctrlIOTrOutLevel", 0, "-2.4999999999999996"},
        {"ctrlIOTrOutLevel", 0, "1.0000000000000009e-15"},
    };
    const auto driverValue = [this](const char* name, int32_t channel) {
        ViReal64 value = -1.0;
        EXPECT_EQ(0, Morvn_getAttributeDouble(kx823->Handle(), channel, name, &value)) << name;
        return value;
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(std::string(item.name) + " " + item.text);
        const QString name = item.channel > 0
                                 ? QStringLiteral("<ch%1>%2").arg(item.channel).arg(QLatin1String(item.name))
                                 : QString::fromLatin1(item.name);
        ASSERT_EQ(0, kx823->SetAttributeValueText(name, QString::fromLatin1(item.text)));
        const double written = driverValue(item.name, item.channel);
        EXPECT_EQ(kx823->AttributeDouble(item.name, item.channel), written);
        ASSERT_TRUE(kx823->ConfigureFromText(kx823->SettingsText()).startsWith(QStringLiteral("[info=")));
        EXPECT_EQ(written, driverValue(item.name, item.channel));
    }
}

// A tree holds settings that depend on each other: one channel on four
// converters at a rate only they reach, taken with the internal clock. Sent
// back while the start-stop clock allows only all channels at one converter
// each, it restores the combination, the rate and the clock together, and
// the tree reads back as it was taken.
TEST_F(IS_InstrumentKX823Test, ATreeRestoresTheCombinationAndRateItHeldWhateverTheClockInForce)
{
    ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("input"), QStringLiteral("Ch1")));
    ASSERT_LE(0, kx823->SetAttributeValueText(QStringLiteral("samplingFreq"), QStringLiteral("4e9")));
    ASSERT_EQ(4e9, kx823->AttributeDouble("samplingFreq", 0));
    const QString taken = kx823->SettingsText();
    ASSERT_EQ(0, kx823->SetAttributeValueText(QStringLiteral("ckType"), QStringLiteral("ExtCkStartStop")));
    ASSERT_EQ(QStringLiteral("Ch1Ch2Ch3Ch4"), kx823->AttributeValueText(QStringLiteral("input")));
    ASSERT_EQ(1, kx823->AttributeLong("convertersPerChan", 0));

    EXPECT_TRUE(kx823->ConfigureFromText(taken).startsWith(QStringLiteral("[info=[status=0]")));
    EXPECT_EQ(QStringLiteral("Internal"), kx823->AttributeValueText(QStringLiteral("ckType")));
    EXPECT_EQ(QStringLiteral("Ch1"), kx823->AttributeValueText(QStringLiteral("input")));
    EXPECT_EQ(4, kx823->AttributeLong("convertersPerChan", 0));
    EXPECT_EQ(4e9, kx823->AttributeDouble("samplingFreq", 0));
    // The setup nodes' names aside, the tree is the one taken.
    const QRegularExpression names(QStringLiteral("\\[(n/a|[A-Za-z]+ \\d+)="));
    const QString setup = QStringLiteral("[setup=");
    EXPECT_EQ(QString(taken).replace(names, setup).toStdString(),
              kx823->SettingsText().replace(names, setup).toStdString());
}

// A KX388 whose trigger turned to a logical class with only its second
// external input on keeps that combination, but no configuration gives it
// back: the driver takes the class and the enables written after it as one
// update once its updates resume, and refuses the combination whole. Each
// enable that does not hold is a failure of the reply, which answered the
// tree as configured.
class IS_InstrumentKX388Test : public DriverInstrumentFixture
{
};

TEST_F(IS_InstrumentKX388Test, EnablesTheDriverRefusesAsOneCombinationAreFailures)
{
    ScriptedInstrument* kx388 = Open("KX388");
    ASSERT_NE(nullptr, kx388);
    const auto set = [kx388](const char* name, const char* value) {
        return kx388->SetAttributeValueText(QLatin1String(name), QLatin1String(value));
    };
    const auto enables = [kx388] {
        QStringList texts;
        for (const char* source : {"<ext2>", "<ext1>", "<ch1>"}) {
            texts.append(kx388->AttributeValueText(QLatin1String(source) + QLatin1String("trSrcEnabled")));
        }
        return texts;
    };
    ASSERT_EQ(0, set("trClass", "Edge"));
    ASSERT_EQ(0, set("<ext2>trSrcEnabled", "On"));
    ASSERT_LE(0, set("<ch1>trSrcEnabled", "Off"));
    ASSERT_EQ(0, set("trClass", "NAND"));
    const QStringList taken = enables();
    ASSERT_EQ(QStringList({QStringLiteral("On"), QStringLiteral("Off"), QStringLiteral("Off")}), taken);
    const QString tree = kx388->SettingsText();
    ASSERT_EQ(0, set("trClass", "Edge"));
    ASSERT_LE(0, set("<ch1>trSrcEnabled", "On"));
    ASSERT_EQ(0, set("trClass", "NAND"));

    const QString reply = kx388->ConfigureFromText(tree);
    const QStringList held = enables();
    ASSERT_NE(taken, held);
    int32_t missed = 0;
    for (qsizetype source = 0; source < held.size(); ++source) {
        missed += held[source] != taken[source] ? 1 : 0;
    }
    EXPECT_TRUE(reply.startsWith(QStringLiteral("[warning=[status=-2146820092]"))) << reply.toStdString();
    EXPECT_TRUE(reply.contains(QStringLiteral("attributes set, %1 failed (").arg(missed)))
        << reply.toStdString();
}
