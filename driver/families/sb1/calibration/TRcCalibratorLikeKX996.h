#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MvChannelCodes.h"
#include "MvCkState.h"
#include "TRcCalibratorA.h"
#include "TRcCalibratorDelay.h"
#include "TRcCalibratorGain.h"
#include "TRcCalibratorOffset.h"
#include "TRcCalibratorOffsetRelative.h"
#include "TRcCalibratorTDC.h"
#include "TRcCalibratorTrigger.h"
#include "TRcVcoSetting.h"
#include "UTlLogFile.h"

class DDrCalProgress;
class TRcBoard;
class TRcCalDescKX996;
class TRcCalFlags;
class TRcCalStatus;
class TRcCalTimers;
class TRcCalibratorMeasuresShort;
class TRcDesc;
class TRcDescBoardA;
class TRcLUVSetup;
class TRcTbSetup;
class UTlAttrList;

// The calibrator of the KX996 boards: per converter and calibrated full
// scale its gain and relative-offset calibrators, per channel and full scale
// an offset calibrator, per channel a trigger calibrator, per external
// trigger input and full scale one more, and per board a TDC and a delay
// calibrator; the corrections the parts and the board configuration look up
// in them, and the table of corrections a calibration writes.
//
// The tables hold eight channels, eight converters and eight external
// inputs; a look-up outside them answers as an uncalibrated calibrator.
class TRcCalibratorLikeKX996 : public TRcCalibratorA
{
public:
    static constexpr int32_t MaxChannels = 8;
    static constexpr int32_t MaxAdcs = 8;
    static constexpr int32_t NbrFullScales = 42;
    // The clock settings a full calibration steps through.
    static constexpr int32_t NbrCalVcoSettings = 5;
    using CalVcoTable = std::array<TRcVcoSetting, NbrCalVcoSettings>;
    // The samples of the converter-order check.
    static constexpr int32_t NbrAutoCheckSamples = 9000;
    static constexpr const char* CsvHeader =
        "Imp,Path,BwLimit,Coupling,FScale,DelIndx,IntChan,Nbr,CalCategory,CalName,BoardTemp,Time,IterNb,"
        "Status,Freq,Value\n";

    // The service, the board and the progress may be null for a calibrator
    // that only answers look-ups (it calibrates nothing); the others must
    // outlive the calibrator.
    TRcCalibratorLikeKX996(TRcCalibratorMeasuresShort* measures, TRcBoard* board,
                           const TRcCalDescKX996& calDesc, TRcCalTimers& timers, UTlAttrList& attrList,
                           const TRcDesc& desc, UTlLogFile& calLog, DDrCalProgress* progress);
    ~TRcCalibratorLikeKX996() override;

    // The number of the channel's first converter, its reference.
    int32_t GetRefADCNbr(int32_t channel) const;
    // The calibrated full scale whose corrections a full scale uses: 0.5 V
    // for 0.25 and 0.5 V, 1 V for any other.
    static MvFixedFS GetCorrespondingFullScale(MvFixedFS fullScale);
    // Nothing to add: the buffer as it is.
    char* GetInfo(char* buffer, uint32_t size) const;

    // Types 0 (full), 2 (external clock) and 3 (the user's clock); the
    // correction table is written when the flags ask for it.
    DDrStatus Calibrate(const TRcCalFlags& flags, bool* calibrated) override;

    int32_t GetCorrOffsetDelta(const TRcChanDesc& chanDesc, const TRcCalAdcIndex& index, double adcRate,
                               double offset) const override;
    double GetCorrTrigGain(const TRcChanDesc& chanDesc, const MultiInput& input, Impedance impedance,
                           MvPath path, MvFixedFS fullScale, int32_t first, int32_t second) const override;
    // The origin by slope: 0 and 4 positive, 1 negative, 2 and 3 by the
    // first long; any other slope 0.
    int32_t GetCorrTrigOffset(const TRcChanDesc& chanDesc, const MultiInput& input, Impedance impedance,
                              MvPath path, MvFixedFS fullScale, int32_t first, int32_t second,
                              int32_t slope) const override;
    // The same delay for every path and delay case.
    int32_t GetCorrADCDelay(int32_t adc, MvPath path, double adcRate, MvDelayCase delayCase) const override;
    int32_t GetCorrADCGain(int32_t adc, const TRcCalAdcIndex& index, double adcRate) const override;
    int32_t GetCorrADCOffset(int32_t adc, const TRcCalAdcIndex& index, double adcRate) const override;
    int32_t GetIBiasCorrDac(const TRcChanDesc&, const TRcCalAdcIndex&, double) const override { return 0; }
    int32_t GetCorrADCSampEff(int32_t, MvPath, double, MvDelayCase) const override { return 0; }
    bool GetCorrTrigResyncInvert(MvPath, MvDelayCase, double, MvCkState) const override { return false; }
    double GetCorrTrigResyncDeltaT(MvPath, MvDelayCase, double, MvCkState) const override { return 0.0; }
    int32_t Support_GetLastCal() const override { return 0; }
    int32_t GetLastCalTimeStamp(const TRcChanDesc&) const override { return 0; }
    std::string GetLastCalTimeStampString(const TRcChanDesc&) const override { return {}; }
    double GetLastCalTemperature(const TRcChanDesc&) const override { return 0.0; }
    int32_t GetTDCRangeToUse(double adcRate) const override;
    double GetTDCRangeDelay(double adcRate) const override { return m_tdc->GetRangeDelay(adcRate); }
    double GetTDCTimePerBin(double adcRate) const override;
    DDrStatus OutputCalCorrCSVFile(const char* serial) override;
    void ClearCalCorrCSVFile() override;
    DDrStatus TestCalCurve(const TRcChanDesc& chanDesc, int32_t type, int32_t l3, double d4, int32_t l5,
                           int32_t l6, int32_t comb1, int32_t comb2, int32_t index, double interval,
                           int32_t l11, int32_t l12, int32_t count, double start, double end, double* x,
                           double* y) override;
    DDrStatus TestCalParam(const TRcChanDesc& chanDesc, int32_t param, MvFixedFS fullScale, double d4,
                           MvBandWidthLimit bwLimit, int32_t l6, int32_t comb1, int32_t comb2, int32_t adc,
                           double interval, int32_t trig1, int32_t trig2, int32_t* outLong,
                           double* outDouble) override;

