// The digitizer service functions of the engineering program: module tests
// chosen by a module selection text, calibration tests, time-to-digital
// readings and modes, the register-list controller and the restoration of
// registers and front-end values.
#include "DDrLog.h"
#include "MvDrvD1Service.h"
#include "MvDrvDigitizing.h"
#include "MvDrvFrame.h"
#include "TRcChannelSetup.h"
#include "TRcInstr.h"
#include "UTlFunc.h"

namespace {

using ServicedInstr = LockedInstrumentPtrT<TRcInstr>;

constexpr int32_t LowestDDrOffset = -256;
constexpr int32_t HighestDDrOffset = 255;
// The calibration-control flags a time-to-digital mode may set: bits 0, 1,
// 4, 8 to 12, 16, 17 and 20.
constexpr uint32_t RefusedTDCModeBits = 0xFFECE0ECu;
constexpr int32_t BandwidthLimitList = 0;
constexpr int32_t FullScaleList = 1;

bool Outside(int32_t value, int32_t lowest, int32_t highest)
{
    return value < lowest || value > highest;
}

} // namespace

ViStatus MorvnD1_testSRAM(ViSession handle, ViConstString moduleText, ViInt32 mode, ViUInt32 pattern,
                          ViUInt32* errorPosition, ViUInt32* errorValue)
{
    DDrLogApi(-1, "MorvnD1_testSRam(0x%x, %s, %d, %d, %p, %p)\n", handle, MvDrvFrame::Text(moduleText), mode,
              pattern, static_cast<void*>(errorPosition), static_cast<void*>(errorValue));
    return MvDrvDigitizing::Run(handle, [&](TRcInstr& digitizer, DDrInstr&) {
        if (moduleText == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER2);
        }
        if (static_cast<uint32_t>(mode) >= 2) {
            return DDrStatus(VI_ERROR_PARAMETER3);
        }
        const void* const outputs[] = {errorPosition, errorValue};
        if (const DDrStatus missing = MvDrvFrame::FirstNull(outputs, 5); missing.GetCode() != VI_SUCCESS) {
            return missing;
        }
        return digitizer.TestSRAM(moduleText, mode, pattern, errorPosition, errorValue);
    });
}

// The reserved argument must be 0 and goes no further.
ViStatus MorvnD1_testDDrMemory(ViSession handle, ViConstString moduleText, ViInt32 pass, ViInt32 firstOffset,
                               ViInt32 secondOffset, ViInt32 reserved, ViInt32* result1, ViInt32* result2)
{
    DDrLogApi(-1, "MorvnD1_testDDrMemory(0x%x, %s, %d, %d, %d, 0x%x, %p, %p)\n", handle,
              MvDrvFrame::Text(moduleText), pass, firstOffset, secondOffset, reserved,
              static_cast<void*>(result1), static_cast<void*>(result2));
    return MvDrvDigitizing::Run(handle, [&](TRcInstr& digitizer, DDrInstr&) {
        if (moduleText == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER2);
        }
        if (Outside(pass, -1, 1)) {
            return DDrStatus(VI_ERROR_PARAMETER3);
        }
        if (Outside(firstOffset, LowestDDrOffset, HighestDDrOffset)) {
            return DDrStatus(VI_ERROR_PARAMETER4);
        }
        if (Outside(secondOffset, LowestDDrOffset, HighestDDrOffset)) {
            return DDrStatus(VI_ERROR_PARAMETER5);
        }
        if (reserved != 0) {
            return DDrStatus(VI_ERROR_PARAMETER6);
        }
        const void* const outputs[] = {result1, result2};
        if (const DDrStatus missing = MvDrvFrame::FirstNull(outputs, 7); missing.GetCode() != VI_SUCCESS) {
            return missing;
        }
        return digitizer.TestDDrMemory(moduleText, pass, firstOffset, secondOffset, result1, result2);
    });
}

ViStatus MorvnD1_testAdcCaptureWindow(ViSession handle, ViConstString moduleText, ViInt32 (*windows)[9],
                                      struct MvTOR166CaptureMarginInfo* margins)
{
    DDrLogApi(-1, "MorvnD1_testAdcCaptureWindow(0x%x, %s, %p, %p)\n", handle, MvDrvFrame::Text(moduleText),
              static_cast<void*>(windows), static_cast<void*>(margins));
    return MvDrvDigitizing::Run(handle, [&](TRcInstr& digitizer, DDrInstr&) {
        const void* const arguments[] = {moduleText, windows, margins};
        if (const DDrStatus missing = MvDrvFrame::FirstNull(arguments, 2); missing.GetCode() != VI_SUCCESS) {
            return missing;
        }
        return digitizer.TestAdcCaptureWindow(moduleText, windows, margins);
    });
}

