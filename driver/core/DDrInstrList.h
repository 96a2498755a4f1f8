#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DDrBoard.h"
#include "DDrInstrId.h"
#include "DDrInterfaceType.h"
#include "MvDevType.h"

class DDrDevice;
class DDrInstr;
class DDrStatus;

// The registry of live instruments, keyed by instrument identifier; map 0
// owns every instrument, the others list those each family of C functions
// may address. Families enter their instrument classes in the factory table
// by board type. The registry does no locking: the manager calls it under its
// init mutex.
class DDrInstrList
{
public:
    using InterfaceType = DDrInterfaceType;
    using enum DDrInterfaceType;
    static constexpr int32_t NbrInterfaceTypes = 6;
    static constexpr int32_t MultiInstrumentBase = static_cast<int32_t>(0xABCD0000u);

    using InstrFactory = DDrInstr* (*)(const DDrInstrId& identifier, DDrDevice* masterDevice);
    using InstrMap = std::map<DDrInstrId, DDrInstr*>;

    // Enters the instrument class of a board type (none removes it) and
    // returns the one it replaces.
    static InstrFactory RegisterInstrFactory(int32_t boardType, InstrFactory factory);
    // The instrument class entered for a board type; none when there is
    // none.
    static InstrFactory GetInstrFactory(int32_t boardType);

    DDrInstrList();
    DDrInstrList(const DDrInstrList&) = delete;
    DDrInstrList& operator=(const DDrInstrList&) = delete;
    ~DDrInstrList();

    int32_t GetSize(const InterfaceType& type) const;
    DDrInstr* GetInstr(int32_t identifier) const;
    // GetInstr for a look-up that does not hold the init mutex: only under an
    // open DDrLookUpGate pass, which keeps the index it reads alive.
    DDrInstr* FindIndexed(int32_t identifier) const;
    DDrInstr* GetInstrAtPos(const InterfaceType& type, int32_t position) const;
    DDrInstrId GetInstrIdAtPos(const InterfaceType& type, int32_t position) const;
    DDrInstrId GetInstrIdBySerial(int32_t serial) const;
    DDrInstrId GetInstrIdBySerialStr(const std::string& serial) const;
    bool IsAccepted(const MvDevType& devType, const InterfaceType& type);
    int32_t GetActiveSubId(int32_t identifier) const;
    void CreateActiveSubId(int32_t identifier, int32_t subIdentifier);
    bool SetActiveSubId(int32_t identifier, int32_t subIdentifier);
    const InstrMap& GetMap(const InterfaceType& type) const { return m_maps[type]; }

    DDrStatus CreateInstr(const DDrBoards& boards, DDrBoard* master, bool placementAccepted,
                          bool idFromDevice, DDrInstr*& instrument, DDrInstrId* identifier);
    DDrStatus CreateInstrSingle(DDrBoard* board, bool idFromDevice, DDrInstr*& instrument,
                                DDrInstrId* identifier);
    DDrStatus DestroyInstr(DDrInstr* instrument);
    // Takes back a registered instrument whose open ran out of memory, by
    // its creator under the init mutex, without allocating.
    void Withdraw(DDrInstr* instrument);
    DDrStatus DestroyAll();
    DDrStatus DestroyAll(const InterfaceType& type);
    DDrStatus DestroyAllMultiInstr(const InterfaceType& type);

private:
    struct IndexEntry
    {
        int32_t identifier;
        DDrInstr* instrument;
    };
    using Index = std::vector<IndexEntry>;

    // Replaces the index after a change of the instruments or of the active
    // sub-identifiers; the old one is freed once no look-up reads it.
    void Publish();
    // The index of the instruments registered now, but for one leaving; the
    // only part of a change that allocates.
    std::unique_ptr<Index> BuildIndex(const DDrInstr* leaving) const;
    void Install(std::unique_ptr<Index> fresh);
    DDrInstrId NextMultiInstrumentId() const;
    const std::set<int32_t>& AcceptedTypes(const DDrInstr& instrument);
    void Unfile(DDrInstr* instrument);
    // Drops the active sub-identifier entry of an identifier that no
    // instrument is filed under any more; erasing allocates nothing.
    void ForgetActiveSubId(int32_t identifier);
    static void Delete(DDrInstr* instrument);
    static DDrStatus CleanAndDelete(DDrInstr* instrument);
    DDrStatus DestroyWaiting(DDrInstr* instrument, bool withStatusName);

    std::array<InstrMap, NbrInterfaceTypes> m_maps;
    std::map<int32_t, int32_t> m_activeSubIds;
    std::map<MvDevType, std::set<int32_t>> m_acceptance;
    // What GetInstr answers, sorted by identifier.
    std::atomic<Index*> m_index{nullptr};
};
