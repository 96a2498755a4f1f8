#include "IC_Status.h"
#include "MvISl5.h"
#include "MvSCl4.h"
#include "SC_CallFrame.h"
#include "SC_Collector.h"
#include "SC_Main.h"
#include "SC_Options.h"
#include "SC_Status.h"
#include "SC_SystemConfiguration.h"

#include <QCoreApplication>
#include <QStringList>

#include <vector>

namespace {

QString ServerTr(const char* text)
{
    return QCoreApplication::translate("SC_Main", text);
}

// The last error text of the client library, read length first.
QString ClientLastError()
{
    const ViInt32 length = MvIC_GetLastError(nullptr, 0);
    if (length <= 0) {
        return QString();
    }
    std::vector<ViChar> buffer(static_cast<size_t>(length) + 1, '\0');
    MvIC_GetLastError(buffer.data(), static_cast<ViUInt32>(buffer.size()));
    return QString::fromLatin1(buffer.data());
}

void ReportAddFailure(ViStatus status, const QString& server)
{
    SC_Collector* collector = SC_Collector::instance();
    switch (static_cast<uint32_t>(status)) {
    case IC_Status::LocalServerFailed:
        collector->Warning(ServerTr("Instrument Server at %1 not found.").arg(server));
        break;
    case IC_Status::HostNotFound:
        collector->Warning(ServerTr("Host machine %1 not found.").arg(server));
        break;
    case IC_Status::NotAllServersFound:
        collector->Warning(ServerTr("Unable to find all servers."));
        break;
    case IC_Status::ServerCommunicationError:
        collector->Error(ServerTr("Communication module error: %1").arg(ClientLastError()));
        break;
    default:
        break;
    }
}

} // namespace

MV_EXTERN_C ViStatus MvSC_StartLocalServer(const ViChar* serverOptions)
{
    return SC_CallFrame<ViStatus>(SC_Status::Failure, [serverOptions]() -> ViStatus {
        SC_Main::TheState().localServerStarted = true;
        const ViStatus status = MvIC_StartLocalServer(serverOptions);
        if (status == SC_Status::Success) {
            return SC_Main::AfterServerStart(true);
        }
        if (status == static_cast<ViStatus>(IC_Status::NotAvailable)) {
            SC_Main::AfterServerStart(false);
        } else if (status == static_cast<ViStatus>(IC_Status::LocalServerFailed)) {
            SC_Collector::instance()->Error(ServerTr("Failed to start local server"));
        }
        return status;
    });
}

MV_EXTERN_C ViStatus MvSC_AddServer(const ViChar* server, ViInt32 value, ViInt32 report)
{
    return SC_CallFrame<ViStatus>(SC_Status::Failure, [server, value, report]() -> ViStatus {
        const ViStatus status = MvIC_AddServer(server, value);
        if (status == SC_Status::Success) {
            return SC_Main::AfterServerStart(true);
        }
        if (report != 0) {
            ReportAddFailure(status, QString::fromLatin1(server != nullptr ? server : ""));
        }
        return status;
    });
}

MV_EXTERN_C ViStatus MvSC_RestoreServerConnection(void)
{
    return SC_CallFrame<ViStatus>(SC_Status::Failure, []() -> ViStatus {
        const QStringList servers = SC_Options::instance()->Value(QStringLiteral("Servers")).toStringList();
        if (servers.isEmpty()) {
            return SC_Status::RestoreFailed;
        }
        const QByteArray joined = servers.join(QStringLiteral("::")).toLatin1();
        const ViStatus status = MvSC_AddServer(joined.constData(), 0, 1);
        return status == SC_Status::Success || status == static_cast<ViStatus>(IC_Status::NotAllServersFound)
                   ? SC_Status::Success
                   : SC_Status::RestoreFailed;
    });
}
