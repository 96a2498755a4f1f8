#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "MvCkState.h"
#include "MvCombineFactor.h"
#include "UTlAttrCoherentDouble.h"
#include "UTlAttrCoherentEnum.h"
#include "UTlAttrCoherentEnumDouble.h"
#include "UTlAttrCoherentLong.h"
#include "UTlAttrDouble.h"
#include "UTlAttrDoubleFunction.h"
#include "UTlAttrLongFunction.h"
#include "UTlSetupBase.h"
#include "UTlVar.h"

class DDrStatus;
class TRcAcqSetup;
class TRcBoardConfA;
class TRcDescBoardA;
class TRcDescTbExtA;
class TRcDescTrigA;
class TRcLUVSetup;
class TRcTbSetupDiscrete;
class TRcZkbusSetup;
class UTlAttrList;
struct TRcVcoSetting;

// The horizontal setup of a digitizer instrument: clock source, sampling
// interval, record length, segments and banks, memory usage, trigger delay,
// external clock and trigger hold-off, each an attribute with requested,
// coherent and saved values. Update brings the requests within what the
// board, the acquisition mode and the channel combination allow; the
// families program the hardware from the coherent values. The internal
// clock's sampling grid comes from a subclass: a synthesizer's fine scales
// or a list of fixed rates.
class TRcTbSetup
{
public:
    // Where an acquisition keeps its data and its segment descriptors.
    enum MemoryUsage : int32_t
    {
        MemoryInternal = 0,
        MemoryExternal = 1,
        MemoryExtDataIntDesc = 2,
    };

    static constexpr int32_t NbrClockStates = 5;
    static constexpr int32_t NbrMemoryUsages = 3;
    // The scale tables of the combine factors 0, 1 and 2; a higher factor
    // has none.
    static constexpr int32_t NbrCombineFactors = 3;
    // External-clock records of one combine factor beyond these are left out.
    static constexpr int32_t MaxExtCkRecords = 22;
    static const char* const s_clockStateNames[NbrClockStates];
    static const char* const s_memoryUsageNames[NbrMemoryUsages];

    TRcTbSetup(const TRcTbSetup&) = delete;
    TRcTbSetup& operator=(const TRcTbSetup&) = delete;
    // Removes every attribute from the list, a copy's too: a setup that
    // received a copy may have been published, and the list must never keep
    // an attribute that is gone.
    virtual ~TRcTbSetup();

    virtual DDrStatus BackAnnotate();
    // The setup as a setup of discrete rates, null when it is not one: the
    // readout asks on every read, where a cross-cast would cost more.
    virtual const TRcTbSetupDiscrete* AsDiscrete() const { return nullptr; }
    // Takes the other's coherent state; availability stays this setup's own.
    virtual TRcTbSetup& Copy(const TRcTbSetup& other);
    virtual DDrStatus SaveSetup();
    virtual void SetPLLFreqAndSparsers(const TRcVcoSetting& setting) = 0;
    virtual DDrStatus Update(bool acquisitionRunning);
    virtual DDrStatus SetIntCkSampInterval(double seconds) = 0;
    virtual double GetIntCkSampInterval(const UTlVar::Status& status) const = 0;
    virtual bool GetIsHighResSampleRate() const = 0;
    // The interval that many grid steps longer (positive) or shorter;
    // atLimit tells that the grid ended first.
    virtual double NextSampIval(int32_t steps, bool* atLimit) const = 0;

    // Requests, made coherent by Update.
    DDrStatus SetSampInterval(double seconds);
    DDrStatus SetDelay(double seconds);
    // The requested record length and segment count, as the calibrations
    // set them on their own setup.
    DDrStatus SetMemSamples(int32_t samples)
    {
        return m_memSamples.Set(samples, UTlAttrA::Consistency::SetOnly);
    }
    DDrStatus SetMemSegments(int32_t segments)
    {
        return m_memSegments.Set(segments, UTlAttrA::Consistency::SetOnly);
    }
    // The external clock's ratio ("extCkRatio") and threshold
    // ("ckThreshLvl"), which the calibrations take over from the user's
    // setup.
    double GetExtCkRatio() const { return m_extCkRatio.Get(); }
    double GetExtClkThreshold(const UTlVar::Status& status) const { return m_extClkThreshold.Get(status); }
    // The external clock's reference frequency, hertz.
    double GetExtClkRefFreq(const UTlVar::Status& status) const { return m_extClkRefFreq.Get(status); }
    DDrStatus SetExtClkThreshold(double volts)
    {
        return m_extClkThreshold.Set(volts, UTlAttrA::Consistency::SetOnly);
    }
    DDrStatus SetClockState(MvCkState state, bool unused);
    // Coheres the requested clock state alone, as Update does first, and
    // answers the state in force: the setups updated before the timebase
    // follow it, not a request the module cannot take.
    MvCkState UpdateClockState();
    DDrStatus SetTrigHoldByTimeValue(double seconds);
    // The coherent hold-off time, seconds.
    double GetTrigHoldByTimeValue() const { return m_trigHoldByTimeValue.Get(); }
    // The maximum delay between channels, which the memory layout provides for.
    DDrStatus SetMaxInterChannelDelay(double seconds);

