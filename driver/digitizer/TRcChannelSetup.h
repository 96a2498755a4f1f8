#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "DDrChanSetupA.h"
#include "TRcDescChanA.h"
#include "UTlAttrCoherentDouble.h"
#include "UTlAttrCoherentEnum.h"
#include "UTlAttrCoherentEnumDouble.h"
#include "UTlAttrLong.h"
#include "UTlVar.h"

// The vertical settings of one digitizer input: full scale, offset,
// coupling, impedance, bandwidth limit and, on a dual-input front end, the
// input. What the channel's front end offers is read once from its channel
// descriptor into availability tables, which Update consults to bring the
// requested values onto offered ones.
class TRcChannelSetup : public DDrChanSetupA
{
public:
    // 0 for the 50 Ohm calibration values, 1 for the 1 MOhm ones.
    using MvCalImpIndex = int32_t;

    static constexpr int32_t NbrBandwidthLimits = 6;
    static constexpr int32_t NbrCouplings = 3;
    static constexpr int32_t NbrImpedances = 5;
    static constexpr int32_t NbrInputs = 2;

    TRcChannelSetup(UTlAttrList& attrList, const TRcChanDesc& chanDesc, const Visibility& visibility);
    ~TRcChannelSetup() override;

    void BackAnnotate() override;
    void SaveSetup() override;
    DDrStatus Update() override;
    // "VFSR", "VOFFRANGE", "VCOUPLING" and "VBWLIMIT" in an upper-cased
    // channel item name ("CH1VFSR #", "CH1VBWLIMIT" ...).
    DDrStatus GetInfo(const char* name, void* out) const override;
    using DDrChanSetupA::Copy;
    virtual TRcChannelSetup& Copy(const TRcChannelSetup& other);

    // The coherent settings in one line, for calibration progress titles.
    std::string GetSettingsInfo() const;
    MvFixedFS GetFullScale(const UTlVar::Status& status) const;
    Coupling GetCoupling() const { return m_coupling.Get(); }
    Impedance GetImpedance() const { return m_impedance.Get(); }
    // The coherent offset (volts), bandwidth limit and input.
    double GetOffset() const { return m_offset.Get(); }
    double GetOffset(const UTlVar::Status& status) const { return m_offset.Get(status); }
    MvBandWidthLimit GetBandWidthLimit() const { return m_bwl.GetEnum(UTlVar::Status::Coherent); }
    // Requests a bandwidth limit by its code.
    DDrStatus SetBandWidthLimit(MvBandWidthLimit limit) { return m_bwl.SetEnum(limit); }
    MultiInput GetMultiInput() const { return m_multiInput.Get(); }
    DDrStatus SetCoupling(Coupling coupling);
    DDrStatus SetImpedance(Impedance impedance);
    // The requested full scale, offset (kept negated, volts) and input, as
    // the calibrations set them on their own setup.
    DDrStatus SetFullScale(MvFixedFS fullScale) { return m_fullScale.SetEnum(fullScale); }
    DDrStatus SetOffset(double volts) { return m_offset.Set(volts, UTlAttrA::Consistency::SetOnly); }
    DDrStatus SetMultiInput(MultiInput input)
    {
        return m_multiInput.Set(input, UTlAttrA::Consistency::SetOnly);
    }
    DDrStatus SetOldCouplAndImp(MvCouplAndImp combined);
    MvCouplAndImp GetOldCouplAndImp() const;
    MvCalImpIndex GetCalImpIndex() const;
    // The full scales to calibrate, highest first; returns their count.
    int32_t ListFScalesForCalibration(MvFixedFS* fullScales) const;
    // The bandwidth limits available for the coherent full scale and
    // impedance, in rising code order; returns their count.
    int32_t ListBWLimitsForCalibration(MvBandWidthLimit* limits) const;
    // Narrows the bandwidth as far as offered; returns the limit in force.
    MvBandWidthLimit SetBandWidthLimitForTrigCal();
    DDrStatus SetOffsetRange(MvFixedFS fullScale, double volts);
    // The full scale of an item's text: the n-th offered, counted from 0 at
    // the smallest; -1 for "#" (asking the count), -2 for none.
    MvFixedFS ExtractFScaleIndex(const char* text) const;

private:
    std::array<UTlAttrCoherentA*, 6> CoherentAttributes();
    void RemoveAttributes();
    void FillListFScalesForCalibration();
    void AddFullScales(const TRcDescChanA::FullScaleMap& fullScales, FullScaleList& list);
    void FillBandwidthTable(const TRcChanDesc& chanDesc);
    // The full scales offered with a coupling and an impedance.
    bool* FullScalesFor(Coupling coupling, Impedance impedance);
    bool* BandwidthsFor(MvFixedFS fullScale, Impedance impedance);
    const bool* BandwidthsFor(MvFixedFS fullScale, Impedance impedance) const;
    double OffsetRange(MvFixedFS fullScale) const;

    UTlAttrList& m_attrList;
    UTlAttrCoherentEnumDouble m_bwl;
    UTlAttrCoherentEnum m_coupling;
    UTlAttrCoherentEnum m_impedance;
    UTlAttrCoherentEnumDouble m_fullScale;
    UTlAttrCoherentEnum m_multiInput;
    UTlAttrCoherentDouble m_offset;
    UTlAttrLong m_nbrOfBits;
    bool m_use50OhmAs1MOhmValues;
    std::array<std::array<std::array<bool, NbrBandwidthLimits>, NbrImpedances>, NbrFullScales>
        m_bwlAvailable{};
    std::array<bool, NbrCouplings> m_couplingAvailable{};
    std::array<bool, NbrImpedances> m_impedanceAvailable{};
    std::array<bool, NbrInputs> m_inputAvailable{true, true};
    FullScaleList m_fullScales50{};
    FullScaleList m_fullScalesAC50{};
    FullScaleList m_fullScales1M{};
    FullScaleList m_fullScalesAny{};
    std::array<MvFixedFS, NbrFullScales> m_calFullScales{};
    int32_t m_nbrCalFullScales = 0;
    std::array<float, NbrFullScales> m_offsetRanges{};
    int32_t m_nbrFullScales = 0;
    MvFixedFS m_lowestFullScale = NbrFullScales - 1;
    MvFixedFS m_highestFullScale = 0;
};
