#include "DDrInstrList.h"
#include "UTlKeptTable.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include "DDrDesc.h"
#include "DDrDevice.h"
#include "DDrInstr.h"
#include "DDrLog.h"
#include "DDrLookUpGate.h"
#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "UTlFunc.h"

namespace {

std::map<int32_t, DDrInstrList::InstrFactory>& InstrFactories()
{
    // Never destroyed by exit (an unload deletes it): an open while the program ends reads it in another
    // thread after exit has run the destructors of statics.
    static std::map<int32_t, DDrInstrList::InstrFactory>& factories =
        UTlKeptTable::Make<std::map<int32_t, DDrInstrList::InstrFactory>>();
    return factories;
}

std::mutex& InstrFactoriesGuard()
{
    static std::mutex guard;
    return guard;
}

DDrInstrList::InstrFactory FindInstrFactory(int32_t boardType)
{
    std::lock_guard const lock(InstrFactoriesGuard());
    const auto entry = InstrFactories().find(boardType);
    return entry != InstrFactories().end() ? entry->second : nullptr;
}

MvDevType MasterDevType(const DDrInstr& instrument)
{
    const DDrBoard* const master = instrument.GetMasterP();
    return master != nullptr ? master->GetDesc().GetDeviceType() : MvDevTypeNone;
}

void LogDestroyed(const DDrInstr& instrument, const DDrStatus& status)
{
    DDrLogDDrManagerDestroyed("Destroyed virtual instrument with Id: 0x%x (subId: 0x%x), status: %s\n",
                              static_cast<uint32_t>(instrument.GetId().GetId()),
                              static_cast<uint32_t>(instrument.GetId().GetSubId()),
                              status.GetString().c_str());
}

DDrStatus RefuseInUse(const DDrInstr& instrument)
{
    const DDrStatus status(MORVANE_ERROR_INSTRUMENT_IN_USE);
    DDrLogDDrManager("Failed to destroy virtual instrument with Id: 0x%x (subId: 0x%x), status: %s\n",
                     static_cast<uint32_t>(instrument.GetId().GetId()),
                     static_cast<uint32_t>(instrument.GetId().GetSubId()), status.GetString().c_str());
    return status;
}

constexpr int32_t CloseAllWaitMs = 1000;

} // namespace

DDrInstrList::InstrFactory DDrInstrList::RegisterInstrFactory(int32_t boardType, InstrFactory factory)
{
    std::lock_guard const lock(InstrFactoriesGuard());
    auto& factories = InstrFactories();
    const auto entry = factories.find(boardType);
    const InstrFactory previous = entry != factories.end() ? entry->second : nullptr;
    if (factory != nullptr) {
        factories[boardType] = factory;
    } else if (entry != factories.end()) {
        factories.erase(entry);
    }
    return previous;
}

DDrInstrList::InstrFactory DDrInstrList::GetInstrFactory(int32_t boardType)
{
    return FindInstrFactory(boardType);
}

DDrInstrList::DDrInstrList()
    : m_acceptance{
          {MvDevTypeDigitizer, {1}}, {MvDevTypeGeneratorG2, {2}}, {MvDevTypeDigitizerGeneratorG2, {1, 2}},
          {MvDevTypeTdc, {3}},       {MvDevTypeGeneratorG4, {4}}, {MvDevTypeDigitizerGeneratorG4, {1, 4}}}
{}

DDrInstrList::~DDrInstrList()
{
    DDrLookUpGate::WaitForReaders();
    delete m_index.load();
}

int32_t DDrInstrList::GetSize(const InterfaceType& type) const
{
    return UTlFunc::Clip_size_tTos32(m_maps[type].size());
}

DDrInstr* DDrInstrList::GetInstr(int32_t identifier) const
{
    const auto subId = m_activeSubIds.find(identifier);
    if (subId == m_activeSubIds.end()) {
        return nullptr;
    }
    const auto entry = m_maps[0].find(DDrInstrId(identifier, subId->second));
    return entry != m_maps[0].end() ? entry->second : nullptr;
}

DDrInstr* DDrInstrList::FindIndexed(int32_t identifier) const
{
    const Index* const index = m_index.load(std::memory_order_acquire);
    if (index == nullptr) {
        return nullptr;
    }
    const auto entry = std::lower_bound(index->begin(), index->end(), identifier,
                                        [](const IndexEntry& e, int32_t id) { return e.identifier < id; });
    return entry != index->end() && entry->identifier == identifier ? entry->instrument : nullptr;
}

std::unique_ptr<DDrInstrList::Index> DDrInstrList::BuildIndex(const DDrInstr* leaving) const
{
    auto fresh = std::make_unique<Index>();
    for (const auto& [identifier, subIdentifier] : m_activeSubIds) {
        const auto entry = m_maps[0].find(DDrInstrId(identifier, subIdentifier));
        if (entry != m_maps[0].end() && entry->second != leaving) {
            fresh->push_back({identifier, entry->second});
        }
    }
    return fresh;
}

