#pragma once

#include "DDrStatus.h"
#include "TRcAveragerCntrlCommon.h"

#include <cstdint>

class TRcChanDesc;
class TRcLUVSetup;

// What the two controls of the HQ896 averaging design share: its register
// numbers, the converter geometry of the last load, the averager memory
// selector and the reads of single registers.
class TRcAveragerCntrlLikeHQ896Base : public TRcAveragerCntrlCommon
{
public:
    static constexpr int32_t RegPort = 0;
    static constexpr int32_t RegPortAddress = 1;
    static constexpr int32_t RegPortMode = 2;
    static constexpr int32_t RegDescAddress = 4;
    static constexpr int32_t RegDataPort = 5;
    static constexpr int32_t RegCtrl = 10;
    static constexpr int32_t RegPosWaveform = 12;
    static constexpr int32_t RegPosSegment = 13;
    static constexpr int32_t RegPosRoundRobin = 14;
    static constexpr int32_t RegDescPort = 15;
    static constexpr int32_t RegStampLow = 20;
    static constexpr int32_t RegStampHigh = 21;
    static constexpr int32_t RegOutput = 22;
    static constexpr int32_t RegGateLoad = 23;
    static constexpr int32_t RegGateDataSize = 24;
    static constexpr int32_t RegMarker = 25;
    static constexpr int32_t RegDataCtrl = 30;
    static constexpr int32_t RegLevels = 31;
    static constexpr int32_t RegFixedSamples = 32;
    static constexpr int32_t RegMaxGates = 33;
    static constexpr int32_t RegProcessCode = 41;
    static constexpr int32_t RegHistogram = 42;
    static constexpr int32_t RegPeak = 43;
    static constexpr int32_t RegPeakDataSize = 44;
    static constexpr int32_t RegMode = 50;
    static constexpr int32_t RegRoundRobins = 51;
    static constexpr int32_t RegSegments = 52;
    static constexpr int32_t RegWaveforms = 53;
    static constexpr int32_t RegStartDelay = 54;
    static constexpr int32_t RegSamples = 55;
    static constexpr int32_t RegStopDelay = 56;
    static constexpr int32_t RegClock = 57;
    static constexpr int32_t RegMemory1 = 58;
    static constexpr int32_t RegMemory2 = 59;

    static constexpr uint32_t MultiAccessOne = 0x30000;
    static constexpr uint32_t MultiAccessBoth = 0x80030000;

    int32_t GetADCsPerSignal() const { return adcsPerSignal; }
    int32_t GetConvertersPerChannel() const { return convertersPerChannel; }

protected:
    TRcAveragerCntrlLikeHQ896Base(TRcBoardZkbus1* board, const TRcDesc& desc, HW_Control* control);

    // Whether every averager FPGA has the whole register block of the
    // design; a board without writes nothing.
    bool Ready() const;
    // The converters per channel, the used-channel mask and the ADCs per
    // signal (never below 1, as it divides) of a new load.
    void ReadGeometry(const TRcAveragerSetupHQxxx& avg, const TRcLUVSetup& luv);
    // The FPGA behind a channel: FPGA 0 when both FPGAs serve one input,
    // else the one of the channel's internal number; -1 when there is none.
    int32_t ChannelFpga(const TRcChanDesc& chanDesc) const;
    // Queues the averager memory selector's value (no selector: nothing).
    void SelectMemory(uint32_t value);
    // Runs a block read, which executes the queued selection of the averager
    // memory and reads from it, then deselects the memory however the read
    // ends: one that runs out of memory (an exception) deselects it too, or
    // every later access of the board's FPGAs met the memory still selected.
    // Answers the read's count or code; `deselected` gets the deselection's
    // status.
    template <typename Read> int32_t ReadSelected(Read read, DDrStatus& deselected)
    {
        try {
            const int32_t count = read();
            SelectMemory(0);
            deselected = Execute();
            return count;
        } catch (...) {
            SelectMemory(0);
            Execute();
            throw;
        }
    }
    // Register `number` of an FPGA read at once, or the failed read's status.
    int32_t ReadRegister(int32_t fpga, int32_t number, uint32_t* value);
    // The clock word and the memory controller's two words; the memory words
    // of digitizer `digitizer`.
    std::array<uint32_t, 3> ClockWords(int32_t digitizer) const;
    static int32_t Value(const TRcAveragerSetupHQxxx& avg, int32_t channel, const char* name);
    static int32_t HardwareValue(const TRcAveragerSetupHQxxx& avg, int32_t channel, const char* name);

    int32_t digMuxFactor;
    int32_t adcsPerSignal;
    int32_t convertersPerChannel = 1;
    int32_t usedChannelMask = 1;
};