    double GetSampInterval(const UTlVar::Status& status) const;
    double GetDelay(const UTlVar::Status& status) const;
    MvCkState GetClockState(const UTlVar::Status& status) const;
    int32_t GetMemSamples(const UTlVar::Status& status) const;
    int32_t GetMemSegments(const UTlVar::Status& status) const;
    int32_t GetMemBanks(const UTlVar::Status& status) const;
    MemoryUsage GetMemUsage(const UTlVar::Status& status) const;
    double GetMaxInterChannelDelay(const UTlVar::Status& status) const;
    // The external clock's delay in samples ("ckDelay").
    int32_t GetExtClkDelay(const UTlVar::Status& status) const;
    // Converters per channel times demultiplexing times converters per
    // channel of the board: the samples the memory takes at once.
    int32_t GetAcqGroup(const UTlVar::Status& status) const;
    MvCombineFactor GetCombineFactor(const UTlVar::Status& status) const;
    double MinPossibleDelay() const;
    double MaxPossibleDelay() const;
    // The hold-off in resolution steps, rounded half up, at most 2^32 - 1.
    uint32_t GetTrigHoldByTimeCount() const;
    double GetRequestedExtSampFrequency() const;
    bool HasSar() const { return m_hasSar; }
    int32_t MaxBanks() const;
    // The "TB..." items of the instrument information.
    DDrStatus GetInfo(const char* name, void* result) const;

    // Set by every request that needs a full update, cleared by Update.
    bool GetSetupChanged() const { return m_setupChanged; }
    void SetSetupChanged() { m_setupChanged = true; }
    // Raised by the sync-bus-1 connection test while it runs.
    bool GetConnectionTest() const { return m_connectionTest; }
    void SetConnectionTest(bool running) { m_connectionTest = running; }

    // Memory.
    void InitMemUsage(bool init);
    int32_t MaxMemSegments() const;
    uint64_t MaxMemSamples() const;
    DDrStatus SetMemBanks(int32_t banks);
    void UpdateOptimizedForConfigMemory(bool acquisitionRunning);
    // The shortest internal-clock interval whose window, with at most
    // maxSamples samples, covers the time window; the setup is left as found.
    static DDrStatus BestSampInterval(TRcTbSetup& setup, uint64_t maxSamples, double timeWindow,
                                      double* sampInterval, uint64_t* nominalSamples);

    // External clock.
    DDrStatus SetExtCkFrequencies(double inputFreq, double samplingFreq);
    double GetExtCkSampFreq(const UTlVar::Status& status) const;
    // The external-clock record chosen by "extSparsing".
    int32_t GetExtClkSampIndex(const UTlVar::Status& status) const
    {
        return m_extClkSampIndex.GetEnum(status);
    }
    // The frequency at the external clock input ("extInputFreq"), Hz.
    double GetExtInputFreq(const UTlVar::Status& status) const;
    int32_t GetNearestIndexExtCkContinuous(const MvCombineFactor& factor, double baseFreq, double wantedFreq,
                                           bool restrict) const;
    void GetExtCkContinuousSparsers(int32_t* first, int32_t* second) const;
    double NextExtSFreq(int32_t steps) const;
    double GetMaxExtInputFreq() const { return m_maxExtInputFreq; }
    // The module's sync-bus setup, kept for the parts that program the clock.
    const TRcZkbusSetup& GetZkbusSetup() const { return m_zkbusSetup; }

protected:
    TRcTbSetup(UTlAttrList& attrList, const TRcDescBoardA& boardDesc, const TRcDescTrigA& trigDesc,
               const TRcDescTbExtA& extDesc, const TRcLUVSetup& luvSetup, const TRcBoardConfA* boardConf,
               const TRcZkbusSetup& zkbusSetup, TRcAcqSetup& acqSetup,
               const UTlSetupBase::Visibility& visibility, bool hasSar);

    // Limits and defaults of every attribute, once the subclass has its grid.
    void Init();

    UTlAttrList& GetAttrList() const { return m_attrList; }
    const TRcDescBoardA& GetBoardDesc() const { return m_boardDesc; }
    const TRcLUVSetup& GetLUVSetup() const { return m_luvSetup; }
    const TRcAcqSetup& GetAcqSetup() const { return m_acqSetup; }
    bool IsPublished() const { return m_visibility.GetLevel() == UTlSetupBase::Visibility::Publish; }
    bool IsCalibration() const { return m_visibility.GetLevel() == UTlSetupBase::Visibility::Calibration; }
    // Whether the board configuration asks to keep a synthesizer setting
    // given from outside.
    bool UsesOwnVcoSettings() const;

private:
    void RemoveAttributes();
    // The external-clock records of each combine factor as the "extSparsing"
    // attribute sees them. A copied attribute goes on reading the tables of
    // the setup it came from, which therefore live as long as either needs
    // them.
    struct ExtCkTables
    {
        std::array<int32_t, NbrCombineFactors> counts{};
        std::array<std::array<bool, MaxExtCkRecords>, NbrCombineFactors> available{};
        std::array<std::array<double, MaxExtCkRecords>, NbrCombineFactors> inverseRatios{};
        // The availability of a factor without records.
        std::array<bool, MaxExtCkRecords> none{};
    };

