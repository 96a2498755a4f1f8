#pragma once

#include "DDrStatus.h"
#include "MvCalControls.h"
#include "MvCalImpIndex.h"
#include "MvCalStyle.h"
#include "MvChannelCodes.h"
#include "MvPath.h"
#include "TRcCalStatus.h"
#include "UTlTimer.h"

#include <cstdint>
#include <set>
#include <string>

class TRcBoard;
class TRcBoardConfA;
class TRcCalDescA;
class TRcCalFlags;
class TRcChanDesc;
class TRcDescBoardA;
class TRcInstr;
class TRcInstrSetup;
class TRcLUVSetup;
class TRcTbSetup;
class TRcTriggerSetup;
class TRcVcoSetting;
class TRcZkbusSetup;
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
    virtual void SetTimeBaseWithCalibrationVCOSettings(const TRcVcoSetting& setting) const = 0;
    virtual int32_t GetMaxNominalSamples() const = 0;
    virtual int32_t GetDefaultNbrSamples() const;
    virtual int32_t GetArraySize() const = 0;

    // The settings a calibration step applies (see TRcCalSeqSetup). Each
    // reports a clock the time base cannot run at, a channel setting it
    // refused, or an unbound service by returning false.
    virtual bool SetPath(MvPath path);
    virtual bool SetTimeBaseConfigIntCk(double frequency);
    virtual bool SetTimeBaseConfigExtCk(const ExtCkFreqType& type);
    // The board's channel descriptor (see TRcBoard::GetDigChanDesc); null
    // without a board.
    virtual const TRcChanDesc* GetDigChanDesc(int32_t channel) const;
    virtual bool SetChannelFullScaleAndImp(const TRcChanDesc& chanDesc, const int32_t& input,
                                           const MvFixedFS& fullScale, const MvCalImpIndex& impIndex);
    virtual bool SetChannelBwLimit(const TRcChanDesc& chanDesc, const MvBandWidthLimit& bwLimit);
    // The instrument's calibration folder ("CALPATH"); empty when the
    // service is bound to no instrument.
    virtual std::string GetCalibrationPath() const;

    // Binds the service to the instrument's calibration setup before a
    // calibration: internal clock, one segment, the calibration record
    // length, the settling time as trigger delay.
    void SetInstrP(TRcInstr* instrument, double settlingMicroseconds);
    // The board configuration in and out of calibration mode.
    void SetReadyForCal();
    void SetReadyForAqc(const TRcCalStatus& status);
    TRcBoardConfA* GetBoardConf() const;
    TRcInstrSetup* GetUserSetupP() const;
    bool IsAnZKBUS() const;
    bool IsAnZKBUSSlave() const;
    void AddCalFlag(const MvCalControls& flag);
    void RemoveCalFlag(const MvCalControls& flag);
    std::string CalFlagString() const;
    void ResetTimers();
    // Recomputes the calibration setup and the board configuration from it.
    void Update(bool skipFirmware);
    // The channel's configuration in the calibration and in the user setup.
    TRcChanConf GetChanConfCal(const TRcChanDesc& chanDesc) const;
    TRcChanConf GetChanConfUser(const TRcChanDesc& chanDesc) const;
    // The board's own calibration signal on the channel's input, or the
    // user's external one.
    void SetUseExternalCalSignal(const TRcChanDesc& chanDesc, bool external);

    // Acquisitions on the calibration setup. Each does nothing once the
    // calibration is cancelled, and all but the two waits nothing once the
    // status is interrupted; they merge their start statuses into it.
    TRcCalStatus& AcquireNothing_OnlyLoadRegisters(TRcCalStatus& status);
    TRcCalStatus& AcquireNothing_OnlyComputeConfig(TRcCalStatus& status);
    TRcCalStatus& AcquireTrig_ReturnImmediately(TRcCalStatus& status);
    TRcCalStatus& AcquireNormal_ForceTrig_WaitEnd(TRcCalStatus& status);
    TRcCalStatus& AcquireTDC_WaitEnd(TRcCalStatus& status);
    // Forces the trigger while the pre-trigger count runs, 60 times at most
    // 50 ms apart; its status never reaches the calibration's.
    TRcCalStatus& AcqForceTrig(TRcCalStatus& status);
    // Polls the end of the acquisition 20000 times at most without pause; a
    // poll that finds it stopped ends the wait, else the acquisition timed
    // out.
    TRcCalStatus& AcqWaitEnd(TRcCalStatus& status);
    bool IsCalibrateCancel() const;
    // Sets the verdict to cancelled when the calibration is.
    bool IsCalibrateCancel(TRcCalStatus& status) const;
    // The mean and deviation of ten TDC counts of segment 0, always divided
    // by ten, also when a cancel or a time-out ends them early.
    TRcCalStatus& ReadTDCAverage(double* mean, double* sdev, TRcCalStatus& status);
    // The mean and deviation of the bin index over the board's histogram of
    // `size` 8-bit bins, counting only bins that hold 2 or more; with no such
    // bin the outputs keep their values.
    TRcCalStatus& ReadTDCAverageHardware(int32_t size, double* mean, double* sdev, TRcCalStatus& status);
    // The first and last bin of the board's histogram that hold more than
    // 20, both 0 when none does.
    TRcCalStatus& ReadTDCMinAndMaxHardware(int32_t size, int32_t* minimum, int32_t* maximum,
                                           TRcCalStatus& status);
    // The lowest and highest TDC count over 200 segments.
    TRcCalStatus& ReadTDCMinAndMaxSoftware(int32_t* minimum, int32_t* maximum, TRcCalStatus& status);

    // The time spent acquiring and reading, for the calibration log.
    std::string GetTimerMeasures() const;

    static constexpr int32_t MaxWaitPolls = 20000;
    static constexpr int32_t MaxForceTrigRetries = 60;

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
    // The frequencies at which the calibration time base runs (and, with
    // FreqFilterDelayCase, the board configuration has a delay case of 1 or
    // more); any other filter keeps none. The time base is left at the last
    // frequency tried.
    std::set<double> RemoveInvalidFreq(const std::set<double>& frequencies, const FreqFilter& filter);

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
    // The same for the board's external trigger input; none, and 5 V,
    // when the input has no channel setup.
    int32_t GetNbrExtTrigFullScales() const;
    MvFixedFS GetExtTrigFullScale(int32_t i) const;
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
    // The trace of the configuration's channel with the read's status;
    // cancelled reads return MORVANE_ERROR_OPERATION_CANCELLED.
    virtual DDrStatus ReadTraceSamples(const TRcChanDesc& chanDesc, const void*& samples) = 0;
    // Reads the configuration's channel into `samples` and dumps it when the
    // flags ask so; an unknown channel is a wrong measure.
    TRcCalStatus TakeTrace(const TRcChanConf& conf, const void*& samples, int32_t shift, const char* name,
                           const TRcCalFlags& flags, int32_t acqNbr, UTlLogFile* log);
    // The reads of both sample widths over `streams` interleaved streams of
    // codes shifted right by `shift`.
    template <typename Sample>
    TRcCalStatus ReadAverage(const TRcChanConf& conf, double* mean, double* sdev,
                             ADCAverageTraceType position, int32_t streams, int32_t shift, const char* name,
                             const TRcCalFlags& flags, int32_t acqNbr, UTlLogFile* log);
    template <typename Sample>
    TRcCalStatus ReadMultiAverage(const TRcChanConf& conf, double* means, int32_t shift, const char* name,
                                  int32_t acqNbr, const TRcCalFlags& flags, UTlLogFile* log);
    template <typename Sample>
    TRcCalStatus ReadMultiSigma(const TRcChanConf& conf, double* means, double* sdevs, int32_t shift,
                                const char* name, int32_t acqNbr, const TRcCalFlags& flags, UTlLogFile* log);
    // The trace of a delay read with `shifts` + 1 windows, each one sample
    // later; none past the 32 spare samples.
    template <typename Sample>
    TRcCalStatus ReadDelayTrace(const TRcChanConf& conf, int32_t shifts, int32_t shift,
                                const TRcCalFlags& flags, int32_t acqNbr, UTlLogFile* log,
                                const Sample*& samples);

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
    TRcZkbusSetup* zkbusSetup = nullptr;
    UTlTimer waitEndTimer{"AcqWaitEnd"};
    UTlTimer multiAverageTimer{"ReadTraceMultiAverage"};
    UTlTimer averageTimer{"ReadTraceAverage"};
    double settlingTime = -1.0;
    MvCalStyle calStyle;
};
