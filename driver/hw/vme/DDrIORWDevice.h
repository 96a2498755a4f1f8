#pragma once

#include "DDrIODevice.h"
#include "DDrIOVmeResources.h"

#include <cstdint>

// The user-space request server of a module behind a VME bridge: decodes a
// request of the kernel request protocol and performs it with the two
// 32-bit accesses each back end supplies, Read32 and Write32, in four
// spaces: 0 configuration, 1 interface registers (window 0), 2 device
// registers (window 1), 3 the third window (window 2); addresses are byte
// offsets.
//
// Every address, count and block length of a request is checked, in 64
// bits, against the window it names and the blocks that came before any
// access runs: a request that would reach past them answers 87 and touches
// nothing. A configuration access the back end fails ends its list with the
// back end's status (the words before it stored).
class DDrIORWDevice : public DDrIODevice
{
public:
    static constexpr uint32_t Success = 0;
    static constexpr uint32_t NotSupported = 50;
    static constexpr uint32_t InvalidParameter = 87;
    static constexpr uint32_t BufferTooSmall = 111;
    static constexpr uint32_t ConfigSpaceBytes = 0x1000;
    static constexpr uint32_t PollStatusRegister = 0x300;
    static constexpr uint32_t PollBusyBit = 1u << 16;
    static constexpr uint32_t WaitAnswerRegister = 0x304;
    static constexpr uint32_t PollIntervalMicroseconds = 1000;
    static constexpr uint32_t UnknownVersion = 0xFFFFFFFF;

    // A decoded request: its code without the device index, the blocks with
    // their lengths in bytes and in whole words, and the returned length.
    struct Control
    {
        uint32_t code;
        const uint8_t* in;
        uint32_t inLength;
        uint32_t inWords;
        uint8_t* out;
        uint32_t outLength;
        uint32_t outWords;
        uint32_t* returned;

        uint32_t In(uint32_t word) const;
        void Out(uint32_t word, uint32_t value) const;
        void SetReturned(uint32_t bytes) const;
    };

    DDrIORWDevice(int32_t handle, const DDrIOVmeResources& resources);

    uint32_t DeviceControl(uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength,
                           uint32_t* returned) override;

    int32_t ReadReg32(uint16_t space, uint64_t address, uint32_t* value)
    {
        return Read32(space, address, value);
    }
    int32_t WriteReg32(uint16_t space, uint64_t address, uint32_t value)
    {
        return Write32(space, address, value);
    }

    // Waits as the device layer does (DDrIOInterface::SleepAWhile).
    static void WaitMicroSeconds(int32_t microseconds);

    const DDrIOVmeResources& GetResourceRecord() const { return m_resources; }

protected:
    virtual uint32_t WaitAcqEnd(const Control& control);
    virtual uint32_t WaitProcEnd(const Control& control);
    virtual uint32_t GetResources(const Control& control);
    virtual uint32_t GetVersion(const Control& control);
    virtual uint32_t Read(const Control& control);
    virtual uint32_t ReadDma(const Control& control);
    virtual uint32_t ReadWrite(const Control& control);
    virtual uint32_t Write(const Control& control);
    virtual uint32_t WriteDma(const Control& control);
    // A status code: 0, or a failure of the back end
    // (MORVANE_ERROR_IO_VME_ACCESS for an address outside the space).
    virtual int32_t Read32(uint16_t space, uint64_t address, uint32_t* value) = 0;
    virtual int32_t Write32(uint16_t space, uint64_t address, uint32_t value) = 0;

    // The bytes of a space: its window's size (the configuration space 4 KB).
    uint64_t SpaceBytes(uint16_t space) const;
    // Whether `words` words from the address, advancing or not, lie in the
    // space.
    bool InSpace(uint16_t space, uint64_t address, uint64_t words, bool advancing) const;
    // Sets the returned length; false (answer 111) when the output is
    // shorter.
    static bool FitsOutput(const Control& control, uint64_t bytes);

private:
    uint32_t Wait(const Control& control);
    uint32_t ReadWords(const Control& control, bool advancing);
    uint32_t InterruptStatus(const Control& control);
    bool ListInSpaces(const Control& control, uint32_t operations) const;

    DDrIOVmeResources m_resources;
};
