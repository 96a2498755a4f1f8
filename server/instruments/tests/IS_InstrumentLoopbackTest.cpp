#include "IS_IdentityMv.h"
#include "IS_InstrumentServer.h"
#include "MVP_AttributeRange.h"
#include "MvDrvGeneric.h"
#include "ScriptedInstrument.h"
#include "ServerFixture.h"
#include "ServerTestClient.h"
#include "Z_Property.h"

#include <QRegularExpression>

// A simulated KX823 served over loopback: a network client lists, reads,
// writes and describes its attributes, gets its configuration and
// configures it back.
class IS_InstrumentLoopbackTest : public ServerFixture
{
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        const quint16 port = StartServerOnLoopback();
        ViInt32 found = 0;
        Morvn_getNbrInstruments(&found);
        ViSession handle = 0;
        ASSERT_LE(0, Morvn_InitWithOptions("PCI::KX823", VI_FALSE, VI_FALSE, "simulate=1,cal=0,NoSleep=1",
                                           &handle));
        auto owned = std::make_unique<ScriptedInstrument>(std::make_unique<IS_IdentityMv>(handle, 1));
        kx823 = owned.get();
        IS_InstrumentServer::instance()->AppendInstrument(std::move(owned));
        id = QString::number(kx823->InstrumentId());
        client = std::make_unique<ServerTestClient>(port);
        ASSERT_TRUE(client->IsConnected());
        ASSERT_LE(0, client->Register());
    }

    void TearDown() override
    {
        client.reset();
        ServerFixture::TearDown();
    }

    // The reply's "value" text.
    QString Value(const QString& function, const std::vector<std::optional<QString>>& params)
    {
        const std::unique_ptr<Z_Property> reply = client->Command(function, params);
        const Z_String* text = reply ? reply->StringChild("value", -1) : nullptr;
        return text != nullptr ? QString::fromUtf8(text->Data()) : QStringLiteral("<none>");
    }

    // The instrument's configuration as the server gives it, with the first
    // channel offset of 0 (the fourth channel's) changed to 0.125; empty when
    // the server gave none.
    QString ConfigurationWithChangedOffset()
    {
        const std::unique_ptr<Z_Property> configuration =
            client->Command(QStringLiteral("InstrumentConfiguration"), {id});
        const Z_Property* setup =
            configuration ? configuration->MetaProperty("instrumentSetup", -1) : nullptr;
        if (setup == nullptr) {
            return QString();
        }
        Z_String text;
        setup->AsString(text);
        QString tree = QString::fromUtf8(text.Data());
        const qsizetype offset = tree.indexOf(QStringLiteral("[chOffset=0.]"));
        if (offset < 0) {
            return QString();
        }
        return tree.replace(offset, 13, QStringLiteral("[chOffset=0.125]"));
    }

    // Sends Configure with the tree as its second parameter; the reply as
    // "kind status message".
    QString Configure(const QString& tree)
    {
        const QString request =
            QStringLiteral("[request=[Function=\"Configure\"][ClientID=0][Param1=\"%1\"][Param2=%2]]")
                .arg(id, tree);
        client->SendFrame(IS_FrameHeader::CommandKind, 0, 0, request.toUtf8());
        const auto frame = client->NextReply();
        const std::unique_ptr<Z_Property> reply =
            frame ? Z_Property::FromCStringPrivate(frame->second.constData(), nullptr) : nullptr;
        const Z_Property* kind = reply ? reply->Children() : nullptr;
        if (kind == nullptr) {
            return QStringLiteral("<no reply>");
        }
        return QStringLiteral("%1 %2 %3")
            .arg(QString::fromUtf8(kind->Name().Data()))
            .arg(kind->ValueAsInteger(0, "status", 1))
            .arg(QString::fromUtf8(kind->ValueAsString("", "msg", 1).Data()));
    }

    ScriptedInstrument* kx823 = nullptr;
    QString id;
    std::unique_ptr<ServerTestClient> client;
};

