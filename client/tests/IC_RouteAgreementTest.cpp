#include "IC_IInstrument.h"
#include "IC_IServer.h"
#include "IC_Library.h"
#include "IC_ServerIdentity.h"
#include "IS_CommunicationServer.h"
#include "IS_InstrumentBase.h"
#include "IS_InstrumentServer.h"
#include "IS_StateMachineBase.h"
#include "MVP_TraceDataReply.h"
#include "MVP_TraceDataRequest.h"
#include "MVP_TraceDataRequestBuilder.h"
#include "MachineWaits.h"
#include "QuickFactory.h"
#include "ServerFixture.h"
#include "ServerTestClient.h"
#include "Z_Property.h"

#include <QRegularExpression>

#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <vector>

namespace {

// A reply as a client judges it: its form (error, warning, info, value or
// none), status and message, the serial number of the instrument that
// answered masked out.
QString ReplyOutcome(const Z_Property* reply, int32_t serial)
{
    if (reply == nullptr) {
        return QString();
    }
    const int32_t* status = reply->FindInteger("status");
    const Z_String* message = reply->FindString("msg");
    return QStringLiteral("%1/%2/%3")
        .arg(QString::fromUtf8(reply->Name().Data()))
        .arg(status != nullptr ? *status : 0)
        .arg(message != nullptr ? QString::fromUtf8(message->Data()) : QString())
        .replace(QString::number(serial), QStringLiteral("SN"));
}

QString ReplyOutcomeOfText(const QString& text, int32_t serial)
{
    const std::unique_ptr<Z_Property> tree =
        Z_Property::FromCStringPrivate(text.toUtf8().constData(), nullptr);
    return text.isEmpty() ? QString()
           : tree         ? ReplyOutcome(tree.get(), serial)
                          : QStringLiteral("plain/") + text;
}

QByteArray RequestBytes(const MVP_TraceDataRequestBuilder& builder)
{
    return {reinterpret_cast<const char*>(builder.Data()), static_cast<qsizetype>(builder.Size())};
}

std::optional<MVP_TraceDataReply::TraceMetaData> TraceMetadataOf(const QByteArray& bytes)
{
    const MVP_TraceDataReply reply(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                   static_cast<size_t>(bytes.size()));
    if (!reply.IsWellFormed() || reply.Metadata() == nullptr) {
        return std::nullopt;
    }
    MVP_TraceDataReply::TraceMetaData::Image image{};
    std::memcpy(image.data(), reply.Metadata(), image.size());
    return MVP_TraceDataReply::TraceMetaData::FromImage(image);
}

} // namespace

