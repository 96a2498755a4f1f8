#pragma once

#include <array>
#include <cstdint>

#include "MvSampRate.h"
#include "TRcTbSetup.h"
#include "UTlCoherentEnum.h"

class TRcDescTbDiscreteA;

// The timebase of a board with a list of fixed sampling rates: "samplingFreq"
// is one of the 125 rates of MvSampRate, among those the board offers for the
// current combine factor and acquisition mode.
class TRcTbSetupDiscrete : public TRcTbSetup
{
public:
    static constexpr int32_t NbrSampRates = 125;
    // The sampling interval of each rate, seconds.
    static const std::array<double, NbrSampRates> s_sampIntervals;
    // The rates as one enumeration, for conversions; filled by InitStatics.
    // Never destroyed by exit (an unload deletes it): a thread that
    // configures or calibrates while the process ends converts rates after
    // the destructors of statics have run.
    static UTlCoherentEnum& s_rateForConversions;

    TRcTbSetupDiscrete(UTlAttrList& attrList, const TRcDescBoardA& boardDesc, const TRcDescTrigA& trigDesc,
                       const TRcDescTbExtA& extDesc, const TRcDescTbDiscreteA& discreteDesc,
                       const TRcLUVSetup& luvSetup, const TRcBoardConfA* boardConf,
                       const TRcZkbusSetup& zkbusSetup, TRcAcqSetup& acqSetup,
                       const UTlSetupBase::Visibility& visibility, bool hasSar);
    ~TRcTbSetupDiscrete() override;

    DDrStatus BackAnnotate() override;
    const TRcTbSetupDiscrete* AsDiscrete() const override { return this; }
    TRcTbSetup& Copy(const TRcTbSetup& other) override;
    DDrStatus SaveSetup() override;
    // Asks for the setting's lowest sampling frequency.
    void SetPLLFreqAndSparsers(const TRcVcoSetting& setting) override;
    DDrStatus Update(bool acquisitionRunning) override;
    // Asks for the rate nearest the interval among all 125; Update then takes
    // the nearest one offered.
    DDrStatus SetIntCkSampInterval(double seconds) override;
    double GetIntCkSampInterval(const UTlVar::Status& status) const override;
    bool GetIsHighResSampleRate() const override { return false; }
    double NextSampIval(int32_t steps, bool* atLimit) const override;

    MvSampRate GetSampRate(const UTlVar::Status& status) const;

    // Fills s_rateForConversions once, whichever thread comes first; every
    // reader of it calls it first.
    static void InitStatics();
    // The rate whose interval is nearest, the shorter interval on a tie.
    static MvSampRate ConvertTimetoSRate(double seconds);
    // 0 for a rate outside the list.
    static double ConvertSRateToTime(MvSampRate rate);

private:
    using RateTable = std::array<bool, NbrSampRates>;

    // The rates in force for the coherent combine factor and mode.
    bool* AvailableRates();

    const TRcDescTbDiscreteA& m_discreteDesc;
    std::array<RateTable, NbrCombineFactors> m_available{};
    std::array<RateTable, NbrCombineFactors> m_availableSar{};
    RateTable m_availableFpgaDDr2{};
    // The availability "samplingFreq" is given.
    bool* m_ratesInForce = nullptr;
    UTlAttrCoherentEnumDouble m_sRate;
    mutable MvSampRate m_cachedRate = 42;
    mutable double m_cachedInterval = 1.0;
};
