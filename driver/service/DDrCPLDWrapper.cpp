#include "DDrCPLDWrapper.h"

#include <atomic>

namespace {

std::atomic<DDrLogicDevCPLDProg*> s_cpldP{nullptr};

} // namespace

bool OpenWrapper(DDrLogicDevCPLDProg* player)
{
    DDrLogicDevCPLDProg* expected = nullptr;
    return s_cpldP.compare_exchange_strong(expected, player);
}

void CloseWrapper(DDrLogicDevCPLDProg*)
{
    s_cpldP.store(nullptr);
}

DDrLogicDevCPLDProg* BoundPlayer()
{
    return s_cpldP.load();
}