TEST_F(IS_InstrumentLoopbackTest, AttributesAreListedWithoutHiddenNames)
{
    const QStringList names = Value(QStringLiteral("AttributesList"), {id}).split(QStringLiteral("@@"));
    EXPECT_TRUE(names.contains(QStringLiteral("chOffset")));
    EXPECT_TRUE(names.contains(QStringLiteral("samplingFreq")));
    for (const char* hidden : {"SERIALNB", "ChannelCount", "trLevel1", "temperature", "sourcePattern"}) {
        EXPECT_FALSE(names.contains(QString::fromLatin1(hidden))) << hidden;
    }
}

TEST_F(IS_InstrumentLoopbackTest, RangesReadBackAsAttributeRanges)
{
    const std::unique_ptr<Z_Property> reply = client->Command(
        QStringLiteral("GetAttrRanges"), {id, QStringLiteral("<ch1>chOffset@@<ch1>chFullScale")});
    ASSERT_NE(nullptr, reply);
    const Z_Property* list = reply->MetaProperty("List", -1);
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(2, list->ValueAsInteger(0, "listCount", 1));
    const Z_Property* offsetNode = list->MetaProperty("0", 1);
    const Z_Property* fullScaleNode = list->MetaProperty("1", 1);
    ASSERT_NE(nullptr, offsetNode);
    ASSERT_NE(nullptr, fullScaleNode);
    const MVP_AttributeRange offset(offsetNode->Children());
    EXPECT_EQ(QStringLiteral("ranges"), offset.RangeType());
    EXPECT_EQ(QStringLiteral("double"), offset.AttrType());
    EXPECT_EQ(-5.0, offset.Min(1));
    EXPECT_EQ(5.0, offset.Max(1));
    const MVP_AttributeRange fullScale(fullScaleNode->Children());
    EXPECT_EQ(QStringLiteral("discrete"), fullScale.RangeType());
    EXPECT_EQ(7, fullScale.Count());
}

TEST_F(IS_InstrumentLoopbackTest, ValuesAreReadAndWrittenByChannelPrefixAndRefusedWhenNoNumber)
{
    EXPECT_EQ(QStringLiteral("5"),
              Value(QStringLiteral("GetAttributeValue"), {id, QStringLiteral("<ch2>chFullScale")}));
    const std::unique_ptr<Z_Property> set = client->Command(
        QStringLiteral("SetAttributeValue"), {id, QStringLiteral("<ch2>chOffset"), QStringLiteral("0.5")});
    ASSERT_NE(nullptr, set);
    EXPECT_EQ(nullptr, set->Property("error", -1));
    EXPECT_EQ(QStringLiteral("0.5"),
              Value(QStringLiteral("GetAttributeValue"), {id, QStringLiteral("<ch2>chOffset")}));
    EXPECT_EQ(QStringLiteral("0"),
              Value(QStringLiteral("GetAttributeValue"), {id, QStringLiteral("<ch1>chOffset")}));
    const std::unique_ptr<Z_Property> refused = client->Command(
        QStringLiteral("SetAttributeValue"), {id, QStringLiteral("<ch2>chOffset"), QStringLiteral("high")});
    ASSERT_NE(nullptr, refused);
    EXPECT_EQ(-2146820092, refused->ValueAsInteger(0, "status", -1));
    EXPECT_EQ(QStringLiteral("0.5"),
              Value(QStringLiteral("GetAttributeValue"), {id, QStringLiteral("<ch2>chOffset")}));
    const std::unique_ptr<Z_Property> unknown = client->Command(
        QStringLiteral("SetAttributeValue"), {id, QStringLiteral("noSuchName"), QStringLiteral("1")});
    ASSERT_NE(nullptr, unknown);
    EXPECT_EQ(-2146818815, unknown->ValueAsInteger(0, "status", -1));
    EXPECT_EQ(QStringLiteral("n/a"),
              Value(QStringLiteral("GetAttributeValue"), {id, QStringLiteral("noSuchName")}));
}

