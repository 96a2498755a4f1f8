#include "HW_Control.h"

#include "DDrIOCtl.h"
#include "DDrStatus.h"
#include "HW_DeviceA.h"
#include "HW_ListExec.h"
#include "HW_RegisterA.h"
#include "MvStatusCodes.h"
#include "UTlAttrList.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace {

constexpr const char* ControlListClosingLine = "-------------------------------------------------\n";

struct DirectIOEntry
{
    uint32_t operation;
    const char* format;
    bool showsCount;
};

// Indexed by HW_Control::HWDirectIO; the register rows log the register's
// name after its address.
constexpr DirectIOEntry DirectIOTable[] = {
    {DDR_WRITE_DEV, "XListAdd WriteDev: 0x%04X: %s: 0x%08X\n", false},
    {DDR_READ_DEV_INC, "XListAdd ReadDevInc: 0x%04X: %s: 0x%08X\n", false},
    {DDR_READ_DEV_FIXED, "XListAdd ReadDev: 0x%04X: %s: %d time(s)\n", true},
    {DDR_WRITE_DEV, "XListAdd WriteDevAddr: 0x%04X: 0x%08X\n", false},
    {DDR_READ_DEV_INC, "XListAdd ReadDevAddrInc: 0x%04X: %d time(s)\n", true},
    {DDR_READ_DEV_FIXED, "XListAdd ReadDev: 0x%04X: %d time(s)\n", true},
    {DDR_WRITE_IFACE, "XListAdd WriteIfc: 0x%04X: 0x%08X\n", false},
    {DDR_READ_IFACE, "XListAdd ReadIfc: 0x%04X: %d time(s)\n", true},
    {DDR_WAIT_1USEC, "XListAdd Wait1us: %d time(s)\n", true},
    {DDR_WRITE_DIR, "XListAdd WriteDir: 0x%04X: 0x%08X\n", false},
    {DDR_READ_DIR, "XListAdd ReadDir: 0x%04X: %d time(s)\n", true},
    {DDR_WRITE_CONFIG, "XListAdd WriteConfig: 0x%04X: 0x%08X\n", false},
    {DDR_READ_CONFIG, "XListAdd ReadConfig: 0x%04X: %d time(s)\n", true},
};

constexpr int32_t DirectIOCount = static_cast<int32_t>(sizeof DirectIOTable / sizeof DirectIOTable[0]);

} // namespace

HW_Control::HW_Control(HW_DeviceA& device) : HW_Control(device, 0, nullptr) {}

HW_Control::HW_Control(HW_DeviceA& device, int32_t boardId, UTlAttrList* attributes)
    : m_device(device), m_direct(2, 0), m_chunkInput(2 + 2 * MaxChunk, 0), m_chunkResult(MaxChunk, 0),
      m_boardId(boardId), m_attributes(attributes)
{}

HW_Control::~HW_Control()
{
    for (HW_RegisterA* reg : m_registers) {
        reg->DetachFromControl();
    }
}

bool HW_Control::Add(HW_RegisterA* reg)
{
    if (reg == nullptr) {
        return false;
    }
    const int32_t address = reg->GetAddress();
    if (m_device.GetInitState() != 0 &&
        (address < 0 || static_cast<uint32_t>(address) >= m_device.GetDirectWindowSize())) {
        return false;
    }
    m_registers.push_back(reg);
    if (m_attributes != nullptr) {
        // A register whose listing finds no memory fails its construction:
        // the set must not keep it.
        try {
            m_attributes->AddAttribute(reg);
        } catch (...) {
            m_attributes->RemoveAttribute(reg);
            m_registers.pop_back();
            throw;
        }
    }
    return true;
}

void HW_Control::Remove(HW_RegisterA* reg)
{
    if (m_attributes != nullptr) {
        m_attributes->RemoveAttribute(reg);
    }
    std::erase(m_registers, reg);
    for (auto& [name, list] : m_lists) {
        std::erase(list, reg);
    }
}

void HW_Control::AddToList(HW_RegisterA* reg, const char* name1, const char* name2, const char* name3)
{
    for (const char* name : {name1, name2, name3}) {
        AddToSingleList(reg, name);
    }
}

void HW_Control::AddToSingleList(HW_RegisterA* reg, const char* name)
{
    if (reg != nullptr && name != nullptr) {
        m_lists[name].push_back(reg);
    }
}

