#pragma once

#include "DDrDevice.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// A module's bus device that performs nothing and writes everything down:
// each operation of a register list, each block transfer and each sleep
// becomes one line of its trace, and reads answer what the test scripted
// for their address. Built on the simulated bus it refuses block writes, as
// the simulated module does. One request can be made to fail.
//
// Trace lines: "W 0C00 00020000" (list write), "R 0C00 = 00040000" (list
// read and its answer), "wait 100" (list wait), "block 0C04 1200" (block
// write of 1200 words, kept in `blocks`), "read 2000 4" (block read of 4
// words), "sleep 10000" (the device's sleep).
class TestTraceDevice : public DDrDevice
{
public:
    explicit TestTraceDevice(BusType bus = BusPCI);

    DDrStatus Open() override { return DDrStatus(); }
    DDrStatus Close() override { return DDrStatus(); }
    bool IsOpen() override { return true; }
    std::string GetBusString() const override { return "BusTrace"; }
    std::string GetConfigString() override { return {}; }
    DDrInstrId GetFutureInstrID() const override;
    DDrStatus DeviceIOControl(uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength,
                              uint32_t* returned) override;
    void SleepAWhile(int32_t microseconds) override;

    // Reads of the address answer the values in turn, then the last one
    // again; an address without a script reads 0.
    void Script(uint32_t address, const std::vector<uint32_t>& values);
    // The request `skip` requests from now answers the code and does nothing,
    // and so do the `count` - 1 requests after it (a module gone off).
    void FailRequest(uint32_t skip, int32_t code, uint32_t count = 1);
    // The trace so far, which starts again empty.
    std::vector<std::string> TakeTrace();
    // The word (eight hex digits) the trace writes first to the address,
    // empty when none.
    static std::string WrittenTo(const std::vector<std::string>& trace, uint32_t address);
    // The value last written to the address by a list, 0 before any.
    uint32_t LastWritten(uint32_t address) const;

    // Answers the interrupt status requests; without it they are not
    // supported.
    std::function<uint32_t()> interruptStatus;
    // A model of the module behind the registers: when set, every list write
    // reaches `written` and every read is answered by `answer` in place of
    // the script (a value it does not give falls back to the script).
    std::function<void(uint32_t address, uint32_t value)> written;
    std::function<std::optional<uint32_t>(uint32_t address)> answer;

    std::vector<std::string> trace;
    std::vector<std::vector<uint32_t>> blocks;
    uint32_t requests = 0;

private:
    uint32_t NextRead(uint32_t address);
    void Line(const char* format, ...) __attribute__((format(printf, 2, 3)));
    DDrStatus ServeList(const std::vector<uint32_t>& in, uint32_t* out, uint32_t outWords,
                        uint32_t* returned);

    std::map<uint32_t, std::vector<uint32_t>> m_script;
    std::map<uint32_t, size_t> m_readsServed;
    std::map<uint32_t, uint32_t> m_written;
    int64_t m_failAt = -1;
    int64_t m_failEnd = -1;
    int32_t m_failCode = 0;
};