// A null text selects the master module; runs on a suspended instrument.
ViStatus MorvnD1_adjustTorAdcCapture(ViSession handle, ViConstString moduleText)
{
    DDrLogApi(-1, "MorvnD1_adjustTorAdcCapture(0x%x)\n", handle);
    return MvDrvDigitizing::Run(
        handle, [&](TRcInstr& digitizer, DDrInstr&) { return digitizer.AdjustTorAdcCapture(moduleText); },
        MvDrvFrame::NoSuspensionTest);
}

ViStatus MorvnD1_restoreValuesFromFeCPLDs(ViSession handle)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_restoreValuesFromFeCPLDs(0x%x)\n", handle);
    return MvDrvDigitizing::Run(handle, [](TRcInstr& digitizer, DDrInstr&) {
        return digitizer.RestoreValuesFromFrontendCPLDs_AndAdditionnalEEPROM();
    });
}

// The list holds up to 6 bandwidth-limit or 42 full-scale indices; another
// kind writes nothing. The last argument is not used.
ViStatus MorvnD1_readTestCalRange(ViSession handle, ViInt32 channel, ViInt32 kind, ViInt32* count,
                                  ViInt32* list, ViAddr unused)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_readTestCalRange(0x%x, %d, %d, %p, %p, %p)\n", handle,
              channel, kind, static_cast<void*>(count), static_cast<void*>(list), unused);
    return MvDrvDigitizing::Run(handle, [&](const TRcInstr& digitizer, DDrInstr&) {
        const TRcChannelSetup* const setup = digitizer.GetSetupOfChannel(channel);
        if (setup == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER2);
        }
        const void* const outputs[] = {count, list};
        if (const DDrStatus missing = MvDrvFrame::FirstNull(outputs, 4); missing.GetCode() != VI_SUCCESS) {
            return missing;
        }
        if (kind == BandwidthLimitList) {
            *count = setup->ListBWLimitsForCalibration(list);
        } else if (kind == FullScaleList) {
            *count = setup->ListFScalesForCalibration(list);
        }
        return DDrStatus();
    });
}

// The channel may be a digitizer channel or a trigger source.
ViStatus MorvnD1_readTestCalParam(ViSession handle, ViInt32 channel, ViInt32 selector, ViInt32 fullScale,
                                  ViReal64 value4, ViInt32 bandwidth, ViInt32 value6, ViInt32 value7,
                                  ViInt32 comparators, ViInt32 couplAndImp, ViReal64 value10, ViInt32 value11,
                                  ViInt32 value12, ViInt32* out, ViReal64* outValue)
{
    DDrLogApi(MvDrvFrame::Device(handle),
              "MorvnD1_readTestCalParam(0x%x, %d, %d, %d, %f, %d, %d, %d, %d, %d, %f, %d, %d, %p, %p)\n",
              handle, channel, selector, fullScale, value4, bandwidth, value6, value7, comparators,
              couplAndImp, value10, value11, value12, static_cast<void*>(out), static_cast<void*>(outValue));
    return MvDrvDigitizing::Run(handle, [&](TRcInstr& digitizer, DDrInstr&) {
        if (UTlFunc::IsNan(value4)) {
            return DDrStatus(VI_ERROR_PARAMETER5);
        }
        if (UTlFunc::IsNan(value10)) {
            return DDrStatus(MORVANE_ERROR_PARAMETER11);
        }
        const TRcChanDesc* chanDesc = digitizer.GetDigChanDesc(channel);
        if (chanDesc == nullptr) {
            chanDesc = digitizer.GetTrigChanDesc(channel);
        }
        if (chanDesc == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER2);
        }
        return digitizer.TestCalParam(*chanDesc, selector, fullScale, value4, bandwidth, value6, value7,
                                      comparators, couplAndImp, value10, value11, value12, out, outValue);
    });
}