void HW_Control::RemoveFromList(HW_RegisterA* reg, const char* name)
{
    if (name == nullptr) {
        return;
    }
    if (const auto list = m_lists.find(name); list != m_lists.end()) {
        std::erase(list->second, reg);
    }
}

void HW_Control::ClearList(const char* name)
{
    if (name == nullptr) {
        return;
    }
    if (const auto list = m_lists.find(name); list != m_lists.end()) {
        list->second.clear();
    }
}

const std::vector<HW_RegisterA*>* HW_Control::GetList(const char* name) const
{
    if (name == nullptr) {
        return nullptr;
    }
    const auto list = m_lists.find(name);
    return list != m_lists.end() ? &list->second : nullptr;
}

// A bus device may tell of a request on the driver log while it serves it,
// the chunk and the room for its words still in its hands: a client's
// callback there that loads or reads a list of this board fills the spare
// chunk, made once, and the words of this one stay the caller's.
class HW_Control::ChunkAside
{
public:
    explicit ChunkAside(HW_Control& control)
        : m_control(control), m_input(std::move(control.m_spareChunkInput)),
          m_result(std::move(control.m_spareChunkResult))
    {
        m_input.resize(control.m_chunkInput.size());
        m_result.resize(control.m_chunkResult.size());
        m_input.swap(control.m_chunkInput);
        m_result.swap(control.m_chunkResult);
    }
    ~ChunkAside()
    {
        m_control.m_chunkInput.swap(m_input);
        m_control.m_chunkResult.swap(m_result);
        m_control.m_spareChunkInput = std::move(m_input);
        m_control.m_spareChunkResult = std::move(m_result);
    }
    ChunkAside(const ChunkAside&) = delete;
    ChunkAside& operator=(const ChunkAside&) = delete;

    const uint32_t* Input() const { return m_input.data(); }
    uint32_t* Result() { return m_result.data(); }

private:
    HW_Control& m_control;
    std::vector<uint32_t> m_input;
    std::vector<uint32_t> m_result;
};

void HW_Control::SendChunk(size_t words, bool reads, uint32_t* returnedBytes, int32_t& code)
{
    m_chunkInput[0] = static_cast<uint32_t>(words);
    DDrStatus status(code);
    DDrStatus answer;
    {
        ChunkAside aside(*this);
        answer = m_device.ReadWrite(aside.Input(), reads ? aside.Result() : nullptr, returnedBytes);
    }
    HW_KeepLargerCode(status, answer);
    code = status.GetCode();
}

int32_t HW_Control::Load(const char* name)
{
    HW_LogReg(m_device, "--- HW_Control List: '%s' ---\n", name != nullptr ? name : "");
    int32_t code = 0;
    const std::vector<HW_RegisterA*>* list = GetList(name);
    if (list == nullptr) {
        HW_LogReg(m_device, "List is empty\n");
    } else {
        // A register set or read on its own joins a one-shot list of this
        // set and leaves it again ("Manual Set", a board's temporary list).
        // A client's callback on a line told below, or on the request the
        // device serves, may set or read one that way, even the register at
        // work: the named list then grows and shrinks under the load, which
        // would take the registers of a chunk past its end. Each chunk goes
        // on with the registers it began with (kept without an allocation:
        // a load restores the module when a failure, out of memory too,
        // ends an operation).
        std::array<HW_RegisterA*, MaxChunk> chunk{};
        for (size_t first = 0; first < list->size(); first += MaxChunk) {
            const size_t count = std::min(MaxChunk, list->size() - first);
            std::copy_n(list->begin() + static_cast<std::ptrdiff_t>(first), count, chunk.begin());
            // The lines are told before the chunk is filled: a client's
            // callback on them may load or read a list of this board, which
            // fills the same chunk.
            for (size_t i = 0; i < count; ++i) {
                const HW_RegisterA* reg = chunk[i];
                HW_LogReg(m_device, "0x%04X: %s: Write -> 0x%08X\n", static_cast<uint32_t>(reg->GetAddress()),
                          reg->GetName().c_str(), reg->RequestedVal());
            }
            m_chunkInput[1] = 0;
            for (size_t i = 0; i < count; ++i) {
                HW_RegisterA* reg = chunk[i];
                m_chunkInput[2 + 2 * i] = static_cast<uint32_t>(reg->GetAddress()) & DDrIOCtl::AddressMask;
                m_chunkInput[3 + 2 * i] = reg->RequestedVal();
                reg->Loaded();
            }
            uint32_t returnedBytes = 0;
            try {
                SendChunk(count, false, &returnedBytes, code);
            } catch (...) {
                // Which of the chunk's writes reached the module is unknown.
                for (size_t i = 0; i < count; ++i) {
                    chunk[i]->IOFailed();
                }
                UpdateRegisterObjectsAsFailed(*list);
                throw;
            }
            // The list may have lost a register of the chunk meanwhile: it
            // is marked below only through the list.
            for (size_t i = 0; i < count && code != 0; ++i) {
                chunk[i]->IOFailed();
            }
        }
        if (code != 0) {
            UpdateRegisterObjectsAsFailed(*list);
        }
    }
    HW_LogReg(m_device, "%s", ControlListClosingLine);
    return code;
}

