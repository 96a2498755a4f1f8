#include "IS_RightsManager.h"

#include "IS_Definitions.h"

#include <new>
#include <vector>

namespace {

const QString readOnly = QStringLiteral("READ_ONLY");
const QString readWrite = QStringLiteral("READ_WRITE");
const QString protectedRight = QStringLiteral("PROTECTED");

bool IsMasterRight(const QString& right)
{
    return right == readWrite || right == protectedRight;
}

} // namespace

IS_RightsManager::IS_RightsManager(Instruments instruments) : m_instruments(std::move(instruments)) {}

IS_RightsManager::~IS_RightsManager() = default;

int32_t IS_RightsManager::RegisterClient()
{
    QStringList rights;
    const int32_t count = m_instruments.count ? m_instruments.count() : 0;
    for (int32_t k = 0; k < count; ++k) {
        rights.append(readOnly);
    }
    const std::lock_guard lock(m_mutex);
    int32_t id = 1;
    while (m_rights.contains(id)) {
        ++id;
    }
    // Numbered first: a registration that runs out of memory leaves at
    // most the number of an id that names no client.
    m_registrations[id] = ++m_registrationCount;
    m_rights[id] = rights;
    ++m_registered;
    return id;
}

void IS_RightsManager::UnregisterClient(int32_t client)
{
    std::vector<int32_t> mastered;
    {
        const std::lock_guard lock(m_mutex);
        const auto entry = m_rights.find(client);
        if (entry == m_rights.end()) {
            return;
        }
        // A leave that runs out of memory takes the client out all the same,
        // its instruments' release untold: kept, it would master them for
        // good, with no socket left to give them back.
        try {
            for (int32_t instrument = 0; instrument < entry->second.size(); ++instrument) {
                if (MasterOfLocked(instrument) == client) {
                    mastered.push_back(instrument);
                }
            }
        } catch (const std::bad_alloc&) {
            mastered.clear();
        }
        // A listener asks at once who masters the instrument now: the
        // client is gone before it is told.
        --m_registered;
        m_rights.erase(entry);
        m_registrations.erase(client);
    }
    for (const int32_t instrument : mastered) {
        EmitMaster(instrument, client, false);
    }
}

bool IS_RightsManager::RequestControl(int32_t client, int32_t instrument)
{
    if (!MayControl(client, instrument)) {
        // Stores nothing for a client that is not registered.
        Store(client, instrument, readOnly);
        return false;
    }
    // A protected master that uses its instrument keeps it protected: read
    // and write alone would let another client take it over by force.
    if (client == 0 || IsMasterRight(StoredRight(client, instrument))) {
        return true;
    }
    return StoreAndTell(client, instrument, readWrite);
}

bool IS_RightsManager::MayControl(int32_t client, int32_t instrument) const
{
    if (client == 0) {
        return true;
    }
    if (!IsRegistered(client)) {
        return false;
    }
    if (StoredRight(client, instrument) == readWrite) {
        return true;
    }
    const int32_t master = MasterOf(instrument);
    return master == 0 || master == client;
}

QString IS_RightsManager::AccessMode(int32_t client, int32_t instrument) const
{
    if (client == 0) {
        return readWrite;
    }
    return StoredRight(client, instrument);
}

bool IS_RightsManager::SetAccessMode(int32_t client, int32_t instrument, int32_t mode, bool force)
{
    if (client == 0) {
        return true;
    }
    if (!IsRegistered(client) || !HasInstrument(instrument)) {
        return false;
    }
    if (mode == IS_Definitions::AccessReadOnly) {
        const bool wasMaster = IsMasterRight(StoredRight(client, instrument));
        Store(client, instrument, readOnly);
        if (wasMaster) {
            EmitMaster(instrument, client, false);
        }
        return true;
    }
    if (mode != IS_Definitions::AccessReadWrite && mode != IS_Definitions::AccessProtected) {
        return false;
    }
    const int32_t master = MasterOf(instrument);
    if (master != 0 && master != client) {
        if (StoredRight(master, instrument) != readWrite || !force) {
            return false;
        }
        Store(master, instrument, readOnly);
    }
    return StoreAndTell(client, instrument,
                        mode == IS_Definitions::AccessReadWrite ? readWrite : protectedRight);
}

