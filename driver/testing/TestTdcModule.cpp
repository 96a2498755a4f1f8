#include "TestTdcModule.h"

#include "DDrIOCtl.h"
#include "DTmFamily.h"

#include <cstdio>
#include <utility>

namespace {

TestTdcModule* s_last = nullptr;

} // namespace

TestTdcModule::TestTdcModule(DDrLogFile& logFile, const DDrModel& model, const DDrSimOptions& options,
                             const UTlIniFile& iniFile)
    : DDrDeviceSim(logFile, model, options, iniFile)
{}

std::unique_ptr<DDrDeviceSim> TestTdcModule::Make(DDrLogFile& logFile, const DDrModel& model,
                                                  const DDrSimOptions& options, const UTlIniFile& iniFile)
{
    auto module = std::make_unique<TestTdcModule>(logFile, model, options, iniFile);
    s_last = module.get();
    return module;
}

TestTdcModule* TestTdcModule::Last()
{
    return s_last;
}

DDrStatus TestTdcModule::DeviceIOControl(uint32_t code, const void* in, uint32_t inLength, void* out,
                                         uint32_t outLength, uint32_t* returned)
{
    if (waitFailure != 0 && DDrIOCtl::RequestOf(code) == IOCTL_ACQEND_WAITFOR) {
        return std::exchange(waitFailure, 0);
    }
    if (registerFailure != 0 && DDrIOCtl::RequestOf(code) == IOCTL_READ_WRITE) {
        if (registerRequestsBeforeFailure == 0) {
            return std::exchange(registerFailure, 0);
        }
        --registerRequestsBeforeFailure;
    }
    if (interruptFailure != 0 && DDrIOCtl::RequestOf(code) == IOCTL_INTRPT_STATUS) {
        return std::exchange(interruptFailure, 0);
    }
    if (initialisationFailure != 0 && DDrIOCtl::RequestOf(code) == IOCTL_INIT) {
        return std::exchange(initialisationFailure, 0);
    }
    return DDrDeviceSim::DeviceIOControl(code, in, inLength, out, outLength, returned);
}

void TestTdcModule::Line(const char* format, uint32_t address, uint32_t value)
{
    if (record) {
        char line[40];
        std::snprintf(line, sizeof line, format, address, value);
        trace.emplace_back(line);
    }
}

uint32_t TestTdcModule::ReadData(const uint32_t* input, uint32_t inLength, uint32_t* output,
                                 uint32_t outLength, uint32_t* returned)
{
    if (inLength < 8) {
        return WinInvalidParameter;
    }
    const uint32_t count = input[1];
    if (outLength / 4 < count) {
        return WinBufferTooSmall;
    }
    Line("read %04X %u", input[0], count);
    for (uint32_t word = 0; word < count; ++word) {
        output[word] = word < data.size() ? data[word] : 0;
    }
    *returned = 4 * count;
    return WinSuccess;
}

uint32_t TestTdcModule::ReadRegister(uint32_t address)
{
    const auto script = m_script.find(address);
    if (script == m_script.end() || script->second.empty()) {
        return m_registers[address];
    }
    size_t& served = m_served[address];
    const uint32_t value = script->second[std::min(served, script->second.size() - 1)];
    ++served;
    return value;
}

uint32_t TestTdcModule::ReadWriteRegs(const uint32_t* input, uint32_t inLength, uint32_t* output,
                                      uint32_t outLength, uint32_t* returned)
{
    const uint32_t commands = input[0];
    if (inLength / 8 < 1 + static_cast<uint64_t>(commands)) {
        return WinInvalidParameter;
    }
    uint32_t answered = 0;
    for (uint32_t k = 0; k < commands; ++k) {
        const uint32_t operation = input[2 + 2 * k] & DDrIOCtl::OperationMask;
        const uint32_t address = input[2 + 2 * k] & DDrIOCtl::AddressMask;
        const uint32_t value = input[3 + 2 * k];
        if (DDrIOCtl::IsWriteOperation(operation)) {
            Line("W %04X %08X", address, value);
            m_registers[address] = value;
        } else if (DDrIOCtl::IsReadOperation(operation)) {
            for (uint32_t n = 0; n < value && 4 * (answered + 1) <= outLength; ++n) {
                Line("R %04X", address, 0);
                output[answered++] = ReadRegister(address);
            }
        }
    }
    *returned = 4 * answered;
    return WinSuccess;
}

uint32_t TestTdcModule::WaitForAcqEnd(uint32_t timeoutMs)
{
    lastTimeout = timeoutMs;
    if (duringWait) {
        duringWait();
    }
    return waitWord;
}

uint32_t TestTdcModule::WaitForProcEnd(uint32_t timeoutMs)
{
    lastTimeout = timeoutMs;
    return waitWord;
}

void TestTdcModule::Script(uint32_t address, const std::vector<uint32_t>& values)
{
    m_script[address] = values;
    m_served[address] = 0;
}

std::vector<std::string> TestTdcModule::Take()
{
    std::vector<std::string> taken;
    taken.swap(trace);
    return taken;
}

uint32_t TestTdcModule::Written(uint32_t address) const
{
    const auto found = m_registers.find(address);
    return found != m_registers.end() ? found->second : 0;
}

TestTdcModuleEntry::TestTdcModuleEntry()
{
    DTmFamily::Register();
    m_previous = DDrDeviceSim::RegisterSimBoard(DTmFamily::DescKindTDC, &TestTdcModule::Make);
}

TestTdcModuleEntry::~TestTdcModuleEntry()
{
    DDrDeviceSim::RegisterSimBoard(DTmFamily::DescKindTDC, m_previous);
}
