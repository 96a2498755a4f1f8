#pragma once

#include "GEnCaliber.h"
#include "GEnDac973xTestFifo.h"
#include "GEnDac973xTestSampleDelay.h"
#include "SignatureAD973x.h"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

class DDrDevice;
class GEnBoard;
class GEnChannelCntrl;
class GEnDAC_AD973x;
class HW_Control;
class TRcBoardConfA;
class TRcInstrSetup;
class TRcTOR866;
class UTlLogFile;

// Puts a generator board into arbitrary-waveform generation on every
// channel and offers the elementary steps of the DAC tests: test
// waveforms, start, next segment and stop, DAC preparation, the built-in
// self-test and its signatures, the FIFO state and the LVDS timing
// searches. It holds its own copy of the board's calibration set, which
// it installs on the board before every start. Boards of up to four
// generator channels are served.
class GEnBoardExerciser
{
public:
    static constexpr int32_t MaxChannels = 4;
    // The channel operation mode of arbitrary waveforms.
    static constexpr int32_t OpModeArbitrary = 1;

    struct ChannelParts
    {
        GEnChannelCntrl* control = nullptr;
        GEnDAC_AD973x* dac = nullptr;
        TRcTOR866* tor = nullptr;
    };

    // Changes the setup (arbitrary waveform, every output enabled); nothing
    // restores it.
    GEnBoardExerciser(TRcInstrSetup& setup, GEnBoard& board, TRcBoardConfA* boardConf);

    DDrDevice* Device() const;
    const std::vector<unsigned>& Channels() const { return m_channels; }
    GEnCaliber& Caliber() { return m_caliber; }

    int32_t StartGeneration();
    int32_t StopGeneration();
    int32_t GotoNextSegment();
    int32_t UpdateCaliber();
    int32_t ConfigOutputFpga();
    int32_t ConfigOutputTor();
    int32_t PrepareDac();
    int32_t BeginTest();
    int32_t WriteTestWaveform(int32_t bit);
    int32_t ReadSignature(int32_t channel, SignatureAD973x* out);
    int32_t ReadSignatures(std::map<unsigned, SignatureAD973x>* out);
    int32_t ReadDacFifo(std::map<unsigned, GEnDac973xTestFifo>* out);
    // 0, or MORVANE_ERROR_CALIBRATION_FAILED (with 0 as the setting) when no
    // setting clears bit 16 of the read-back.
    int32_t FindMHD(UTlLogFile& log, int32_t channel, int32_t* out, int32_t sampleDelay);
    int32_t FindMSD(UTlLogFile& log, int32_t channel, int32_t* out, int32_t sampleDelay);
    // The first error of the searches at sample delay 0.
    int32_t ComputeSampleDelay(UTlLogFile& log, std::map<unsigned, GEnDac973xTestSampleDelay>* out);

private:
    int32_t FindLvdsSetting(UTlLogFile& log, int32_t channel, int32_t* out, int32_t sampleDelay, bool hold);
    void UpdateSetup();

    GEnCaliber m_caliber;
    TRcInstrSetup& m_setup;
    GEnBoard& m_board;
    TRcBoardConfA* m_boardConf;
    std::vector<unsigned> m_channels;
    int32_t m_nbrChannels = 0;
    HW_Control* m_control = nullptr;
    std::array<ChannelParts, MaxChannels> m_parts{};
    bool m_startRefused = false;
};
