// The digitizer functions that set and read the trigger through the
// instrument's user setup: store the requests, one Update, read back.
#include <cstdint>

#include "DDrLog.h"
#include "MvDrvD1Trigger.h"
#include "MvDrvDigitizing.h"
#include "MvDrvFrame.h"
#include "MvDrvSetupAttributes.h"
#include "TRcInstr.h"
#include "TRcChanDesc.h"
#include "TRcInstrSetup.h"
#include "TRcTbSetup.h"
#include "TRcTriggerSetup.h"
#include "TRcTriggerSource.h"
#include "UTlFunc.h"

namespace {

TRcInstrSetup& UserSetup(const TRcInstr& digitizer)
{
    return *digitizer.GetSetupP(TRcInstr::SetupUser);
}

// The trigger source of a channel number, null when the number names none.
TRcTriggerSource* SourceOf(const TRcInstr& digitizer, int32_t channel)
{
    const TRcChanDesc* const description = digitizer.GetTrigChanDesc(channel);
    return description != nullptr ? UserSetup(digitizer).GetTrigSetup().GetSetupOfTrigSource(*description)
                                  : nullptr;
}

// A real count of events as 32 signed bits: truncated toward zero, clipped
// where it does not fit.
int32_t EventsOf(double events)
{
    if (events >= static_cast<double>(INT32_MAX)) {
        return INT32_MAX;
    }
    if (events <= static_cast<double>(INT32_MIN)) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(events);
}

} // namespace

ViStatus MorvnD1_configTrigClassEx(ViSession handle, ViInt32 trigClass, ViInt32 sourcePattern,
                                   ViInt32 sourcePattern2, ViInt32 holdOffType, ViReal64 holdOffTime,
                                   ViInt32 holdOffEvents, ViInt32 reserved)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_configTrigClassEx(0x%x, %d, 0x%x, 0x%x, %d, %f, %d, %d)\n",
              handle, trigClass, sourcePattern, sourcePattern2, holdOffType, holdOffTime, holdOffEvents,
              reserved);
    return MvDrvDigitizing::Run(handle, [&](const TRcInstr& digitizer, DDrInstr& instrument) {
        if (UTlFunc::IsNan(holdOffTime)) {
            return DDrStatus(VI_ERROR_PARAMETER6);
        }
        TRcInstrSetup& setup = UserSetup(digitizer);
        TRcTriggerSetup& trigger = setup.GetTrigSetup();
        TRcTbSetup* const timebase = setup.GetTbSetup();
        const MvDrvSetupAttributes attributes(instrument.GetAttrList(), 0);
        const uint32_t pattern = static_cast<uint32_t>(sourcePattern);
        attributes.Store("trClass", trigClass);
        trigger.SetTrigSrcPattern(pattern);
        attributes.Store("trHoldOffType", holdOffType);
        trigger.SetTrigHoldByEventsValue(holdOffEvents);
        if (timebase != nullptr) {
            timebase->SetTrigHoldByTimeValue(holdOffTime);
        }
        return MvDrvSetupAttributes::UpdateAndReadBack(instrument, [&] {
            const bool timeAdapted =
                timebase != nullptr &&
                MvDrvSetupAttributes::Differs(timebase->GetTrigHoldByTimeValue(), holdOffTime);
            return trigger.GetTrigClass() != trigClass || trigger.GetTrigSourcePattern() != pattern ||
                   attributes.Long("trHoldOffType") != holdOffType || timeAdapted ||
                   attributes.Long("trHoldOffEvents") != holdOffEvents;
        });
    });
}

ViStatus MorvnD1_configTrigClass(ViSession handle, ViInt32 trigClass, ViInt32 sourcePattern,
                                 ViInt32 sourcePattern2, ViInt32 holdOffType, ViReal64 holdOffTime,
                                 ViReal64 holdOffEvents)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_configTrigClass(0x%x, %d, 0x%x, 0x%x, %d, %f, %f)\n",
              handle, trigClass, sourcePattern, sourcePattern2, holdOffType, holdOffTime, holdOffEvents);
    if (UTlFunc::IsNan(holdOffEvents)) {
        return MvDrvFrame::Refuse(VI_ERROR_PARAMETER7);
    }
    return MvDrvFrame::Refuse(MorvnD1_configTrigClassEx(handle, trigClass, sourcePattern, sourcePattern2,
                                                        holdOffType, holdOffTime, EventsOf(holdOffEvents),
                                                        0));
}