    int32_t GetNBResynchInTor366(double adcRate) const { return m_tdc->GetNBResynchInTor366(adcRate); }
    int32_t GetSparserCountMaskTDC(int32_t interleave) const
    {
        return m_tdc->GetSparserCountMaskTDC(interleave);
    }

    // Whether the trigger look-ups have no entry for the channel at the full
    // scale: an external trigger input at a full scale it is not calibrated
    // at.
    bool IsTrigCorrIndicesInvalid(const TRcChanDesc& chanDesc, MvPath path, MvFixedFS fullScale,
                                  int32_t first, int32_t second) const;

    // Every channel at each calibration full scale over the calibration
    // clock settings and the user's, on the internal clock.
    DDrStatus CalibrateComplete(TRcCalibratorMeasuresShort& measures, const TRcCalFlags& flags);
    // The flags' channel, or every channel, at the user's clock setting, on
    // the external clock or the internal one.
    DDrStatus CalibrateUsingTimeBaseSettings(TRcCalibratorMeasuresShort& measures, const TRcCalFlags& flags,
                                             bool external);
    TRcCalStatus& CalibratePartial(TRcCalibratorMeasuresShort& measures, const TRcChanDesc& chanDesc,
                                   const TRcCalFlags& flags, double temperature, TRcCalStatus& calStatus);
    TRcCalStatus& CalibrateAtFullScale(TRcCalibratorMeasuresShort& measures, MvFixedFS fullScale,
                                       const TRcChanDesc& chanDesc, const TRcCalFlags& flags,
                                       double temperature, TRcCalStatus& calStatus);
    // One step: offset, gains, relative offset and delay in two passes,
    // then the trigger and the TDC, on a clock setting of its own. A full
    // (not partial) step above the fastest internal clock calibrates
    // nothing.
    TRcCalStatus& CalibrateAtFullScaleAndVCOSettings(TRcCalibratorMeasuresShort& measures,
                                                     MvFixedFS fullScale, const TRcChanDesc& chanDesc,
                                                     const TRcCalFlags& flags, const TRcVcoSetting& vco,
                                                     bool partial, double temperature,
                                                     TRcCalStatus& calStatus);
    void SetClockStateInternal(TRcCalibratorMeasuresShort& measures) const;
    void SetClockStateExternal(TRcCalibratorMeasuresShort& measures) const;
    // Unless the flags keep them, forgets the channel's offsets, gains,
    // relative offsets and trigger, the TDC's ranges and the delays (fast:
    // those of the channel's converters only).
    void ClearAllPreviousValues(TRcCalibratorMeasuresShort& measures, const TRcChanDesc& chanDesc,
                                const TRcCalFlags& flags, bool fast);
    // Logs, per clock setting, whether the FPGA's test ramps come from the
    // two converters in order and without stray values.
    void AutoCheck(TRcCalibratorMeasuresShort& measures, const TRcChanDesc& chanDesc,
                   const TRcCalFlags& flags);

    // The calibration clock settings: table B on boards past revision A.
    static const CalVcoTable& GetCalVcoTable(bool notRevA);
    // The two verdicts of the converter-order check over the first
    // NbrAutoCheckSamples samples: converter 0 (even samples) negative and
    // converter 1 positive; each converter's ramp never falling but to 0 or
    // -32768.
    struct AutoCheckResult
    {
        bool orderPassed = true;
        bool continuityPassed = true;
    };
    static AutoCheckResult CheckFpgaRamps(const short* samples);

