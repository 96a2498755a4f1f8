#pragma once

#include "DDrDeviceSim.h"

#include <array>
#include <memory>

// A simulated board for the tests of the simulated device: data reads come
// from the simulated memory, register lists from a small register file,
// waits answer what the test sets. The family it was made for is kept.
class TestSimBoard : public DDrDeviceSim
{
public:
    static constexpr uint32_t Registers = 64;

    TestSimBoard(DDrLogFile& logFile, const DDrModel& model, const DDrSimOptions& options,
                 const UTlIniFile& iniFile);

    static std::unique_ptr<DDrDeviceSim> Make(DDrLogFile& logFile, const DDrModel& model,
                                              const DDrSimOptions& options, const UTlIniFile& iniFile);

    uint32_t ReadData(const uint32_t* input, uint32_t inLength, uint32_t* output, uint32_t outLength,
                      uint32_t* returned) override;
    uint32_t ReadWriteRegs(const uint32_t* input, uint32_t inLength, uint32_t* output, uint32_t outLength,
                           uint32_t* returned) override;
    uint32_t WaitForAcqEnd(uint32_t timeoutMs) override;
    uint32_t WaitForProcEnd(uint32_t timeoutMs) override;

    std::array<uint32_t, Registers> registers{};
    uint32_t waitAnswer = 1;
    uint32_t lastTimeout = 0;
};
