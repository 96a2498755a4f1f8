#include "TestGlt9066Module.h"

#include "DDrIOCtl.h"
#include "DDrModel.h"
#include "MvStatusCodes.h"

#include <algorithm>
#include <memory>
#include <optional>

TestGlt9066Module::TestGlt9066Module(DDrLogFile& logFile, const DDrModel& model, const DDrSimOptions& options,
                                     const UTlIniFile& iniFile)
    : TRcSimBoardKXxxx(logFile, model, options, iniFile)
{}

DDrStatus TestGlt9066Module::DeviceIOControl(uint32_t code, const void* in, uint32_t inLength, void* out,
                                             uint32_t outLength, uint32_t* returned)
{
    if (DDrIOCtl::RequestOf(code) == IOCTL_READ_WRITE) {
        const std::lock_guard lock(m_mutex);
        if (m_failingList == m_lists++) {
            return MORVANE_ERROR_IO_WRITE;
        }
    }
    if (const std::optional<int32_t> failure = FailureOf(DDrIOCtl::RequestOf(code))) {
        return *failure;
    }
    return TRcSimBoardKXxxx::DeviceIOControl(code, in, inLength, out, outLength, returned);
}

void TestGlt9066Module::ScriptWaits(uint32_t waitsBeforeEnd)
{
    const std::lock_guard lock(m_mutex);
    m_waitsBeforeEnd = waitsBeforeEnd;
    m_waitsSeen = 0;
    m_ended = false;
}

uint32_t TestGlt9066Module::ListsSeen() const
{
    const std::lock_guard lock(m_mutex);
    return m_lists;
}

uint32_t TestGlt9066Module::ListsBeforeFirstRead() const
{
    const std::lock_guard lock(m_mutex);
    return m_listsBeforeRead;
}

void TestGlt9066Module::FailList(std::optional<uint32_t> number)
{
    const std::lock_guard lock(m_mutex);
    m_failingList = number;
}

void TestGlt9066Module::End()
{
    const std::lock_guard lock(m_mutex);
    m_ended = true;
}

void TestGlt9066Module::RewindPorts()
{
    const std::lock_guard lock(m_mutex);
    m_portIndex.clear();
}

std::vector<TestGlt9066Module::Read> TestGlt9066Module::Reads() const
{
    const std::lock_guard lock(m_mutex);
    return m_reads;
}

uint32_t TestGlt9066Module::WaitsSeen() const
{
    const std::lock_guard lock(m_mutex);
    return m_waitsSeen;
}

void TestGlt9066Module::ClearRecords()
{
    ClearWrites();
    const std::lock_guard lock(m_mutex);
    m_reads.clear();
}

uint32_t TestGlt9066Module::ReadData(const uint32_t* input, uint32_t inLength, uint32_t* output,
                                     uint32_t outLength, uint32_t* returned)
{
    if (input == nullptr || inLength < 8) {
        return WinInvalidParameter;
    }
    const uint32_t port = input[0];
    const uint32_t count = input[1];
    const std::lock_guard lock(m_mutex);
    if (m_reads.empty()) {
        m_listsBeforeRead = m_lists;
    }
    m_reads.push_back({port, count});
    uint32_t& index = m_portIndex[port];
    const uint32_t fit = std::min(count, outLength / 4);
    for (uint32_t k = 0; k < fit; ++k) {
        output[k] = MemoryWord(port, index++);
    }
    *returned = 4 * fit;
    return fit < count ? WinBufferTooSmall : WinSuccess;
}

uint32_t TestGlt9066Module::WaitForAcqEnd(uint32_t /*timeoutMs*/)
{
    const std::lock_guard lock(m_mutex);
    ++m_waitsSeen;
    return m_ended || m_waitsSeen > m_waitsBeforeEnd ? m_endWord : 0;
}

void TestGlt9066Module::ScriptEndWord(uint32_t word)
{
    const std::lock_guard lock(m_mutex);
    m_endWord = word;
}

void TestGlt9066Module::ReadFromControlRegister(uint32_t* out, uint32_t address, uint32_t count,
                                                bool advancing)
{
    if (!ReadScripted(out, address, count)) {
        TRcSimBoardKXxxx::ReadFromControlRegister(out, address, count, advancing);
    }
}

void TestGlt9066Module::WriteToControlRegister(uint32_t address, uint32_t value)
{
    Record(address, value);
    TRcSimBoardKXxxx::WriteToControlRegister(address, value);
}

TestGlt9066Module::Registration::Registration()
    : TestSimBoardRegistration(DDrDeviceSim::OtherFamilies,
                               [](DDrLogFile& logFile, const DDrModel& model, const DDrSimOptions& options,
                                  const UTlIniFile& iniFile) -> std::unique_ptr<DDrDeviceSim> {
                                   auto module =
                                       std::make_unique<TestGlt9066Module>(logFile, model, options, iniFile);
                                   if (module->GetTRcDesc() == nullptr) {
                                       return nullptr;
                                   }
                                   Made(module.get());
                                   return module;
                               })
{}
