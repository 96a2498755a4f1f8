#pragma once

#include "DDrIOResources.h"
#include "HW_DeviceA.h"

#include <functional>
#include <string>
#include <vector>

class DDrIODriver;

// A module's device for the register model, sending its requests through a
// bus driver's index as the bus devices do: the list block as
// IOCTL_READ_WRITE, block writes as fixed-address IOCTL_WRITE_BLK of at most
// 1024 words. Sleeps are recorded instead of waited, and the register log is
// kept in memory.
class TestKmodDevice : public HW_DeviceA
{
public:
    static constexpr int32_t MaxBlockWords = 1024;

    TestKmodDevice(DDrIODriver& driver, int32_t index);

    // Opens the index and reads the resources.
    DDrStatus Open();
    DDrStatus Close();
    DDrStatus Control(uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength,
                      uint32_t* returned);

    DDrStatus ReadWrite(const uint32_t* list, uint32_t* results, uint32_t* returnedBytes) override;
    int32_t Write(const uint32_t* buffer, uint32_t address, int32_t words, int32_t flags) override;
    bool ServesBlockWrites() const override { return servesBlockWrites; }
    void SleepAWhile(int32_t microseconds) override { sleeps.push_back(microseconds); }
    int32_t GetInitState() const override { return m_initState; }
    uint32_t GetDirectWindowSize() const override { return m_resources.directSize; }
    bool IsRegLogEnabled() const override { return regLogEnabled; }
    void LogReg(const std::string& line) override
    {
        regLog.push_back(line);
        if (onRegLog) {
            onRegLog(line);
        }
    }

    const DDrIOResources& Resources() const { return m_resources; }

    struct BlockWrite
    {
        uint32_t address;
        std::vector<uint32_t> words;
    };

    // False makes the device one without block writes, as the simulated one.
    bool servesBlockWrites = true;
    std::vector<int32_t> sleeps;
    std::vector<BlockWrite> blockWrites;
    bool regLogEnabled = false;
    std::vector<std::string> regLog;
    // A client's callback on the register log, told every line as it is kept.
    std::function<void(const std::string&)> onRegLog;
    // A client's callback on the I/O control log of a bus device, told once
    // a list request is served and before it is answered.
    std::function<void()> onListServed;

private:
    DDrIODriver& m_driver;
    int32_t m_index;
    int32_t m_initState = 0;
    DDrIOResources m_resources;
    std::vector<uint32_t> m_block;
};
