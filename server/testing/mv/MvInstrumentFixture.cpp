#include "MvInstrumentFixture.h"

#include "IS_Definitions.h"
#include "IS_InstrumentBase.h"
#include "IS_InstrumentDefinition.h"
#include "IS_InstrumentFactoryMvD1.h"
#include "IS_InstrumentFactoryMvG4.h"
#include "IS_InstrumentFactoryMvT3.h"
#include "QuickFactory.h"

#include <memory>

namespace {

std::unique_ptr<IS_InstrumentFactoryMvBase> FactoryOf(int32_t instrumentClass)
{
    switch (instrumentClass) {
    case IS_Definitions::T3Class:
        return std::make_unique<QuickFactory<IS_InstrumentFactoryMvT3>>();
    case IS_Definitions::G4Class:
        return std::make_unique<QuickFactory<IS_InstrumentFactoryMvG4>>();
    default:
        return std::make_unique<QuickFactory<IS_InstrumentFactoryMvD1>>();
    }
}

} // namespace

IS_InstrumentBase* MvInstrumentFixture::Open(const char* model, int32_t instrumentClass, int32_t modules)
{
    const auto factory = FactoryOf(instrumentClass);
    // The driver's first search of a process reports the missing kernel
    // module, as the server's physical pass does.
    int32_t count = 0;
    factory->NbrInstruments(&count);
    uint32_t handle = 0;
    factory->CreateSimulatedModule(IS_InstrumentDefinition(QString::fromLatin1(model), {}, modules), &handle);
    const int32_t before = list.Size();
    factory->Detect(list);
    return list.Size() > before ? list.At(list.Size() - 1) : nullptr;
}

void MvInstrumentFixture::TearDown()
{
    list.TakeAll();
    ServerFixture::TearDown();
}
