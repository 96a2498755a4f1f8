#include "MvBenchGuiSystem.h"

#include "IC_Library.h"
#include "IC_ServerList.h"
#include "MvISl5.h"
#include "SC_Options.h"
#include "SC_SystemConfiguration.h"

#include <QDir>
#include <QFile>
#include <QSettings>

SC_SystemConfiguration& MvBenchGuiSystem()
{
    static SC_SystemConfiguration* system = [] {
        const QString home = QDir::homePath();
        QDir().mkpath(home + QStringLiteral("/MvServer"));
        QFile simulation(home + QStringLiteral("/MvServer/IS_simulation.MvConfig"));
        if (simulation.open(QIODevice::WriteOnly)) {
            simulation.write("[IS_Simulation=[n=2][instr1=\"KX823\"][instr2=\"JR596\"]]");
        }
        simulation.close();
        // The server listens on loopback at ports the system picks: on the
        // defaults the second of two programs ctest runs at once found them
        // taken and logged that its TCP server could not start.
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vornell"),
                           QStringLiteral("Morvane"));
        settings.beginGroup(QStringLiteral("MvServer/MvISl/Network"));
        settings.setValue(QStringLiteral("BindAddress"), QStringLiteral("127.0.0.1"));
        settings.setValue(QStringLiteral("Ports/TCP"), 0);
        settings.setValue(QStringLiteral("Ports/UDPBroadcast"), 0);
        settings.sync();
        IC_Library::Register();
        MvIC_SetStringOptions(0, "MvServer");
        MvIC_Initialize(home.toLatin1().constData());
        SC_Options::s_baseFolder = home;
        SC_SystemConfiguration::Create(nullptr);
        SC_SystemConfiguration* made = SC_SystemConfiguration::instance();
        made->SetServerList(IC_ServerList::TheServerList());
        MvIC_StartLocalServer("[o=[simulation=1]]");
        made->slot_instrumentsStateUpdate();
        return made;
    }();
    return *system;
}
