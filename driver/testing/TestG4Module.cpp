#include "TestG4Module.h"

#include "DDrIOCtl.h"
#include "GEnDesc.h"
#include "GEnFamily.h"

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

std::atomic<TestG4Module*> s_lastG4{nullptr};

} // namespace

TestG4Module::TestG4Module(DDrLogFile& logFile, const DDrModel& model, const DDrSimOptions& options,
                           const UTlIniFile& iniFile)
    : GEnSimBoard(logFile, model, options, iniFile)
{}

void TestG4Module::ScriptStatus(uint32_t address, std::vector<uint32_t> words)
{
    const std::lock_guard lock(m_mutex);
    m_status[address] = std::deque<uint32_t>(words.begin(), words.end());
}

void TestG4Module::FailRequests(uint32_t request, int32_t status)
{
    const std::lock_guard lock(m_mutex);
    if (status == 0) {
        m_failing.erase(request);
        return;
    }
    m_failing[request] = status;
}

void TestG4Module::FailRequestNumber(uint32_t request, uint32_t index, int32_t status)
{
    const std::lock_guard lock(m_mutex);
    m_numbered = NumberedFailure{request, index, status};
}

void TestG4Module::SetReadHook(ReadHook hook)
{
    const std::lock_guard lock(m_mutex);
    m_readHook = std::move(hook);
}

void TestG4Module::ScriptProcessingWord(uint32_t word)
{
    const std::lock_guard lock(m_mutex);
    m_processingWord = word;
}

std::vector<uint32_t> TestG4Module::ProcessingWaits() const
{
    const std::lock_guard lock(m_mutex);
    return m_processingWaits;
}

std::vector<TestG4Module::Write> TestG4Module::Writes() const
{
    const std::lock_guard lock(m_mutex);
    return m_writes;
}

std::vector<uint32_t> TestG4Module::WritesTo(uint32_t address) const
{
    const std::lock_guard lock(m_mutex);
    std::vector<uint32_t> values;
    for (const Write& write : m_writes) {
        if (write.address == address) {
            values.push_back(write.value);
        }
    }
    return values;
}

void TestG4Module::ClearRecords()
{
    const std::lock_guard lock(m_mutex);
    m_writes.clear();
    m_processingWaits.clear();
    m_requests.clear();
}

uint32_t TestG4Module::RequestsSeen(uint32_t request) const
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_requests.find(request);
    return found != m_requests.end() ? found->second : 0;
}

uint32_t TestG4Module::WaitForProcEnd(uint32_t timeoutMs)
{
    const std::lock_guard lock(m_mutex);
    m_processingWaits.push_back(timeoutMs);
    return m_processingWord;
}

DDrStatus TestG4Module::DeviceIOControl(uint32_t code, const void* in, uint32_t inLength, void* out,
                                        uint32_t outLength, uint32_t* returned)
{
    {
        const std::lock_guard lock(m_mutex);
        const uint32_t request = DDrIOCtl::RequestOf(code);
        ++m_requests[request];
        if (const auto failing = m_failing.find(request); failing != m_failing.end()) {
            return failing->second;
        }
        if (m_numbered && m_numbered->request == request) {
            if (m_numbered->remaining == 0) {
                const int32_t status = m_numbered->status;
                m_numbered.reset();
                return status;
            }
            --m_numbered->remaining;
        }
    }
    return GEnSimBoard::DeviceIOControl(code, in, inLength, out, outLength, returned);
}

void TestG4Module::ReadFromControlRegister(uint32_t* out, uint32_t address, uint32_t count, bool advancing)
{
    ReadHook hook;
    {
        const std::lock_guard lock(m_mutex);
        hook = m_readHook;
    }
    if (hook) {
        if (const std::optional<uint32_t> value = hook(address)) {
            std::fill(out, out + count, *value);
            return;
        }
    }
    {
        const std::lock_guard lock(m_mutex);
        if (const auto scripted = m_status.find(address);
            scripted != m_status.end() && !scripted->second.empty()) {
            std::deque<uint32_t>& words = scripted->second;
            for (uint32_t k = 0; k < count; ++k) {
                out[k] = words.front();
                if (words.size() > 1) {
                    words.pop_front();
                }
            }
            return;
        }
    }
    GEnSimBoard::ReadFromControlRegister(out, address, count, advancing);
}

void TestG4Module::WriteToControlRegister(uint32_t address, uint32_t value)
{
    {
        const std::lock_guard lock(m_mutex);
        m_writes.push_back({address, value});
    }
    GEnSimBoard::WriteToControlRegister(address, value);
}

TestG4Module::Registration::Registration()
    : m_previous(DDrDeviceSim::RegisterSimBoard(
          GEnFamily::DescKindGEn,
          [](DDrLogFile& logFile, const DDrModel& model, const DDrSimOptions& options,
             const UTlIniFile& iniFile) -> std::unique_ptr<DDrDeviceSim> {
              auto module = std::make_unique<TestG4Module>(logFile, model, options, iniFile);
              if (dynamic_cast<const GEnDesc*>(module->GetTRcDesc()) == nullptr) {
                  return nullptr;
              }
              s_lastG4 = module.get();
              return module;
          }))
{}

TestG4Module::Registration::~Registration()
{
    DDrDeviceSim::RegisterSimBoard(GEnFamily::DescKindGEn, m_previous);
    s_lastG4 = nullptr;
}

TestG4Module* TestG4Module::Registration::Last()
{
    return s_lastG4;
}