// Two routes to the same server on simulated instruments that run without
// the simulated hardware's waits: the client library's in-process proxy and
// a network client on loopback. Each pair of instruments of one model is
// driven alike, the first through the proxy, the second over the network.
class IC_RouteAgreementTest : public ServerFixture
{
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        IC_Library::Register();
        InstallQuickFactories();
        ASSERT_TRUE(WriteSimulationFile("[IS_Simulation=[n=4][instr1=\"KX823\"][instr2=\"KX823\"]"
                                        "[instr3=\"JR596\"][instr4=\"JR596\"]]"));
        StoreOption(QStringLiteral("StartUp/SimulationMode"), 1);
        port = StartServerOnLoopback();
        server = IS_InstrumentServer::instance();
        ASSERT_EQ(server->NbrInstruments(IS_Definitions::AllClasses), 4);
        Z_Property local(Z_String("Identity"));
        local.AddProperty(Z_String("Hostname"), Z_String("local"));
        proxy = std::make_unique<IC_IServer>(IC_ServerIdentity(&local));
        ASSERT_EQ(proxy->Connect(), QString());
        instrument = std::make_unique<IC_IInstrument>(proxy.get());
        client = std::make_unique<ServerTestClient>(port);
        ASSERT_TRUE(client->IsConnected());
        ASSERT_LT(0, client->Register());
    }

    void TearDown() override
    {
        client.reset();
        instrument.reset();
        proxy.reset();
        ServerFixture::TearDown();
    }

    int32_t Serial(int32_t id) const { return server->InstrumentAt(id)->Identity().SerialNumber(); }

    // The outcome of a network command's reply.
    QString NetworkOutcome(const QString& function, const std::vector<std::optional<QString>>& params,
                           int32_t serial)
    {
        const std::unique_ptr<Z_Property> reply = client->Command(function, params);
        return reply ? ReplyOutcome(reply->Children(), serial) : QStringLiteral("<no reply>");
    }

    QStringList NetworkValues(int32_t id, const QStringList& names)
    {
        const std::unique_ptr<Z_Property> reply =
            client->Command(QStringLiteral("GetAttrValues"), {QString::number(id), names.join("@@")});
        const Z_String* text = reply ? reply->StringChild("value", -1) : nullptr;
        return text != nullptr ? QString::fromUtf8(text->Data()).split(QStringLiteral("@@")) : QStringList();
    }

    QString StateText(int32_t id, bool network)
    {
        if (!network) {
            return instrument->State(id);
        }
        const std::unique_ptr<Z_Property> reply =
            client->Command(QStringLiteral("InstrumentState"), {QString::number(id)});
        Z_String printed;
        return reply && reply->Children() ? QString::fromUtf8(reply->Children()->AsString(printed).Data())
                                          : QString();
    }

    QString LastAcquisition(int32_t id, bool network)
    {
        const std::unique_ptr<Z_Property> state =
            Z_Property::FromCStringPrivate(StateText(id, network).toUtf8().constData(), nullptr);
        const Z_String* stamp = state ? state->FindString("lastAcq") : nullptr;
        return stamp != nullptr ? QString::fromUtf8(stamp->Data()) : QString();
    }

    static QString TraceTime(const MVP_TraceDataReply::TraceMetaData& meta)
    {
        return QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
            .arg(meta.year, 4, 10, QLatin1Char('0'))
            .arg(meta.month, 2, 10, QLatin1Char('0'))
            .arg(meta.day, 2, 10, QLatin1Char('0'))
            .arg(meta.hour, 2, 10, QLatin1Char('0'))
            .arg(meta.minute, 2, 10, QLatin1Char('0'))
            .arg(meta.second, 2, 10, QLatin1Char('0'))
            .arg(meta.millisecond, 3, 10, QLatin1Char('0'));
    }

    // The instrument's state as the proxy or the network reads it, without
    // what names the instrument, the times and the caller's right: the
    // in-process caller never becomes an instrument's master.
    QString State(int32_t id, bool network)
    {
        QString text = StateText(id, network);
        static const QRegularExpression personal(
            QStringLiteral("\\[(sn|timestamp|lastAcq|clientMasterName|clientRightState)=[^\\]]*\\]"));
        return text.remove(personal).simplified().remove(QLatin1Char(' '));
    }

    quint16 port = 0;
    IS_InstrumentServer* server = nullptr;
    std::unique_ptr<IC_IServer> proxy;
    std::unique_ptr<IC_IInstrument> instrument;
    std::unique_ptr<ServerTestClient> client;
};

