#include "MvDrvCounterSettings.h"

#include <cmath>

#include "DDrInstr.h"
#include "MvDrvLayer.h"
#include "MvStatusCodes.h"
#include "UTlAttrDoubleA.h"
#include "UTlAttrList.h"
#include "UTlAttrLongA.h"

namespace {

constexpr double Tolerance = 1e-15;

// The counter's attributes of the instrument, all or none.
struct Attributes
{
    explicit Attributes(const UTlAttrList& list)
        : signalChannel(Find<UTlAttrLongA>(list, "fcSignalChannel")),
          measure(Find<UTlAttrLongA>(list, "fcMeasure")),
          targetValue(Find<UTlAttrDoubleA>(list, "fcTargetValue")),
          apertureTime(Find<UTlAttrDoubleA>(list, "fcApertureTime")),
          reserved(Find<UTlAttrDoubleA>(list, "fcReserved")), flags(Find<UTlAttrLongA>(list, "fcFlags"))
    {}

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

bool Differs(double coherent, double request)
{
    return !(std::fabs(coherent - request) <= Tolerance);
}

} // namespace

DDrStatus MvDrvCounterSettings::Configure(DDrInstr& instrument, const Values& request)
{
    const Attributes attributes(instrument.GetAttrList());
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
    const bool adapted = coherent.signalChannel != request.signalChannel ||
                         coherent.measure != request.measure ||
                         Differs(coherent.targetValue, request.targetValue) ||
                         Differs(coherent.apertureTime, request.apertureTime) ||
                         Differs(coherent.reserved, request.reserved) || coherent.flags != request.flags;
    if (adapted) {
        status.KeepWorse(MORVANE_WARN_SETUP_ADAPTED);
    }
    return status;
}

DDrStatus MvDrvCounterSettings::Read(DDrInstr& instrument, Values& values)
{
    const Attributes attributes(instrument.GetAttrList());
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
