#pragma once

#include "DDrStatus.h"
#include "MvCalImpIndex.h"
#include "MvCalStyle.h"
#include "MvChannelCodes.h"
#include "MvPath.h"
#include "TRcCalStatus.h"

#include <cstdint>
#include <set>
#include <string>

class TRcBoard;
class TRcCalDescA;
class TRcCalFlags;
class TRcChanDesc;
class TRcDescBoardA;
class TRcInstr;
class TRcInstrSetup;
class TRcLUVSetup;
class TRcTbSetup;
class TRcTriggerSetup;
class UTlLogFile;
struct TRcChanConf;

// The one object through which the calibrations of a board change the
// instrument's calibration setup, acquire, and reduce what was acquired to
// means, deviations and delays. One service per sample width derives from
// it.
class TRcCalibratorMeasuresA
{
public:
    // The sampling frequency used on the external clock.
    enum ExtCkFreqType : int32_t
    {
        ExtCkUser = 0,
        ExtCkInput = 1,
        ExtCkInputHalf = 2,
        ExtCkInputIfFast = 3,
    };

    enum FreqFilter : int32_t
    {
        FreqFilterNone = 0,
        FreqFilterDelayCase = 1,
    };

    // An ADC position in the interleaving; AllPositions takes every one.
    using ADCAverageTraceType = int32_t;
    static constexpr ADCAverageTraceType AllPositions = 4;

    // A read-back buffer holds this many elements before the samples.
    static constexpr int32_t SkippedSamples = 32;

    // The trace statistics of one read, over the samples it keeps.
    struct TraceAverage
    {
        double mean = 0.0;
        double sdev = 0.0;
        // No usable sample: the outputs are 0.
        bool empty = false;
    };

    TRcCalibratorMeasuresA(TRcBoard* board, MvCalStyle style, const TRcDescBoardA& boardDesc);
    TRcCalibratorMeasuresA(const TRcCalibratorMeasuresA&) = delete;
    TRcCalibratorMeasuresA& operator=(const TRcCalibratorMeasuresA&) = delete;
    virtual ~TRcCalibratorMeasuresA();

    virtual TRcCalStatus ReadTraceAverage(const TRcChanConf& conf, double* mean, double* sdev,
                                          ADCAverageTraceType position, const char* name,
                                          const TRcCalFlags& flags, int32_t acqNbr, UTlLogFile* log) = 0;
    virtual TRcCalStatus ReadTraceMultiAverage(const TRcChanConf& conf, double* means, const char* name,
                                               int32_t acqNbr, const TRcCalFlags& flags, UTlLogFile* log) = 0;
    virtual TRcCalStatus ReadTraceMultiDelay(const TRcChanConf& conf, double* delays, int32_t shifts,
                                             const TRcCalFlags& flags, int32_t acqNbr, UTlLogFile* log) = 0;
    virtual TRcCalStatus ReadTraceMultiDelaySineFit(const TRcChanConf& conf, double* delays,
                                                    const TRcCalFlags& flags, int32_t acqNbr,
                                                    UTlLogFile* log) = 0;
    virtual TRcCalStatus ReadTraceMultiSigma(const TRcChanConf& conf, double* means, double* sdevs,
                                             const char* name, int32_t acqNbr, const TRcCalFlags& flags,
                                             UTlLogFile* log) = 0;
    virtual int32_t GetMaxNominalSamples() const = 0;
    virtual int32_t GetDefaultNbrSamples() const;
    virtual int32_t GetArraySize() const = 0;

    // The settings a calibration step applies (see TRcCalSeqSetup). Each
    // reports a clock the time base cannot run at, a channel setting it
    // refused, or an unbound service by returning false.
    virtual bool SetPath(MvPath path);
    virtual bool SetTimeBaseConfigIntCk(double frequency);
    virtual bool SetTimeBaseConfigExtCk(const ExtCkFreqType& type) = 0;
    // The board's channel descriptor (see TRcBoard::GetDigChanDesc); null
    // without a board.
    virtual const TRcChanDesc* GetDigChanDesc(int32_t channel) const;
    virtual bool SetChannelFullScaleAndImp(const TRcChanDesc& chanDesc, const int32_t& input,
                                           const MvFixedFS& fullScale, const MvCalImpIndex& impIndex);
    virtual bool SetChannelBwLimit(const TRcChanDesc& chanDesc, const MvBandWidthLimit& bwLimit);
    // The instrument's calibration folder ("CALPATH"); empty when the
    // service is bound to no instrument.
    virtual std::string GetCalibrationPath() const = 0;

    // Channels used by the calibration setup's channel combination.
    int32_t GetNbrChannels() const;
    // Entry i of the used channels in channel order; null past the last.
    const TRcChanDesc* GetChanDesc_Index(int32_t i) const;
    // The calibration time base's record length; 0 while unbound.
    int32_t GetNominalSamples() const;
    // Clipped to 0 .. GetMaxNominalSamples().
    void SetNominalSamples(int32_t samples);
    // Microseconds, applied as the calibration trigger delay.
    int32_t SetSettlingTime(double microseconds);
    // Whether the calibration time base samples at `interval` and its
    // frequency lies within the path's calibration frequencies (1 Hz of
    // slack at both ends); an empty list accepts nothing.
    bool IsCalFreqValid(const TRcChanConf& conf, const TRcCalDescA& calDesc, double interval) const;