// Random writes of every attribute, with values of its range, beyond it
// and no value at all, answer alike on both routes and leave both
// instruments of a pair holding the same values, read either way.
TEST_F(IC_RouteAgreementTest, RandomWritesAnswerAndReadAlikeOnBothRoutes)
{
    std::mt19937 random(20261231);
    const auto pick = [&](int32_t low, int32_t high) {
        return std::uniform_int_distribution<int32_t>(low, high)(random);
    };
    for (const int32_t first : {0, 2}) {
        const int32_t second = first + 1;
        SCOPED_TRACE(server->InstrumentAt(first)->Identity().Model().Data());
        QStringList listed;
        ASSERT_EQ(instrument->AttributesList(first, listed), QString());
        const std::unique_ptr<Z_Property> names =
            client->Command(QStringLiteral("AttributesList"), {QString::number(second)});
        ASSERT_TRUE(names && names->StringChild("value", -1));
        ASSERT_EQ(listed.join("@@"), QString::fromUtf8(names->StringChild("value", -1)->Data()));

        // Each channel attribute for every channel, with its range.
        QStringList all;
        std::vector<std::unique_ptr<Z_Property>> ranges;
        const int32_t channels = server->InstrumentAt(first)->Identity().NbrChannels();
        for (const QString& name : listed) {
            QStringList range;
            ASSERT_FALSE(instrument->GetAttrRanges(first, {name}, range).isEmpty());
            const bool perChannel = range.value(0).contains(QLatin1String("[prefix=\"channel\"]"));
            for (int32_t channel = perChannel ? 1 : 0; channel <= (perChannel ? channels : 0); ++channel) {
                const QString qualified =
                    perChannel ? QStringLiteral("<ch%1>%2").arg(channel).arg(name) : name;
                ASSERT_FALSE(instrument->GetAttrRanges(first, {qualified}, range).isEmpty());
                all.append(qualified);
                ranges.push_back(
                    Z_Property::FromCStringPrivate(range.value(0).toUtf8().constData(), nullptr));
            }
        }
        // What names the instrument differs between the two; everything
        // else starts alike.
        QStringList values;
        ASSERT_EQ(instrument->GetAttrValues(first, all, values), QString());
        const QStringList others = NetworkValues(second, all);
        ASSERT_EQ(values.size(), others.size());
        std::set<QString> own;
        for (qsizetype k = 0; k < all.size(); ++k) {
            if (values[k] != others[k]) {
                own.insert(all[k]);
            }
        }
        const std::set<QString> naming = {QStringLiteral("SERIALNBSTR"), QStringLiteral("name")};
        for (const QString& name : own) {
            EXPECT_TRUE(naming.count(name) == 1 || name.endsWith(QLatin1String("snModule")))
                << name.toStdString();
        }

        for (int32_t step = 0; step < 100; ++step) {
            const auto index = static_cast<size_t>(pick(0, static_cast<int32_t>(all.size()) - 1));
            const QString& name = all[static_cast<qsizetype>(index)];
            if (own.count(name) != 0 || name == QLatin1String("rnDestination") ||
                name == QLatin1String("CALPATH")) {
                continue;
            }
            const Z_Property* range = ranges[index] ? ranges[index]->Children() : nullptr;
            const Z_String type =
                range ? range->ValueAsString(Z_String(), Z_String("rangeType"), 0) : Z_String();
            QString value = QString::number(pick(-5, 5));
            if (type == Z_String("discrete") && pick(0, 5) != 0) {
                const int32_t entry = pick(1, range->ValueAsInteger(1, Z_String("count"), 0));
                value = QString::fromUtf8(range->ValueAsString(Z_String(), Z_String(entry), 0).Data());
            } else if (const Z_Property* span = range ? range->MetaProperty(Z_String("1"), 0) : nullptr;
                       type == Z_String("ranges") && span != nullptr && span->Children() != nullptr) {
                const double low = span->Children()->ValueAsReal(0.0, Z_String("min"), 0);
                const double high = span->Children()->ValueAsReal(1.0, Z_String("max"), 0);
                const double wide = (high - low) * 0.1;
                value = QString::number(
                    std::uniform_real_distribution<double>(low - wide, high + wide)(random), 'g', 7);
            } else if (pick(0, 3) == 0) {
                value = QStringLiteral("no value");
            }
            SCOPED_TRACE(QStringLiteral("step %1: %2=%3").arg(step).arg(name, value).toStdString());
            EXPECT_EQ(ReplyOutcomeOfText(instrument->SetAttrValues(first, {name}, {value}), Serial(first)),
                      NetworkOutcome(QStringLiteral("SetAttrValues"), {QString::number(second), name, value},
                                     Serial(second)));
            ASSERT_EQ(instrument->GetAttrValues(first, all, values), QString());
            const QStringList read = NetworkValues(second, all);
            ASSERT_EQ(values.size(), read.size());
            for (qsizetype k = 0; k < all.size(); ++k) {
                if (own.count(all[k]) == 0) {
                    ASSERT_EQ(values[k], read[k]) << all[k].toStdString();
                }
            }
        }
    }
}

