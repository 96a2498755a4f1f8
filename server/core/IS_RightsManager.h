#pragma once

#include "IS_IdentityBase.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

// The access of every registered network client to every instrument of the
// server: "READ_ONLY", "READ_WRITE" or "PROTECTED". The client holding one
// of the last two is the instrument's master; only the master may change
// it, and a "PROTECTED" master cannot be displaced. Client 0, the
// in-process caller, is never registered and always has "READ_WRITE".
// A right is stored only for a registered client and an instrument the
// server has; a client's list grows with "READ_ONLY" to the server's size.
// Only the server's thread changes the rights; the in-process caller may
// read them from any thread (an instrument's state tells whether it has a
// master), so a mutex guards the map, never held while a notice goes out
// or the server's instruments are asked.
class IS_RightsManager : public QObject
{
    Q_OBJECT

public:
    // What the manager reads of the server: its instrument count and the
    // identity of an instrument (null for an index without one).
    struct Instruments
    {
        std::function<int32_t()> count;
        std::function<const IS_IdentityBase*(int32_t)> identityAt;
    };

    explicit IS_RightsManager(Instruments instruments);
    ~IS_RightsManager() override;

    int32_t RegisterClient();
    void UnregisterClient(int32_t client);
    bool RequestControl(int32_t client, int32_t instrument);
    // What RequestControl would answer, with nothing stored or emitted: a
    // request that may still be refused for another reason asks this first.
    bool MayControl(int32_t client, int32_t instrument) const;
    QString AccessMode(int32_t client, int32_t instrument) const;
    bool SetAccessMode(int32_t client, int32_t instrument, int32_t mode, bool force);
    int32_t MasterOf(int32_t instrument) const;
    int32_t RegisteredCount() const;
    // The server's instruments went: every client keeps its registration
    // with no right left, since the instruments found next take the places
    // the rights name.
    void ForgetInstruments();

signals:
    void sig_SetInstrumentMaster(IS_IdentityBase identity, int32_t client, bool master);

private:
    bool IsRegistered(int32_t client) const;
    // Which registration the client id names now, 0 for none.
    uint64_t RegistrationOf(int32_t client) const;
    // The same without the lock, for a caller that holds it.
    int32_t MasterOfLocked(int32_t instrument) const;
    bool HasInstrument(int32_t instrument) const;
    QString StoredRight(int32_t client, int32_t instrument) const;
    void Store(int32_t client, int32_t instrument, const QString& right);
    void EmitMaster(int32_t instrument, int32_t client, bool master);
    // Stores a master right and tells of it; false when the client holds
    // no right after the notice (another client took the instrument while a
    // listener detected the instruments again).
    bool StoreAndTell(int32_t client, int32_t instrument, const QString& right);

    Instruments m_instruments;
    mutable std::mutex m_mutex;
    std::map<int32_t, QStringList> m_rights;
    // The number of each registered client's registration: an id set free
    // and given again names another client.
    std::map<int32_t, uint64_t> m_registrations;
    uint64_t m_registrationCount = 0;
    int32_t m_registered = 0;
    // How often the instruments went.
    uint64_t m_forgettings = 0;
};