TEST_F(IS_InstrumentLoopbackTest, TheConfigurationComesBackAndConfiguresTheInstrument)
{
    QString tree = ConfigurationWithChangedOffset();
    ASSERT_FALSE(tree.isEmpty());
    const QString applied = Configure(tree);
    EXPECT_TRUE(applied.contains(QRegularExpression(QStringLiteral(
        R"re(^info 0 KX823 \d+ \([^)]*\) configured: 4 channels, \d+ attributes set \([0-9.e+-]+ ms\)$)re"))))
        << applied.toStdString();
    EXPECT_EQ(QStringLiteral("0.125"),
              Value(QStringLiteral("GetAttributeValue"), {id, QStringLiteral("<ch4>chOffset")}));
    EXPECT_EQ(QStringLiteral("0"),
              Value(QStringLiteral("GetAttributeValue"), {id, QStringLiteral("<ch3>chOffset")}));

    tree.replace(QStringLiteral("[banks=1]"), QStringLiteral("[banks=1][noSuchAttribute=3]"));
    const QString warned = Configure(tree);
    EXPECT_TRUE(warned.startsWith(QStringLiteral("warning -2146820092 KX823 "))) << warned.toStdString();
    EXPECT_TRUE(warned.contains(QStringLiteral("attributes set, 1 failed ("))) << warned.toStdString();
}

TEST_F(IS_InstrumentLoopbackTest, TheStateCarriesTheRecordsKeys)
{
    const std::unique_ptr<Z_Property> state = client->Command(QStringLiteral("InstrumentState"), {id});
    ASSERT_NE(nullptr, state);
    for (const char* key : {"sn", "hasFreshCalibration", "lastCalInError", "runMode", "lastCal",
                            "temperature", "configChangedEventCounter", "Locked", "ReadOnlyAttrs"}) {
        EXPECT_NE(nullptr, state->Property(key, -1)) << key;
    }
    EXPECT_EQ(0, state->ValueAsInteger(-1, "hasFreshCalibration", -1));
}

// A configuration request cut behind one of its items is refused whole: the
// items before the cut are not applied and no success is answered.
TEST_F(IS_InstrumentLoopbackTest, AConfigurationRequestCutBehindAnItemChangesNothing)
{
    const QString tree = ConfigurationWithChangedOffset();
    ASSERT_FALSE(tree.isEmpty());
    const qsizetype changed = tree.indexOf(QStringLiteral("[chOffset=0.125]"));
    const qsizetype later = tree.indexOf(QStringLiteral("[chOffset="), changed + 16);
    ASSERT_LT(changed, later);
    const QString request =
        QStringLiteral("[request=[Function=\"Configure\"][ClientID=0][Param1=\"%1\"][Param2=%2")
            .arg(id, tree.left(later));
    client->SendFrame(IS_FrameHeader::CommandKind, 0, 0, request.toUtf8());
    const auto frame = client->NextReply();
    ASSERT_TRUE(frame);
    const std::unique_ptr<Z_Property> reply =
        Z_Property::FromCStringPrivate(frame->second.constData(), nullptr);
    ASSERT_NE(nullptr, reply);
    EXPECT_EQ(static_cast<int32_t>(0x800A1201u), reply->ValueAsInteger(0, "status", -1))
        << frame->second.toStdString();
    EXPECT_EQ(QStringLiteral("0"),
              Value(QStringLiteral("GetAttributeValue"), {id, QStringLiteral("<ch4>chOffset")}));
    // The same request whole applies the change.
    EXPECT_TRUE(Configure(tree).startsWith(QStringLiteral("info 0 "))) << Configure(tree).toStdString();
    EXPECT_EQ(QStringLiteral("0.125"),
              Value(QStringLiteral("GetAttributeValue"), {id, QStringLiteral("<ch4>chOffset")}));
}
