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
    int32_t GetTDCHistogramIncr() const { return m_TDCHistogramIncr.Get(); }
    bool GetInvertData() const { return m_invertData.Get() != 0; }
    bool GetNoiseBaseEnabled() const { return m_noiseBaseEnabled.Get() != 0; }
    bool GetThresholdEnabled() const { return m_thresholdEnabled.Get() != 0; }
    double GetThreshold() const { return m_threshold.Get(); }
    double GetNoiseBase() const { return m_noiseBase.Get(); }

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
