#pragma once

#include <cstdint>

// What every DDR2 controller inside a module's FPGA shares, whichever
// firmware carries it: the words its command register takes, the memory
// configuration it expects, the delay lines' reset position and the layout
// of its status word. The controllers' parts and the firmware models that
// hold their registers derive from it.
class TRcDDr2Registers
{
public:
    static constexpr uint32_t NbrLanes = 8;

    // Command register words.
    static constexpr uint32_t StartController = 0x00000001;
    static constexpr uint32_t StartLongSelfTest = 0x00000038;
    static constexpr uint32_t StartShortSelfTest = 0x00000238;
    static constexpr uint32_t AcquireAccessLock = 0x00000400;
    static constexpr uint32_t ReleaseAccessLock = 0x00000800;
    static constexpr uint32_t ResetLaneDelays(uint32_t lane) { return 0x00080000 + LaneField(lane); }
    static constexpr uint32_t LaneXUp(uint32_t lane) { return 0xFF400000 + LaneField(lane); }
    static constexpr uint32_t LaneXDown(uint32_t lane) { return 0xFF800000 + LaneField(lane); }
    static constexpr uint32_t LaneYUp(uint32_t lane) { return 0x00100000 + LaneField(lane); }
    static constexpr uint32_t LaneYDown(uint32_t lane) { return 0x00200000 + LaneField(lane); }

    // The memory configuration word, and the low byte it reads back as when
    // the controller took it.
    static constexpr uint32_t MemoryConfiguration = 0x00001406;
    static constexpr uint32_t MemoryConfigurationAccepted = 0x56;

    // Every lane's delays after a reset of the delay lines.
    static constexpr int32_t ResetX = 7;
    static constexpr int32_t ResetY = 10;

    // A status word read from the controller.
    class DDr2Status
    {
    public:
        constexpr DDr2Status() = default;
        constexpr explicit DDr2Status(uint32_t word) : m_word(word) {}

        constexpr uint32_t GetWord() const { return m_word; }
        constexpr bool IsInitialised() const { return (m_word & InitialisedBit) != 0; }
        constexpr bool IsSelfTestRunning() const { return (m_word & SelfTestRunningBit) != 0; }
        constexpr bool IsSelfTestPassed() const { return (m_word & SelfTestPassedBit) != 0; }
        constexpr bool IsSelfTestFailedToRun() const { return (m_word & SelfTestFailedBit) != 0; }
        // A word with all bits set is what a controller gone off the bus
        // answers: it grants no lock.
        constexpr bool IsAccessLockHeld() const
        {
            return m_word != 0xFFFFFFFFu &&
                   (m_word & (InitialisedBit | AccessLockBit)) == (InitialisedBit | AccessLockBit);
        }
        // Bit n set: lane n failed the last self-test.
        constexpr uint32_t GetFailedLanes() const { return (m_word >> FailedLanesShift) & 0xFF; }
        // Bit n set: lane n did not pass the last self-test. A test that
        // could not run, or had not ended when the wait gave up, reports no
        // failed lane, yet tested none.
        constexpr uint32_t GetLanesNotPassed() const
        {
            return IsSelfTestFailedToRun() || IsSelfTestRunning() ? 0xFF : GetFailedLanes();
        }

        static constexpr uint32_t InitialisedBit = 1u << 0;
        static constexpr uint32_t SelfTestRunningBit = 1u << 8;
        static constexpr uint32_t SelfTestPassedBit = 1u << 9;
        static constexpr uint32_t SelfTestFailedBit = 1u << 10;
        static constexpr uint32_t AccessLockBit = 1u << 12;
        static constexpr uint32_t FailedLanesShift = 16;

    private:
        uint32_t m_word = 0;
    };

protected:
    ~TRcDDr2Registers() = default;

private:
    // Lanes 0 to 7 in bits 16-18.
    static constexpr uint32_t LaneField(uint32_t lane) { return (lane & 0x7) << 16; }
};
