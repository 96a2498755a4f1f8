#include "MvDrvCounterSettings.h"

#include "DDrInstr.h"
#include "MvDrvLayer.h"
#include "MvDrvSetupAttributes.h"
#include "MvStatusCodes.h"
#include "TRcFCounterSetup.h"
#include "TRcInstr.h"
#include "TRcInstrSetup.h"
#include "UTlAttrDoubleA.h"
#include "UTlAttrList.h"
#include "UTlAttrLongA.h"

namespace {

// The counter's attributes of the instrument, all or none. A digitizer's
// counter setup enters only four of them in the list: its six are taken
// from the user setup's counter setup itself; any other instrument's are
// looked up in its list.
struct Attributes
{
    explicit Attributes(DDrInstr& instrument)
        : signalChannel(Find<UTlAttrLongA>(instrument.GetAttrList(), "fcSignalChannel")),
          measure(Find<UTlAttrLongA>(instrument.GetAttrList(), "fcMeasure")),
          targetValue(Find<UTlAttrDoubleA>(instrument.GetAttrList(), "fcTargetValue")),
          apertureTime(Find<UTlAttrDoubleA>(instrument.GetAttrList(), "fcApertureTime")),
          reserved(Find<UTlAttrDoubleA>(instrument.GetAttrList(), "fcReserved")),
          flags(Find<UTlAttrLongA>(instrument.GetAttrList(), "fcFlags"))
    {
        const auto* const digitizer = dynamic_cast<const TRcInstr*>(&instrument);
        const TRcInstrSetup* const user =
            digitizer != nullptr ? digitizer->GetSetupP(TRcInstr::SetupUser) : nullptr;
        // A counter setup of a type without settings has none to offer.
        if (TRcFCounterSetup* const counter = user != nullptr ? user->GetFCounterSetup() : nullptr;
            counter != nullptr && counter->GetNbrSignalChannels() > 0) {
            signalChannel = &counter->SignalChannelAttr();
            measure = &counter->MeasureAttr();
            targetValue = &counter->TargetValueAttr();
            apertureTime = &counter->ApertureTimeAttr();
            reserved = &counter->ReservedAttr();
            flags = &counter->FlagsAttr();
        }
    }

    bool Complete() const
    {
        return signalChannel != nullptr && measure != nullptr && targetValue != nullptr &&
               apertureTime != nullptr && reserved != nullptr && flags != nullptr;
    }

    template <typename Typed> static Typed* Find(const UTlAttrList& list, const char* name)
    {
        UTlAttrA* attribute = nullptr;
        list.GetAttr(0, name, MvAttrVisibilityPrivate, attribute);
        return dynamic_cast<Typed*>(attribute);
    }

    UTlAttrLongA* signalChannel;
    UTlAttrLongA* measure;
    UTlAttrDoubleA* targetValue;
    UTlAttrDoubleA* apertureTime;
    UTlAttrDoubleA* reserved;
    UTlAttrLongA* flags;
};

} // namespace

DDrStatus MvDrvCounterSettings::Configure(DDrInstr& instrument, const Values& request)
{
    const Attributes attributes(instrument);
    if (!attributes.Complete()) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    const UTlAttrA::Consistency setOnly(UTlAttrA::Consistency::SetOnly);
    attributes.signalChannel->Set(request.signalChannel, setOnly);
    attributes.measure->Set(request.measure, setOnly);
    attributes.targetValue->Set(request.targetValue, setOnly);
    attributes.apertureTime->Set(request.apertureTime, setOnly);
    attributes.reserved->Set(request.reserved, setOnly);
    attributes.flags->Set(request.flags, setOnly);
    DDrStatus status;
    MvDrv_UpdateKeepingErrors(instrument, status);
    Values coherent;
    Read(instrument, coherent);
    const bool adapted =
        coherent.signalChannel != request.signalChannel || coherent.measure != request.measure ||
        MvDrvSetupAttributes::Differs(coherent.targetValue, request.targetValue) ||
        MvDrvSetupAttributes::Differs(coherent.apertureTime, request.apertureTime) ||
        MvDrvSetupAttributes::Differs(coherent.reserved, request.reserved) || coherent.flags != request.flags;
    if (adapted) {
        status.KeepWorse(MORVANE_WARN_SETUP_ADAPTED);
    }
    return status;
}

DDrStatus MvDrvCounterSettings::Read(DDrInstr& instrument, Values& values)
{
    const Attributes attributes(instrument);
    if (!attributes.Complete()) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    values.signalChannel = attributes.signalChannel->Get();
    values.measure = attributes.measure->Get();
    values.targetValue = attributes.targetValue->Get();
    values.apertureTime = attributes.apertureTime->Get();
    values.reserved = attributes.reserved->Get();
    values.flags = attributes.flags->Get();
    return DDrStatus();
}
