#include "HW_ListExec.h"

#include "UTlTimer.h"

#include "DDrIOCtl.h"
#include "HW_DeviceA.h"
#include "HW_RegisterA.h"
#include "MvStatusCodes.h"

#include <algorithm>

namespace {

constexpr uint32_t FrontEndReadWait = 30;
constexpr uint32_t SettlingWrappedBit = 0x80000000;
// The output block's length in bytes is a 32-bit number.
constexpr uint64_t MaxResultWords = UINT32_MAX / 4;

void AddPageSelectOf(HW_ListExec& list, HW_RegisterA& reg)
{
    uint32_t page = 0;
    if (HW_RegisterA* const pageRegister = reg.GetPageRegister(&page); pageRegister != nullptr) {
        list.AddPageSel(*pageRegister, page);
    }
}

} // namespace

void HW_KeepLargerCode(DDrStatus& status, const DDrStatus& other)
{
    if (static_cast<uint32_t>(other.GetCode()) > static_cast<uint32_t>(status.GetCode())) {
        status = other;
    }
}

HW_ListExec::HW_ListExec(const char* name) : m_name(name != nullptr ? name : "") {}

void HW_ListExec::AddCmd(HW_RegisterA& reg, uint32_t operation, uint32_t value, uint32_t* result,
                         const char* comment)
{
    reg.SetVal(value);
    m_commands.push_back(Command{operation, static_cast<uint32_t>(reg.GetAddress()), value, &reg, result,
                                 comment != nullptr ? comment : ""});
}

void HW_ListExec::AddCmd(uint32_t address, uint32_t operation, uint32_t value, uint32_t* result,
                         const char* comment)
{
    m_commands.push_back(
        Command{operation, address, value, nullptr, result, comment != nullptr ? comment : ""});
}

void HW_ListExec::AddPageSel(HW_RegisterA& addressRegister, uint32_t value)
{
    const auto cached = m_pageSelect.find(addressRegister.GetAddress());
    if (cached != m_pageSelect.end() && cached->second == value) {
        return;
    }
    AddCmd(addressRegister, DDR_WRITE_DEV, value, nullptr, nullptr);
    m_pageSelect[addressRegister.GetAddress()] = value;
}

void HW_ListExec::AddSettling(const DDrSettlingTime& time)
{
    m_settling |= time;
}

void HW_ListExec::RemoveDelayFromSettling(int32_t delay)
{
    const uint32_t settling = m_settling.Get();
    if ((settling & SettlingWrappedBit) != 0) {
        m_settling.Set(0);
    } else if (delay >= 0) {
        m_settling.Set(settling - static_cast<uint32_t>(delay) - 1);
    }
}

void HW_ListExec::Clear()
{
    m_commands.clear();
    m_pageSelect.clear();
    m_settling.Set(0);
}

bool HW_ListExec::RenewLastValue(uint32_t value)
{
    if (m_commands.empty()) {
        return false;
    }
    m_commands.back().value = value;
    for (const Command& command : m_commands) {
        if (command.reg != nullptr) {
            command.reg->SetVal(command.value);
        }
    }
    m_settling.Set(0);
    return true;
}

bool HW_ListExec::IsSkipped(const Command& command) const
{
    return command.reg != nullptr && DDrIOCtl::IsWriteOperation(command.operation) && command.reg->IsLocked();
}

bool HW_ListExec::BuildRequest(size_t first, size_t end)
{
    // Room for every operation of the chunk, kept from list to list; the
    // count word tells the device how many pairs follow, so the words beyond
    // them are unread.
    if (const size_t words = 2 + 2 * (end - first); m_request.size() < words) {
        m_request.resize(words);
    }
    uint32_t* word = m_request.data() + 2;
    uint32_t kept = 0;
    uint64_t reads = 0;
    for (size_t i = first; i < end; ++i) {
        const Command& command = m_commands[i];
        if (IsSkipped(command)) {
            continue;
        }
        *word++ = command.operation | (command.address & DDrIOCtl::AddressMask);
        *word++ = command.value;
        reads += DDrIOCtl::ResultWords(command.operation, command.value);
        ++kept;
    }
    if (reads > MaxResultWords) {
        m_results.clear();
        return false;
    }
    m_request[0] = kept;
    m_request[1] = static_cast<uint32_t>(reads);
    if (reads == 0) {
        m_results.clear();
    } else {
        m_results.assign(reads, 0);
    }
    return true;
}

DDrStatus HW_ListExec::Execute(HW_DeviceA& device)
{
    return Execute(device, nullptr, nullptr);
}

