#pragma once

#include "TRcAveragerCntrlA.h"

#include <array>
#include <cstdint>

// What the two averaging designs share: the register set, the geometry of
// the data words, the FPGA count and the control words last written.
class TRcAveragerCntrlCommon : public TRcAveragerCntrlA
{
public:
    // Generic registers of a processing FPGA.
    static constexpr int32_t RegControl = 0;
    static constexpr int32_t RegSegments = 3;
    static constexpr int32_t RegAddress = 4;
    static constexpr int32_t RegData = 5;
    static constexpr int32_t RegFullScale = 7;
    static constexpr int32_t RegThreshold = 8;
    static constexpr int32_t RegHistoOrType = 11;
    static constexpr int32_t RegPeak = 12;
    static constexpr int32_t RegTimeout = 13;
    static constexpr int32_t RegParameters = 15;
    static constexpr int32_t RegTimeStampReset = 21;

    // Control word fields.
    static constexpr uint32_t ModeMask = 0x7;
    static constexpr uint32_t FastClockBit = 1u << 3;
    static constexpr uint32_t TrigResyncBit = 1u << 4;
    static constexpr uint32_t TrigAlwaysBit = 1u << 5;
    static constexpr uint32_t StrobeBit = 1u << 6;
    static constexpr uint32_t DitherBit = 1u << 8;
    static constexpr int32_t DitherShift = 10;
    static constexpr uint32_t CommandMask = 0x7C000;
    static constexpr int32_t CommandShift = 14;
    static constexpr uint32_t SelectionMask = 0x600000;
    static constexpr int32_t SelectionShift = 21;
    static constexpr uint32_t ContinuousBit = 1u << 23;
    static constexpr uint32_t StartVetoBit = 1u << 24;
    static constexpr uint32_t InvertBit = 1u << 27;
    static constexpr uint32_t ThresholdBit = 1u << 28;
    static constexpr int32_t IndexShift = 29;
    static constexpr uint32_t FourFpgaBit = 1u << 31;
    // Sampling-rate indexes above this one are faster than 800 MS/s.
    static constexpr int32_t FastSampRate = 104;
    // One block read moves at most this many words; a temporary buffer for
    // more is never made.
    static constexpr int64_t MaxReadWords = 0x7FFFFFFF;
    // A time count is this many time-stamp units.
    static constexpr uint64_t TimeStampUnits = 30000;

    int32_t GetSamplesPerWord() const { return samplesPerWord; }
    int32_t GetNbrFpga() const { return nbrFpga; }
    uint32_t GetCtrlWord(int32_t fpga) const { return ctrlWord[static_cast<size_t>(fpga)]; }

    void AddToLoadLists(HW_Control* control) override;
    void LoadPreviousSetup() override;
    void ResetProcessType() override;
    int32_t GetDataSize(const TRcChanDesc& chanDesc, const MvReadParameters& params, int32_t* size) override;
    DDrStatus GetInfo(const char* key, void* value) override;
    int32_t ReadAvgTriggers(const TRcAveragerSetupHQxxx& avg, const TRcChanDesc& chanDesc, int64_t* triggers,
                            CurAvgPos* position) override;
    int32_t ReadTDCHisto(const TRcChanDesc& chanDesc, int32_t a, int32_t b, int32_t c, void* data,
                         TRcReadDataTimer& timer, signed char kind, bool flag) override;
    // Writes 0 to the time-stamp reset register of every FPGA; the status
    // of the execution.
    DDrStatus ResetTimeStamps() override;

protected:
    TRcAveragerCntrlCommon(TRcBoardZkbus1* board, const TRcDesc& desc, HW_Control* control);

    // Whether every processing FPGA has its registers up to `highest`: the
    // averaging uses those up to the parameter port, and a design of sixteen
    // registers has no time-stamp reset.
    bool HasFpgas(int32_t highest = RegParameters) const;
    HW_Reg32Bit& Reg(int32_t fpga, int32_t number) const;
    void Write(int32_t fpga, int32_t number, uint32_t value);
    void WriteAll(int32_t number, uint32_t value);
    DDrStatus Execute();
    // The board's timebase word and the memory controller's two control
    // words, 0 for a part the board lacks.
    std::array<uint32_t, 3> BoardWords() const;
    // The control words from the word of FPGA 0: the four-FPGA bits and each
    // FPGA's index.
    void SpreadControlWord(uint32_t word, const TRcTbSetupDiscrete& tb);
    // `words` words from the data port into `data`, timed; the number of
    // words or a failed transfer's status.
    int32_t ReadPort(HW_Reg32Bit& port, void* data, int64_t words, TRcReadDataTimer* timer);
    // `bytes` bytes from the data port into `data`, timed: a count that ends
    // inside a word reads that word whole through a buffer and copies only
    // the bytes asked for. The number of words or a failed transfer's status.
    int32_t ReadPortBytes(HW_Reg32Bit& port, void* data, int64_t bytes, TRcReadDataTimer* timer);
    static int32_t GetValue(const TRcAveragerSetupHQxxx& avg, const char* name);
    static int32_t GetHardwareValue(const TRcAveragerSetupHQxxx& avg, const char* name);

    HW_Control* control;
    int32_t samplesPerWord;
    int32_t nbrFpga;
    std::array<uint32_t, MaxFpgas> ctrlWord{};
    bool fastClock = false;
};
