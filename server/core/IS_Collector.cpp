#include "IS_Collector.h"

#include "IS_DriverErrorMessage.h"
#include "IS_IviScopeCalls.h"

#include "IS_Status.h"
#include "MV_ModuleVersion.h"
#include "MvDrvGeneric.h"
#include "Z_Exception.h"

#include <QCoreApplication>
#include <QDir>

#include <array>
#include <new>

IS_Collector::IS_Collector() : MV_StatusCollector(QStringLiteral("Server Collector")) {}

IS_Collector* IS_Collector::instance()
{
    static IS_Collector* const collector = new (std::nothrow) IS_Collector();
    if (collector == nullptr) {
        throw Z_Exception("IS_Collector instantiation failed.", IS_Status::InstantiationFailed);
    }
    return collector;
}

void IS_Collector::OpenLogFile(const QString& path, bool append)
{
    MV_StatusCollector::OpenLogFile(path, append);
    const QString program = QCoreApplication::instance() != nullptr
                                ? QCoreApplication::applicationDirPath() + QStringLiteral("/MvServer5.exe")
                                : QStringLiteral("MvServer5.exe");
    const MV_ModuleVersion version(program);
    Log(QStringLiteral("%1, version: %2")
            .arg(QDir::toNativeSeparators(version.FilePath()), version.FileVersion()));
}

int32_t IS_Collector::ReportDriverStatus(const QString& text, int32_t status)
{
    QString messageText;
    IS_DriverErrorMessage(status, messageText);
    {
        const std::lock_guard lock(m_lastMessageMutex);
        m_lastMessage = messageText;
    }
    const QString line = QStringLiteral("%1 %2").arg(text, messageText);
    if (status < 0) {
        Error(line);
    } else if (status != IS_Status::DriverSetupAdapted) {
        Warning(line);
    }
    return status;
}

int32_t IS_Collector::ReportIviStatus(const QString& text, uint32_t session, int32_t status, const char*, int)
{
    // Buffers start empty: a query that fails only leaves its text out.
    std::array<ViChar, 256> description = {};
    IS_IviScopeCalls::ErrorMessage(session, status, description.data());
    description.back() = '\0';
    QString message = QString::fromLatin1(description.data());
    if (message.contains(QStringLiteral("Unknown"))) {
        return status;
    }
    std::array<ViChar, 256> pending = {};
    ViStatus queried = 0;
    ViStatus code = 0;
    if (status == IS_Status::IviInstrumentStatus) {
        ViInt32 instrumentCode = 0;
        queried = IS_IviScopeCalls::ErrorQuery(session, &instrumentCode, pending.data());
        code = instrumentCode;
    } else {
        queried =
            IS_IviScopeCalls::GetError(session, &code, static_cast<ViInt32>(pending.size()), pending.data());
    }
    pending.back() = '\0';
    if (code != 0) {
        message += QStringLiteral("\n%1").arg(QString::fromLatin1(pending.data()));
    }
    const QString line = QStringLiteral("%1 %2").arg(text, message);
    {
        const std::lock_guard lock(m_lastMessageMutex);
        m_lastIviMessage = message;
    }
    if (status < 0) {
        Error(line);
    } else if (status != IS_Status::DriverSetupAdapted) {
        Warning(line);
    }
    return queried;
}

QString IS_Collector::LastIviMessage() const
{
    const std::lock_guard lock(m_lastMessageMutex);
    return m_lastIviMessage;
}

QString IS_Collector::LastMessage() const
{
    const std::lock_guard lock(m_lastMessageMutex);
    return m_lastMessage;
}
