#include "MvDrvFamilyHooks.h"

#include <atomic>

namespace {

std::atomic<const MvDrvAveragerHooks*> AveragerEntries{nullptr};
std::atomic<const MvDrvCounterHooks*> CounterEntries{nullptr};
std::atomic<const MvDrvLookUpTableHooks*> LookUpTableEntries{nullptr};

template <typename Hooks>
const Hooks* OfFamily(const std::atomic<const Hooks*>& entries, const DDrInstr& instrument)
{
    const Hooks* const hooks = entries.load();
    return hooks != nullptr && hooks->isFamily(instrument) ? hooks : nullptr;
}

} // namespace

void MvDrvFamilyHooks::SetAverager(const MvDrvAveragerHooks* hooks)
{
    AveragerEntries.store(hooks);
}

void MvDrvFamilyHooks::SetCounter(const MvDrvCounterHooks* hooks)
{
    CounterEntries.store(hooks);
}

void MvDrvFamilyHooks::SetLookUpTable(const MvDrvLookUpTableHooks* hooks)
{
    LookUpTableEntries.store(hooks);
}

const MvDrvAveragerHooks* MvDrvFamilyHooks::Averager(const DDrInstr& instrument)
{
    return OfFamily(AveragerEntries, instrument);
}

const MvDrvCounterHooks* MvDrvFamilyHooks::Counter(const DDrInstr& instrument)
{
    return OfFamily(CounterEntries, instrument);
}

const MvDrvLookUpTableHooks* MvDrvFamilyHooks::LookUpTable(const DDrInstr& instrument)
{
    return OfFamily(LookUpTableEntries, instrument);
}