    // Whether a sampling frequency lies within a list of calibration
    // frequencies, 1 Hz of slack at both ends; an empty list accepts nothing.
    static bool IsFreqInCalList(double frequency, const std::set<double>& frequencies);

    // The channel's calibration setup: its full scale, its offset in volts,
    // its full scale in volts, its bandwidth limits for calibration.
    bool SetChannelFullScale(const MvFixedFS& fullScale, const TRcChanDesc& chanDesc);
    bool SetChannelOffset(double volts, const TRcChanDesc& chanDesc);
    double GetChannelFullScale(const TRcChanDesc& chanDesc) const;
    int32_t GetNbrBandwidths(const TRcChanDesc& chanDesc) const;
    MvBandWidthLimit GetBandwidth(const TRcChanDesc& chanDesc, int32_t i) const;
    // The calibration full scales of the board's channel 0; their count.
    int32_t ListFScalesForCalibration(MvFixedFS* fullScales) const;
    int32_t GetNbrFullScales() const;
    MvFixedFS GetFullScale(int32_t i) const;
    // The impedance of the channel's calibration setup for the impedance
    // class, given the user's impedance of the channel.
    static DDrStatus SetCalImpIndex(const TRcChanDesc& chanDesc, const MvCalImpIndex& impIndex);

    // The text of the calibration setup's channel combination; empty while
    // unbound.
    std::string GetPathString() const;
    // The settings of the configuration's channel in the calibration setup,
    // in one line; empty while unbound.
    std::string GetChannelSettingsInfo(const TRcChanConf& conf) const;
    // The calibration time base's sampling interval in force; 0 without one.
    double GetSampInterval() const;

    TRcInstr* GetInstrP() const { return instr; }
    TRcBoard* GetBoardP() const { return board; }
    TRcTbSetup* GetTimeBaseSetup() const { return tbSetup; }
    TRcLUVSetup* GetLUVSetup() const { return luvSetup; }
    TRcTriggerSetup* GetTriggerSetup() const { return triggerSetup; }
    MvCalStyle GetCalibrationStyle() const { return calStyle; }
    int32_t GetDataBits() const { return dataBits; }

    // The channel that entry i of the used-channel mask stands for: the
    // highest of the low nbrChannels bits is channel 0. -1 when fewer
    // channels are used.
    static int32_t GetChannelOfIndex(int32_t usedMask, int32_t nbrChannels, int32_t i);

    // The statistics of the reads over a trace of `nominal` samples; the
    // last 32 of them are never used. Sums are 64-bit and divided as reals.
    // A read with no usable sample answers 0 and reports it.
    template <typename Sample>
    static TraceAverage AverageOfTrace(const Sample* samples, int32_t nominal, int32_t streams,
                                       ADCAverageTraceType position, int32_t shift);
    // Per stream of `streams` interleaved ones; false with zeros when no
    // sample is usable.
    template <typename Sample>
    static bool MultiAverageOfTrace(const Sample* samples, int32_t nominal, int32_t streams, int32_t shift,
                                    double* means);
    template <typename Sample>
    static bool MultiSigmaOfTrace(const Sample* samples, int32_t nominal, int32_t streams, int32_t shift,
                                  double* means, double* sdevs);
    // The least-squares delay of each stream from `firstStream` on behind
    // stream 0, in stream periods, for a locally linear signal.
    template <typename Sample>
    static bool PhaseDelayOfTrace(const Sample* samples, int32_t nominal, int32_t streams,
                                  int32_t firstStream, int32_t shift, double* out);

    // Dumps an acquisition as a text trace into
    // "<directory>/CalAcquistions/<name>/", with the failing value's log
    // beside it when one is given; the working directory stays where it is.
    // At most `available` samples are read; the serial, name and settings
    // texts cannot lead out of the folder.
    static DDrStatus OutputAcquisition(const TRcBoard& board, const TRcInstrSetup& setup,
                                       const TRcChanConf& conf, const void* samples, int32_t available,
                                       int32_t skip, int32_t bits, int32_t shift,
                                       const std::string& directory, const char* name, int32_t acqNbr,
                                       const UTlLogFile* log);
    // The same for this service's board and calibration setup into the
    // calibration folder; nothing is written while the service is unbound.
    DDrStatus OutputAcquisition(const TRcChanConf& conf, const void* samples, int32_t bits, int32_t shift,
                                const char* name, int32_t acqNbr, const UTlLogFile* log) const;

    // The label that names an acquisition in its dump file.
    static std::string GetAcquisitionLabel(int32_t acqNbr);
    // A text made fit to be one component of a path: separators replaced,
    // "." and ".." refused (empty).
    static std::string GetPathComponent(const std::string& text);

protected:
    // Takes the calibration setup's channel-combination, time-base and
    // trigger setups as the ones the service changes.
    void BindCalibrationSetup(TRcInstrSetup& setup);

    uint8_t dataBits;
    uint8_t nbrDigChannels;
    int32_t defaultNbrSamples;
    TRcTbSetup* tbSetup = nullptr;
    TRcInstr* instr = nullptr;
    TRcBoard* board;
    TRcInstrSetup* calSetup = nullptr;
    TRcLUVSetup* luvSetup = nullptr;
    TRcTriggerSetup* triggerSetup = nullptr;
    double settlingTime = -1.0;
    MvCalStyle calStyle;
};
