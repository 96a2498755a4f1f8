#pragma once

#include "DDrStatus.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

class HW_DeviceA;
class HW_RegisterA;
class UTlAttrList;

// The register set of one board: every register object of the board, named
// lists of registers that are loaded (written with their requested values)
// or read back together, and the direct list for immediate single accesses.
// When built with an attribute list it publishes its registers there. The
// set owns neither the device nor the registers; registers remove themselves
// when destroyed and are detached when the set goes first.
class HW_Control
{
public:
    // The selector of XListAdd: the operation it puts into the direct list.
    // The first three take a register, the others an address.
    enum HWDirectIO : int32_t
    {
        WriteDev = 0,
        ReadDevInc = 1,
        ReadDev = 2,
        WriteDevAddr = 3,
        ReadDevAddrInc = 4,
        ReadDevAddr = 5,
        WriteIfc = 6,
        ReadIfc = 7,
        Wait1us = 8,
        WriteDir = 9,
        ReadDir = 10,
        WriteConfig = 11,
        ReadConfig = 12
    };

    static constexpr size_t MaxChunk = 299;

    explicit HW_Control(HW_DeviceA& device);
    HW_Control(HW_DeviceA& device, int32_t boardId, UTlAttrList* attributes);
    ~HW_Control();
    HW_Control(const HW_Control&) = delete;
    HW_Control& operator=(const HW_Control&) = delete;

    HW_DeviceA& GetDevice() const { return m_device; }
    bool GetUseAttributes() const { return m_attributes != nullptr; }
    int32_t GetBoardId() const { return m_boardId; }

    // False when the register is refused: null, or outside the direct window
    // of a device that has read its resources.
    bool Add(HW_RegisterA* reg);
    void Remove(HW_RegisterA* reg);
    size_t Size() const { return m_registers.size(); }
    // Every register of the set, in creation order.
    const std::vector<HW_RegisterA*>& GetRegisters() const { return m_registers; }
    void AddToList(HW_RegisterA* reg, const char* name1, const char* name2 = nullptr,
                   const char* name3 = nullptr);
    void AddToSingleList(HW_RegisterA* reg, const char* name);
    void RemoveFromList(HW_RegisterA* reg, const char* name);
    void ClearList(const char* name);
    const std::vector<HW_RegisterA*>* GetList(const char* name) const;

    // Both return a status code.
    int32_t Load(const char* name);
    int32_t Read(const char* name);
    void UpdateRegisterObjectsAsFailed(const std::vector<HW_RegisterA*>& list);

    // One register write of the direct list.
    struct DirectWrite
    {
        HW_RegisterA* reg;
        uint32_t value;
    };

    void XListAdd(HW_RegisterA& reg, HWDirectIO selector, uint32_t value);
    void XListAdd(uint32_t address, HWDirectIO selector, uint32_t value);
    // The writes as as many XListAdd(reg, WriteDev, value) in their order,
    // asking once whether the log is on: a readout queues several.
    void XListAddWrites(std::span<const DirectWrite> writes);
    // Sends the direct list; returns the number of words the device returned
    // into `result` (which may be null when the list reads nothing).
    int32_t XListExe(uint32_t* result, bool clear);
    // The device's answer to the last XListExe, for the callers that must
    // not report a failed access as done.
    const DDrStatus& XListStatus() const { return m_directStatus; }
    void XListClr();
    // Sends the direct list's writes to one register as one fixed-address
    // block write; a wait becomes one more write of the previous value. A
    // device without block writes gets the same words as list writes.
    DDrStatus XListWriteFixedAddress();
    // Writes `count` words to one register address as one block: the
    // device's block write when it serves them, else list writes in chunks.
    // The device's status is handed on.
    DDrStatus WriteFixedAddress(uint32_t address, const uint32_t* words, size_t count);
    uint32_t XListReadCount() const { return m_directReads; }
    uint32_t XListSize() const { return m_directCommands; }

    void SleepAWhile(int32_t microseconds);

private:
    // Keeps the direct list aside while a register log line is told.
    class DirectAside;
    // Keeps a load's or read's chunk aside while the device serves it.
    class ChunkAside;

    void XListAppend(uint32_t operation, uint32_t value);
    void DropOnFailure() noexcept;
    // reads: the chunk reads words back, into the room kept for them.
    void SendChunk(size_t words, bool reads, uint32_t* returnedBytes, int32_t& code);
    DDrStatus WriteBlockAsList(uint32_t address, const uint32_t* words, size_t count);

    HW_DeviceA& m_device;
    std::vector<HW_RegisterA*> m_registers;
    std::map<std::string, std::vector<HW_RegisterA*>> m_lists;
    std::vector<uint32_t> m_direct;
    // The room a direct list put aside leaves to the calls made meanwhile.
    std::vector<uint32_t> m_spareDirect;
    uint32_t m_directReads = 0;
    uint32_t m_directCommands = 0;
    DDrStatus m_directStatus;
    std::vector<uint32_t> m_chunkInput;
    std::vector<uint32_t> m_chunkResult;
    // The chunk a chunk put aside leaves to the calls made meanwhile.
    std::vector<uint32_t> m_spareChunkInput;
    std::vector<uint32_t> m_spareChunkResult;
    int32_t m_boardId = 0;
    UTlAttrList* m_attributes = nullptr;
};
