#pragma once

#include "DDrDeviceSim.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The simulated module of a time-to-digital converter that writes down each
// register write ("W 2110 00000001"), register read ("R 2118") and data read
// ("read 2000 26") while it records. Registers read back what was last
// written unless the test scripts their reads (the values in turn, then the
// last one again); data reads answer the words of `data` from its start (0 past its end),
// and the end-of-acquisition wait answers `waitWord`, unless its request is
// made to fail (as a register request can be).
class TestTdcModule : public DDrDeviceSim
{
public:
    TestTdcModule(DDrLogFile& logFile, const DDrModel& model, const DDrSimOptions& options,
                  const UTlIniFile& iniFile);

    // The maker entered for family code 8 while a test swaps it in.
    static std::unique_ptr<DDrDeviceSim> Make(DDrLogFile& logFile, const DDrModel& model,
                                              const DDrSimOptions& options, const UTlIniFile& iniFile);
    // The module of the last Make, null before any.
    static TestTdcModule* Last();

    DDrStatus DeviceIOControl(uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength,
                              uint32_t* returned) override;
    uint32_t ReadData(const uint32_t* input, uint32_t inLength, uint32_t* output, uint32_t outLength,
                      uint32_t* returned) override;
    uint32_t ReadWriteRegs(const uint32_t* input, uint32_t inLength, uint32_t* output, uint32_t outLength,
                           uint32_t* returned) override;
    uint32_t WaitForAcqEnd(uint32_t timeoutMs) override;
    uint32_t WaitForProcEnd(uint32_t timeoutMs) override;

    void Script(uint32_t address, const std::vector<uint32_t>& values);
    // The trace so far, which starts again empty.
    std::vector<std::string> Take();
    // The value last written to the register, 0 before any.
    uint32_t Written(uint32_t address) const;

    std::vector<uint32_t> data;
    uint32_t waitWord = 0;
    // Not 0: the next end-of-acquisition wait request fails with this code,
    // as the kernel module fails it (a signal, a device put off or gone).
    int32_t waitFailure = 0;
    // Not 0: the next register request fails with this code, as the kernel
    // module fails it.
    int32_t registerFailure = 0;
    // The register requests that pass before registerFailure strikes.
    uint32_t registerRequestsBeforeFailure = 0;
    // Not 0: the next interrupt-status request fails with this code.
    int32_t interruptFailure = 0;
    // Not 0: the next device initialisation request fails with this code.
    int32_t initialisationFailure = 0;
    // Runs inside the end-of-acquisition wait.
    std::function<void()> duringWait;
    uint32_t lastTimeout = 0;
    bool record = true;
    std::vector<std::string> trace;

private:
    uint32_t ReadRegister(uint32_t address);
    void Line(const char* format, uint32_t address, uint32_t value);

    std::map<uint32_t, uint32_t> m_registers;
    std::map<uint32_t, std::vector<uint32_t>> m_script;
    std::map<uint32_t, size_t> m_served;
};

// Enters TestTdcModule as the simulated board of family code 8 and the
// time-to-digital family's classes while it lives; puts back what it
// replaced.
class TestTdcModuleEntry
{
public:
    TestTdcModuleEntry();
    TestTdcModuleEntry(const TestTdcModuleEntry&) = delete;
    TestTdcModuleEntry& operator=(const TestTdcModuleEntry&) = delete;
    ~TestTdcModuleEntry();

private:
    DDrDeviceSim::Maker m_previous;
};
