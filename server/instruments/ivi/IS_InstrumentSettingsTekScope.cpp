#include "IS_InstrumentSettingsTekScope.h"

#include "IS_AttributeInfoString.h"
#include "IS_AttributeNumeric.h"
#include "IS_InstrumentTekScope.h"
#include "MV_StatusEmitter.h"

namespace {

using TekAccessor = IS_AttributeBase::Accessor;
using T = IS_InstrumentTekScope;
using S = IS_InstrumentIviScope;

template <typename Operation> TekAccessor TekBound(Operation operation)
{
    return static_cast<TekAccessor>(operation);
}

constexpr uint32_t TekBase = 1250000;

} // namespace

IS_InstrumentSettingsTekScope::IS_InstrumentSettingsTekScope(uint32_t session, const Z_Property* ranges)
    : IS_InstrumentSettingsIviScope(session, ranges)
{
    StatusEmitter()->setObjectName(QStringLiteral("TekScope Settings"));
    const std::string rateRange = RangeTextOf("samplingFreq", nullptr);
    Insert(std::make_unique<IS_AttributeNumeric>("samplingFreq", TekBound(&T::SetSampleRate),
                                                 TekBound(&T::GetSampleRate), rateRange.c_str(), nullptr));
    InsertIvi(TekBase + 9, "samples", TekBound(&T::SetRecordLength), TekBound(&T::GetRecordLength), nullptr,
              true, false);
    Insert(std::make_unique<IS_AttributeInfoString>("timeWindow", &IS_InstrumentBase::GetTimeWindow));
    InsertIvi(TekBase + 109, "trDelay", TekBound(&T::SetTrDelay), TekBound(&T::GetTrDelay), nullptr, true,
              false);
    InsertIvi(TekBase + 1, "chFullScale", TekBound(&T::SetChannelFullScale),
              TekBound(&T::GetChannelFullScale), nullptr, true, false);
    InsertIvi(TekBase + 2, "chOffset", TekBound(&T::SetChannelOffset), TekBound(&T::GetChannelOffset),
              nullptr, true, false);
    InsertIvi(TekBase + 13, "trSrcEnabled", TekBound(&S::SetTrSourceEnabled),
              TekBound(&S::GetTrSourceEnabled), nullptr, false, true);
    InsertIvi(TekBase + 17, "trThres1", TekBound(&S::SetTrLevel), nullptr, nullptr, true, true);
    InsertIvi(TekBase + 18, "trSlope", TekBound(&S::SetTrSlopeOrCode), TekBound(&S::GetTrSlope), nullptr,
              true, true);
    // The external input is a source of its own here, as for the enable,
    // the slope and the level: its coupling refused as "n/a" was a write
    // answered as done and a tree that held AC for it.
    InsertIvi(TekBase + 14, "trCoupling", TekBound(&S::SetTrCoupling), TekBound(&S::GetTrCoupling), nullptr,
              true, true);
}
