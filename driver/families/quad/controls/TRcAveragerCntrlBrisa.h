#pragma once

#include "DDrSettlingTime.h"
#include "DDrStatus.h"
#include "MvReadTypes.h"

#include <array>
#include <cstdint>

class HW_Control;
class HW_ListExec;
class TRcAveragerChannelSetupBrisa;
class TRcBoardConfA;
class TRcBoardReadOptions;
class TRcCalibratorA;
class TRcChanDesc;
class TRcFpgaFirmwareBrisa;
class TRcInstrSetup;

// One segment's descriptor of an averaged or peak/TDC acquisition: the
// time stamp in picoseconds and the firmware's status byte, passed on as it
// came.
struct TRcAveragerSegDescBrisa
{
    uint64_t timeStampPs = 0;
    uint8_t status = 0;
};

// The signal processing in the FPGA of a Brisa board: the averager (mode 2)
// and the peak and TDC histogram processing (mode 5). It codes the averager
// setups into the firmware's registers, prepares the read-out path, and
// reads back where an acquisition stopped, the counts of segments and
// triggers and the segment descriptors.
class TRcAveragerCntrlBrisa
{
public:
    static constexpr int32_t ModeAverager = 2;
    static constexpr int32_t ModePeakTDC = 5;
    static constexpr uint32_t AvgDescBuffer = 32;
    static constexpr uint32_t AvgDescBufferContinuous = 31;

    TRcAveragerCntrlBrisa(HW_Control* control, TRcFpgaFirmwareBrisa* firmware);
    virtual ~TRcAveragerCntrlBrisa();

    DDrSettlingTime ConfigureForNewSetup(HW_ListExec& list, const TRcInstrSetup& setup,
                                         const TRcBoardConfA& conf, const TRcCalibratorA* calibrator);
    void ConfigureForSetupReload(HW_ListExec& list);
    // Path 1: both register sets serve internal channel 1; path 2: both
    // channel 0; else set 1 channel 1 and set 2 channel 0. Null where the
    // channel has no averager setup.
    void GetChannelSetupsToUse(const TRcInstrSetup& setup, TRcAveragerChannelSetupBrisa* pair[2]) const;
    // A channel the configured path does not acquire cannot be read.
    DDrStatus PrepareForDataReadout(const TRcBoardReadOptions& options, int32_t segment, int64_t firstSample,
                                    MvReadType readType, MvReadDataMode readMode, const TRcChanDesc& chanDesc,
                                    uint64_t* address, int32_t* offset, HW_ListExec& list);
    DDrStatus GetNbrTriggersInSeg(int32_t segment, bool running, bool stopped, int32_t* count);
    DDrStatus GetTotalNbrTriggers(bool running, bool stopped, int64_t* count);
    DDrStatus ReadNbrAcquiredSegments(bool running, bool stopped, int32_t* count);
    DDrStatus ReadSegDescAvg(int32_t firstSegment, int32_t nbrSegments, TRcAveragerSegDescBrisa* out);
    DDrStatus ReadSegDescPeakTDC(int32_t firstSegment, int32_t nbrSegments, TRcAveragerSegDescBrisa* out);
    void InvalidateStopPos();
    void UpdateStopPos(HW_ListExec& list);

    int32_t GetAcqMode() const { return m_acqMode; }
    int32_t GetHistogramLength() const { return m_histogramLength; }

private:
    static constexpr uint32_t NotKnown = 0xFFFFFFFF;

    void ConfigureAnalyzer(HW_ListExec& list, const TRcInstrSetup& setup, const TRcBoardConfA& conf);
    void ConfigureAverager(HW_ListExec& list, TRcAveragerChannelSetupBrisa* const pair[2]);
    void ConfigurePeakTDC(HW_ListExec& list, const TRcInstrSetup& setup,
                          TRcAveragerChannelSetupBrisa* const pair[2]);
    // Reads the stop position when stopped.
    DDrStatus ReadStopPos(bool stopped);
    TRcAveragerSegDescBrisa Descriptor(uint32_t w0, uint32_t w1) const;

    HW_Control* m_control;
    TRcFpgaFirmwareBrisa* m_firmware;
    int32_t m_nbrRoundRobins = 0;
    int32_t m_nbrSegments = 0;
    int32_t m_nbrSamples = 0;
    int32_t m_nbrWaveforms = 0;
    int32_t m_histogramLength = 0;
    int32_t m_acqMode = 0;
    // The channel-combination path of the last configuration.
    int32_t m_path = 0;
    bool m_continuous = false;
    double m_tStampPeriod = 0.0;
    int32_t m_signalsPerTor = -1;
    // Segment, cycle and acquisition where the acquisition stopped, as the
    // firmware answered; all ones while not known.
    std::array<uint32_t, 3> m_stopPos{NotKnown, NotKnown, NotKnown};
};
