#include "TestG4Module.h"

#include "DDrIOCtl.h"
#include "DDrIOWire.h"
#include "GEnDesc.h"
#include "GEnFamily.h"

#include <algorithm>
#include <memory>

TestG4Module::TestG4Module(DDrLogFile& logFile, const DDrModel& model, const DDrSimOptions& options,
                           const UTlIniFile& iniFile)
    : GEnSimBoard(logFile, model, options, iniFile)
{}

void TestG4Module::FailRequestNumber(uint32_t request, uint32_t index, int32_t status)
{
    const std::lock_guard lock(m_mutex);
    m_numbered = NumberedFailure{request, index, status};
}

void TestG4Module::TakeBlockWrites(bool take)
{
    m_takesBlockWrites = take;
}

bool TestG4Module::ServesBlockWrites() const
{
    return m_takesBlockWrites;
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

void TestG4Module::ClearRecords()
{
    ClearWrites();
    const std::lock_guard lock(m_mutex);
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
    const uint32_t request = DDrIOCtl::RequestOf(code);
    {
        const std::lock_guard lock(m_mutex);
        ++m_requests[request];
        if (const std::optional<int32_t> failure = FailureOf(request)) {
            return *failure;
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
    if (m_takesBlockWrites && in != nullptr && inLength >= 8 &&
        (request == IOCTL_WRITE_BLK_FIXED || request == IOCTL_WRITE_DMA)) {
        // Fixed-address writes carry address, count and words; DMA writes
        // the address and count, the words in the output block.
        const bool dma = request == IOCTL_WRITE_DMA;
        std::vector<uint32_t> block(static_cast<const uint32_t*>(in),
                                    static_cast<const uint32_t*>(in) + inLength / 4);
        DDrIOWire::FromWire(block.data(), block.size());
        if (dma && out != nullptr) {
            block.resize(2);
            block.insert(block.end(), static_cast<const uint32_t*>(out),
                         static_cast<const uint32_t*>(out) + outLength / 4);
            DDrIOWire::FromWire(block.data() + 2, block.size() - 2);
        }
        const size_t count = std::min<size_t>(block[1], block.size() - 2);
        RecordBlock(block[0], block.data() + 2, count);
        if (returned != nullptr) {
            *returned = 0;
        }
        return DDrStatus();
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
    if (!ReadScripted(out, address, count)) {
        GEnSimBoard::ReadFromControlRegister(out, address, count, advancing);
    }
}

void TestG4Module::WriteToControlRegister(uint32_t address, uint32_t value)
{
    Record(address, value);
    GEnSimBoard::WriteToControlRegister(address, value);
}

TestG4Module::Registration::Registration()
    : TestSimBoardRegistration(GEnFamily::DescKindGEn,
                               [](DDrLogFile& logFile, const DDrModel& model, const DDrSimOptions& options,
                                  const UTlIniFile& iniFile) -> std::unique_ptr<DDrDeviceSim> {
                                   auto module =
                                       std::make_unique<TestG4Module>(logFile, model, options, iniFile);
                                   if (dynamic_cast<const GEnDesc*>(module->GetTRcDesc()) == nullptr) {
                                       return nullptr;
                                   }
                                   Made(module.get());
                                   return module;
                               })
{}
