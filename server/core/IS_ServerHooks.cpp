#include "IS_ServerHooks.h"

#include "IS_InstrumentFactoryBase.h"

#include <map>

namespace {

struct Tables
{
    std::map<int, IS_ServerHooks::FactoryMaker> factoryMakers;
    IS_ServerHooks::DelayGeneratorLoader delayGeneratorLoader;
    std::function<QThread*()> autoStoreThread;
    IS_ServerHooks::AutoStoreOperations autoStore;
    std::function<const char*()> serverOptionsText;
};

Tables& TheTables()
{
    static Tables tables;
    return tables;
}

} // namespace

void IS_ServerHooks::SetFactoryMaker(int instrumentClass, FactoryMaker maker)
{
    TheTables().factoryMakers[instrumentClass] = std::move(maker);
}

std::unique_ptr<IS_InstrumentFactoryBase> IS_ServerHooks::MakeFactory(int instrumentClass)
{
    const auto entry = TheTables().factoryMakers.find(instrumentClass);
    if (entry == TheTables().factoryMakers.end() || !entry->second) {
        return nullptr;
    }
    return entry->second();
}

void IS_ServerHooks::SetDelayGeneratorLoader(DelayGeneratorLoader loader)
{
    TheTables().delayGeneratorLoader = std::move(loader);
}

void IS_ServerHooks::CreateDelayGeneratorLoader()
{
    if (TheTables().delayGeneratorLoader.create) {
        TheTables().delayGeneratorLoader.create();
    }
}

bool IS_ServerHooks::IsDelayGeneratorLoaded()
{
    const auto& isLoaded = TheTables().delayGeneratorLoader.isLoaded;
    return isLoaded && isLoaded();
}

void IS_ServerHooks::DestroyDelayGeneratorLoader()
{
    if (TheTables().delayGeneratorLoader.destroy) {
        TheTables().delayGeneratorLoader.destroy();
    }
}

void IS_ServerHooks::SetAutoStoreThread(std::function<QThread*()> take)
{
    TheTables().autoStoreThread = std::move(take);
}

QThread* IS_ServerHooks::TakeAutoStoreThread()
{
    return TheTables().autoStoreThread ? TheTables().autoStoreThread() : nullptr;
}

void IS_ServerHooks::SetAutoStoreOperations(AutoStoreOperations operations)
{
    TheTables().autoStore = std::move(operations);
}

const IS_ServerHooks::AutoStoreOperations& IS_ServerHooks::AutoStore()
{
    return TheTables().autoStore;
}

void IS_ServerHooks::SetServerOptionsText(std::function<const char*()> text)
{
    TheTables().serverOptionsText = std::move(text);
}

const char* IS_ServerHooks::ServerOptionsText()
{
    return TheTables().serverOptionsText ? TheTables().serverOptionsText() : nullptr;
}
