#include "MvBenchGuiSystem.h"

#include "IC_Library.h"
#include "IC_ServerList.h"
#include "MvISl5.h"
#include "SC_Options.h"
#include "SC_SystemConfiguration.h"

#include <QDir>
#include <QFile>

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