int32_t HW_Control::Read(const char* name)
{
    HW_LogReg(m_device, "--- HW_Control List: '%s' ---\n", name != nullptr ? name : "");
    const std::vector<HW_RegisterA*>* list = GetList(name);
    if (list == nullptr || list->empty()) {
        return 0;
    }
    int32_t code = 0;
    // Each chunk goes on with the registers it began with (see Load).
    std::array<HW_RegisterA*, MaxChunk> chunk{};
    for (size_t first = 0; first < list->size(); first += MaxChunk) {
        const size_t count = std::min(MaxChunk, list->size() - first);
        std::copy_n(list->begin() + static_cast<std::ptrdiff_t>(first), count, chunk.begin());
        m_chunkInput[1] = static_cast<uint32_t>(count);
        for (size_t i = 0; i < count; ++i) {
            m_chunkInput[2 + 2 * i] =
                DDR_READ_DEV_FIXED | (static_cast<uint32_t>(chunk[i]->GetAddress()) & DDrIOCtl::AddressMask);
            m_chunkInput[3 + 2 * i] = 1;
        }
        uint32_t returnedBytes = 0;
        int32_t chunkCode = 0;
        try {
            SendChunk(count, true, &returnedBytes, chunkCode);
        } catch (...) {
            // The chunk, and those it keeps from going out, got no word: none
            // of their registers may answer an earlier read's word.
            for (size_t i = 0; i < count; ++i) {
                chunk[i]->ReadFailed();
            }
            for (size_t i = first + count; i < list->size(); ++i) {
                (*list)[i]->ReadFailed();
            }
            throw;
        }
        const size_t returned = std::min<size_t>(returnedBytes / 4, count);
        const bool answered = DDrStatus(chunkCode).GetSeverity() <= 1;
        for (size_t i = 0; i < count; ++i) {
            HW_RegisterA* reg = chunk[i];
            if (i < returned && answered) {
                reg->Read(m_chunkResult[i]);
            } else {
                reg->ReadFailed();
            }
        }
        // Told once the chunk's words are taken (see Load).
        for (size_t i = 0; i < count && answered; ++i) {
            const HW_RegisterA* reg = chunk[i];
            if (i < returned) {
                HW_LogReg(m_device, "0x%04X: %s: 0x%08X -> Read\n", static_cast<uint32_t>(reg->GetAddress()),
                          reg->GetName().c_str(), reg->GetReadVal());
            }
        }
        DDrStatus merged(code);
        HW_KeepLargerCode(merged, DDrStatus(chunkCode));
        code = merged.GetCode();
    }
    HW_LogReg(m_device, "%s", ControlListClosingLine);
    return code;
}

void HW_Control::UpdateRegisterObjectsAsFailed(const std::vector<HW_RegisterA*>& list)
{
    for (HW_RegisterA* reg : list) {
        reg->IOFailed();
    }
}

