#include "IC_ServerIdentity.h"
#include "MV_StatusEmitter.h"
#include "SC_IInstrument.h"
#include "SC_IServer.h"
#include "SC_SystemConfiguration.h"
#include "SC_SystemFixture.h"
#include "Z_Property.h"

#include <QObject>

#include <memory>

namespace {

using SC_IInstrumentTest = SC_SystemFixture;

std::unique_ptr<SC_IServer> ServerNamed(const char* host)
{
    Z_Property tree(Z_String("Identity"));
    tree.AddProperty(Z_String("Hostname"), Z_String(host));
    return std::make_unique<SC_IServer>(IC_ServerIdentity(&tree), nullptr);
}

std::unique_ptr<Z_Property> Description(int32_t serial, const char* name)
{
    return Z_Property::FromText(
        QStringLiteral("[instrumentConfig=[identity=[sn=%1][name=\"%2\"][model=\"KX\"]][index=0]]")
            .arg(serial)
            .arg(QLatin1String(name))
            .toLatin1()
            .constData());
}

TEST_F(SC_IInstrumentTest, AReplyNamesTheInstrumentOfItsOwnServer)
{
    // Every server numbers its instruments from 0: the index alone does not
    // say which instrument answered, its server does.
    const std::unique_ptr<SC_IServer> first = ServerNamed("first.invalid");
    const std::unique_ptr<SC_IServer> second = ServerNamed("second.invalid");
    SC_IInstrument firstProbe(first.get());
    SC_IInstrument secondProbe(second.get());
    ASSERT_EQ(System().InstantiateConfigurations(&firstProbe, *Description(7, "Seven")), 1);
    ASSERT_EQ(System().InstantiateConfigurations(&secondProbe, *Description(8, "Eight")), 1);

    struct Case
    {
        SC_IServer* server;
        SC_IInstrument* probe;
        int32_t index;
        QString source;
    };
    const Case cases[] = {
        {first.get(), &firstProbe, 0, QStringLiteral("first.invalid::Seven: ")},
        {second.get(), &secondProbe, 0, QStringLiteral("second.invalid::Eight: ")},
        {second.get(), &secondProbe, 1, QStringLiteral("second.invalid: ")},
    };
    for (const Case& entry : cases) {
        QStringList lines;
        const QMetaObject::Connection connection =
            QObject::connect(entry.server->StatusEmitter(), &MV_StatusEmitter::sig_log,
                             [&lines](const QString& line) { lines.append(line); });
        EXPECT_NE(entry.probe->Stop(entry.index), 0) << entry.source.toStdString();
        QObject::disconnect(connection);
        ASSERT_FALSE(lines.isEmpty()) << entry.source.toStdString();
        EXPECT_TRUE(lines.first().contains(entry.source)) << lines.first().toStdString();
        for (const QString& other : {QStringLiteral("::Seven"), QStringLiteral("::Eight")}) {
            if (!entry.source.contains(other)) {
                EXPECT_FALSE(lines.first().contains(other)) << lines.first().toStdString();
            }
        }
    }
    System().RemoveInstrumentsOfServer(first.get());
    System().RemoveInstrumentsOfServer(second.get());
}

} // namespace
