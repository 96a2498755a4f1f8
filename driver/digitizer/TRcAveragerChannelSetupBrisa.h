#pragma once

#include "TRcChannelSetup.h"
#include "UTlAttrCoherentEnum.h"
#include "UTlAttrCoherentScale.h"
#include "UTlScale.h"

#include <array>
#include <cstdint>

class TRcAcqSetup;

// The per-channel averager settings of the Brisa family (threshold, noise
// base, inversion, histogram increment, peak hysteresis) on top of the
// channel's vertical settings; it serves as the channel's setup wherever a
// plain channel setup would. Its scales follow the channel's full scale and
// offset at every update.
class TRcAveragerChannelSetupBrisa : public TRcChannelSetup
{
public:
    TRcAveragerChannelSetupBrisa(UTlAttrList& attrList, const TRcChanDesc& chanDesc,
                                 const Visibility& visibility);
    ~TRcAveragerChannelSetupBrisa() override;

    void BackAnnotate() override;
    void SaveSetup() override;
    DDrStatus Update() override;
    using TRcChannelSetup::Copy;
    TRcChannelSetup& Copy(const TRcChannelSetup& other) override;

    // Keeps the acquisition-mode setup, once the instrument's setups exist,
    // and updates.
    void AssignSetupDependencies(const TRcAcqSetup& acqSetup);
    // Indexes counted from 0 at the lowest point of their scales.
    int32_t GetThresholdIndex() const;
    int32_t GetNoiseBaseIndex() const;
    // The peak hysteresis in converter codes.
    int32_t GetValidPeakAdcCodes() const;
    int32_t GetStartPeakAdcCodes() const;

    enum Increment : int32_t
    {
        IncrementByOne = 1,
        IncrementByValue = 2
    };
    enum InvertData : int32_t
    {
        InvertDataOff = 0,
        InvertDataOn = 1
    };
    enum NoiseBaseEnabled : int32_t
    {
        NoiseBaseEnabledOff = 0,
        NoiseBaseEnabledOn = 1
    };
    enum ThresholdEnabled : int32_t
    {
        ThresholdEnabledOff = 0,
        ThresholdEnabledOn = 1
    };

    // Each setting's requested (0), current (1) or saved (2) value. A
    // setter stores the request and brings the setting's current value to
    // it within its limits, answering MORVANE_WARN_SETUP_ADAPTED when that
    // differs; the setup as a whole is the caller's to update.
    int32_t GetIncrement(const UTlVar::Status& status) const
    {
        return m_TDCHistogramIncr.GetVar().Get(status);
    }
    DDrStatus SetIncrement(Increment value);
    int32_t GetInvertData(const UTlVar::Status& status) const { return m_invertData.GetVar().Get(status); }
    DDrStatus SetInvertData(InvertData value);
    int32_t GetNoiseBaseEnabled(const UTlVar::Status& status) const
    {
        return m_noiseBaseEnabled.GetVar().Get(status);
    }
    DDrStatus SetNoiseBaseEnabled(NoiseBaseEnabled value);
    double GetNoiseBase(const UTlVar::Status& status) const { return m_noiseBase.Get(status); }
    DDrStatus SetNoiseBase(double value);
    int32_t GetThresholdEnabled(const UTlVar::Status& status) const
    {
        return m_thresholdEnabled.GetVar().Get(status);
    }
    DDrStatus SetThresholdEnabled(ThresholdEnabled value);
    double GetThreshold(const UTlVar::Status& status) const { return m_threshold.Get(status); }
    DDrStatus SetThreshold(double value);
    double GetStartPeak(const UTlVar::Status& status) const { return m_peakHystStartDelta.Get(status); }
    DDrStatus SetStartPeak(double value);
    double GetValidPeak(const UTlVar::Status& status) const { return m_peakHystValidDelta.Get(status); }
    DDrStatus SetValidPeak(double value);

private:
    static constexpr size_t NbrAttributes = 8;

    std::array<UTlAttrA*, NbrAttributes> Attributes();
    template <typename Action> void ForEachCoherent(Action action);
    static int32_t IndexOnScale(const UTlAttrCoherentScale& attribute);
    double FullScaleVolts() const;
    bool IsAveragerMode() const;

    UTlAttrList& m_list;
    // Converter codes: 2 to the channel's data bits.
    int32_t m_codes;
    UTlAttrCoherentEnum m_TDCHistogramIncr;
    UTlAttrCoherentEnum m_invertData;
    UTlAttrCoherentEnum m_noiseBaseEnabled;
    UTlAttrCoherentScale m_noiseBase;
    UTlAttrCoherentEnum m_thresholdEnabled;
    UTlAttrCoherentScale m_threshold;
    UTlAttrCoherentScale m_peakHystStartDelta;
    UTlAttrCoherentScale m_peakHystValidDelta;
    std::array<bool, 3> m_incrAvailable{false, true, true};
    std::array<bool, 2> m_offOnAvailable{true, true};
    std::array<bool, 2> m_noiseBaseAvailable{true, false};
    UTlScale m_thresholdScale{0.0, 1.0, 2};
    UTlScale m_noiseBaseScale{0.0, 1.0, 2};
    UTlScale m_peakScale;
    const TRcAcqSetup* m_acqSetup = nullptr;
};