// A register log line reaches the client's callbacks, which may call the
// library on this board again: their accesses queue and send direct lists of
// their own, which would take along the commands queued here and hand their
// read words to the other caller, or leave this caller's list emptied or
// sent twice. The list, and the answer to the one just sent, stay aside while
// the line is told, and while the device serves the list.
class HW_Control::DirectAside
{
public:
    // The list the callbacks get is the spare one, made once: every send
    // puts its list aside.
    explicit DirectAside(HW_Control& control)
        : m_control(control), m_direct(std::move(control.m_spareDirect)), m_reads(control.m_directReads),
          m_commands(control.m_directCommands), m_status(control.m_directStatus)
    {
        m_direct.assign(2, 0);
        m_direct.swap(control.m_direct);
        control.m_directReads = 0;
        control.m_directCommands = 0;
    }
    ~DirectAside()
    {
        m_control.m_direct.swap(m_direct);
        m_control.m_spareDirect = std::move(m_direct);
        m_control.m_directReads = m_reads;
        m_control.m_directCommands = m_commands;
        m_control.m_directStatus = m_status;
    }
    DirectAside(const DirectAside&) = delete;
    DirectAside& operator=(const DirectAside&) = delete;

    const uint32_t* List() const { return m_direct.data(); }

private:
    HW_Control& m_control;
    std::vector<uint32_t> m_direct;
    uint32_t m_reads;
    uint32_t m_commands;
    DDrStatus m_status;
};

void HW_Control::XListAppend(uint32_t operation, uint32_t value)
{
    m_direct.push_back(operation);
    m_direct.push_back(value);
    ++m_directCommands;
    m_directReads += DDrIOCtl::ResultWords(operation, value);
}

void HW_Control::XListAdd(HW_RegisterA& reg, HWDirectIO selector, uint32_t value)
{
    try {
        if (selector != WriteDev && selector != ReadDevInc && selector != ReadDev) {
            XListAdd(static_cast<uint32_t>(reg.GetAddress()), selector, value);
            return;
        }
        const DirectIOEntry& entry = DirectIOTable[selector];
        const uint32_t address = static_cast<uint32_t>(reg.GetAddress()) & DDrIOCtl::AddressMask;
        if (selector == WriteDev) {
            reg.SetVal(value);
        }
        XListAppend(entry.operation | address, value);
        // Asked first: the direct list is built before every readout, mostly
        // with the log off.
        if (m_device.IsRegLogEnabled()) {
            const DirectAside aside(*this);
            HW_LogReg(m_device, entry.format, address, reg.GetName().c_str(), value);
        }
    } catch (...) {
        DropOnFailure();
        throw;
    }
}

void HW_Control::XListAddWrites(std::span<const DirectWrite> writes)
{
    const DirectIOEntry& entry = DirectIOTable[WriteDev];
    const size_t first = m_direct.size();
    try {
        m_direct.resize(first + 2 * writes.size());
        uint32_t* word = m_direct.data() + first;
        for (const DirectWrite& write : writes) {
            const uint32_t address = static_cast<uint32_t>(write.reg->GetAddress()) & DDrIOCtl::AddressMask;
            write.reg->SetVal(write.value);
            *word++ = entry.operation | address;
            *word++ = write.value;
            ++m_directCommands;
        }
        if (m_device.IsRegLogEnabled()) {
            for (const DirectWrite& write : writes) {
                const DirectAside aside(*this);
                HW_LogReg(m_device, entry.format,
                          static_cast<uint32_t>(write.reg->GetAddress()) & DDrIOCtl::AddressMask,
                          write.reg->GetName().c_str(), write.value);
            }
        }
    } catch (...) {
        DropOnFailure();
        throw;
    }
}

void HW_Control::XListAdd(uint32_t address, HWDirectIO selector, uint32_t value)
{
    // A register selector given an address means the same access by address.
    if (selector == WriteDev || selector == ReadDevInc || selector == ReadDev) {
        selector = static_cast<HWDirectIO>(selector + WriteDevAddr);
    }
    if (selector < 0 || selector >= DirectIOCount) {
        return;
    }
    const DirectIOEntry& entry = DirectIOTable[selector];
    try {
        if (selector == Wait1us) {
            XListAppend(entry.operation, value);
            if (m_device.IsRegLogEnabled()) {
                const DirectAside aside(*this);
                HW_LogReg(m_device, entry.format, static_cast<int32_t>(value));
            }
            return;
        }
        address &= DDrIOCtl::AddressMask;
        XListAppend(entry.operation | address, value);
        if (m_device.IsRegLogEnabled()) {
            const DirectAside aside(*this);
            HW_LogReg(m_device, entry.format, address, value);
        }
    } catch (...) {
        DropOnFailure();
        throw;
    }
}

