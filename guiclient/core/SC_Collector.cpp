#include "SC_Collector.h"

#include "SC_Status.h"
#include "Z_Exception.h"

#include <new>
#include <utility>

namespace {

SC_Collector* theCollector = nullptr;

} // namespace

SC_Collector::SC_Collector() : MV_StatusCollector(QStringLiteral("SC_Collector"))
{
    setObjectName(QStringLiteral("SC_Collector"));
}

SC_Collector* SC_Collector::instance()
{
    if (theCollector == nullptr) {
        theCollector = new (std::nothrow) SC_Collector();
        if (theCollector == nullptr) {
            throw Z_Exception("SC_Collector instantiation failed.", SC_Status::InstantiationFailed);
        }
    }
    return theCollector;
}

bool SC_Collector::Exists()
{
    return theCollector != nullptr;
}

void SC_Collector::Destroy()
{
    // Whoever asks for the collector while this one is destroyed (a listener
    // of its destroyed signal) gets a new one, not the one going away.
    delete std::exchange(theCollector, nullptr);
}

void SC_Collector::UnitsWarning()
{
    if (m_unitsWarningGiven) {
        return;
    }
    m_unitsWarningGiven = true;
    Error(tr("Units cannot be determinated in the Counter Display"));
}

void SC_Collector::slot_clear()
{
    m_unitsWarningGiven = false;
}
