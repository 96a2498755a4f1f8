#pragma once

#include <array>
#include <cstdint>

#include "MvChannelCodes.h"
#include "UTlAttrString.h"
#include "UTlSetupBase.h"

class TRcChanDesc;
class UTlAttrList;
class UTlCoherentEnum;

// The base of every channel setup (digitizer, averager and generator
// channels): the channel's type and connector name as attributes, its
// calibration state, the two codings of coupling and impedance, and the
// class-wide tables of names and values the channel setups share.
class DDrChanSetupA : public UTlSetupBase
{
public:
    // 0 not calibrating; 1 and 2 the states the calibrations set.
    using CalState = int32_t;
    // 0 ground, 1 DC, 2 AC.
    using Coupling = int32_t;
    // 0 ground, 1 1 MOhm, 2 50 Ohm, 3 1 MOhm on a 50 Ohm entry, 4 50 Ohm on
    // a 1 MOhm entry.
    using Impedance = int32_t;
    // The input of a dual-input channel: 0 A, 1 B.
    using MultiInput = int32_t;

    static constexpr int32_t NbrFullScales = 42;
    static constexpr int32_t NbrOffsetRanges = 46;
    static constexpr MvFixedFS DefaultFullScale = 22;

    static const char* const l_couplingText[3];
    static const char* const l_impedanceText[5];
    static const char* const l_multiInputText[2];
    // Hz, by bandwidth-limit code.
    static const double l_doubleBwlValues[6];
    // Volts, by full-scale code.
    static const double l_doubleFullScale[NbrFullScales];
    // Volts, by offset-range code.
    static const float l_floatOffsetRange[NbrOffsetRanges];

    // A calibration setup starts calibrating and publishes nothing; a
    // published one shows its type, and its connector name when the channel
    // is one of the board's.
    DDrChanSetupA(UTlAttrList& attrList, const TRcChanDesc& chanDesc, const Visibility& visibility);
    DDrChanSetupA(const DDrChanSetupA&) = delete;
    DDrChanSetupA& operator=(const DDrChanSetupA&) = delete;
    // Withdraws both attributes from the list, published or not.
    ~DDrChanSetupA() override;

    virtual DDrStatus GetInfo(const char* name, void* out) const = 0;
    // Copies the type, the connector name and the calibration state.
    virtual DDrChanSetupA& Copy(const DDrChanSetupA& other);

    void SetCalState(const CalState& state) { m_calState = state; }
    CalState GetCalState() const { return m_calState; }
    bool IsCalibrating() const { return m_calState != 0; }
    void FromOldToNew(const MvCouplAndImp& combined, Coupling& coupling, Impedance& impedance) const;
    void FromNewToOld(const Coupling& coupling, const Impedance& impedance, MvCouplAndImp& combined) const;

    // 0 for a code outside the table.
    static double ConvertFullScaleToVolts(MvFixedFS code);
    // The full-scale table as one process-wide enumeration, made once.
    static const UTlCoherentEnum& InitFullScaleForConversion();

protected:
    using FullScaleList = std::array<bool, NbrFullScales>;

    // The code of the n-th full scale a channel offers, n read from the
    // text as a decimal number and counted from 0 at the smallest; -1 for
    // a text with "#" (asking the count), -2 for none.
    static MvFixedFS NthOfferedFullScale(const char* text, const FullScaleList& offered);

private:
    UTlAttrList& m_attrList;
    UTlAttrString m_type;
    UTlAttrString m_connectorName;
    CalState m_calState = 0;
};
