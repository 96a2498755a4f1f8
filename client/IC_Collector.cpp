#include "IC_Collector.h"

#include "IC_Status.h"
#include "Z_Exception.h"

#include <new>

IC_Collector* IC_Collector::s_collector = nullptr;

IC_Collector::IC_Collector() : MV_StatusCollector(QStringLiteral("IC_Collector")) {}

IC_Collector::~IC_Collector() = default;

IC_Collector* IC_Collector::instance()
{
    if (s_collector == nullptr) {
        s_collector = new (std::nothrow) IC_Collector();
        if (s_collector == nullptr)
            throw Z_Exception("IC_Collector instantiation failed.", IC_Status::InstantiationFailed);
    }
    return s_collector;
}

void IC_Collector::destroy()
{
    delete s_collector;
    s_collector = nullptr;
}