void DDrInstrList::Install(std::unique_ptr<Index> fresh)
{
    const Index* const old = m_index.exchange(fresh.release());
    DDrLookUpGate::WaitForReaders();
    delete old;
}

void DDrInstrList::Publish()
{
    Install(BuildIndex(nullptr));
}

DDrInstr* DDrInstrList::GetInstrAtPos(const InterfaceType& type, int32_t position) const
{
    if (position < 0 || position >= GetSize(type)) {
        return nullptr;
    }
    return std::next(m_maps[type].begin(), position)->second;
}

DDrInstrId DDrInstrList::GetInstrIdAtPos(const InterfaceType& type, int32_t position) const
{
    if (position < 0 || position >= GetSize(type)) {
        return DDrInstrId();
    }
    return std::next(m_maps[type].begin(), position)->first;
}

DDrInstrId DDrInstrList::GetInstrIdBySerial(int32_t serial) const
{
    for (const auto& [identifier, instrument] : m_maps[0]) {
        const DDrBoard* const master = instrument->GetMasterP();
        if (instrument->IsSingleInstrument() && master != nullptr &&
            master->GetDesc().GetSerialEnd() == serial) {
            return identifier;
        }
    }
    return DDrInstrId();
}

DDrInstrId DDrInstrList::GetInstrIdBySerialStr(const std::string& serial) const
{
    for (const auto& [identifier, instrument] : m_maps[0]) {
        const DDrBoard* const master = instrument->GetMasterP();
        if (instrument->IsSingleInstrument() && master != nullptr &&
            master->GetDesc().GetSerial() == serial) {
            return identifier;
        }
    }
    return DDrInstrId();
}

bool DDrInstrList::IsAccepted(const MvDevType& devType, const InterfaceType& type)
{
    if (type == InterfaceGeneric) {
        return true;
    }
    return m_acceptance[devType].count(type) != 0;
}

const std::set<int32_t>& DDrInstrList::AcceptedTypes(const DDrInstr& instrument)
{
    return m_acceptance[MasterDevType(instrument)];
}

int32_t DDrInstrList::GetActiveSubId(int32_t identifier) const
{
    const auto entry = m_activeSubIds.find(identifier);
    return entry != m_activeSubIds.end() ? entry->second : -1;
}

void DDrInstrList::CreateActiveSubId(int32_t identifier, int32_t subIdentifier)
{
    m_activeSubIds[identifier] = subIdentifier;
    Publish();
}

bool DDrInstrList::SetActiveSubId(int32_t identifier, int32_t subIdentifier)
{
    const auto entry = m_activeSubIds.find(identifier);
    if (entry == m_activeSubIds.end()) {
        return false;
    }
    // The look-ups read the index: a change whose index finds no memory is
    // taken back, or the handle would name one module to the manager and
    // another to every call.
    const int32_t previous = std::exchange(entry->second, subIdentifier);
    try {
        Publish();
    } catch (...) {
        entry->second = previous;
        throw;
    }
    return true;
}

// The base plus the number of instruments, moved on past any identifier still
// alive: instruments closed in between would otherwise hand out a live one.
DDrInstrId DDrInstrList::NextMultiInstrumentId() const
{
    uint32_t candidate =
        static_cast<uint32_t>(MultiInstrumentBase) + static_cast<uint32_t>(GetSize(InterfaceGeneric));
    while (m_maps[0].count(DDrInstrId(static_cast<int32_t>(candidate), 0)) != 0) {
        ++candidate;
    }
    return DDrInstrId(static_cast<int32_t>(candidate), 0);
}

