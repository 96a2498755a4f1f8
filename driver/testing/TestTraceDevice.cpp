#include "TestTraceDevice.h"

#include "DDrIOCtl.h"
#include "DDrIOInterface.h"
#include "DDrIOWire.h"
#include "DDrInstrId.h"
#include "MvStatusCodes.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

TestTraceDevice::TestTraceDevice(BusType bus) : DDrDevice(DDrIOInterface::Get()->GetLogFile(), bus) {}

DDrInstrId TestTraceDevice::GetFutureInstrID() const
{
    return DDrInstrId(GetDeviceNb(), 0);
}

void TestTraceDevice::Line(const char* format, ...)
{
    char text[128];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    trace.emplace_back(text);
}

void TestTraceDevice::SleepAWhile(int32_t microseconds)
{
    Line("sleep %d", microseconds);
}

void TestTraceDevice::Script(uint32_t address, const std::vector<uint32_t>& values)
{
    m_script[address] = values;
    m_readsServed[address] = 0;
}

void TestTraceDevice::FailRequest(uint32_t skip, int32_t code, uint32_t count)
{
    m_failAt = static_cast<int64_t>(requests) + skip;
    m_failEnd = m_failAt + count;
    m_failCode = code;
}

std::vector<std::string> TestTraceDevice::TakeTrace()
{
    std::vector<std::string> taken;
    taken.swap(trace);
    return taken;
}

std::string TestTraceDevice::WrittenTo(const std::vector<std::string>& trace, uint32_t address)
{
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "W %04X ", address);
    for (const std::string& line : trace) {
        if (line.rfind(prefix, 0) == 0) {
            return line.substr(std::strlen(prefix));
        }
    }
    return {};
}

uint32_t TestTraceDevice::LastWritten(uint32_t address) const
{
    const auto written = m_written.find(address);
    return written != m_written.end() ? written->second : 0;
}

uint32_t TestTraceDevice::NextRead(uint32_t address)
{
    if (answer) {
        if (const std::optional<uint32_t> value = answer(address)) {
            return *value;
        }
    }
    const auto script = m_script.find(address);
    if (script == m_script.end() || script->second.empty()) {
        return 0;
    }
    size_t& served = m_readsServed[address];
    const uint32_t value = script->second[std::min(served, script->second.size() - 1)];
    ++served;
    return value;
}

DDrStatus TestTraceDevice::ServeList(const std::vector<uint32_t>& in, uint32_t* out, uint32_t outWords,
                                     uint32_t* returned)
{
    if (in.size() < 2 || in.size() < 2 + 2 * static_cast<size_t>(in[0])) {
        return MORVANE_ERROR_BUFFER_OVERFLOW;
    }
    uint32_t answered = 0;
    for (uint32_t i = 0; i < in[0]; ++i) {
        const uint32_t operation = in[2 + 2 * i] & DDrIOCtl::OperationMask;
        const uint32_t address = in[2 + 2 * i] & DDrIOCtl::AddressMask;
        const uint32_t value = in[3 + 2 * i];
        if (operation == DDR_WAIT_1USEC) {
            Line("wait %u", value);
        } else if (DDrIOCtl::IsWriteOperation(operation)) {
            m_written[address] = value;
            if (written) {
                written(address, value);
            }
            Line("%s %04X %08X", operation == DDR_WRITE_DEV ? "W" : "WX", address, value);
        } else {
            for (uint32_t word = 0; word < DDrIOCtl::ResultWords(operation, value); ++word) {
                const uint32_t read = NextRead(address);
                Line("%s %04X = %08X", operation == DDR_READ_DEV_FIXED ? "R" : "RX", address, read);
                if (answered < outWords) {
                    out[answered++] = read;
                }
            }
        }
    }
    *returned = 4 * answered;
    return DDrStatus();
}

DDrStatus TestTraceDevice::DeviceIOControl(uint32_t code, const void* in, uint32_t inLength, void* out,
                                           uint32_t outLength, uint32_t* returned)
{
    std::vector<uint32_t> input(inLength / 4);
    if (!input.empty()) {
        std::memcpy(input.data(), in, 4 * input.size());
    }
    DDrIOWire::FromWire(input.data(), input.size());
    std::vector<uint32_t> output(outLength / 4);
    if (out != nullptr && !output.empty()) {
        std::memcpy(output.data(), out, 4 * output.size());
    }
    DDrIOWire::FromWire(output.data(), output.size());
    uint32_t answered = 0;
    DDrStatus status;
    const uint32_t request = DDrIOCtl::RequestOf(code);
    const bool simulated = IsSimulated();
    const auto number = static_cast<int64_t>(requests++);
    if (number >= m_failAt && number < m_failEnd) {
        status = m_failCode;
    } else if (request == IOCTL_READ_WRITE) {
        status = ServeList(input, output.data(), static_cast<uint32_t>(output.size()), &answered);
    } else if ((request == IOCTL_WRITE_BLK_FIXED || request == IOCTL_WRITE_DMA) && !simulated &&
               input.size() >= 2) {
        // A plain block carries its words after the address and count, a
        // DMA block in the output buffer.
        const uint32_t* words = request == IOCTL_WRITE_BLK_FIXED ? input.data() + 2 : output.data();
        const size_t available = request == IOCTL_WRITE_BLK_FIXED ? input.size() - 2 : output.size();
        const uint32_t count = std::min<uint32_t>(input[1], static_cast<uint32_t>(available));
        Line("block %04X %u", input[0], count);
        blocks.emplace_back(words, words + count);
    } else if ((request == IOCTL_READ_FIXED || request == IOCTL_READ_DMA) && input.size() >= 2) {
        const uint32_t count = std::min<uint32_t>(input[1], static_cast<uint32_t>(output.size()));
        Line("read %04X %u", input[0], count);
        for (uint32_t word = 0; word < count; ++word) {
            output[word] = NextRead(input[0]);
        }
        answered = 4 * count;
    } else if (request == IOCTL_INTRPT_STATUS && interruptStatus && !output.empty()) {
        output[0] = interruptStatus();
        Line("interrupt = %08X", output[0]);
        answered = 4;
    } else {
        status = MORVANE_ERROR_NOT_SUPPORTED;
    }
    DDrIOWire::ToWire(output.data(), output.size());
    if (out != nullptr && !output.empty()) {
        std::memcpy(out, output.data(), 4 * output.size());
    }
    if (returned != nullptr) {
        *returned = answered;
    }
    return status;
}