int32_t HW_Control::XListExe(uint32_t* result, bool clear)
{
    m_directStatus = DDrStatus();
    if (m_directCommands == 0) {
        XListClr();
        return 0;
    }
    try {
        m_direct[0] = m_directCommands;
        m_direct[1] = m_directReads;
        // A caller that expects no words still gets room for any the list reads.
        std::vector<uint32_t> scratch;
        if (result == nullptr && m_directReads > 0) {
            scratch.resize(m_directReads);
            result = scratch.data();
        }
        uint32_t returnedBytes = 0;
        DDrStatus status;
        {
            // The device may tell of the request on the driver log while it
            // serves it, the list still in its hands.
            const uint32_t reads = m_directReads;
            const DirectAside aside(*this);
            status = m_device.ReadWrite(aside.List(), reads > 0 ? result : nullptr, &returnedBytes);
        }
        m_directStatus = status;
        const uint32_t returned = std::min(returnedBytes / 4, m_directReads);
        if (m_device.IsRegLogEnabled()) {
            std::string line = "XListExe, Nbr read registers:" + std::to_string(returned) + " ";
            for (uint32_t i = 0; i < returned; ++i) {
                char word[16];
                std::snprintf(word, sizeof word, "0x%08X ", result[i]);
                line += word;
            }
            const DirectAside aside(*this);
            m_device.LogReg(line + "\n");
        }
        if (clear) {
            XListClr();
        }
        return static_cast<int32_t>(returned);
    } catch (...) {
        DropOnFailure();
        throw;
    }
}

// An exception (out of memory) ends the operation that was filling or
// sending the direct list: the list is shared by every part of the board,
// and commands left in it would go out first with the next, unrelated list,
// their read words landing before that caller's own.
void HW_Control::DropOnFailure() noexcept
{
    XListClr();
}

void HW_Control::XListClr()
{
    m_directCommands = 0;
    m_directReads = 0;
    m_direct.erase(m_direct.begin() + 2, m_direct.end());
}

DDrStatus HW_Control::XListWriteFixedAddress()
{
    if (m_directCommands == 0) {
        return DDrStatus();
    }
    try {
        const uint32_t first = m_direct[2];
        std::vector<uint32_t> block(m_directCommands);
        for (uint32_t k = 0; k < m_directCommands; ++k) {
            block[k] = m_direct[2 + 2 * k] == first || k == 0 ? m_direct[3 + 2 * k] : block[k - 1];
        }
        // The list is emptied before the block goes: a client's callback on
        // the device's lines while it sends may read a register of this board
        // through the direct list, which would send the block's writes again
        // with that read, and a port takes every word.
        XListClr();
        // The device's result is handed on: a lost block write must not read
        // as a success to a caller that programs a memory through it.
        const DDrStatus status = WriteFixedAddress(first & DDrIOCtl::AddressMask, block.data(), block.size());
        HW_LogReg(m_device, "XListWriteFixedAddress executed\n");
        return status;
    } catch (...) {
        DropOnFailure();
        throw;
    }
}

DDrStatus HW_Control::WriteFixedAddress(uint32_t address, const uint32_t* words, size_t count)
{
    if (count == 0) {
        return DDrStatus();
    }
    if (m_device.ServesBlockWrites()) {
        if (count > static_cast<size_t>(INT32_MAX)) {
            return MORVANE_ERROR_BUFFER_OVERFLOW;
        }
        return DDrStatus(m_device.Write(words, address, static_cast<int32_t>(count), 0));
    }
    return WriteBlockAsList(address, words, count);
}

DDrStatus HW_Control::WriteBlockAsList(uint32_t address, const uint32_t* words, size_t count)
{
    int32_t code = 0;
    for (size_t first = 0; first < count && DDrStatus(code).GetSeverity() <= 1; first += MaxChunk) {
        const size_t chunk = std::min(MaxChunk, count - first);
        m_chunkInput[1] = 0;
        for (size_t i = 0; i < chunk; ++i) {
            m_chunkInput[2 + 2 * i] = DDR_WRITE_DEV | address;
            m_chunkInput[3 + 2 * i] = words[first + i];
        }
        uint32_t returnedBytes = 0;
        SendChunk(chunk, false, &returnedBytes, code);
    }
    return DDrStatus(code);
}

void HW_Control::SleepAWhile(int32_t microseconds)
{
    m_device.SleepAWhile(microseconds);
}
