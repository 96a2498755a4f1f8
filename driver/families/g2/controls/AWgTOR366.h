#pragma once

#include <array>
#include <cstdint>
#include <memory>

class AWgChannelSetupA;
class AWgCommonCntrlA;
class AWgDesc;
class AWgTimebaseSetupA;
class HW_Control;
class HW_Reg32Bit;

// One TOR366 memory controller used as the waveform memory of a generator
// DAC: codes the generation settings into the chip's registers, files them
// into the board's lists, prepares the chip for a block write of samples and
// arms the forced trigger. It keeps the values a reload and a forced trigger
// write again.
class AWgTOR366
{
public:
    static constexpr uint32_t BaseAddress = 0x500;
    static constexpr uint32_t Stride = 64;
    static constexpr uint32_t ForcedTriggerBit = 0x8;

    enum Register : int32_t
    {
        Reset,
        Control1,
        Control2,
        Control3,
        SegmentNumber,
        SegmentDepth,
        DepthCounter,
        MainMemoryStartAddress,
        MainMemoryCurrentAddress,
        MainMemoryRawData,
        MainMemoryFormattedData,
        SegmentMemoryData,
        PreTriggerValue,
        PostTriggerValue,
        TDCValue,
        DirectDemuxPortAccess,
        DirectFastIOWrite,
        VersionNumber,
        NbrRegisters
    };

    AWgTOR366(const AWgDesc& desc, HW_Control& control, int32_t channel, int32_t dac, int32_t index);
    ~AWgTOR366();
    AWgTOR366(const AWgTOR366&) = delete;
    AWgTOR366& operator=(const AWgTOR366&) = delete;

    void AddToLoadLists(HW_Control& control);
    // The common control must be the NF86x board configuration record.
    void ConfigureForNewSetup(const AWgChannelSetupA& channel, const AWgTimebaseSetupA& timebase,
                              const AWgCommonCntrlA& common);
    void ConfigureForSetupReload();
    void ForcedTriggerSet();
    // Points the chip at the address (in units of 16 bytes) and returns the
    // register address the samples go to.
    uint32_t PrepareForDataWrite(int32_t segment, int64_t address);
    int32_t ReadNbrGeneratedSegments(bool running, bool stopped) const;

    uint32_t GetAddress(Register reg) const;
    int32_t GetChannel() const { return m_channel; }
    uint32_t GetKeptControl1() const { return m_control1; }
    uint32_t GetKeptControl3() const { return m_control3; }
    uint32_t GetKeptSegmentNumber() const { return m_segmentNumber; }
    uint32_t GetKeptSegmentDepth() const { return m_segmentDepth; }

private:
    HW_Reg32Bit& Reg(Register reg) const { return *m_registers[static_cast<size_t>(reg)]; }

    HW_Control& m_control;
    int32_t m_channel;
    int32_t m_index;
    uint32_t m_control1 = 0;
    uint32_t m_control3 = 0;
    uint32_t m_segmentNumber = 0;
    uint32_t m_segmentDepth = 0;
    bool m_largeMemory = false;
    bool m_ownVco;
    std::array<std::unique_ptr<HW_Reg32Bit>, NbrRegisters> m_registers;
};
