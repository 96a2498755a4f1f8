#pragma once

#include "FlashController.h"
#include "HW_DeviceA.h"

#include <cstdint>
#include <string>

// A module for the register model with a GLT flash storage controller on
// its registers from 0xC80. It performs the lists word by word, as the bus
// would, and records the waits instead of waiting.
class FlashTestDevice : public HW_DeviceA
{
public:
    DDrStatus ReadWrite(const uint32_t* list, uint32_t* results, uint32_t* returnedBytes) override;
    int32_t Write(const uint32_t* buffer, uint32_t address, int32_t words, int32_t flags) override;
    void SleepAWhile(int32_t microseconds) override { sleptMicroseconds += microseconds; }
    int32_t GetInitState() const override { return 0; }
    uint32_t GetDirectWindowSize() const override { return 0x10000; }
    bool IsRegLogEnabled() const override { return false; }
    void LogReg(const std::string&) override {}

    pcimodel::FlashController flash;
    uint64_t waitedMicroseconds = 0;
    int64_t sleptMicroseconds = 0;
    // Commands that reached register 0.
    uint32_t commands = 0;
    // Not 0: the next request that reads this register fails with
    // MORVANE_ERROR_IO_READ before any of its operations, as the kernel
    // module fails a request.
    uint32_t failReadOf = 0;
    // The requests that read that register and pass before the one that
    // fails.
    uint32_t failReadAfter = 0;
    // Not 0: the next request that writes this register fails in the same
    // way.
    uint32_t failWriteOf = 0;
};
