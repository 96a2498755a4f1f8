#pragma once

#include <array>
#include <cstdint>

#include "TRcTbSetup.h"
#include "TRcVcoSetting.h"
#include "UTlAttrCoherentScale.h"
#include "UTlScale.h"

class TRcDescTbFineA;

// The timebase of a board whose sampling clock comes from a synthesizer with
// fine frequency steps: "samplingFreq" lies on the points of the scales the
// descriptor gives for the current combine factor, and the synthesizer
// setting follows the coherent frequency.
class TRcTbSetupFine : public TRcTbSetup
{
public:
    // Records of a combine factor beyond these are left out.
    static constexpr int32_t MaxScales = 28;
    // The frequency a grid without a usable scale keeps, Hz.
    static constexpr double DefaultSamplingFreq = 2e8;

    TRcTbSetupFine(UTlAttrList& attrList, const TRcDescBoardA& boardDesc, const TRcDescTrigA& trigDesc,
                   const TRcDescTbExtA& extDesc, const TRcDescTbFineA& fineDesc, const TRcLUVSetup& luvSetup,
                   const TRcBoardConfA* boardConf, const TRcZkbusSetup& zkbusSetup, TRcAcqSetup& acqSetup,
                   const UTlSetupBase::Visibility& visibility, bool hasSar);
    ~TRcTbSetupFine() override;

    DDrStatus BackAnnotate() override;
    TRcTbSetup& Copy(const TRcTbSetup& other) override;
    DDrStatus SaveSetup() override;
    // Takes the setting as its own; while the board configuration asks for
    // it, Update keeps it.
    void SetPLLFreqAndSparsers(const TRcVcoSetting& setting) override;
    DDrStatus Update(bool acquisitionRunning) override;
    DDrStatus SetIntCkSampInterval(double seconds) override;
    // The coherent interval is the synthesizer setting's.
    double GetIntCkSampInterval(const UTlVar::Status& status) const override;
    bool GetIsHighResSampleRate() const override;
    double NextSampIval(int32_t steps, bool* atLimit) const override;

    TRcVcoSetting GetVCOSettings() const { return m_vcoSetting; }
    // The setting of the coherent "samplingFreq".
    void GetPLLFreqAndSparsers(TRcVcoSetting& setting) const;
    // The rate at which the converters sample, Hz.
    double GetIntCkADCSampleRate() const;

private:
    using ScaleList = std::array<UTlScale, MaxScales>;

    double SynthesizerFrequency() const;
    // The usable scales of the current combine factor, or the one point of
    // the default frequency when it has none.
    void InstallScales();
    bool HasUsableScales(const MvCombineFactor& factor) const;

    const TRcDescTbFineA& m_fineDesc;
    std::array<ScaleList, NbrCombineFactors> m_scales{};
    std::array<int32_t, NbrCombineFactors> m_nbrScales{};
    std::array<int32_t, NbrCombineFactors> m_firstScale{};
    std::array<int32_t, NbrCombineFactors> m_extraSteps{};
    UTlScale m_defaultScale{DefaultSamplingFreq, DefaultSamplingFreq, 1};
    double m_stepMultiplier = 1.0;
    TRcVcoSetting m_vcoSetting{};
    UTlAttrCoherentScale m_sFreq;
};
