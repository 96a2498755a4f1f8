#include "TRcInstrGenSetups.h"

#include <utility>

namespace {

TRcInstrGenSetups::Factory& GenSetupsFactory()
{
    static TRcInstrGenSetups::Factory factory;
    return factory;
}

} // namespace

TRcInstrGenSetups::~TRcInstrGenSetups() = default;

void TRcInstrGenSetups::SetFactory(Factory factory)
{
    GenSetupsFactory() = std::move(factory);
}

const TRcInstrGenSetups::Factory& TRcInstrGenSetups::GetFactory()
{
    return GenSetupsFactory();
}
