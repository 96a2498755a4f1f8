#include "DDrGeoMapHook.h"

#include <atomic>

namespace {
std::atomic<DDrGeoMapHook::Scan> installedScan{nullptr};
} // namespace

void DDrGeoMapHook::Install(Scan scan)
{
    installedScan = scan;
}

DDrGeoMap::BusFlags DDrGeoMapHook::BusFlags()
{
    DDrGeoMap::BusFlags flags;
    if (const Scan scan = installedScan.load()) {
        scan(flags);
    }
    return flags;
}