ViStatus MorvnD1_getTrigClassEx(ViSession handle, ViInt32* trigClass, ViInt32* sourcePattern,
                                ViInt32* sourcePattern2, ViInt32* holdOffType, ViReal64* holdOffTime,
                                ViInt32* holdOffEvents)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_getTrigClassEx(0x%x, %p, %p, %p, %p, %p, %p)\n", handle,
              static_cast<void*>(trigClass), static_cast<void*>(sourcePattern),
              static_cast<void*>(sourcePattern2), static_cast<void*>(holdOffType),
              static_cast<void*>(holdOffTime), static_cast<void*>(holdOffEvents));
    return MvDrvDigitizing::Run(handle, [&](const TRcInstr& digitizer, DDrInstr& instrument) {
        const void* const outputs[] = {trigClass,   sourcePattern, sourcePattern2,
                                       holdOffType, holdOffTime,   holdOffEvents};
        if (const DDrStatus missing = MvDrvFrame::FirstNull(outputs, 2); missing.GetCode() != VI_SUCCESS) {
            return missing;
        }
        const TRcInstrSetup& setup = UserSetup(digitizer);
        const TRcTriggerSetup& trigger = setup.GetTrigSetup();
        const MvDrvSetupAttributes attributes(instrument.GetAttrList(), 0);
        *trigClass = trigger.GetTrigClass();
        *sourcePattern = static_cast<int32_t>(trigger.GetTrigSourcePattern());
        *sourcePattern2 = 0;
        *holdOffType = attributes.Long("trHoldOffType");
        if (const TRcTbSetup* const timebase = setup.GetTbSetup(); timebase != nullptr) {
            *holdOffTime = timebase->GetTrigHoldByTimeValue();
        }
        *holdOffEvents = attributes.Long("trHoldOffEvents");
        return DDrStatus();
    });
}

// The events come back through an integer of the extended function; a null
// last output is refused before the look-up, without a status line.
ViStatus MorvnD1_getTrigClass(ViSession handle, ViInt32* trigClass, ViInt32* sourcePattern,
                              ViInt32* sourcePattern2, ViInt32* holdOffType, ViReal64* holdOffTime,
                              ViReal64* holdOffEvents)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_getTrigClass(0x%x, %p, %p, %p, %p, %p, %p)\n", handle,
              static_cast<void*>(trigClass), static_cast<void*>(sourcePattern),
              static_cast<void*>(sourcePattern2), static_cast<void*>(holdOffType),
              static_cast<void*>(holdOffTime), static_cast<void*>(holdOffEvents));
    if (holdOffEvents == nullptr) {
        return VI_ERROR_PARAMETER7;
    }
    int32_t events = 0;
    const ViStatus status = MorvnD1_getTrigClassEx(handle, trigClass, sourcePattern, sourcePattern2,
                                                   holdOffType, holdOffTime, &events);
    if (DDrStatus(status).GetSeverity() < 2) {
        *holdOffEvents = events;
    }
    return MvDrvFrame::Refuse(status);
}

ViStatus MorvnD1_configTrigSource(ViSession handle, ViInt32 channel, ViInt32 trigCoupling, ViInt32 trigSlope,
                                  ViReal64 trigLevel1, ViReal64 trigLevel2)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_configTrigSource(0x%x, %d, %d, %d, %f, %f)\n", handle,
              channel, trigCoupling, trigSlope, trigLevel1, trigLevel2);
    return MvDrvDigitizing::Run(handle, [&](const TRcInstr& digitizer, DDrInstr& instrument) {
        if (UTlFunc::IsNan(trigLevel1)) {
            return DDrStatus(VI_ERROR_PARAMETER5);
        }
        if (UTlFunc::IsNan(trigLevel2)) {
            return DDrStatus(VI_ERROR_PARAMETER6);
        }
        TRcTriggerSource* const source = SourceOf(digitizer, channel);
        if (source == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER2);
        }
        const MvDrvSetupAttributes attributes(instrument.GetAttrList(),
                                              source->GetChanDesc()->GetUserChanNbr());
        source->SetOldCouplAndImp(trigCoupling);
        attributes.Store("trSlope", trigSlope);
        attributes.Store("trLevel1", trigLevel1);
        attributes.Store("trLevel2", trigLevel2);
        return MvDrvSetupAttributes::UpdateAndReadBack(instrument, [&] {
            return source->GetOldCouplAndImp() != trigCoupling ||
                   static_cast<int32_t>(source->GetTrigSlope()) != trigSlope ||
                   MvDrvSetupAttributes::Differs(source->GetTrigLevel(), trigLevel1) ||
                   MvDrvSetupAttributes::Differs(source->GetTrigLevel2(), trigLevel2);
        });
    });
}