DDrStatus HW_ListExec::Execute(HW_DeviceA& device, UTlTimer* ioTimer, UTlTimer* settlingTimer)
{
    // The per-command lines are formatted only while the log is on; a list
    // sent with the log off costs no formatting calls.
    m_logging = device.IsRegLogEnabled();
    if (m_logging) {
        HW_LogReg(device, "--- HW_ListExec List: '%s' ---\n", m_name.c_str());
    }
    if (m_commands.empty()) {
        if (m_logging) {
            HW_LogReg(device, "List is empty\n");
        }
        return DDrStatus();
    }
    DDrStatus status;
    size_t first = 0;
    // A chunk that runs out of memory (its request made or sent) ends the
    // list as a failed one does: its reads and those after it got no word.
    try {
        for (; first < m_commands.size() && status.GetSeverity() <= 1; first += MaxChunk) {
            const size_t end = std::min(first + MaxChunk, m_commands.size());
            HW_KeepLargerCode(status, ExecuteChunk(device, first, end));
        }
    } catch (...) {
        ReadsFailedFrom(first);
        throw;
    }
    // The reads of the chunks a failure kept from going out got no word
    // either.
    ReadsFailedFrom(first);
    if (ioTimer != nullptr) {
        ioTimer->Stop();
    }
    const auto settling = static_cast<int32_t>(m_settling.Get());
    if (settling > 0) {
        if (settlingTimer != nullptr) {
            settlingTimer->Start();
        }
        device.SleepAWhile(settling);
        if (settlingTimer != nullptr) {
            settlingTimer->Stop();
        }
    }
    if (m_logging) {
        HW_LogReg(device, "-------------------------------------------------\n");
    }
    return status;
}

DDrStatus HW_ListExec::ExecuteChunk(HW_DeviceA& device, size_t first, size_t end)
{
    DDrStatus chunk;
    uint32_t returnedBytes = 0;
    if (!BuildRequest(first, end)) {
        chunk = DDrStatus(MORVANE_ERROR_BUFFER_OVERFLOW);
    } else if (m_request[0] > 0) {
        try {
            chunk = device.ReadWrite(m_request.data(), m_request[1] > 0 ? m_results.data() : nullptr,
                                     &returnedBytes);
        } catch (...) {
            // A send that ran out of memory (a line told once the module
            // served it) has not told which operations reached the module:
            // none of the chunk's registers may read as loaded with a value
            // the module may lack, or a part that skips writing a value
            // already loaded would leave it without.
            for (size_t i = first; i < end; ++i) {
                if (m_commands[i].reg != nullptr && !IsSkipped(m_commands[i])) {
                    m_commands[i].reg->IOFailed();
                }
            }
            throw;
        }
    }
    const uint32_t returnedWords =
        std::min<uint32_t>(returnedBytes / 4, static_cast<uint32_t>(m_results.size()));
    Distribute(device, first, end, returnedWords, chunk.GetSeverity() > 1);
    return chunk;
}

void HW_ListExec::ReadsFailedFrom(size_t first)
{
    for (size_t i = first; i < m_commands.size(); ++i) {
        const Command& command = m_commands[i];
        if (command.reg != nullptr && DDrIOCtl::IsReadOperation(command.operation) &&
            DDrIOCtl::ResultWords(command.operation, command.value) > 0) {
            command.reg->ReadFailed();
        }
    }
}

void HW_ListExec::Distribute(HW_DeviceA& device, size_t first, size_t end, uint32_t returnedWords,
                             bool failed)
{
    uint32_t cursor = 0;
    for (size_t i = first; i < end; ++i) {
        const Command& command = m_commands[i];
        if (DDrIOCtl::IsReadOperation(command.operation)) {
            DistributeRead(device, command, cursor, returnedWords);
        } else if ((command.operation & DDrIOCtl::OperationMask) == DDR_WAIT_1USEC) {
            if (m_logging) {
                HW_LogReg(device, "Wait %d usec%s\n", static_cast<int32_t>(command.value),
                          command.comment.c_str());
            }
        } else {
            DistributeWrite(device, command, failed);
        }
    }
    if (!failed) {
        return;
    }
    // Which operations of a failed request reached the module is unknown.
    for (size_t i = first; i < end; ++i) {
        if (m_commands[i].reg != nullptr && !IsSkipped(m_commands[i])) {
            m_commands[i].reg->IOFailed();
        }
    }
}

void HW_ListExec::DistributeRead(HW_DeviceA& device, const Command& command, uint32_t& cursor,
                                 uint32_t returnedWords)
{
    const uint32_t words = DDrIOCtl::ResultWords(command.operation, command.value);
    const uint32_t available = cursor < returnedWords ? std::min(words, returnedWords - cursor) : 0;
    if (command.reg != nullptr) {
        if (available > 0) {
            command.reg->Read(m_results[cursor]);
            if (command.result != nullptr) {
                *command.result = m_results[cursor];
            }
            if (m_logging) {
                HW_LogReg(device, "0x%04X: %s: 0x%08X -> Read%s\n", command.address,
                          command.reg->GetName().c_str(), command.reg->GetReadVal(), command.comment.c_str());
            }
        } else if (words > 0) {
            command.reg->ReadFailed();
        }
    } else if (command.result != nullptr) {
        std::copy_n(m_results.begin() + cursor, available, command.result);
        // An interface or configuration read returns one word whatever its
        // count; the words asked for beyond it are none of the module's. A
        // read that brought no word leaves them all as the caller had them.
        if (available == words && command.value > words) {
            std::fill_n(command.result + words, command.value - words, 0u);
        }
        if (available > 0 && m_logging) {
            HW_LogReg(device, "0x%04X: <Undefined Register> 0x%08X -> Read%s\n", command.address,
                      m_results[cursor], command.comment.c_str());
        }
    }
    cursor += words;
}