void IS_RightsManager::ForgetInstruments()
{
    ++m_forgettings;
    const std::lock_guard lock(m_mutex);
    for (auto& [client, rights] : m_rights) {
        rights.clear();
    }
}

bool IS_RightsManager::StoreAndTell(int32_t client, int32_t instrument, const QString& right)
{
    const uint64_t forgettings = m_forgettings;
    const uint64_t registration = RegistrationOf(client);
    Store(client, instrument, right);
    EmitMaster(instrument, client, true);
    // A listener of the notice may serve other commands meanwhile (a box's
    // event loop): the client may have left, its id perhaps given to a
    // newcomer that asked for nothing, or another client may have taken the
    // instrument over by force. An instrument has one master, the one the
    // clients were told of last, and the command is told it holds no right.
    if (RegistrationOf(client) != registration) {
        return false;
    }
    const int32_t master = MasterOf(instrument);
    // The listener may also detect the instruments again: the command goes
    // on with the instrument now at the place, which it changes as its
    // master unless another client took that instrument meanwhile.
    if (m_forgettings != forgettings && master == 0) {
        Store(client, instrument, right);
    }
    return master == 0 || master == client;
}

int32_t IS_RightsManager::MasterOf(int32_t instrument) const
{
    const std::lock_guard lock(m_mutex);
    return MasterOfLocked(instrument);
}

int32_t IS_RightsManager::RegisteredCount() const
{
    const std::lock_guard lock(m_mutex);
    return m_registered;
}

int32_t IS_RightsManager::MasterOfLocked(int32_t instrument) const
{
    for (const auto& [client, rights] : m_rights) {
        if (instrument >= 0 && instrument < rights.size() && IsMasterRight(rights[instrument])) {
            return client;
        }
    }
    return 0;
}

uint64_t IS_RightsManager::RegistrationOf(int32_t client) const
{
    const std::lock_guard lock(m_mutex);
    const auto entry = m_registrations.find(client);
    return entry != m_registrations.end() ? entry->second : 0;
}

bool IS_RightsManager::IsRegistered(int32_t client) const
{
    const std::lock_guard lock(m_mutex);
    return m_rights.contains(client);
}

bool IS_RightsManager::HasInstrument(int32_t instrument) const
{
    return m_instruments.identityAt && m_instruments.identityAt(instrument) != nullptr;
}

QString IS_RightsManager::StoredRight(int32_t client, int32_t instrument) const
{
    const std::lock_guard lock(m_mutex);
    const auto entry = m_rights.find(client);
    if (entry == m_rights.end() || instrument < 0 || instrument >= entry->second.size()) {
        return readOnly;
    }
    return entry->second[instrument];
}

void IS_RightsManager::Store(int32_t client, int32_t instrument, const QString& right)
{
    // The instruments are asked before the lock: their list has a lock of
    // its own, under which a visit of the instruments reads the rights.
    if (!HasInstrument(instrument)) {
        return;
    }
    const int32_t count = m_instruments.count ? m_instruments.count() : 0;
    const std::lock_guard lock(m_mutex);
    const auto entry = m_rights.find(client);
    if (entry == m_rights.end()) {
        return;
    }
    QStringList& rights = entry->second;
    while (rights.size() < count) {
        rights.append(readOnly);
    }
    rights[instrument] = right;
}

void IS_RightsManager::EmitMaster(int32_t instrument, int32_t client, bool master)
{
    const IS_IdentityBase* identity =
        m_instruments.identityAt ? m_instruments.identityAt(instrument) : nullptr;
    if (identity != nullptr) {
        emit sig_SetInstrumentMaster(*identity, client, master);
    }
}