DDrStatus DDrInstrList::CreateInstr(const DDrBoards& boards, DDrBoard* master, bool placementAccepted,
                                    bool idFromDevice, DDrInstr*& instrument, DDrInstrId* identifier)
{
    instrument = nullptr;
    // What refuses the new instrument whatever the modules' instruments do is
    // asked before any of them goes: a master left out of the list, or one of
    // no known type, would otherwise refuse the join after the listed
    // modules' instruments were destroyed, their handles then naming nothing.
    if (master == nullptr) {
        return MORVANE_ERROR_UNSUPPORTED_DEVICE;
    }
    if (std::find(boards.begin(), boards.end(), master) == boards.end()) {
        return MORVANE_ERROR_NO_MASTER_DEVICE;
    }
    const InstrFactory factory = FindInstrFactory(master->GetDesc().GetBoardType());
    if (factory == nullptr) {
        return MORVANE_ERROR_UNSUPPORTED_DEVICE;
    }
    // Every instrument that is to make way is asked first: one still in use
    // refuses the creation before any other has gone, so that a chain
    // refused for a busy module leaves its other modules' instruments open.
    bool readersGone = false;
    for (DDrBoard* board : boards) {
        for (const auto& [id, existing] : m_maps[0]) {
            if (existing->GetMasterP() == board) {
                if (!readersGone) {
                    // A look-up that found it before the init mutex was
                    // taken has counted its hold by now.
                    DDrLookUpGate::WaitForReaders();
                    readersGone = true;
                }
                if (existing->GetMutex().IsAPIInUse(0, DDrInstrMutex::AnyUser)) {
                    return RefuseInUse(*existing);
                }
                break;
            }
        }
    }
    for (DDrBoard* board : boards) {
        for (const auto& [id, existing] : m_maps[0]) {
            if (existing->GetMasterP() == board) {
                const DDrStatus destroyed = DestroyInstr(existing);
                if (destroyed.GetSeverity() >= 2) {
                    return destroyed;
                }
                break;
            }
        }
    }
    const DDrInstrId newId =
        !idFromDevice && boards.size() > 1 ? NextMultiInstrumentId() : master->GetDevice().GetFutureInstrID();
    DDrInstr* const created = factory(newId, &master->GetDevice());
    if (created == nullptr) {
        return MORVANE_ERROR_OUT_OF_MEMORY;
    }
    // An instrument that runs out of memory while it is built or registered
    // goes as a refused one does.
    const auto discard = [&] {
        for (auto& map : m_maps) {
            map.erase(newId);
        }
        ForgetActiveSubId(newId.GetId());
        created->Clean();
        created->GiveBackModules();
        delete created;
    };
    DDrStatus status;
    try {
        status = created->Create(boards, master, DDrBoard::Visibility{}, placementAccepted);
    } catch (...) {
        discard();
        throw;
    }
    const uint32_t id = static_cast<uint32_t>(newId.GetId());
    const uint32_t subId = static_cast<uint32_t>(newId.GetSubId());
    if (status.GetSeverity() == 3) {
        // The refusal is what the caller gets: its line is left out when it
        // finds no memory, or the instrument would leak with its modules.
        DDrLogDDrManagerDestroyed(
            "FAILED to build virtual instrument with Id: 0x%x (subId: 0x%x), error '%s'\n", id, subId,
            status.GetString().c_str());
        // A refusal may come after the instrument created its modules and
        // parts on them: it gives them back before it goes, or the modules
        // would keep pointing into it and stay marked as taken.
        created->Clean();
        delete created;
        return status;
    }
    try {
        // Written before the instrument is listed: a line that finds no
        // memory takes it with it.
        DDrLogDDrManager("Built virtual instrument with Id: 0x%x (subId: 0x%x)\n", id, subId);
        // Held before anyone may find the instrument: a reset of it leaves
        // its modules reading as not in use for a while.
        created->HoldModules(boards, master);
        m_maps[0][newId] = created;
        for (int32_t type : AcceptedTypes(*created)) {
            m_maps[type][newId] = created;
        }
        CreateActiveSubId(newId.GetId(), newId.GetSubId());
    } catch (...) {
        discard();
        throw;
    }
    if (identifier != nullptr) {
        *identifier = newId;
    }
    instrument = created;
    return status;
}

DDrStatus DDrInstrList::CreateInstrSingle(DDrBoard* board, bool idFromDevice, DDrInstr*& instrument,
                                          DDrInstrId* identifier)
{
    return CreateInstr(DDrBoards{board}, board, false, idFromDevice, instrument, identifier);
}

// The index without the instrument is built first: a close that finds no
// memory for it leaves the instrument registered and whole.
void DDrInstrList::Unfile(DDrInstr* instrument)
{
    std::unique_ptr<Index> fresh = BuildIndex(instrument);
    for (auto& map : m_maps) {
        map.erase(instrument->GetId());
    }
    ForgetActiveSubId(instrument->GetId().GetId());
    Install(std::move(fresh));
}

// A simulated module takes a fresh device number, so each open of one files
// a new identifier: an entry kept after its close would pile up in a host
// that opens and closes instruments for days, and every later change would
// walk them all.
void DDrInstrList::ForgetActiveSubId(int32_t identifier)
{
    const bool filed = std::any_of(m_maps[0].begin(), m_maps[0].end(), [identifier](const auto& entry) {
        return entry.first.GetId() == identifier;
    });
    if (!filed) {
        m_activeSubIds.erase(identifier);
    }
}