ViStatus MorvnD1_getTrigSource(ViSession handle, ViInt32 channel, ViInt32* trigCoupling, ViInt32* trigSlope,
                               ViReal64* trigLevel1, ViReal64* trigLevel2)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_getTrigSource(0x%x, %d, %p, %p, %p, %p)\n", handle,
              channel, static_cast<void*>(trigCoupling), static_cast<void*>(trigSlope),
              static_cast<void*>(trigLevel1), static_cast<void*>(trigLevel2));
    return MvDrvDigitizing::Run(handle, [&](const TRcInstr& digitizer, DDrInstr&) {
        const TRcTriggerSource* const source = SourceOf(digitizer, channel);
        if (source == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER2);
        }
        const void* const outputs[] = {trigCoupling, trigSlope, trigLevel1, trigLevel2};
        if (const DDrStatus missing = MvDrvFrame::FirstNull(outputs, 3); missing.GetCode() != VI_SUCCESS) {
            return missing;
        }
        *trigCoupling = source->GetOldCouplAndImp();
        *trigSlope = static_cast<int32_t>(source->GetTrigSlope());
        *trigLevel1 = source->GetTrigLevel();
        *trigLevel2 = source->GetTrigLevel2();
        return DDrStatus();
    });
}

ViStatus MorvnD1_configTrigTV(ViSession handle, ViInt32 channel, ViInt32 standard, ViInt32 field,
                              ViInt32 line)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_configTrigTV(0x%x, %d, %d, %d, %d)\n", handle, channel,
              standard, field, line);
    return MvDrvDigitizing::Run(handle, [&](const TRcInstr& digitizer, DDrInstr& instrument) {
        const TRcTriggerSource* const source = SourceOf(digitizer, channel);
        if (source == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER2);
        }
        if (!source->GetIsTvCapable()) {
            return DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
        }
        const MvDrvSetupAttributes attributes(instrument.GetAttrList(),
                                              source->GetChanDesc()->GetUserChanNbr());
        attributes.Store("trTVStd", standard);
        attributes.Store("trTVField", field);
        attributes.Store("trTVLine", line);
        return MvDrvSetupAttributes::UpdateAndReadBack(instrument, [&] {
            return source->GetTVStd() != standard || source->GetTVField() != field ||
                   source->GetTVLine() != line;
        });
    });
}

ViStatus MorvnD1_getTrigTV(ViSession handle, ViInt32 channel, ViInt32* standard, ViInt32* field,
                           ViInt32* line)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_getTrigTV(0x%x, %d, %p, %p, %p)\n", handle, channel,
              static_cast<void*>(standard), static_cast<void*>(field), static_cast<void*>(line));
    return MvDrvDigitizing::Run(handle, [&](const TRcInstr& digitizer, DDrInstr&) {
        const TRcTriggerSource* const source = SourceOf(digitizer, channel);
        if (source == nullptr || !source->GetIsTvCapable()) {
            return DDrStatus(VI_ERROR_PARAMETER2);
        }
        const void* const outputs[] = {standard, field, line};
        if (const DDrStatus missing = MvDrvFrame::FirstNull(outputs, 3); missing.GetCode() != VI_SUCCESS) {
            return missing;
        }
        *standard = source->GetTVStd();
        *field = source->GetTVField();
        *line = source->GetTVLine();
        return DDrStatus();
    });
}
