#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class IS_InstrumentBase;
class IS_InstrumentFactoryBase;
class QThread;

// The tables through which the server core reaches the classes above it:
// the concrete factories, the delay generator's library loader, the
// auto-store thread and the client library's server options text. Each is
// filled by its owner when the library loads (before the server starts);
// an empty entry means the owner is not there.
class IS_ServerHooks
{
public:
    using FactoryMaker = std::function<std::unique_ptr<IS_InstrumentFactoryBase>()>;

    // The factory of an instrument class (1, 3, 4, 5 or 7).
    static void SetFactoryMaker(int instrumentClass, FactoryMaker maker);
    // Null when no maker is entered for the class.
    static std::unique_ptr<IS_InstrumentFactoryBase> MakeFactory(int instrumentClass);

    // The delay generator's vendor library: made (and loaded when present)
    // by the server's construction, asked whether it is loaded by the
    // detection, dropped (unloaded) by the server's destruction.
    struct DelayGeneratorLoader
    {
        std::function<void()> create;
        std::function<bool()> isLoaded;
        std::function<void()> destroy;
    };
    static void SetDelayGeneratorLoader(DelayGeneratorLoader loader);
    static void CreateDelayGeneratorLoader();
    static bool IsDelayGeneratorLoaded();
    static void DestroyDelayGeneratorLoader();

    // The auto-store thread singleton, made and started on first use; it
    // may throw when it cannot start. Null without an entry.
    static void SetAutoStoreThread(std::function<QThread*()> take);
    static QThread* TakeAutoStoreThread();
    // The auto-store's operations behind the services AutoStoreActivate,
    // AutoStoreDesactivate, AutoStoreSetParameters and AutoStoreState;
    // each answers a reply text. Empty members: the services answer that
    // the storage is not ready. leave ends a run and returns once the
    // auto-store no longer uses any instrument (before the server deletes
    // its instruments). held lists the instruments a stop or new parameters
    // would change: those of the run, or of the activation waiting for it;
    // an empty member holds none.
    struct AutoStoreOperations
    {
        std::function<QString(const QList<IS_InstrumentBase*>&)> activate;
        std::function<QString()> deactivate;
        std::function<QString(int32_t count, int32_t mode)> setParameters;
        std::function<QString()> state;
        std::function<void()> leave;
        std::function<QList<IS_InstrumentBase*>()> held;
    };
    static void SetAutoStoreOperations(AutoStoreOperations operations);
    static const AutoStoreOperations& AutoStore();

    // The server options text that the host handed the client library;
    // null when there is none.
    static void SetServerOptionsText(std::function<const char*()> text);
    static const char* ServerOptionsText();
};