    // The attributes whose requested and saved values follow the coherent
    // ones in BackAnnotate and SaveSetup.
    std::array<UTlAttrCoherentA*, 12> CycledAttributes();
    int32_t IsHighResSampleRateValue() const { return GetIsHighResSampleRate() ? 1 : 0; }
    int32_t TimebaseType() const;
    uint64_t MemDepthPerBank(bool limitToInternal) const;
    // Samples that a start-on-trigger segment takes beside its record.
    uint64_t StartOnTrigOverhead(uint64_t converters, uint64_t group) const;
    // Segments, record length and delays within the memory's limits.
    void UpdateMemoryLimits();
    // The most segments the memory holds with the record in force.
    int32_t MostSegments() const;
    // Limits the segments, then the record; answers the segments' ceiling.
    int32_t LimitSegmentsAndSamples();
    // The records of the external clock of a combine factor, at most 22.
    int32_t NbrExtCkRecords(const MvCombineFactor& factor) const;
    double ExtCkRecordRatio(const MvCombineFactor& factor, int32_t index) const;
    void InitExtClock();
    bool* ExtCkAvailable(const MvCombineFactor& factor) const;
    // Makes "extSparsing" list the records of that combine factor.
    void ListExtCkRecords(const MvCombineFactor& factor);
    // The real samples of a segment, with the values of one view.
    uint64_t RealSamplesPerSegment(const UTlVar::Status& status) const;
    // The board configuration's real samples of a segment for a nominal count,
    // with the coherent values; also its reserved groups and largest nominal
    // count of the same size.
    uint64_t AskRealNbrSamples(uint64_t nominal, int32_t segments, uint64_t* reserved,
                               uint64_t* largest) const;

    UTlAttrList& m_attrList;
    const TRcDescBoardA& m_boardDesc;
    const TRcDescTrigA& m_trigDesc;
    const TRcDescTbExtA& m_extDesc;
    const TRcLUVSetup& m_luvSetup;
    const TRcBoardConfA* m_boardConf;
    const TRcZkbusSetup& m_zkbusSetup;
    TRcAcqSetup& m_acqSetup;
    UTlSetupBase::Visibility m_visibility;
    bool m_hasSar;
    bool m_setupChanged = true;
    bool m_connectionTest = false;

    UTlAttrCoherentDouble m_delay;
    UTlAttrCoherentLong m_memSamples;
    UTlAttrCoherentLong m_memSegments;
    UTlAttrCoherentLong m_memBanks;
    UTlAttrCoherentEnum m_memUsage;
    UTlAttrCoherentEnum m_clockState;
    UTlAttrCoherentLong m_extClkDelay;
    UTlAttrCoherentDouble m_extClkThreshold;
    UTlAttrCoherentDouble m_extClkRefFreq;
    UTlAttrCoherentEnumDouble m_extClkSampIndex;
    UTlAttrDoubleFunction<TRcTbSetup> m_attrExtClkSampFreq_func;
    UTlAttrDouble m_extCkRatio;
    UTlAttrLongFunction<TRcTbSetup> m_isHighResSampRate_func;
    UTlAttrCoherentDouble m_holdByTimeValueResolution;
    UTlAttrCoherentDouble m_trigHoldByTimeValue;
    // No attribute: an unlisted coherent real keeps its three values.
    UTlAttrCoherentDouble m_maxInterChannelDelay;

    std::array<bool, NbrClockStates> m_clockAvailable{};
    std::array<bool, NbrMemoryUsages> m_memUsageAvailable{};
    uint64_t m_memPerBank = 0;
    // The trigger delay last asked for under "ExtCkContinuous".
    double m_extClkDelayTime = 0.0;
    double m_thresholdRange = 0.0; // mV
    double m_maxExtInputFreq = 0.0;
    double m_lastExtSampFreq = 0.0;
    // The external sampling frequency last asked for, until an update has
    // seen the converters per channel and the combine factor the clock
    // state leaves (0 when none waits), and those it was matched on.
    double m_wantedExtSampFreq = 0.0;
    int32_t m_wantedExtSampConverters = 0;
    MvCombineFactor m_wantedExtSampFactor = 0;
    std::shared_ptr<ExtCkTables> m_extCkTables;
    std::shared_ptr<ExtCkTables> m_extCkTablesInForce;
    // The combine factor whose records "extSparsing" lists.
    MvCombineFactor m_extCkFactorListed = 0;

    // Requests the "extSparsing" record nearest the wanted frequency on the
    // coherent input frequency, converters per channel and combine factor.
    void SelectExtClkSampIndex(double wantedFreq);
};