DDrStatus DDrInstrList::DestroyInstr(DDrInstr* instrument)
{
    DDrStatus status;
    if (instrument == nullptr || m_maps[0].count(instrument->GetId()) == 0) {
        return status;
    }
    const uint32_t id = static_cast<uint32_t>(instrument->GetId().GetId());
    const uint32_t subId = static_cast<uint32_t>(instrument->GetId().GetSubId());
    // A look-up that found the instrument before the caller took the init
    // mutex has counted its hold by now.
    DDrLookUpGate::WaitForReaders();
    if (instrument->GetMutex().IsAPIInUse(0, DDrInstrMutex::AnyUser)) {
        status.KeepWorse(MORVANE_ERROR_INSTRUMENT_IN_USE);
        DDrLogDDrManager("Failed to destroy virtual instrument with Id: 0x%x (subId: 0x%x), status: %s\n", id,
                         subId, status.GetString().c_str());
        return status;
    }
    // Told once it is out of the list: a client's callback on the line that
    // closes it again finds no instrument, instead of freeing it under this
    // close.
    Unfile(instrument);
    LogDestroyed(*instrument, status);
    status.KeepWorse(CleanAndDelete(instrument));
    return status;
}

// Memory may be short still: the index loses the instrument in place, which
// no look-up reads once the readers are gone while the init mutex is held.
void DDrInstrList::Withdraw(DDrInstr* instrument)
{
    for (auto& map : m_maps) {
        map.erase(instrument->GetId());
    }
    ForgetActiveSubId(instrument->GetId().GetId());
    DDrLookUpGate::WaitForReaders();
    if (Index* const index = m_index.load(std::memory_order_acquire); index != nullptr) {
        std::erase_if(*index,
                      [instrument](const IndexEntry& entry) { return entry.instrument == instrument; });
    }
    instrument->Clean();
    Delete(instrument);
}

// An instrument another thread still uses after the wait stays registered and
// alive: freeing it would pull it from under that thread.
DDrStatus DDrInstrList::DestroyWaiting(DDrInstr* instrument, bool withStatusName)
{
    DDrLookUpGate::WaitForReaders();
    if (instrument->GetMutex().IsAPIInUse(CloseAllWaitMs, DDrInstrMutex::AnyUser)) {
        const DDrStatus inUse(MORVANE_WARN_INSTRUMENT_IN_USE);
        DDrLogDDrManager("Failed to destroy virtual instrument with Id: 0x%x (subId: 0x%x), status: %s\n",
                         static_cast<uint32_t>(instrument->GetId().GetId()),
                         static_cast<uint32_t>(instrument->GetId().GetSubId()), inUse.GetString().c_str());
        return inUse;
    }
    DDrStatus status;
    if (withStatusName) {
        LogDestroyed(*instrument, status);
    } else {
        DDrLogDDrManager("Destroyed virtual instrument with Id: 0x%x (subId: 0x%x)\n",
                         static_cast<uint32_t>(instrument->GetId().GetId()),
                         static_cast<uint32_t>(instrument->GetId().GetSubId()));
    }
    Unfile(instrument);
    status.KeepWorse(CleanAndDelete(instrument));
    return status;
}

// Out of the list, the instrument is the caller's to free. A clean that runs
// out of memory (its automatic calibration save, say) is made again without
// the save, and the instrument goes before the failure goes on to the caller:
// kept, it would stay allocated with its modules taken for good.
DDrStatus DDrInstrList::CleanAndDelete(DDrInstr* instrument)
{
    DDrStatus status;
    try {
        status = instrument->Clean();
    } catch (const std::bad_alloc&) {
        instrument->SetCalInterrupted(true);
        instrument->Clean();
        Delete(instrument);
        throw;
    }
    Delete(instrument);
    return status;
}

// A caller that has just given the instrument back may still be inside the
// release of its lock.
void DDrInstrList::Delete(DDrInstr* instrument)
{
    instrument->GetMutex().AwaitLastRelease();
    instrument->GiveBackModules();
    delete instrument;
}

DDrStatus DDrInstrList::DestroyAll()
{
    DDrStatus status;
    const InstrMap snapshot = m_maps[0];
    for (const auto& [identifier, instrument] : snapshot) {
        status.KeepWorse(DestroyWaiting(instrument, true));
    }
    return status;
}

DDrStatus DDrInstrList::DestroyAll(const InterfaceType& type)
{
    if (type == InterfaceGeneric) {
        return DestroyAll();
    }
    DDrStatus status;
    const InstrMap snapshot = m_maps[type];
    for (const auto& [identifier, instrument] : snapshot) {
        status.KeepWorse(DestroyWaiting(instrument, false));
    }
    return status;
}

DDrStatus DDrInstrList::DestroyAllMultiInstr(const InterfaceType& type)
{
    for (;;) {
        DDrInstr* found = nullptr;
        for (const auto& [identifier, instrument] : m_maps[type]) {
            if (!instrument->IsSingleInstrument()) {
                found = instrument;
                break;
            }
        }
        if (found == nullptr) {
            return DDrStatus();
        }
        const DDrStatus status = DestroyInstr(found);
        if (status.GetSeverity() >= 2) {
            return status;
        }
    }
}