// A not-a-number last real is only a warning, and the test does not run.
ViStatus MorvnD1_readTestCalCurve(ViSession handle, ViInt32 channel, ViInt32 kind, ViInt32 value3,
                                  ViReal64 value4, ViInt32 value5, ViInt32 value6, ViInt32 combination1,
                                  ViInt32 combination2, ViInt32 index, ViReal64 interval, ViInt32 value11,
                                  ViInt32 value12, ViInt32 count, ViReal64 start, ViReal64 end, ViReal64* x,
                                  ViReal64* y)
{
    DDrLogApi(
        MvDrvFrame::Device(handle),
        "MorvnD1_readTestCalCurve(0x%x, %d, %d, %d, %f, %d, %d, %d, %d, %d, %f, %d, %d, %d, %f, %f, %p, "
        "%p)\n",
        handle, channel, kind, value3, value4, value5, value6, combination1, combination2, index, interval,
        value11, value12, count, start, end, static_cast<void*>(x), static_cast<void*>(y));
    return MvDrvDigitizing::Run(handle, [&](TRcInstr& digitizer, DDrInstr&) {
        const double reals[] = {value4, interval, start, end};
        const int32_t answers[] = {VI_ERROR_PARAMETER5, MORVANE_ERROR_PARAMETER11, MORVANE_ERROR_PARAMETER15,
                                   MORVANE_WARN_NUMERIC_OVERFLOW};
        for (size_t position = 0; position < std::size(reals); ++position) {
            if (UTlFunc::IsNan(reals[position])) {
                return DDrStatus(answers[position]);
            }
        }
        const TRcChanDesc* const chanDesc = digitizer.GetDigChanDesc(channel);
        if (chanDesc == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER2);
        }
        return digitizer.TestCalCurve(*chanDesc, kind, value3, value4, value5, value6, combination1,
                                      combination2, index, interval, value11, value12, count, start, end, x,
                                      y);
    });
}

// Both readings are 0 while an acquisition runs.
ViStatus MorvnD1_readTDC(ViSession handle, ViInt32* value)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_readTDC(0x%x, %p)\n", handle, static_cast<void*>(value));
    return MvDrvDigitizing::Run(handle, [&](TRcInstr& digitizer, DDrInstr&) {
        if (value == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER2);
        }
        *value = digitizer.ReadTDCValue(0);
        return DDrStatus();
    });
}

ViStatus MorvnD1_readTDCAndSparSv(ViSession handle, ViInt32* tdcValue, ViInt32* sparSvValue)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_readTDCAndSparSv(0x%x, %p, %p)\n", handle,
              static_cast<void*>(tdcValue), static_cast<void*>(sparSvValue));
    return MvDrvDigitizing::Run(handle, [&](TRcInstr& digitizer, DDrInstr&) {
        const void* const outputs[] = {tdcValue, sparSvValue};
        if (const DDrStatus missing = MvDrvFrame::FirstNull(outputs, 2); missing.GetCode() != VI_SUCCESS) {
            return missing;
        }
        *tdcValue = digitizer.ReadTDCValue(0);
        *sparSvValue = digitizer.ReadSparSvValue(0);
        return DDrStatus();
    });
}

// The call line shows what the caller's variable holds on entry. The
// controller belongs to the instrument: usable while it stays open, its use
// serialised by the caller.
ViStatus MorvnD1_getHWControl(ViSession handle, ViAddr* controller)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_getHWControl(0x%x, %p)\n", handle,
              controller != nullptr ? *controller : nullptr);
    return MvDrvFrame::Run<TRcInstr>(handle, [&](const ServicedInstr& digitizer) {
        if (controller == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER2);
        }
        *controller = digitizer->GetHW_Control();
        return DDrStatus();
    });
}

// The flag is only logged; each bit of the mask sets or clears its
// calibration-control flag.
ViStatus MorvnD1_configTDCmode(ViSession handle, ViUInt16 flag, ViInt32 mask)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_configTDCmode(0x%x, %d, %d)\n", handle, flag, mask);
    return MvDrvDigitizing::Run(handle, [&](TRcInstr& digitizer, DDrInstr&) {
        if ((static_cast<uint32_t>(mask) & RefusedTDCModeBits) != 0) {
            return DDrStatus(VI_ERROR_PARAMETER3);
        }
        return digitizer.ConfigTDCmode(mask);
    });
}

// Returns what the restoration reports, failures included; an offset that
// is not finite or lies beyond the timebase's delays, or a scale that is not
// finite, is refused before anything is restored.
ViStatus MorvnD1_restoreInternalRegisters(ViSession handle, ViReal64 delayOffset, ViReal64 delayScale)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_restoreInternalRegisters(0x%x, %f, %f)\n", handle,
              delayOffset, delayScale);
    return MvDrvDigitizing::Run(handle, [&](TRcInstr& digitizer, DDrInstr&) {
        return digitizer.RestoreRegisters(delayOffset, delayScale);
    });
}