// A single live acquisition of random settings, run through either route,
// reads the same state and the same trace metadata, as the settings say.
TEST_F(IC_RouteAgreementTest, SingleAcquisitionsReadAlikeOnBothRoutes)
{
    std::mt19937 random(1231);
    const auto pick = [&](int32_t low, int32_t high) {
        return std::uniform_int_distribution<int32_t>(low, high)(random);
    };
    IS_InstrumentBase* const viaProxy = server->InstrumentAt(0);
    IS_InstrumentBase* const viaNetwork = server->InstrumentAt(1);
    ASSERT_EQ(ReplyOutcomeOfText(instrument->SetActiveStateMachine(0, IS_Definitions::LiveStateMachine), 0),
              NetworkOutcome(QStringLiteral("SetActiveStateMachine"),
                             {QStringLiteral("1"), QStringLiteral("0")}, 0));
    const QStringList rates = {"2.5e7", "1e8", "5e8", "1e9", "2e9"};
    const QStringList scales = {"0.05", "0.1", "0.2", "0.5", "1", "2", "5"};
    for (int32_t round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        QStringList names = {"samples", "segments", "samplingFreq", "trDelay"};
        QStringList values = {QString::number(pick(100, 4000)), QString::number(pick(1, 4)),
                              rates[pick(0, static_cast<int32_t>(rates.size()) - 1)],
                              QString::number(pick(0, 50) * 1e-7)};
        for (int32_t channel = 1; channel <= 4; ++channel) {
            names << QStringLiteral("<ch%1>chFullScale").arg(channel)
                  << QStringLiteral("<ch%1>chOffset").arg(channel);
            values << scales[pick(0, static_cast<int32_t>(scales.size()) - 1)]
                   << QString::number(pick(-10, 10) * 0.01);
        }
        ASSERT_EQ(instrument->SetAttrValues(0, names, values), QString());
        ASSERT_EQ(NetworkOutcome(QStringLiteral("SetAttrValues"),
                                 {QStringLiteral("1"), names.join("@@"), values.join("@@")}, 0),
                  QString());
        ASSERT_EQ(ReplyOutcomeOfText(instrument->Run(0, IS_Definitions::RunSingle), 0),
                  NetworkOutcome(QStringLiteral("Run"), {QStringLiteral("1"), QStringLiteral("1")}, 0));
        ASSERT_TRUE(MachineWaits::Finished(*viaProxy->ActiveStateMachine(), 30000));
        ASSERT_TRUE(MachineWaits::Finished(*viaNetwork->ActiveStateMachine(), 30000));
        EXPECT_EQ(viaProxy->AcquisitionCount(), round + 1);
        EXPECT_EQ(viaNetwork->AcquisitionCount(), round + 1);

        QStringList held;
        ASSERT_EQ(instrument->GetAttrValues(0, {"samples", "segments", "samplingFreq"}, held), QString());
        for (int32_t channel = 1; channel <= 4; ++channel) {
            SCOPED_TRACE(channel);
            MVP_TraceDataRequestBuilder builder;
            builder.Begin(MVP_TraceDataRequest::Metadata);
            builder.SetHeaderParameters({1, 2, 3, 4, 5, 6, 7, 8, 0, 0});
            QByteArray inProcess;
            server->CommunicationServer()->SendTraceRequest(
                inProcess, RequestBytes(builder), QStringLiteral("CHS::%1::ch%2").arg(Serial(0)).arg(channel),
                false);
            const auto frame = client->TraceRequest(
                QStringLiteral("CHS::%1::ch%2").arg(Serial(1)).arg(channel), RequestBytes(builder));
            ASSERT_TRUE(frame);
            const auto mine = TraceMetadataOf(inProcess);
            const auto theirs = TraceMetadataOf(frame->second);
            ASSERT_TRUE(mine && theirs);
            // Both stamp the trace with the acquisition's time, the one the
            // state tells.
            EXPECT_EQ(TraceTime(*mine), LastAcquisition(0, false));
            EXPECT_EQ(TraceTime(*theirs), LastAcquisition(1, true));
            EXPECT_EQ(mine->acquisitionNumber, theirs->acquisitionNumber);
            EXPECT_EQ(mine->nbrSamples, theirs->nbrSamples);
            EXPECT_EQ(mine->nbrSegments, theirs->nbrSegments);
            EXPECT_EQ(mine->sampleSize, theirs->sampleSize);
            EXPECT_EQ(mine->samplingFrequency, theirs->samplingFrequency);
            EXPECT_EQ(mine->delay, theirs->delay);
            EXPECT_EQ(mine->gain, theirs->gain);
            EXPECT_EQ(mine->offset, theirs->offset);
            EXPECT_EQ(mine->minValue, theirs->minValue);
            EXPECT_EQ(mine->maxValue, theirs->maxValue);
            EXPECT_STREQ(mine->unit.data(), theirs->unit.data());
            EXPECT_STREQ(mine->runMode.data(), theirs->runMode.data());
            // The settings in force are those the trace was taken with.
            EXPECT_EQ(QString::number(mine->nbrSamples), held[0]);
            EXPECT_EQ(QString::number(mine->nbrSegments), held[1]);
            EXPECT_NEAR(mine->samplingFrequency, held[2].toDouble(), mine->samplingFrequency * 1e-9);
            EXPECT_NEAR(mine->maxValue - mine->minValue, values[4 + 2 * (channel - 1)].toDouble(), 1e-9);
        }
        EXPECT_EQ(State(0, false), State(1, true));
    }
}
