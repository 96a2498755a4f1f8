#pragma once

#include "DDrStatus.h"

#include <cstdint>
#include <string>

// What the register model needs of a module's bus device: the batch request
// of the kernel request protocol, the fixed-address block write, the busy
// wait of the settling time, the state of the device's resources (the size
// of the direct window bounds the registers) and the device's register log.
// The bus device implements it.
class HW_DeviceA
{
public:
    virtual ~HW_DeviceA() = default;

    // One IOCTL_READ_WRITE request: `list` is the list block (word 0 the
    // operations, word 1 the words they read, then two words per operation),
    // `results` room for word 1 words or null when it is 0; `returnedBytes`
    // receives the bytes the device placed there.
    virtual DDrStatus ReadWrite(const uint32_t* list, uint32_t* results, uint32_t* returnedBytes) = 0;
    // Writes `words` words to one direct-window address; a negative `flags`
    // forbids DMA. Returns a status code.
    virtual int32_t Write(const uint32_t* buffer, uint32_t address, int32_t words, int32_t flags) = 0;
    // False for a device whose server has no block write (the simulated
    // one): the register set then sends its fixed-address blocks as list
    // writes, which every server serves.
    virtual bool ServesBlockWrites() const { return true; }
    virtual void SleepAWhile(int32_t microseconds) = 0;
    // 0 until the device has tried to read its resources.
    virtual int32_t GetInitState() const = 0;
    virtual uint32_t GetDirectWindowSize() const = 0;

    virtual bool IsRegLogEnabled() const = 0;
    virtual void LogReg(const std::string& line) = 0;
};

// A formatted line on the device's register log; nothing is formatted while
// that log is off.
void HW_LogReg(HW_DeviceA& device, const char* format, ...) __attribute__((format(printf, 2, 3)));