void HW_ListExec::DistributeWrite(HW_DeviceA& device, const Command& command, bool failed)
{
    const bool skipped = IsSkipped(command);
    if (command.reg != nullptr && !skipped && !failed) {
        command.reg->Loaded();
    }
    if (!m_logging) {
        return;
    }
    if (command.reg == nullptr) {
        HW_LogReg(device, "0x%04X: <Undefined Register>: Write -> 0x%08X%s\n", command.address, command.value,
                  command.comment.c_str());
    } else if (skipped) {
        HW_LogReg(device, "0x%04X: %s: Write -> 0x%08X%s SKIPPED (Locked at 0x%08X)\n", command.address,
                  command.reg->GetName().c_str(), command.value, command.comment.c_str(),
                  command.reg->GetLoadedVal());
    } else {
        HW_LogReg(device, "0x%04X: %s: Write -> 0x%08X%s\n", command.address, command.reg->GetName().c_str(),
                  command.value, command.comment.c_str());
    }
}

void Read(HW_ListExec& list, HW_RegisterA& reg, uint32_t* result, const char* comment)
{
    AddPageSelectOf(list, reg);
    list.AddCmd(reg, DDR_READ_DEV_FIXED, 1, result, comment);
}

void Read(HW_ListExec& list, uint32_t address, uint32_t* result, const char* comment)
{
    list.AddCmd(address, DDR_READ_DEV_FIXED, 1, result, comment);
}

void Write(HW_ListExec& list, HW_RegisterA& reg, uint32_t value, const char* comment)
{
    AddPageSelectOf(list, reg);
    list.AddCmd(reg, DDR_WRITE_DEV, value, nullptr, comment);
}

void Write(HW_ListExec& list, uint32_t address, uint32_t value, const char* comment)
{
    list.AddCmd(address, DDR_WRITE_DEV, value, nullptr, comment);
}

void Wait1us(HW_ListExec& list, uint32_t microseconds, const char* comment)
{
    if (microseconds != 0) {
        list.AddCmd(0u, DDR_WAIT_1USEC, microseconds, nullptr, comment);
    }
}

void ReadConfig(HW_ListExec& list, uint32_t offset, uint32_t* result)
{
    list.AddCmd(offset, DDR_READ_CONFIG, 1, result, nullptr);
}

void WriteConfig(HW_ListExec& list, uint32_t offset, uint32_t value)
{
    list.AddCmd(offset, DDR_WRITE_CONFIG, value, nullptr, nullptr);
}

void ReadIfc(HW_ListExec& list, uint32_t address, uint32_t count, uint32_t* result)
{
    list.AddCmd(address, DDR_READ_IFACE, count, result, nullptr);
}

void WriteIfc(HW_ListExec& list, uint32_t address, uint32_t value)
{
    list.AddCmd(address, DDR_WRITE_IFACE, value, nullptr, nullptr);
}

void ReadFixed(HW_ListExec& list, uint32_t address, uint32_t count, uint32_t* result)
{
    list.AddCmd(address, DDR_READ_DEV_FIXED, count, result, nullptr);
}

void ReadInc(HW_ListExec& list, uint32_t address, uint32_t count, uint32_t* result)
{
    list.AddCmd(address, DDR_READ_DEV_INC, count, result, nullptr);
}

void ReadFE(HW_ListExec& list, HW_RegisterA& reg, uint32_t* result, const char* comment)
{
    list.AddCmd(reg, DDR_READ_DEV_FIXED, 1, result, comment);
    Wait1us(list, FrontEndReadWait);
    list.AddCmd(reg, DDR_READ_DEV_FIXED, 1, result, comment);
    Wait1us(list, FrontEndReadWait);
}

void ReadFE(HW_ListExec& list, uint32_t address, uint32_t* result)
{
    list.AddCmd(address, DDR_READ_DEV_FIXED, 1, result, nullptr);
    Wait1us(list, FrontEndReadWait);
    list.AddCmd(address, DDR_READ_DEV_FIXED, 1, result, nullptr);
    Wait1us(list, FrontEndReadWait);
}

void WriteFE(HW_ListExec& list, HW_RegisterA& reg, uint32_t value, const char* comment)
{
    list.AddCmd(reg, DDR_WRITE_DEV, value, nullptr, comment);
    Wait1us(list, FrontEndReadWait);
}