    // The table of the last calibration, as the correction file holds it.
    const UTlLogFile& GetCorrectionLog() const { return m_logStats; }
    // The converters' delay codes by rate.
    TRcCalibratorDelay& GetDelayCalibrator() { return *m_delay; }

private:
    using GainRow = std::array<TRcCalibratorGain, NbrFullScales>;
    using OffsetRow = std::array<TRcCalibratorOffset, NbrFullScales>;
    using RelativeRow = std::array<TRcCalibratorOffsetRelative, NbrFullScales>;
    using TriggerRow = std::array<TRcCalibratorTrigger, NbrFullScales>;
    // The offsets, gains, relative offsets, triggers and converter delays
    // of every channel, and the board's TDC, as they were before a run
    // cleared them: an interrupted run puts back those of the channel it
    // stopped on and of the channels after it, and the TDC unless a
    // channel's steps measured it again whole.
    struct KeptChannels
    {
        std::array<OffsetRow, MaxChannels> offsets;
        std::array<GainRow, MaxAdcs> gains;
        std::array<RelativeRow, MaxAdcs> relOffsets;
        std::array<TRcCalibratorTrigger, MaxChannels> triggers;
        std::vector<TRcCalibratorDelayValue> delays;
        std::optional<TRcCalibratorTDC::KeptTables> tdc;
    };
    std::unique_ptr<KeptChannels> KeepChannels() const;
    void PutBackChannel(const KeptChannels& kept, const TRcChanDesc& chanDesc);
    void PutBackTdc(const KeptChannels& kept);

    static bool InTable(int32_t index, int32_t count) { return index >= 0 && index < count; }
    // The elementary calibrations of one step on the setting's channel
    // configuration.
    void CalibrateConverters(TRcCalibratorMeasuresShort& measures, MvFixedFS fullScale,
                             const TRcChanDesc& chanDesc, const TRcCalFlags& flags, const TRcVcoSetting& vco,
                             bool partial, double temperature, TRcCalStatus& calStatus);
    double BoardTemperature() const;
    static std::vector<MvFixedFS> CalibrationFullScales(const TRcCalibratorMeasuresShort& measures);
    // The user timebase's clock setting; a default one without it.
    TRcVcoSetting UserVcoSetting() const;
    // The user's clock state and threshold on the calibration timebase.
    static void TakeUserClock(TRcTbSetup& calibration, const TRcTbSetup& user, MvCkState clock);
    // The channel at the full scale without offset, as every calibration
    // measures it.
    static void AtFullScale(TRcCalibratorMeasuresShort& measures, MvFixedFS fullScale,
                            const TRcChanDesc& chanDesc);
    // Runs the work on the calibration setup with the channel combination
    // (comb1, comb2) and puts the combination back afterwards.
    DDrStatus OnCombination(int32_t comb1, int32_t comb2,
                            const std::function<DDrStatus(const TRcLUVSetup&)>& work);
    // The read-out of TestCalParam on the combination it set.
    DDrStatus ReadCalParam(const TRcChanDesc& chanDesc, int32_t param, MvFixedFS fullScale,
                           MvBandWidthLimit bwLimit, int32_t adc, double interval, int32_t* outLong,
                           double* outDouble) const;
    // The interval on the calibration timebase; refused unless the timebase
    // takes it exactly.
    DDrStatus ApplyInterval(double interval) const;
    // Sweeps the delay code of converter index of the channel from start to
    // end in count steps and measures its delay error (ns) at each; the
    // converter's code is put back afterwards.
    DDrStatus TestDelayCurve(const TRcChanDesc& chanDesc, MvPath path, int32_t index, double interval,
                             int32_t count, double start, double end, double* x, double* y);
    // Two values, then the k × k delays between the k interleaved
    // converters of the channel, at the sampling interval.
    DDrStatus TestCurrentDelays(const TRcChanDesc& chanDesc, MvPath path, double interval, double* y);
    // No sparser and two interleaved converters: the delays between
    // converters can be measured.
    bool IsDelayInterleaveMeasurable() const;
    // The user setup's timebase; null without one.
    const TRcTbSetup* UserTimebase() const;
    const TRcCalibratorTrigger& TriggerOf(const TRcChanDesc& chanDesc, MvFixedFS fullScale) const;
    // The channels and converters the tables hold of this board.
    int32_t NbrChannels() const;
    int32_t NbrAdcs() const;

    UTlAttrList& m_attrList;
    const TRcDescBoardA& m_boardDesc;
    TRcCalTimers& m_timers;
    double m_codeRange;
    UTlLogFile& m_calLog;
    TRcBoard* m_board;
    const TRcCalDescKX996& m_calDesc;
    DDrCalProgress* m_progress;
    TRcCalibratorMeasuresShort* m_measures;
    int32_t m_adcsPerChannel;
    std::unique_ptr<TRcCalibratorDelay> m_delay;
    std::array<GainRow, MaxAdcs> m_gains;
    std::array<OffsetRow, MaxChannels> m_offsets;
    // Its range look-up also publishes the range it answers, so the const
    // look-ups of this calibrator reach it through a pointer.
    std::unique_ptr<TRcCalibratorTDC> m_tdc;
    std::array<TRcCalibratorTrigger, MaxChannels> m_triggers;
    std::array<TriggerRow, MaxChannels> m_extTriggers;
    std::array<RelativeRow, MaxAdcs> m_relOffsets;
    UTlLogFile m_logStats;
    double m_maxIntCkFreq;
};
