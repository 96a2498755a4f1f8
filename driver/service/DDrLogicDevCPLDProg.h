#pragma once

#include "DDrStatus.h"

#include <atomic>
#include <cstdint>

class DDrLogicDevCPLDA;
class UTlFile;

// A player of one CPLD programming file: it drives the pins of the CPLD
// object only through these operations, which batch the register traffic
// (the list goes to the module once more than 100 operations are pending,
// when TDO is read and when the port closes). Built on one CPLD object for
// one Program call.
class DDrLogicDevCPLDProg
{
public:
    static constexpr int32_t OperationsPerFlush = 100;
    static constexpr int32_t BytesPerDot = 10000;

    explicit DDrLogicDevCPLDProg(DDrLogicDevCPLDA* cpld) : m_cpldP(cpld) {}
    virtual ~DDrLogicDevCPLDProg() = default;
    DDrLogicDevCPLDProg(const DDrLogicDevCPLDProg&) = delete;
    DDrLogicDevCPLDProg& operator=(const DDrLogicDevCPLDProg&) = delete;

    virtual DDrStatus Program(int32_t device, UTlFile& file) = 0;
    virtual DDrStatus Flush();

    DDrStatus Open(int32_t device);
    // All pins low, then the CPLD's own close.
    DDrStatus Close();
    uint8_t ReadPort();
    void WritePort(int32_t pins, uint8_t value);
    void Wait1us(int32_t microseconds);

    // One dot on standard output per 10,000 bytes read, over all plays.
    static void Progress();
    // A result code of the JTAG kit as a driver status.
    static DDrStatus ConvertVMErrorToDDrStatus(int8_t code);

    int32_t GetCounter() const { return m_counter; }

protected:
    // The status becomes the code unless it holds a larger one (unsigned).
    static void RaiseAtLeast(DDrStatus& status, int32_t code);

    DDrLogicDevCPLDA* m_cpldP;

private:
    void Count();

    int32_t m_counter = -1;
    static std::atomic<int32_t> s_progressCount;
};
