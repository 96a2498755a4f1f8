#include "IC_Options.h"

#include "IC_Collector.h"
#include "IC_ProcessEnd.h"
#include "IC_Status.h"
#include "MVP_HomeFolder.h"
#include "MV_StatusEmitter.h"
#include "Z_Exception.h"

#include <new>
#include <utility>

QString& IC_Options::s_appName = *new QString(QStringLiteral("MorvaneStelvo"));
QString& IC_Options::s_homeDir = *new QString(MVP_HomeFolder::Path());
IC_Options* IC_Options::s_singleton = nullptr;

namespace {
// The library's calls and the store's making watch for the process's end,
// in the host's run.
[[gnu::destructor]] void DeleteKeptTextsAtUnload()
{
    if (IC_ProcessEnd::Reached())
        return;
    delete &IC_Options::s_appName;
    delete &IC_Options::s_homeDir;
}
} // namespace

IC_Options::IC_Options() : MVP_Options(s_appName, QStringLiteral("MvICl"))
{
    StatusEmitter()->setObjectName(QStringLiteral("IC_Options"));
    IC_Collector* collector = IC_Collector::instance();
    collector->OpenLogFile(QStringLiteral("%1/%2").arg(s_homeDir, QStringLiteral("MvIC_.MvLog")), false);
    collector->AddSource(StatusEmitter(), MV_StatusCollector::Everything);
    const std::pair<const char*, int> keys[] = {
        {"Ports/UseDefaults", 1},       {"Ports/TCP", 6544},   {"Ports/UDPBroadcast", 6543},
        {"Ports/UDPRegistering", 6545}, {"Ports/Timeout", 20}, {"Broadcast/LogEvents", 0},
    };
    for (const auto& [key, value] : keys)
        AddKey(QString::fromLatin1(key), value, UserScope);
    Load();
}

IC_Options::~IC_Options() = default;

IC_Options* IC_Options::instance()
{
    IC_ProcessEnd::Watch();
    if (s_singleton == nullptr) {
        s_singleton = new (std::nothrow) IC_Options();
        if (s_singleton == nullptr)
            throw Z_Exception("IC_Options::instance\nInstantiation failed.", IC_Status::InstantiationFailed);
    }
    return s_singleton;
}

void IC_Options::destroy()
{
    delete s_singleton;
    s_singleton = nullptr;
}
