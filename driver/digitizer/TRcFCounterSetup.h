#pragma once

#include "DDrBoardId.h"
#include "UTlAttrCoherentDouble.h"
#include "UTlAttrCoherentEnum.h"
#include "UTlAttrCoherentLong.h"
#include "UTlSetupBase.h"

#include <array>
#include <cstdint>
#include <memory>

class TRcDescBoardA;
class TRcTriggerSetup;
class UTlAttrList;

// The settings of the frequency counter some digitizer modules carry: the
// counted signal, what is measured, a target value, the aperture time and
// two reserved values. The trigger controls read what it measures.
class TRcFCounterSetup : public UTlSetupBase
{
public:
    static constexpr int32_t NbrMeasures = 4;
    // Entries of the signal channel per digitizer channel and one more.
    static constexpr int32_t EntriesPerChannel = 20;

    // The internal trigger sources of the module give the counted signals;
    // without a trigger setup none is offered.
    TRcFCounterSetup(UTlAttrList& attrList, const TRcDescBoardA& boardDesc,
                     const TRcTriggerSetup* triggerSetup, const DDrBoardId& boardId,
                     const Visibility& visibility);
    TRcFCounterSetup(const TRcFCounterSetup&) = delete;
    TRcFCounterSetup& operator=(const TRcFCounterSetup&) = delete;
    ~TRcFCounterSetup() override;

    void BackAnnotate() override;
    void SaveSetup() override;
    // Always succeeds: what it adapts shows in the coherent values.
    DDrStatus Update() override;

    // The coherent measure: 0 "Frequency", 1 "Period", 2 "TotalizeByTime",
    // 3 "TotalizeByGate".
    int32_t GetMeasureType() const { return m_measureType.Get(); }
    int32_t GetSignalChannel() const { return m_signalChannel.Get(); }
    double GetTargetValue() const { return m_targetValue.Get(); }
    double GetApertureTime() const { return m_apertureTime.Get(); }
    double GetReserved() const { return m_fcReserved.Get(); }
    int32_t GetFlags() const { return m_fcFlags.Get(); }
    int32_t GetNbrSignalChannels() const { return m_nbrSignalChannels; }
    // The six settings' attributes in the order above, the reserved value
    // and the flags included, which the attribute list does not hold.
    UTlAttrLongA& SignalChannelAttr() { return m_signalChannel; }
    UTlAttrLongA& MeasureAttr() { return m_measureType; }
    UTlAttrDoubleA& TargetValueAttr() { return m_targetValue; }
    UTlAttrDoubleA& ApertureTimeAttr() { return m_apertureTime; }
    UTlAttrDoubleA& ReservedAttr() { return m_fcReserved; }
    UTlAttrLongA& FlagsAttr() { return m_fcFlags; }

protected:
    UTlAttrList& m_attrList;
    UTlAttrCoherentEnum m_signalChannel;
    UTlAttrCoherentEnum m_measureType;
    UTlAttrCoherentDouble m_targetValue;
    UTlAttrCoherentDouble m_apertureTime;
    UTlAttrCoherentDouble m_fcReserved;
    UTlAttrCoherentLong m_fcFlags;
    int32_t m_counterType;
    int32_t m_nbrSignalChannels = 0;
    std::array<bool, NbrMeasures> m_measureAvailable{};
    std::unique_ptr<bool[]> m_signalAvailable;
};
